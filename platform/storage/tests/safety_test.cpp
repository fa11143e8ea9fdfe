// A commit never leaves a damaged file: a process killed at any moment of its
// saves leaves either the old or the new document. Files the user may not
// write are refused for writing the way the document code expects.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "test_util.h"

using namespace stgtest;

namespace {

// Generation k of the document: a "Contents" stream of k's size, every byte k.
std::vector<uint8_t> Generation(uint32_t k) { return std::vector<uint8_t>(150000 + 997 * (k % 50), uint8_t(k)); }

// Saves generation after generation, telling the parent before each commit.
[[noreturn]] void SaveForever(const std::string& path, uint32_t first, int pipeOut) {
  for (uint32_t k = first;; ++k) {
    Ptr<IStorage> root;
    if (FAILED(StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root))) _exit(3);
    if (FAILED(PutStream(root.get(), "Contents", Generation(k)))) _exit(4);
    char c = 1;
    if (::write(pipeOut, &c, 1) != 1) _exit(5);
    if (FAILED(root->Commit(STGC_DEFAULT))) _exit(6);
  }
}

// The generation the file holds, or -1 when it is not a whole document.
int64_t GenerationOnDisk(const std::string& path) {
  Ptr<IStorage> root;
  if (FAILED(StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root))) return -1;
  std::vector<uint8_t> data;
  if (FAILED(GetStream(root.get(), "Contents", data)) || data.empty()) return -1;
  for (uint32_t k = data[0]; k < 256 * 64; k += 256)
    if (Generation(k) == data) return k;
  return -1;
}

// The hidden temporary files in the folder.
std::vector<std::string> Temporaries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    std::string n = e.path().filename().string();
    if (n[0] == '.' && n.size() > 4 && n.substr(n.size() - 4) == ".tmp") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The pid of a process that has ended.
pid_t EndedPid() {
  pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(Safety, KilledWhileSavingLeavesAWholeDocument) {
  TempDir dir;
  std::string path = dir.File("doc.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Generation(0)));
    ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  }
  std::mt19937 rng(77);
  uint32_t next = 1;
  int finished = 0, cut = 0;
  for (int round = 0; round < 25; ++round) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      SaveForever(path, next, fds[1]);
    }
    ::close(fds[1]);
    // Let it reach a commit (some rounds a few), then kill it somewhere inside.
    int commits = 1 + int(rng() % 3);
    char c;
    for (int i = 0; i < commits; ++i) ASSERT_EQ(1, ::read(fds[0], &c, 1)) << "the saving process ended early";
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    // Every commit the child began, counting those it told of after our reads.
    int begun = commits;
    while (::read(fds[0], &c, 1) == 1) ++begun;
    const bool leftBehind = !Temporaries(dir).empty();
    int64_t k = GenerationOnDisk(path);  // an open, which removes what the killed commit left
    EXPECT_TRUE(Temporaries(dir).empty()) << "round " << round << (leftBehind ? ", left by the kill" : "");
    ASSERT_GE(k, int64_t(next) + begun - 2) << "round " << round;  // the last commit finished or not
    ASSERT_LE(k, int64_t(next) + begun - 1) << "round " << round;
    ::close(fds[0]);
    ++(k == int64_t(next) + begun - 1 ? finished : cut);
    next = uint32_t(k) + 1;
  }
  // Both outcomes should have come up; it depends on timing, so it is only told.
  std::printf("kills after a finished commit: %d, inside a commit: %d\n", finished, cut);
}

// What a killed commit left beside the document goes at the next open and at
// the next save; a writer that may still be at work keeps its file, and so do
// other documents.
TEST(Safety, StaleTemporaryFilesOfTheDocumentGo) {
  TempDir dir;
  const std::string path = dir.File("doc.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW | STGM_TRANSACTED, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(100, 1)));
    ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  }
  const std::string ended = std::to_string(EndedPid());
  const std::string running = std::to_string(::getppid());
  const std::string stale = ".doc.stg." + ended + "-0.tmp";
  const std::string locked = ".doc.stg." + ended + "-1.tmp";     // a writer whose pid is not ours to see
  const std::string live = ".doc.stg." + running + "-2.tmp";     // a running writer between create and lock
  const std::string other = ".doc.stg.old." + ended + "-3.tmp";  // another document's
  const std::string folder = ".doc.stg." + ended + "-4.tmp";     // not a file
  for (const std::string& name : {stale, locked, live, other}) std::ofstream(dir.File(name)) << "partial";
  ASSERT_EQ(0, ::mkdir(dir.File(folder).c_str(), 0700));
  int holder = ::open(dir.File(locked).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(0, ::flock(holder, LOCK_EX));
  const std::vector<std::string> kept = {locked, live, folder, other};
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  // Opening for reading removes the stale file.
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
  }
  EXPECT_EQ(sorted(kept), Temporaries(dir));

  // Saving does too, and the writer's own file is gone after its rename.
  std::ofstream(dir.File(stale)) << "partial";
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root));
    std::ofstream(dir.File(stale)) << "partial";  // killed after this open
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(200, 2)));
    ASSERT_EQ(S_OK, root->Commit(STGC_DEFAULT));
  }
  EXPECT_EQ(sorted(kept), Temporaries(dir));

  // The lock given up, its file goes too.
  ::close(holder);
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRead, nullptr, 0, &root));
    std::vector<uint8_t> got;
    ASSERT_EQ(S_OK, GetStream(root.get(), "Contents", got));
    EXPECT_EQ(Bytes(200, 2), got);
  }
  EXPECT_EQ(sorted({live, folder, other}), Temporaries(dir));
}

