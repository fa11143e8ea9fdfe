// Global memory, registered formats and the clipboard with its stores.
#include "platform/clipboard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>

#include "clipboard_internal.h"
#include "platform/cstring.h"

// ---------------------------------------------------------------------------
// Global memory

namespace {

// Implements global memory, registered format names and the clipboard on top of a replaceable
// store. A global handle is the address of a heap block, and a shared set of live blocks decides
// whether it is valid. A clipboard session belongs to one thread, from OpenClipboard to
// CloseClipboard: EmptyClipboard starts new content, SetClipboardData collects blocks, and the
// close copies their bytes into the store in one go. Reads run the other way, from the store into
// fresh blocks that the session owns. Clipboard code takes the block mutex while holding its own,
// so block code must not call into the clipboard.
struct GlobalBlock {
  UINT flags;
  int locks;
  // Sized once in GlobalAlloc and not resized afterwards, which keeps the pointer from GlobalLock
  // valid until the block is freed.
  std::vector<BYTE> bytes;
};

std::mutex& BlockMutex() {
  static std::mutex m;
  return m;
}

std::unordered_set<GlobalBlock*>& Blocks() {
  static auto* blocks = new std::unordered_set<GlobalBlock*>;  // lives to the end of the process
  return *blocks;
}

// The block a handle names, or null (last error ERROR_INVALID_HANDLE). The
// caller holds the block mutex.
GlobalBlock* FindBlock(HGLOBAL hMem) {
  // The cast touches no memory; callers dereference the result only after the set has confirmed
  // it, so a stray handle fails here cleanly.
  GlobalBlock* block = static_cast<GlobalBlock*>(hMem);
  if (!block || !Blocks().count(block)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return block;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  GlobalBlock* block = new (std::nothrow) GlobalBlock{uFlags, 0, {}};
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Both the resize and the insertion can throw. The block joins the set last, so a failure leaves
  // nothing registered to undo.
  try {
    block->bytes.resize(dwBytes);  // zeroed whether asked or not
    std::lock_guard<std::mutex> lock(BlockMutex());
    Blocks().insert(block);
  } catch (const std::exception&) {
    delete block;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return block;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(BlockMutex());
  GlobalBlock* block = FindBlock(hMem);
  if (!block || block->bytes.empty()) return nullptr;
  ++block->locks;
  return block->bytes.data();
}

// TRUE means locks remain. After two GlobalLock calls, the first unlock takes the count from 2 to
// 1 and returns TRUE; the second reaches 0 and returns FALSE with NO_ERROR, which tells it apart
// from a failure.
BOOL GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(BlockMutex());
  GlobalBlock* block = FindBlock(hMem);
  if (!block) return FALSE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(BlockMutex());
  GlobalBlock* block = FindBlock(hMem);
  return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  GlobalBlock* block;
  {
    std::lock_guard<std::mutex> lock(BlockMutex());
    block = FindBlock(hMem);
    if (!block) return hMem;
    // The block leaves the set under the lock, before the delete, so no other thread can find it
    // while it goes away.
    Blocks().erase(block);
  }
  delete block;
  return nullptr;
}

namespace pfclip {

HGLOBAL NewBlock(const BYTE* data, size_t size, UINT flags) {
  HGLOBAL h = GlobalAlloc(flags, size);
  // With size 0 the copy is skipped, so data may be null; the result is still a real handle, to an
  // empty block.
  if (h && size) {
    std::lock_guard<std::mutex> lock(BlockMutex());
    std::memcpy(static_cast<GlobalBlock*>(h)->bytes.data(), data, size);
  }
  return h;
}

BOOL CopyBlock(HGLOBAL hMem, std::vector<BYTE>& bytes) {
  std::lock_guard<std::mutex> lock(BlockMutex());
  GlobalBlock* block = FindBlock(hMem);
  if (!block) return FALSE;
  try {
    bytes = block->bytes;
  } catch (const std::exception&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

BOOL IsBlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(BlockMutex());
  return FindBlock(hMem) != nullptr;
}

}  // namespace pfclip

// ---------------------------------------------------------------------------
// Registered formats

namespace {

constexpr UINT kFirstRegistered = 0xC000;
constexpr UINT kLastRegistered = 0xFFFF;

std::mutex& FormatMutex() {
  static std::mutex m;
  return m;
}

// A format's number is 0xC000 plus its index here. Names are only appended, never removed or
// reordered, so a number stays good for the life of the process.
std::vector<std::string>& FormatNames() {
  static auto* names = new std::vector<std::string>;
  return *names;
}

// ASCII letters match in either case, so "FileName" equals "FILENAME"; bytes from 0x80 up must be
// identical.
bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

}  // namespace

UINT RegisterClipboardFormat(LPCTSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(FormatMutex());
  std::vector<std::string>& names = FormatNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (SameName(names[i], lpszFormat)) return kFirstRegistered + (UINT)i;
  // The first name gets 0xC000 and the 16384th gets 0xFFFF; with that many stored, the sum is
  // 0x10000 and the call fails.
  if (kFirstRegistered + names.size() > kLastRegistered) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  names.emplace_back(lpszFormat);
  return kFirstRegistered + (UINT)(names.size() - 1);
}

int GetClipboardFormatName(UINT format, LPTSTR lpszFormatName, int cchMaxCount) {
  if (!lpszFormatName || cchMaxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  lpszFormatName[0] = '\0';
  std::lock_guard<std::mutex> lock(FormatMutex());
  std::vector<std::string>& names = FormatNames();
  if (format < kFirstRegistered || format - kFirstRegistered >= names.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& name = names[format - kFirstRegistered];
  // One place is kept for the terminator: with room for 5, "FileName" is cut to "File" and the
  // result is 4.
  size_t n = std::min(name.size(), (size_t)cchMaxCount - 1);
  std::memcpy(lpszFormatName, name.data(), n);
  lpszFormatName[n] = '\0';
  return (int)n;
}

// ---------------------------------------------------------------------------
// The clipboard

namespace {

// The layer's own store: the content inside this process.
class LocalStore : public PfClipboardStore {
 public:
  BOOL SetContent(const PfClipboardContent& content) override {
    m_content = content;
    return TRUE;
  }
  BOOL HasFormat(UINT format) override { return m_content.count(format) != 0; }
  BOOL GetFormat(UINT format, std::vector<BYTE>& bytes) override {
    auto it = m_content.find(format);
    if (it == m_content.end()) return FALSE;
    bytes = it->second;
    return TRUE;
  }

 private:
  PfClipboardContent m_content;
};

struct Clipboard {
  std::recursive_mutex mutex;  // a store may call back into the clipboard's queries
  LocalStore local;
  PfClipboardStore* store = nullptr;  // null: the local store
  bool open = false;
  std::thread::id opener;
  bool emptied = false;               // this session builds new content
  std::map<UINT, HGLOBAL> pending;    // the new content's blocks
  std::map<UINT, HGLOBAL> handedOut;  // blocks read during this session
  IUnknown* owner = nullptr;          // the data source whose content is on the clipboard
  IUnknown* pendingOwner = nullptr;   // the one whose content is being built

  PfClipboardStore& Store() { return store ? *store : local; }
  bool OpenHere() const { return open && opener == std::this_thread::get_id(); }
};

Clipboard& TheClipboard() {
  static auto* clipboard = new Clipboard;  // lives to the end of the process
  return *clipboard;
}

void FreeBlocks(std::map<UINT, HGLOBAL>& blocks) {
  for (auto& entry : blocks) GlobalFree(entry.second);
  blocks.clear();
}

}  // namespace

// Null goes back to the local store, and a null result means the local store was in use. Only the
// pointer is kept, so the store must stay alive while it is set.
PfClipboardStore* PfSetClipboardStore(PfClipboardStore* pStore) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::recursive_mutex> lock(c.mutex);
  PfClipboardStore* previous = c.store;
  c.store = pStore;
  return previous;
}

BOOL OpenClipboard(HWND) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::recursive_mutex> lock(c.mutex);
  if (c.open) {
    // Opening again on the same thread does not nest: the session keeps what it has built, and the
    // first CloseClipboard ends it.
    if (c.OpenHere()) return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.opener = std::this_thread::get_id();
  c.emptied = false;
  return TRUE;
}

// Only a session that called EmptyClipboard writes to the store; one that just read leaves it
// alone. Once the thread check has passed, the session ends and its blocks are freed even if the
// result is FALSE.
BOOL CloseClipboard() {
  Clipboard& c = TheClipboard();
  IUnknown* released[2] = {nullptr, nullptr};
  BOOL ok = TRUE;
  {
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.OpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    if (c.emptied) {
      PfClipboardContent content;
      for (auto& entry : c.pending) {
        std::vector<BYTE> bytes;
        if (!pfclip::CopyBlock(entry.second, bytes)) {
          ok = FALSE;
          break;
        }
        content[entry.first] = std::move(bytes);
      }
      // The store is called only when every pending block was copied. On success the new source
      // takes the old one's place and the old one is released; on failure the old source stays and
      // the new one is released.
      if (ok && c.Store().SetContent(content)) {
        released[0] = c.owner;
        c.owner = c.pendingOwner;
      } else {
        ok = FALSE;
        released[0] = c.pendingOwner;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      }
      c.pendingOwner = nullptr;
      FreeBlocks(c.pending);
    }
    FreeBlocks(c.handedOut);
    c.open = false;
    c.emptied = false;
  }
  // Released outside the lock: a source going away may use the clipboard.
  for (IUnknown* unknown : released)
    if (unknown) unknown->Release();
  return ok;
}

// The store is not touched yet: other threads go on seeing the old content until CloseClipboard
// commits. A second call in one session drops the blocks and the source gathered so far.
BOOL EmptyClipboard() {
  Clipboard& c = TheClipboard();
  IUnknown* released = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.OpenHere()) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return FALSE;
    }
    FreeBlocks(c.pending);
    FreeBlocks(c.handedOut);
    released = c.pendingOwner;
    c.pendingOwner = nullptr;
    c.emptied = true;
  }
  if (released) released->Release();
  return TRUE;
}

// On success the clipboard owns the block and will free it; on failure it stays with the caller,
// who must free it.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem) {
  Clipboard& c = TheClipboard();
  HGLOBAL replaced = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.OpenHere() || !c.emptied) {
      SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
      return nullptr;
    }
    if (uFormat == 0 || uFormat > 0xFFFF || !pfclip::IsBlock(hMem)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto it = c.pending.find(uFormat);
    if (it != c.pending.end()) {
      // Setting the same handle again must not free it, as the entry still uses it.
      if (it->second != hMem) replaced = it->second;
      it->second = hMem;
    } else {
      c.pending[uFormat] = hMem;
    }
  }
  if (replaced) GlobalFree(replaced);
  return hMem;
}

