// Wave files: writing, reading, seeking, damaged files, and files exchanged
// with sox.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "portlane/CWaveFile.h"
#include "portlane_fixture.h"

namespace {

namespace fs = std::filesystem;
typedef std::vector<BYTE> Bytes;

// The low byte goes first whatever the byte order of the machine, as WAV fields need: 0x1234
// becomes 34 12.
void PutLE16(Bytes& b, WORD v) {
  b.push_back((BYTE)v);
  b.push_back((BYTE)(v >> 8));
}
void PutLE32(Bytes& b, DWORD v) {
  for (int i = 0; i < 4; i++) b.push_back((BYTE)(v >> (8 * i)));
}
DWORD GetLE32(const Bytes& b, size_t at) {
  return (DWORD)b[at] | (DWORD)b[at + 1] << 8 | (DWORD)b[at + 2] << 16 | (DWORD)b[at + 3] << 24;
}
// Appends one chunk: four characters of id without its terminator, the size, the data, and a pad
// byte after an odd length. The size field leaves the pad out, so 5 bytes of data are written with
// size 5 and take 6. The default for claimed means "the true size"; any other value goes into the
// file unchecked, which lets a test make a chunk lie about its length.
void PutChunk(Bytes& b, const char* id, const Bytes& data, DWORD claimed = 0xFFFFFFFF) {
  b.insert(b.end(), id, id + 4);
  PutLE32(b, claimed == 0xFFFFFFFF ? (DWORD)data.size() : claimed);
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
}
// Gives the 16 bytes of a PCM format, or 18 with a zero count of extra bytes. Nothing is worked
// out from anything else, so align and avg may contradict the other fields. The fields lie at 0
// tag, 2 channels, 4 rate, 8 byte rate, 12 alignment and 14 bits; the damaged file cases patch
// them by these offsets.
Bytes FormatBytes(WORD channels, DWORD rate, WORD bits, WORD align, DWORD avg, bool withExtra = false) {
  Bytes f;
  PutLE16(f, WAVE_FORMAT_PCM);
  PutLE16(f, channels);
  PutLE32(f, rate);
  PutLE32(f, avg);
  PutLE16(f, align);
  PutLE16(f, bits);
  if (withExtra) PutLE16(f, 0);
  return f;
}
// "RIFF" <size> "WAVE" and the chunks.
Bytes Riff(const Bytes& chunks, const char* type = "WAVE") {
  Bytes b{'R', 'I', 'F', 'F'};
  // The size counts the 4 characters of the form type and the chunks, but not the 8 bytes of
  // "RIFF" and the size itself.
  PutLE32(b, (DWORD)(4 + chunks.size()));
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}
// Neighbouring bytes differ by 7 or 8, so data that is shifted by a byte or loses a piece does not
// compare equal. The pattern depends only on seed and index, and it repeats every 384 bytes.
Bytes Ramp(size_t n, BYTE seed = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (BYTE)(seed + i * 7 + i / 3);
  return b;
}

// Runs a shell command; its exit status and standard output.
int Shell(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char chunk[256];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  // The output has been read to its end by now, so the command cannot be stuck on a full pipe.
  // pclose waits for it to finish, and files it wrote can be read once this returns.
  int status = pclose(pipe);
  if (out) *out = text;
  // A command ended by a signal has no exit status and gives -1, like one that could not be
  // started. Callers compare with 0, so both count as failures.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// Within single quotes the shell takes spaces and other special characters as they are. The path
// itself must not contain a single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Gives each test an empty folder of its own, which is removed with all it holds afterwards. Tests
// can therefore share file names, while a name used again within one test overwrites the earlier
// file.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("wavefile_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string PathOf(const std::string& name) { return (dir / name).string(); }
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = PathOf(name);
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return path;
  }
  // A file that cannot be opened gives no bytes rather than an error, so callers have to compare
  // the size or the content.
  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes data in pieces of at most piece bytes; the writer is closed, or
  // (close false) destroyed while open.
  std::string Record(const std::string& name, MD_DevFormat* format, const Bytes& data, size_t piece,
                     bool close = true) {
    std::string path = PathOf(name);
    // The writer is on the heap so that the delete below sets the moment it goes away, with or
    // without a Close before it.
    auto* writer = new CWaveFileWrite;
    writer->SetFilename(path.c_str());
    if (format) writer->SetFormat(format);
    // Checks here and in ReadAll are EXPECT because ASSERT returns without a value, which a
    // function with a result cannot do.
    EXPECT_EQ(writer->Open(0), 1);
    for (size_t at = 0; at < data.size(); at += piece) {
      WAVEHDR h{};
      // The last piece is cut to what is left: 1001 frames of 8-bit stereo are 2002 bytes, written
      // in pieces of 333 as six full ones and one of 4.
      Bytes part(data.begin() + (long)at, data.begin() + (long)std::min(data.size(), at + piece));
      h.lpData = reinterpret_cast<LPSTR>(part.data());
      h.dwBufferLength = h.dwBytesRecorded = (DWORD)part.size();
      EXPECT_EQ(writer->Write(&h), (long)part.size());
    }
    EXPECT_EQ(writer->GetDataSize(), (long)data.size());
    // The writer's position counts the header: 12 bytes of RIFF start, 8 + 18 of format chunk and
    // 8 of data chunk header make 46. It has to be asked for before Close, after which it is 0.
    EXPECT_EQ(writer->GetFilePosition(), 46 + (long)data.size());
    if (close) {
      EXPECT_EQ(writer->Close(), 1);
    }
    delete writer;
    return path;
  }
  // Every byte of the file's data, read in pieces.
  static Bytes ReadAll(CWaveFileRead& reader, int piece) {
    // Read fills the rest of the buffer with silence at the end of the data, so only the n bytes
    // it reports are kept. The loop ends at the first 0, and also at a negative result, which
    // would otherwise never end it.
    Bytes all, buffer((size_t)piece);
    for (;;) {
      int n = reader.Read(buffer.data(), piece);
      EXPECT_GE(n, 0);
      if (n <= 0) break;
      all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    return all;
  }

  fs::path dir;
};

bool HaveSox() { return Shell("command -v sox >/dev/null && command -v soxi >/dev/null") == 0; }

// ---------------------------------------------------------------------------
// Writing and reading back.

struct RoundTrip {
  int format;     // format number
  size_t frames;  // sample frames written
  size_t piece;   // bytes per Write
};

// Checks each file three ways: byte by byte against the layout, through the reader, and through
// sox, so that a mistake shared by writer and reader still shows.
TEST_F(WaveFileTest, RoundTripsThroughTheReaderAndSox) {
  ASSERT_TRUE(HaveSox()) << "sox is installed by scripts/install-deps";
  const RoundTrip cases[] = {
      {0, 3, 1},         // 8-bit mono, odd length: one pad byte
      {0, 8001, 500},    // 8-bit mono, odd length
      {3, 1001, 333},    // 8-bit stereo
      {4, 2049, 4096},   // 16-bit mono
      {13, 4411, 1000},  // 16-bit stereo, odd frames, pieces that split frames
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.frames) + " frames");
    MD_DevFormat format;
    CMDDevice::FillFormat(&format, c.format);
    // The format number is the seed, so the cases do not share their data.
    Bytes data = Ramp(c.frames * format.nBlockAlign, (BYTE)c.format);
    std::string path = Record("round" + std::to_string(c.format) + ".wav", &format, data, c.piece);

