// Buffered file I/O and RIFF chunks: writing and reading wave files, chunk
// search limits on damaged files, buffers and direct buffer access, handles,
// and a cross-check of wave files with sox when it is installed.

#include "platform/mmio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace mmio_test {

namespace {

using Bytes = std::vector<BYTE>;

// Writes the lowest byte first whatever the host's byte order, as RIFF requires: 1000 becomes E8
// 03 00 00.
void Put32(Bytes& b, DWORD v) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
void Put16(Bytes& b, WORD v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
// Reads four bytes without a bounds check, so at + 3 must lie inside the vector.
DWORD Get32(const Bytes& b, size_t at) {
  return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}
WORD Get16(const Bytes& b, size_t at) { return WORD(b[at] | b[at + 1] << 8); }
// Takes exactly four characters, so a shorter name needs its trailing space, as in "fmt ".
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(id[i]));
}
// Leaves out the terminating zero.
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A chunk with its pad byte; size -1 writes the real size.
Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1, bool pad = true) {
  Bytes b;
  PutId(b, id);
  // Only a negative size means the real one. Any other value is written as given, which is how the
  // damaged files below get their false sizes.
  Put32(b, DWORD(size < 0 ? int64_t(body.size()) : size));
  b.insert(b.end(), body.begin(), body.end());
  // The pad byte depends on the real length of the body, and is never counted in the size field.
  if (pad && body.size() % 2) b.push_back(0);
  return b;
}
// A RIFF or LIST chunk of the given type holding the chunks.
Bytes Form(const char* id, const char* type, std::initializer_list<Bytes> chunks, int64_t size = -1) {
  Bytes body;
  // The form type is part of the body and therefore of the size: "WAVE" and one 24-byte format
  // chunk give a size of 28.
  PutId(body, type);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk(id, body, size);
}

// The 16 bytes of a PCM format.
Bytes PcmFormat(DWORD rate, WORD channels, WORD bits) {
  Bytes f;
  // Bytes per sample frame: 2 channels of 16 bits give 4, which at 22050 Hz makes 88200 bytes a
  // second.
  WORD align = WORD(channels * bits / 8);
  Put16(f, 1);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * align);
  Put16(f, align);
  Put16(f, bits);
  return f;
}

Bytes Pattern(size_t n, unsigned seed = 1) {
  Bytes b(n);
  // The i * 7 term alone would repeat every 256 bytes. Adding i >> 8 makes neighbouring blocks of
  // 256 differ, so data that lands in the wrong block is noticed.
  for (size_t i = 0; i < n; ++i) b[i] = BYTE((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
  return b;
}

const FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
const FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
const FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

// A seek by 0 from the current position reports where the file stands without moving it.
LONG Tell(HMMIO h) { return mmioSeek(h, 0, SEEK_CUR); }

// Gives each test its own temporary folder, so fixed file names cannot collide between tests.
// Store and Load go around the mmio functions and use plain streams, which makes them an
// independent check of what is on disk.
class MmioTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pf_mmio_XXXXXX";
    // mkdtemp replaces the six X characters in place, so the string holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // run.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string Store(const std::string& name, const Bytes& bytes) const {
    std::string path = Path(name);
    // The stream is closed when the function returns, so the caller finds the whole file on disk.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // A file that cannot be opened loads as empty, so comparisons with expected content fail instead
  // of crashing.
  static Bytes Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Writes a wave file the way the wave recorder does: RIFF form, an
  // 18-byte format, a data chunk of size 0 filled through a one-second buffer,
  // and the sizes fixed when leaving the chunks.
  static void WriteWave(const std::string& path, DWORD rate, WORD channels, WORD bits, const Bytes& data) {
    // A failed ASSERT in this function returns only from here; the calling test goes on and fails
    // at its own checks.
    HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, fmt{}, chunk{};
    riff.fccType = kWave;
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    fmt.ckid = kFmt;
    fmt.cksize = 18;
    ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), MMSYSERR_NOERROR);
    Bytes format = PcmFormat(rate, channels, bits);
    Put16(format, 0);  // no extra format bytes
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(format.data()), 18), 18);
    ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
    chunk.ckid = kData;
    ASSERT_EQ(mmioCreateChunk(h, &chunk, 0), MMSYSERR_NOERROR);
    // One second of sound: 44100 Hz, 2 channels, 16 bits give 176400 bytes. The buffer is changed
    // in the middle of the file, after the headers have been written.
    ASSERT_EQ(mmioSetBuffer(h, nullptr, LONG(rate * channels * bits / 8), 0), MMSYSERR_NOERROR);
    for (size_t at = 0; at < data.size(); at += 1000) {  // recorded buffers arrive in pieces
      LONG n = LONG(std::min<size_t>(1000, data.size() - at));
      ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(data.data() + at), n), n);
    }
    // The inner chunk is left first. The size of the form covers the data and its pad byte, so it
    // can be settled only when those are complete.
    ASSERT_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  }

  std::string dir_;
};

// ---------------------------------------------------------------------------
// Writing

