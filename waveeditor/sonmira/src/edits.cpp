// Wave edits and their one level of undo. Every edit writes the whole result
// to a new temporary file that becomes the working file; the old working file
// is kept as the undo file until the next edit, a save or the close.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kelvane/convert.h"
#include "lorvane/lorvane.h"
#include "platform/path.h"
#include "sonmira/bars.h"
#include "sonmira/controls.h"
#include "sonmira/edit.h"
#include "sonmira/effects.h"
#include "sonmira/sonmira.h"
#include "sonmira/transport.h"
#include "sonmira/wave.h"

namespace {

// Carries out cut, copy, crop, three kinds of paste and undo on an open wave. DoEditCommand stops
// the transport, locks the window's data, runs one edit and refreshes the window if it changed
// something. An edit streams the kept and the new samples into a NewFile, which deletes itself
// unless TakeNewFile adopts it, so a failure on the way leaves the wave as it was. Positions and
// dataLength count single samples with the channels interleaved; Bytes turns them into file
// offsets. Undo data must be saved before format, selection or markers change, which fixes the
// order of the last steps.
enum { kPiece = 8192, kDataOffset = 44 };

// The folder a file is (to be) in, for the free-space check.
std::string FolderOf(const std::string& name) {
  // "/tmp/a.wav" gives "/tmp", "/a.wav" gives "/" and a bare "a.wav" gives ".".
  const std::string native = kv_NativeName(name.c_str());
  const size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : native.substr(0, slash);
}

void Say(HWND hwnd, UINT id) { SpfMsgBox(hwnd, id, "", id == 769 ? 768 : 512, MB_OK | MB_ICONSTOP); }

// Any depth other than 8 bits is handled as 16 bits.
int Bytes(const WaveObject* w) { return w->format.bitsPerSample == 8 ? 1 : 2; }
long Channels(const WaveObject* w) { return std::max(1, (int)w->format.channels); }
// Both ends are -1 without a selection, and an empty one (start equal to end) does not count
// either.
bool HasSelection(const WaveWindowData* d) { return d->selStart >= 0 && d->selEnd > d->selStart; }

// A file that goes unless it is kept: the half-written result of a failed edit.
struct NewFile {
  std::string name;
  int fd = -1;
  bool keep = false;
  // Closes before deleting. An empty name means there is nothing to delete, which
  // WriteSelectionFile uses when its target cannot be opened.
  ~NewFile() {
    if (fd >= 0) close(fd);
    if (!keep && !name.empty()) unlink(kv_NativeName(name.c_str()).c_str());
  }
};

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

// Header of a wave file whose data chunk holds n bytes (a pad byte follows an odd n).
bool WriteHead(int fd, const WaveDataBlock& format, uint32_t n) {
  // The outer size includes the pad byte but the data chunk's own size does not: n = 101 passes 24
  // + 8 + 101 + 1 = 134 and then 101.
  return riff_WriteProof(fd, 24 + 8 + n + (n & 1), "WAVE") && riff_WriteFormat(fd, &format, 1) &&
         riff_WriteHeader(fd, "data", n);
}

bool WritePad(int fd, uint32_t n) {
  if (!(n & 1)) return true;
  // n is odd only for 8-bit data, where 0x80 is silence.
  const unsigned char b = 0x80;
  return write(fd, &b, 1) == 1;
}

// write may take fewer bytes than asked, so the rest is offered again until nothing is left.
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

// An end of file before n bytes counts as failure.
bool ReadAll(int fd, void* p, size_t n) {
  char* c = (char*)p;
  while (n > 0) {
    const ssize_t k = read(fd, c, n);
    if (k <= 0) return false;
    c += k;
    n -= (size_t)k;
  }
  return true;
}

bool MakeTemp(HWND hwnd, NewFile& file) {
  char name[KV_NAME_SIZE] = {};
  if (obj_MakeTempname(name, "WAV", 0) != 0) {
    Say(hwnd, 773);
    return false;
  }
  // Set before the open, so that the empty temporary file is deleted even if it cannot be opened.
  file.name = name;
  // Made empty and exclusively just now; O_TRUNC would make the file system
  // write the whole file back when it is closed.
  file.fd = open(kv_NativeName(name).c_str(), O_WRONLY | O_CLOEXEC);
  if (file.fd < 0) {
    Say(hwnd, 773);
    return false;
  }
  return true;
}

// On success the file stands at its first sample, where the callers begin to copy.
bool OpenWork(HWND hwnd, const WaveObject* w, OpenFile& in) {
  in.fd = open(kv_NativeName(w->workName).c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0 || lseek(in.fd, w->format.dataOffset, SEEK_SET) < 0) {
    Say(hwnd, 772);
    return false;
  }
  return true;
}

// Makes the new file the working file after an edit of the given undo text,
// with the peaks taken while it was written (none: read again when needed).
void TakeNewFile(HWND hwnd, WaveWindowData* d, NewFile& file, int textId, long newLength, PeakTap* tap) {
  // Closed and marked as kept first, so that the destructor of NewFile leaves alone what is about
  // to be the working file.
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  file.keep = true;
  // Must come before the lines below: it saves the old format and selection, which they overwrite.
  PushUndo(hwnd, d, textId, file.name.c_str());
  d->wave->format.dataLength = (uint32_t)newLength;
  // The samples begin after 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk
  // header.
  d->wave->format.dataOffset = kDataOffset;
  d->selStart = d->selEnd = -1;
  if (tap)
    tap->Install(d);
  else
    FreePeakCache(d);
}

bool CopySelection(HWND hwnd, WaveWindowData* d) {
  if (!HasSelection(d)) {
    Say(hwnd, 551);
    return false;
  }
  WaveObject clip;
  if (!obj_GetClipboard(hwnd, 0, &clip, 1)) return false;
  const std::string clipName = clip.displayName;
  const int bytes = Bytes(d->wave);
  // From here on in bytes: samples 1000 to 3000 at 16 bits are 4000 bytes starting at byte 2000.
  const long count = (long)(d->selEnd - d->selStart) * bytes;
  if (!CheckDiskSpace(hwnd, FolderOf(clipName).c_str(), (uint64_t)count)) return false;
  if (!WriteSelectionFile(hwnd, d, clipName.c_str(), (long)d->selStart * bytes, count)) return false;
  obj_LoadAsClipboard(0, clipName.c_str());
  return true;
}

bool CutSelection(HWND hwnd, WaveWindowData* d) {
  // Copies first, so nothing is removed unless the clipboard file has been written.
  if (!CopySelection(hwnd, d)) return false;
  WaveObject* w = d->wave;
  const int bytes = Bytes(w);
  // Head and tail are the bytes on either side of the selection. Cutting 2000 to 5000 from 10000
  // samples of 16 bits keeps 4000 and 10000 bytes, that is 7000 samples.
  const uint32_t head = (uint32_t)d->selStart * bytes;
  const uint32_t tail = (uint32_t)(w->format.dataLength - d->selEnd) * bytes;
  OpenFile in;
  if (!OpenWork(hwnd, w, in)) return false;
  NewFile out;
  if (!MakeTemp(hwnd, out)) return false;
  if (!CheckDiskSpace(hwnd, FolderOf(out.name).c_str(), head + tail)) return false;
  if (!WriteHead(out.fd, w->format, head + tail)) return false;
  // Copied now because TakeNewFile resets the selection before ShiftMarkers needs it.
  const long start = d->selStart, length = d->selEnd - d->selStart;
  PeakTap tap(w->format, (long)w->format.dataLength - length);
  if (!CopyFeeding(out.fd, in.fd, head, tap) ||
      lseek(in.fd, (off_t)w->format.dataOffset + (off_t)d->selEnd * bytes, SEEK_SET) < 0 ||
      !CopyFeeding(out.fd, in.fd, tail, tap) || !WritePad(out.fd, head + tail)) {
    Say(hwnd, 770);
    return false;
  }
  TakeNewFile(hwnd, d, out, kUndoCut, (long)w->format.dataLength - length, &tap);
  // Comes after TakeNewFile, whose undo record has to hold the markers at their old positions.
  ShiftMarkers(d, start, length, -1);
  return true;
}

bool CropSelection(HWND hwnd, WaveWindowData* d) {
  if (!HasSelection(d)) {
    Say(hwnd, 551);
    return false;
  }
  WaveObject* w = d->wave;
  const int bytes = Bytes(w);
  NewFile out;
  if (!MakeTemp(hwnd, out)) return false;
  const long start = d->selStart, end = d->selEnd, length = (long)w->format.dataLength;
  if (!CheckDiskSpace(hwnd, FolderOf(out.name).c_str(), (uint64_t)(end - start) * bytes)) return false;
  // WriteSelectionFile opens the file again by name; out keeps the name, so a failure still
  // deletes it.
  close(out.fd);
  out.fd = -1;
  if (!WriteSelectionFile(hwnd, d, out.name.c_str(), start * bytes, (end - start) * bytes)) return false;
  // No peaks were gathered on this path, so null makes TakeNewFile drop the cache.
  TakeNewFile(hwnd, d, out, kUndoCrop, end - start, nullptr);
  // The end goes first, while its positions are still valid. Cropping 1000 samples to 200 to 600
  // removes the markers from 600 up, then those up to 200, and a marker at 300 moves to 100.
  ShiftMarkers(d, end, length - end, -1);
  ShiftMarkers(d, 0, start, -1);
  return true;
}

// Paste Insert (203), Replace (205) and Mix (206) of the clipboard at the
// insert position, converted to this wave's format.
bool Paste(HWND hwnd, WaveWindowData* d, UINT id) {
  WaveObject* w = d->wave;
  WaveObject clip;
  if (!obj_GetClipboard(hwnd, 0, &clip, 0)) {
    Say(hwnd, 554);
    return false;
  }
  if (!clip.clipboardValid) return false;
  const long length = (long)w->format.dataLength, channels = Channels(w);
  // The cursor is a screen column: with viewStart 2000, cursor 50, scale 10 and two channels, t is
  // 3000. It is held to the end of the wave.
  const long t = std::min(length, d->viewStart + (long)d->cursor * d->scale * channels);
  // Insert may append at the end or fill an empty wave; Replace and Mix need an existing sample at
  // t.
  if (id != 203 && (length <= 0 || t >= length)) return false;
  const int bytes = Bytes(w);
  std::vector<unsigned char> buffer, mine;
  try {
    buffer.resize((size_t)bytes * kPiece + 256);
    if (id == 206) mine.resize(buffer.size());
  } catch (const std::bad_alloc&) {
    Say(hwnd, 769);
    return false;
  }
  NewFile out;
  if (!MakeTemp(hwnd, out)) return false;
  struct Matrix {
    // Closes the converter on every way out of the function, including the early returns.
    ~Matrix() {
      max_CloseSource();
      max_CloseMatrix();
    }
  } matrix;
  max_OpenMatrix(w, 0, 0, 0);
  if (max_OpenSource(&clip, kPiece) < 0) {
    Say(hwnd, 772);
    return false;
  }
  const long e = max_Calculate((int32_t)clip.format.dataLength, 0);
  // e is the clip's length after conversion. With length 10000, t 9000 and e 3000, Insert writes
  // 3000 samples for a total of 13000; Replace and Mix stop at the old end after 1000.
  const long count = id == 203 ? e : std::min(e, length - t);
  const long total = id == 203 ? length + e : length;
  if (!CheckDiskSpace(hwnd, FolderOf(out.name).c_str(), (uint64_t)total * bytes)) return false;
  OpenFile in;
  if (length > 0 && !OpenWork(hwnd, w, in)) return false;
  if (!WriteHead(out.fd, w->format, (uint32_t)(total * bytes))) {
    Say(hwnd, 770);
    return false;
  }
  PeakTap tap(w->format, total);
  // Leaves the input at t, where Mix goes on to read the samples it adds to.
  if (t > 0 && !CopyFeeding(out.fd, in.fd, (uint32_t)(t * bytes), tap)) {
    Say(hwnd, 770);
    return false;
  }
  for (long done = 0; done < count;) {
    const int32_t want = (int32_t)std::min<long>(kPiece, count - done);
    const int32_t got = max_ReadSource(want, buffer.data());
    // A source that ends early is an error, because the header already promises count samples.
    if (got <= 0) {
      Say(hwnd, 771);
      return false;
    }
    const int32_t take = (int32_t)std::min<long>(got, count - done);
    if (id == 206) {
      if (!ReadAll(in.fd, mine.data(), (size_t)take * bytes)) {
        Say(hwnd, 771);
        return false;
      }
      // Sums beyond the sample range stay at its limit.
      for (int32_t i = 0; i < take; ++i) {
        if (bytes == 1) {
          // 8-bit samples are centred on 128, so one centre is taken off the sum: 200 and 100 give
          // 172.
          buffer[i] = (unsigned char)std::clamp((int)mine[i] + (int)buffer[i] - 128, 0, 255);
        } else {
          int16_t a, b;
          std::memcpy(&a, &mine[(size_t)i * 2], 2);
          std::memcpy(&b, &buffer[(size_t)i * 2], 2);
          const int16_t s = (int16_t)std::clamp((int)a + (int)b, -32768, 32767);
          std::memcpy(&buffer[(size_t)i * 2], &s, 2);
        }
      }
    }
    // Peaks are taken from the very bytes that are written, after conversion and mixing.
    tap.Feed(buffer.data(), (size_t)take * bytes);
    if (!WriteAll(out.fd, buffer.data(), (size_t)take * bytes)) {
      Say(hwnd, 770);
      return false;
    }
    done += take;
  }
  if (length > 0) {
    // Replace and Mix pass over the samples they overwrote.
    const off_t at = (off_t)w->format.dataOffset + (off_t)(id == 203 ? t : t + count) * bytes;
    const uint32_t rest = (uint32_t)((length - (id == 203 ? t : t + count)) * bytes);
    // Replace has not read the samples it overwrote, so its input still stands at t and must be
    // moved on.
    if (lseek(in.fd, at, SEEK_SET) < 0 || !CopyFeeding(out.fd, in.fd, rest, tap)) {
      Say(hwnd, 770);
      return false;
    }
  }
  if (!WritePad(out.fd, (uint32_t)(total * bytes))) {
    Say(hwnd, 770);
    return false;
  }
  TakeNewFile(hwnd, d, out, id == 203 ? kUndoInsert : id == 205 ? kUndoReplace : kUndoMix, total, &tap);
  // Replace and Mix keep the length, so their markers stay where they are.
  if (id == 203) ShiftMarkers(d, t, e, 1);
  return true;
}

}  // namespace