    // The layout written: 46 bytes of header, the data, a pad byte when odd.
    Bytes file = ReadFile(path);
    // For 3 frames of 8-bit mono there are 3 bytes of data, 4 with the pad. The file then has 50
    // bytes, its RIFF size is 42 (all but the first 8), and the data chunk still says 3.
    size_t padded = data.size() + (data.size() & 1);
    ASSERT_EQ(file.size(), 46 + padded);
    EXPECT_EQ(GetLE32(file, 4), 38 + padded);
    EXPECT_EQ(GetLE32(file, 16), 18u);
    EXPECT_EQ(GetLE32(file, 42), data.size());
    EXPECT_EQ(Bytes(file.begin() + 46, file.begin() + 46 + (long)data.size()), data);

    MD_DevFormat read{};
    ASSERT_EQ(CWaveFile::FileFormat(path.c_str(), read), 1);
    EXPECT_EQ(memcmp(&read, &format, sizeof read), 0);
    // The duration is cut to whole milliseconds, not rounded; the expected value is computed the
    // same way.
    EXPECT_EQ(CWaveFile::FileDuration(path.c_str()), (long)((double)data.size() / format.nAvgBytesPerSec * 1000.0));
    CWaveFileRead reader;
    reader.SetFilename(path.c_str());
    ASSERT_EQ(reader.Open(0), 1);
    EXPECT_EQ(reader.GetDataSize(), (long)data.size());
    // Reads of 777 bytes match neither the pieces written nor the frames, so the reader has to
    // carry on from the middle of both.
    EXPECT_EQ(ReadAll(reader, 777), data);
    EXPECT_EQ(reader.Close(), 1);

