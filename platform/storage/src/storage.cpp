// Compound files on disk: the storage, stream and enumerator objects, share
// locks, and the safe write of a commit.
//
// Every object of one file shares a FileCtx (its lock, file and committed
// content). A storage works on a tree of Nodes: a direct storage on its entry
// in the parent's tree, a transacted one on a private copy that Commit copies
// back into the parent (and, for the root, into the file) and Revert replaces.
// Objects whose element was destroyed or reverted, or whose root was
// released, answer STG_E_REVERTED.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "compound.h"
#include "platform/cstring.h"
#include "platform/debug.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace pfstg {
namespace {

// ---------------------------------------------------------------------------
// Shared state of one file

struct Txn {
  // A direct storage shares the Txn of the storage it was opened from, so a write at any depth
  // marks the nearest transacted storage, or else the root, as changed.
  bool dirty = false;           // changed since the last commit (or open)
  // Null for the root. OpenChild sets it for a transacted child, the one case in which
  // StorageObj::Commit follows it.
  std::shared_ptr<Txn> parent;  // the transaction a commit goes into
};

// Storage and stream objects hold this through a shared_ptr, so the mutex outlives the root.
// Objects left over after the root's release can still lock it and learn from closed that they
// have to fail.
struct FileCtx {
  std::recursive_mutex mu;
  std::string path;
  // ReplaceFile exchanges it for the new file's descriptor, so a copy of the number must not be
  // kept across a commit.
  int fd = -1;  // the file as it is now; the share locks live on it
  DWORD mode = 0;
  bool transacted = false;
  bool closed = false;      // the root was released
  // Set when StgCreateDocfile takes over an existing file. The disk then still holds the old
  // content, and CommitRoot has to write even if no element was touched.
  bool needsWrite = false;  // the file does not hold the created or converted storage yet
  // The root's Revert copies from here. It stays null for a direct root and is dropped when the
  // root is released.
  NodePtr committed;        // transacted: the content of the file
  ~FileCtx() {
    // Covers an open that fails before there is a root object. The root's destructor closes the
    // descriptor itself and sets -1, so it is not closed twice.
    if (fd >= 0) ::close(fd);
  }
};

// The low two bits are a number, not separate flags: 0 reads, 1 writes, 2 does both. That is why
// they are compared as a whole; the value 3 is refused by the two mode validators.
bool CanWrite(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }
bool CanRead(DWORD mode) { return (mode & 3) != STGM_WRITE; }

FILETIME FileTimeOf(const timespec& ts) {
  // 100-ns steps since 1601-01-01.
  ULONGLONG t = ULONGLONG(ts.tv_sec) * 10000000ull + ULONGLONG(ts.tv_nsec) / 100 + 116444736000000000ull;
  // Example: 1 s and 250 ns after the start of 1970 give 10000000 + 2 + 116444736000000000 =
  // 116444736010000002, and the odd 50 ns are dropped. The low 32 bits go into the first member,
  // the high 32 into the second.
  return FILETIME{DWORD(t), DWORD(t >> 32)};
}

FILETIME Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return FileTimeOf(ts);
}

// The block belongs to whoever receives the STATSTG and is freed with CoTaskMemFree. A view has no
// terminator, so room for one is added and it is written separately. Null means out of memory.
LPOLESTR CopyName(std::u16string_view name) {
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, name.data(), name.size() * sizeof(OLECHAR));
  p[name.size()] = 0;
  return p;
}

// The second argument answers for errors without a code of their own: with STG_E_WRITEFAULT, an
// EIO from fsync comes back as a write fault.
HRESULT ErrnoResult(int err, HRESULT otherwise) {
  switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return STG_E_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return STG_E_MEDIUMFULL;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    case EEXIST: return STG_E_FILEALREADYEXISTS;
    default: return otherwise;
  }
}

// Element names have 1 to 31 units and none of the four characters tested below. out is assigned
// only on success.
HRESULT ValidateName(LPCOLESTR name, std::u16string& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  // Counting stops at 32, so an overlong name is recognised without walking to its end: 31 units
  // pass, and 32 or more all stop at n = 32 and fail.
  size_t n = 0;
  while (n < 32 && name[n]) ++n;
  if (n == 0 || n > 31) return STG_E_INVALIDNAME;
  for (size_t i = 0; i < n; ++i)
    if (name[i] == u'/' || name[i] == u'\\' || name[i] == u':' || name[i] == u'!') return STG_E_INVALIDNAME;
  out.assign(name, n);
  return S_OK;
}