TEST_F(MmioTest, WaveWriterPadsOddDataAndFixesSizesOnAscent) {
  // An empty chunk, a small odd one, a small even one and a large odd one. Only the odd sizes need
  // a pad byte.
  for (size_t n : {size_t(0), size_t(3), size_t(4), size_t(10001)}) {
    SCOPED_TRACE(n);
    std::string path = Path("w.wav");
    HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, fmt{}, data{};
    riff.fccType = kWave;
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    // The data of a form begins right after its id and size, at 8. The form type is already part
    // of that data, so writing goes on at 12.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_TRUE(riff.dwFlags & MMIO_DIRTY);
    EXPECT_EQ(Tell(h), 12);
    fmt.ckid = kFmt;
    fmt.cksize = 18;
    ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), MMSYSERR_NOERROR);
    Bytes format = PcmFormat(8000, 1, 8);
    Put16(format, 0);
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(format.data()), 18), 18);
    ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
    data.ckid = kData;
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), MMSYSERR_NOERROR);
    // 12 bytes of form header, 8 of format header, 18 of format and 8 of data header: 12 + 8 + 18
    // + 8 = 46.
    EXPECT_EQ(data.dwDataOffset, 46u);
    Bytes samples = Pattern(n);
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(samples.data()), LONG(n)), LONG(n));
    ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(data.cksize, n);
    EXPECT_FALSE(data.dwFlags & MMIO_DIRTY);
    // With 10001 samples this is 46 + 10001 + 1 = 10048, and the form's size field becomes 10040.
    size_t fileSize = 46 + n + n % 2;
    EXPECT_EQ(Tell(h), LONG(fileSize));
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.cksize, fileSize - 8);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    Bytes b = Load(path);
    ASSERT_EQ(b.size(), fileSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(b, 4), fileSize - 8);  // 42 for 3 bytes of samples: the pad byte is inside the form
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(b, 16), 18u);
    EXPECT_EQ(Bytes(b.begin() + 20, b.begin() + 38), format);
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 42), "data");
    // Read from the file itself, so this shows that the ascent corrected the size on disk and not
    // just in the structure.
    EXPECT_EQ(Get32(b, 42), n);  // the pad byte is not counted
    EXPECT_EQ(Bytes(b.begin() + 46, b.begin() + 46 + n), samples);
    if (n % 2) {
      EXPECT_EQ(b.back(), 0);
    }
  }
}

// Nests a chunk in a list in a form and leaves them from the inside out, since each size includes
// everything below it. The result is compared byte for byte with a file built by hand.
TEST_F(MmioTest, ListChunksNestAndGetTheirSizes) {
  std::string path = Path("list.riff");
  HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{}, list{}, name{};
  riff.fccType = kWave;
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
  ASSERT_EQ(mmioCreateChunk(h, &list, MMIO_CREATELIST), MMSYSERR_NOERROR);
  EXPECT_EQ(list.ckid, FOURCC_LIST);
  name.ckid = mmioFOURCC('I', 'N', 'A', 'M');
  name.cksize = 100;  // a wrong guess is corrected on ascent
  ASSERT_EQ(mmioCreateChunk(h, &name, 0), MMSYSERR_NOERROR);
  // The fifth byte is the terminating zero of the string. The odd length also forces a pad byte
  // inside the list.
  ASSERT_EQ(mmioWrite(h, "Tune", 5), 5);
  ASSERT_EQ(mmioAscend(h, &name, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &list, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

  // The name chunk takes 8 + 5 + 1 = 14 bytes, so the list size is 4 + 14 = 18 and the form size 4
  // + 26 = 30, 38 bytes in all.
  Bytes expected = Form("RIFF", "WAVE", {Form("LIST", "INFO", {Chunk("INAM", Bytes{'T', 'u', 'n', 'e', 0})})});
  EXPECT_EQ(Load(path), expected);
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(MmioTest, DescendFindsChunksInAnyOrderInsideTheForm) {
  Bytes samples{1, 2, 3};
  Bytes format = PcmFormat(22050, 2, 16);
  // The chunk headers start at 12 for "data", 24 for "LIST", 36 for "INAM" and 50 for "fmt ", and
  // the file ends at 74. The format comes last so that finding it means skipping the others.
  Bytes file = Form("RIFF", "WAVE",
                    {Chunk("data", samples), Form("LIST", "INFO", {Chunk("INAM", Bytes{'T', 'u', 'n', 'e', 0})}),
                     Chunk("fmt ", format)});
  std::string path = Store("order.wav", file);

  struct Config {
    const char* name;
    DWORD flags;
    LONG buffer;
  };
  // All three modes must give the same answers. The 16-byte buffer is far smaller than the file,
  // so it has to be refilled several times on the way through the chunks.
  for (const Config& c : {Config{"unbuffered", MMIO_READ, 0}, Config{"small buffer", MMIO_READ | MMIO_ALLOCBUF, 16},
                          Config{"default buffer", MMIO_READ | MMIO_ALLOCBUF, 0}}) {
    SCOPED_TRACE(c.name);
    MMIOINFO info{};
    info.cchBuffer = c.buffer;
    HMMIO h = mmioOpen(path.c_str(), &info, c.flags);
    ASSERT_NE(h, nullptr);

    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(Tell(h), 0);  // left where it was
    riff.fccType = kWave;
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    EXPECT_EQ(riff.cksize, file.size() - 8);
    EXPECT_EQ(riff.dwDataOffset, 8u);
    EXPECT_EQ(Tell(h), 12);  // past the form type

    MMCKINFO ck{};
    ck.ckid = kFmt;
    // Starts at 12 and has to step over the odd-sized data chunk with its pad byte and over the
    // whole list.
    ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.cksize, 16u);
    EXPECT_EQ(ck.fccType, 0u);
    Bytes got(16);
    ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(got.data()), 16), 16);
    EXPECT_EQ(got, format);
    // The format is the last chunk, so leaving it ends at the end of the file.
    ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Tell(h), LONG(file.size()));

    // A search runs forward from the current position only, so finding a chunk that lies earlier
    // needs a seek back to the first one, 8 + 4 = 12.
    ASSERT_EQ(mmioSeek(h, LONG(riff.dwDataOffset + 4), SEEK_SET), 12);
    MMCKINFO list{};
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioDescend(h, &list, &riff, MMIO_FINDLIST), MMSYSERR_NOERROR);
    EXPECT_EQ(list.ckid, FOURCC_LIST);
    EXPECT_EQ(Tell(h), LONG(list.dwDataOffset + 4));
    MMCKINFO inam{};
    ASSERT_EQ(mmioDescend(h, &inam, &list, 0), MMSYSERR_NOERROR);  // the chunk at the position
    EXPECT_EQ(inam.ckid, mmioFOURCC('I', 'N', 'A', 'M'));
    char name[5];
    ASSERT_EQ(mmioRead(h, name, 5), 5);
    EXPECT_STREQ(name, "Tune");
    // After the name the position is 49 and the list ends at 50. One byte cannot hold an 8-byte
    // chunk header.
    EXPECT_EQ(mmioDescend(h, &inam, &list, 0), MMIOERR_CHUNKNOTFOUND);  // only the pad byte is left
    ASSERT_EQ(mmioAscend(h, &inam, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &list, 0), MMSYSERR_NOERROR);
    // 32 + 18 = 50, where the format chunk begins.
    EXPECT_EQ(Tell(h), LONG(list.dwDataOffset + list.cksize));

    ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
    ck.ckid = mmioFOURCC('f', 'a', 'c', 't');
    EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    // The next search relies on this: it starts from here without another seek.
    EXPECT_EQ(Tell(h), 12);
    ck.ckid = kData;
    ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
    EXPECT_EQ(ck.cksize, 3u);
    // The first chunk header starts at 12 and takes 8 bytes.
    EXPECT_EQ(ck.dwDataOffset, 20u);
    got.assign(3, 0);
    ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(got.data()), 3), 3);
    EXPECT_EQ(got, samples);
    ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Tell(h), 24);  // past the pad byte
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  }
}

