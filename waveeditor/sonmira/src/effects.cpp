// The Effects menu over the selection or the whole wave into a new working
// file, and single markers inserted and removed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lorvane/lorvane.h"
#include "platform/path.h"
#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/edit.h"
#include "sonmira/effects.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "sonmira/wave.h"
#include "trevanta/trevanta.h"

namespace {

// Yields the directory part of a wave name for the disk space check: "/tmp/a.wav" gives "/tmp",
// "/a.wav" gives "/" rather than an empty string, and a bare "a.wav" gives ".".
std::string FolderOf(const char* name) {
  const std::string native = kv_NativeName(name);
  const size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : native.substr(0, slash);
}

void Say(HWND hwnd, UINT id) { SpfMsgBox(hwnd, id, "", 512, MB_OK | MB_ICONSTOP); }

// One menu command. undo is the text id handed to PushUndo, selection refuses the command when
// nothing is selected, and stereo demands two channels and also means that the effect writes the
// samples after the stretch itself.
struct Effect {
  UINT id;
  int undo;
  bool selection, stereo;
};
const Effect kEffects[] = {
    {400, 1802, false, false}, {401, 1802, false, false}, {402, 1802, false, false}, {403, 1803, false, false},
    {404, 1804, false, false}, {405, 1805, false, false}, {406, 1806, false, false}, {410, 1807, false, false},
    {411, 1808, false, false}, {412, 1809, false, false}, {413, 1810, false, false}, {414, 1811, false, false},
    {420, 1812, false, false}, {421, 1813, false, false}, {430, 1816, false, false}, {431, 1817, false, false},
    {432, 1818, false, false}, {433, 1819, false, false}, {434, 1820, false, false}, {435, 1821, true, false},
    {440, 1822, true, false},  {441, 1823, true, false},  {442, 1824, true, true},   {443, 1825, true, true},
    {444, 1826, true, true},
};

// Maps a command id to its routine; 0 means failure, also for an id without a case. An id added to
// kEffects needs a case here too, or Apply discards its new file. Only 442 to 444 receive tail,
// and they are exactly the ids marked stereo in the table.
int RunEffect(UINT id, WaveDataBlock* b, int in, int out, int32_t n, int32_t tail) {
  switch (id) {
    case 400: return eff_Filter(b, in, out, n, 1, 0);
    case 401: return eff_Filter(b, in, out, n, 0, 0);
    case 402: return eff_Filter(b, in, out, n, 1, 1);
    case 403: return eff_Equalize(b, in, out, n);
    case 404: return eff_DCOffset(b, in, out, n);
    case 405: return eff_Flip(b, in, out, n);
    case 406: return eff_Reverse(b, in, out, n);
    case 410: return eff_Gain(b, in, out, n);
    case 411: return eff_Normalize(b, in, out, n);
    case 412: return eff_Compression(b, in, out, n);
    case 413: return eff_Distortion(b, in, out, n);
    case 414: return eff_Mute(b, in, out, n);
    case 420: return eff_RemoveSilence(b, in, out, n);
    // Adding silence reads no source samples, so it gets neither in nor n; Apply passes a count of
    // 0 for it.
    case 421: return eff_AddSilence(b, out);
    case 430: return eff_Echo(b, in, out, n);
    case 431: return eff_MultiEcho(b, in, out, n);
    case 432: return eff_PreEcho(b, in, out, n);
    case 433: return eff_Chorus(b, in, out, n);
    case 434: return eff_Flange(b, in, out, n);
    case 435: return eff_Replicate(b, in, out, n);
    case 440: return eff_FadeIn(b, in, out, n);
    case 441: return eff_FadeOut(b, in, out, n);
    case 442: return eff_CrossFade(b, in, out, n, tail);
    case 443: return eff_PanLeft(b, in, out, n, tail);
    case 444: return eff_PanRight(b, in, out, n, tail);
    default: return 0;
  }
}

// Stores v low byte first whatever the machine's byte order: 0x00012345 becomes 45 23 01 00.
// pwrite leaves the file position alone, so header fields can be patched after the data has been
// written.
bool PutLe32(int fd, off_t at, uint32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
  return pwrite(fd, b, 4, at) == 4;
}

// Runs one effect; true when the wave changed.
bool Apply(HWND hwnd, WaveWindowData* d, const Effect& fx) {
  // The result is built in a new file from a copy of the format. The wave's format, markers and
  // selection change only after that file is complete, so each early return leaves them as they
  // were.
  WaveObject* w = d->wave;
  // dataLength counts the samples of all channels together, so byte sizes need only the sample
  // width: 1000 samples of 16 bits are 2000 bytes, mono or stereo.
  const long length = (long)w->format.dataLength;
  const int bytes = w->format.bitsPerSample == 8 ? 1 : 2;
  // An empty wave has nothing to process; only 421, which inserts at the cursor, can work on it.
  if (length <= 0 && fx.id != 421) return false;
  if (fx.stereo && w->format.channels < 2) {
    Say(hwnd, 555);
    return false;
  }
  const bool selected = d->selStart >= 0 && d->selEnd > d->selStart;
  long head, count;
  if (fx.id == 421) {
    const long channels = std::max(1, (int)w->format.channels);
    // The cursor's screen column becomes a sample position: a view starting at 1000, column 50,
    // scale 10 and two channels give 2000. Clearing the low bit keeps left and right paired in
    // stereo.
    head = std::min(length, d->viewStart + (long)d->cursor * d->scale * channels) & ~1L;
    count = 0;
  } else if (!selected) {
    if (fx.selection) {
      Say(hwnd, 551);
      return false;
    }
    head = 0;
    count = length;
  } else {
    // Samples are handled in pairs from an even start: an odd start moves back one.
    head = std::min<long>(d->selStart & ~1L, length) & ~1L;
    count = std::min<long>(d->selEnd - d->selStart, length - head);
  }
  // The wave is now three stretches, head, count and tail, which add up to length. Head and tail
  // are copied unchanged and only the middle goes through the effect, except that the stereo
  // effects write the tail as well.
  const long tail = length - head - count;
  char name[KV_NAME_SIZE] = {};
  if (obj_MakeTempname(name, "WAV", 0) != 0) {
    Say(hwnd, 773);
    return false;
  }
  const std::string newName = name;
  const std::string newNative = kv_NativeName(name);
  // Stays false until the new file is complete; while it is false, finish deletes that file.
  bool keep = false;
  int in = -1, out = -1;
  w->transport = 4;
  // Every exit after this point must go through finish: it closes both files, removes an unkept
  // new file and takes the transport out of state 4.
  auto finish = [&](bool ok) {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    if (!keep) unlink(newNative.c_str());
    w->transport = 0;
    return ok;
  };
  if (!CheckDiskSpace(hwnd, FolderOf(name).c_str(), (uint64_t)length * bytes)) return finish(false);
  if (length > 0) {
    in = open(kv_NativeName(w->workName).c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor is left at the first sample, so the head can be copied straight from it. For
    // an empty wave in stays -1, and head and tail are then 0 so that neither copy uses it.
    if (in < 0 || lseek(in, w->format.dataOffset, SEEK_SET) < 0) {
      Say(hwnd, 772);
      return finish(false);
    }
  }
  // The name was just made, empty and ours: no O_TRUNC, as truncating a file
  // makes the file system write it all back when it is closed.
  out = open(newNative.c_str(), O_RDWR | O_CLOEXEC);
  if (out < 0) {
    Say(hwnd, 773);
    return finish(false);
  }
  struct {
    WaveDataBlock block;
    int32_t valid;
  } copy{w->format, w->clipboardValid};
  const uint32_t dataBytes = (uint32_t)(length * bytes);
  // The new file's peaks are taken as its data is written; they stand only
  // when the effect kept the length.
  PeakTap tap(w->format, length);
  // These sizes assume an unchanged length and are overwritten at the end. The three header parts
  // take 44 bytes, which is where the samples begin and what the fixed offsets below rely on.
  if (!riff_WriteProof(out, 24 + 8 + dataBytes, "WAVE") || !riff_WriteFormat(out, &copy.block, 1) ||
      !riff_WriteHeader(out, "data", dataBytes) || (head > 0 && !CopyFeeding(out, in, (uint32_t)(head * bytes), tap))) {
    Say(hwnd, 770);
    return finish(false);
  }
  if (in >= 0 && lseek(in, (off_t)w->format.dataOffset + (off_t)head * bytes, SEEK_SET) < 0) return finish(false);
  // Ties the output watch to a scope, so that what the effect writes reaches the peak tap. The
  // destructor drops the watch on success and failure alike; otherwise the pointer to the local
  // tap would outlive it.
  struct Watching {
    Watching(int out, PeakTap* tap) {
      eff_WatchOutput(
          out, [](const void* p, size_t n, void* t) { static_cast<PeakTap*>(t)->Feed(p, n); }, tap);
    }
    ~Watching() { eff_WatchOutput(-1, nullptr, nullptr); }
  };
  {
    const Watching watching(out, &tap);
    // Only the low 16 bits of the result decide, and a zero there is failure. The effect gets the
    // copied block, so a length it changes does not touch the wave yet.
    if ((uint16_t)RunEffect(fx.id, &copy.block, in, out, (int32_t)count, (int32_t)tail) == 0) return finish(false);
  }
  // The effects that take the tail along have written it themselves.
  if (!fx.stereo && tail > 0) {
    // Skips the processed stretch in the old file, while the output simply continues after
    // whatever the effect wrote. With a head of 100 and a count of 50, reading resumes at sample
    // 150 even if the effect wrote 80 samples.
    if (lseek(in, (off_t)w->format.dataOffset + (off_t)(head + count) * bytes, SEEK_SET) < 0 ||
        !CopyFeeding(out, in, (uint32_t)(tail * bytes), tap)) {
      Say(hwnd, 770);
      return finish(false);
    }
  }
  // The length is read back from the block, as an effect may have made the wave longer or shorter.
  const uint32_t finalBytes = copy.block.dataLength * (uint32_t)bytes;
  // RIFF chunks are padded to an even size, which matters only for an odd number of 8-bit samples.
  // 0x80 is silence there, and the data size in the header leaves the pad out.
  if (finalBytes & 1) {
    const unsigned char pad = 0x80;
    if (pwrite(out, &pad, 1, 44 + (off_t)finalBytes) != 1) return finish(false);
  }
  // The RIFF size counts everything after its own first 8 bytes, hence 36 plus the data and its
  // pad; the data size sits at offset 40. For 1001 bytes the fields are 1038 and 1001, and the
  // file is cut to 1046.
  if (!PutLe32(out, 4, 36 + finalBytes + (finalBytes & 1)) || !PutLe32(out, 40, finalBytes) ||
      ftruncate(out, 44 + (off_t)finalBytes + (finalBytes & 1)) != 0) {
    Say(hwnd, 770);
    return finish(false);
  }
  // Must be set before finish, which would otherwise delete the finished file.
  keep = true;
  finish(true);
  // Called while the format, markers and selection are still those from before the effect; moving
  // it below the assignments would hand it the changed state.
  PushUndo(hwnd, d, fx.undo, newName.c_str());
  const long newLength = (long)copy.block.dataLength;
  w->format = copy.block;
  w->format.dataOffset = 44;
  if (newLength == length)
    tap.Install(d);
  else
    FreePeakCache(d);
  // Markers follow a change of length at the end of the changed stretch:
  // those in removed data go, later ones move, none stays past the end.
  const long delta = newLength - length;
  if (fx.id == 420) {
    // Each silence taken out is a removal of its own, the last one first.
    const auto& runs = eff_RemovedRuns();
    // Going from the last run to the first keeps the earlier run positions valid, because a
    // removal only moves what lies behind it. The runs count from the start of the stretch, hence
    // the added head.
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) ShiftMarkers(d, head + r->first, r->second, -1);
  } else if (delta < 0) {
    // The shortening is taken from the end of the stretch: head 100, count 50 and 20 samples fewer
    // remove positions from 130 on for 20 samples.
    ShiftMarkers(d, head + count + delta, -delta, -1);
  }
  if (delta > 0) ShiftMarkers(d, head + count, delta, 1);
  // Runs backwards because RemoveMarker closes the gap and moves later markers down. A marker
  // exactly at the new end stays.
  for (int i = w->markers.count - 1; i >= 0; --i)
    if (w->markers.position[i] > newLength) RemoveMarker(d, i);
  if (fx.id == 420) d->selStart = d->selEnd = -1;
  // A missing selection, marked by -1, passes through both limits unchanged.
  d->selStart = std::min<int32_t>(d->selStart, (int32_t)newLength);
  d->selEnd = std::min<int32_t>(d->selEnd, (int32_t)newLength);
  return true;
}

// Converts a sample position to a strip column counted from the start of the wave, rounding up.
// With two channels and scale 100 a column holds 200 samples, so 400 gives 2 and 401 gives 3. The
// lower limit of 1 prevents a division by zero.
long Column(const WaveWindowData* d, long position) {
  const long per = std::max(1L, (long)std::max(1, (int)d->wave->format.channels) * d->scale);
  return (position + per - 1) / per;
}

void RepaintAround(WaveWindowData* d, int column) {
  if (!d->signal) return;
  // The right edge of a RECT is exclusive, so this covers nine pixels, four on each side of the
  // column.
  RECT r = {column - 4, 0, column + 5, d->signalHeight};
  InvalidateRect(d->signal, &r, FALSE);
}

}  // namespace