// An exclusive opener in another process keeps others out until it ends.
TEST(Safety, ShareModesHoldBetweenProcesses) {
  TempDir dir;
  std::string path = dir.File("shared.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(path).c_str(), STGM_CREATE | kRW, 0, &root));
  }
  int ready[2], done[2];
  ASSERT_EQ(0, ::pipe(ready));
  ASSERT_EQ(0, ::pipe(done));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    Ptr<IStorage> root;
    char c = SUCCEEDED(StgOpenStorage(W(path).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root)) ? 1 : 0;
    if (::write(ready[1], &c, 1) != 1) _exit(2);
    (void)::read(done[0], &c, 1);  // until the parent closes its end
    _exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char c = 0;
  ASSERT_EQ(1, ::read(ready[0], &c, 1));
  ASSERT_EQ(1, c);
  Ptr<IStorage> root;
  EXPECT_EQ(STG_E_SHAREVIOLATION,
            StgOpenStorage(W(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &root));
  ::close(done[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  EXPECT_EQ(S_OK, StgOpenStorage(W(path).c_str(), nullptr, kRW, nullptr, 0, &root));
}

// Runs body in a child process as an ordinary user (when the tests run as
// root, permissions would not hold otherwise) and returns its exit code.
int AsUser(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(100);
    _exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Safety, ReadOnlyFilesAreRefusedForWriting) {
  TempDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  std::string plain = dir.File("song.mid"), native = dir.File("song.stg");
  WriteFileBytes(plain, Bytes(100, 1));
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(native).c_str(), STGM_CREATE | kRW, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(10, 2)));
  }
  ::chmod(plain.c_str(), 0444);
  ::chmod(native.c_str(), 0444);
  const std::vector<uint8_t> before = ReadFileBytes(native);
  int code = AsUser([&]() {
    Ptr<IStorage> root;
    // A plain file cannot be converted for writing; a native one opens read-only only.
    if (StgCreateDocfile(W(plain).c_str(), STGM_CONVERT | STGM_TRANSACTED | kRW, 0, &root) != STG_E_ACCESSDENIED)
      return 1;
    if (StgOpenStorage(W(native).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root) != STG_E_ACCESSDENIED)
      return 2;
    if (StgOpenStorage(W(native).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE | STGM_TRANSACTED, nullptr, 0,
                       &root) != S_OK)
      return 3;
    if (root->Commit(STGC_DEFAULT) != STG_E_ACCESSDENIED) return 4;
    return 0;
  });
  EXPECT_EQ(0, code);
  EXPECT_EQ(before, ReadFileBytes(native));
}

// A commit needs to make its new file in the document's folder; where it
// may not, the commit fails and the document stays as it was.
TEST(Safety, CommitInAFolderWithoutWriteAccessFailsCleanly) {
  TempDir dir;
  std::string native = dir.File("song.stg");
  {
    Ptr<IStorage> root;
    ASSERT_EQ(S_OK, StgCreateDocfile(W(native).c_str(), STGM_CREATE | kRW, 0, &root));
    ASSERT_EQ(S_OK, PutStream(root.get(), "Contents", Bytes(10, 2)));
  }
  ::chmod(native.c_str(), 0666);
  ::chmod(dir.Path().c_str(), 0555);
  const std::vector<uint8_t> before = ReadFileBytes(native);
  int code = AsUser([&]() {
    Ptr<IStorage> root;
    if (StgOpenStorage(W(native).c_str(), nullptr, kRW | STGM_TRANSACTED, nullptr, 0, &root) != S_OK) return 1;
    if (PutStream(root.get(), "Contents", Bytes(5000, 3)) != S_OK) return 2;
    if (root->Commit(STGC_DEFAULT) != STG_E_ACCESSDENIED) return 3;
    return 0;
  });
  ::chmod(dir.Path().c_str(), 0755);
  if (::geteuid() != 0 && code == 3) GTEST_SKIP() << "the folder stayed writable";
  EXPECT_EQ(0, code);
  EXPECT_EQ(before, ReadFileBytes(native));
}

}  // namespace