// The handle belongs to the clipboard: the caller must not free it, nor use it after the session
// closes or empties the clipboard. Repeated reads of a stored format return the same block.
HANDLE GetClipboardData(UINT uFormat) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::recursive_mutex> lock(c.mutex);
  if (!c.OpenHere()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (c.emptied) {
    auto it = c.pending.find(uFormat);
    return it != c.pending.end() ? it->second : nullptr;
  }
  auto it = c.handedOut.find(uFormat);
  if (it != c.handedOut.end()) return it->second;
  std::vector<BYTE> bytes;
  if (!c.Store().GetFormat(uFormat, bytes)) return nullptr;
  HGLOBAL h = pfclip::NewBlock(bytes.data(), bytes.size(), GMEM_MOVEABLE);
  if (h) c.handedOut[uFormat] = h;
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::recursive_mutex> lock(c.mutex);
  // The thread building new content is told about its pending blocks; other threads still get the
  // store's answer.
  if (c.OpenHere() && c.emptied) return c.pending.count(format) != 0;
  return c.Store().HasFormat(format);
}

namespace pfclip {

// Goes straight to the store, so it needs no open session and passes over pending blocks, even on
// the thread building them.
BOOL ReadClipboard(UINT format, std::vector<BYTE>& bytes) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::recursive_mutex> lock(c.mutex);
  return c.Store().GetFormat(format, bytes);
}

BOOL ClipboardHas(UINT format) {
  Clipboard& c = TheClipboard();
  std::lock_guard<std::recursive_mutex> lock(c.mutex);
  return c.Store().HasFormat(format);
}

BOOL SetClipboardOwner(IUnknown* owner) {
  Clipboard& c = TheClipboard();
  IUnknown* released = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    if (!c.OpenHere() || !c.emptied) return FALSE;
    released = c.pendingOwner;
    c.pendingOwner = owner;
  }
  if (released) released->Release();
  return TRUE;
}

}  // namespace pfclip
