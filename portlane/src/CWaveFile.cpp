// Wave files: the shared checks and statics, the reader and the writer.

#include "portlane/CWaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/debug.h"

namespace {

// Reads and writes RIFF WAVE files through the mmio functions, keeping the open file as the device
// handle. Reader and writer share the open, close and format checks, which also serve one-off
// queries for a file's format or duration. Opening a reader validates the chunks and leaves the
// file at the first data byte, from where Read copies and Seek moves. Opening a writer lays down
// the RIFF, format and data headers; Write appends samples, and closing ascends out of the chunks
// to settle their sizes, so a recording must be closed before its headers are right.
const FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
const FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

// The format chunk without and with its extra-data size.
const DWORD kShortFormat = 16;
const DWORD kFullFormat = sizeof(MD_DevFormat);

// The format of the wave input when a writer has none.
const int kDefaultFormat = 8;
// The writer's I/O buffer never grows beyond this, whatever the format claims.
const long long kMaxBuffer = 4 << 20;

// Notifications carry the name as an integer argument; a null name becomes an empty string, so the
// pointer inside is never null.
DWORD_PTR NameArg(const char* name) { return reinterpret_cast<DWORD_PTR>(name ? name : ""); }

}  // namespace

// ---------------------------------------------------------------------------
// CWaveFile

CWaveFile::CWaveFile() : CMDDevice(0) {}

CWaveFile::~CWaveFile() {
  // The derived part is already destroyed here, so this call cannot reach
  // CWaveFileWrite::DevClose. That is why the writer closes in its own destructor.
  Close();
  ThreadStop();
}

int CWaveFile::FileExists(const char* path) {
  if (!path) return 0;
  return mmioOpen(path, nullptr, MMIO_EXIST) != nullptr;
}

long CWaveFile::FileDuration(const char* path) {
  MD_DevFormat format;
  MMCKINFO riff{}, fmt{}, data{};
  HMMIO file = _OpenFile(path, MMIO_READ);
  if (!file) return 0;
  long duration = 0;
  if (_CheckFile(path, file, &riff, &fmt, &data, &format)) duration = _Duration(format, data.cksize);
  _CloseFile(path, file);
  return duration;
}

int CWaveFile::FileFormat(const char* path, MD_DevFormat& format) {
  MD_DevFormat found;
  MMCKINFO riff{}, fmt{}, data{};
  HMMIO file = _OpenFile(path, MMIO_READ);
  if (!file) return 0;
  int result = _CheckFile(path, file, &riff, &fmt, &data, &found);
  _CloseFile(path, file);
  // The caller's format is written only on success; after a failure it keeps what it held.
  if (result) format = found;
  return result;
}

long CWaveFile::GetDuration() {
  MD_DevFormat* format = GetFormat();
  if (!format || format->nAvgBytesPerSec == 0 || m_lDataSize <= 0) return 0;
  return _Duration(*format, (DWORD)m_lDataSize);
}

long CWaveFile::_Duration(const MD_DevFormat& format, DWORD bytes) {
  if (format.nAvgBytesPerSec == 0) return 0;
  // Computed in double so that bytes times 1000 cannot overflow, then cut to whole milliseconds:
  // 88200 bytes at 176400 bytes per second give 500.
  return (long)((double)bytes / (double)format.nAvgBytesPerSec * 1000.0);
}

int CWaveFile::DevClose() {
  // A handle that is already gone leaves nothing to close.
  HMMIO file = File();
  m_lPosition = 0;
  if (!file) return 1;
  // Cleared before the close, so a close that fails is reported once and not tried again on the
  // same handle.
  m_hDevice = nullptr;
  return _CloseFile(Name(), file);
}

HMMIO CWaveFile::_OpenFile(const char* path, DWORD flags, UINT* error) {
  // Only a regular file is read: opening a pipe or a device could wait for
  // ever for a writer, and whoever waits for the reader with it.
  struct stat st;
  // MMIO_READ is zero, so it can't be tested as a bit: the access mode is masked out and compared.
  // When stat fails, the open below goes ahead and supplies the error.
  if (path && (flags & MMIO_RWMODE) == MMIO_READ && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = MMIOERR_CANNOTOPEN;
    return nullptr;
  }
  MMIOINFO info{};
  HMMIO file = path ? mmioOpen(path, &info, flags) : nullptr;
  if (error) *error = path ? info.wErrorRet : (UINT)MMIOERR_FILENOTFOUND;
  return file;
}

