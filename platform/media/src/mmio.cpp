// Buffered file I/O and RIFF chunks over a POSIX file descriptor.
//
// A buffered file keeps one window of the file in memory: bufOffset is the
// file offset of its first byte, [0, end) are its valid bytes (read from the
// file or written by the caller) and next is the current position inside it.
// The valid bytes always start at the window's first byte and have no gaps, so
// writing the window back is one write of [0, end). An unbuffered file keeps
// its position in pos and the descriptor's offset equal to it, so that a
// descriptor shared with the caller is left where the caller expects it.

#include "platform/mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/path.h"

namespace {

// Handle calls look the file up in a shared table, keep a reference to it, lock that file's mutex
// and pass the work to an MmioFile method. Reads and writes are served from the window, and
// DiskRead and DiskWrite move bytes to and from the descriptor. The chunk calls are built on the
// same Read, Write and SeekTo, so they work with or without a buffer. A caller may also work in
// the buffer directly, through mmioGetInfo, mmioAdvance and mmioSetInfo. Written bytes can stay in
// memory until a flush, so mmioClose has to end the use of a file.
constexpr int64_t kMaxOffset = 0x7FFFFFFF;
constexpr DWORD kOpenFlags = MMIO_RWMODE | MMIO_SHAREMODE | MMIO_CREATE | MMIO_DELETE | MMIO_EXIST | MMIO_ALLOCBUF;

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters: the
// bytes 10 02 00 00 (hex) give 0x210.
DWORD GetLE32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }
void PutLE32(BYTE* p, DWORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  p[2] = BYTE(v >> 16);
  p[3] = BYTE(v >> 24);
}

// Matches the calloc in SetBuffer; memory from calloc must not be released with delete.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The methods take no lock: whoever calls them holds mutex, except mmioOpen, whose file is not in
// the table yet. With a buffer, 0 <= next <= end <= size holds between calls.
struct MmioFile {
  std::mutex mutex;
  int fd = -1;
  bool ownsFd = true;  // opened by name here
  DWORD flags = 0;     // access, sharing and creation flags of the open
  // Set only when SetBuffer allocated the memory. With a caller's buffer it is null, and that
  // memory must stay valid until the buffer is replaced or the file closed.
  std::unique_ptr<char, FreeDeleter> ownBuffer;
  char* buffer = nullptr;  // null: unbuffered
  LONG size = 0;
  int64_t bufOffset = 0;
  LONG next = 0;
  LONG end = 0;
  // Covers the whole of [0, end); which bytes changed is not recorded.
  bool dirty = false;
  // Stale while a buffer is in use; SetBuffer brings it up to date when the buffer goes away.
  int64_t pos = 0;  // unbuffered position
  // Where the last seek or transfer left the descriptor. With a buffer this is usually not the
  // current position.
  int64_t diskOffset = 0;

  // The access mode is a field to compare, not a set of bits to test: MMIO_READ is zero.
  bool CanRead() const { return (flags & MMIO_RWMODE) != MMIO_WRITE; }
  bool CanWrite() const { return (flags & MMIO_RWMODE) != MMIO_READ; }
  int64_t Position() const { return buffer ? bufOffset + next : pos; }

  // Bytes read at offset (short at the end of the file), or -1.
  LONG DiskRead(int64_t offset, char* p, LONG n) {
    // Each transfer seeks first, since the previous one may have ended elsewhere and a shared
    // descriptor may have been moved by the caller.
    if (::lseek(fd, offset, SEEK_SET) < 0) return -1;
    diskOffset = offset;
    LONG total = 0;
    while (total < n) {
      ssize_t r = ::read(fd, p + total, size_t(n - total));
      if (r < 0) {
        // A signal arrived before any byte was moved; total still holds, so the same read is tried
        // again.
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) break;
      total += LONG(r);
      diskOffset += r;
    }
    return total;
  }

  bool DiskWrite(int64_t offset, const char* p, LONG n) {
    if (::lseek(fd, offset, SEEK_SET) < 0) return false;
    diskOffset = offset;
    LONG total = 0;
    while (total < n) {
      ssize_t r = ::write(fd, p + total, size_t(n - total));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // A write that takes nothing would otherwise keep this loop running forever.
      if (r == 0) return false;
      total += LONG(r);
      diskOffset += r;
    }
    return true;
  }