// The native path of a file name (either separator; case-insensitive match of
// a name that does not exist as written).
HRESULT PathOf(LPCOLESTR name, std::string& path) {
  if (!name) return STG_E_INVALIDNAME;
  size_t n = 0;
  while (name[n]) {
    if (++n > 32767) return STG_E_INVALIDNAME;
  }
  if (n == 0) return STG_E_INVALIDNAME;
  // This result stands when realpath fails below, as it does for a file that is still to be
  // created.
  path = PfResolvePath(PfUtf16ToUtf8(std::u16string_view(name, n)).c_str());
  // A link is followed, so that a commit replaces the file it points to.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    // realpath allocated the string itself because it was given no buffer.
    std::free(real);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------
// Share locks: advisory locks of the open file description on bytes far past
// any data. Each opener holds a shared lock on the byte of every access it has
// and every sharing it denies; it is refused when another opener holds a byte
// that conflicts with its own access or sharing. An exclusive whole-file lock
// (flock, which needs no write access), held while the check and the taking
// happen, makes them one step.

constexpr off_t kLockBase = off_t(1) << 60;
// Offsets from kLockBase. Access and denial have separate bytes because an access conflicts with a
// denial, not with another access: two readers that deny nothing share the kAccessRead byte
// without trouble.
enum LockByteId { kAccessRead, kAccessWrite, kDenyRead, kDenyWrite };

// Returns 0 or the errno. With F_OFD_GETLK, found becomes F_UNLCK when the lock could be placed,
// otherwise the type of the lock that is in the way.
int LockByte(int fd, int cmd, short type, int which, short* found = nullptr) {
  struct flock fl;
  // Locks of the open file description require l_pid to be 0, which this clearing also provides.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + which;
  fl.l_len = 1;
  int rc = ::fcntl(fd, cmd, &fl);
  if (found) *found = fl.l_type;
  return rc == 0 ? 0 : errno;
}

// Example: a first opener with read-write access and STGM_SHARE_EXCLUSIVE holds all four bytes. A
// second one that wants to read and denies nothing finds kDenyRead held and gets
// STG_E_SHAREVIOLATION. Had the first only read and denied writing, it would hold kAccessRead and
// kDenyWrite, and the second would be let in.
HRESULT TakeShareLocks(int fd, DWORD mode, bool checkOthers) {
  DWORD share = mode & 0x70;
  bool read = CanRead(mode), write = CanWrite(mode);
  bool denyRead = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_READ;
  bool denyWrite = share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE;
  if (checkOthers) {
    bool gated = false;
    // Up to 2000 tries with a pause of 1 ms, so a gate that stays taken costs about two seconds
    // before STG_E_LOCKVIOLATION.
    for (int i = 0; i < 2000 && !gated; ++i) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        gated = true;
      } else if (errno != EWOULDBLOCK && errno != EINTR) {
        return S_OK;  // a file system without locks: no share modes
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // another opener is checking
      }
    }
    if (!gated) return STG_E_LOCKVIOLATION;
    // Asks about a write lock, because that conflicts with the shared locks other openers hold;
    // asking about a shared one would find nothing. The query places no lock, and a query that
    // fails counts as not held.
    auto held = [&](int which) {
      short found = F_UNLCK;
      return LockByte(fd, F_OFD_GETLK, F_WRLCK, which, &found) == 0 && found != F_UNLCK;
    };
    // The test runs both ways: own access against the denials of others, and own denials against
    // the access of others.
    if ((read && held(kDenyRead)) || (write && held(kDenyWrite)) || (denyRead && held(kAccessRead)) ||
        (denyWrite && held(kAccessWrite))) {
      ::flock(fd, LOCK_UN);
      return STG_E_SHAREVIOLATION;
    }
  }
  // These are shared locks so that several openers can hold the same byte. They need a descriptor
  // open for reading, and they last until the open file description is closed.
  if (read) LockByte(fd, F_OFD_SETLK, F_RDLCK, kAccessRead);
  if (write) LockByte(fd, F_OFD_SETLK, F_RDLCK, kAccessWrite);
  if (denyRead) LockByte(fd, F_OFD_SETLK, F_RDLCK, kDenyRead);
  if (denyWrite) LockByte(fd, F_OFD_SETLK, F_RDLCK, kDenyWrite);
  // Drops only the gate taken above. ReplaceFile passes false while it holds its own flock on the
  // new file, and that one has to stay until after the rename.
  if (checkOthers) ::flock(fd, LOCK_UN);
  return S_OK;
}

// Opens an existing file and takes its share locks. A file replaced by
// another writer's commit while it was being opened is opened again.
HRESULT OpenLocked(const std::string& path, int oflags, DWORD mode, int& fdOut) {
  // Each round lost to a commit starts over with a fresh descriptor; after 16 of them the caller
  // gets STG_E_LOCKVIOLATION.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Not blocking, so that a pipe or device of that name cannot hold us up;
    // only regular files are taken.
    int fd = ::open(path.c_str(), oflags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ErrnoResult(errno, STG_E_FILENOTFOUND);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return STG_E_ACCESSDENIED;
    }
    HRESULT hr = TakeShareLocks(fd, mode, true);
    if (FAILED(hr)) {
      ::close(fd);
      return hr;
    }
    struct stat now;
    // Device and inode tell whether the path still names the file just locked. If a commit renamed
    // another file over it in between, these locks sit on a file nobody can reach by name any
    // more.
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
      fdOut = fd;
      return S_OK;
    }
    ::close(fd);
  }
  return STG_E_LOCKVIOLATION;
}

// A commit writes into ".<name>.<pid>-<n>.tmp" beside the document (the name
// cut to 100 bytes) and holds an exclusive flock on that file from just after
// creating it until it is renamed over the document. A writer killed before
// its rename leaves the file behind. It is stale when nobody holds its lock
// and no process of its pid is running (the pid covers the moment between
// creating and locking); a live writer's file is never taken.
bool IsStaleTemporary(int dirFd, const char* entry, size_t prefixLength) {
  // Example: for the document a.doc the prefix is ".a.doc.", so the entry ".a.doc.4711-3.tmp"
  // leaves "4711-3.tmp" here. Without the suffix that is "4711-3", with the dash at index 4 and
  // the pid 4711.
  std::string_view rest(entry + prefixLength);
  const std::string_view suffix = ".tmp";
  if (rest.size() <= suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix) return false;
  rest.remove_suffix(suffix.size());
  size_t dash = rest.find('-');
  // Refuses an empty pid, a missing dash, a pid of more than nine digits and an empty counter.
  // Nine digits also keep the sum below far from overflowing.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) return false;
  long long pid = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (i == dash) continue;
    if (rest[i] < '0' || rest[i] > '9') return false;
    if (i < dash) pid = pid * 10 + (rest[i] - '0');
  }
  // Signal 0 sends nothing and only tests for the process. ESRCH alone shows that it is gone;
  // success, or an error such as EPERM, means that the file must be left alone.
  if (pid <= 0 || pid > INT_MAX || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) return false;
  // A link of that name is not followed, and the open does not wait on a pipe.
  int fd = ::openat(dirFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened, named;
  // The steps depend on their order: the file is opened, its lock is tried, and only then is the
  // name looked up again. A name that meanwhile belongs to another file is therefore not reported
  // as stale.
  bool stale = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
               ::fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino;
  ::close(fd);
  return stale;
}

void RemoveStaleTemporaries(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Has to match the way ReplaceFile builds its temporary names, including the cut to 100 bytes,
  // or leftovers are no longer found.
  std::string prefix = "." + name.substr(0, 100) + ".";
  DIR* folder = ::opendir(dir.c_str());
  if (!folder) return;
  // Names are gathered first and removed after the scan, so that the directory does not change
  // under readdir.
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(folder)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 &&
        IsStaleTemporary(::dirfd(folder), e->d_name, prefix.size()))
      stale.emplace_back(e->d_name);
  }
  for (const std::string& entry : stale) (void)::unlinkat(::dirfd(folder), entry.c_str(), 0);
  ::closedir(folder);
}