// Runs a table of damaged files through the same two steps, finding the form and then a chunk
// inside it. Each row gives the expected result of both steps, and the checks after them hold the
// chunk within its form and the file.
TEST_F(MmioTest, DescendCutsChunksThatOverrunTheirParentOrTheFile) {
  Bytes fmt = Chunk("fmt ", PcmFormat(8000, 1, 8));
  Bytes data = Chunk("data", Bytes{9, 9, 9, 9});
  // Writes just the 12 header bytes with whatever size is claimed, true or not.
  auto riffHeader = [](DWORD size) {
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, size);
    PutId(b, "WAVE");
    return b;
  };
  auto concat = [](std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  // Six bytes in all, two short of a chunk header.
  Bytes shortRiff = Text("RIFF");
  shortRiff.push_back(4);
  shortRiff.push_back(0);
  // Claims 1000 bytes but holds 16.
  Bytes hugeFmt = Chunk("fmt ", PcmFormat(8000, 1, 8), 1000);
  // Skipping it would lead to 20 + 0x7FFFFFF0 = 0x80000004, more than a LONG position can hold, so
  // the chunk behind it must count as not found.
  Bytes hugeJunk = Chunk("junk", Bytes{0, 0, 0, 0}, 0x7FFFFFF0);
  Bytes noPad = Chunk("data", Bytes{1, 2, 3}, -1, false);

  struct Case {
    const char* name;
    Bytes file;
    MMRESULT riff;    // finding the form
    FOURCC find;      // then this chunk inside it
    MMRESULT result;  // with this result
  };
  // Where the form itself is not found, the last two columns are unused. In the row for a chunk
  // overrunning the form's end, the form size is 4 + 24 + 10 = 38 and so ends at 46. The data
  // begins at 44, which leaves 2 of its 4 bytes inside the form.
  const Case cases[] = {
      {"empty file", {}, MMIOERR_CHUNKNOTFOUND, 0, 0},
      {"truncated header", shortRiff, MMIOERR_CHUNKNOTFOUND, 0, 0},
      {"form size below its type", concat({riffHeader(2)}), MMIOERR_CHUNKNOTFOUND, 0, 0},
      // A cut-off file is found with what is really there and reads as ending early.
      {"form larger than the file", concat({riffHeader(1000), fmt, data}), MMSYSERR_NOERROR, kData, MMSYSERR_NOERROR},
      {"chunk larger than the file", concat({riffHeader(DWORD(4 + hugeFmt.size())), hugeFmt}), MMSYSERR_NOERROR, kFmt,
       MMSYSERR_NOERROR},
      {"chunk too large to skip", concat({riffHeader(DWORD(4 + hugeJunk.size() + data.size())), hugeJunk, data}),
       MMSYSERR_NOERROR, kData, MMIOERR_CHUNKNOTFOUND},
      {"chunk behind the form's end", concat({riffHeader(DWORD(4 + fmt.size())), fmt, data}), MMSYSERR_NOERROR, kData,
       MMIOERR_CHUNKNOTFOUND},
      {"chunk overrunning the form's end", concat({riffHeader(DWORD(4 + fmt.size() + 10)), fmt, data}),
       MMSYSERR_NOERROR, kData, MMSYSERR_NOERROR},
      {"truncated chunk header", concat({riffHeader(4 + 6), Bytes{'d', 'a', 't', 'a', 0x10, 0}}), MMSYSERR_NOERROR,
       kData, MMIOERR_CHUNKNOTFOUND},
      {"last chunk without its pad byte", concat({riffHeader(DWORD(4 + fmt.size() + noPad.size())), fmt, noPad}),
       MMSYSERR_NOERROR, kData, MMSYSERR_NOERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Store("damaged.wav", c.file);
    // Damage has to be handled alike whether headers are read directly or through a buffer.
    for (DWORD flags : {MMIO_READ, MMIO_READ | MMIO_ALLOCBUF}) {
      HMMIO h = mmioOpen(path.c_str(), nullptr, flags);
      ASSERT_NE(h, nullptr);
      MMCKINFO riff{};
      riff.fccType = kWave;
      ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), c.riff);
      if (c.riff == MMSYSERR_NOERROR) {
        MMCKINFO ck{};
        ck.ckid = c.find;
        EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), c.result);
        if (c.result != MMSYSERR_NOERROR) {
          // A failed search goes back to where it began, here just past the form type.
          EXPECT_EQ(Tell(h), 12);
        } else {
          // Never more than the form and the file hold.
          EXPECT_LE(ck.dwDataOffset + ck.cksize, riff.dwDataOffset + riff.cksize);
          // For the form that claims 1000 bytes the file ends at 48: 12 of form header, 24 of
          // format chunk and 12 of data chunk.
          EXPECT_LE(ck.dwDataOffset + ck.cksize, (DWORD)c.file.size());
        }
      } else {
        // No form was entered, so the position is still the start of the file.
        EXPECT_EQ(Tell(h), 0);
      }
      EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    }
  }
}