  // Writes the window's unwritten bytes; on failure they stay unwritten.
  bool Flush() {
    if (!buffer || !dirty) return true;
    // Bytes that were only read are written back too: changing 4 bytes in a window of 100 valid
    // ones writes all 100.
    if (!DiskWrite(bufOffset, buffer, end)) return false;
    dirty = false;
    return true;
  }

  // Puts an empty window at offset (the old one must be written).
  void MoveWindow(int64_t offset) {
    bufOffset = offset;
    next = end = 0;
  }

  // The file's length, counting bytes still in the buffer.
  bool Length(int64_t* length) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    *length = st.st_size;
    // Appended bytes may not be on disk yet. With 100 bytes on disk and a dirty window at 90
    // holding 30, the length is 120.
    if (buffer && dirty) *length = std::max<int64_t>(*length, bufOffset + end);
    return true;
  }

  bool SeekTo(int64_t target) {
    if (target < 0 || target > kMaxOffset) return false;
    if (buffer) {
      // The end itself counts as inside, so appending goes on in the same window. With bufOffset
      // 1000 and end 500, 1500 only moves next, while 1501 needs a new window, as it would leave a
      // gap in this one.
      if (target >= bufOffset && target <= bufOffset + end) {
        next = LONG(target - bufOffset);
        return true;
      }
      // Must come before MoveWindow, which forgets the old bytes; on failure the window and
      // position are unchanged.
      if (!Flush()) return false;
      MoveWindow(target);
      return true;
    }
    if (::lseek(fd, target, SEEK_SET) < 0) return false;
    pos = diskOffset = target;
    return true;
  }

  LONG Read(char* p, LONG n) {
    if (!CanRead() || n < 0 || (n > 0 && !p)) return -1;
    // Shortens the request so that the position cannot pass kMaxOffset; at the limit the result is
    // 0, as at the end of the file.
    n = LONG(std::min<int64_t>(n, std::max<int64_t>(0, kMaxOffset - Position())));
    if (!buffer) {
      LONG r = DiskRead(pos, p, n);
      if (r > 0) pos += r;
      return r;
    }
    // Drains the window first, then refills it or bypasses it. With size 100, 30 bytes left and n
    // 250, it copies 30 and reads the other 220 directly; with n 100 the 70 still wanted come from
    // a refilled window.
    LONG total = 0;
    while (total < n) {
      LONG avail = end - next;
      if (avail > 0) {
        LONG k = std::min(avail, n - total);
        std::memcpy(p + total, buffer + next, size_t(k));
        next += k;
        total += k;
        continue;
      }
      // Taken before the window moves, because Position is computed from bufOffset and next.
      int64_t at = Position();
      if (!Flush()) return -1;
      LONG want = n - total;
      if (want >= size) {  // large reads go straight to the caller
        LONG r = DiskRead(at, p + total, want);
        if (r < 0) return -1;
        // The window restarts empty behind the bytes just delivered, so the next call goes on from
        // there.
        MoveWindow(at + r);
        total += r;
        break;
      }
      // Emptied before the disk read overwrites the buffer: if that read fails, the position is
      // still right and no half-filled bytes count as valid.
      MoveWindow(at);
      LONG r = DiskRead(at, buffer, size);
      if (r < 0) return -1;
      end = r;
      // End of the file; the result is what was gathered so far, possibly 0.
      if (r == 0) break;
    }
    return total;
  }

  LONG Write(const char* p, LONG n) {
    if (!CanWrite() || n < 0 || (n > 0 && !p)) return -1;
    // A write that would pass the limit is refused whole, not shortened as in Read.
    if (Position() + n > kMaxOffset) return -1;
    if (!buffer) {
      if (!DiskWrite(pos, p, n)) return -1;
      pos += n;
      return n;
    }
    LONG total = 0;
    while (total < n) {
      // Room is counted from next, not end, so bytes already in the window can be overwritten.
      LONG space = size - next;
      if (space > 0) {
        LONG k = std::min(space, n - total);
        std::memcpy(buffer + next, p + total, size_t(k));
        next += k;
        // Grows only when the write passes the valid bytes: with end 50, writing 10 at 20 leaves
        // it at 50, and writing 10 at 45 makes it 55.
        end = std::max(end, next);
        dirty = true;
        total += k;
        continue;
      }
      int64_t at = Position();
      if (!Flush()) return -1;
      MoveWindow(at);
      LONG want = n - total;
      if (want >= size) {  // large writes go straight to the file
        if (!DiskWrite(at, p + total, want)) return -1;
        // Places the empty window behind the data that bypassed it, so no older copy of those
        // bytes is left in memory.
        MoveWindow(at + want);
        total = n;
      }
    }
    return total;
  }

  // Takes the caller's view of the buffer after direct access.
  MMRESULT Apply(const MMIOINFO* info) {
    // Without a buffer there is nothing to take over, so only a null pchBuffer is accepted.
    if (!buffer) return info->pchBuffer ? MMSYSERR_INVALPARAM : MMSYSERR_NOERROR;
    if (info->pchBuffer != buffer || info->cchBuffer != size) return MMSYSERR_INVALPARAM;
    // Compared as integers, because ordering pointers that may not belong to the same array has no
    // specified result in C++.
    uintptr_t base = reinterpret_cast<uintptr_t>(buffer);
    uintptr_t at = reinterpret_cast<uintptr_t>(info->pchNext);
    if (at < base || at > base + uintptr_t(size)) return MMSYSERR_INVALPARAM;
    LONG newNext = LONG(at - base);
    if (info->dwFlags & MMIO_DIRTY) {
      if (!CanWrite()) return MMIOERR_CANNOTWRITE;
      // With MMIO_DIRTY, everything up to pchNext counts as written: with end 40 and pchNext at
      // 60, end becomes 60. Moving pchNext back does not shorten the valid bytes.
      end = std::max(end, newNext);
      dirty = true;
    } else if (newNext > end) {  // past the valid bytes without having written them
      return MMSYSERR_INVALPARAM;
    }
    next = newNext;
    return MMSYSERR_NOERROR;
  }

  void Describe(HMMIO handle, MMIOINFO* info) const {
    *info = MMIOINFO{};
    // The buffer and dirty bits are worked out from the present state, since flags holds only what
    // mmioOpen kept of the open flags.
    info->dwFlags = flags | (ownBuffer ? MMIO_ALLOCBUF : 0) | (dirty ? MMIO_DIRTY : 0);
    info->fccIOProc = FOURCC_DOS;
    info->cchBuffer = buffer ? size : 0;
    info->pchBuffer = buffer;
    if (buffer) {
      info->pchNext = buffer + next;
      info->pchEndRead = buffer + end;
      info->pchEndWrite = buffer + size;
    }
    info->lBufOffset = LONG(buffer ? bufOffset : pos);
    // A window filled close to kMaxOffset can read beyond it, so the value is capped to fit a
    // LONG.
    info->lDiskOffset = LONG(std::min(diskOffset, kMaxOffset));
    info->adwInfo[0] = DWORD(fd);
    info->hmmio = handle;
  }

  MMRESULT SetBuffer(char* callerBuffer, LONG newSize) {
    if (newSize < 0) return MMSYSERR_INVALPARAM;
    // The old buffer's bytes must reach the file before it is dropped. If this or the allocation
    // below fails, the old buffer stays in use.
    if (!Flush()) return MMIOERR_CANNOTWRITE;
    // Has to be read before buffer changes, as Position depends on whether there is one.
    int64_t at = Position();
    std::unique_ptr<char, FreeDeleter> own;
    if (newSize > 0 && !callerBuffer) {
      own.reset(static_cast<char*>(std::calloc(size_t(newSize), 1)));
      if (!own) return MMIOERR_OUTOFMEMORY;
    }
    char* chosen = newSize > 0 ? (callerBuffer ? callerBuffer : own.get()) : nullptr;
    // Also frees an earlier buffer allocated here; buffer still points to it until the next line.
    ownBuffer = std::move(own);
    buffer = chosen;
    size = chosen ? newSize : 0;
    dirty = false;
    if (buffer) {
      MoveWindow(at);
    } else {
      pos = at;
      // Buffered transfers leave the descriptor at the edge of a window, so it is brought back to
      // the logical position.
      if (::lseek(fd, at, SEEK_SET) >= 0) diskOffset = at;
    }
    return MMSYSERR_NOERROR;
  }

  // Walks sibling chunks from the current position until one matches. Chunks that do not match are
  // skipped whole, RIFF and LIST included, so to search inside one the caller descends into it
  // first and passes it as parent.
  MMRESULT Descend(MMCKINFO* ck, const MMCKINFO* parent, UINT how) {
    if (!CanRead()) return MMIOERR_CANNOTREAD;
    int64_t start = Position();
    int64_t limit = 0;
    if (!Length(&limit)) return MMIOERR_CANNOTREAD;
    // Added in 64 bits, as the sum of two 32-bit fields could wrap and put the limit too low.
    if (parent) limit = std::min<int64_t>(limit, int64_t(parent->dwDataOffset) + parent->cksize);
    // Failures go through here, so an unsuccessful search returns to where it began; ck is written
    // only on a match.
    auto fail = [&](MMRESULT result) {
      SeekTo(start);
      return result;
    };
    int64_t at = start;
    for (;;) {
      // Fewer than 8 bytes cannot hold an id and a size, so a short remainder ends the search.
      if (at + 8 > limit) return fail(MMIOERR_CHUNKNOTFOUND);
      if (!SeekTo(at)) return fail(MMIOERR_CHUNKNOTFOUND);
      BYTE header[12];
      LONG r = Read(reinterpret_cast<char*>(header), 8);
      if (r < 0) return fail(MMIOERR_CANNOTREAD);
      if (r < 8) return fail(MMIOERR_CHUNKNOTFOUND);
      FOURCC id = GetLE32(header);
      DWORD cksize = GetLE32(header + 4);
      int64_t data = at + 8;
      // A chunk that claims more than its parent or the file holds (a cut-off
      // recording, say) is found with the size that is really there, so it
      // reads as ending early; it cannot be skipped, as nothing behind it can
      // be found.
      bool truncated = int64_t(cksize) > limit - data;
      if (truncated) cksize = DWORD(std::max<int64_t>(limit - data, 0));
      bool form = id == FOURCC_RIFF || id == FOURCC_LIST;
      FOURCC type = 0;
      if (form) {
        // The form type is part of the chunk's data, so a RIFF or LIST must hold at least these 4
        // bytes.
        if (cksize < 4) return fail(MMIOERR_CHUNKNOTFOUND);
        r = Read(reinterpret_cast<char*>(header + 8), 4);
        if (r < 0) return fail(MMIOERR_CANNOTREAD);
        if (r < 4) return fail(MMIOERR_CHUNKNOTFOUND);
        type = GetLE32(header + 8);
      }
      bool match = false;
      switch (how) {
        case 0: match = true; break;
        // The search key is in ck itself: ckid here, fccType for the two form searches.
        case MMIO_FINDCHUNK: match = id == ck->ckid; break;
        case MMIO_FINDRIFF: match = id == FOURCC_RIFF && type == ck->fccType; break;
        case MMIO_FINDLIST: match = id == FOURCC_LIST && type == ck->fccType; break;
      }
      if (match) {
        ck->ckid = id;
        ck->cksize = cksize;
        ck->fccType = type;
        ck->dwDataOffset = DWORD(data);
        ck->dwFlags = 0;
        return MMSYSERR_NOERROR;  // the position is past the header (and type)
      }
      if (truncated) return fail(MMIOERR_CHUNKNOTFOUND);
      // Chunks start at even distances, and the pad byte is not in cksize: a chunk at 12 with size
      // 5 has its data at 20 and the next header at 26.
      at = data + cksize + (cksize & 1);
    }
  }

  // Leaves a chunk. One found by Descend is simply skipped to its padded end; one made by
  // CreateChunk, still marked MMIO_DIRTY, has its size corrected and its pad byte written.
  MMRESULT Ascend(MMCKINFO* ck) {
    int64_t data = ck->dwDataOffset;
    if (!(ck->dwFlags & MMIO_DIRTY)) {
      int64_t after = data + ck->cksize + (ck->cksize & 1);
      return SeekTo(after) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
    }
    if (!CanWrite()) return MMIOERR_CANNOTWRITE;
    int64_t at = Position();
    // The position marks the end of a new chunk, so it cannot lie before the data; and the data
    // needs 8 header bytes in front of it.
    if (data < 8 || at < data) return MMSYSERR_INVALPARAM;
    // For example, with data at 20 and the position at 25, 5 is stored at offset 16, a pad byte
    // goes to 25 and the position ends at 26.
    DWORD written = DWORD(at - data);
    // When the size given to CreateChunk was already right, the header is not touched again.
    if (written != ck->cksize) {
      BYTE field[4];
      PutLE32(field, written);
      if (!SeekTo(data - 4)) return MMIOERR_CANNOTSEEK;
      if (Write(reinterpret_cast<const char*>(field), 4) != 4) return MMIOERR_CANNOTWRITE;
      ck->cksize = written;
    }
    // The pad byte and whatever the caller writes next belong at the chunk's end, not after the
    // size field.
    if (!SeekTo(at)) return MMIOERR_CANNOTSEEK;
    if (written & 1) {
      const char pad = 0;
      if (Write(&pad, 1) != 1) return MMIOERR_CANNOTWRITE;
    }
    // A second Ascend on this ck then only seeks and does not write another pad byte.
    ck->dwFlags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
  }

  // Writes the header with the cksize the caller supplied, which may be a guess: Ascend replaces
  // it once the data is written. Nested chunks therefore have to be ascended from the inside out.
  MMRESULT CreateChunk(MMCKINFO* ck, UINT how) {
    if (!CanWrite()) return MMIOERR_CANNOTWRITE;
    if (how == MMIO_CREATERIFF) ck->ckid = FOURCC_RIFF;
    if (how == MMIO_CREATELIST) ck->ckid = FOURCC_LIST;
    int64_t at = Position();
    if (at + 8 > kMaxOffset) return MMIOERR_CANNOTWRITE;
    BYTE header[12];
    PutLE32(header, ck->ckid);
    PutLE32(header + 4, ck->cksize);
    PutLE32(header + 8, ck->fccType);
    // how is zero for a plain chunk, which has no form type after its size.
    LONG n = how ? 12 : 8;
    if (Write(reinterpret_cast<const char*>(header), n) != n) {
      SeekTo(at);
      return MMIOERR_CANNOTWRITE;
    }
    // For a RIFF or LIST this is the offset of the form type, not of what follows, so a form
    // without contents ends up with size 4.
    ck->dwDataOffset = DWORD(at + 8);
    ck->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
  }

  // Closes the descriptor (unless it is the caller's and keepFd is set).
  MMRESULT Close(bool keepFd) {
    // Flushes while the descriptor is still open. A failure does not stop the closing, and it is
    // the error reported even if close fails as well.
    MMRESULT result = Flush() ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
    if (fd >= 0 && (ownsFd || !keepFd) && ::close(fd) != 0 && result == MMSYSERR_NOERROR) result = MMIOERR_CANNOTCLOSE;
    // A thread that looked the file up before it was closed may still be waiting for the mutex;
    // with fd at -1 and no buffer, its read or write fails.
    fd = -1;
    buffer = nullptr;
    ownBuffer.reset();
    size = next = end = 0;
    dirty = false;
    return result;
  }
};