// Writes the tree as the file's new content: into a new file beside it,
// flushed to the disk, then renamed over the old one. The old file stays
// whole until the rename, and the rename is atomic.
HRESULT ReplaceFile(FileCtx& ctx, const Node& root, std::vector<Placement>& placed) {
  // The temporary goes into the document's own directory, since a rename cannot cross file
  // systems. A path without a slash means the current directory, and a slash at index 0 means the
  // root directory.
  size_t slash = ctx.path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : ctx.path.substr(0, slash);
  std::string name = slash == std::string::npos ? ctx.path : ctx.path.substr(slash + 1);
  RemoveStaleTemporaries(ctx.path);
  // Shared by all commits of the process, so two of them running at once get different names.
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp =
        dir + "/." + name.substr(0, 100) + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name that is already taken is worth another try; the next round uses the next counter
    // value.
    if (fd < 0 && errno != EEXIST) return ErrnoResult(errno, STG_E_WRITEFAULT);
  }
  if (fd < 0) return STG_E_WRITEFAULT;
  (void)::flock(fd, LOCK_EX | LOCK_NB);  // marks the file as being written (see RemoveStaleTemporaries)
  // Until the rename has succeeded, failures end here: the temporary is removed, ctx keeps its old
  // descriptor and locks, and the document on disk is as it was.
  auto fail = [&](HRESULT hr) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return hr;
  };
  (void)PfAdoptMode(fd, ctx.path);  // the new file keeps the old one's owner and permissions
  // placed receives the position of each stream in the new file, which CommitRoot needs to
  // redirect the blobs.
  HRESULT hr = WriteTree(root, fd, &placed);
  if (FAILED(hr)) return fail(hr);
  // Has to precede the rename. Otherwise a power failure could leave the document's name on a file
  // whose data never reached the disk.
  if (::fsync(fd) != 0) return fail(ErrnoResult(errno, STG_E_WRITEFAULT));
  // Taken before the rename, so there is no moment at which the document can be opened under its
  // name without the share locks on it.
  TakeShareLocks(fd, ctx.mode, false);  // nobody else knows the new file yet
  if (const int code = PfReplaceWith(tmp, ctx.path)) return fail(ErrnoResult(code, STG_E_WRITEFAULT));
  (void)::flock(fd, LOCK_UN);  // openers of the document take this lock briefly
  // Closing the old descriptor gives up the locks on the replaced file. An opener that was waiting
  // on that file may now lock it, but OpenLocked sees the different inode and opens the path
  // again.
  if (ctx.fd >= 0) ::close(ctx.fd);
  ctx.fd = fd;
  return S_OK;
}

// Replaces the content inside the existing Node instead of exchanging the Node, because storage
// objects and the parent's tree keep pointers to it. Its name, type and openCount stay as they
// are. src is cloned, so the two trees have separate nodes afterwards.
void AssignContent(Node& dst, const Node& src) {
  KillChildren(dst);
  NodePtr copy = CloneTree(src);
  dst.children = std::move(copy->children);
  dst.clsid = src.clsid;
  dst.stateBits = src.stateBits;
  dst.ctime = src.ctime;
  dst.mtime = src.mtime;
}

// Writes the root's tree to its file when it has changed.
HRESULT CommitRoot(FileCtx& ctx, Node& root, Txn& txn, DWORD flags) {
  // A root opened without write access gets this answer even when nothing has changed.
  if (!CanWrite(ctx.mode)) return STG_E_ACCESSDENIED;
  if (flags & STGC_ONLYIFCURRENT) {
    // Another opener has committed when the path names another file now. A
    // file that is gone is written anew.
    struct stat a, b;
    // If either stat call fails, for instance because the document was deleted, the check is
    // passed over and the commit goes on.
    if (ctx.fd >= 0 && ::fstat(ctx.fd, &a) == 0 && ::stat(ctx.path.c_str(), &b) == 0 &&
        (a.st_dev != b.st_dev || a.st_ino != b.st_ino))
      return STG_E_NOTCURRENT;
  }
  // An unchanged tree costs no write, except for a file taken over by StgCreateDocfile, which must
  // be written even when the tree is empty.
  if (!txn.dirty && !ctx.needsWrite) return S_OK;
  std::vector<Placement> placed;
  HRESULT hr = ReplaceFile(ctx, root, placed);
  if (FAILED(hr)) return hr;
  // The streams now read from the new file; their buffers go.
  if (SourcePtr source = FileSource(ctx.fd))
    for (const Placement& p : placed) p.node->blob = Blob::FromSource(source, {p.extent}, p.extent.length);
  // Copied after the blobs were redirected, so that a later Revert brings back streams that read
  // from the new file.
  if (ctx.transacted) ctx.committed = CloneTree(root);
  // Both flags are cleared only after the file was replaced, so a failed commit can simply be
  // tried again.
  txn.dirty = false;
  ctx.needsWrite = false;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Objects

template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  // The count is kept in a local because refs_ is gone once the object has deleted itself.
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // Not public, so that callers cannot delete an object past its count; Release is the way to end
  // it.
  virtual ~RefCounted() = default;
  // Starts at 1, which stands for the pointer handed to the caller by the creating method. That is
  // why those methods do not call AddRef.
  std::atomic<ULONG> refs_{1};
};

// Walks a list that was copied when EnumElements ran. It holds neither the FileCtx nor any Node,
// so later changes to the storage, or its release, do not affect it. Clones share the constant
// list, and each has its own position and mutex.
class EnumObj final : public RefCounted<IEnumSTATSTG> {
 public:
  struct Item {
    std::u16string name;
    DWORD type;
    ULONGLONG size;
    CLSID clsid;
    DWORD stateBits;
    FILETIME ctime, mtime;
  };
  explicit EnumObj(std::shared_ptr<const std::vector<Item>> items, size_t pos = 0)
      : items_(std::move(items)), pos_(pos) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumSTATSTG) {
      *object = static_cast<IEnumSTATSTG*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) override {
    if (!rgelt) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(mu_);
    // With 3 items left and celt 5, three entries are filled, the count is 3 and the result is
    // S_FALSE. Asking for 0 gives S_OK.
    ULONG n = 0;
    for (; n < celt && pos_ < items_->size(); ++n, ++pos_) {
      const Item& it = (*items_)[pos_];
      STATSTG& s = rgelt[n];
      std::memset(&s, 0, sizeof s);
      // Each name is a separate allocation that passes to the caller.
      s.pwcsName = CopyName(it.name);
      s.type = it.type;
      s.cbSize.QuadPart = it.size;
      s.clsid = it.clsid;
      s.grfStateBits = it.stateBits;
      s.ctime = it.ctime;
      s.mtime = it.mtime;
    }
    if (pceltFetched) *pceltFetched = n;
    return n == celt ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG celt) override {
    std::lock_guard<std::mutex> lock(mu_);
    // pos_ never exceeds the size, so this cannot wrap. Skipping more than is left stops at the
    // end and returns S_FALSE.
    size_t left = items_->size() - pos_;
    pos_ += std::min<size_t>(celt, left);
    return celt <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    std::lock_guard<std::mutex> lock(mu_);
    pos_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(mu_);
    *ppenum = new EnumObj(items_, pos_);
    return S_OK;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const std::vector<Item>> items_;
  size_t pos_;
};