void PushUndo(HWND hwnd, WaveWindowData* d, int textId, const char* newWork) {
  WaveObject* w = d->wave;
  // In this state the new file is taken over without an undo record, and the undo fields are left
  // as they are.
  if (obj_GetState(0, w) == 2) {
    if (newWork) std::snprintf(w->workName, KV_NAME_SIZE, "%s", newWork);
    return;
  }
  // There is one level of undo, so the previous undo file has to go before its name is
  // overwritten.
  DropUndo(hwnd, d);
  // Without a new file undoName stays empty, which tells UndoWave to restore the settings and
  // leave the working file alone.
  if (newWork) {
    std::snprintf(d->undoName, KV_NAME_SIZE, "%s", w->workName);
    std::snprintf(w->workName, KV_NAME_SIZE, "%s", newWork);
  }
  d->undoSelStart = d->selStart;
  d->undoSelEnd = d->selEnd;
  d->undoCursor = d->cursor;
  d->undoFormat = w->format;
  d->undoValid = w->clipboardValid;
  d->undoMarkers = w->markers;
  std::memcpy(d->undoAlias, w->alias, KV_ALIAS_SIZE);
  d->undo = 1;
  d->undoText = textId;
  UpdateWaveUndoItem(d);
}

void DropUndo(HWND hwnd, WaveWindowData* d) {
  (void)hwnd;
  // Only a working file of the editor's goes: the undo file can be the file
  // the wave was opened from, or one saved before, after a Save As.
  if (d->undo && d->undoName[0] && d->wave && std::strcmp(d->undoName, d->wave->displayName) != 0 &&
      std::strcmp(d->undoName, d->wave->workName) != 0)
    kv_DeleteWorkingFile(d->undoName);
  // Cleared even when the file itself is kept, so a repeated call does nothing more.
  d->undo = 0;
  d->undoText = 0;
  d->undoName[0] = '\0';
  UpdateWaveUndoItem(d);
}