// ---------------------------------------------------------------------------
// Handles: pointer-wide values looked up in one table and never reused, so a
// stale or invented handle is refused rather than followed.

struct HandleTable {
  // Guards the table only and is released before a file's own mutex is taken, so slow I/O on one
  // file does not hold up lookups.
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<MmioFile>> files;
  uintptr_t next = 0x4D10000;
};

HandleTable& Table() {
  static HandleTable* t = new HandleTable;  // never destroyed: files may be closed during static destruction
  return *t;
}

HMMIO AddFile(std::shared_ptr<MmioFile> file) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t id = t.next;
  t.next += 0x10;
  t.files[id] = std::move(file);
  return reinterpret_cast<HMMIO>(id);
}

// The shared reference keeps the file alive if another thread closes the handle in the meantime.
std::shared_ptr<MmioFile> FindFile(HMMIO handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.files.end() ? nullptr : it->second;
}

// Finds and erases under one lock, so of two threads closing the same handle only one gets the
// file.
std::shared_ptr<MmioFile> TakeFile(HMMIO handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.files.end()) return nullptr;
  std::shared_ptr<MmioFile> file = std::move(it->second);
  t.files.erase(it);
  return file;
}

// ---------------------------------------------------------------------------
// Names.

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The path a name opens: as written, else matched without regard to case; for
// a file still to be made, its folder is matched that way.
std::string OpenPath(const char* name, bool creating) {
  std::string native = PfNativePath(name);
  std::string resolved = PfResolvePath(name);
  // A resolved path that differs from the written one is an existing match, so creating "New.wav"
  // beside "new.wav" reuses that file.
  if (!creating || resolved != native || Exists(native)) return resolved;
  size_t slash = native.rfind('/');
  if (slash == std::string::npos || slash == 0) return native;
  // Only the folder is resolved, and the new file's name keeps its spelling: "/Data/new.wav"
  // becomes "/data/new.wav" if the folder is "/data".
  return PfResolvePath(native.substr(0, slash).c_str()) + native.substr(slash);
}