// ---------------------------------------------------------------------------
// Reading, writing and seeking against a model of the file

TEST_F(MmioTest, ReadWriteAndSeekAgreeWithTheFileInEveryBufferMode) {
  struct Config {
    const char* name;
    DWORD flags;
    LONG buffer;
  };
  for (const Config& c : {Config{"unbuffered", 0, 0}, Config{"16-byte buffer", MMIO_ALLOCBUF, 16},
                          Config{"default buffer", MMIO_ALLOCBUF, 0}}) {
    SCOPED_TRACE(c.name);
    std::string path = Path("model.bin");
    MMIOINFO info{};
    info.cchBuffer = c.buffer;
    HMMIO h = mmioOpen(path.c_str(), &info, MMIO_CREATE | MMIO_READWRITE | c.flags);
    ASSERT_NE(h, nullptr);
    // What the file should contain, including bytes that may still sit in the buffer; pos is where
    // the next read or write should start.
    Bytes model;
    size_t pos = 0;
    // A fixed seed set inside the loop gives every run and every buffer mode the same sequence, so
    // a failing step can be repeated.
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so the lowest 8 are dropped.
      return (seed >> 8) % n;
    };
    for (int step = 0; step < 600; ++step) {
      SCOPED_TRACE(step);
      switch (rnd(5)) {
        case 0:
        case 1: {
          // The step number serves as seed, so writes at the same place usually differ and stale
          // data shows.
          Bytes b = Pattern(rnd(41), step);
          ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(b.data()), LONG(b.size())), LONG(b.size()));
          // When bytes are written past the end, the gap before them has to read as zeros, which
          // is what resize puts there.
          if (model.size() < pos + b.size()) model.resize(pos + b.size());
          std::copy(b.begin(), b.end(), model.begin() + long(pos));
          pos += b.size();
          break;
        }
        case 2: {
          size_t n = rnd(41);
          Bytes b(n);
          // At or past the end nothing is read. Testing this first also keeps the unsigned
          // subtraction from wrapping around.
          size_t expect = pos >= model.size() ? 0 : std::min(n, model.size() - pos);
          ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(b.data()), LONG(n)), LONG(expect));
          ASSERT_TRUE(std::equal(b.begin(), b.begin() + long(expect), model.begin() + long(pos)));
          pos += expect;
          break;
        }
        case 3: {
          int origin = int(rnd(3));
          // Up to 7 bytes past the end, which a seek has to accept.
          size_t target = rnd(uint32_t(model.size() + 8));  // sometimes past the end
          // Turns the target into an offset from the chosen origin: from position 10, target 4 by
          // SEEK_CUR is -6. The sum is signed so that it can go below zero.
          LONG base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? LONG(pos) : LONG(model.size());
          ASSERT_EQ(mmioSeek(h, LONG(target) - base, origin), LONG(target));
          pos = target;
          break;
        }
        // A flush, with or without MMIO_EMPTYBUF, must change neither the content nor the
        // position; later steps would show it.
        default: ASSERT_EQ(mmioFlush(h, rnd(2) ? MMIO_EMPTYBUF : 0), MMSYSERR_NOERROR); break;
      }
    }
    EXPECT_EQ(mmioSeek(h, 0, SEEK_END), LONG(model.size()));
    // Three seeks that must fail: a negative position, one byte before the start, and an origin
    // that does not exist.
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioSeek(h, -LONG(model.size()) - 1, SEEK_CUR), -1);
    EXPECT_EQ(mmioSeek(h, 0, 7), -1);
    EXPECT_EQ(Tell(h), LONG(model.size()));  // failed seeks leave the position
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    // After the close nothing may be left behind in a buffer.
    EXPECT_EQ(Load(path), model);
  }
}

