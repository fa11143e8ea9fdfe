/*
 * Tests the in-memory file and the disk file against the same expectations: positions, short
 * reads, length changes and the cause reported on failure. The disk tests share a fixture that
 * gives each one a fresh temporary folder with a subfolder "Sub", plus helpers that write and read
 * back whole files. FileCause turns a thrown file exception into a number, so that failures can be
 * compared like other results.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"

namespace {

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pf_file_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable string, and pattern holds the real
    // folder name afterwards. If it fails, the assertion leaves SetUp and gtest skips the test
    // body.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    std::filesystem::create_directory(m_dir + "/Sub");
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  void Make(const std::string& path, const std::string& content) {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.Write(content.data(), (UINT)content.size());
    f.Close();
  }
  std::string Content(const std::string& path) {
    CFile f(path.c_str(), CFile::modeRead);
    std::string s((size_t)f.GetLength(), '\0');
    // Asks for the full length and expects all of it, so a short read fails here and not as a
    // puzzling content mismatch.
    EXPECT_EQ(f.Read(s.data(), (UINT)s.size()), s.size());
    return s;
  }

  std::string m_dir;
};

// Returns the cause, or -1 when nothing was thrown. The cause is copied out before Delete, since
// the exception object can't be read after that.
template <class F>
int FileCause(F f) {
  try {
    f();
  } catch (CFileException* e) {
    int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

}  // namespace

TEST(MemFile, SeekGrowLengthAndGaps) {
  CMemFile f(16);
  f.Write("hello", 5);
  EXPECT_EQ(f.GetLength(), 5u);
  EXPECT_EQ(f.GetPosition(), 5u);
  EXPECT_EQ(f.Seek(-2, CFile::current), 3u);
  char buf[64] = {};
  // Asking for 64 bytes with two left returns 2 and is no error; at the end the next read returns
  // 0. The zeroed buffer supplies the terminator for the comparison.
  EXPECT_EQ(f.Read(buf, sizeof buf), 2u);
  EXPECT_STREQ(buf, "lo");
  EXPECT_EQ(f.Read(buf, sizeof buf), 0u);

  // Past the end: the gap reads as zeros once something is written after it.
  EXPECT_EQ(f.Seek(40, CFile::begin), 40u);
  // Seeking alone doesn't lengthen the file. Only the write at 40 does, to 41, and bytes 5 to 39
  // become the gap.
  EXPECT_EQ(f.GetLength(), 5u);
  f.Write("!", 1);
  EXPECT_EQ(f.GetLength(), 41u);
  f.SeekToBegin();
  char all[41];
  EXPECT_EQ(f.Read(all, sizeof all), 41u);
  for (int i = 5; i < 40; i++) EXPECT_EQ(all[i], 0) << i;
  EXPECT_EQ(all[40], '!');

  // Cutting the file also pulls the position back, from 41 to the new end. Growing it to 4 again
  // must give zeros at offsets 2 and 3, not the "ll" that was there before.
  f.SetLength(2);
  EXPECT_EQ(f.GetLength(), 2u);
  EXPECT_EQ(f.GetPosition(), 2u);
  f.SetLength(4);
  f.SeekToBegin();
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(std::memcmp(buf, "he\0\0", 4), 0);
  EXPECT_EQ(f.SeekToEnd(), 4u);

  // From length 4 this would land at -1. The seek is refused and the position stays at 4.
  EXPECT_EQ(FileCause([&] { f.Seek(-5, CFile::end); }), CFileException::badSeek);
  EXPECT_EQ(f.GetPosition(), 4u);

  // Read before Detach, which leaves the file empty. The block then belongs to the caller, who
  // releases it with free.
  ULONGLONG length = f.GetLength();
  BYTE* block = f.Detach();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "he", 2), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(f.GetLength(), 0u);
  std::free(block);
}

TEST(MemFile, AttachedBlockIsUsedInPlace) {
  BYTE block[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  CMemFile f(block, sizeof block);
  EXPECT_EQ(f.GetLength(), 8u);
  block[0] = 'A';  // no copy: the file sees the caller's bytes
  char c;
  EXPECT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'A');
  // The one-byte read left the position at 1, so the write lands in block[1] and block[2].
  f.Write("XY", 2);
  EXPECT_EQ(block[1], 'X');
  EXPECT_EQ(block[2], 'Y');

  // A fixed block cannot grow.
  f.SeekToEnd();
  try {
    f.Write("z", 1);
    ADD_FAILURE() << "no exception";
  } catch (CMemoryException* e) {
    e->Delete();
  }
  EXPECT_EQ(f.GetLength(), 8u);
  // The caller gets its own block back; it is a local array, so it must not be freed.
  EXPECT_EQ(f.Detach(), block);

  // With a grow step the block is only the first storage (malloc'd) and the file starts empty.
  BYTE* heap = (BYTE*)std::malloc(4);
  f.Attach(heap, 4, 4);
  EXPECT_EQ(f.GetLength(), 0u);
  // Ten bytes don't fit in the first four, so the storage has to grow and may move. From here on
  // heap may be stale, and only the pointer from Detach is freed.
  f.Write("0123456789", 10);
  EXPECT_EQ(f.GetLength(), 10u);
  BYTE* grown = f.Detach();
  EXPECT_EQ(std::memcmp(grown, "0123456789", 10), 0);
  std::free(grown);
}

TEST_F(FileTest, BothSeparatorsAndNamesWithoutRegardToCase) {
  Make(m_dir + "/Sub/File.TXT", "content");
  std::string windowsStyle = m_dir + "\\sub\\FILE.txt";
  CFile f;
  CFileException error;
  ASSERT_TRUE(f.Open(windowsStyle.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error));
  // The names reported are those on disk, not the spelling passed to Open.
  EXPECT_STREQ(f.GetFileName(), "File.TXT");
  EXPECT_STREQ(f.GetFileTitle(), "File");
  EXPECT_EQ(f.GetFilePath().str(), std::filesystem::path(m_dir + "/Sub/File.TXT").lexically_normal().string());
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 7u);
  EXPECT_STREQ(buf, "content");
  f.Close();

  // A new file in a folder written with other case lands in that folder.
  Make(m_dir + "/SUB/new.dat", "x");
  EXPECT_TRUE(std::filesystem::exists(m_dir + "/Sub/new.dat"));

  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus((m_dir + "\\SUB\\file.txt").c_str(), status));
  EXPECT_EQ(status.m_size, 7u);
  EXPECT_EQ(status.m_attribute & CFile::directory, 0);
  EXPECT_STREQ(status.m_szFullName, (m_dir + "/Sub/File.TXT").c_str());
  ASSERT_TRUE(CFile::GetStatus((m_dir + "/sub").c_str(), status));
  EXPECT_NE(status.m_attribute & CFile::directory, 0);
  EXPECT_FALSE(CFile::GetStatus((m_dir + "/nothing").c_str(), status));
}

TEST_F(FileTest, ReadWriteSeekAndLength) {
  std::string path = m_dir + "/data.bin";
  CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
  f.Write("0123456789", 10);
  EXPECT_EQ(f.GetLength(), 10u);
  EXPECT_EQ(f.GetPosition(), 10u);
  EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
  char buf[8] = {};
  // Only four bytes follow offset 6, so a read of 8 returns 4.
  EXPECT_EQ(f.Read(buf, 8), 4u);
  EXPECT_STREQ(buf, "6789");
  f.SeekToBegin();
  EXPECT_EQ(f.Seek(3, CFile::current), 3u);
  f.SetLength(5);
  EXPECT_EQ(f.GetLength(), 5u);
  EXPECT_EQ(FileCause([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
  CFileStatus status;
  ASSERT_TRUE(f.GetStatus(status));
  EXPECT_EQ(status.m_size, 5u);
  f.Flush();
  f.Close();
  // Reads the file again by name after Close, to check what reached the disk: the cut to five
  // bytes.
  EXPECT_EQ(Content(path), "01234");

  // Opening without truncating keeps the content; creating truncates.
  CFile keep(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
  EXPECT_EQ(keep.GetLength(), 5u);
  keep.Close();
  CFile trunc(path.c_str(), CFile::modeCreate | CFile::modeWrite);
  EXPECT_EQ(trunc.GetLength(), 0u);
}

TEST_F(FileTest, FailuresReportTheirCause) {
  CFile f;
  CFileException error;
  std::string missing = m_dir + "/none.txt";
  EXPECT_FALSE(f.Open(missing.c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_lOsError, ENOENT);
  EXPECT_STREQ(error.m_strFileName, missing.c_str());
  // A folder exists but is no file to read. POSIX lets a folder be opened read-only, so this has
  // to be reported as a failure explicitly.
  EXPECT_FALSE(f.Open((m_dir + "/Sub").c_str(), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  // A missing parent folder gives the same cause as a missing file.
  EXPECT_FALSE(f.Open((m_dir + "/nofolder/x.txt").c_str(), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);

  EXPECT_EQ(FileCause([&] { CFile thrown(missing.c_str(), CFile::modeRead); }), CFileException::fileNotFound);
  EXPECT_EQ(FileCause([&] {
              char c;
              // Every Open on f above failed, so it has no file behind it.
              f.Read(&c, 1);
            }),
            CFileException::invalidFile);

  // Remove and Rename, with the same name rules; an existing target is not replaced.
  Make(m_dir + "/a.txt", "a");
  Make(m_dir + "/b.txt", "b");
  // The POSIX rename call would silently replace b.txt; here the existing target is refused and
  // its content stays.
  EXPECT_EQ(FileCause([&] { CFile::Rename((m_dir + "/A.TXT").c_str(), (m_dir + "/b.txt").c_str()); }),
            CFileException::accessDenied);
  EXPECT_EQ(Content(m_dir + "/b.txt"), "b");
  CFile::Rename((m_dir + "\\A.TXT").c_str(), (m_dir + "/c.txt").c_str());
  EXPECT_EQ(Content(m_dir + "/c.txt"), "a");
  CFile::Remove((m_dir + "\\C.txt").c_str());
  EXPECT_FALSE(std::filesystem::exists(m_dir + "/c.txt"));
  // The file is already gone, so a second removal reports an error instead of passing quietly.
  EXPECT_EQ(FileCause([&] { CFile::Remove((m_dir + "/c.txt").c_str()); }), CFileException::fileNotFound);
}