UINT OpenError(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      // ENOENT is the same for a missing file and a missing folder, so the folder is checked to
      // tell them apart. A bare name is looked for in ".", a name directly under the root in "/".
      size_t slash = path.rfind('/');
      std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
      return Exists(folder) ? MMIOERR_FILENOTFOUND : MMIOERR_PATHNOTFOUND;
    }
    case ENOTDIR:
    case ENAMETOOLONG: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return MMIOERR_ACCESSDENIED;
    case EMFILE:
    case ENFILE: return MMIOERR_TOOMANYOPENFILES;
    case ENOMEM: return MMIOERR_OUTOFMEMORY;
    default: return MMIOERR_CANNOTOPEN;
  }
}

HMMIO Fail(LPMMIOINFO info, UINT error) {
  if (info) info->wErrorRet = error;
  return nullptr;
}

// Answers a successful MMIO_EXIST or MMIO_DELETE, where no file is opened. The value 1 is never in
// the table, so other calls refuse it as a handle.
HMMIO NonNull(LPMMIOINFO info) {
  if (info) info->wErrorRet = MMSYSERR_NOERROR;
  return reinterpret_cast<HMMIO>(uintptr_t(1));
}

}  // namespace

// Short strings are padded with spaces and anything after four characters is ignored: "fmt" gives
// 'f', 'm', 't', ' '. Only ASCII letters change case.
FOURCC mmioStringToFOURCC(LPCSTR sz, UINT uFlags) {
  if (!sz) return 0;
  BYTE c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && sz[i]; ++i) {
    c[i] = BYTE(sz[i]);
    if ((uFlags & MMIO_TOUPPER) && c[i] >= 'a' && c[i] <= 'z') c[i] = BYTE(c[i] - 'a' + 'A');
  }
  return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

