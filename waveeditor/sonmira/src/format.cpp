// Format changes of a wave: Modify converts the samples, Falsify declares
// another format over the same bytes, Split makes two mono waves of a stereo
// one and Merge joins another mono wave as the second channel.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelvane/convert.h"
#include "lorvane/lorvane.h"
#include "platform/path.h"
#include "sonmira/edit.h"
#include "sonmira/format.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "sonmira/wave.h"
#include "trevanta/trevanta.h"

namespace {

// Gives the directory whose free space is checked: "/tmp/a.wav" gives "/tmp", "/a.wav" gives "/"
// and a name without a slash gives ".".
std::string FolderOf(const char* name) {
  const std::string native = kv_NativeName(name);
  const size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : native.substr(0, slash);
}

void Say(HWND hwnd, UINT id) { SpfMsgBox(hwnd, id, "", id == 769 ? 768 : 512, MB_OK | MB_ICONSTOP); }

// A new file that goes again unless kept, and the transport state while the
// change runs.
struct Job {
  WaveObject* wave;
  // Names deleted by the destructor unless keep is set. A name may be listed twice, as the second
  // unlink merely fails and its result is ignored.
  std::vector<std::string> made;
  // Failed opens are recorded as -1 too, which is why the destructor tests each entry.
  std::vector<int> fds;
  bool keep = false;
  // State 4 marks the wave as being changed; the destructor returns it to 0 on every way out, so
  // callers need no cleanup of their own.
  explicit Job(WaveObject* w) : wave(w) { w->transport = 4; }
  ~Job() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
    // The descriptors are closed in either case; keep only decides about the files.
    if (!keep)
      for (const std::string& n : made) unlink(kv_NativeName(n.c_str()).c_str());
    wave->transport = 0;
  }
  int Create(HWND hwnd, const std::string& name) {
    // Recorded before the open, so the name is removed even if creation or a later step fails.
    made.push_back(name);
    const int fd = open(kv_NativeName(name.c_str()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Say(hwnd, 773);
    fds.push_back(fd);
    return fd;
  }
  // Opens the wave's current working file and leaves it at the first sample. The descriptor
  // belongs to the Job even when the seek fails, so callers must not close it.
  int Open(HWND hwnd, const WaveObject* w) {
    const int fd = open(kv_NativeName(w->workName).c_str(), O_RDONLY | O_CLOEXEC);
    fds.push_back(fd);
    if (fd < 0 || lseek(fd, w->format.dataOffset, SEEK_SET) < 0) {
      Say(hwnd, 772);
      return -1;
    }
    return fd;
  }
};

// Makes a temporary name and sets the caller's string only on success. The callers then hand it to
// a Job or unlink it, since the file may already exist before Create opens it.
bool Temp(HWND hwnd, std::string& name) {
  char buffer[KV_NAME_SIZE] = {};
  if (obj_MakeTempname(buffer, "WAV", 0) != 0) {
    Say(hwnd, 773);
    return false;
  }
  name = buffer;
  return true;
}

// The outer size includes the pad byte and the data size does not: for 7 data bytes the first gets
// 24 + 8 + 7 + 1 = 40, the second 7. The pad itself is left for the caller to write.
bool WriteWaveHeader(int fd, const WaveDataBlock& b, uint32_t bytes) {
  return riff_WriteProof(fd, 24 + 8 + bytes + (bytes & 1), "WAVE") && riff_WriteFormat(fd, &b, 1) &&
         riff_WriteHeader(fd, "data", bytes);
}

// write may take only part of the buffer, so the rest is offered again until all is out; zero
// progress counts as failure and thus cannot loop forever.
bool WriteAll(int fd, const void* p, size_t n) {
  const char* c = (const char*)p;
  while (n > 0) {
    const ssize_t k = write(fd, c, n);
    if (k <= 0) return false;
    c += k;
    n -= (size_t)k;
  }
  return true;
}

// Keeps reading until n bytes have arrived, so a result below n means the end of the file. An
// error gives -1 even if some bytes were already read.
long ReadUpTo(int fd, void* p, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t k = read(fd, (char*)p + got, n - got);
    if (k < 0) return -1;
    if (k == 0) break;
    got += (size_t)k;
  }
  return (long)got;
}

// Closes the converter on every return, source first and then the matrix it feeds. It is declared
// before max_OpenMatrix so that a failed max_OpenSource is covered as well.
struct Matrix {
  ~Matrix() {
    max_CloseSource();
    max_CloseMatrix();
  }
};

// Markers counted in samples of all channels, scaled by num / den in 64 bits.
void ScaleMarkers(WaveObject* w, int64_t num, int64_t den) {
  // A zero denominator, as from an old sample rate of 0, leaves the markers where they are instead
  // of dividing by it.
  if (den <= 0) return;
  for (int i = 0; i < std::min<int>(w->markers.count, KV_MAX_MARKERS); ++i)
    w->markers.position[i] = (int32_t)((int64_t)w->markers.position[i] * num / den);
}

}  // namespace

