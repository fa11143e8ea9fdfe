/*
 * Checks that saving through PfSideFile replaces a file only on Commit, and keeps its mode, its
 * owner and links that lead to it. The fixture gives each test a fresh folder; Save runs the whole
 * sequence of open, write and commit, and Entries reveals leftover side files. Results are 0 or an
 * errno value.
 */
#include "platform/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "pf_replace_XXXXXX";
    // mkdtemp writes the final name into the string's own buffer, so pattern afterwards holds the
    // real folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static void Make(const std::string& path, const std::string& content, mode_t mode) {
    // The stream is closed before chmod runs, and chmod sets the exact mode whatever the umask is.
    std::ofstream(path) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  static std::string Content(const std::string& path) {
    std::ostringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
  }
  // Returns 0 or the errno of the step that failed. After a short or failed write it returns
  // without Commit, so the destructor discards the new content.
  static int Save(const std::string& path, const std::string& content) {
    PfSideFile out(path.c_str());
    if (out.fd() < 0) return out.error();
    if (::write(out.fd(), content.data(), content.size()) != (ssize_t)content.size()) return errno;
    return out.Commit();
  }
  // Counts hidden files and links too, but does not descend into subfolders.
  size_t Entries() const {
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
  }

  std::string dir;
};

TEST_F(ReplaceTest, ReplacedFileKeepsItsModeAndOwner) {
  const std::string file = dir + "/private.dat";
  Make(file, "old", 0600);
  // Only root can give a file to another user, so the owner is checked only when the test runs as
  // root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(Save(file, "new"), 0);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Content(file), "new");
  EXPECT_EQ(Entries(), 1u);  // no hidden file left beside it
}

TEST_F(ReplaceTest, NewFileTakesTheUmask) {
  // A new file starts from 0666, and 0666 without the bits of 027 is 0640. The umask belongs to
  // the process, so it is restored before an assertion can leave the test.
  const mode_t mask = ::umask(027);
  const int rc = Save(dir + "/fresh.dat", "x");
  ::umask(mask);
  ASSERT_EQ(rc, 0);
  struct stat st;
  ASSERT_EQ(::stat((dir + "/fresh.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ReplaceTest, LinksAreWrittenThrough) {
  std::filesystem::create_directory(dir + "/store");
  Make(dir + "/store/real.dat", "old", 0640);
  // An absolute link, a relative one, and a chain of both.
  ASSERT_EQ(::symlink((dir + "/store/real.dat").c_str(), (dir + "/abs.dat").c_str()), 0);
  // A relative target counts from the folder that holds the link, not from the current directory.
  ASSERT_EQ(::symlink("store/real.dat", (dir + "/rel.dat").c_str()), 0);
  ASSERT_EQ(::symlink("abs.dat", (dir + "/chain.dat").c_str()), 0);
  for (const char* link : {"abs.dat", "rel.dat", "chain.dat"}) {
    SCOPED_TRACE(link);
    const std::string path = dir + "/" + link;
    // The link's own name is the content, so text left by the previous pass cannot satisfy the
    // check.
    ASSERT_EQ(Save(path, link), 0);
    struct stat st;
    // lstat looks at the link itself and shows that it was not replaced by a plain file; the later
    // stat checks the file behind it.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Content(dir + "/store/real.dat"), link);
    ASSERT_EQ(::stat((dir + "/store/real.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // A link to a file not made yet makes it.
  ASSERT_EQ(::symlink("store/later.dat", (dir + "/later.dat").c_str()), 0);
  ASSERT_EQ(Save(dir + "/later.dat", "made"), 0);
  EXPECT_EQ(Content(dir + "/store/later.dat"), "made");
  // A loop is refused and leaves nothing behind.
  ASSERT_EQ(::symlink("loop2", (dir + "/loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", (dir + "/loop2").c_str()), 0);
  // The two links point at each other; the count is taken after making them, so only a leftover
  // side file could change it.
  const size_t before = Entries();
  EXPECT_EQ(Save(dir + "/loop1", "x"), ELOOP);
  EXPECT_EQ(Entries(), before);
}

TEST_F(ReplaceTest, UncommittedWriteLeavesTheTargetAlone) {
  const std::string file = dir + "/keep.dat";
  Make(file, "old", 0644);
  {
    // The block ends without Commit, so the destructor has to remove the half-written side file.
    PfSideFile out(file.c_str());
    ASSERT_GE(out.fd(), 0);
    ASSERT_EQ(::write(out.fd(), "half", 4), 4);
  }
  EXPECT_EQ(Content(file), "old");
  EXPECT_EQ(Entries(), 1u);
  // A folder that does not exist reports why.
  EXPECT_EQ(Save(dir + "/none/x.dat", "x"), ENOENT);
}

}  // namespace