    // sox sees the same file.
    std::string info;
    ASSERT_EQ(Shell("soxi -r " + Quote(path), &info), 0);
    EXPECT_EQ(std::stoul(info), format.nSamplesPerSec);
    ASSERT_EQ(Shell("soxi -c " + Quote(path), &info), 0);
    EXPECT_EQ(std::stoul(info), format.nChannels);
    ASSERT_EQ(Shell("soxi -b " + Quote(path), &info), 0);
    EXPECT_EQ(std::stoul(info), format.wBitsPerSample);
    ASSERT_EQ(Shell("soxi -s " + Quote(path), &info), 0);
    // The count of frames would be one too high for odd 8-bit mono data if the pad byte were taken
    // for a sample.
    EXPECT_EQ(std::stoul(info), c.frames);
    std::string raw = PathOf("raw.bin");
    ASSERT_EQ(Shell("sox " + Quote(path) + " -t raw " + Quote(raw)), 0);
    EXPECT_EQ(ReadFile(raw), data);
  }
}

TEST_F(WaveFileTest, ReadsFilesWrittenBySox) {
  ASSERT_TRUE(HaveSox()) << "sox is installed by scripts/install-deps";
  struct Case {
    DWORD rate;
    WORD channels;
    WORD bits;
  } cases[] = {{8000, 1, 8}, {11025, 2, 8}, {22050, 1, 16}, {44100, 2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels, " +
                 std::to_string(c.bits) + " bits");
    std::string path = PathOf("sox.wav"), raw = PathOf("sox.raw");
    std::string options =
        " -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b " + std::to_string(c.bits);
    // 0.2505 s: an odd count of 8-bit mono samples.
    ASSERT_EQ(Shell("sox -n" + options + " -e " + (c.bits == 8 ? "unsigned" : "signed") + " " + Quote(path) +
                    " synth 0.2505 sine 440 sine 660"),
              0);
    // The samples come from sox itself as raw bytes, so the expected data does not depend on any
    // WAV parsing of the tests.
    ASSERT_EQ(Shell("sox " + Quote(path) + " -t raw " + Quote(raw)), 0);
    Bytes samples = ReadFile(raw);
    std::string info;
    ASSERT_EQ(Shell("soxi -D " + Quote(path), &info), 0);
    // The small addition keeps a product that lands just below a whole number from losing a
    // millisecond when it is cut.
    long soxMs = (long)(std::stod(info) * 1000.0 + 1e-6);

    MD_DevFormat format{};
    ASSERT_EQ(CWaveFile::FileFormat(path.c_str(), format), 1);
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nSamplesPerSec, c.rate);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.wBitsPerSample, c.bits);
    EXPECT_EQ(format.nBlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(format.cbSize, 0);
    EXPECT_NEAR(CWaveFile::FileDuration(path.c_str()), soxMs, 1);

    CWaveFileRead reader;
    reader.SetFilename(path.c_str());
    ASSERT_EQ(reader.Open(0), 1);
    EXPECT_EQ(reader.GetDataSize(), (long)samples.size());
    EXPECT_EQ(ReadAll(reader, 1000), samples);
  }
}

TEST_F(WaveFileTest, AWriterThatGoesAwayOpenLeavesAReadableFile) {
  MD_DevFormat format;
  CMDDevice::FillFormat(&format, 9);
  // These 20001 bytes are odd, so the destructor has to add the pad byte and fill in the sizes
  // just as Close does. The file ends up with 20048 bytes, a RIFF size of 20040 and a data size of
  // 20001.
  Bytes data = Ramp(4 * 5000 + 1);  // and a last byte that splits a frame
  std::string path = Record("lost.wav", &format, data, 4096, /*close=*/false);
  Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), 46 + data.size() + 1);
  EXPECT_EQ(GetLE32(file, 4), 38 + data.size() + 1);
  EXPECT_EQ(GetLE32(file, 42), data.size());
  CWaveFileRead reader;
  reader.SetFilename(path.c_str());
  ASSERT_EQ(reader.Open(0), 1);
  EXPECT_EQ(ReadAll(reader, 4096), data);
}

