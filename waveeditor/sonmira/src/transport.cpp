// The transport commands and the audio driver: recording into a RIFF WAVE
// file and playback of waves, on the layer's wave devices with their notices
// sent to a hidden driver window.
#include "sonmira/transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "lorvane/lorvane.h"
#include "platform/media_timer.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/wave.h"
#include "sonmira/composer.h"
#include "sonmira/controls.h"
#include "sonmira/sonmira.h"
#include "sonmira/wave.h"

// Sound moves through rings of buffers here: a start function opens a device, queues up to
// kDriverBuffers buffers and puts a record on the driver's list. Each done message reaches a
// hidden window, which finds the record by header address; finished buffers are then taken back in
// ring order, written to file or refilled, and queued again. A record ends when its last block
// returns, on a failure or on a stop, and its owner may be told by WM_COMMAND. The menu commands
// keep the window, key and pause flag of the current transport in globals, and InitSampler must
// come before a start.
uint64_t (*g_diskLimit)(const char* path) = GetDiskLimit;

namespace {

// The header's address is both what the device holds and what FindByHeader compares, so a Buffer
// must not move once it is queued. That is why it sits in a fixed array inside a record held by
// unique_ptr.
struct Buffer {
  WAVEHDR header{};
  std::vector<char> data;
  // True from a successful prepare until the matching unprepare; the stop routines use it to
  // unprepare just those headers that need it.
  bool prepared = false;
  // Its done notice has come: until then the device's thread owns the
  // header, so its flags are not read here.
  bool done = false;
};

// Owned by the driver's list once started and freed by StopRecordingRecord, so a pointer to it is
// dead after that call.
struct RecordingRecord {
  int state = 0;  // 0 stopped, 1 writing, 2 paused
  HWAVEIN device = nullptr;
  HWND owner = nullptr;
  UINT endCommand = 0;
  WaveObject copy{};
  int32_t key = 0;
  int bytesPerSample = 2;
  int fd = -1;
  std::string target, temp;  // the wave's file, and the file written
  // Keeps the rate, channels and full scale set at the start, plus the levels measured from the
  // latest buffer.
  PositionRecord position;
  uint32_t bufferSize = 0;
  // Both count bytes of sample data; the 44 bytes of file header are not included.
  uint64_t written = 0, limit = 0;
  Buffer buffers[kDriverBuffers];
  // count is the number of buffers in use, and ring is the index of the one expected back next.
  int count = 0, ring = 0;
  DWORD lastTime = 0;
};

// Serves single waves and compositions alike. It is freed by StopPlaybackRecord, so callers must
// not touch it afterwards.
struct PlaybackRecord {
  int state = 0;  // 0 stopped, 1 playing, 2 paused
  HWAVEOUT device = nullptr;
  HWND owner = nullptr;
  UINT endCommand = 0;
  WaveObject copy{};
  long key = 0;
  int fd = -1;
  int bytesPerSample = 2;
  PositionRecord position;
  // All four are bytes. bytesRead runs ahead of played by what is still queued: the first says
  // where to read next, the second what has been heard.
  uint64_t played = 0, loopStart = 0, bytesRead = 0, passLength = 0;
  // loopsDone goes up when the final block of a pass is queued, not when it has been heard.
  int loopCount = 1, loopsDone = 0;
  Buffer buffers[kDriverBuffers];
  // last is the index of the buffer holding the final block, or -1 while more is to come. Once it
  // is set, nothing further is queued.
  int count = 0, ring = 0, last = -1;
  // Holds raw file data before the spatial processing or the mixing puts its result into a device
  // buffer.
  std::vector<char> scratch;
  DWORD lastTime = 0;
  // A composition: its tracks with their open working files.
  bool composition = false;
  std::vector<MixTrack> tracks;
};

struct Driver {
  // A count of InitSampler calls not yet matched by DestroyDriverWindow; zero makes the start,
  // stop and pause functions refuse.
  int starts = 0;
  HINSTANCE instance = nullptr;
  HWND window = nullptr;
  std::list<std::unique_ptr<PlaybackRecord>> plays;
  std::list<std::unique_ptr<RecordingRecord>> recordings;
  bool variable = true, verifyChannels = true;
  long minRate = 11025, maxRate = 44100;
  uint32_t lastBufferSize = 0;
  long lastStart = 0;
};
Driver& D() {
  static Driver d;
  return d;
}

// The transport globals.
HWND g_transportWindow = nullptr;
// The wave's id, or for a composition the value from CompositionKey; it must equal the key stored
// in the driver's record.
long g_transportKey = 0;
bool g_paused = false;
// Markers of the wave when playback began. A different count at the end means that the window must
// be redrawn.
int g_markerCount = 0;
// Remembered apart from the wave's transport state, because finishing a recording loads the wave
// again and that state cannot be relied on afterwards.
bool g_wasRecording = false;

WAVEFORMATEX FormatOf(const WaveObject* w) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = w->format.channels;
  f.nSamplesPerSec = w->format.samplesPerSec;
  f.nAvgBytesPerSec = w->format.avgBytesPerSec;
  f.nBlockAlign = w->format.blockAlign;
  f.wBitsPerSample = w->format.bitsPerSample;
  return f;
}

// Loops because write may accept fewer bytes than asked. On false, part of the data may already be
// in the file; a size of zero succeeds without a write.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = (const char*)data;
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= (size_t)n;
  }
  return true;
}

// Levels: the largest magnitude of each channel among some samples.
void MeasureLevels(const char* data, uint32_t bytes, int bytesPerSample, int channels, PositionRecord* pos) {
  const long samples = bytes / bytesPerSample;
  // The step is even, so i stays on the left channel of a stereo wave, and it grows with the block
  // to bound the work. For 1000 bytes of 16-bit data there are 500 samples, the step is 500 / 128
  // * 2 = 6, and 84 positions are looked at.
  const long step = std::max(2L, (samples / 128) * 2);
  long left = 0, right = 0;
  auto at = [&](long i) -> long {
    // 8-bit samples are unsigned with silence at 128, so the magnitude is the distance from 128.
    if (bytesPerSample == 1) return std::labs((long)(unsigned char)data[i] - 128);
    int16_t v;
    // Copied rather than read through a cast pointer, so data needs no particular alignment.
    std::memcpy(&v, data + 2 * i, 2);
    return std::labs((long)v);
  };
  for (long i = 0; i + (channels > 1 ? 1 : 0) < samples; i += step) {
    left = std::max(left, at(i));
    if (channels > 1) right = std::max(right, at(i + 1));
  }
  pos->left = left;
  // A mono wave reports its one level on both sides.
  pos->right = channels > 1 ? right : left;
}

// The header that a notice names, when it belongs to a record of the list:
// a notice is matched against the records' own headers and nothing is read at
// an address that is not one of them.
template <typename List>
auto FindByHeader(List& list, LPARAM lParam) -> decltype(list.front().get()) {
  for (auto& r : list)
    for (int i = 0; i < r->count; ++i)
      if ((LPARAM)&r->buffers[i].header == lParam) {
        // The search also records the notice, and nowhere else does done become true. A buffer
        // that returns during a pause is thus remembered until playback resumes.
        r->buffers[i].done = true;
        return r.get();
      }
  return nullptr;
}

// --- recording ------------------------------------------------------------------

void ReleaseRecordingBuffers(RecordingRecord* r) {
  // Must run while the device is open, since unpreparing needs its handle.
  for (int i = 0; i < r->count; ++i)
    if (r->buffers[i].prepared) {
      waveInUnprepareHeader(r->device, &r->buffers[i].header, sizeof(WAVEHDR));
      r->buffers[i].prepared = false;
    }
}