int CWaveFile::_CloseFile(const char* name, HMMIO handle) {
  MMRESULT r = mmioClose(handle, 0);
  if (r != MMSYSERR_NOERROR) {
    Notify(601, r, NameArg(name));
    return 0;
  }
  return 1;
}

int CWaveFile::_ValidFormat(const char* name, const MD_DevFormat& f) {
  if (f.nChannels > 0 && f.wBitsPerSample > 0 && f.nBlockAlign > 0 && f.nSamplesPerSec > 0 &&
      f.nSamplesPerSec <= kMaxSampleRate && f.nAvgBytesPerSec > 0)
    return 1;
  TRACE(
      "Invalid wave format in file %s: %u channels, %u bits, block alignment %u, "
      "%u samples and %u bytes per second\n",
      name ? name : "", (unsigned)f.nChannels, (unsigned)f.wBitsPerSample, (unsigned)f.nBlockAlign,
      (unsigned)f.nSamplesPerSec, (unsigned)f.nAvgBytesPerSec);
  return 0;
}

// Finds and validates the chunks, filling the three chunk records and the format. On success the
// file stands at the first data byte, which DevOpen relies on when it sets the position to 0. The
// handle stays open either way; closing it is up to the caller.
int CWaveFile::_CheckFile(const char* name, HMMIO handle, MMCKINFO* riff, MMCKINFO* format, MMCKINFO* data,
                          MD_DevFormat* fmt) {
  DWORD_PTR file = NameArg(name);
  if (mmioSeek(handle, 0, SEEK_SET) == -1) {
    Notify(602, 0, file);
    return 0;
  }
  riff->fccType = kWave;
  MMRESULT r = mmioDescend(handle, riff, nullptr, MMIO_FINDRIFF);
  if (r != MMSYSERR_NOERROR) {
    Notify(603, r, file);
    return 0;
  }
  // The form's content begins after its type.
  LONG content = (LONG)(riff->dwDataOffset + 4);
  if (mmioSeek(handle, content, SEEK_SET) == -1) {
    Notify(602, 0, file);
    return 0;
  }
  format->ckid = kFmt;
  r = mmioDescend(handle, format, riff, MMIO_FINDCHUNK);
  if (r != MMSYSERR_NOERROR) {
    Notify(603, r, file);
    return 0;
  }
  // Fewer than 16 bytes cannot hold a format; only the first 18 are used.
  memset(fmt, 0, sizeof *fmt);
  if (format->cksize < kShortFormat) {
    TRACE("The format chunk of file %s holds only %u bytes\n", name ? name : "", (unsigned)format->cksize);
    Notify(605, MMIOERR_INVALIDFILE, file);
    return 0;
  }
  // A 16-byte chunk is read whole; of a 40-byte extensible one only the first 18 bytes are taken,
  // and the ascend below skips the rest.
  LONG want = (LONG)std::min<DWORD>(format->cksize, kFullFormat);
  LONG got = mmioRead(handle, reinterpret_cast<HPSTR>(fmt), want);
  if (got != want) {
    Notify(605, got < 0 ? MMIOERR_CANNOTREAD : 0, file);
    return 0;
  }
  // A 17-byte chunk fills just half of cbSize, so anything short of the full structure counts as
  // having no extra data.
  if (got < (LONG)kFullFormat) fmt->cbSize = 0;
  if (!_ValidFormat(name, *fmt)) {
    Notify(605, MMIOERR_INVALIDFILE, file);
    return 0;
  }
  r = mmioAscend(handle, format, 0);
  if (r != MMSYSERR_NOERROR) {
    Notify(604, r, file);
    return 0;
  }
  // Back to the start of the content, so a data chunk that comes before the format chunk is found
  // as well.
  if (mmioSeek(handle, content, SEEK_SET) == -1) {
    Notify(602, 0, file);
    return 0;
  }
  data->ckid = kData;
  r = mmioDescend(handle, data, riff, MMIO_FINDCHUNK);
  if (r != MMSYSERR_NOERROR) {
    Notify(603, r, file);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// CWaveFileRead

int CWaveFileRead::DevOpen() {
  MD_DevFormat format{};
  UINT error = 0;
  HMMIO file = _OpenFile(Name(), MMIO_READ | MMIO_ALLOCBUF, &error);
  if (!file) {
    Notify(600, error, NameArg(Name()));
    return 0;
  }
  if (!_CheckFile(Name(), file, &m_ckRiff, &m_ckFormat, &m_ckData, &format)) {
    _CloseFile(Name(), file);
    SetFormat(nullptr);
    return 0;
  }
  SetFormat(&format);
  // The handle is stored only once the checks have passed; until then the failure path has to
  // close the local one.
  m_hDevice = file;
  m_lDataSize = (long)m_ckData.cksize;
  m_lPosition = 0;
  return 1;
}

// Returns the bytes taken from the file, 0 at the end or -1 on an error. Once the arguments and
// state are accepted, the rest of the buffer is filled with silence. With 1000 bytes of 8-bit data
// left and a count of 4000, it copies 1000, sets 3000 to 0x80 and returns 1000.
int CWaveFileRead::Read(unsigned char* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  HMMIO file = File();
  if (!TestState(StateOpen) || !file) return 0;
  MD_DevFormat* format = GetFormat();
  // Only 8-bit samples are unsigned; every wider sample is silent at 0.
  int silence = format && format->wBitsPerSample <= 8 ? 0x80 : 0;
  if (m_lPosition >= m_lDataSize) {
    memset(buffer, silence, (size_t)count);
    return 0;
  }
  long want = std::min<long>(count, m_lDataSize - m_lPosition);
  long done = 0;
  int result = 0;
  MMIOINFO info{};
  // Copies straight from the mmio buffer. From here until mmioSetInfo hands the structure back,
  // the file doesn't know how far pchNext has moved.
  if (mmioGetInfo(file, &info, 0) != MMSYSERR_NOERROR) {
    Notify(610, 0, NameArg(Name()));
    result = -1;
  }
  while (result == 0 && done < want) {
    if (info.pchNext >= info.pchEndRead) {
      if (mmioAdvance(file, &info, MMIO_READ) != MMSYSERR_NOERROR) {
        Notify(607, 0, NameArg(Name()));
        result = -1;
        break;
      }
      // Nothing more in the file: it ended before its data did.
      if (info.pchNext >= info.pchEndRead) break;
    }
    long n = std::min<long>(info.pchEndRead - info.pchNext, want - done);
    memcpy(buffer + done, info.pchNext, (size_t)n);
    info.pchNext += n;
    done += n;
  }
  if (result == 0 && mmioSetInfo(file, &info, 0) != MMSYSERR_NOERROR) {
    Notify(611, 0, NameArg(Name()));
    result = -1;
  }
  if (done < count) memset(buffer + done, silence, (size_t)(count - done));
  // After an error m_lPosition stays put, although part of the buffer may already hold data.
  if (result < 0) return -1;
  m_lPosition += done;
  return (int)done;
}

int CWaveFileRead::Seek(mmtime_tag* time, int origin) {
  HMMIO file = File();
  if (!TestState(StateOpen) || !file) return 0;
  MD_DevFormat* format = GetFormat();
  // Checked: a position that does not fit is beyond every file's end.
  bool fits = true;
  auto times = [&fits](long long a, long long b) {
    long long product = 0;
    if (__builtin_mul_overflow(a, b, &product)) fits = false;
    return product;
  };
  // Milliseconds become whole samples before they become bytes, so the offset stays on a block
  // boundary: 500 ms at 44100 Hz with 4-byte blocks is 22050 samples, or 88200 bytes. Without a
  // time or a format, or with another time type, the offset stays 0.
  long long offset = 0;
  if (time && format) {
    switch (time->wType) {
      case TIME_MS: offset = times(times(time->u.ms, format->nSamplesPerSec) / 1000, format->nBlockAlign); break;
      case TIME_SAMPLES: offset = times(time->u.sample, format->nBlockAlign); break;
      case TIME_BYTES: offset = time->u.cb; break;
      default: break;
    }
  }
  long long base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_lPosition; break;
    case 2: base = m_lDataSize; break;
    default: Notify(602, 0, NameArg(Name())); return 0;
  }
  long long target = 0;
  if (__builtin_add_overflow(base, offset, &target)) fits = false;
  // A failed seek keeps the position: the file stays where the reader is.
  if (!fits || target < 0 || target >= m_lDataSize ||
      mmioSeek(file, (LONG)(m_ckData.dwDataOffset + target), SEEK_SET) == -1) {
    Notify(602, 0, NameArg(Name()));
    return 0;
  }
  // Positions count from the start of the data, not of the file. The end itself is refused as a
  // target, so a successful seek leaves at least one byte to read.
  m_lPosition = (long)target;
  return 1;
}

// ---------------------------------------------------------------------------
// CWaveFileWrite

CWaveFileWrite::~CWaveFileWrite() {
  // A recording is never left without its sizes.
  Close();
}

int CWaveFileWrite::DevOpen() {
  if (!GetFormat()) {
    MD_DevFormat format;
    FillFormat(&format, kDefaultFormat);
    SetFormat(&format);
  }
  MD_DevFormat format = *GetFormat();
  DWORD_PTR name = NameArg(Name());
  // Checked before the open, because MMIO_CREATE empties an existing file: a bad format must not
  // cost the old recording.
  if (!_ValidFormat(Name(), format)) {
    Notify(614, MMSYSERR_INVALPARAM, name);
    return 0;
  }
  UINT error = 0;
  HMMIO file = _OpenFile(Name(), MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF, &error);
  if (!file) {
    Notify(614, error, name);
    return 0;
  }
  // m_hDevice is not set yet on these paths, so DevClose would find nothing; the half-written file
  // is closed here.
  auto fail = [&](DWORD code, DWORD_PTR result) {
    Notify(code, result, name);
    mmioClose(file, 0);
    return 0;
  };
  m_ckRiff = MMCKINFO{};
  m_ckRiff.fccType = kWave;
  MMRESULT r = mmioCreateChunk(file, &m_ckRiff, MMIO_CREATERIFF);
  if (r != MMSYSERR_NOERROR) return fail(608, r);
  m_ckFormat = MMCKINFO{};
  m_ckFormat.ckid = kFmt;
  m_ckFormat.cksize = kFullFormat;
  r = mmioCreateChunk(file, &m_ckFormat, 0);
  if (r != MMSYSERR_NOERROR) return fail(608, r);
  // Only the local copy changes: the header announces no extra data, since none is written after
  // it.
  format.cbSize = 0;
  if (mmioWrite(file, reinterpret_cast<const char*>(&format), kFullFormat) != (LONG)kFullFormat) return fail(613, 0);
  r = mmioAscend(file, &m_ckFormat, 0);
  if (r != MMSYSERR_NOERROR) return fail(604, r);
  m_ckData = MMCKINFO{};
  m_ckData.ckid = kData;
  r = mmioCreateChunk(file, &m_ckData, 0);
  if (r != MMSYSERR_NOERROR) return fail(608, r);
  // Buffer time is in milliseconds: 500 ms at 176400 bytes per second asks for 88200 bytes. The
  // product is formed in 64 bits and clamped before it is narrowed to LONG.
  long long size = (long long)m_lBufferTime * format.nAvgBytesPerSec / 1000;
  r = mmioSetBuffer(file, nullptr, (LONG)std::clamp<long long>(size, 0, kMaxBuffer), 0);
  if (r != MMSYSERR_NOERROR) return fail(606, r);
  m_hDevice = file;
  m_lDataSize = 0;
  // Unlike the reader's, this position is an offset in the file, so it starts behind the headers.
  m_lPosition = (long)m_ckData.dwDataOffset;
  return 1;
}

long CWaveFileWrite::Write(wavehdr_tag* header) {
  HMMIO file = File();
  if (!TestState(StateOpen) || !file || !header || !header->lpData || header->dwBytesRecorded == 0) return 0;
  // mmioWrite takes a signed length, so the unsigned count is capped at the largest LONG.
  LONG want = (LONG)std::min<DWORD>(header->dwBytesRecorded, 0x7FFFFFFF);
  LONG written = mmioWrite(file, header->lpData, want);
  // Bytes that reached the file are counted even if the write fell short and -1 is returned.
  if (written > 0) {
    m_lDataSize += written;
    m_lPosition += written;
  }
  if (written != want) {
    Notify(613, 0, NameArg(Name()));
    return -1;
  }
  return written;
}

int CWaveFileWrite::DevClose() {
  HMMIO file = File();
  m_lPosition = 0;
  if (!file) return 1;
  DWORD_PTR name = NameArg(Name());
  // Ascending writes the real size into a chunk's header. The data chunk goes first because it
  // lies inside the RIFF chunk. A failure is reported but doesn't stop the close, and the result
  // tells only whether the close itself worked.
  MMRESULT r = mmioAscend(file, &m_ckData, 0);
  if (r != MMSYSERR_NOERROR) Notify(604, r, name);
  r = mmioAscend(file, &m_ckRiff, 0);
  if (r != MMSYSERR_NOERROR) Notify(604, r, name);
  m_hDevice = nullptr;
  return _CloseFile(Name(), file);
}
