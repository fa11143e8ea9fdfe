// Stored names are upper-cased while the disk keeps its own spelling, so a
// name is matched without regard to case, and that lists folders; the
// temporary folder can hold many thousands of entries and every edit looks
// up several names. The folder a name was found in is remembered while it
// exists and holds the file, and a folder's listing is kept while its
// modification time stands.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "internal.h"
#include "kelvane/kelvane.h"
#include "platform/cstring.h"
#include "platform/path.h"

namespace {

// A listing is trusted only when taken this long after the folder's last
// change: a change within the same tick of the file system's clock would
// leave the modification time as it was.
constexpr long kSettledNs = 50L * 1000 * 1000;
// Bounds of what is remembered; past them everything is forgotten at once.
constexpr size_t kMostFolders = 256, kMostListings = 32;

struct Listing {
  timespec modified{};
  bool settled = false;
  // Lowered name -> the first name in name order that lowers to it.
  std::unordered_map<std::string, std::string> names;
};

std::mutex g_mutex;
std::unordered_map<std::string, std::string> g_folders;  // folder as written -> as found
std::unordered_map<std::string, Listing> g_listings;     // folder as found -> its names

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The same folding as the layer's case-blind comparison.
std::string Lowered(const std::string& name) {
  CString text(name.c_str());
  text.MakeLower();
  return text.c_str();
}

long NsBetween(const timespec& a, const timespec& b) {
  return (long)(b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec);
}

void Remember(const std::string& written, const std::string& found) {
  if (g_folders.size() >= kMostFolders) g_folders.clear();
  g_folders[written] = found;
}

// The entry of a folder whose name matches without regard to case; empty
// when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return {};
  auto at = g_listings.find(folder);
  const bool current = at != g_listings.end() && at->second.settled &&
                       at->second.modified.tv_sec == st.st_mtim.tv_sec &&
                       at->second.modified.tv_nsec == st.st_mtim.tv_nsec;
  if (!current) {
    if (at == g_listings.end() && g_listings.size() >= kMostListings) g_listings.clear();
    Listing& listing = g_listings[folder];
    listing.names.clear();
    listing.modified = st.st_mtim;
    listing.settled = NsBetween(st.st_mtim, now) >= kSettledNs;
    DIR* d = opendir(folder.c_str());
    if (!d) {
      g_listings.erase(folder);
      return {};
    }
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      auto [slot, added] = listing.names.try_emplace(Lowered(e->d_name), e->d_name);
      if (!added && std::strcmp(e->d_name, slot->second.c_str()) < 0) slot->second = e->d_name;
    }
    closedir(d);
    at = g_listings.find(folder);
  }
  const auto match = at->second.names.find(Lowered(name));
  return match == at->second.names.end() ? std::string() : match->second;
}

// The look-up without remembering: the whole name matched, else a file still
// to be made named in its folder as found.
std::string Unremembered(const std::string& native) {
  const std::string resolved = PfResolvePath(native.c_str());
  if (Exists(resolved)) return resolved;
  const size_t slash = native.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return native;
  return PfResolvePath(native.substr(0, slash).c_str()) + native.substr(slash);
}

// Names of new files as the user typed them, by their lowered path: the
// stored name is upper-cased, the file is made as typed.
std::unordered_map<std::string, std::string> g_typed;

std::string Lookup(const char* name) {
  const std::string native = PfNativePath(name);
  if (native.empty() || Exists(native)) return native;
  // A relative name depends on the working folder: nothing is remembered.
  if (native[0] != '/') return Unremembered(native);
  const size_t slash = native.find_last_of('/');
  const std::string leaf = native.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return Unremembered(native);
  const std::string written = slash == 0 ? std::string("/") : native.substr(0, slash);
  auto inFolder = [&](const std::string& folder, const std::string& entry) {
    return (folder == "/" ? folder : folder + "/") + entry;
  };
  std::lock_guard<std::mutex> lock(g_mutex);
  const bool asWritten = IsFolder(written);
  std::string folder = written;
  if (!asWritten) {
    const auto known = g_folders.find(written);
    folder = known != g_folders.end() && IsFolder(known->second) ? known->second : std::string();
  }
  if (!folder.empty()) {
    if (Exists(inFolder(folder, leaf))) return inFolder(folder, leaf);
    std::string entry = FindEntry(folder, leaf);
    if (!entry.empty() && !Exists(inFolder(folder, entry))) {
      g_listings.erase(folder);  // it went since the listing
      entry = FindEntry(folder, leaf);
    }
    if (!entry.empty()) return inFolder(folder, entry);
    // Nothing of that name in the folder as written: a file to be made.
    if (asWritten) return inFolder(folder, leaf);
  }
  // Not in the folder remembered (another folder differing only in case may
  // hold it), or never looked up: the whole name matched, as the layer does.
  const std::string resolved = PfResolvePath(native.c_str());
  if (Exists(resolved)) {
    const size_t at = resolved.find_last_of('/');
    Remember(written, at == 0 ? std::string("/") : resolved.substr(0, at));
    return resolved;
  }
  if (folder.empty()) {
    folder = PfResolvePath(written.c_str());
    if (!IsFolder(folder)) return native;
    Remember(written, folder);
  }
  return inFolder(folder, leaf);
}

}  // namespace

std::string kv_NativeName(const char* name) {
  const std::string found = Lookup(name);
  if (found.empty() || Exists(found)) return found;
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto typed = g_typed.find(Lowered(PfNativePath(name)));
  if (typed == g_typed.end()) return found;
  const size_t slash = typed->second.find_last_of('/');
  if (slash != std::string::npos && !IsFolder(slash == 0 ? std::string("/") : typed->second.substr(0, slash)))
    return found;
  return typed->second;
}

void KvRememberTyped(const std::string& typed) {
  const std::string native = PfNativePath(typed.c_str());
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_typed.size() >= 1024) g_typed.clear();
  g_typed[Lowered(native)] = native;
}

std::string KvNative(const char* name) { return kv_NativeName(name); }