// Ends a recording from any state and frees r. Returns the index of the wave as loaded from the
// new file, or -1 when no file was completed or loading gave none.
int StopRecordingRecord(RecordingRecord* r, bool notify) {
  r->state = 0;
  if (r->device) {
    waveInStop(r->device);
    // The reset hands back the buffers still queued. Headers cannot be unprepared while the device
    // owns them, and the handle must stay open until they are, so the order is reset, unprepare,
    // close.
    waveInReset(r->device);
    ReleaseRecordingBuffers(r);
    waveInClose(r->device);
    r->device = nullptr;
  }
  int index = -1;
  bool complete = false;
  if (r->fd >= 0) {
    // The sizes are written last: until then the file is not the wave.
    const uint32_t data = (uint32_t)std::min<uint64_t>(r->written, 0xFFFFFFFFull - 36);
    // The file begins with fixed headers: the data chunk's header is at 36 and the samples start
    // at 44. Both size fields were written as placeholders at the start and are filled in here.
    // Capping data at 0xFFFFFFFF - 36 keeps data + 32 from wrapping in 32 bits.
    complete = lseek(r->fd, 0, SEEK_SET) == 0 && riff_WriteProof(r->fd, data + 32, "WAVE") > 0 &&
               lseek(r->fd, 36, SEEK_SET) == 36 && riff_WriteHeader(r->fd, "data", data) > 0;
    // RIFF chunks take an even number of bytes, and the pad byte is not counted in the chunk's
    // size. With 5 bytes written, the header says 5 and the file is 44 + 5 + 1 bytes long.
    if (r->written & 1) {
      const char pad = 0;
      lseek(r->fd, 0, SEEK_END);
      complete = complete && WriteAll(r->fd, &pad, 1);
    }
    // Flushed before the rename, so that the wave's name does not come to stand for data that has
    // not reached the disk. The call comes first in the expression so that it runs even after an
    // earlier failure.
    complete = fsync(r->fd) == 0 && complete;
    close(r->fd);
    r->fd = -1;
    // The recording replaces the wave's file only when it is complete.
    if (complete && rename(r->temp.c_str(), kv_NativeName(r->target.c_str()).c_str()) == 0) {
      index = obj_LoadWave(r->owner, r->target.c_str());
    } else {
      // An incomplete file is dropped, and whatever was under the target name stays as it was.
      unlink(r->temp.c_str());
    }
  }
  // Copied out now, because the remove_if below destroys the record.
  HWND owner = r->owner;
  const UINT endCommand = r->endCommand;
  Driver& d = D();
  d.recordings.remove_if([r](const std::unique_ptr<RecordingRecord>& p) { return p.get() == r; });
  // Sent after the record has left the list, so a handler that asks the driver about this key no
  // longer finds it.
  if (notify && owner && endCommand) SendMessage(owner, WM_COMMAND, endCommand, index);
  return index;
}