// The limits are inclusive, and the format dialog repeats the rate range; both must change
// together.
bool ValidFormat(long rate, int channels, int bits) {
  return rate >= 1000 && rate <= 199999 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16);
}

// Converts into a temporary file and switches the wave over only when all expected samples are
// written. False means failure, but also that the wave already has this format.
bool ConvertWaveFormat(HWND hwnd, long rate, int channels, int bits) {
  WaveLock data(hwnd, true);
  if (!data || !ValidFormat(rate, channels, bits)) return false;
  WaveWindowData* d = data.get();
  WaveObject* w = d->wave;
  if ((long)w->format.samplesPerSec == rate && w->format.channels == channels && w->format.bitsPerSample == bits)
    return false;
  if (w->format.dataLength == 0) {
    // With no samples there is nothing to convert, so only the format block is refilled, and
    // neither a file nor an undo entry is made.
    obj_FillWaveDataBlock(&w->format, (int)rate, channels, bits);
    d->selStart = d->selEnd = -1;
    RefreshWaveWindow(hwnd, d, 0, true, true);
    return true;
  }
  // Room for 33023 samples of the target width, 256 more than the 32767 requested at most in one
  // read.
  std::vector<unsigned char> buffer((size_t)(bits / 8) * 33023);
  Matrix matrix;
  // Without a wave the target format comes from the three numbers; MergeWaves passes a wave and
  // zeros instead.
  max_OpenMatrix(nullptr, (int)rate, channels, bits);
  if (max_OpenSource(w, 32767) < 0) {
    Say(hwnd, 772);
    return false;
  }
  std::string name;
  if (!Temp(hwnd, name)) return false;
  // The same source length is asked for in two units: mode 2 is used as the byte size for the
  // headers and the disk check, mode 0 as the number of samples to expect.
  const uint32_t bytes = (uint32_t)max_Calculate((int32_t)w->format.dataLength, 2);
  const int32_t expected = max_Calculate((int32_t)w->format.dataLength, 0);
  Job job(w);
  // The temporary name is registered before the disk check, so that a refusal for lack of space
  // removes the file too.
  job.made.push_back(name);
  if (!CheckDiskSpace(hwnd, FolderOf(name.c_str()).c_str(), bytes)) return false;
  const int out = job.Create(hwnd, name);
  if (out < 0) return false;
  WaveDataBlock block = w->format;
  obj_FillWaveDataBlock(&block, (int)rate, channels, bits);
  block.dataOffset = 44;
  block.dataLength = (uint32_t)expected;
  if (!WriteWaveHeader(out, block, bytes)) {
    Say(hwnd, 770);
    return false;
  }
  int32_t done = 0;
  while (done < expected) {
    const int32_t got = max_ReadSource(std::min<int32_t>(32767, expected - done), buffer.data());
    if (got < 0) {
      Say(hwnd, 771);
      return false;
    }
    // A source that ends early is not an error yet; the comparison after the loop catches it,
    // because the header has already promised the expected length.
    if (got == 0) break;
    if (!WriteAll(out, buffer.data(), (size_t)got * (bits / 8))) {
      Say(hwnd, 770);
      return false;
    }
    done += got;
  }
  if (done != expected) {
    Say(hwnd, 771);
    return false;
  }
  // An odd byte count arises only with 8-bit mono, where 0x80 is silence. The byte pads the chunk
  // to an even size and is not counted in the data size.
  if ((bytes & 1) && !WriteAll(out, "\x80", 1)) return false;
  job.keep = true;
  // The old rate and channel count are needed for the marker scale after the undo entry has been
  // made.
  const WaveDataBlock old = w->format;
  PushUndo(hwnd, d, 1797, name.c_str());
  // Positions count samples of all channels, so both rate and channel count enter: from 22050 mono
  // to 44100 stereo the factor is 88200 / 22050, and a marker at 1000 moves to 4000.
  ScaleMarkers(w, (int64_t)rate * channels, (int64_t)old.channels * old.samplesPerSec);
  w->format = block;
  d->selStart = d->selEnd = -1;
  RefreshWaveWindow(hwnd, d, d->scale, true, true);
  return true;
}