TEST_F(MmioTest, SetBufferSwitchesBuffersWithoutLosingData) {
  std::string path = Path("switch.bin");
  HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(mmioWrite(h, "abc", 3), 3);
  // Goes from no buffer to a buffer of 4 bytes, and the next write of 7 is larger than that.
  ASSERT_EQ(mmioSetBuffer(h, nullptr, 4, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h, "defghij", 7), 7);
  // The file uses this memory directly, so it has to stay alive until the buffer is replaced again
  // below.
  char mine[8];
  ASSERT_EQ(mmioSetBuffer(h, mine, sizeof mine, 0), MMSYSERR_NOERROR);
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.pchBuffer, mine);
  EXPECT_FALSE(info.dwFlags & MMIO_ALLOCBUF);
  // 3 + 7 bytes came before, so the new buffer starts at 10. The bytes of the old one must have
  // been written out first.
  EXPECT_EQ(info.lBufOffset, 10);
  ASSERT_EQ(mmioWrite(h, "klm", 3), 3);
  // Size 0 turns buffering off. The three bytes still in the caller's array have to be written out
  // at this point.
  ASSERT_EQ(mmioSetBuffer(h, nullptr, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h, "n", 1), 1);
  EXPECT_EQ(mmioSetBuffer(h, nullptr, -1, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioSetBuffer(h, nullptr, 16, 1), MMSYSERR_INVALFLAG);
  // Fourteen letters and a terminating zero, which the string comparison needs.
  char back[15] = {};
  ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
  ASSERT_EQ(mmioRead(h, back, 14), 14);
  EXPECT_STREQ(back, "abcdefghijklmn");
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Load(path), Text("abcdefghijklmn"));
}

// ---------------------------------------------------------------------------
// Direct buffer access

TEST_F(MmioTest, DirectBufferReadsAdvanceToTheEndOfTheFile) {
  Bytes content = Pattern(1000);
  std::string path = Store("direct.bin", content);
  MMIOINFO open{};
  open.cchBuffer = 64;
  HMMIO h = mmioOpen(path.c_str(), &open, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  Bytes got(10);
  ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(got.data()), 10), 10);  // plain reads and direct access mix

  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.cchBuffer, 64);
  EXPECT_TRUE(info.dwFlags & MMIO_ALLOCBUF);
  EXPECT_EQ(info.pchEndWrite, info.pchBuffer + 64);
  // The 10 bytes came out of a buffer filled from the start of the file, so the buffer's own
  // offset is still 0 and only pchNext has moved.
  EXPECT_EQ(info.lBufOffset, 0);
  for (;;) {
    // Equal pointers mean the buffer is used up. If they are still equal after mmioAdvance, there
    // was nothing left to load. The 1000 bytes make 15 full buffers of 64 and a last one of 40.
    if (info.pchNext == info.pchEndRead) {
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
      if (info.pchNext == info.pchEndRead) break;  // the end of the file
    }
    got.push_back(BYTE(*info.pchNext++));
  }
  // The reads moved only the pchNext of this copy. Handing it back lets the file's own position
  // catch up, which the checks below depend on.
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(got, content);
  EXPECT_EQ(Tell(h), 1000);
  EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(got.data()), 1), 0);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

TEST_F(MmioTest, DirectBufferWritesReachTheFile) {
  std::string path = Path("direct.bin");
  MMIOINFO open{};
  open.cchBuffer = 64;
  HMMIO h = mmioOpen(path.c_str(), &open, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  Bytes expected = Pattern(315);
  ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(expected.data()), 10), 10);

  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_TRUE(info.dwFlags & MMIO_DIRTY);                           // the 10 bytes are still in the buffer
  EXPECT_EQ(mmioAdvance(h, &info, MMIO_READ), MMIOERR_CANNOTREAD);  // a write-only file
  // Starts at 10 because mmioWrite has already put the first ten bytes in the buffer.
  for (size_t i = 10; i < 310; ++i) {
    if (info.pchNext == info.pchEndWrite) {
      // The flag tells mmioAdvance that the buffer holds bytes to be written before it is used
      // again. This happens at 64, 128, 192 and 256, so the next buffer starts at i.
      info.dwFlags |= MMIO_DIRTY;
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
      EXPECT_EQ(info.lBufOffset, LONG(i));
    }
    *info.pchNext++ = char(expected[i]);
  }
  // The last 310 - 256 = 54 bytes do not fill a buffer, so no mmioAdvance covers them; they are
  // announced through mmioSetInfo.
  info.dwFlags |= MMIO_DIRTY;
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Tell(h), 310);
  ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(expected.data() + 310), 5), 5);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Load(path), expected);
}