bool ApplyEffect(HWND hwnd, UINT id) {
  const Effect* fx = nullptr;
  for (const Effect& e : kEffects)
    if (e.id == id) fx = &e;
  // The transport is stopped before the lock is taken, and an unknown id or a transport that will
  // not stop ends the command with the wave untouched.
  if (!fx || !StopActiveTransport()) return false;
  WaveLock data(hwnd, true);
  if (!data) return false;
  const bool changed = Apply(hwnd, data.get(), *fx);
  // The effect has put the new file's peak cache in place, or dropped it.
  if (changed) RefreshWaveWindow(hwnd, data.get(), data->scale, true, false);
  return changed;
}

// Adds a position and keeps the list sorted and free of duplicates, which the marker dialog and
// the nearest search build on. Returns 0 when the list is full or the position is taken. It makes
// no undo entry; callers do that first.
int AddMarker(WaveWindowData* d, long position) {
  WaveObject* w = d->wave;
  MarkerBlock& m = w->markers;
  if (m.count >= KV_MAX_MARKERS) return 0;
  for (int i = 0; i < m.count; ++i)
    if (m.position[i] == position) return 0;
  m.position[m.count++] = (int32_t)position;
  // The strip is not told while the transport is in state 2, or in state 4, which is set while an
  // effect or format change runs.
  if (w->transport != 2 && w->transport != 4 && d->strip)
    SendMessage(d->strip, WM_COMMAND, STRIP_ADD_MARK, Column(d, position));
  std::sort(m.position, m.position + m.count);
  w->modified = 1;
  return 1;
}