TEST_F(WaveFileTest, WriterEdges) {
  // No format: the wave input's default, 22050 Hz mono 16 bits.
  std::string path = Record("default.wav", nullptr, Ramp(10), 10);
  MD_DevFormat format{}, expected;
  CMDDevice::FillFormat(&expected, 8);
  ASSERT_EQ(CWaveFile::FileFormat(path.c_str(), format), 1);
  EXPECT_EQ(memcmp(&format, &expected, sizeof format), 0);

  // Nothing to write, or not open.
  CWaveFileWrite writer;
  WAVEHDR empty{};
  Bytes one{1};
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(one.data());
  // Only the recorded count is set and dwBufferLength stays 0, yet the write below takes 1 byte:
  // the count of recorded bytes decides how much is written.
  h.dwBytesRecorded = 1;
  EXPECT_EQ(writer.Write(&h), 0);
  writer.SetFilename(PathOf("edges.wav").c_str());
  ASSERT_EQ(writer.Open(0), 1);
  EXPECT_EQ(writer.Write(nullptr), 0);
  EXPECT_EQ(writer.Write(&empty), 0);
  EXPECT_EQ(writer.Start(), 0);
  EXPECT_EQ(writer.Pause(), 1);
  EXPECT_EQ(writer.Stop(), 1);
  // Stop does not close the file, so a write after it is still taken.
  EXPECT_EQ(writer.Write(&h), 1);
  EXPECT_EQ(writer.GetDuration(), 0);
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_EQ(writer.GetFilePosition(), 0);
  // The same header that was written a moment ago is refused once the file is closed.
  EXPECT_EQ(writer.Write(&h), 0);

  // A format that no file may carry is refused; nothing is created.
  TraceCapture trace;
  CWaveFileWrite bad;
  MD_DevFormat zero = expected;
  // One field is spoiled in an otherwise valid format, so the refusal can only come from the byte
  // rate.
  zero.nAvgBytesPerSec = 0;
  bad.SetFormat(&zero);
  bad.SetFilename(PathOf("bad.wav").c_str());
  EXPECT_EQ(bad.Open(0), 0);
  // The format has to be checked before the file is created, or a refused Open would leave an
  // empty file behind.
  EXPECT_FALSE(fs::exists(PathOf("bad.wav")));
  EXPECT_TRUE(trace.Has("Invalid wave format"));
  // A folder that does not exist.
  CWaveFileWrite nowhere;
  // Open creates the file but not the folders above it.
  nowhere.SetFilename(PathOf("no/such/folder.wav").c_str());
  EXPECT_EQ(nowhere.Open(0), 0);
  EXPECT_TRUE(trace.Has("opening file"));
}

// ---------------------------------------------------------------------------
// Reading.