TEST_F(MmioTest, SetInfoKeepsPendingBytesAndRefusesForeignPointers) {
  std::string path = Path("info.bin");
  HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(mmioWrite(h, "hello", 5), 5);
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);

  // Each bad record is a fresh copy of the valid one, so only the change made to it can cause the
  // refusal.
  MMIOINFO bad = info;
  // pchEndWrite itself is allowed, as it stands for a full buffer; one byte further is outside.
  bad.pchNext = info.pchEndWrite + 1;
  EXPECT_EQ(mmioSetInfo(h, &bad, 0), MMSYSERR_INVALPARAM);
  bad = info;
  bad.pchNext = info.pchBuffer - 1;
  EXPECT_EQ(mmioSetInfo(h, &bad, 0), MMSYSERR_INVALPARAM);
  bad = info;
  bad.dwFlags &= ~MMIO_DIRTY;
  bad.pchNext = info.pchEndRead + 3;  // past the valid bytes without writing them
  EXPECT_EQ(mmioSetInfo(h, &bad, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioSetInfo(h, nullptr, 0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(mmioSetInfo(h, &info, 1), MMSYSERR_INVALFLAG);

  // Forgetting MMIO_DIRTY does not drop bytes that mmioWrite left in the buffer.
  info.dwFlags &= ~MMIO_DIRTY;
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);

  // A buffer that has been replaced is no longer the file's.
  ASSERT_EQ(mmioSetBuffer(h, nullptr, 32, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_INVALPARAM);
  // The old pointers are refused by mmioAdvance too, since they refer to the buffer that was
  // replaced.
  EXPECT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_INVALPARAM);
  // The bad flag is reported even though there is no record to check.
  EXPECT_EQ(mmioAdvance(h, nullptr, 4), MMSYSERR_INVALFLAG);

  ASSERT_EQ(mmioSetBuffer(h, nullptr, 0, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(info.pchBuffer, nullptr);
  // Without a buffer the position is the place on disk, just after the five bytes.
  EXPECT_EQ(info.lDiskOffset, 5);
  EXPECT_EQ(mmioAdvance(h, &info, MMIO_READ), MMIOERR_UNBUFFERED);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(Load(path), Text("hello"));
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(MmioTest, OpenResolvesNamesAndReportsWhyItFailed) {
  std::filesystem::create_directory(Path("Waves"));
  std::string path = Store("Waves/Take.wav", Text("0123456789"));

  // Existence test: opens nothing, and its result is not a handle.
  HMMIO yes = mmioOpen(path.c_str(), nullptr, MMIO_EXIST);
  EXPECT_NE(yes, nullptr);
  EXPECT_EQ(mmioClose(yes, 0), MMSYSERR_INVALHANDLE);
  // Uses a backslash and different case in both the folder and the file name; the stored file must
  // still be found.
  std::string otherCase = dir_ + "\\WAVES\\take.WAV";
  EXPECT_NE(mmioOpen(otherCase.c_str(), nullptr, MMIO_EXIST), nullptr);
  MMIOINFO info{};
  EXPECT_EQ(mmioOpen(Path("Waves/none.wav").c_str(), &info, MMIO_EXIST), nullptr);
  EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_FILENOTFOUND));
  EXPECT_EQ(mmioOpen(Path("Waves").c_str(), nullptr, MMIO_EXIST), nullptr);  // a folder is not a file
  EXPECT_EQ(mmioOpen(nullptr, nullptr, MMIO_EXIST), nullptr);

  HMMIO h = mmioOpen(otherCase.c_str(), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  char b[4] = {};
  EXPECT_EQ(mmioRead(h, b, 3), 3);
  EXPECT_STREQ(b, "012");
  EXPECT_EQ(mmioWrite(h, "x", 1), -1);  // opened for reading
  MMCKINFO ck{};
  EXPECT_EQ(mmioCreateChunk(h, &ck, 0), MMIOERR_CANNOTWRITE);
  // A dirty chunk asks mmioAscend to correct the size in the file, which a file opened for reading
  // cannot do.
  ck.dwFlags = MMIO_DIRTY;
  ck.dwDataOffset = 8;
  EXPECT_EQ(mmioAscend(h, &ck, 0), MMIOERR_CANNOTWRITE);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

  // A new file goes into the folder that exists under another case.
  std::string created = dir_ + "\\waves\\New.wav";
  h = mmioOpen(created.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmioRead(h, b, 1), -1);  // opened for writing only
  EXPECT_EQ(mmioDescend(h, &ck, nullptr, 0), MMIOERR_CANNOTREAD);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  // Checks the folder's real spelling, so a second folder named "waves" would not pass.
  EXPECT_TRUE(std::filesystem::exists(Path("Waves/New.wav")));

  // Creating an existing file empties it.
  h = mmioOpen(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 0);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

  struct Bad {
    const char* name;
    std::string path;
    DWORD flags;
    FOURCC proc;
    UINT error;
  };
  // MMIO_RWMODE is the mask over the access bits and not a mode of its own, so passing it as one
  // is an error.
  const Bad bad[] = {
      {"missing file", Path("Waves/none.wav"), MMIO_READ, 0, MMIOERR_FILENOTFOUND},
      {"missing folder", Path("nowhere/none.wav"), MMIO_CREATE | MMIO_WRITE, 0, MMIOERR_PATHNOTFOUND},
      {"a folder", Path("Waves"), MMIO_READ, 0, MMIOERR_CANNOTOPEN},
      {"empty name", "", MMIO_READ, 0, MMIOERR_FILENOTFOUND},
      {"no such access mode", path, MMIO_RWMODE, 0, MMSYSERR_INVALFLAG},
      {"unknown flag", path, 0x08000000u, 0, MMSYSERR_INVALFLAG},
      {"memory file", path, MMIO_READ, FOURCC_MEM, MMSYSERR_NOTSUPPORTED},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    MMIOINFO i{};
    i.fccIOProc = c.proc;
    EXPECT_EQ(mmioOpen(c.path.c_str(), &i, c.flags), nullptr);
    // The null handle only says that opening failed; the reason comes back in the record.
    EXPECT_EQ(i.wErrorRet, c.error);
  }

  // Deleting.
  EXPECT_NE(mmioOpen(otherCase.c_str(), nullptr, MMIO_DELETE), nullptr);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Cleared so that the error checked below cannot be left over from an earlier call.
  info = MMIOINFO{};
  EXPECT_EQ(mmioOpen(path.c_str(), &info, MMIO_DELETE), nullptr);
  EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_FILENOTFOUND));
}

// The RIFF MIDI reader opens the parser on a descriptor that is already open,
// finds the data chunk and closes the parser without closing the descriptor.
TEST_F(MmioTest, OpensOnAnOpenDescriptorAndLeavesItOpen) {
  Bytes midi = Text("MThd");
  // Stored lowest byte first, this becomes 00 00 00 06, the big-endian length 6 that a MIDI header
  // carries.
  Put32(midi, 0x06000000);
  Bytes file = Form("RIFF", "RMID", {Chunk("data", midi)});
  std::string path = Store("song.rmi", file);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Any place other than the start will do: it shows that opening takes over the descriptor's
  // position and does not rewind.
  ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);

  MMIOINFO info{};
  info.fccIOProc = FOURCC_DOS;
  // With no file name, the descriptor is passed in the first info word.
  info.adwInfo[0] = DWORD(fd);
  HMMIO h = mmioOpen(nullptr, &info, MMIO_READ);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Tell(h), 7);  // where the descriptor was
  ASSERT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
  MMCKINFO riff{}, data{};
  riff.fccType = mmioFOURCC('R', 'M', 'I', 'D');
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioSeek(h, LONG(riff.dwDataOffset + 4), SEEK_SET), 12);
  data.ckid = kData;
  ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // Opened without MMIO_ALLOCBUF, so nothing is read ahead and the descriptor stands exactly at
  // the data. A buffer would have moved it further.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), off_t(data.dwDataOffset));  // the caller reads on from here
  ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioClose(h, MMIO_FHOPEN), MMSYSERR_NOERROR);

  // fcntl succeeds only on an open descriptor, so this proves that MMIO_FHOPEN kept it open.
  ASSERT_GE(::fcntl(fd, F_GETFD), 0);
  ASSERT_EQ(::lseek(fd, off_t(data.dwDataOffset), SEEK_SET), off_t(data.dwDataOffset));
  char magic[5] = {};
  EXPECT_EQ(::read(fd, magic, 4), 4);
  EXPECT_STREQ(magic, "MThd");
  ::close(fd);

  // Makes a descriptor number that is no longer valid. Nothing may open a file before it is used
  // below, or the number could be taken again.
  int closed = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(closed, 0);
  ::close(closed);
  info = MMIOINFO{};
  info.adwInfo[0] = DWORD(closed);
  EXPECT_EQ(mmioOpen(nullptr, &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_CANNOTOPEN));
}