// Takes out the marker at index and closes the gap, so all later indexes drop by one. Returns 0
// for an index outside the list; like AddMarker it leaves the undo entry to the caller.
int RemoveMarker(WaveWindowData* d, int index) {
  WaveObject* w = d->wave;
  MarkerBlock& m = w->markers;
  if (index < 0 || index >= m.count) return 0;
  // The strip must hear of the column first, since the loop below overwrites the position it is
  // computed from.
  if (d->strip) SendMessage(d->strip, WM_COMMAND, STRIP_REMOVE_MARK, Column(d, m.position[index]));
  for (int i = index; i + 1 < m.count; ++i) m.position[i] = m.position[i + 1];
  m.position[--m.count] = 0;
  std::sort(m.position, m.position + m.count);
  w->modified = 1;
  return 1;
}

bool InsertRemoveMarker(HWND hwnd, UINT id) {
  // Only removal stops the transport; insertion with 361 can mark a position while it runs.
  if (id == 362 && !StopActiveTransport()) return false;
  WaveLock data(hwnd, true);
  if (!data || data->wave->format.dataLength == 0) return false;
  WaveWindowData* d = data.get();
  WaveObject* w = d->wave;
  const long length = (long)w->format.dataLength;
  const long channels = std::max(1, (int)w->format.channels);
  const long cursor = std::min(length, d->viewStart + (long)d->cursor * d->scale * channels);
  if (id == 361) {
    // Tested ahead of PushUndo, so a full list leaves no undo entry for a marker that was never
    // added.
    if (w->markers.count >= KV_MAX_MARKERS) return false;
    const bool running = w->transport == 1 || w->transport == 2 || w->transport == 3;
    // In states 1 to 3 the marker goes to the last play position instead of the cursor, limited to
    // the end of the wave.
    const long position = std::min(length, running ? g_lastPlayPosition : cursor);
    // A refused duplicate leaves the undo entry as it was.
    for (int i = 0; i < w->markers.count; ++i)
      if (w->markers.position[i] == position) return false;
    PushUndo(hwnd, d, 1800, nullptr);
    if (!AddMarker(d, position)) return false;
    if (w->transport != 2) RepaintAround(d, d->cursor);
    return true;
  }
  if (w->markers.count == 0) return false;
  // On a tie the strict comparison keeps the earlier marker: with 100 and 200 and the cursor at
  // 150, the one at 100 goes.
  int nearest = 0;
  for (int i = 1; i < w->markers.count; ++i)
    if (std::labs(w->markers.position[i] - cursor) < std::labs(w->markers.position[nearest] - cursor)) nearest = i;
  // The column is taken before the removal, after which this index belongs to the next marker or
  // to none.
  const int column = ScreenColumn(d, w->markers.position[nearest]);
  PushUndo(hwnd, d, 1801, nullptr);
  RemoveMarker(d, nearest);
  RepaintAround(d, column);
  return true;
}