TEST_F(WaveFileTest, ChunksInAnyOrderAndShortFormats) {
  Bytes data = Ramp(40);
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a LIST chunk between", Riff([&] {
         Bytes c;
         PutChunk(c, "fmt ", FormatBytes(1, 8000, 8, 1, 8000, true));
         // Five bytes need a pad byte. A reader that steps over the 5 alone would look for the
         // next chunk one byte too early and miss the data.
         PutChunk(c, "LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
         PutChunk(c, "data", data);
         return c;
       }())},
      {"data before a 16-byte format", Riff([&] {
         Bytes c;
         PutChunk(c, "junk", Bytes(3, 9));
         // The data comes first here, so the reader has to find the format behind it and then go
         // back.
         PutChunk(c, "data", data);
         PutChunk(c, "fmt ", FormatBytes(1, 8000, 8, 1, 8000));
         return c;
       }())},
      {"a longer format chunk", Riff([&] {
         Bytes c, f = FormatBytes(1, 8000, 8, 1, 8000);
         // The count of extra bytes says 0 although 6 more follow, so the chunk is 24 bytes long.
         // The reader has to step over it by the size of the chunk, not by the fields it uses.
         PutLE16(f, 0);
         f.insert(f.end(), 6, 0x55);  // extra bytes beyond the 18 used
         PutChunk(c, "fmt ", f);
         PutChunk(c, "data", data);
         return c;
       }())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = WriteFile("order.wav", c.file);
    MD_DevFormat format;
    // The marker bytes show whether cbSize is set at all: a 16-byte format chunk does not contain
    // it, and it must still come out as 0.
    memset(&format, 0xEE, sizeof format);
    ASSERT_EQ(CWaveFile::FileFormat(path.c_str(), format), 1);
    EXPECT_EQ(format.nSamplesPerSec, 8000u);
    EXPECT_EQ(format.cbSize, 0);
    // 40 bytes at 8000 bytes per second last 5 ms.
    EXPECT_EQ(CWaveFile::FileDuration(path.c_str()), 5);
    CWaveFileRead reader;
    reader.SetFilename(path.c_str());
    ASSERT_EQ(reader.Open(0), 1);
    EXPECT_EQ(ReadAll(reader, 16), data);
  }
}

TEST_F(WaveFileTest, ReadFillsWithSilenceAtTheEnd) {
  // 8-bit samples are unsigned; 16 and 24 bits are silent at 0.
  MD_DevFormat formats[3];
  CMDDevice::FillFormat(&formats[0], 0);
  CMDDevice::FillFormat(&formats[1], 8);
  // A 24-bit mono format made from the 16-bit one; alignment and byte rate have to follow the 3
  // bytes of a sample.
  formats[2] = formats[1];
  formats[2].wBitsPerSample = 24;
  formats[2].nBlockAlign = 3;
  formats[2].nAvgBytesPerSec = 3 * formats[2].nSamplesPerSec;
  for (MD_DevFormat& format : formats) {
    SCOPED_TRACE(format.wBitsPerSample);
    // Reads of 1000 bytes give 1000, then 300 with 700 of silence, then 0 with 1000 of silence. At
    // 24 bits the data also ends within a frame, as 433 frames take 1299 bytes.
    Bytes data = Ramp(1300, 1);
    std::string path = Record("silence.wav", &format, data, 1300);
    CWaveFileRead reader;
    reader.SetFilename(path.c_str());
    ASSERT_EQ(reader.Read(Bytes(4).data(), 4), 0);  // closed
    ASSERT_EQ(reader.Open(0), 1);
    // 0x11 is neither kind of silence, so a byte that Read leaves alone shows. The buffer is
    // refilled before each later read for the same reason.
    Bytes buffer(1000, 0x11);
    ASSERT_EQ(reader.Read(buffer.data(), 1000), 1000);
    ASSERT_EQ(reader.GetFilePosition(), 1000);
    BYTE silence = format.wBitsPerSample == 8 ? 0x80 : 0;
    std::fill(buffer.begin(), buffer.end(), 0x11);
    ASSERT_EQ(reader.Read(buffer.data(), 1000), 300);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 300), Bytes(data.begin() + 1000, data.end()));
    EXPECT_EQ(Bytes(buffer.begin() + 300, buffer.end()), Bytes(700, silence));
    std::fill(buffer.begin(), buffer.end(), 0x11);
    EXPECT_EQ(reader.Read(buffer.data(), 1000), 0);
    EXPECT_EQ(buffer, Bytes(1000, silence));
  }
}