bool UndoWave(HWND hwnd, WaveWindowData* d) {
  if (!d->undo) return false;
  WaveObject* w = d->wave;
  const bool switched = d->undoName[0] != '\0';
  if (switched) {
    // The edited file is deleted unless it is also the wave's display name or the file being
    // restored.
    if (std::strcmp(w->workName, w->displayName) != 0 && std::strcmp(w->workName, d->undoName) != 0)
      kv_DeleteWorkingFile(w->workName);
    std::snprintf(w->workName, KV_NAME_SIZE, "%s", d->undoName);
  }
  d->selStart = d->undoSelStart;
  d->selEnd = d->undoSelEnd;
  d->cursor = d->undoCursor;
  w->format = d->undoFormat;
  w->clipboardValid = d->undoValid;
  w->markers = d->undoMarkers;
  std::memcpy(w->alias, d->undoAlias, KV_ALIAS_SIZE);
  // The record is used up and there is no redo. undoName is cleared because that file is the
  // working file again.
  d->undo = 0;
  d->undoText = 0;
  d->undoName[0] = '\0';
  UpdateWaveUndoItem(d);
  RefreshWaveWindow(hwnd, d, d->scale, switched, switched);
  return true;
}

// Offset and count are in bytes, relative to the first sample. Returns 1 on success and 0 on
// failure; a target that was opened but not completed is deleted.
int WriteSelectionFile(HWND hwnd, WaveWindowData* d, const char* target, long offset, long count) {
  const WaveObject* w = d->wave;
  OpenFile in;
  in.fd = open(kv_NativeName(w->workName).c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0 || lseek(in.fd, (off_t)w->format.dataOffset + offset, SEEK_SET) < 0) {
    Say(hwnd, 772);
    return 0;
  }
  NewFile out;
  out.name = target;
  out.fd = open(kv_NativeName(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    // The target could not be opened, so whatever carries that name must not be deleted by the
    // destructor.
    out.name.clear();
    Say(hwnd, 773);
    return 0;
  }
  // The data chunk counts the samples only; the pad of an odd count lies outside it.
  if (!riff_WriteProof(out.fd, 24 + 8 + (uint32_t)count + ((uint32_t)count & 1), "WAVE") ||
      !riff_WriteFormat(out.fd, &w->format, 1) || !riff_WriteData(out.fd, in.fd, (uint32_t)count, 1))
    return 0;
  out.keep = true;
  return 1;
}

// A positive direction makes room for b samples at a; otherwise the b samples from a are taken
// out.
void ShiftMarkers(WaveWindowData* d, long a, long b, int direction) {
  WaveObject* w = d->wave;
  // Keeps the loops within the marker array whatever count was stored.
  w->markers.count = (uint16_t)std::min<int>(w->markers.count, KV_MAX_MARKERS);
  if (direction > 0) {
    for (int i = 0; i < w->markers.count; ++i)
      if (w->markers.position[i] > a) w->markers.position[i] += (int32_t)b;
    return;
  }
  // Runs backwards so that removing a marker does not disturb the indices still to be tested. Both
  // ends are included: for a = 2000 and b = 3000, markers from 2000 to 5000 go and one at 7000
  // moves to 4000.
  for (int i = w->markers.count - 1; i >= 0; --i)
    if (w->markers.position[i] >= a && w->markers.position[i] <= a + b) RemoveMarker(d, i);
  for (int i = 0; i < w->markers.count; ++i)
    if (w->markers.position[i] > a + b) w->markers.position[i] -= (int32_t)b;
}

void SelectAllWave(HWND hwnd) {
  WaveLock data(hwnd, true);
  if (!data) return;
  WaveWindowData* d = data.get();
  ClearSelection(hwnd, d);
  d->selStart = 0;
  d->selEnd = (int32_t)d->wave->format.dataLength;
  if (d->signal) InvalidateRect(d->signal, nullptr, FALSE);
  if (d->strip) {
    // The strip counts in units of one screen column. The end is rounded up: 10001 samples at 20
    // per unit end at 501. At least 1, as it is a divisor.
    const long per = std::max(1L, Channels(d->wave) * d->scale);
    SendMessage(d->strip, WM_COMMAND, STRIP_SEL_START, 0);
    SendMessage(d->strip, WM_COMMAND, STRIP_SEL_END, (d->selEnd + per - 1) / per);
    SendMessage(d->strip, WM_COMMAND, STRIP_REPAINT, 0);
  }
  ShowWaveSelection(nullptr, d);
}

bool DoEditCommand(HWND hwnd, UINT id) {
  // An edit replaces the working file, so a transport that cannot be stopped prevents the command.
  if (!StopActiveTransport()) return false;
  bool changed = false, rebuild = true, automatic = false;
  {
    // The inner block releases this lock before CMD_REFRESH is sent below, as that handler runs at
    // once.
    WaveLock data(hwnd, true);
    if (!data) return false;
    WaveWindowData* d = data.get();
    switch (id) {
      // Undo refreshes the window itself and returns without CMD_REFRESH.
      case 200: return UndoWave(hwnd, d);
      case 201: changed = CutSelection(hwnd, d); break;
      // Copying leaves the wave as it is, so the answer is false even on success.
      case 202: CopySelection(hwnd, d); return false;
      case 203:
      case 205:
      case 206: changed = Paste(hwnd, d, id); break;
      case 210:
        changed = CropSelection(hwnd, d);
        // The old view may lie beyond the shortened wave, so it returns to the start and the scale
        // is passed as 0.
        automatic = true;
        break;
      default: rebuild = false; break;
    }
    if (changed) {
      if (automatic) d->viewStart = 0;
      // The edit has put the new file's peak cache in place, or dropped it.
      RefreshWaveWindow(hwnd, d, automatic ? 0 : d->scale, true, false);
    }
  }
  // Ids not handled above change nothing but still send the refresh; an edit that failed does not.
  if (changed || !rebuild) SendMessage(hwnd, WM_COMMAND, CMD_REFRESH, 0);
  return changed;
}
