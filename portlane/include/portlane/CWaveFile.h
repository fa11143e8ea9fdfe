// Wave files: RIFF WAVE files read and written through the buffered file I/O
// of the media layer. A file object is a device: it is opened with Open and
// closed with Close, its handle is the file handle and its format the file's
// format. Start fails; Pause and Stop succeed without effect.
//
// Files written here hold "RIFF", "WAVE", an 18-byte "fmt " chunk and the
// "data" chunk. Files read may hold their "fmt " (16 bytes or more) and "data"
// chunks in any order among other chunks. A file whose format has no
// channels, no bits, no block alignment or no rate, or more than ten million
// samples per second, is refused.
#pragma once

#include "platform/cstring.h"
#include "platform/mmio.h"
#include "platform/wave.h"
#include "portlane/CMDDevice.h"

class CWaveFile : public CMDDevice {
 public:
  // The highest sample rate a file may claim.
  static const DWORD kMaxSampleRate = 10000000;

  CWaveFile();
  ~CWaveFile() override;

  // Non-zero when the file exists; 0 for a null path.
  static int FileExists(const char* path);
  // The duration in ms, or 0 when the file is not a readable wave file.
  static long FileDuration(const char* path);
  // 1 with the file's format, or 0.
  static int FileFormat(const char* path, MD_DevFormat& format);

  // The duration of the data in ms; 0 without a usable format.
  long GetDuration();
  void SetFilename(const char* name) { m_strFilename = name ? name : ""; }
  const CString& GetFilename() const { return m_strFilename; }
  // Bytes of sample data.
  long GetDataSize() const { return m_lDataSize; }
  // Reader: bytes already read from the start of the data. Writer: the file
  // offset at which the next bytes go.
  long GetFilePosition() const { return m_lPosition; }

 protected:
  int DevPause() override { return 1; }
  int DevStop() override { return 1; }
  // Closes the file and sets the position to 0.
  int DevClose() override;

  static HMMIO _OpenFile(const char* path, DWORD flags, UINT* error = nullptr);
  // 1, or 0 after notification 601.
  static int _CloseFile(const char* name, HMMIO handle);
  // Finds the "WAVE" form, reads and checks its format and leaves the file at
  // the first sample byte of its "data" chunk. 1, or 0 after a notification.
  static int _CheckFile(const char* name, HMMIO handle, MMCKINFO* riff, MMCKINFO* format, MMCKINFO* data,
                        MD_DevFormat* fmt);
  // A format a wave file may carry: channels, bits, block alignment and both
  // rates above 0, the sample rate at most kMaxSampleRate. Otherwise 0, with
  // the reason on the debug trace.
  static int _ValidFormat(const char* name, const MD_DevFormat& format);
  // A format's duration for a count of bytes, in ms.
  static long _Duration(const MD_DevFormat& format, DWORD bytes);

  HMMIO File() const { return reinterpret_cast<HMMIO>(m_hDevice); }
  const char* Name() const { return m_strFilename.c_str(); }

  CString m_strFilename;
  long m_lPosition = 0;
  long m_lDataSize = 0;
  long m_lBufferTime = 1000;  // the writer's I/O buffer holds this much audio (ms)
  MMCKINFO m_ckRiff{};
  MMCKINFO m_ckFormat{};
  MMCKINFO m_ckData{};
};

// Streams the samples of a file to a wave player.
class CWaveFileRead : public CWaveFile {
 public:
  // Copies up to count bytes of sample data into buffer and returns their
  // number: 0 at or after the end of the data (or when the device is closed),
  // -1 on an I/O error. What part of buffer gets no data is filled with
  // silence (0x80 for 8-bit samples, 0 otherwise).
  int Read(unsigned char* buffer, int count);
  // Moves to a position given in ms, samples or bytes (TIME_MS, TIME_SAMPLES,
  // TIME_BYTES; any other kind or no time counts 0) from the start of the
  // data (origin 0), the current position (1) or the end of the data (2).
  // A position at or after the end of the data fails, and the device stays
  // where it was. 1 or 0.
  int Seek(mmtime_tag* time, int origin);

 protected:
  int DevOpen() override;
};

// Writes recorded buffers to a new file. The sizes in the file are fixed up
// when it is closed, and also when the object goes away while still open.
class CWaveFileWrite : public CWaveFile {
 public:
  ~CWaveFileWrite() override;
  // Appends the header's recorded bytes; their number, 0 when the device is
  // not open or there is nothing to write, negative on a write error.
  long Write(wavehdr_tag* header);

 protected:
  // Creates the file with the device's format (number 8 when none is set).
  int DevOpen() override;
  // Writes the chunk sizes, then closes the file.
  int DevClose() override;
};