TEST_F(WaveFileTest, SeekAndDuration) {
  MD_DevFormat format;
  CMDDevice::FillFormat(&format, 9);  // 22050 Hz, 16 bits, stereo
  // 22050 frames of 4 bytes are exactly one second. One byte less, as in the second file, is
  // 999.99 ms and is cut to 999.
  Bytes data = Ramp(88200);
  std::string path = Record("seek.wav", &format, data, 88200);
  EXPECT_EQ(CWaveFile::FileDuration(path.c_str()), 1000);
  std::string shorter = Record("shorter.wav", &format, Ramp(88199), 88199);
  EXPECT_EQ(CWaveFile::FileDuration(shorter.c_str()), 999);

  CWaveFileRead reader;
  reader.SetFilename(path.c_str());
  MMTIME t{};
  t.wType = TIME_MS;
  t.u.ms = 500;
  EXPECT_EQ(reader.Seek(&t, 0), 0);  // closed
  ASSERT_EQ(reader.Open(0), 1);
  EXPECT_EQ(reader.GetDuration(), 1000);
  ASSERT_EQ(reader.Seek(&t, 0), 1);
  // The reader's position counts data bytes only, without the header: 500 ms are 11025 frames of 4
  // bytes, or 44100.
  EXPECT_EQ(reader.GetFilePosition(), 11025 * 4);
  Bytes buffer(8);
  ASSERT_EQ(reader.Read(buffer.data(), 8), 8);
  EXPECT_EQ(buffer, Bytes(data.begin() + 44100, data.begin() + 44108));

  t.wType = TIME_SAMPLES;
  t.u.sample = 10;
  // Origin 1 counts from the current position, which the read of 8 bytes moved to 44108; 10
  // samples add 40.
  ASSERT_EQ(reader.Seek(&t, 1), 1);
  EXPECT_EQ(reader.GetFilePosition(), 44108 + 40);
  t.wType = TIME_BYTES;
  t.u.cb = 3;
  // A seek in bytes is not rounded to a frame: it lands on byte 3, within the first frame. The
  // read of 2 bytes then leaves the reader at 5, the position that the failed seeks below must
  // keep.
  ASSERT_EQ(reader.Seek(&t, 0), 1);
  ASSERT_EQ(reader.Read(buffer.data(), 2), 2);
  EXPECT_EQ(buffer[0], data[3]);

  // The end of the data, or beyond, fails and leaves the reader where it was.
  TraceCapture trace;
  t.u.cb = 88200;
  EXPECT_EQ(reader.Seek(&t, 0), 0);
  EXPECT_TRUE(trace.Has("Seek error"));
  t.u.cb = 0;
  // Origin 2 counts from the end, so 0 there is the end itself and is refused like 88200 from the
  // start.
  EXPECT_EQ(reader.Seek(&t, 2), 0);
  t.wType = TIME_MS;
  t.u.ms = 0xFFFFFFFF;  // far beyond, without wrapping into the data
  EXPECT_EQ(reader.Seek(&t, 1), 0);
  EXPECT_EQ(reader.Seek(&t, 7), 0);
  EXPECT_EQ(reader.GetFilePosition(), 5);
  // The position reported could be right while the file underneath had moved; reading on from byte
  // 5 rules that out.
  ASSERT_EQ(reader.Read(buffer.data(), 4), 4);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(data.begin() + 5, data.begin() + 9));
  // Any other kind of time, or none, counts 0.
  t.wType = TIME_SMPTE;
  ASSERT_EQ(reader.Seek(&t, 0), 1);
  EXPECT_EQ(reader.GetFilePosition(), 0);
  // No time counts as 0 from the current position, so the reader stays at the start.
  ASSERT_EQ(reader.Seek(nullptr, 1), 1);
  EXPECT_EQ(reader.GetFilePosition(), 0);
}

// At the highest rate and alignment a file may have, a seek of any time in
// ms lands where it should or fails; it never wraps into the data.
TEST_F(WaveFileTest, SeeksAtTheLargestFormatStayInRange) {
  const DWORD rate = CWaveFile::kMaxSampleRate;
  Bytes data = Ramp(65535 * 3);
  Bytes c;
  // 65535 is the largest alignment the 16-bit field holds, and the byte rate is the largest 32-bit
  // value; it need not agree with rate times alignment for the file to open.
  PutChunk(c, "fmt ", FormatBytes(1, rate, 16, 65535, 0xFFFFFFFF));
  PutChunk(c, "data", data);
  std::string path = WriteFile("huge.wav", Riff(c));
  CWaveFileRead reader;
  reader.SetFilename(path.c_str());
  ASSERT_EQ(reader.Open(0), 1);
  struct Case {
    DWORD ms;
    int origin;
    int result;
    long position;
  } cases[] = {
      {0, 0, 1, 0}, {0xFFFFFFFF, 0, 0, 0}, {0xFFFFFFFF, 1, 0, 0}, {0x80000000, 0, 0, 0}, {1, 2, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ms);
    MMTIME t{};
    t.wType = TIME_MS;
    t.u.ms = k.ms;
    EXPECT_EQ(reader.Seek(&t, k.origin), k.result);
    EXPECT_EQ(reader.GetFilePosition(), k.position);
  }
  // Two samples in: the third block.
  MMTIME t{};
  t.wType = TIME_SAMPLES;
  t.u.sample = 2;
  ASSERT_EQ(reader.Seek(&t, 0), 1);
  EXPECT_EQ(reader.GetFilePosition(), 2 * 65535);
  // In 32 bits this count times 65535 would wrap to -65535, and from 131070 that leads to 65535,
  // well inside the data. The seek must fail instead of landing there.
  t.u.sample = 0xFFFFFFFF;
  EXPECT_EQ(reader.Seek(&t, 1), 0);
  EXPECT_EQ(reader.GetFilePosition(), 2 * 65535);
}