bool FalsifyWave(HWND hwnd, long rate, int channels, int bits) {
  WaveLock data(hwnd, true);
  if (!data || !ValidFormat(rate, channels, bits)) return false;
  WaveWindowData* d = data.get();
  WaveObject* w = d->wave;
  // No new file name is given, because the samples stay in the same working file and only their
  // description changes.
  PushUndo(hwnd, d, 1815, nullptr);
  WaveDataBlock block = w->format;
  // The length counts samples, so the same bytes give half or twice as many: 1001 samples of 8
  // bits become 500 of 16 bits, the odd byte being dropped. This must precede the fill below, as
  // it compares with the old width.
  if (bits != block.bitsPerSample) block.dataLength = bits == 8 ? block.dataLength * 2 : block.dataLength / 2;
  obj_FillWaveDataBlock(&block, (int)rate, channels, bits);
  w->format = block;
  w->modified = 1;
  d->selStart = d->selEnd = -1;
  RefreshWaveWindow(hwnd, d, d->scale, true, true);
  return true;
}

// Writes both channels to new files: the wave itself goes on with the temporary left file, and the
// right one is opened as a wave of its own under rightName.
bool SplitWave(HWND hwnd, const char* rightName) {
  WaveLock data(hwnd, true);
  if (!data) return false;
  WaveWindowData* d = data.get();
  WaveObject* w = d->wave;
  if (w->format.channels < 2) {
    Say(hwnd, 555);
    return false;
  }
  if (!rightName || !rightName[0]) return false;
  std::string left;
  if (!Temp(hwnd, left)) return false;
  const uint32_t length = w->format.dataLength;
  if (!CheckDiskSpace(hwnd, FolderOf(rightName).c_str(), (uint64_t)w->format.bitsPerSample / 8 * length)) {
    // No Job exists yet, so the temporary file has to be removed by hand here; from the next
    // statement on the Job does it.
    unlink(kv_NativeName(left.c_str()).c_str());
    return false;
  }
  Job job(w);
  job.made.push_back(left);
  const int in = job.Open(hwnd, w);
  if (in < 0) return false;
  // Both files are registered with the Job, so a failure in either one removes both.
  const int l = job.Create(hwnd, left), r = job.Create(hwnd, rightName);
  if (l < 0 || r < 0) return false;
  WaveDataBlock mono = w->format;
  mono.dataLength = length / 2;
  obj_FillWaveDataBlock(&mono, (int)w->format.samplesPerSec, 1, w->format.bitsPerSample);
  // Size of one channel: 1000 stereo samples of 16 bits give 500 samples and 1000 bytes in each
  // file.
  const uint32_t bytes = mono.dataLength * (w->format.bitsPerSample / 8);
  if (!WriteWaveHeader(l, mono, bytes) || !WriteWaveHeader(r, mono, bytes) ||
      !eff_Split(&mono, in, l, r, (int32_t)length)) {
    Say(hwnd, 770);
    return false;
  }
  // eff_Split received the block by address, so the length is set once more to the computed half
  // before the block becomes the wave's format.
  mono.dataLength = length / 2;
  job.keep = true;
  PushUndo(hwnd, d, 1798, left.c_str());
  // Positions count the samples of all channels: one channel has half as many.
  ScaleMarkers(w, 1, 2);
  w->format = mono;
  w->format.dataOffset = 44;
  d->selStart = d->selEnd = -1;
  RefreshWaveWindow(hwnd, d, d->scale, true, true);
  if (Ed().frame) {
    // The message is posted and handled after this function has returned, so the list must live on
    // the heap. Ownership passes with the message, and nothing here may touch the list afterwards.
    auto* files = new std::vector<std::string>{rightName};
    PostMessage(Ed().frame, WM_COMMAND, CMD_OPEN_FILE_LIST, (LPARAM)files);
  }
  return true;
}