TEST_F(MmioTest, BadHandlesAreRefused) {
  HMMIO closed = mmioOpen(Path("c.bin").c_str(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(mmioClose(closed, 0), MMSYSERR_NOERROR);
  // Null, a tiny value, a handle that used to be valid and an arbitrary address: each has to be
  // recognised without being followed as a pointer.
  const HMMIO handles[] = {nullptr, reinterpret_cast<HMMIO>(uintptr_t(1)), closed,
                           reinterpret_cast<HMMIO>(uintptr_t(0xDEADBEEF0))};
  for (HMMIO h : handles) {
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
    char b[4];
    MMIOINFO info{};
    MMCKINFO ck{};
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_INVALHANDLE);
    // Functions that return a count or a position report the bad handle as -1, the others as
    // MMSYSERR_INVALHANDLE.
    EXPECT_EQ(mmioRead(h, b, 4), -1);
    EXPECT_EQ(mmioWrite(h, b, 4), -1);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), -1);
    EXPECT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioSetBuffer(h, nullptr, 64, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioFlush(h, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioDescend(h, &ck, nullptr, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioCreateChunk(h, &ck, 0), MMSYSERR_INVALHANDLE);
  }
}

// The first character goes in the lowest byte, so 'R' (0x52) ends 0x46464952. Short strings are
// filled up with spaces, long ones cut to four characters, and null gives 0.
TEST(MmioFourcc, CodesFromCharactersAndStrings) {
  EXPECT_EQ(FOURCC_RIFF, 0x46464952u);
  EXPECT_EQ(mmioFOURCC('W', 'A', 'V', 'E'), 0x45564157u);
  EXPECT_EQ(mmioStringToFOURCC("wave", MMIO_TOUPPER), mmioFOURCC('W', 'A', 'V', 'E'));
  EXPECT_EQ(mmioStringToFOURCC("wave", 0), mmioFOURCC('w', 'a', 'v', 'e'));
  EXPECT_EQ(mmioStringToFOURCC("fmt", 0), kFmt);
  EXPECT_EQ(mmioStringToFOURCC("", 0), mmioFOURCC(' ', ' ', ' ', ' '));
  EXPECT_EQ(mmioStringToFOURCC("toolong", 0), mmioFOURCC('t', 'o', 'o', 'l'));
  EXPECT_EQ(mmioStringToFOURCC(nullptr, 0), 0u);
}

// ---------------------------------------------------------------------------
// Cross-check with sox

bool SoxInstalled() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

// Returns what the command printed, without line ends at the end. The exit status is dropped and a
// failed start also gives an empty string, so callers judge by the text.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST_F(MmioTest, SoxReadsWavesWrittenHere) {
  if (!SoxInstalled()) GTEST_SKIP() << "sox is not installed";
  struct Case {
    DWORD rate;
    WORD channels;
    WORD bits;
    size_t frames;
  };
  // 4410 frames of 4 bytes make 17640 bytes, while 1001 frames of 1 byte are odd and need a pad
  // byte, which sox must not take for a sample.
  for (const Case& c : {Case{44100, 2, 16, 4410}, Case{11025, 1, 8, 1001}}) {
    SCOPED_TRACE(c.bits);
    std::string path = Path("here.wav");
    Bytes data = Pattern(c.frames * c.channels * c.bits / 8, c.bits);
    WriteWave(path, c.rate, c.channels, c.bits, data);
    std::string q = "'" + path + "'";
    EXPECT_EQ(Shell("soxi -r " + q + " 2>&1"), std::to_string(c.rate));
    EXPECT_EQ(Shell("soxi -c " + q + " 2>&1"), std::to_string(c.channels));
    EXPECT_EQ(Shell("soxi -b " + q + " 2>&1"), std::to_string(c.bits));
    // soxi counts samples per channel, so the stereo file also answers with its number of frames.
    EXPECT_EQ(Shell("soxi -s " + q + " 2>&1"), std::to_string(c.frames));
    // The samples come out of sox as they went in.
    std::string raw = Path("here.raw");
    // Error output is merged in and -V1 limits it to failures, so an empty answer means that sox
    // had nothing to complain about.
    ASSERT_EQ(Shell("sox -V1 " + q + " -t raw '" + raw + "' 2>&1"), "");
    EXPECT_EQ(Load(raw), data);
  }
}