TEST_F(WaveFileTest, FileExists) {
  EXPECT_EQ(CWaveFile::FileExists(nullptr), 0);
  EXPECT_EQ(CWaveFile::FileExists(PathOf("none.wav").c_str()), 0);
  // Any ordinary file counts, whatever it holds; a folder does not.
  EXPECT_NE(CWaveFile::FileExists(WriteFile("some.bin", Bytes{1}).c_str()), 0);
  EXPECT_EQ(CWaveFile::FileExists(dir.string().c_str()), 0);
  EXPECT_EQ(CWaveFile::FileDuration(PathOf("none.wav").c_str()), 0);
  CWaveFileRead reader;
  reader.SetFilename(PathOf("none.wav").c_str());
  TraceCapture trace;
  EXPECT_EQ(reader.Open(0), 0);
  EXPECT_TRUE(trace.Has("for reading"));

  // A pipe is refused at once: reading it would wait for a writer.
  std::string fifo = PathOf("pipe.wav");
  // No one opens the other end of the pipe, so a call that tried to read it would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  MD_DevFormat format{};
  EXPECT_EQ(CWaveFile::FileDuration(fifo.c_str()), 0);
  EXPECT_EQ(CWaveFile::FileFormat(fifo.c_str(), format), 0);
  reader.SetFilename(fifo.c_str());
  EXPECT_EQ(reader.Open(0), 0);
}

// ---------------------------------------------------------------------------
// Damaged files.