namespace {

WaveWindowData* LockedActive(WaveLock& lock) { return lock && lock->wave ? lock.get() : nullptr; }

// Sends both selection edges as columns, rounded up as in Column, and then asks for one repaint.
// Callers set selStart and selEnd first.
void SelectionToStrip(WaveWindowData* d) {
  if (!d->strip) return;
  const long per = std::max(1L, (long)std::max(1, (int)d->wave->format.channels) * d->scale);
  SendMessage(d->strip, WM_COMMAND, STRIP_SEL_START, (d->selStart + per - 1) / per);
  SendMessage(d->strip, WM_COMMAND, STRIP_SEL_END, (d->selEnd + per - 1) / per);
  SendMessage(d->strip, WM_COMMAND, STRIP_REPAINT, 0);
}

}  // namespace

// Each accepted button changes the markers or the selection under the lock and closes the dialog
// with its own id, which DoMarkerCommand uses to choose a follow-up command.
INT_PTR CALLBACK MarkerDlgProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  HWND child = ActiveChild();
  switch (message) {
    case WM_INITDIALOG: {
      WaveLock lock(child, true);
      WaveWindowData* d = LockedActive(lock);
      const int ids[] = {750, 751, 752, 757, 758, 759, 760, 754, 756};
      if (!d || d->wave->format.dataLength == 0) {
        for (int id : ids) EnableWindow(GetDlgItem(dlg, id), FALSE);
        return TRUE;
      }
      const int n = std::min<int>(d->wave->markers.count, KV_MAX_MARKERS);
      char word[32], text[48];
      if (n > 0) {
        SendDlgItemMessage(dlg, 754, CB_ADDSTRING, 0, (LPARAM)GetString(1606, word, sizeof word));
        GetString(1607, word, sizeof word);
        for (int i = 1; i <= n; ++i) {
          std::snprintf(text, sizeof text, "%s %d", word, i);
          SendDlgItemMessage(dlg, 754, CB_ADDSTRING, 0, (LPARAM)text);
          SendDlgItemMessage(dlg, 756, CB_ADDSTRING, 0, (LPARAM)text);
        }
        SendDlgItemMessage(dlg, 756, CB_ADDSTRING, 0, (LPARAM)GetString(1608, word, sizeof word));
        SendDlgItemMessage(dlg, 754, CB_SETCURSEL, 1, 0);
        // The lists are offset by one: From begins with the start of the wave, To ends with its
        // end. Three markers preselect marker 1 to marker 3, while a single marker preselects
        // marker 1 to the end.
        SendDlgItemMessage(dlg, 756, CB_SETCURSEL, n > 1 ? n - 1 : n, 0);
      } else {
        // 751 is left out because it makes markers from the selection and needs none to exist; the
        // next test decides on it.
        for (int id : {750, 752, 757, 758, 759, 760, 754, 756}) EnableWindow(GetDlgItem(dlg, id), FALSE);
      }
      if (!(d->selStart >= 0 && d->selEnd > d->selStart)) EnableWindow(GetDlgItem(dlg, 751), FALSE);
      return TRUE;
    }
    case WM_COMMAND: {
      const UINT id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, id);
        return TRUE;
      }
      if (id != 750 && id != 751 && id != 752 && (id < 757 || id > 760)) return FALSE;
      {
        // The lock lives only in this block and is released before EndDialog.
        WaveLock lock(child, true);
        WaveWindowData* d = LockedActive(lock);
        if (!d) return TRUE;
        WaveObject* w = d->wave;
        const int n = std::min<int>(w->markers.count, KV_MAX_MARKERS);
        if (id == 750 && n > 0) {
          PushUndo(child, d, 1801, nullptr);
          std::memset(w->markers.position, 0, sizeof w->markers.position);
          w->markers.count = 0;
          // The whole list goes at once, so -1 is sent in place of a column.
          if (d->strip) SendMessage(d->strip, WM_COMMAND, STRIP_REMOVE_MARK, -1);
          w->modified = 1;
        } else if (id == 751 && d->selStart >= 0 && d->selEnd > d->selStart && n < KV_MAX_MARKERS - 1) {
          // The condition guarantees two free slots, so both edges fit under one undo entry. An
          // edge that already has a marker is refused by AddMarker without harm.
          PushUndo(child, d, 1800, nullptr);
          AddMarker(d, d->selStart);
          AddMarker(d, d->selEnd);
        } else if (id == 752 && n >= 2) {
          // The list is sorted, so its first and last entries enclose all markers.
          d->selStart = w->markers.position[0];
          d->selEnd = w->markers.position[n - 1];
          SelectionToStrip(d);
        } else if (id >= 757 && n > 0) {
          const long from = (long)SendDlgItemMessage(dlg, 754, CB_GETCURSEL, 0, 0);
          const long to = (long)SendDlgItemMessage(dlg, 756, CB_GETCURSEL, 0, 0);
          // From 0 is the beginning, From i marker i; To j < n is marker j + 1, To n the end.
          long a = from <= 0 ? 0 : w->markers.position[std::min<long>(from, n) - 1];
          long b = to >= n || to < 0 ? (long)w->format.dataLength : w->markers.position[to];
          // From may lie behind To: with three markers, From marker 3 and To marker 1 select the
          // same range as the reverse choice.
          if (a > b) std::swap(a, b);
          d->selStart = (int32_t)a;
          d->selEnd = (int32_t)b;
          SelectionToStrip(d);
        }
        if (d->signal) InvalidateRect(d->signal, nullptr, FALSE);
      }
      EndDialog(dlg, id);
      return TRUE;
    }
    default: return FALSE;
  }
}

// The dialog has already set the selection when it returns, so the follow-up command sent to the
// child works on the new range. 760 has no follow-up and only selects.
void DoMarkerCommand(HWND frame) {
  if (!StopActiveTransport()) return;
  HWND child = ActiveChild();
  if (!child) return;
  const INT_PTR result = DialogBox(Ed().instance, MAKEINTRESOURCE(MARKER_DIALOG), frame, MarkerDlgProc);
  if (result == 757) SendMessage(child, WM_COMMAND, 210, 0);
  if (result == 758) SendMessage(child, WM_COMMAND, 201, 0);
  if (result == 759) SendMessage(child, WM_COMMAND, 202, 0);
}