// Interleaves this mono wave with another into a new stereo file. The result has the length, rate
// and sample width of this wave, and the other one is converted to fit. otherId is the wave's id,
// not its index.
bool MergeWaves(HWND hwnd, int otherId, int side) {
  WaveLock data(hwnd, true);
  if (!data) return false;
  WaveWindowData* d = data.get();
  WaveObject* w = d->wave;
  if (w->format.channels != 1) {
    Say(hwnd, 556);
    return false;
  }
  WaveObject* o = obj_GetWave(1, otherId);
  // Merging a wave with itself is refused, as is a partner that is not mono; neither shows a
  // message.
  if (!o || o == w || o->format.channels != 1) return false;
  const int bps = w->format.bitsPerSample / 8;
  // Each mono buffer holds 256 samples more than the 8192 handled per round, and frames holds both
  // channels, thus twice as many.
  std::vector<unsigned char> mine((size_t)bps * 8448), theirs((size_t)bps * 8448), frames((size_t)bps * 16896);
  Matrix matrix;
  max_OpenMatrix(w, 0, 0, 0);
  if (max_OpenSource(o, 8192) < 0) {
    Say(hwnd, 772);
    return false;
  }
  std::string name;
  if (!Temp(hwnd, name)) return false;
  const uint32_t length = w->format.dataLength;
  // Twice the length is always an even number of bytes, so this file never needs a pad byte.
  const uint32_t bytes = (uint32_t)bps * length * 2;
  Job job(w);
  job.made.push_back(name);
  if (!CheckDiskSpace(hwnd, FolderOf(name.c_str()).c_str(), bytes)) return false;
  const int in = job.Open(hwnd, w);
  if (in < 0) return false;
  const int out = job.Create(hwnd, name);
  if (out < 0) return false;
  WaveDataBlock block = w->format;
  obj_FillWaveDataBlock(&block, (int)w->format.samplesPerSec, 2, w->format.bitsPerSample);
  block.dataOffset = 44;
  block.dataLength = length * 2;
  if (!WriteWaveHeader(out, block, bytes)) {
    Say(hwnd, 770);
    return false;
  }
  // The other wave's length after conversion to this wave's format, so it can be counted down in
  // the same samples as n.
  long remaining = max_Calculate((int32_t)o->format.dataLength, 0);
  for (uint32_t done = 0; done < length;) {
    const long want = std::min<long>(8192, length - done);
    // A short read is accepted and its size sets n for this round, but an end of file before
    // length samples is an error.
    const long got = ReadUpTo(in, mine.data(), (size_t)want * bps);
    if (got <= 0) {
      Say(hwnd, 771);
      return false;
    }
    const long n = got / bps;
    long k = 0;
    // Once the other wave is used up it is no longer read; k stays 0 and the whole round is filled
    // with silence.
    if (remaining > 0) {
      k = max_ReadSource((int32_t)std::min(remaining, n), theirs.data());
      if (k < 0) {
        Say(hwnd, 771);
        return false;
      }
      remaining -= k;
    }
    // A shorter other wave is padded with silence; a longer one is cut.
    if (bps == 1)
      std::fill(theirs.begin() + k, theirs.begin() + n, (unsigned char)128);
    else
      std::fill(theirs.begin() + k * 2, theirs.begin() + n * 2, (unsigned char)0);
    // 773 puts the other wave first in each frame, which is the left channel; any other value puts
    // this wave there.
    const unsigned char* first = side == 773 ? theirs.data() : mine.data();
    const unsigned char* second = side == 773 ? mine.data() : theirs.data();
    for (long i = 0; i < n; ++i) {
      // With 2-byte samples, i = 3 writes the first channel to bytes 12 and 13 and the second to
      // bytes 14 and 15.
      std::memcpy(&frames[(size_t)(i * 2) * bps], first + i * bps, bps);
      std::memcpy(&frames[(size_t)(i * 2 + 1) * bps], second + i * bps, bps);
    }
    if (!WriteAll(out, frames.data(), (size_t)n * 2 * bps)) {
      Say(hwnd, 770);
      return false;
    }
    done += (uint32_t)n;
  }
  job.keep = true;
  PushUndo(hwnd, d, 1799, name.c_str());
  // Positions count the samples of all channels: two channels have twice as many.
  ScaleMarkers(w, 2, 1);
  w->format = block;
  d->selStart = d->selEnd = -1;
  RefreshWaveWindow(hwnd, d, d->scale, true, true);
  return true;
}