TEST_F(WaveFileTest, DamagedFilesAreRefused) {
  // All cases start from this valid format and data, so each file is wrong in one respect only.
  Bytes fmt = FormatBytes(2, 22050, 16, 4, 88200, true);
  Bytes data = Ramp(64);
  auto withFormat = [&](const Bytes& f) {
    Bytes c;
    PutChunk(c, "fmt ", f);
    PutChunk(c, "data", data);
    return Riff(c);
  };
  // Replaces the 16-bit field at an offset. The rates at 4 and 8 have 32 bits, so their upper half
  // is cleared too: 88200 is 0x15888, and zeroing the lower half alone would leave 65536, not 0.
  auto with = [&](int offset, WORD value) {
    Bytes f = fmt;
    f[offset] = (BYTE)value;
    f[offset + 1] = (BYTE)(value >> 8);
    if (offset == 4 || offset == 8) f[offset + 2] = f[offset + 3] = 0;
    return withFormat(f);
  };
  Bytes good = withFormat(fmt);
  struct Case {
    const char* what;
    Bytes file;
    const char* trace;
  } cases[] = {
      {"an empty file", Bytes{}, "Descend error"},
      {"only RIFF", Bytes{'R', 'I', 'F', 'F'}, "Descend error"},
      {"not RIFF", Bytes(good.begin() + 4, good.end()), "Descend error"},
      {"another form",
       [&] {
         Bytes b = good;
         memcpy(b.data() + 8, "AVI ", 4);
         return b;
       }(),
       "Descend error"},
      {"no format chunk",
       [&] {
         Bytes c;
         PutChunk(c, "data", data);
         return Riff(c);
       }(),
       "Descend error"},
      {"no data chunk",
       [&] {
         Bytes c;
         PutChunk(c, "fmt ", fmt);
         return Riff(c);
       }(),
       "Descend error"},
      {"a 2-byte format chunk", withFormat(Bytes{1, 0}), "Read error"},
      {"a 14-byte format chunk", withFormat(Bytes(fmt.begin(), fmt.begin() + 14)), "Read error"},
      {"a format chunk beyond the file",
       [&] {
         Bytes c;
         // The chunk claims 1000 bytes while the file ends after 10.
         PutChunk(c, "fmt ", Bytes(fmt.begin(), fmt.begin() + 10), 1000);
         return Riff(c);
       }(),
       "Read error"},
      {"no channels", with(2, 0), "Invalid wave format"},
      {"no sample rate", with(4, 0), "Invalid wave format"},
      {"no byte rate", with(8, 0), "Invalid wave format"},
      {"no block alignment", with(12, 0), "Invalid wave format"},
      {"no bits", with(14, 0), "Invalid wave format"},
      {"a sample rate no file can mean",
       [&] {
         Bytes f = fmt;
         for (int i = 4; i < 8; i++) f[i] = 0xFF;
         return withFormat(f);
       }(),
       "Invalid wave format"},
      // Once it opened, and a seek in ms overflowed its arithmetic.
      {"the rates of seek-overflow.wav", ReadFile(PORTLANE_TEST_DATA "/seek-overflow.wav"), "Invalid wave format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = WriteFile("damaged.wav", c.file);
    // A new capture for each case, so that a message of an earlier one cannot satisfy the check
    // below. The text tells at which step the file was refused.
    TraceCapture trace;
    MD_DevFormat format{};
    EXPECT_EQ(CWaveFile::FileFormat(path.c_str(), format), 0);
    EXPECT_EQ(CWaveFile::FileDuration(path.c_str()), 0);
    CWaveFileRead reader;
    reader.SetFilename(path.c_str());
    EXPECT_EQ(reader.Open(0), 0);
    // A failed Open must leave nothing of the file behind: no format, the closed state, and reads
    // that give 0.
    EXPECT_EQ(reader.GetFormat(), nullptr);
    EXPECT_EQ(reader.GetState(), CMDDevice::StateClosed);
    EXPECT_TRUE(trace.Has(c.trace));
    Bytes buffer(8, 0x11);
    EXPECT_EQ(reader.Read(buffer.data(), 8), 0);
  }
}

TEST_F(WaveFileTest, ACutOffRecordingReadsAsEndingEarly) {
  MD_DevFormat format;
  CMDDevice::FillFormat(&format, 8);
  Bytes data = Ramp(2000);
  Bytes file = ReadFile(Record("full.wav", &format, data, 2000));
  file.resize(46 + 1234);  // the sizes still claim 2000 bytes
  std::string path = WriteFile("cut.wav", file);
  // 1234 bytes at 44100 per second are 27.98 ms, cut to 27. The duration follows what the file
  // really holds, not the 2000 bytes claimed.
  EXPECT_EQ(CWaveFile::FileDuration(path.c_str()), (long)(1234 / 44100.0 * 1000.0));
  CWaveFileRead reader;
  reader.SetFilename(path.c_str());
  ASSERT_EQ(reader.Open(0), 1);
  EXPECT_EQ(reader.GetDataSize(), 1234);
  EXPECT_EQ(ReadAll(reader, 500), Bytes(data.begin(), data.begin() + 1234));
}

TEST_F(WaveFileTest, AFileCutWhileOpenReadsWhatIsLeft) {
  MD_DevFormat format;
  CMDDevice::FillFormat(&format, 8);
  Bytes data = Ramp(40000);
  std::string path = Record("shrinking.wav", &format, data, 40000);
  CWaveFileRead reader;
  reader.SetFilename(path.c_str());
  ASSERT_EQ(reader.Open(0), 1);
  // The reader took its sizes at Open and still expects 40000 bytes, so the missing half shows
  // only when Read comes to it. Pieces of 3000 give six full reads, one of 2000 and then 0.
  fs::resize_file(path, 46 + 20000);
  Bytes all, buffer(3000);
  int n;
  while ((n = reader.Read(buffer.data(), 3000)) > 0) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(all, Bytes(data.begin(), data.begin() + 20000));
  // The position moves by the bytes really found, neither by those asked for nor by the silence
  // filled in.
  EXPECT_EQ(reader.GetFilePosition(), 20000);
  EXPECT_EQ(buffer, Bytes(3000, 0));  // the last read found nothing: silence
}

}  // namespace