HMMIO mmioOpen(LPCSTR szFileName, LPMMIOINFO lpmmioinfo, DWORD dwOpenFlags) {
  // The two access bits set together are no valid mode; refusing them here lets CanRead and
  // CanWrite rely on a single comparison each.
  if ((dwOpenFlags & ~kOpenFlags) || (dwOpenFlags & MMIO_RWMODE) == MMIO_RWMODE ||
      (dwOpenFlags & MMIO_EXIST && dwOpenFlags & MMIO_DELETE))
    return Fail(lpmmioinfo, MMSYSERR_INVALFLAG);
  if (lpmmioinfo) {
    if (lpmmioinfo->pIOProc || (lpmmioinfo->fccIOProc != 0 && lpmmioinfo->fccIOProc != FOURCC_DOS))
      return Fail(lpmmioinfo, MMSYSERR_NOTSUPPORTED);
    if (lpmmioinfo->cchBuffer < 0) return Fail(lpmmioinfo, MMSYSERR_INVALPARAM);
  }

  if (dwOpenFlags & MMIO_EXIST) {
    if (!szFileName || !*szFileName) return Fail(lpmmioinfo, MMIOERR_FILENOTFOUND);
    struct stat st;
    std::string path = OpenPath(szFileName, false);
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return Fail(lpmmioinfo, MMIOERR_FILENOTFOUND);
    return NonNull(lpmmioinfo);
  }
  if (dwOpenFlags & MMIO_DELETE) {
    if (!szFileName || !*szFileName) return Fail(lpmmioinfo, MMIOERR_FILENOTFOUND);
    std::string path = OpenPath(szFileName, false);
    if (::unlink(path.c_str()) != 0) return Fail(lpmmioinfo, OpenError(errno, path));
    return NonNull(lpmmioinfo);
  }

  auto file = std::make_shared<MmioFile>();
  file->flags = dwOpenFlags & (MMIO_RWMODE | MMIO_SHAREMODE | MMIO_CREATE);
  if (szFileName) {
    if (!*szFileName) return Fail(lpmmioinfo, MMIOERR_FILENOTFOUND);
    DWORD access = dwOpenFlags & MMIO_RWMODE;
    int oflags = O_CLOEXEC | (access == MMIO_READ ? O_RDONLY : access == MMIO_WRITE ? O_WRONLY : O_RDWR);
    if (dwOpenFlags & MMIO_CREATE) oflags |= O_CREAT | O_TRUNC;
    std::string path = OpenPath(szFileName, (dwOpenFlags & MMIO_CREATE) != 0);
    int fd;
    do fd = ::open(path.c_str(), oflags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return Fail(lpmmioinfo, OpenError(errno, path));
    struct stat st;
    // open succeeds on a directory in read-only mode, so it is refused here, and the descriptor
    // has to be closed as no MmioFile owns it yet.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Fail(lpmmioinfo, MMIOERR_CANNOTOPEN);
    }
    file->fd = fd;
  } else {
    // A descriptor the caller has open; its offset is the starting position.
    if (!lpmmioinfo) return nullptr;
    int fd = int(lpmmioinfo->adwInfo[0]);
    struct stat st;
    if (::fcntl(fd, F_GETFD) < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
      return Fail(lpmmioinfo, MMIOERR_CANNOTOPEN);
    // Pipes and sockets cannot seek, so they fail here; the methods depend on lseek.
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > kMaxOffset) return Fail(lpmmioinfo, MMIOERR_CANNOTSEEK);
    file->fd = fd;
    file->ownsFd = false;
    file->pos = file->diskOffset = at;
  }

  LONG size = 0;
  char* callerBuffer = nullptr;
  // A caller's buffer takes precedence over MMIO_ALLOCBUF; with neither, the file stays
  // unbuffered.
  if (lpmmioinfo && lpmmioinfo->pchBuffer && lpmmioinfo->cchBuffer > 0) {
    callerBuffer = lpmmioinfo->pchBuffer;
    size = lpmmioinfo->cchBuffer;
  } else if (dwOpenFlags & MMIO_ALLOCBUF) {
    size = lpmmioinfo && lpmmioinfo->cchBuffer > 0 ? lpmmioinfo->cchBuffer : MMIO_DEFAULTBUFFER;
  }
  if (size > 0) {
    MMRESULT r = file->SetBuffer(callerBuffer, size);
    if (r != MMSYSERR_NOERROR) {
      // Dropping the MmioFile does not close its descriptor, so this is done by hand, but a
      // caller's descriptor is left open.
      if (file->ownsFd) ::close(file->fd);
      return Fail(lpmmioinfo, r);
    }
  }
  if (lpmmioinfo) lpmmioinfo->wErrorRet = MMSYSERR_NOERROR;
  return AddFile(std::move(file));
}

