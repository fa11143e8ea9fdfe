// The process-wide registry store: the roots with their files, the open key
// handles, the application's names, and the writer that saves changes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "fileio.h"
#include "platform/registry.h"
#include "regtree.h"

namespace pfprofile {

struct Hive {
  Hive(const char* root, const char* suffix) : rootName(root), fileSuffix(suffix) {}
  const char* rootName;
  const char* fileSuffix;
  bool loaded = false;
  std::string path;  // the file, fixed when the root is loaded
  std::unique_ptr<RegKey> tree;
  std::vector<RegOp> pending;  // changes not yet written
  bool dirty = false;
  FileStamp stamp;                 // the file's version that the tree holds
  bool damagedStillThere = false;  // a damaged file could not be moved aside yet
  bool writeErrorReported = false;
};

struct OpenKey {
  int hive;
  std::vector<std::string> path;
  REGSAM access;
};

struct Store {
  std::mutex mutex;
  std::condition_variable* wake = new std::condition_variable;  // replaced in a forked child
  Hive hives[2] = {{"HKEY_CURRENT_USER", ".reg"}, {"HKEY_LOCAL_MACHINE", "-machine.reg"}};
  std::unordered_map<uintptr_t, OpenKey> handles;
  uintptr_t nextHandle = 0x1000;
  std::string company;
  std::string app;  // empty: the program's file name
  std::thread* writer = nullptr;
  bool stopWriter = false;
  bool atExitRegistered = false;
  std::chrono::steady_clock::time_point firstChange;
  std::chrono::steady_clock::time_point lastChange;
  // Objects of the parent left behind in a forked child; kept, never used.
  std::vector<const void*> leftByFork;
};

// The one store; never destroyed, so it can be used at exit.
Store& TheStore();

// All below are called with the store's mutex held.
std::string ProfileFolderLocked(Store& s);
std::string AppNameLocked(Store& s);
void EnsureLoaded(Store& s, Hive& h);
// Writes a root when it changed; ERROR_SUCCESS or the error.
LONG SaveHive(Store& s, Hive& h);
LONG SaveAll(Store& s);
// Makes a change on the root's tree and keeps it for the next save.
void Change(Store& s, Hive& h, RegOp op);
// Saves and forgets the loaded roots (the names or the folder changed).
void UnloadAll(Store& s, bool save);

}  // namespace pfprofile