TEST_F(MmioTest, ReadsWavesWrittenBySox) {
  if (!SoxInstalled()) GTEST_SKIP() << "sox is not installed";
  std::string path = Path("sine.wav");
  std::string raw = Path("sine.raw");
  ASSERT_EQ(Shell("sox -V1 -n -r 22050 -c 1 -b 16 '" + path + "' synth 0.1 sine 440 2>&1"), "");
  ASSERT_EQ(Shell("sox -V1 '" + path + "' -t raw '" + raw + "' 2>&1"), "");
  long samples = std::atol(Shell("soxi -s '" + path + "'").c_str());
  // 0.1 seconds at 22050 Hz.
  EXPECT_EQ(samples, 2205);

  HMMIO h = mmioOpen(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{}, ck{};
  riff.fccType = kWave;
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  ck.ckid = kFmt;
  ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  // Only the first 16 bytes are compared, so a longer format chunk is accepted too.
  ASSERT_GE(ck.cksize, 16u);
  Bytes format(16);
  ASSERT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(format.data()), 16), 16);
  EXPECT_EQ(Get16(format, 2), 1);       // channels
  EXPECT_EQ(Get32(format, 4), 22050u);  // samples per second
  EXPECT_EQ(Get32(format, 8), 44100u);  // bytes per second
  EXPECT_EQ(Get16(format, 12), 2);      // block alignment
  EXPECT_EQ(Get16(format, 14), 16);     // bits per sample
  ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);

  // Back to the first chunk, so that the data is found wherever it lies in the form.
  ASSERT_EQ(mmioSeek(h, LONG(riff.dwDataOffset + 4), SEEK_SET), LONG(riff.dwDataOffset + 4));
  ck.ckid = kData;
  ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
  EXPECT_EQ(ck.cksize, DWORD(samples * 2));
  // Read the samples straight out of the buffer, as the wave reader does.
  Bytes got;
  MMIOINFO info{};
  ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
  // Runs until the size of the chunk is reached and not to the end of the file, so anything behind
  // the data is left alone.
  while (got.size() < ck.cksize) {
    if (info.pchNext == info.pchEndRead) {
      ASSERT_EQ(mmioAdvance(h, &info, MMIO_READ), MMSYSERR_NOERROR);
      // No new bytes here would mean that the file ended before the chunk did; without this check
      // the loop would never finish.
      ASSERT_NE(info.pchNext, info.pchEndRead);
    }
    // Takes what the buffer holds, but no more than the chunk still lacks.
    size_t n = std::min<size_t>(size_t(info.pchEndRead - info.pchNext), ck.cksize - got.size());
    got.insert(got.end(), info.pchNext, info.pchNext + n);
    info.pchNext += n;
  }
  ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(got, Load(raw));
}

}  // namespace

}  // namespace mmio_test