MMRESULT mmioClose(HMMIO hmmio, UINT wFlags) {
  // Looked up before it is taken, so that a call with wrong flags leaves the file open and the
  // handle valid.
  if (!FindFile(hmmio)) return MMSYSERR_INVALHANDLE;
  if (wFlags & ~MMIO_FHOPEN) return MMSYSERR_INVALFLAG;
  std::shared_ptr<MmioFile> file = TakeFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  // Declared after file, so the mutex is unlocked before the last reference can destroy it.
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->Close((wFlags & MMIO_FHOPEN) != 0);
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return -1;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->Read(pch, cch);
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return -1;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->Write(pch, cch);
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return -1;
  std::lock_guard<std::mutex> lock(file->mutex);
  int64_t base;
  switch (iOrigin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file->Position(); break;
    case SEEK_END:
      if (!file->Length(&base)) return -1;
      break;
    default: return -1;
  }
  // Summed in 64 bits, so it cannot overflow; SeekTo then refuses results below 0 or above
  // kMaxOffset. With a length of 100, SEEK_END and -10 give 90.
  int64_t target = base + lOffset;
  return file->SeekTo(target) ? LONG(target) : -1;
}

MMRESULT mmioGetInfo(HMMIO hmmio, LPMMIOINFO lpmmioinfo, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags) return MMSYSERR_INVALFLAG;
  if (!lpmmioinfo) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(file->mutex);
  file->Describe(hmmio, lpmmioinfo);
  return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO hmmio, LPCMMIOINFO lpmmioinfo, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags) return MMSYSERR_INVALFLAG;
  if (!lpmmioinfo) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->Apply(lpmmioinfo);
}

