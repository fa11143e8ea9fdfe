/*
 * Keeps the registry roots of the process in memory and saves their changes to files in the
 * background. EnsureLoaded reads a root's file, Change alters the tree and queues the op, and
 * WriterLoop saves after a short quiet time; a flush, a change of names and the exit of the
 * process save as well. When the file has changed on disk since it was read, SaveHive reads it
 * anew and applies the queued ops on top. The store's one mutex guards this state, and the
 * functions taking a Store expect it to be held, apart from the start and end of the writer.
 */
#include "store.h"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug.h"
#include "platform/profile.h"

namespace pfprofile {

namespace {

using Clock = std::chrono::steady_clock;
// A change is written once nothing changed for kQuiet, and at the latest
// kLongest after the first unwritten change; after a failed write the next
// try waits kRetry.
constexpr auto kQuiet = std::chrono::milliseconds(400);
constexpr auto kLongest = std::chrono::milliseconds(3000);
constexpr auto kRetry = std::chrono::milliseconds(5000);

// Holding the mutex across the fork gives the child a store that is not halfway through a change,
// and a lock that its one thread can release.
void ForkPrepare() { TheStore().mutex.lock(); }
void ForkParent() { TheStore().mutex.unlock(); }
void ForkChild() {
  // The writer thread does not exist in the child, and waiters of the old
  // condition variable are gone with it: start both afresh (the old objects
  // are left alone, not destroyed).
  Store& s = TheStore();
  // Keeping the pointers means the old thread object is not destroyed; destroying a std::thread
  // that is still joinable would end the process.
  s.leftByFork.push_back(s.writer);
  s.leftByFork.push_back(s.wake);
  s.writer = nullptr;
  s.stopWriter = false;
  s.wake = new std::condition_variable;
  s.mutex.unlock();
}

// A damaged file still in place counts as work too, so that the writer goes on trying to move it
// aside.
bool AnyDirty(Store& s) {
  for (Hive& h : s.hives)
    if (h.loaded && (h.dirty || h.damagedStillThere)) return true;
  return false;
}

void WriterLoop() {
  Store& s = TheStore();
  std::unique_lock<std::mutex> lock(s.mutex);
  // The pointer is read once under the lock; a forked child gets another condition variable, but
  // this thread does not run there.
  std::condition_variable* wake = s.wake;
  while (!s.stopWriter) {
    if (!AnyDirty(s)) {
      wake->wait(lock);
      continue;
    }
    // With changes at 0 and 300 ms the save is due at 700 ms. If changes keep coming closer than
    // 400 ms apart, it is due at 3000 ms. The loop works this out again after each wake-up.
    auto due = std::min(s.lastChange + kQuiet, s.firstChange + kLongest);
    if (Clock::now() < due) {
      wake->wait_until(lock, due);
      continue;
    }
    if (SaveAll(s) != ERROR_SUCCESS) {
      // Sets both times ahead so that the sum above gives the retry time: lastChange is now + 4600
      // ms, and with kQuiet added that is now + 5000 ms. Without this the loop would try again at
      // once.
      s.firstChange = s.lastChange = Clock::now() + kRetry - kQuiet;
    }
  }
}

void FlushAtExit() {
  Store& s = TheStore();
  std::thread* writer;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopWriter = true;
    writer = s.writer;
    s.writer = nullptr;
    s.wake->notify_all();
  }
  if (writer) {
    // The join must come after the mutex is released, because the writer needs it to wake up and
    // see stopWriter.
    if (writer->joinable()) writer->join();
    delete writer;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  // Writes what the writer had not saved yet; without a writer this is the last chance to save.
  SaveAll(s);
}

void StartWriterLocked(Store& s) {
  // Registered before the thread is tried, so changes are still saved at exit when no thread can
  // be started.
  if (!s.atExitRegistered) {
    s.atExitRegistered = true;
    std::atexit(FlushAtExit);
  }
  // Once the process is ending, stopWriter stays set and no new thread is begun.
  if (s.writer || s.stopWriter) return;
  try {
    s.writer = new std::thread(WriterLoop);
    pthread_setname_np(s.writer->native_handle(), "pf-profile");
  } catch (...) {
    s.writer = nullptr;  // no writer: changes are written on flush and at exit
  }
}

// Keeps a name to a single path component: "a/b" becomes "a_b", and "." or ".." becomes "_", since
// these would name another folder.
std::string SafeName(std::string name) {
  for (char& c : name)
    if (c == '/' || c == '\\' || (unsigned char)c < 0x20) c = '_';
  if (name == "." || name == "..") name = "_";
  return name;
}

std::string ProgramName() {
  char path[4096];
  // readlink does not add a terminating zero, so one byte is kept free for it.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "application";
  path[n] = '\0';
  std::string name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // Cuts only the last extension, so "tool.v2.bin" gives "tool.v2". A name whose only dot comes
  // first, such as ".tool", stays whole.
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? "application" : name;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  // pw_dir points into the local buffer; the returned std::string copies it before the buffer goes
  // away.
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "/tmp";
}

void ReportDamage(const std::string& path, const ParseReport& report, const std::string& aside) {
  CString where;
  if (report.line > 0) where.Format("line %d: ", report.line);
  CString text;
  if (aside.empty())
    text.Format(
        "PfProfile::Load -- %s is damaged (%s%s) and could not be moved aside; "
        "going on with what could be read\n",
        path.c_str(), where.c_str(), report.reason.c_str());
  else
    text.Format(
        "PfProfile::Load -- %s is damaged (%s%s); it is kept as %s; "
        "going on with what could be read\n",
        path.c_str(), where.c_str(), report.reason.c_str(), aside.c_str());
  TRACE("%s", text.c_str());
  std::fputs(text, stderr);
}

// Reads the root's file into tree, with the file's lock held. A file that
// cannot be read whole is moved aside and reported; the caller then writes
// what could be read.
void ReadHiveFileLocked(Hive& h, RegKey& tree, bool& movedAside, bool& stillThere) {
  movedAside = stillThere = false;
  std::string text;
  FileStamp before = StampOf(h.path);
  int err = ReadWholeFile(h.path, text);
  // A missing file is not damage: the tree stays empty.
  if (err == ENOENT) return;
  ParseReport report;
  if (err) {
    report.damaged = true;
    report.reason = std::string("it cannot be read: ") + std::strerror(err);
  } else {
    // Turns seconds since 1970 into file time: 1 second becomes 116444736010000000.
    report = ParseTree(text, h.rootName, tree, before.exists ? before.mtimeSec * 10000000LL + 116444736000000000LL : 0);
  }
  if (!report.damaged) return;
  std::string aside = KeepAside(h.path);
  ReportDamage(h.path, report, aside);
  if (aside.empty())
    stillThere = true;
  else
    movedAside = true;
}

LONG WriteHiveLocked(Store& s, Hive& h) {
  int err = WriteFileAtomic(h.path, SerializeTree(*h.tree, h.rootName), 0600);
  if (err) {
    // Reported once until a write succeeds, so that repeated tries do not fill the trace. On
    // failure pending and dirty stay as they are for the next try.
    if (!h.writeErrorReported) {
      h.writeErrorReported = true;
      TRACE("PfProfile::Save -- %s cannot be written: %s\n", h.path.c_str(), std::strerror(err));
    }
    return (LONG)ErrorFromErrno(err);
  }
  (void)s;
  h.writeErrorReported = false;
  // Taken after the write, so that the next save does not mistake this process's own file for a
  // change by another.
  h.stamp = StampOf(h.path);
  h.pending.clear();
  h.dirty = false;
  return ERROR_SUCCESS;
}

}  // namespace

Store& TheStore() {
  static Store* store = [] {
    Store* s = new Store;
    ::pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    return s;
  }();
  return *store;
}

std::string AppNameLocked(Store& s) { return s.app.empty() ? ProgramName() : s.app; }

// PF_PROFILE_DIR is used as it is, with no company folder added. Otherwise, with HOME at /home/u,
// no XDG_CONFIG_HOME, no company and the program "tool", the result is /home/u/.config/tool. A
// relative XDG_CONFIG_HOME is ignored.
std::string ProfileFolderLocked(Store& s) {
  const char* dir = std::getenv("PF_PROFILE_DIR");
  if (dir && *dir) return dir;
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/')
    base = xdg;
  else
    base = HomeFolder() + "/.config";
  return base + "/" + SafeName(s.company.empty() ? AppNameLocked(s) : s.company);
}

void EnsureLoaded(Store& s, Hive& h) {
  if (h.loaded) return;
  h.loaded = true;
  // The path is fixed here, so later saves go to the same file even if the names or the
  // environment change.
  h.path = ProfileFolderLocked(s) + "/" + SafeName(AppNameLocked(s)) + h.fileSuffix;
  h.tree = std::make_unique<RegKey>();
  h.tree->lastWrite = FileTimeNow();
  h.pending.clear();
  h.dirty = false;
  h.damagedStillThere = false;
  h.writeErrorReported = false;
  h.stamp = FileStamp();
  if (!StampOf(h.path).exists) return;
  FileLock lock(h.path);
  bool movedAside, stillThere;
  ReadHiveFileLocked(h, *h.tree, movedAside, stillThere);
  h.stamp = StampOf(h.path);
  h.damagedStillThere = stillThere;
  if (movedAside) {
    // Write what could be read at once, so that the file is whole again.
    if (WriteHiveLocked(s, h) != ERROR_SUCCESS) {
      // The repair failed, so the root is marked as changed and left to the writer.
      h.dirty = true;
      StartWriterLocked(s);
    }
  } else if (stillThere) {
    StartWriterLocked(s);
  }
}

LONG SaveHive(Store& s, Hive& h) {
  if (!h.loaded || (!h.dirty && !h.damagedStillThere)) return ERROR_SUCCESS;
  int err = MakeFolders(FolderOf(h.path));
  if (err) {
    if (!h.writeErrorReported) {
      h.writeErrorReported = true;
      TRACE("PfProfile::Save -- the folder of %s cannot be made: %s\n", h.path.c_str(), std::strerror(err));
    }
    return (LONG)ErrorFromErrno(err);
  }
  FileLock lock(h.path);
  FileStamp now = StampOf(h.path);
  if (h.damagedStillThere) {
    if (now.exists && KeepAside(h.path).empty()) return ERROR_ACCESS_DENIED;  // never write over it
    h.damagedStillThere = false;
  } else if (now.exists && !(now == h.stamp)) {
    // Another process wrote the file since it was read: take its content and
    // make this process's changes again on top of it.
    auto fresh = std::make_unique<RegKey>();
    fresh->lastWrite = FileTimeNow();
    bool movedAside, stillThere;
    ReadHiveFileLocked(h, *fresh, movedAside, stillThere);
    if (stillThere) {
      h.damagedStillThere = true;
      return ERROR_ACCESS_DENIED;
    }
    // The ops run in the order they were made. If another process set A and this one set B, both
    // are in the result; where both set the same value, this process wins.
    for (const RegOp& op : h.pending) ApplyOp(*fresh, op);
    h.tree = std::move(fresh);
    h.stamp = StampOf(h.path);
  }
  // Set for the case where only a damaged file was in the way, so that a failed write is tried
  // again.
  h.dirty = true;
  return WriteHiveLocked(s, h);
}

// A failure in one root does not stop the other from being saved; the last error is returned.
LONG SaveAll(Store& s) {
  LONG result = ERROR_SUCCESS;
  for (Hive& h : s.hives) {
    LONG r = SaveHive(s, h);
    if (r != ERROR_SUCCESS) result = r;
  }
  return result;
}

// The root must have been loaded, as the tree is used without a check.
void Change(Store& s, Hive& h, RegOp op) {
  ApplyOp(*h.tree, op);
  h.pending.push_back(std::move(op));
  auto now = Clock::now();
  // Must come before dirty is set below, or firstChange would not be set for the first unwritten
  // change.
  if (!AnyDirty(s)) s.firstChange = now;
  s.lastChange = now;
  h.dirty = true;
  StartWriterLocked(s);
  s.wake->notify_all();
}

// A root is forgotten even when its save fails, and its queued changes go with it. The next
// EnsureLoaded reads the file afresh.
void UnloadAll(Store& s, bool save) {
  for (Hive& h : s.hives) {
    if (!h.loaded) continue;
    if (save && SaveHive(s, h) != ERROR_SUCCESS)
      TRACE("PfProfile::Unload -- changes to %s could not be written\n", h.path.c_str());
    h.loaded = false;
    h.tree.reset();
    h.pending.clear();
    h.dirty = false;
    h.damagedStillThere = false;
    h.stamp = FileStamp();
  }
}

}  // namespace pfprofile