namespace {

// The format a dialog chose, and the kept choices.
struct Choice {
  long rate = 11025;
  int channels = 1, bits = 8;
  // Holds the id of the chosen radio button, 773 or 774, and is passed on as the side of
  // MergeWaves.
  int side = 774;
  char other[KV_NAME_SIZE] = {};
};
// The single instance lives as long as the program, so the choices remain readable after a dialog
// has closed and the merge dialog reopens with the last side.
Choice& Chosen() {
  static Choice c;
  return c;
}

const WaveObject* ActiveWaveObject() {
  const int index = WaveOfWindow(ActiveChild());
  return index >= 0 ? obj_GetWave(0, index) : nullptr;
}

}  // namespace

FormatChoice LastFormatChoice() { return {Chosen().rate, Chosen().channels, Chosen().bits}; }
int MergeSide() { return Chosen().side; }
const char* MergeOther() { return Chosen().other; }

// Starts from the active wave's format rather than from the last choice, and stores a new choice
// only on OK with a valid rate.
INT_PTR CALLBACK WaveFormatDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const WaveObject* w = ActiveWaveObject();
      if (!w) return TRUE;
      char unit[16], text[64], part[16];
      GetString(1544, unit, sizeof unit);
      SetDlgItemText(dlg, 700, GetString(w->format.channels > 1 ? 1541 : 1540, part, sizeof part));
      SetDlgItemText(dlg, 702, GetString(w->format.bitsPerSample > 8 ? 1543 : 1542, part, sizeof part));
      std::snprintf(text, sizeof text, "%ld %s", (long)w->format.samplesPerSec, unit);
      SetDlgItemText(dlg, 701, text);
      CheckRadioButton(dlg, 706, 707, w->format.channels > 1 ? 707 : 706);
      CheckRadioButton(dlg, 708, 709, w->format.bitsPerSample > 8 ? 709 : 708);
      const long rates[3] = {11025, 22050, 44100};
      int selected = -1, count = 0;
      for (long r : rates) {
        std::snprintf(text, sizeof text, "%ld %s", r, unit);
        SendDlgItemMessage(dlg, 711, CB_ADDSTRING, 0, (LPARAM)text);
        if (r == (long)w->format.samplesPerSec) selected = count;
        ++count;
      }
      // A rate outside the three fixed ones is added as a fourth entry and selected: for 48000 no
      // entry matches, count is 3, and index 3 is the new line.
      if (selected < 0) {
        std::snprintf(text, sizeof text, "%ld %s", (long)w->format.samplesPerSec, unit);
        SendDlgItemMessage(dlg, 711, CB_ADDSTRING, 0, (LPARAM)text);
        selected = count;
      }
      SendDlgItemMessage(dlg, 711, CB_SETCURSEL, selected, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          char text[33] = {};
          GetDlgItemText(dlg, 711, text, 32);
          const long rate = Asci2Long(text);
          // The same range as in ValidFormat. A rate outside it keeps the dialog open for another
          // try.
          if (rate < 1000 || rate > 199999) {
            SpfMsgBox(dlg, 557, "", 512, MB_OK | MB_ICONSTOP);
            return TRUE;
          }
          Chosen().rate = rate;
          Chosen().channels = IsDlgButtonChecked(dlg, 706) == BST_CHECKED ? 1 : 2;
          Chosen().bits = IsDlgButtonChecked(dlg, 708) == BST_CHECKED ? 8 : 16;
          EndDialog(dlg, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

INT_PTR CALLBACK MergeDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      CheckRadioButton(dlg, 773, 774, Chosen().side);
      const WaveObject* self = ActiveWaveObject();
      // Offers only mono waves other than the active one, the same conditions that MergeWaves
      // tests again.
      for (int i = 0; i < obj_GetWaveCount(); ++i) {
        const WaveObject* o = obj_GetWave(0, i);
        if (o && o != self && o->format.channels == 1)
          SendDlgItemMessage(dlg, 281, LB_ADDSTRING, 0, (LPARAM)o->displayName);
      }
      SendDlgItemMessage(dlg, 281, LB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: {
          const LRESULT at = SendDlgItemMessage(dlg, 281, LB_GETCURSEL, 0, 0);
          // LB_GETCURSEL gives a negative value when nothing is selected, as with an empty list;
          // OK then does nothing and the dialog stays.
          if (at < 0) return TRUE;
          char name[KV_NAME_SIZE + 1] = {};
          // LB_GETTEXT copies without a limit, so the length is tested first. It excludes the
          // terminator, so at most KV_NAME_SIZE - 1 characters go on.
          if (SendDlgItemMessage(dlg, 281, LB_GETTEXTLEN, (WPARAM)at, 0) >= KV_NAME_SIZE) return TRUE;
          SendDlgItemMessage(dlg, 281, LB_GETTEXT, (WPARAM)at, (LPARAM)name);
          Chosen().side = IsDlgButtonChecked(dlg, 773) == BST_CHECKED ? 773 : 774;
          std::snprintf(Chosen().other, KV_NAME_SIZE, "%.*s", KV_NAME_SIZE - 1, name);
          EndDialog(dlg, IDOK);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// FALSIFY_DIALOG asks what FORMAT_DIALOG asks.
INT_PTR CALLBACK FalsifyDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  return WaveFormatDlgProc(dlg, message, wParam, lParam);
}

namespace {

// Merge (218): MERGE_DIALOG, then MergeWaves with the wave and side chosen.
void DoMergeCommand(HWND hwnd) {
  if (obj_GetWaveCount() < 2) return;
  {
    // The lock covers only this test and is released before the modal dialog runs; MergeWaves
    // takes its own lock later.
    WaveLock data(hwnd, true);
    if (!data) return;
    if (data->wave->format.channels != 1) {
      Say(hwnd, 556);
      return;
    }
  }
  if (DialogBox(Ed().instance, MAKEINTRESOURCE(MERGE_DIALOG), Ed().frame, MergeDlgProc) != IDOK) return;
  char name[KV_NAME_SIZE];
  std::memcpy(name, Chosen().other, sizeof name);
  name[KV_NAME_SIZE - 1] = '\0';
  // The dialog keeps only a name, so the wave is looked up again after it closes; if it is not
  // found, nothing is merged.
  const int index = obj_MatchName(OBJ_KIND_WAVE, name);
  const WaveObject* other = index >= 0 ? obj_GetWave(0, index) : nullptr;
  if (other) MergeWaves(hwnd, other->id, Chosen().side);
}

}  // namespace

// Stops the transport before any dialog opens, so it stays stopped even if the user cancels. 214
// converts, 216 redeclares and 218 merges; the results are ignored because the change either took
// place or left the wave as it was.
void DoFormatCommand(HWND hwnd, UINT id) {
  if (!StopActiveTransport()) return;
  const HINSTANCE instance = Ed().instance;
  if (id == 214 || id == 216) {
    if (DialogBox(instance, MAKEINTRESOURCE(id == 214 ? FORMAT_DIALOG : FALSIFY_DIALOG), Ed().frame,
                  id == 214 ? WaveFormatDlgProc : FalsifyDlgProc) != IDOK)
      return;
    const FormatChoice c = LastFormatChoice();
    if (id == 214)
      ConvertWaveFormat(hwnd, c.rate, c.channels, c.bits);
    else
      FalsifyWave(hwnd, c.rate, c.channels, c.bits);
    return;
  }
  if (id == 218) DoMergeCommand(hwnd);
}
