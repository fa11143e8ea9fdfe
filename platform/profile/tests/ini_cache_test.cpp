// Private profile files kept in memory: every read sees what is on disk now,
// whoever changed it and however, and writers in two processes or several
// threads lose nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <set>

#include "profile_fixture.h"

extern char** environ;

namespace {

std::string Read(const char* section, const char* key, const char* file) {
  char buffer[256];
  GetPrivateProfileString(section, key, "(none)", buffer, sizeof buffer, file);
  return buffer;
}

// Sets the file's modification time to the given number of seconds ago.
void SetAge(const std::string& path, int seconds, long nanoseconds = 0) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct timespec times[2] = {{now.tv_sec - seconds, nanoseconds}, {now.tv_sec - seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Rewrites the file in place (same inode).
void Overwrite(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
}

// Rewrites the file in place and gives it back its modification time, as two
// writes within one tick of the file system's clock leave it.
void OverwriteWithinTheTick(const std::string& path, const std::string& text) {
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  Overwrite(path, text);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

int RunWriter(std::vector<const char*> args, bool wait = true, pid_t* started = nullptr) {
  args.insert(args.begin(), PF_PROFILE_WRITER);
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, PF_PROFILE_WRITER, nullptr, nullptr, const_cast<char* const*>(args.data()), environ) != 0)
    return -1;
  if (started) *started = pid;
  if (!wait) return 0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

class IniCacheTest : public ProfileTest {};

TEST_F(IniCacheTest, ReadsSeeEveryChangeMadeBehindTheirBack) {
  const std::string path = Path("Kit.INI");
  struct Case {
    const char* name;
    bool old;  // the file is dated an hour back before it is read
    std::function<void()> change;
    const char* key;  // read after the change
    const char* expected;
  };
  const Case cases[] = {
      // Same size, same inode, same time: only the bytes tell.
      {"a new file rewritten within the tick", false, [&] { OverwriteWithinTheTick(path, "[Kit]\nSnare=BBBB\n"); },
       "Snare", "BBBB"},
      // An old file: the stamp alone must tell, and does, by the new time.
      {"an old file rewritten in place", true,
       [&] {
         Overwrite(path, "[Kit]\nSnare=CCCC\n");
         SetAge(path, 3600, 500);
       },
       "Snare", "CCCC"},
      {"replaced by another process", true,
       [&] {
         ASSERT_EQ(RunWriter({"ini", "Kit.INI", "Kit", "Tom", "1"}), 0);
       },
       "Tom0", "0"},
      {"removed", true, [&] { unlink(path.c_str()); }, "Snare", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(path, "[Kit]\nSnare=AAAA\n");
    if (c.old) SetAge(path, 3600);
    EXPECT_EQ(Read("Kit", "Snare", "Kit.INI"), "AAAA");
    EXPECT_EQ(Read("Kit", "Snare", "Kit.INI"), "AAAA");  // now from memory
    c.change();
    EXPECT_EQ(Read("Kit", c.key, "Kit.INI"), c.expected);
  }
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST_F(IniCacheTest, WritesAreReadBackAndKeepEveryOtherLine) {
  const std::string path = Path("Rack.INI");
  WriteText(path, "; my rack\r\n[Banks]\r\n0=First\r\n");
  EXPECT_EQ(Read("Banks", "0", "Rack.INI"), "First");
  ASSERT_TRUE(WritePrivateProfileString("Banks", "1", "Second", "Rack.INI"));
  ASSERT_TRUE(WritePrivateProfileString("banks", "0", "Changed", "Rack.INI"));
  EXPECT_EQ(Read("Banks", "0", "Rack.INI"), "Changed");
  EXPECT_EQ(Read("BANKS", "1", "Rack.INI"), "Second");
  EXPECT_EQ(ReadText(path), "; my rack\r\n[Banks]\r\n0=Changed\r\n1=Second\r\n");
  // A file written by someone else after our write is read again.
  WriteText(path, "[Banks]\r\n0=Theirs\r\n");
  EXPECT_EQ(Read("Banks", "0", "Rack.INI"), "Theirs");
  EXPECT_EQ(Read("Banks", "1", "Rack.INI"), "(none)");
}

// Each process writes its keys while the other writes; none may be lost, as
// a writer that took its remembered copy for the file's content would.
TEST_F(IniCacheTest, WritersInTwoProcessesLoseNoKey) {
  constexpr int kKeys = 100;
  pid_t child = 0;
  ASSERT_EQ(RunWriter({"ini", "Shared.INI", "Both", "child", "100"}, false, &child), 0);
  for (int i = 0; i < kKeys; ++i) {
    std::string key = "parent" + std::to_string(i);
    ASSERT_TRUE(WritePrivateProfileString("Both", key.c_str(), std::to_string(i).c_str(), "Shared.INI"));
    EXPECT_EQ(Read("Both", key.c_str(), "Shared.INI"), std::to_string(i));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const char* who : {"parent", "child"}) {
    for (int i = 0; i < kKeys; ++i) {
      std::string key = who + std::to_string(i);
      EXPECT_EQ(Read("Both", key.c_str(), "Shared.INI"), std::to_string(i)) << key;
    }
  }
}

// Readers in several threads while another thread writes: each read gives
// one of the values written, and no write is lost.
TEST_F(IniCacheTest, ThreadsReadWhileOneWrites) {
  WriteText(Path("Threads.INI"), "[Shared]\nValue=start\n");
  const std::set<std::string> allowed = {"start", "a", "bb"};
  std::atomic<bool> done{false};
  std::atomic<int> strange{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        if (!allowed.count(Read("Shared", "Value", "Threads.INI"))) ++strange;
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(WritePrivateProfileString("Shared", "Value", i % 2 ? "a" : "bb", "Threads.INI"));
    ASSERT_TRUE(WritePrivateProfileString("Count", ("k" + std::to_string(i)).c_str(), "1", "Threads.INI"));
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(strange.load(), 0);
  EXPECT_EQ(GetPrivateProfileInt("Count", "k99", 0, "Threads.INI"), 1u);
  EXPECT_EQ(Read("Shared", "Value", "Threads.INI"), "a");
}

// More files than are kept at once: each still answers its own values.
TEST_F(IniCacheTest, ManyFilesEachAnswerTheirOwn) {
  constexpr int kFiles = 100;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      std::string name = "File" + std::to_string(i) + ".INI";
      if (round == 0) WriteText(Path(name), "[S]\nK=" + std::to_string(i) + "\n");
      EXPECT_EQ(Read("S", "K", name.c_str()), std::to_string(i));
    }
  }
}