// Moves the window on for a caller working in the buffer directly: takes over its pointers,
// flushes, starts a window at the current position, fills it if the file is readable and hands
// back fresh pointers.
MMRESULT mmioAdvance(HMMIO hmmio, LPMMIOINFO lpmmioinfo, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags != MMIO_READ && wFlags != MMIO_WRITE) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> lock(file->mutex);
  if (!file->buffer) return MMIOERR_UNBUFFERED;
  if (lpmmioinfo) {
    MMRESULT r = file->Apply(lpmmioinfo);
    if (r != MMSYSERR_NOERROR) return r;
  }
  if (wFlags == MMIO_READ && !file->CanRead()) return MMIOERR_CANNOTREAD;
  int64_t at = file->Position();
  if (!file->Flush()) return MMIOERR_CANNOTWRITE;
  file->MoveWindow(at);
  if (file->CanRead()) {
    // Also done for MMIO_WRITE on a readable file: a caller that changes only part of the window
    // then writes the rest back as it was.
    LONG r = file->DiskRead(at, file->buffer, LONG(std::min<int64_t>(file->size, kMaxOffset - at)));
    if (r < 0) return MMIOERR_CANNOTREAD;
    file->end = r;
  }
  if (lpmmioinfo) file->Describe(hmmio, lpmmioinfo);
  return MMSYSERR_NOERROR;
}