// Takes finished buffers strictly from the ring position, so the samples reach the file in the
// order they were recorded even if a later buffer is marked first.
void OnRecordBuffer(RecordingRecord* r) {
  bool first = true;
  while (r->count > 0) {
    Buffer& b = r->buffers[r->ring];
    if (!b.done) return;
    b.done = false;
    waveInUnprepareHeader(r->device, &b.header, sizeof(WAVEHDR));
    b.prepared = false;
    // Only the first buffer taken in a call updates the clock and the levels; others that were
    // waiting are just stored.
    if (first) {
      r->lastTime = timeGetTime();
      MeasureLevels(b.data.data(), b.header.dwBytesRecorded, r->bytesPerSample, r->copy.format.channels, &r->position);
      first = false;
    }
    // While paused the device keeps filling buffers and the levels stay live, but the data is
    // dropped. That is how the meters move before the recording proper begins.
    if (r->state == 1 && b.header.dwBytesRecorded > 0) {
      uint32_t take = b.header.dwBytesRecorded;
      bool full = false;
      // The last block is cut to whole frames. With written 1000, limit 1010 and a block of 4
      // bytes, 10 bytes remain, 10 % 4 = 2 are taken off and 8 are written. Reaching the limit
      // exactly counts as full too.
      if (r->written + take >= r->limit) {
        take = (uint32_t)(r->limit > r->written ? r->limit - r->written : 0);
        take -= take % std::max(1, (int)r->copy.format.blockAlign);
        full = true;
      }
      // A take of zero passes through here as a success, so a disk that is already full still ends
      // with the message below.
      if (!WriteAll(r->fd, b.data.data(), take)) {
        MsgBox(Ed().frame, 770, 768, 0);
        StopRecordingRecord(r, true);
        // r was freed by the stop, so the loop must not look at it again.
        return;
      }
      r->written += take;
      if (full) {
        MsgBox(Ed().frame, 256, 768, 0);
        StopRecordingRecord(r, true);
        return;
      }
    }
    // The header is set up afresh for its next trip, because the device left its own flags and
    // byte count in it.
    b.header.dwBufferLength = r->bufferSize;
    b.header.dwBytesRecorded = 0;
    b.header.dwFlags = 0;
    b.done = false;
    if (waveInPrepareHeader(r->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(r->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      // A buffer that cannot be queued again ends the recording; what was written so far is still
      // completed as a wave.
      StopRecordingRecord(r, true);
      return;
    }
    b.prepared = true;
    r->ring = (r->ring + 1) % r->count;
  }
}

// --- playback ---------------------------------------------------------------------

// The next block of a wave into a buffer: straight from the file, or for a
// stereo wave with the spatial processing on, through it.
uint32_t ReadBlock(PlaybackRecord* p, char* into, uint32_t bytes) {
  // spx_Status reads the profile at each call, so a change of the setting takes effect from the
  // next block read.
  const bool spatial = p->copy.format.channels > 1 && (spx_Status() & 1);
  char* target = spatial ? p->scratch.data() : into;
  // The place is computed for each block instead of relying on the file's own position. For a data
  // offset of 44 and a start of 1000 16-bit samples, loopStart is 2000 and the first block is read
  // at 2044.
  const off_t at = (off_t)p->copy.format.dataOffset + (off_t)(p->loopStart + p->bytesRead);
  ssize_t got = pread(p->fd, target, bytes, at);
  // A read error counts as zero bytes, which the caller then treats as the end of the pass.
  if (got < 0) got = 0;
  // got is in bytes and the routine wants stereo frames: 4096 bytes of 16-bit data are 1024
  // frames.
  if (spatial) spx_Process(target, into, got / (p->bytesPerSample * 2));
  return (uint32_t)got;
}

// Fills buffer i with the next block and queues it; false when nothing more.
bool FillAndWrite(PlaybackRecord* p, int i) {
  Buffer& b = p->buffers[i];
  const uint64_t left = p->passLength - p->bytesRead;
  // The block is cut at the end of the pass, so a loop does not run on into samples behind the
  // selection.
  const uint32_t want = (uint32_t)std::min<uint64_t>(kPlayBlock, left);
  const uint32_t got = ReadBlock(p, b.data.data(), want);
  b.header.lpData = b.data.data();
  b.header.dwBufferLength = got;
  b.header.dwFlags = 0;
  b.done = false;
  if (waveOutPrepareHeader(p->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  b.prepared = true;
  if (waveOutWrite(p->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  p->bytesRead += got;
  // A short read ends the pass early: the file is shorter than its header says.
  if (p->bytesRead >= p->passLength || got < want) {
    // With loopCount 3, the block that ends the third pass brings loopsDone to 3 and becomes the
    // last. Earlier passes just set bytesRead back to 0, and the next block starts again at
    // loopStart.
    if (++p->loopsDone >= p->loopCount) p->last = i;
    p->bytesRead = 0;
  }
  return true;
}

// Ends a playback, wave or composition: the device reset and closed, the
// files closed, the record freed; with notify the owner hears of it.
long StopPlaybackRecord(PlaybackRecord* p, bool notify) {
  p->state = 0;
  if (p->fd >= 0) close(p->fd);
  p->fd = -1;
  for (MixTrack& t : p->tracks)
    if (t.fd >= 0) close(t.fd);
  p->tracks.clear();
  if (p->device) {
    // The reset returns everything still queued, which has to happen before the headers are
    // unprepared and the device is closed.
    waveOutReset(p->device);
    for (int i = 0; i < p->count; ++i)
      if (p->buffers[i].prepared) {
        waveOutUnprepareHeader(p->device, &p->buffers[i].header, sizeof(WAVEHDR));
        p->buffers[i].prepared = false;
      }
    waveOutClose(p->device);
    p->device = nullptr;
  }
  // Taken from the record before it is destroyed a few lines below.
  const long key = p->key;
  HWND owner = p->owner;
  const UINT endCommand = p->endCommand;
  // A composition that failed to start is not on the list yet. Then nothing is removed, and the
  // caller's own pointer still frees the record.
  D().plays.remove_if([p](const std::unique_ptr<PlaybackRecord>& q) { return q.get() == p; });
  if (notify && owner && endCommand) SendMessage(owner, WM_COMMAND, endCommand, 0);
  return key;
}

long StopWavePlayback(PlaybackRecord* p, bool notify) { return StopPlaybackRecord(p, notify); }
long StopCompositionPlayback(PlaybackRecord* p, bool notify) { return StopPlaybackRecord(p, notify); }

// Mixes the next block of a composition into buffer i and queues it; the
// block that comes out short (or reaches the pass length) is the last.
bool MixAndWrite(PlaybackRecord* p, int i) {
  Buffer& b = p->buffers[i];
  const uint32_t want = (uint32_t)std::min<uint64_t>(kPlayBlock, p->passLength - p->bytesRead);
  // MixBlock counts in samples with every channel counted, while the record counts in bytes, hence
  // the divisions and the multiplication back.
  const long produced =
      MixBlock(p->tracks.data(), (int)p->tracks.size(), &p->copy, (long)(p->bytesRead / p->bytesPerSample),
               (long)(want / p->bytesPerSample), b.data.data(), p->scratch.data());
  const uint32_t length = (uint32_t)produced * p->bytesPerSample;
  b.header.lpData = b.data.data();
  b.header.dwBufferLength = length;
  b.header.dwFlags = 0;
  b.done = false;
  if (waveOutPrepareHeader(p->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  b.prepared = true;
  if (waveOutWrite(p->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  p->bytesRead += length;
  if (p->bytesRead >= p->passLength || length < kPlayBlock) {
    // The length of a composition becomes known only here; until then passLength is a large
    // placeholder. The minimum of 1 keeps an empty mix from giving a length of zero.
    p->passLength = std::max<uint64_t>(1, p->bytesRead);
    p->last = i;
  }
  return true;
}

// Takes back the buffers the device has finished, in ring order, and queues
// the next block in each (a wave's until its loops are done, a composition's
// mix until its end) until the last block comes back.
void OnBufferDone(PlaybackRecord* p) {
  // Loops because several buffers may have come back, for example during a pause. In any state but
  // playing, the buffers are left where they are with their done flags set.
  while (p->state == 1 && p->count > 0) {
    Buffer& b = p->buffers[p->ring];
    if (!b.done) return;
    b.done = false;
    p->lastTime = timeGetTime();
    // Must be read before the buffer is refilled, since the header then gets a new length. The
    // remainder brings the position back at each loop: 8000 played plus 2000 in a pass of 10000
    // gives 0.
    if (p->passLength) p->played = (p->played + b.header.dwBufferLength) % p->passLength;
    waveOutUnprepareHeader(p->device, &b.header, sizeof(WAVEHDR));
    b.prepared = false;
    b.header.dwFlags = 0;
    // The final block has been heard, so the playback ends by itself and the owner is told. p is
    // gone after the stop.
    if (p->ring == p->last) {
      p->composition ? StopCompositionPlayback(p, true) : StopWavePlayback(p, true);
      return;
    }
    // Once last is set, the buffers in front of it are merely taken back, and the ring moves on
    // until it reaches the last one.
    const bool more = p->last < 0 && (p->composition || p->loopsDone < p->loopCount);
    if (more && !(p->composition ? MixAndWrite(p, p->ring) : FillAndWrite(p, p->ring))) {
      p->composition ? StopCompositionPlayback(p, true) : StopWavePlayback(p, true);
      return;
    }
    p->ring = (p->ring + 1) % p->count;
  }
}

void OnWaveBufferDone(PlaybackRecord* p) { OnBufferDone(p); }
void OnCompositionBufferDone(PlaybackRecord* p) { OnBufferDone(p); }

LRESULT CALLBACK DriverWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Driver& d = D();
  switch (message) {
    case MM_WOM_DONE:
      // The lookup marks the buffer even when the playback is paused; PauseTransport calls
      // OnBufferDone on resuming to catch up.
      if (PlaybackRecord* p = FindByHeader(d.plays, lParam); p && p->state == 1) {
        p->composition ? OnCompositionBufferDone(p) : OnWaveBufferDone(p);
        return 0;
      }
      break;
    case MM_WIM_DATA:
      if (RecordingRecord* r = FindByHeader(d.recordings, lParam)) {
        OnRecordBuffer(r);
        return 0;
      }
      break;
    case WM_CREATE:
    case MM_WOM_OPEN:
    case MM_WOM_CLOSE:
    case MM_WIM_OPEN:
    case MM_WIM_CLOSE: return 0;
    default: break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

WaveObject* WaveOf(HWND window) {
  const int index = WaveOfWindow(window);
  return index >= 0 ? obj_GetWave(0, index) : nullptr;
}

// The transport state of a wave window's wave or of a composition window's
// tracks.
int StateOf(HWND window) {
  // A composition has no state of its own here; it is taken from what its tracks have in common.
  if (IsComposerWindow(window)) return CommonTrackState(window);
  const WaveObject* w = WaveOf(window);
  // 0 is idle, 1 playing and 2 recording. A window without a wave counts as idle.
  return w ? w->transport : 0;
}

// The wave whose format a window plays in: its own, or its first track's.
const WaveObject* FormatWaveOf(HWND window) {
  if (!IsComposerWindow(window)) return WaveOf(window);
  ComposerData* d = new ComposerData;
  const WaveObject* w =
      ComposerSnapshot(window, d) && d->trackCount > 0 ? obj_GetWave(1, d->tracks[0].objectId) : nullptr;
  delete d;
  return w;
}

// Starting and stopping a composition must both go through this function, or StopTransport would
// not find the record.
long CompositionKey(HWND window) { return (long)(uintptr_t)window; }

void SetPauseButton(bool paused) {
  HWND bottom = Ed().bars[2];
  if (!bottom) return;
  SendDlgItemMessage(bottom, 153, WM_COMMAND, BTN_STATE, paused ? 0x990002 : 0x990001);
  if (!paused) SendDlgItemMessage(bottom, 153, WM_COMMAND, BTN_HILITE_OFF, 0x990000);
}

void UpdateTransportDisplay(HWND window) {
  const WaveObject* w = FormatWaveOf(window);
  const int state = StateOf(window);
  EditorState& e = Ed();
  if (e.bars[1]) ShowSpeed(nullptr, w ? (long)w->format.samplesPerSec : 0, state, 0x10000);
  HWND bottom = e.bars[2];
  auto button = [bottom](int id, UINT code, LPARAM value) {
    if (bottom) SendDlgItemMessage(bottom, id, WM_COMMAND, code, value);
  };
  // Lasts across calls so that the display timer is started and stopped in pairs, however often
  // the display is updated during one transport.
  static bool timerRunning = false;
  if (state != 0) {
    // The client area takes no input while a transport runs, and gets it back in the idle branch.
    if (e.client) EnableWindow(e.client, FALSE);
    // Only a recording shows button 150 as pressed; the pause and stop buttons are enabled for
    // playback as well.
    if (state == 2) button(150, BTN_STATE, 2);
    button(153, BTN_ENABLE, 1);
    button(154, BTN_ENABLE, 1);
    if (!timerRunning) StartDisplayTimer();
    timerRunning = true;
  } else {
    if (e.client) EnableWindow(e.client, TRUE);
    button(150, BTN_STATE, 1);
    button(153, BTN_ENABLE, 0);
    button(154, BTN_ENABLE, 0);
    if (timerRunning) StopDisplayTimer();
    timerRunning = false;
  }
}

// Installed as the position source by InitSampler. False means that there is no transport or that
// the driver no longer knows its key.
bool DriverPosition(PositionRecord* out) { return g_transportWindow && UpdateTimePosition(g_transportKey, out) == 0; }

// The displays after a transport, and the window redrawn when it changed.
void ResetAfterTransport(HWND window, bool recording) {
  DrawRecordLamp(nullptr, false);
  DrawCounter(nullptr, nullptr);
  g_paused = false;
  SetPauseButton(false);
  // Reads the state of the window again, so callers must clear the wave's or tracks' transport
  // state before coming here; otherwise the client area would stay disabled.
  UpdateTransportDisplay(window);
  g_transportWindow = nullptr;
  g_transportKey = 0;
  WaveLock data(window, true);
  // Without wave data for the window there is no gauge or wave view to restore.
  if (!data) return;
  const long channels = std::max(1, (int)data->wave->format.channels);
  // Puts the gauge back at the cursor, counted in samples of all channels: a view start of 1000,
  // cursor 20, scale 4 and 2 channels give 1160.
  DrawGauge(data.get(), nullptr, data->viewStart + (long)data->cursor * data->scale * channels);
  if (recording || data->wave->markers.count != g_markerCount) RefreshWaveWindow(window, data.get(), 0, true, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Driver entry points.

void InitSampler(HINSTANCE instance) {
  Driver& d = D();
  // Further calls only raise the count; the profile, the window class and the window are set up
  // once, by the first.
  if (d.starts++ > 0) return;
  d.instance = instance;
  d.plays.clear();
  d.recordings.clear();
  char text[32];
  GetPrivateProfileString("Wave", "SamplerVariable", "Yes", text, sizeof text, LV_PROFILE);
  d.variable = text[0] == 'Y' || text[0] == 'y';
  GetPrivateProfileString("Wave", "SamplerMin", "11025", text, sizeof text, LV_PROFILE);
  d.minRate = Asci2Long(text);
  GetPrivateProfileString("Wave", "SamplerMax", "44100", text, sizeof text, LV_PROFILE);
  d.maxRate = Asci2Long(text);
  GetPrivateProfileString("Wave", "VerifyChannels", "Y", text, sizeof text, LV_PROFILE);
  // The check stays on for anything that does not begin with n or N, unlike SamplerVariable, which
  // needs a y or Y.
  d.verifyChannels = !(text[0] == 'n' || text[0] == 'N');
  WNDCLASS wc{};
  wc.lpfnWndProc = DriverWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = "qvDrvWindow";
  RegisterClass(&wc);
  // Created without being shown; it exists to receive the device messages.
  d.window = CreateWindow("qvDrvWindow", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  g_positionSource = DriverPosition;
}

void DestroyDriverWindow() {
  Driver& d = D();
  // Only the call that matches the first InitSampler tears down, and a surplus call does nothing.
  // The records are stopped before the window their devices report to is destroyed, and without
  // notifying owners.
  if (d.starts == 0 || --d.starts > 0) return;
  while (!d.plays.empty()) StopPlaybackRecord(d.plays.front().get(), false);
  while (!d.recordings.empty()) StopRecordingRecord(d.recordings.front().get(), false);
  if (d.window) DestroyWindow(d.window);
  d.window = nullptr;
  UnregisterClass("qvDrvWindow", d.instance);
  g_transportWindow = nullptr;
  g_transportKey = 0;
  g_paused = false;
}

HWND DriverWindow() { return D().window; }
HWND TransportWindow() { return g_transportWindow; }
bool TransportPaused() { return g_paused; }
uint32_t RecordingBufferSize() { return D().lastBufferSize; }
long LastPlaybackStart() { return D().lastStart; }

// Returns 1 when the device could be opened, 0 when not, and kDriverNotStarted before InitSampler.
// Callers test for 1, so a driver that is not started counts as no device.
int DeviceAvailable(UINT device, int kind) {
  if (D().starts == 0) return kDriverNotStarted;
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 11025;
  f.nAvgBytesPerSec = 11025;
  f.nBlockAlign = 1;
  f.wBitsPerSample = 8;
  if (kind == 32) {
    HWAVEIN in = nullptr;
    // The only proof of availability is a trial open with a modest format, 11025 Hz mono at 8
    // bits; the device is closed again at once.
    if (waveInOpen(&in, device, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 0;
    waveInClose(in);
    return 1;
  }
  // The silent stand-in that the media layer lists when the machine has no
  // sound output is no wave output for the user: Play says so.
  bool real = false;
  for (UINT i = 0, n = waveOutGetNumDevs(); i < n && !real; ++i) {
    WAVEOUTCAPS caps{};
    // For WAVE_MAPPER any output other than the silent one will do; for a given number, just that
    // output counts.
    real = waveOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
           std::strcmp(caps.szPname, "Silent Wave Out") != 0 && (device == WAVE_MAPPER || device == i);
  }
  if (!real) return 0;
  HWAVEOUT out = nullptr;
  if (waveOutOpen(&out, device, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 0;
  waveOutClose(out);
  return 1;
}

// Kind 256 asks about output and 512 about input; another kind, or a failing capability query,
// gives 0.
int DeviceSupportsFormat(int kind, UINT device, const WaveObject* wave) {
  Driver& d = D();
  DWORD formats = 0;
  WORD channels = 0;
  if (kind == 256) {
    WAVEOUTCAPS caps{};
    if (waveOutGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
    formats = caps.dwFormats;
    channels = caps.wChannels;
  } else if (kind == 512) {
    WAVEINCAPS caps{};
    if (waveInGetDevCaps(device, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
    formats = caps.dwFormats;
    channels = caps.wChannels;
  } else {
    return 0;
  }
  if (d.verifyChannels && channels < wave->format.channels) return 0;
  const long rate = (long)wave->format.samplesPerSec;
  // With variable rates the format bits are not consulted, only the range. With the default limits
  // of 11025 and 44100, a rate of 32000 passes and 48000 is refused.
  if (d.variable) return rate >= d.minRate && rate <= d.maxRate ? 1 : 0;
  const int rateIndex = rate == 11025 ? 0 : rate == 22050 ? 1 : rate == 44100 ? 2 : -1;
  if (rateIndex < 0 || wave->format.channels < 1 || wave->format.channels > 2) return 0;
  // WAVE_FORMAT_1M08 .. 4S16: four bits a rate in the order M08, S08, M16, S16.
  const int bit = rateIndex * 4 + (wave->format.bitsPerSample > 8 ? 2 : 0) + (wave->format.channels == 2 ? 1 : 0);
  return (formats >> bit) & 1 ? 1 : 0;
}

void ChooseRecordFormat(UINT device, WaveObject* wave) {
  WAVEINCAPS caps{};
  waveInGetDevCaps(device, &caps, sizeof caps);
  // Tried from top to bottom, so stereo wins over mono, then 16 bits over 8, then the higher rate.
  const int order[][3] = {{44100, 2, 16}, {22050, 2, 16}, {11025, 2, 16}, {44100, 2, 8}, {22050, 2, 8}, {11025, 2, 8},
                          {44100, 1, 16}, {22050, 1, 16}, {11025, 1, 16}, {44100, 1, 8}, {22050, 1, 8}};
  // Used when no entry matches, and also when the capability query fails, because the zeroed caps
  // then have no format bit set.
  int rate = 11025, channels = 1, bits = 8;
  for (const auto& o : order) {
    const int rateIndex = o[0] == 11025 ? 0 : o[0] == 22050 ? 1 : 2;
    const int bit = rateIndex * 4 + (o[2] > 8 ? 2 : 0) + (o[1] == 2 ? 1 : 0);
    if ((caps.dwFormats >> bit) & 1) {
      rate = o[0];
      channels = o[1];
      bits = o[2];
      break;
    }
  }
  obj_FillWaveDataBlock(&wave->format, rate, channels, bits);
  wave->format.dataLength = 0;
}

// Gives the bytes a recording may take, leaving 2,000,000 free on the disk. 5,000,000 free gives
// 3,000,000, and a large disk is capped at 0x7FFF0000. Zero tells StartRecording to refuse.
uint32_t RecordLimit(const char* path) {
  // In 64 bits: a disk with more than 4 GB free is not taken for a full one.
  const uint64_t free = g_diskLimit ? g_diskLimit(path) : 0;
  if (free < 2000000) return 0;
  return (uint32_t)std::min<uint64_t>(free - 2000000, 0x7FFF0000);
}

// About an eighth of a second, rounded down to a multiple of 16 and at least 1024. 176400 bytes a
// second give 22050, rounded to 22048.
uint32_t RecordBufferSize(uint32_t bytesPerSecond) { return std::max<uint32_t>(1024, bytesPerSecond / 8 / 16 * 16); }

int CheckDiskSpace(HWND owner, const char* path, uint64_t bytes) {
  const uint64_t free = g_diskLimit ? g_diskLimit(path) : 0;
  // Asks for the same reserve of 2,000,000 bytes on top of the needed size that RecordLimit keeps;
  // the user has been told when this returns 0.
  if (free >= bytes + 2000000) return 1;
  MsgBox(owner, 565, 512, MB_ICONHAND);
  return 0;
}

// Checks the name, the disk and the device before making a file. Returns 0 once buffers are
// running, and kDriverNotStarted for each kind of failure.
int StartRecording(HWND owner, UINT device, WaveObject* wave, UINT endCommand, bool paused) {
  Driver& d = D();
  if (d.starts == 0) return kDriverNotStarted;
  auto r = std::make_unique<RecordingRecord>();
  r->copy = *wave;
  char untitled[KV_NAME_SIZE];
  GetString(KV_STR_UNTITLED, untitled, sizeof untitled);
  // The recording needs a file name, so an untitled wave is given one first. It goes into the
  // caller's wave, which is why the copy is taken a second time below.
  if (std::strcmp(wave->displayName, untitled) == 0) {
    char name[KV_NAME_SIZE] = {};
    if (obj_MakeName(owner, OBJ_KIND_WAVE, name) != 0 || !name[0]) return kDriverNotStarted;
    std::snprintf(wave->displayName, KV_NAME_SIZE, "%s", name);
    std::snprintf(wave->workName, KV_NAME_SIZE, "%s", name);
    r->copy = *wave;
  }
  if (IsFileReadOnly(wave->displayName)) {
    SpfMsgBox(owner, 1301, wave->displayName, 314, MB_ICONHAND);
    return kDriverNotStarted;
  }
  // A format the device cannot record is replaced in the record's copy only; the caller's wave
  // keeps its own.
  if (!DeviceSupportsFormat(512, device, &r->copy)) ChooseRecordFormat(device, &r->copy);
  r->target = wave->displayName;
  r->limit = RecordLimit(r->target.c_str());
  if (r->limit == 0) {
    MsgBox(owner, 564, 314, 0);
    return kDriverNotStarted;
  }
  const WAVEFORMATEX f = FormatOf(&r->copy);
  const MMRESULT opened = waveInOpen(&r->device, device, &f, (DWORD_PTR)d.window, 0, CALLBACK_WINDOW);
  if (opened != MMSYSERR_NOERROR) {
    r->device = nullptr;
    // The user hears why nothing is recorded, before any file is made.
    MsgBox(owner, opened == WAVERR_BADFORMAT ? 515 : 513, 314, MB_ICONHAND);
    return kDriverNotStarted;
  }
  r->owner = owner;
  r->endCommand = endCommand;
  r->key = wave->id;
  r->bytesPerSample = r->copy.format.bitsPerSample <= 8 ? 1 : 2;
  r->position.rate = r->copy.format.samplesPerSec;
  r->position.channels = r->copy.format.channels;
  r->position.fullScale = r->copy.format.maxSample;
  r->bufferSize = RecordBufferSize(r->copy.format.avgBytesPerSec);
  d.lastBufferSize = r->bufferSize;
  // Written into a new file beside the wave's; it replaces the wave's file
  // only when the recording ends with a complete file.
  const std::string native = kv_NativeName(r->target.c_str());
  // Sharing the directory with the target lets the final rename replace the file in one step,
  // without crossing file systems.
  std::string pattern = native + ".recXXXXXX";
  // mkstemp writes the chosen name into its argument, so it gets a writable, zero-terminated copy
  // of the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  r->fd = mkstemp(buf.data());
  auto fail = [&]() {
    ReleaseRecordingBuffers(r.get());
    if (r->device) waveInClose(r->device);
    if (r->fd >= 0) {
      close(r->fd);
      unlink(r->temp.c_str());
    }
    return kDriverNotStarted;
  };
  if (r->fd < 0) return fail();
  // Set at once, because fail() unlinks this name from here on.
  r->temp = buf.data();
  // mkstemp creates the file readable by its owner alone; this gives it the usual rights of a
  // document before it takes the wave's name.
  fchmod(r->fd, 0644);
  WaveDataBlock format16 = r->copy.format;
  // Headers with zero sizes reserve the space. The check for position 44 matters because
  // StopRecordingRecord later writes at the fixed offsets 0 and 36.
  if (riff_WriteProof(r->fd, 0, "WAVE") <= 0 || riff_WriteFormat(r->fd, &format16, 1) <= 0 ||
      riff_WriteHeader(r->fd, "data", 0) <= 0 || lseek(r->fd, 0, SEEK_CUR) != 44)
    return fail();
  for (int i = 0; i < kDriverBuffers; ++i) {
    Buffer& b = r->buffers[i];
    b.data.assign(r->bufferSize + 32, 0);
    b.header.lpData = b.data.data();
    b.header.dwBufferLength = r->bufferSize;
    b.header.dwUser = (DWORD_PTR)r.get();
    if (waveInPrepareHeader(r->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) break;
    b.prepared = true;
    if (waveInAddBuffer(r->device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) break;
    // Counts a buffer only after it has been both prepared and queued, so the ring covers just the
    // buffers that will come back.
    r->count = i + 1;
  }
  // At least two are needed, so that the device can fill one while the other is being written.
  if (r->count < 2) return fail();
  if (waveInStart(r->device) != MMSYSERR_NOERROR) return fail();
  r->lastTime = timeGetTime();
  // The device runs even when the recording starts paused; state 2 makes OnRecordBuffer discard
  // the data.
  r->state = paused ? 2 : 1;
  d.recordings.push_front(std::move(r));
  return 0;
}

// start and length count samples with every channel counted, as dataLength does; a length of zero
// or less means up to the end. The record goes on the list only after at least one buffer is
// queued.
int StartWavePlayback(HWND owner, UINT device, WaveObject* wave, long start, long length, int loops, UINT endCommand) {
  Driver& d = D();
  if (d.starts == 0) return kDriverNotStarted;
  const long total = (long)wave->format.dataLength;
  if (length <= 0) length = total;
  // Rounded down to a multiple of 4, for example 1003 to 1000, so a stereo wave does not begin on
  // a right sample.
  start -= start % 4;
  if (start < 0 || start >= total) return kDriverNotStarted;
  // A range that runs past the end is cut. An empty wave has been refused by the check above, as
  // start is not below a total of 0.
  length = std::min(length, total - start);
  if (!DeviceSupportsFormat(256, device, wave)) return kDriverNotStarted;
  auto p = std::make_unique<PlaybackRecord>();
  const WAVEFORMATEX f = FormatOf(wave);
  if (waveOutOpen(&p->device, device, &f, (DWORD_PTR)d.window, 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
    p->device = nullptr;
    return kDriverNotStarted;
  }
  p->owner = owner;
  p->endCommand = endCommand;
  p->copy = *wave;
  p->key = wave->id;
  p->fd = open(kv_NativeName(wave->workName).c_str(), O_RDONLY);
  if (p->fd < 0) {
    waveOutClose(p->device);
    return kDriverNotStarted;
  }
  p->bytesPerSample = wave->format.bitsPerSample <= 8 ? 1 : 2;
  // From here on the record works in bytes: start 1000 and length 5000 at 16 bits give loopStart
  // 2000 and passLength 10000.
  p->passLength = (uint64_t)length * p->bytesPerSample;
  p->loopStart = (uint64_t)start * p->bytesPerSample;
  p->loopCount = loops > 0 ? loops : 1;
  p->scratch.assign(kPlayBlock + 32, 0);
  p->position.rate = wave->format.samplesPerSec;
  p->position.channels = wave->format.channels;
  p->position.fullScale = wave->format.maxSample;
  p->position.position = start;
  // The spatial processing picks its sample width from this format, so it must be set before the
  // first block is read below.
  if (wave->format.channels > 1) spx_SetFormat(&wave->format);
  // Stops early once the last block is queued, so a short wave uses fewer buffers. If a later
  // buffer fails, playback goes on with those already queued.
  for (int i = 0; i < kDriverBuffers && p->last < 0; ++i) {
    p->buffers[i].data.assign(kPlayBlock + 32, 0);
    p->buffers[i].header.dwUser = (DWORD_PTR)p.get();
    p->count = i + 1;
    if (!FillAndWrite(p.get(), i)) {
      p->count = i;
      break;
    }
  }
  if (p->count == 0) {
    close(p->fd);
    waveOutClose(p->device);
    return kDriverNotStarted;
  }
  d.lastStart = start;
  p->lastTime = timeGetTime();
  p->state = 1;
  d.plays.push_front(std::move(p));
  return 0;
}

int StartCompositionPlayback(HWND owner, UINT device, long key, const CompositionTrack* tracks, int count,
                             UINT endCommand) {
  Driver& d = D();
  if (d.starts == 0 || count < 1 || !tracks) return kDriverNotStarted;
  // The first track's wave sets the format for the device and the mix; PlayCommand has checked
  // beforehand that the composition is uniform.
  WaveObject* first = obj_GetWave(1, tracks[0].objectId);
  if (!first || !DeviceSupportsFormat(256, device, first)) return kDriverNotStarted;
  auto p = std::make_unique<PlaybackRecord>();
  const WAVEFORMATEX f = FormatOf(first);
  if (waveOutOpen(&p->device, device, &f, (DWORD_PTR)d.window, 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
    p->device = nullptr;
    return kDriverNotStarted;
  }
  p->composition = true;
  p->owner = owner;
  p->endCommand = endCommand;
  p->copy = *first;
  p->key = key;
  // Start times are taken relative to the earliest track, so silence in front of it is not played.
  // Tracks at 5000 and 3000 ms begin at 2000 and 0.
  long earliest = tracks[0].startMs;
  for (int i = 0; i < count; ++i) earliest = std::min(earliest, tracks[i].startMs);
  for (int i = 0; i < count; ++i) {
    const WaveObject* w = obj_GetWave(1, tracks[i].objectId);
    const int fd = w ? open(kv_NativeName(w->workName).c_str(), O_RDONLY) : -1;
    // Stored before the seek is checked, so that StopPlaybackRecord closes this file too if the
    // seek fails.
    if (fd >= 0) p->tracks.push_back({w, fd, tracks[i].startMs - earliest, true});
    // MixBlock reads each file onward from its current position, so the position must be at the
    // first sample before mixing begins. A missing wave gives fd -1, and the test then stops
    // before w is used.
    if (fd < 0 || lseek(fd, (off_t)w->format.dataOffset, SEEK_SET) != (off_t)w->format.dataOffset) {
      StopPlaybackRecord(p.get(), false);
      return kDriverNotStarted;
    }
  }
  p->bytesPerSample = first->format.bitsPerSample <= 8 ? 1 : 2;
  p->passLength = 0x7FFFFFFF;
  p->scratch.assign(kPlayBlock + 32, 0);
  p->position.rate = first->format.samplesPerSec;
  p->position.channels = first->format.channels;
  p->position.fullScale = first->format.maxSample;
  for (int i = 0; i < kDriverBuffers && p->last < 0; ++i) {
    p->buffers[i].data.assign(kPlayBlock + 32, 0);
    p->buffers[i].header.dwUser = (DWORD_PTR)p.get();
    p->count = i + 1;
    if (!MixAndWrite(p.get(), i)) {
      p->count = i;
      break;
    }
  }
  if (p->count == 0) {
    StopPlaybackRecord(p.get(), false);
    return kDriverNotStarted;
  }
  p->lastTime = timeGetTime();
  p->state = 1;
  d.plays.push_front(std::move(p));
  return 0;
}

int PauseTransport(long key, bool pause) {
  Driver& d = D();
  if (d.starts == 0) return kDriverNotStarted;
  for (auto& p : d.plays)
    if (p->key == key && p->state != 0) {
      if (pause && p->state == 1) {
        PositionRecord keep;
        // Must come before the state changes: the position is computed from the clock only while
        // playing, and it is stored in the record. During the pause that stored value is reported.
        UpdateTimePosition(key, &keep);
        p->state = 2;
        waveOutPause(p->device);
      } else if (!pause && p->state == 2) {
        p->state = 1;
        // Restarted so that the length of the pause is not counted as time played.
        p->lastTime = timeGetTime();
        waveOutRestart(p->device);
        // Buffers that came back while paused are refilled now.
        OnBufferDone(p.get());
      }
      // Returns without another step of the loop, since OnBufferDone may have ended the playback
      // and erased the list element that the loop stands on.
      return 0;
    }
  for (auto& r : d.recordings)
    if (r->key == key && r->state != 0) {
      // The input device is not paused; the state alone decides whether its data is kept.
      r->state = pause ? 2 : 1;
      r->lastTime = timeGetTime();
      return 0;
    }
  return 0;
}

// Stops without notifying the owner, so the caller resets the displays itself. Gives the key for a
// playback, the index of the loaded wave for a recording, and -1 when nothing matched.
int StopTransport(long key) {
  Driver& d = D();
  if (d.starts == 0) return kDriverNotStarted;
  long result = -1;
  for (auto& p : d.plays)
    if (p->key == key && p->state != 0) {
      result = StopPlaybackRecord(p.get(), false);
      // The stop has erased this list element, so the iteration must end here.
      break;
    }
  for (auto& r : d.recordings)
    if (r->key == key && r->state != 0) return StopRecordingRecord(r.get(), false);
  return (int)result;
}

int UpdateTimePosition(long key, PositionRecord* out) {
  Driver& d = D();
  if (d.starts == 0) return kDriverNotStarted;
  for (auto& p : d.plays)
    if (p->key == key) {
      if (p->state != 1) {
        *out = p->position;
        return 0;
      }
      const WaveDataBlock& f = p->copy.format;
      PositionRecord r = p->position;
      // The position lies between two buffer returns, so the time since the last one is added.
      // Unsigned subtraction keeps this right when the millisecond timer wraps.
      const long elapsed = (long)(timeGetTime() - p->lastTime);
      const long at = (long)((p->loopStart + p->played) / p->bytesPerSample);
      r.ms = elapsed + units_SAMPLES_TO_MS(&f, at);
      // At 44100 Hz stereo, 100 ms add 100 * 44100 * 2 / 1000 = 8820 samples.
      r.position = at + (long)((int64_t)elapsed * f.samplesPerSec * f.channels / 1000);
      // The next buffer due back is the one sounding now, so the levels are taken from it at the
      // point the clock has reached.
      const Buffer& b = p->buffers[p->ring];
      // Rounded down to 8 samples, which keeps the offset on a left sample. At 11025 Hz stereo, 50
      // ms are 1102 samples, cut to 1096, or 2192 bytes at 16 bits.
      const long offset = (long)((int64_t)elapsed * f.samplesPerSec * f.channels / 1000 / 8 * 8) * p->bytesPerSample;
      // The clock may run past the block when its return is late; the levels then read as silence
      // and nothing behind the block is read.
      if (offset >= kPlayBlock || offset >= (long)b.header.dwBufferLength) {
        r.left = r.right = 0;
      } else {
        PositionRecord levels;
        const uint32_t bytes = (uint32_t)std::min<long>(1000, (long)b.header.dwBufferLength - offset);
        MeasureLevels(b.data.data() + offset, bytes, p->bytesPerSample, f.channels, &levels);
        r.left = levels.left;
        r.right = levels.right;
      }
      // Kept for the time of a pause, when this stored record is what callers get.
      p->position = r;
      *out = r;
      return 0;
    }
  for (auto& rec : d.recordings)
    if (rec->key == key) {
      if (rec->state == 0) return kDriverNotStarted;
      const WaveDataBlock& f = rec->copy.format;
      const long samples = (long)(rec->written / rec->bytesPerSample);
      // Adds no time during a pause, so the counter stands at what has been written.
      const long elapsed = rec->state == 1 ? (long)(timeGetTime() - rec->lastTime) : 0;
      PositionRecord r = rec->position;
      r.ms = elapsed + units_SAMPLES_TO_MS(&f, samples);
      r.position = samples + (long)((int64_t)elapsed * f.samplesPerSec * f.channels / 1000);
      *out = r;
      return 0;
    }
  return kDriverNotStarted;
}

int SetPlaybackRate(long key, unsigned long rate) {
  for (auto& p : D().plays)
    if (p->key == key) {
      WAVEOUTCAPS caps{};
      if (waveOutGetDevCaps(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
      // The layer's devices take no other rate: none reports the support.
      (void)rate;
      return (caps.dwSupport & WAVECAPS_PLAYBACKRATE) ? 0 : 0;
    }
  return 0;
}

// ---------------------------------------------------------------------------
// The frame's transport commands.

void RecordCommand(HWND window) {
  bool fresh = false;
  // Opens a wave window, makes a wave and attaches it by index. It sets fresh, which lets
  // dropFresh undo both if the recording does not start.
  auto newWindow = [&]() -> HWND {
    HWND child = OpenWaveWindow(SW_SHOWNORMAL);
    const int index = obj_NewWave(child);
    if (child && index >= 0) SendMessage(child, WM_COMMAND, CMD_ATTACH, MAKELPARAM(0, index));
    fresh = true;
    return child;
  };
  if (!window || !IsWaveWindow(window)) window = newWindow();
  WaveObject* w = WaveOf(window);
  if (!w) return;
  if (IsFileReadOnly(w->displayName)) {
    SpfMsgBox(Ed().frame, 1301, w->displayName, 314, MB_ICONHAND);
    return;
  }
  // Read in its own scope so that the lock is released before the question is shown.
  int undo = 0;
  {
    WaveLock data(window, false);
    undo = data ? data->undo : 0;
  }
  // A wave with samples or undo data is about to be overwritten, so the user is asked. Any answer
  // but yes records into a new window and leaves this one alone.
  if (!fresh && (w->format.dataLength > 0 || undo)) {
    if (SpfMsgBox(Ed().frame, 1300, w->displayName, 314, MB_YESNO | MB_ICONHAND) != IDYES) {
      window = newWindow();
      w = WaveOf(window);
      if (!w) return;
    }
  }
  auto dropFresh = [&]() {
    if (!fresh) return;
    // The wave is emptied before its window is destroyed, while it can still be found through the
    // window.
    if (WaveObject* gone = WaveOf(window)) obj_EmptyWave(1, gone->id);
    SendMessage(Ed().client, WM_MDIDESTROY, (WPARAM)window, 0);
  };
  if (DeviceAvailable(WAVE_MAPPER, 32) != 1) {
    MsgBox(Ed().frame, 513, 512, MB_ICONHAND);
    dropFresh();
    return;
  }
  // Starts paused: the levels are live, but nothing is kept until the user releases Pause.
  if (StartRecording(Ed().frame, WAVE_MAPPER, w, CMD_TRANSPORT_ENDED, true) != 0) {
    dropFresh();
    return;
  }
  DrawRecordLamp(nullptr, true);
  g_paused = true;
  if (HWND bottom = Ed().bars[2]) {
    SendDlgItemMessage(bottom, 153, WM_COMMAND, BTN_STATE, 0x990002);
    SendDlgItemMessage(bottom, 153, WM_COMMAND, BTN_HILITE_ON, 0x990000);
  }
  w->transport = 2;
  g_transportWindow = window;
  g_transportKey = w->id;
  g_wasRecording = true;
  UpdateTransportDisplay(window);
  // The caption is renewed because StartRecording may just have given an untitled wave its name.
  SendMessage(window, WM_COMMAND, CMD_CAPTION, 0);
}

// Play of a composition window: its tracks mixed as they play.
void StartCompositionPlayCommand(HWND window) {
  std::vector<CompositionTrack> tracks;
  {
    ComposerData* d = new ComposerData;
    const bool got = ComposerSnapshot(window, d);
    for (int i = 0; got && i < d->trackCount; ++i)
      tracks.push_back(CompositionTrack{d->tracks[i].objectId, d->tracks[i].start, d->tracks[i].state});
    delete d;
  }
  if (tracks.empty()) return;
  const long key = CompositionKey(window);
  if (StartCompositionPlayback(Ed().frame, WAVE_MAPPER, key, tracks.data(), (int)tracks.size(), CMD_TRANSPORT_ENDED) !=
      0)
    return;
  // Done only after a successful start, so a failure leaves the tracks idle.
  // UpdateTransportDisplay then reads the state from them.
  SetTrackStates(window, 1);
  g_transportWindow = window;
  g_transportKey = key;
  g_wasRecording = false;
  UpdateTransportDisplay(window);
}

// Plays the selection of a wave window, or all of it when nothing is selected. The globals are set
// only when the driver has accepted the start.
void PlayCommand(HWND window, bool loop) {
  const bool composition = IsComposerWindow(window);
  // A composition is not looped.
  if (!IsWaveWindow(window) && !(composition && !loop)) return;
  if (composition) {
    ComposerData* d = new ComposerData;
    const bool uniform = ComposerSnapshot(window, d) && d->uniform;
    delete d;
    if (!uniform) {
      MsgBox(Ed().frame, 582, 297, 0);
      return;
    }
  }
  if (DeviceAvailable(WAVE_MAPPER, 48) != 1) {
    MsgBox(Ed().frame, 514, 512, MB_ICONHAND);
    return;
  }
  if (composition) {
    StartCompositionPlayCommand(window);
    return;
  }
  WaveLock data(window, true);
  if (!data || data->wave->format.dataLength == 0) return;
  WaveObject* w = data->wave;
  long start = 0, length = 0;
  if (data->selStart >= 0 && data->selEnd > data->selStart) {
    start = data->selStart;
    length = data->selEnd - data->selStart;
  }
  // A start and length of 0 stand for the whole wave. Loop play is a large but finite number of
  // passes, 32767.
  if (StartWavePlayback(Ed().frame, WAVE_MAPPER, w, start, length, loop ? 32767 : 1, CMD_TRANSPORT_ENDED) != 0) return;
  w->transport = 1;
  g_markerCount = w->markers.count;
  g_transportWindow = window;
  g_transportKey = w->id;
  g_wasRecording = false;
  UpdateTransportDisplay(window);
}

// Loop Play: wave windows only; a composition is not looped.
void LoopPlayCommand(HWND window) { PlayCommand(window, true); }

void PauseCommand() {
  // Covers playing and recording alike, as the key alone tells PauseTransport which record is
  // meant.
  const int state = g_transportWindow ? StateOf(g_transportWindow) : 0;
  if (state != 1 && state != 2) return;
  g_paused = !g_paused;
  PauseTransport(g_transportKey, g_paused);
  SetPauseButton(g_paused);
}

void StopCommand(HWND window) {
  if (IsComposerWindow(window)) {
    if (CommonTrackState(window) != 1) return;
    StopTransport(CompositionKey(window));
    SetTrackStates(window, 0);
    ResetAfterTransport(window, false);
    return;
  }
  WaveObject* w = WaveOf(window);
  if (!w || (w->transport != 1 && w->transport != 2)) return;
  // Noted before the stop, because the state is cleared and the wave reloaded by the time the
  // window is redrawn.
  const bool recording = w->transport == 2;
  // Copied because w may no longer be valid after StopTransport.
  const int32_t id = w->id;
  StopTransport(id);
  // The recording loads the wave again: the object is looked up anew.
  if (WaveObject* again = obj_GetWave(1, id)) again->transport = 0;
  ResetAfterTransport(window, recording);
}

// Runs when the driver reports that a transport ended by itself. After a stop by command the
// window is already null, so a late notice does nothing.
void TransportEnded() {
  HWND window = g_transportWindow;
  if (!window) return;
  if (IsComposerWindow(window)) {
    if (CommonTrackState(window) == 1) SetTrackStates(window, 0);
    ResetAfterTransport(window, false);
    return;
  }
  WaveObject* w = WaveOf(window);
  const bool recording = g_wasRecording;
  if (w && w->transport != 0) w->transport = 0;
  ResetAfterTransport(window, recording);
}

void DoTransportCommand(UINT id) {
  switch (id) {
    case 150:
      // A new transport begins only if the running one could be stopped. The active window is
      // asked for afterwards, as the stop may have changed what is active.
      if (StopActiveTransport()) RecordCommand(ActiveChild());
      break;
    case 151:
    case 152:
      if (!ActiveChild() || !StopActiveTransport()) break;
      if (id == 152)
        LoopPlayCommand(ActiveChild());
      else
        PlayCommand(ActiveChild());
      break;
    case 153: PauseCommand(); break;
    // Acts on the window that is playing or recording, whichever window is active.
    case 154: StopCommand(g_transportWindow); break;
    case CMD_TRANSPORT_ENDED: TransportEnded(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Composition mixing.

long MixBlock(MixTrack* tracks, int count, const WaveObject* format, long c, long n, void* out, void* scratch) {
  const int bytesPerSample = format->format.bitsPerSample <= 8 ? 1 : 2;
  // Begins with silence, which is 128 for unsigned 8-bit samples and 0 for 16-bit ones; the tracks
  // are added to it.
  if (bytesPerSample == 1)
    std::memset(out, 128, (size_t)n);
  else
    std::memset(out, 0, (size_t)n * 2);
  long produced = 0;
  for (int t = 0; t < count; ++t) {
    MixTrack& track = tracks[t];
    if (!track.active || !track.wave) continue;
    const WaveDataBlock& f = track.wave->format;
    const long channels = std::max(1, (int)f.channels);
    // Every track starts on a whole frame, so its channels stay in place.
    long e = (long)((int64_t)track.startMs * f.samplesPerSec / 1000) * channels;
    // A track still ahead makes the whole block count, so a gap between tracks is not taken for
    // the end of the composition.
    if (e >= c + n) {
      produced = n;  // silence goes on until the track starts
      continue;
    }
    const long end = e + (long)f.dataLength;
    // A track that ended before this block is switched off and skipped in later calls.
    if (end < c) {
      track.active = false;
      continue;
    }
    // The part of the block the track covers. With c 1000, n 500 and a track from 1200 to 1400,
    // from is 200, to is 400, and the block is produced up to 400.
    const long from = std::max(e - c, 0L), to = std::min(end - c, n);
    produced = std::max(produced, to);
    if (to <= from) continue;
    const long want = (to - from) * bytesPerSample;
    ssize_t got = read(track.fd, scratch, (size_t)want);
    // A track whose file gives nothing leaves silence in its place; its range still counts as
    // produced.
    if (got <= 0) continue;
    const long samples = got / bytesPerSample;
    if (bytesPerSample == 2) {
      auto* o = (int16_t*)out + from;
      const auto* s = (const int16_t*)scratch;
      // Sums are held at the limits instead of wrapping: 30000 + 10000 becomes 32767.
      for (long i = 0; i < samples; ++i) o[i] = (int16_t)std::clamp((int)o[i] + (int)s[i], -32768, 32767);
    } else {
      auto* o = (unsigned char*)out + from;
      const auto* s = (const unsigned char*)scratch;
      // Both values carry the offset of 128, so one is taken off again. 200 + 200 - 128 = 272 is
      // held at 255.
      for (long i = 0; i < samples; ++i) o[i] = (unsigned char)std::clamp((int)o[i] + (int)s[i] - 128, 0, 255);
    }
  }
  return produced;
}

// ---------------------------------------------------------------------------
// Three-dimensional sound: a fixed widening of the stereo image.

namespace {
WaveDataBlock g_spxFormat{};
long g_spxBlocks = 0;
}  // namespace

void spx_SetFormat(const WaveDataBlock* format) {
  // A null pointer leaves the earlier format in force.
  if (format) g_spxFormat = *format;
}

int spx_Status() {
  char text[16];
  GetPrivateProfileString("Wave", "Spatial", "No", text, sizeof text, LV_PROFILE);
  return text[0] == 'Y' || text[0] == 'y' || text[0] == '1' ? 1 : 0;
}

void spx_Process(const void* source, void* destination, long frames) {
  ++g_spxBlocks;
  // Side signal half again as loud: mid = (l + r) / 2, side = (l - r) / 2.
  if (g_spxFormat.bitsPerSample <= 8) {
    const auto* s = (const unsigned char*)source;
    auto* d = (unsigned char*)destination;
    for (long i = 0; i < frames; ++i) {
      // Samples are centred on 0 for the arithmetic and moved back after clamping. Bytes 178 and
      // 138 become 50 and 10, mid and side are both 30, and the result is 188 and 128.
      const int l = s[2 * i] - 128, r = s[2 * i + 1] - 128;
      const int mid = (l + r) / 2, side = (l - r) * 3 / 4;
      d[2 * i] = (unsigned char)(std::clamp(mid + side, -128, 127) + 128);
      d[2 * i + 1] = (unsigned char)(std::clamp(mid - side, -128, 127) + 128);
    }
    return;
  }
  const auto* s = (const int16_t*)source;
  auto* d = (int16_t*)destination;
  for (long i = 0; i < frames; ++i) {
    const int l = s[2 * i], r = s[2 * i + 1];
    // (l - r) * 3 / 4 is one and a half times the plain side signal. With l 1000 and r 600, mid is
    // 800 and side 300, giving 1100 and 500: the difference grows from 400 to 600 while the middle
    // stays.
    const int mid = (l + r) / 2, side = (l - r) * 3 / 4;
    d[2 * i] = (int16_t)std::clamp(mid + side, -32768, 32767);
    d[2 * i + 1] = (int16_t)std::clamp(mid - side, -32768, 32767);
  }
}

long SpxProcessedBlocks() { return g_spxBlocks; }