// A position over one stream node. Reads and writes go straight to the node's blob under the
// file's lock, and a change marks the Txn of the storage the stream was opened from. The data
// reaches the disk only when the root is committed.
class StreamObj final : public RefCounted<IStream> {
 public:
  // Counts itself on the node, and the destructor takes that back. OpenStream, RenameElement and
  // MakeRoom read the count to refuse an element in use.
  StreamObj(std::shared_ptr<FileCtx> ctx, NodePtr node, std::shared_ptr<Txn> txn, DWORD mode)
      : ctx_(std::move(ctx)), node_(std::move(node)), txn_(std::move(txn)), mode_(mode) {
    ++node_->openCount;  // the caller holds the lock
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    // Cleared before the first possible return, so the caller sees 0 after a failure.
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    if (!CanRead(mode_)) return STG_E_ACCESSDENIED;
    uint64_t size = node_->Size();
    // Example: with size 100 and position 90 a request for 64 bytes yields 10. At position 120 it
    // yields 0, still with S_OK, since the end of a stream is no error.
    ULONG n = pos_ < size ? ULONG(std::min<uint64_t>(cb, size - pos_)) : 0;
    if (n && !node_->blob->Read(pos_, pv, n)) return STG_E_READFAULT;
    pos_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    if (cb == 0) return S_OK;
    // Cannot wrap: Seek keeps the position within the signed 64-bit range, and cb has only 32
    // bits.
    uint64_t end = pos_ + cb;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    try {
      // Must come before the reference to the blob is taken, because it may put a new blob into
      // the node.
      if (!Mutable()) return STG_E_READFAULT;
      Blob& b = *node_->blob;
      // New bytes are zero. Writing 5 bytes at position 20 into a stream of 10 bytes gives 25
      // bytes, of which 10 to 19 are zero.
      if (end > b.bytes.size()) b.bytes.resize(size_t(end));
      std::memcpy(b.bytes.data() + pos_, pv, cb);
      b.size = b.bytes.size();
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    // The position moves and the transaction becomes dirty only once the bytes are in place, so
    // the failures above leave both as they were.
    pos_ = end;
    txn_->dirty = true;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    LONGLONG from;
    switch (dwOrigin) {
      case STREAM_SEEK_SET: from = 0; break;
      case STREAM_SEEK_CUR: from = LONGLONG(pos_); break;
      case STREAM_SEEK_END: from = LONGLONG(node_->Size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    LONGLONG to;
    // A target before the start, or a sum that overflows, is refused and the position stays. A
    // target past the end is accepted: reading there yields nothing, and writing fills the gap
    // with zeros.
    if (__builtin_add_overflow(from, dlibMove.QuadPart, &to) || to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = uint64_t(to);
    if (plibNewPosition) plibNewPosition->QuadPart = pos_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    if (!CanWrite(mode_)) return STG_E_ACCESSDENIED;
    if (libNewSize.QuadPart > kMaxStreamSize) return STG_E_MEDIUMFULL;
    // The same size needs no private buffer and does not make the transaction dirty.
    if (libNewSize.QuadPart == node_->Size()) return S_OK;
    try {
      if (!Mutable()) return STG_E_READFAULT;
      Blob& b = *node_->blob;
      // Growth adds zero bytes. The position is not touched and can lie past the end after
      // shrinking.
      b.bytes.resize(size_t(libNewSize.QuadPart));
      b.size = b.bytes.size();
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    txn_->dirty = true;
    return S_OK;
  }

  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
    if (!pstm) return STG_E_INVALIDPOINTER;
    ULONGLONG left = cb.QuadPart, read = 0, written = 0;
    std::vector<uint8_t> buf(64 * 1024);
    HRESULT hr = S_OK;
    // Works in blocks of up to 64 KiB. Read takes the lock for each block and lets it go again, so
    // other objects can change the stream between two blocks.
    while (left > 0) {
      ULONG got = 0;
      hr = Read(buf.data(), ULONG(std::min<ULONGLONG>(left, buf.size())), &got);
      // A source that ends early leaves hr at S_OK, and the caller sees from the counts how much
      // was copied. Both counts are filled in after an error too.
      if (FAILED(hr) || got == 0) break;
      read += got;
      left -= got;
      ULONG put = 0;
      hr = pstm->Write(buf.data(), got, &put);  // without our lock: the target may be another file's
      written += put;
      if (FAILED(hr)) break;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  HRESULT Commit(DWORD) override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    return Check();  // a stream's changes are in its storage at once
  }
  HRESULT Revert() override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    return Check();
  }
  // Region locks are refused whatever the arguments, and so is unlocking.
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* s, DWORD grfStatFlag) override {
    if (!s) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    std::memset(s, 0, sizeof *s);
    if (!(grfStatFlag & STATFLAG_NONAME)) {
      s->pwcsName = CopyName(node_->name);
      if (!s->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    s->type = STGTY_STREAM;
    s->cbSize.QuadPart = node_->Size();
    s->grfMode = mode_;
    return S_OK;
  }

  HRESULT Clone(IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    // The clone works on the same node, so each sees what the other writes. It starts at this
    // position and moves on its own from there. It also raises openCount, so the element counts as
    // open until both are released.
    auto* clone = new StreamObj(ctx_, node_, txn_, mode_);
    clone->pos_ = pos_;
    *ppstm = clone;
    return S_OK;
  }

 private:
  ~StreamObj() override {
    // The guard is a local and lets go before the members are destroyed. That matters when this
    // object holds the last reference to ctx_, because the mutex then goes with it.
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    --node_->openCount;
  }
  HRESULT Check() const { return ctx_->closed || node_->dead ? STG_E_REVERTED : S_OK; }
  // Gives the stream a buffer of its own, copied first when it is shared or
  // in a file; false when its bytes cannot be read.
  bool Mutable() {
    // Writing in place is allowed only when the bytes are in memory and no other holder has this
    // blob; anyone sharing it must not see the change.
    if (node_->blob->Owned() && node_->blob.use_count() == 1) return true;
    std::shared_ptr<Blob> own = node_->blob->MakeOwned();
    if (!own) return false;
    node_->blob = std::move(own);
    return true;
  }

  std::shared_ptr<FileCtx> ctx_;
  // Keeps the node alive after the storage has removed it from the tree; the dead mark then makes
  // Check fail.
  NodePtr node_;
  std::shared_ptr<Txn> txn_;
  DWORD mode_;
  uint64_t pos_ = 0;
};

// Checks the mode of an element, not of a file. A mode without STGM_SHARE_EXCLUSIVE fails, even
// one whose share bits are all zero, and so does a bit outside the known set.
HRESULT ValidateChildMode(DWORD mode, bool stream, bool create) {
  DWORD known = 3 | 0x70 | STGM_TRANSACTED | STGM_CREATE | STGM_NOSCRATCH | STGM_NOSNAPSHOT;
  if ((mode & ~known) || (mode & 3) == 3) return STG_E_INVALIDFLAG;
  if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;  // elements are opened exclusively
  if (stream && (mode & STGM_TRANSACTED)) return STG_E_INVALIDFLAG;     // streams are always direct
  if (!create && (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
  return S_OK;
}

// Carries out the storage calls on node_, the tree it may change, while entry_ is its element in
// the parent's tree. The two are the same Node for a direct storage and also for the root, even a
// transacted one, so code that compares them has to ask root_ first. Methods that touch the tree
// take the file's lock and then call Check or CheckWrite, as the state may have changed while they
// waited.
class StorageObj final : public RefCounted<IStorage> {
 public:
  // entry: the element in the parent's tree (the root's tree for the root);
  // work: the tree this storage changes (entry itself when direct).
  StorageObj(std::shared_ptr<FileCtx> ctx, NodePtr entry, NodePtr work, std::shared_ptr<Txn> txn, DWORD mode, bool root)
      : ctx_(std::move(ctx)),
        entry_(std::move(entry)),
        node_(std::move(work)),
        txn_(std::move(txn)),
        mode_(mode),
        root_(root) {
    // Counted on the parent's element and not on a private copy, since the parent looks there when
    // it opens, renames or moves the element.
    ++entry_->openCount;  // the caller holds the lock
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IStorage) {
      *object = static_cast<IStorage*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT CreateStream(LPCOLESTR pwcsName, DWORD grfMode, DWORD, DWORD, IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    std::u16string name;
    if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = ValidateChildMode(grfMode, true, true); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    // Needed before the insertion, since emplace leaves an existing entry of that name in place.
    if (HRESULT hr = MakeRoom(name, grfMode); FAILED(hr)) return hr;
    auto node = std::make_shared<Node>();
    node->name = name;
    node->type = STGTY_STREAM;
    node->blob = std::make_shared<Blob>();
    node_->children.emplace(name, node);
    // Also covers the element that MakeRoom may just have removed.
    txn_->dirty = true;
    *ppstm = new StreamObj(ctx_, node, txn_, grfMode & ~STGM_CREATE);
    return S_OK;
  }

  HRESULT OpenStream(LPCOLESTR pwcsName, void*, DWORD grfMode, DWORD, IStream** ppstm) override {
    if (!ppstm) return STG_E_INVALIDPOINTER;
    *ppstm = nullptr;
    std::u16string name;
    if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = ValidateChildMode(grfMode, true, false); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    // An element cannot be opened with more access than its storage has.
    if (CanWrite(grfMode) && !CanWrite(mode_)) return STG_E_ACCESSDENIED;
    auto it = node_->children.find(name);
    if (it == node_->children.end() || it->second->type != STGTY_STREAM) return STG_E_FILENOTFOUND;
    // Elements are exclusive, so a second open fails until each object on the first, clones
    // included, is released.
    if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
    *ppstm = new StreamObj(ctx_, it->second, txn_, grfMode);
    return S_OK;
  }

  HRESULT CreateStorage(LPCOLESTR pwcsName, DWORD grfMode, DWORD, DWORD, IStorage** ppstg) override {
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    std::u16string name;
    if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = ValidateChildMode(grfMode, false, true); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    if (HRESULT hr = MakeRoom(name, grfMode); FAILED(hr)) return hr;
    auto node = std::make_shared<Node>();
    node->name = name;
    node->type = STGTY_STORAGE;
    node->ctime = node->mtime = Now();
    node_->children.emplace(name, node);
    // The new element is in this storage at once. If the child is transacted and never commits, an
    // empty storage of that name remains.
    txn_->dirty = true;
    *ppstg = OpenChild(node, grfMode & ~STGM_CREATE);
    return S_OK;
  }

  HRESULT OpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD,
                      IStorage** ppstg) override {
    if (!ppstg) return STG_E_INVALIDPOINTER;
    *ppstg = nullptr;
    if (pstgPriority || snbExclude) return STG_E_INVALIDPARAMETER;
    std::u16string name;
    if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = ValidateChildMode(grfMode, false, false); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    if (CanWrite(grfMode) && !CanWrite(mode_)) return STG_E_ACCESSDENIED;
    auto it = node_->children.find(name);
    if (it == node_->children.end() || it->second->type != STGTY_STORAGE) return STG_E_FILENOTFOUND;
    if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
    *ppstg = OpenChild(it->second, grfMode);
    return S_OK;
  }

  // Takes a copy of the content under this file's lock and hands it to the destination's Graft.
  // With the copy finished first, a destination inside this storage does not make the tree grow
  // while it is being walked. Both storages have to be StorageObj objects.
  HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) override {
    if (!pstgDest) return STG_E_INVALIDPOINTER;
    if (ciidExclude && !rgiidExclude) return STG_E_INVALIDPOINTER;
    if (ciidExclude) return STG_E_INVALIDPARAMETER;
    auto* dest = dynamic_cast<StorageObj*>(pstgDest);
    if (!dest) return STG_E_INVALIDPARAMETER;
    NodePtr copy;
    {
      std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
      if (HRESULT hr = Check(); FAILED(hr)) return hr;
      copy = std::make_shared<Node>();
      copy->clsid = node_->clsid;
      copy->stateBits = node_->stateBits;
      for (const auto& [name, child] : node_->children) {
        bool excluded = false;
        // The excluded names form a list that ends with null. They are compared with the elements
        // directly in this storage, not with those further down.
        for (SNB p = snbExclude; p && *p && !excluded; ++p) excluded = CompareNames(*p, name) == 0;
        if (!excluded) copy->children.emplace(name, CloneTree(*child, true));
      }
    }
    // The source lock is released by now. Graft takes the destination's lock, so copies in
    // opposite directions between two files cannot block each other.
    return dest->Graft(*copy);
  }

  HRESULT MoveElementTo(LPCOLESTR pwcsName, IStorage* pstgDest, LPCOLESTR pwcsNewName, DWORD grfFlags) override {
    if (!pstgDest) return STG_E_INVALIDPOINTER;
    if (grfFlags != STGMOVE_MOVE && grfFlags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
    std::u16string name, newName;
    if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    if (HRESULT hr = ValidateName(pwcsNewName, newName); FAILED(hr)) return hr;
    auto* dest = dynamic_cast<StorageObj*>(pstgDest);
    if (!dest) return STG_E_INVALIDPARAMETER;
    // Within one storage, names that compare equal mean the same element. Going on would replace
    // it with its own copy and then destroy that.
    if (dest == this && CompareNames(name, newName) == 0) {
      std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
      if (HRESULT hr = Check(); FAILED(hr)) return hr;
      return node_->children.count(name) ? S_OK : STG_E_FILENOTFOUND;
    }
    // A temporary parent with one child, so that Graft can be used for a single element.
    auto holder = std::make_shared<Node>();
    {
      std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
      if (HRESULT hr = grfFlags == STGMOVE_MOVE ? CheckWrite() : Check(); FAILED(hr)) return hr;
      auto it = node_->children.find(name);
      if (it == node_->children.end()) return STG_E_FILENOTFOUND;
      // An open element can be copied but not moved, because a move ends by destroying it.
      if (grfFlags == STGMOVE_MOVE && it->second->openCount > 0) return STG_E_ACCESSDENIED;
      NodePtr copy = CloneTree(*it->second, true);
      copy->name = newName;
      holder->children.emplace(newName, copy);
    }
    // The destination's element of that name is replaced, not merged.
    holder->clsid = CLSID_NULL;
    HRESULT hr = dest->Graft(*holder, true);
    // The original is removed only after its copy has arrived; if Graft fails, it stays where it
    // is.
    if (FAILED(hr) || grfFlags == STGMOVE_COPY) return hr;
    return DestroyElement(pwcsName);
  }

  HRESULT Commit(DWORD grfCommitFlags) override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    try {
      // Has to be asked before the comparison below, which is true for the root as well and would
      // return without writing.
      if (root_) return CommitRoot(*ctx_, *node_, *txn_, grfCommitFlags);
      if (node_ == entry_) return S_OK;  // direct: the parent has the changes already
      if (entry_->dead) return STG_E_REVERTED;
      if (!txn_->dirty) return S_OK;
      // Goes up one level only. If A is a transacted child of the root and B one of A, B's changes
      // reach the file after B, then A, then the root have committed, in that order.
      AssignContent(*entry_, *node_);
      entry_->mtime = Now();
      txn_->dirty = false;
      // The parent has changed by this commit, and its own commit would otherwise skip the copying
      // or the write.
      txn_->parent->dirty = true;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
  }

  HRESULT Revert() override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    // Direct storages have no earlier state to return to, so both tests answer S_OK and keep the
    // changes.
    if (root_ && !ctx_->transacted) return S_OK;
    if (!root_ && node_ == entry_) return S_OK;
    try {
      // The root goes back to the content of its last commit or open. A transacted child goes back
      // to its element in the parent, which may hold commits that the parent has not passed on
      // yet.
      AssignContent(*node_, root_ ? *ctx_->committed : *entry_);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    txn_->dirty = false;
    return S_OK;
  }

  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) override {
    if (!ppenum) return STG_E_INVALIDPOINTER;
    *ppenum = nullptr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    // A copy of the elements' data at this moment, so the enumerator needs neither the lock nor
    // the tree later on.
    auto items = std::make_shared<std::vector<EnumObj::Item>>();
    items->reserve(node_->children.size());
    for (const auto& [name, c] : node_->children)
      items->push_back(EnumObj::Item{c->name, c->type, c->Size(), c->clsid, c->stateBits, c->ctime, c->mtime});
    *ppenum = new EnumObj(std::move(items));
    return S_OK;
  }

  HRESULT DestroyElement(LPCOLESTR pwcsName) override {
    std::u16string name;
    if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    auto it = node_->children.find(name);
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    // An open element does not prevent this. Its objects stay allocated but answer STG_E_REVERTED
    // from now on.
    Discard(*it->second);
    node_->children.erase(it);
    txn_->dirty = true;
    return S_OK;
  }

  HRESULT RenameElement(LPCOLESTR pwcsOldName, LPCOLESTR pwcsNewName) override {
    std::u16string oldName, newName;
    if (HRESULT hr = ValidateName(pwcsOldName, oldName); FAILED(hr)) return hr;
    if (HRESULT hr = ValidateName(pwcsNewName, newName); FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    auto it = node_->children.find(oldName);
    if (it == node_->children.end()) return STG_E_FILENOTFOUND;
    auto other = node_->children.find(newName);
    // Finding the same element under the new name is allowed, so a rename to a name that compares
    // equal still goes through.
    if (other != node_->children.end() && other != it) return STG_E_FILEALREADYEXISTS;
    if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
    // The map is keyed by name, so the entry has to be taken out and put in again. This reference
    // keeps the node alive in between.
    NodePtr node = it->second;
    node_->children.erase(it);
    node->name = newName;
    node_->children.emplace(newName, node);
    txn_->dirty = true;
    return S_OK;
  }

  HRESULT SetElementTimes(LPCOLESTR pwcsName, const FILETIME* pctime, const FILETIME*,
                          const FILETIME* pmtime) override {
    std::u16string name;
    if (pwcsName) {
      if (HRESULT hr = ValidateName(pwcsName, name); FAILED(hr)) return hr;
    }
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    // A null name means this storage itself.
    Node* target = node_.get();
    if (pwcsName) {
      auto it = node_->children.find(name);
      if (it == node_->children.end()) return STG_E_FILENOTFOUND;
      target = it->second.get();
    }
    if (target->type != STGTY_STORAGE) return S_OK;  // the format keeps no times for streams
    // The creation time of the root itself is left alone without an error, while its modification
    // time can be set.
    if (pctime && !(root_ && target == node_.get())) target->ctime = *pctime;
    if (pmtime) target->mtime = *pmtime;
    txn_->dirty = true;
    return S_OK;
  }

  HRESULT SetClass(REFCLSID clsid) override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    node_->clsid = clsid;
    txn_->dirty = true;
    return S_OK;
  }

  HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    // Only bits inside the mask change. Example: old bits 0xF0, new bits 0x35 and mask 0x0F give
    // 0xF0 | 0x05 = 0xF5.
    node_->stateBits = (node_->stateBits & ~grfMask) | (grfStateBits & grfMask);
    txn_->dirty = true;
    return S_OK;
  }

  HRESULT Stat(STATSTG* s, DWORD grfStatFlag) override {
    if (!s) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    std::memset(s, 0, sizeof *s);
    if (!(grfStatFlag & STATFLAG_NONAME)) {
      // The root reports the path of its file instead of the name of its node.
      s->pwcsName = CopyName(root_ ? PfUtf8ToUtf16(ctx_->path) : node_->name);
      if (!s->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    s->type = STGTY_STORAGE;
    s->grfMode = mode_;
    s->clsid = node_->clsid;
    s->grfStateBits = node_->stateBits;
    s->ctime = node_->ctime;
    s->mtime = node_->mtime;
    struct stat st;
    // For the root the file's own times replace those of the node. Other storages report an access
    // time of zero from the clearing above.
    if (root_ && ctx_->fd >= 0 && ::fstat(ctx_->fd, &st) == 0) {
      s->mtime = FileTimeOf(st.st_mtim);
      s->atime = FileTimeOf(st.st_atim);
      s->ctime = FileTimeOf(st.st_ctim);
    }
    return S_OK;
  }

 private:
  // A child only gives up its claim on the element. Releasing the root ends the whole file: a
  // direct root writes its changes first, then the file is deleted if the mode asks for it, the
  // descriptor with its share locks is closed, and the remaining objects are cut off.
  ~StorageObj() override {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    --entry_->openCount;
    if (!root_) {
      if (node_ != entry_) KillChildren(*node_);  // uncommitted changes of a transacted storage go
      return;
    }
    // A transacted root is not written here, so changes that were not committed are lost.
    if (!ctx_->transacted && CanWrite(ctx_->mode) && !ctx_->closed) {
      try {
        HRESULT hr = CommitRoot(*ctx_, *node_, *txn_, STGC_DEFAULT);
        // A destructor has no way to return this. A caller that must know whether the write worked
        // has to call Commit before the last Release.
        if (FAILED(hr)) TRACE("storage: writing %s on release failed (0x%08X)\n", ctx_->path.c_str(), unsigned(hr));
      } catch (const std::bad_alloc&) {
        TRACE("storage: out of memory writing %s\n", ctx_->path.c_str());
      }
    }
    if ((ctx_->mode & STGM_DELETEONRELEASE) && !ctx_->path.empty()) ::unlink(ctx_->path.c_str());
    if (ctx_->fd >= 0) ::close(ctx_->fd);
    ctx_->fd = -1;
    // Objects still held by callers test this under the same lock and fail from here on.
    ctx_->closed = true;
    ctx_->committed.reset();
  }

  HRESULT Check() const { return (ctx_->closed && !root_) || node_->dead || entry_->dead ? STG_E_REVERTED : S_OK; }
  // For methods that change the tree. A storage that is gone is reported before missing write
  // access.
  HRESULT CheckWrite() const {
    if (HRESULT hr = Check(); FAILED(hr)) return hr;
    return CanWrite(mode_) ? S_OK : STG_E_ACCESSDENIED;
  }

  // Makes way for a new element of that name: with STGM_CREATE an element
  // that is not open is replaced; otherwise the name must be free.
  HRESULT MakeRoom(const std::u16string& name, DWORD grfMode) {
    auto it = node_->children.find(name);
    if (it == node_->children.end()) return S_OK;
    if (!(grfMode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    // Even STGM_CREATE does not replace an element in use, whereas DestroyElement does remove one.
    if (it->second->openCount > 0) return STG_E_ACCESSDENIED;
    Discard(*it->second);
    node_->children.erase(it);
    return S_OK;
  }

  // Marks the node itself as dead and leaves what is below it to KillChildren. The caller still
  // has to take the node out of its parent's map.
  static void Discard(Node& node) {
    node.dead = true;
    KillChildren(node);
  }

  IStorage* OpenChild(const NodePtr& entry, DWORD grfMode) {
    if (grfMode & STGM_TRANSACTED) {
      // A transacted child gets its own dirty flag and a copy of the element, so its changes are
      // invisible to the parent until it commits. A direct child works on the element itself and
      // shares this storage's Txn.
      auto txn = std::make_shared<Txn>();
      txn->parent = txn_;
      return new StorageObj(ctx_, entry, CloneTree(*entry), std::move(txn), grfMode, false);
    }
    return new StorageObj(ctx_, entry, entry, txn_, grfMode, false);
  }

  // Puts copies of the elements of src into this storage: streams and
  // storages of other kinds are replaced, storages are merged unless replace.
  HRESULT Graft(const Node& src, bool replace = false) {
    std::lock_guard<std::recursive_mutex> lock(ctx_->mu);
    if (HRESULT hr = CheckWrite(); FAILED(hr)) return hr;
    // CopyTo carries over the class and state bits of the source. A single element moved or copied
    // by MoveElementTo must not alter those of its new parent.
    if (!replace) node_->clsid = src.clsid;
    if (!replace) node_->stateBits = src.stateBits;
    HRESULT hr = Merge(*node_, src, replace);
    // Set even if Merge failed, because elements handled before the failure are already in the
    // tree.
    txn_->dirty = true;
    return hr;
  }

  // Example: src has storage S with stream x, and dst has storage S with stream y. Merging leaves
  // S with both x and y; with replace set, the S of dst is dropped and only x remains.
  static HRESULT Merge(Node& dst, const Node& src, bool replace) {
    for (const auto& [name, child] : src.children) {
      auto it = dst.children.find(name);
      if (it != dst.children.end()) {
        Node& old = *it->second;
        if (!replace && old.type == STGTY_STORAGE && child->type == STGTY_STORAGE) {
          old.clsid = child->clsid;
          old.stateBits = child->stateBits;
          if (HRESULT hr = Merge(old, *child, false); FAILED(hr)) return hr;
          continue;
        }
        // Stops at the first open element that would have to be replaced. There is no undoing of
        // the elements merged before it.
        if (old.openCount > 0) return STG_E_ACCESSDENIED;
        Discard(old);
        dst.children.erase(it);
      }
      dst.children.emplace(name, CloneTree(*child));
    }
    return S_OK;
  }

  // The lock, file and flags shared with the other objects of this file.
  std::shared_ptr<FileCtx> ctx_;
  NodePtr entry_;
  NodePtr node_;
  std::shared_ptr<Txn> txn_;
  DWORD mode_;
  bool root_;
};

HRESULT ValidateRootMode(DWORD mode, bool create) {
  DWORD known =
      3 | 0x70 | STGM_TRANSACTED | STGM_DELETEONRELEASE | STGM_NOSCRATCH | STGM_CREATE | STGM_CONVERT | STGM_NOSNAPSHOT;
  // Share bits above STGM_SHARE_DENY_NONE name no share mode. Leaving them all zero is accepted
  // here, unlike for elements, and TakeShareLocks then denies nothing.
  if ((mode & ~known) || (mode & 3) == 3 || (mode & 0x70) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  if ((mode & STGM_CREATE) && (mode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
  if (!create && (mode & (STGM_CREATE | STGM_CONVERT))) return STG_E_INVALIDFLAG;
  // Creating a file needs write access, while opening an existing one may be for reading only.
  if (create && !CanWrite(mode)) return STG_E_INVALIDFLAG;
  return S_OK;
}

IStorage* MakeRoot(std::shared_ptr<FileCtx> ctx, NodePtr tree) {
  std::lock_guard<std::recursive_mutex> lock(ctx->mu);
  NodePtr work = tree;
  if (ctx->transacted) {
    // A transacted root keeps the tree as parsed for Revert and works on a clone. A direct root
    // changes the parsed tree itself.
    ctx->committed = tree;
    work = CloneTree(*tree);
  }
  auto txn = std::make_shared<Txn>();
  // These two bits only concern how the file was obtained, so they are left out of the mode that
  // Stat reports.
  DWORD mode = ctx->mode & ~(STGM_CREATE | STGM_CONVERT);
  return new StorageObj(std::move(ctx), work, work, std::move(txn), mode, true);
}

NodePtr EmptyRoot() {
  auto root = std::make_shared<Node>();
  root->name = u"Root Entry";
  root->type = STGTY_STORAGE;
  return root;
}

// A new, empty compound file at path (which must not exist).
HRESULT CreateNewFile(const std::string& path, DWORD mode, int& fdOut) {
  // O_EXCL makes the test for an existing file and its creation one step. Reading is always
  // included, since the shared locks need it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // With O_CREAT a missing file is no error, so ENOENT here points to a missing directory.
  if (fd < 0) return errno == ENOENT ? STG_E_PATHNOTFOUND : ErrnoResult(errno, STG_E_WRITEFAULT);
  HRESULT hr = TakeShareLocks(fd, mode, true);
  // The file holds a valid empty storage from the start, which is why a newly created one does not
  // need needsWrite.
  if (SUCCEEDED(hr)) hr = WriteTree(*EmptyRoot(), fd, nullptr);
  if (FAILED(hr)) {
    ::close(fd);
    ::unlink(path.c_str());
    return hr;
  }
  fdOut = fd;
  return S_OK;
}

}  // namespace
}  // namespace pfstg

using namespace pfstg;

// malloc may answer a request for 0 bytes with null, which callers would take for a lack of
// memory.
void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

// Without a name it makes a temporary file. With one it creates the file or, given STGM_CREATE or
// STGM_CONVERT, takes over an existing one. In that case the old bytes stay on disk until the root
// commits or, for a direct root, is released.
HRESULT StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (HRESULT hr = ValidateRootMode(grfMode, true); FAILED(hr)) return hr;
  try {
    auto ctx = std::make_shared<FileCtx>();
    ctx->mode = grfMode;
    ctx->transacted = (grfMode & STGM_TRANSACTED) != 0;
    NodePtr tree = EmptyRoot();
    HRESULT result = S_OK;
    if (!pwcsName) {
      // A temporary file with a name of its own.
      char dir[MAX_PATH];
      if (!GetTempPath(MAX_PATH, dir)) return STG_E_PATHNOTFOUND;
      static std::atomic<unsigned> counter{0};
      HRESULT hr = STG_E_FILEALREADYEXISTS;
      // A name left over from an earlier process with the same pid gives STG_E_FILEALREADYEXISTS,
      // and the next counter value is tried.
      for (int i = 0; i < 100 && hr == STG_E_FILEALREADYEXISTS; ++i) {
        ctx->path = std::string(dir) + "~stg" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        hr = CreateNewFile(ctx->path, grfMode, ctx->fd);
      }
      if (FAILED(hr)) return hr;
    } else {
      if (HRESULT hr = PathOf(pwcsName, ctx->path); FAILED(hr)) return hr;
      HRESULT hr = CreateNewFile(ctx->path, grfMode, ctx->fd);
      if (hr == STG_E_FILEALREADYEXISTS) {
        if (!(grfMode & (STGM_CREATE | STGM_CONVERT))) return STG_E_FILEALREADYEXISTS;
        // Share locks are checked as for an ordinary open, so a file that another opener holds
        // exclusively cannot be taken over.
        hr = OpenLocked(ctx->path, O_RDWR, grfMode, ctx->fd);
        if (FAILED(hr)) return hr;
        ctx->needsWrite = true;
        if (grfMode & STGM_CONVERT) {
          SourcePtr source = FileSource(ctx->fd);
          if (!source) return STG_E_READFAULT;
          if (source->Size() > kMaxStreamSize) return STG_E_MEDIUMFULL;
          auto contents = std::make_shared<Node>();
          contents->name = u"CONTENTS";
          contents->type = STGTY_STREAM;
          // The stream refers to the whole old file as a single extent starting at 0 instead of
          // loading it here.
          contents->blob = Blob::FromSource(source, {Extent{0, source->Size()}}, source->Size());
          tree->children.emplace(contents->name, contents);
          // A success code, so callers that compare with S_OK instead of using SUCCEEDED would
          // miss the storage they were given.
          result = STG_S_CONVERTED;
        }
      } else if (FAILED(hr)) {
        return hr;
      }
    }
    *ppstgOpen = MakeRoot(std::move(ctx), std::move(tree));
    return result;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// Opens and locks the file before parsing it, so that the content is read under the share mode
// asked for. On the error returns the FileCtx closes the descriptor, and the locks go with it.
HRESULT StgOpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD,
                       IStorage** ppstgOpen) {
  if (!ppstgOpen) return STG_E_INVALIDPOINTER;
  *ppstgOpen = nullptr;
  if (pstgPriority || snbExclude) return STG_E_INVALIDPARAMETER;
  if (HRESULT hr = ValidateRootMode(grfMode, false); FAILED(hr)) return hr;
  try {
    auto ctx = std::make_shared<FileCtx>();
    ctx->mode = grfMode;
    ctx->transacted = (grfMode & STGM_TRANSACTED) != 0;
    if (HRESULT hr = PathOf(pwcsName, ctx->path); FAILED(hr)) return hr;
    // Write-only access is opened for reading too, because the file has to be parsed.
    if (HRESULT hr = OpenLocked(ctx->path, CanWrite(grfMode) ? O_RDWR : O_RDONLY, grfMode, ctx->fd); FAILED(hr))
      return hr;
    RemoveStaleTemporaries(ctx->path);
    SourcePtr source = FileSource(ctx->fd);
    if (!source) return STG_E_READFAULT;
    NodePtr tree;
    if (HRESULT hr = ParseSource(source, tree); FAILED(hr)) return hr;
    *ppstgOpen = MakeRoot(std::move(ctx), std::move(tree));
    return S_OK;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// Answers S_OK for a compound file and S_FALSE for another regular file. S_FALSE is a success code
// as well, so the result must be compared and not tested with SUCCEEDED. Files under 512 bytes
// count as no storage, and no share locks are taken.
HRESULT StgIsStorageFile(LPCOLESTR pwcsName) {
  std::string path;
  if (HRESULT hr = PathOf(pwcsName, path); FAILED(hr)) return hr;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrnoResult(errno, STG_E_FILENOTFOUND);
  struct stat st;
  uint8_t head[8];
  HRESULT hr = S_FALSE;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    hr = STG_E_ACCESSDENIED;
  else if (st.st_size >= 512 && ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
           HasSignature(head, sizeof head))
    hr = S_OK;
  ::close(fd);
  return hr;
}