using namespace pfprofile;

void PfProfileSetRegistryKey(LPCTSTR company) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string value = company ? company : "";
  if (value == s.company) return;
  // The loaded roots are saved to their old files first; the next use then works out its path from
  // the new company.
  UnloadAll(s, true);
  s.company = value;
}

void PfProfileSetAppName(LPCTSTR name) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string value = name ? name : "";
  if (value == s.app) return;
  UnloadAll(s, true);
  s.app = value;
}

CString PfProfileGetRegistryKey() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return CString(s.company);
}

CString PfProfileGetAppName() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return CString(AppNameLocked(s));
}

CString PfProfileFolder() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return CString(ProfileFolderLocked(s));
}

BOOL PfProfileFlush() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return SaveAll(s) == ERROR_SUCCESS;
}

void PfProfileTestReset() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  UnloadAll(s, false);
  s.handles.clear();
  ForgetPrivateProfileFiles();
}

BOOL PfProfileTestWriteFile(LPCTSTR path, LPCTSTR text) {
  if (!path || !text) return FALSE;
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Unsaved changes are dropped on purpose, so that the next load sees the text written here.
  UnloadAll(s, false);
  s.handles.clear();
  ForgetPrivateProfileFiles();
  FILE* f = std::fopen(path, "wb");
  if (!f) return FALSE;
  const size_t length = std::strlen(text);
  const bool written = std::fwrite(text, 1, length, f) == length;
  // fclose comes first in the condition so that the file is closed even after a short write.
  return std::fclose(f) == 0 && written ? TRUE : FALSE;
}

void PfProfileTestFailBeforeRename(BOOL fail) { g_failBeforeRename.store(fail != FALSE); }