MMRESULT mmioSetBuffer(HMMIO hmmio, LPSTR pchBuffer, LONG cchBuffer, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->SetBuffer(pchBuffer, cchBuffer);
}

MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (fuFlush & ~MMIO_EMPTYBUF) return MMSYSERR_INVALFLAG;
  std::lock_guard<std::mutex> lock(file->mutex);
  if (!file->Flush()) return MMIOERR_CANNOTWRITE;
  // Dropping the flushed bytes makes the next read fetch them from the file again.
  if ((fuFlush & MMIO_EMPTYBUF) && file->buffer) file->MoveWindow(file->Position());
  return MMSYSERR_NOERROR;
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO lpck, LPCMMCKINFO lpckParent, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags != 0 && wFlags != MMIO_FINDCHUNK && wFlags != MMIO_FINDRIFF && wFlags != MMIO_FINDLIST)
    return MMSYSERR_INVALFLAG;
  if (!lpck) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->Descend(lpck, lpckParent, wFlags);
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags) return MMSYSERR_INVALFLAG;
  if (!lpck) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->Ascend(lpck);
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO lpck, UINT wFlags) {
  std::shared_ptr<MmioFile> file = FindFile(hmmio);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (wFlags != 0 && wFlags != MMIO_CREATERIFF && wFlags != MMIO_CREATELIST) return MMSYSERR_INVALFLAG;
  if (!lpck) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lock(file->mutex);
  return file->CreateChunk(lpck, wFlags);
}
