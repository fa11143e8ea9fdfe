// Window classes, windows, extra bytes and properties.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "internal.h"

namespace pfmsg {

// Keeps window classes, windows, extra bytes and properties in one process-wide State, guarded by
// PfKernelMutex. Registering adds a class to that state; CreateWindowEx looks the class up, puts a
// Window in the table and sends the creation messages, and DestroyTree undoes this from parent to
// children. Functions whose names end in Locked expect the caller to hold the mutex. Window
// procedures and hooks are called with it released, because they may call back into functions that
// take it. A Window pointer is therefore good only while the lock is held, and code looks the
// handle up again after each callback.
State& St() {
  static State* s = new State;  // never destroyed: threads may outlive static destruction
  return *s;
}

namespace {
// Null until PfSetWindowHooks installs a table. The table is published with a release store and
// read with acquire loads, so a thread that sees the pointer also sees the filled table behind it.
std::atomic<const PfWindowHooks*> g_hooks{nullptr};
// Stands in for a missing table, so users of Hooks() test single members and never the table
// itself.
const PfWindowHooks kNoHooks{};
}  // namespace

const PfWindowHooks& Hooks() {
  const PfWindowHooks* h = g_hooks.load(std::memory_order_acquire);
  return h ? *h : kNoHooks;
}

// The caller holds PfKernelMutex, and the result must not be used after it is released:
// RemoveWindowLocked deletes the object. Null and handles not in the table both give nullptr.
Window* FindWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = St().windows;
  auto it = windows.find((uintptr_t)hwnd);
  return it == windows.end() ? nullptr : it->second;
}

// Takes a window out of the table and frees it; the caller holds the mutex. Messages are purged
// first, while w is still a valid object, and w is dangling on return.
void RemoveWindowLocked(Window* w) {
  PurgeWindowMessagesLocked(w);
  State& s = St();
  HWND hwnd = (HWND)w->handle;
  // Windows that named this one as parent become parentless, so no stale handle stays behind.
  // After DestroyTree these are children owned by other threads, which it does not destroy.
  for (auto& entry : s.windows)
    if (entry.second->parent == hwnd) entry.second->parent = nullptr;
  s.windows.erase(w->handle);
  // UnregisterClass refuses a class while this count is above zero. It must drop before the
  // delete, which also ends the window's hold on the class.
  w->cls->windows--;
  delete w;
  // Notified last, so a thread that wakes and looks again finds the window already gone.
  PfKernelNotifyAllLocked();
}

}  // namespace pfmsg

using namespace pfmsg;

namespace {

bool EqualNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Finds a class by atom or by name without regard to case; the caller holds the mutex. The atom
// test comes first because an atom passed as a pointer is a number, not readable text. Register
// refuses duplicates, so at most one class can match.
std::shared_ptr<WindowClass> FindClassLocked(LPCTSTR name) {
  if (!name) return nullptr;
  for (auto& c : St().classes) {
    if (IsIntAtom(name) ? c->atom == (ATOM)(ULONG_PTR)name : EqualNoCase(c->name, name)) return c;
  }
  return nullptr;
}

// The common form of WNDCLASS and WNDCLASSEX, so that both pairs of public functions share
// Register and GetClassFields.
struct ClassFields {
  UINT style;
  WNDPROC proc;
  int clsExtra;
  int wndExtra;
  HINSTANCE instance;
  HICON icon;
  HICON iconSm;
  HCURSOR cursor;
  HBRUSH brush;
  LPCTSTR menuName;
  LPCTSTR className;
};

// The limit is inclusive and applies to class and window extra bytes separately: 40000 is
// accepted, 40001 is refused.
constexpr int kMaxExtraBytes = 40000;

ATOM Register(const ClassFields& f) {
  // The order matters: the first character is read only once the name is known to be neither null
  // nor an atom. Negative sizes must be refused here because they are later cast to size_t, where
  // -1 would become a huge allocation.
  if (!f.className || IsIntAtom(f.className) || !*f.className || !f.proc || f.clsExtra < 0 ||
      f.clsExtra > kMaxExtraBytes || f.wndExtra < 0 || f.wndExtra > kMaxExtraBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  State& s = St();
  // Checked under the same lock that covers the push_back below, so two threads cannot both
  // register one name. Names differing only in case count as the same class.
  if (FindClassLocked(f.className)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // The counter can step past the 16-bit range, and this stops it from wrapping: after atom 0xFFFF
  // is handed out it holds 0x10000 and registration fails. UnregisterClass does not give atoms
  // back.
  if (s.nextAtom > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = f.className;
  c->atom = (ATOM)s.nextAtom++;
  c->style = f.style;
  c->proc = f.proc;
  c->clsExtra = f.clsExtra;
  c->wndExtra = f.wndExtra;
  c->instance = f.instance;
  c->icon = f.icon;
  c->iconSm = f.iconSm;
  c->cursor = f.cursor;
  c->brush = f.brush;
  // A textual menu name is copied, so the caller's buffer may go away. menuName then points into
  // menuText of the same object, which must not be changed or moved while that pointer is in use.
  // Atoms and null are kept as they are.
  if (f.menuName && !IsIntAtom(f.menuName)) {
    c->menuText = f.menuName;
    c->menuName = c->menuText.c_str();
  } else {
    c->menuName = f.menuName;
  }
  c->extra.assign((size_t)f.clsExtra, 0);
  s.classes.push_back(c);
  return c->atom;
}

// Copies the fields out under the lock, for the two GetClassInfo functions. The class name handed
// back is the caller's own argument, text or atom. A textual menuName still points into the class
// and lives only as long as it does.
bool GetClassFields(LPCTSTR className, ClassFields& f, ATOM* atom) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return false;
  }
  f = ClassFields{c->style,  c->proc,   c->clsExtra, c->wndExtra, c->instance, c->icon,
                  c->iconSm, c->cursor, c->brush,    c->menuName, className};
  *atom = c->atom;
  return true;
}

// Sends a message to a window of the calling thread (a direct call).
LRESULT CallOwnWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read under the lock but called after it is released, since the procedure may use functions
  // that lock the same non-recursive mutex. Fetching it for each message also means a procedure
  // replaced during WM_NCCREATE receives WM_CREATE.
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    // A vanished window answers 0. CreateWindowEx reads that as a refusal for WM_NCCREATE, but as
    // success for WM_CREATE, which is why it checks IsWindow at the end.
    if (!w) return 0;
    proc = w->proc;
  }
  return CallProc(proc, hwnd, message, wParam, lParam);
}

// WM_NCDESTROY, then the window is gone.
void FinishDestroy(HWND hwnd) {
  // The handle stays in the table during this message and the hook after it, so both can still use
  // the window. Only then is it looked up again and removed.
  CallOwnWindow(hwnd, WM_NCDESTROY, 0, 0);
  if (auto destroyed = Hooks().destroyed) destroyed(hwnd);
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  if (Window* w = FindWindowLocked(hwnd)) RemoveWindowLocked(w);
}

// Destroys a window and its descendants on the calling thread: WM_DESTROY goes to the parent
// before its children, WM_NCDESTROY to the children before the parent.
void DestroyTree(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    // The flag is tested and set under one lock, so teardown starts once even if a procedure
    // destroys the window again from WM_DESTROY. It also covers a child in the list that an
    // earlier sibling has already destroyed.
    if (!w || w->destroying) return;
    w->destroying = true;
  }
  if (auto destroying = Hooks().destroying) destroying(hwnd);
  CallOwnWindow(hwnd, WM_DESTROY, 0, 0);
  DWORD self = GetCurrentThreadId();
  // Repeated until no child is found, because a procedure run during teardown may create further
  // children.
  for (;;) {
    // Children of this thread, oldest first (handles grow with creation).
    std::vector<uintptr_t> children;
    {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      for (auto& entry : St().windows) {
        Window* c = entry.second;
        // Handles are collected first, since DestroyTree takes the lock itself and changes the
        // map. Children already being destroyed further up the call stack are skipped; counting
        // them would keep this loop from ending.
        if (c->parent == hwnd && c->threadId == self && !c->destroying) children.push_back(entry.first);
      }
    }
    if (children.empty()) break;
    std::sort(children.begin(), children.end());
    for (uintptr_t c : children) DestroyTree((HWND)c);
  }
  FinishDestroy(hwnd);
}

// The storage of GetWindowLongPtr/SetWindowLongPtr; size is 4 or 8.
bool WindowLong(HWND hwnd, int index, size_t size, bool set, LONG_PTR value, LONG_PTR* old) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (index >= 0) {
    // The whole value must fit. With 8 extra bytes, index 4 works for a 4-byte access (4 + 4 = 8)
    // but not for an 8-byte one (4 + 8 = 12).
    if ((size_t)index + size > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    // Any byte offset is allowed, so the value may be unaligned; memcpy handles that where a
    // pointer cast would not.
    BYTE* p = w->extra.data() + index;
    if (size == 4) {
      LONG v;
      std::memcpy(&v, p, 4);
      *old = v;
      if (set) {
        v = (LONG)value;
        std::memcpy(p, &v, 4);
      }
    } else {
      std::memcpy(old, p, sizeof(LONG_PTR));
      if (set) std::memcpy(p, &value, sizeof(LONG_PTR));
    }
    return true;
  }
  switch (index) {
    case GWLP_WNDPROC:
      *old = (LONG_PTR)w->proc;
      if (set) {
        // A null procedure is refused, as the next message would call it.
        if (!value) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return false;
        }
        w->proc = (WNDPROC)value;
      }
      return true;
    case GWLP_HINSTANCE:
      *old = (LONG_PTR)w->instance;
      if (set) w->instance = (HINSTANCE)value;
      return true;
    // Read-only here; PfSetWindowParent changes the parent. A message-only window reports 0 rather
    // than the HWND_MESSAGE marker.
    case GWLP_HWNDPARENT:
      *old = w->parent == HWND_MESSAGE ? 0 : (LONG_PTR)w->parent;
      if (set) {
        SetLastError(ERROR_INVALID_INDEX);  // re-parenting is not supported
        return false;
      }
      return true;
    case GWLP_ID:
      *old = w->id;
      if (set) w->id = value;
      return true;
    case GWL_STYLE:
      *old = (LONG)w->style;
      if (set) w->style = (DWORD)value;
      return true;
    case GWL_EXSTYLE:
      *old = (LONG)w->exStyle;
      if (set) w->exStyle = (DWORD)value;
      return true;
    case GWLP_USERDATA:
      *old = w->userData;
      if (set) w->userData = value;
      return true;
    default: SetLastError(ERROR_INVALID_INDEX); return false;
  }
}

// The 32-bit forms refuse the indices that hold pointers: a cut pointer
// would be a crash waiting to happen.
bool IsPointerIndex(int index) { return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT; }

// Makes the lookup key of a property; name must not be null. Text is lowered, so "Abc" and "ABC"
// are one property. Atom 5 becomes "#5", the same key as the text "#5".
std::string PropKey(LPCTSTR name) {
  if (IsIntAtom(name)) return "#" + std::to_string((ULONG_PTR)name);
  std::string key(name);
  for (char& ch : key) ch = (char)std::tolower((unsigned char)ch);
  return key;
}

}  // namespace

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(ClassFields{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                              nullptr, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName});
}

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Register(ClassFields{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance, wc->hIcon,
                              wc->hIconSm, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName});
}

// The instance is ignored, since names are unique across the process. A class with live windows
// stays registered.
BOOL UnregisterClass(LPCTSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& classes = St().classes;
  // c holds its own reference, so the class survives the erase and is released when the function
  // returns.
  classes.erase(std::find(classes.begin(), classes.end(), c));
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCTSTR className, LPWNDCLASS wc) {
  ClassFields f;
  // GetClassFields writes the atom unconditionally, so it needs a target even though this function
  // reports only TRUE or FALSE.
  ATOM atom;
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!GetClassFields(className, f, &atom)) return FALSE;
  *wc =
      WNDCLASS{f.style, f.proc, f.clsExtra, f.wndExtra, f.instance, f.icon, f.cursor, f.brush, f.menuName, f.className};
  return TRUE;
}

BOOL GetClassInfoEx(HINSTANCE, LPCTSTR className, LPWNDCLASSEX wc) {
  ClassFields f;
  ATOM atom;
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!GetClassFields(className, f, &atom)) return FALSE;
  *wc = WNDCLASSEX{sizeof(WNDCLASSEX), f.style, f.proc,     f.clsExtra,  f.wndExtra, f.instance, f.icon,
                   f.cursor,           f.brush, f.menuName, f.className, f.iconSm};
  return TRUE;
}

int GetClassName(HWND hwnd, LPTSTR name, int maxCount) {
  if (!name || maxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // One place is kept for the terminator. For "PfTestFn" and maxCount 5 this copies min(8, 4) = 4
  // characters, giving "PfTe" and returning 4.
  size_t len = std::min(w->cls->name.size(), (size_t)maxCount - 1);
  std::memcpy(name, w->cls->name.data(), len);
  name[len] = 0;
  return (int)len;
}

// Reads class data through one of its windows: indices from zero up address the class extra bytes,
// negative ones name a field. A stored value of 0 looks the same as failure, so only the last
// error tells them apart.
ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WindowClass& c = *w->cls;
  if (index >= 0) {
    // With 16 extra bytes and an 8-byte ULONG_PTR the last accepted index is 8; index 9 would need
    // 17 bytes.
    if ((size_t)index + sizeof(ULONG_PTR) > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    ULONG_PTR v;
    std::memcpy(&v, c.extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_MENUNAME: return (ULONG_PTR)c.menuName;
    case GCLP_HBRBACKGROUND: return (ULONG_PTR)c.brush;
    case GCLP_HCURSOR: return (ULONG_PTR)c.cursor;
    case GCLP_HICON: return (ULONG_PTR)c.icon;
    case GCLP_HICONSM: return (ULONG_PTR)c.iconSm;
    case GCLP_HMODULE: return (ULONG_PTR)c.instance;
    case GCL_CBWNDEXTRA: return (ULONG_PTR)c.wndExtra;
    case GCL_CBCLSEXTRA: return (ULONG_PTR)c.clsExtra;
    case GCLP_WNDPROC: return (ULONG_PTR)c.proc;
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

// Changes the class record shared by its windows and returns the former value. The atom, the menu
// name and the two extra sizes can be read through GetClassLongPtr but not set here, so they end
// in ERROR_INVALID_INDEX.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WindowClass& c = *w->cls;
  ULONG_PTR old;
  if (index >= 0) {
    if ((size_t)index + sizeof(ULONG_PTR) > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    std::memcpy(&old, c.extra.data() + index, sizeof old);
    std::memcpy(c.extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND:
      old = (ULONG_PTR)c.brush;
      c.brush = (HBRUSH)value;
      return old;
    case GCLP_HCURSOR:
      old = (ULONG_PTR)c.cursor;
      c.cursor = (HCURSOR)value;
      return old;
    case GCLP_HICON:
      old = (ULONG_PTR)c.icon;
      c.icon = (HICON)value;
      return old;
    case GCLP_HICONSM:
      old = (ULONG_PTR)c.iconSm;
      c.iconSm = (HICON)value;
      return old;
    case GCLP_HMODULE:
      old = (ULONG_PTR)c.instance;
      c.instance = (HINSTANCE)value;
      return old;
    case GCL_STYLE:
      old = c.style;
      c.style = (UINT)value;
      return old;
    case GCLP_WNDPROC:
      // A null procedure leaves the class unchanged and falls through to the error below.
      if (!value) break;
      old = (ULONG_PTR)c.proc;
      c.proc = (WNDPROC)value;  // for windows created from now on
      return old;
    default: break;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Works in two stages: the window is checked, filled and entered in the table under the lock, then
// the hooks and creation messages run without it. By the time a procedure sees the handle, the
// other functions can find it.
HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    auto cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // HWND_MESSAGE is a marker and not a window in the table, so it needs its own exception.
    if (parent && parent != HWND_MESSAGE && !FindWindowLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && (!parent || parent == HWND_MESSAGE)) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    Queue* queue = CurrentQueueLocked(true);
    if (!queue) {  // the thread is ending
      SetLastError(ERROR_INVALID_FUNCTION);
      return nullptr;
    }
    State& s = St();
    Window* w = new Window;
    // Each window takes the next handle in steps of four, and DestroyTree relies on later windows
    // having larger ones.
    w->handle = s.nextHandle;
    s.nextHandle += 4;
    w->cls = cls;
    w->queue = queue;
    w->threadId = queue->threadId;
    // Copied per window, so replacing the class procedure later leaves this window alone, as does
    // SetWindowLongPtr on this window for its class.
    w->proc = cls->proc;
    w->instance = instance;
    w->parent = parent;
    w->style = style;
    w->exStyle = exStyle;
    // The menu parameter has two meanings: for WS_CHILD it carries the child's numeric id.
    if (style & WS_CHILD)
      w->id = (LONG_PTR)menu;
    else
      w->menu = menu;
    w->extra.assign((size_t)cls->wndExtra, 0);
    cls->windows++;
    s.windows[w->handle] = w;
    hwnd = (HWND)w->handle;
  }
  // CREATESTRUCT lists height before width and y before x, the reverse of the parameters above.
  CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, (LONG)style, windowName, className, exStyle};
  // One table serves the whole creation even if the hooks are replaced meanwhile; installed copies
  // are never freed, so the reference stays valid.
  const PfWindowHooks& hooks = Hooks();
  if (hooks.created) hooks.created(hwnd, &cs);
  // Zero means the procedure refused the window. Only WM_NCDESTROY follows, without WM_DESTROY,
  // since WM_CREATE was never sent.
  if (!CallOwnWindow(hwnd, WM_NCCREATE, 0, (LPARAM)&cs)) {
    FinishDestroy(hwnd);
    return nullptr;
  }
  // Here creation got far enough for a full teardown, including children the procedure may have
  // made before returning -1.
  if (CallOwnWindow(hwnd, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    DestroyTree(hwnd);
    return nullptr;
  }
  if (hooks.afterCreate && IsWindow(hwnd)) hooks.afterCreate(hwnd, &cs);
  // The window procedure may have destroyed the window itself.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Teardown calls the window procedure directly, so it has to run on the thread that owns the
    // window.
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;  // already on its way
  }
  DestroyTree(hwnd);
  return TRUE;
}

// The answer holds only for the moment of the call. A window under destruction still counts until
// FinishDestroy removes it.
BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The table belongs to this process alone, so the owner of a window found in it is this process.
  // The caller's variable is left untouched on failure.
  if (processId) *processId = (DWORD)getpid();
  return w->threadId;
}

LONG GetWindowLong(HWND hwnd, int index) {
  if (IsPointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR old = 0;
  return WindowLong(hwnd, index, 4, false, 0, &old) ? (LONG)old : 0;
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  if (IsPointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR old = 0;
  return WindowLong(hwnd, index, 4, true, value, &old) ? (LONG)old : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  LONG_PTR old = 0;
  return WindowLong(hwnd, index, sizeof(LONG_PTR), false, 0, &old) ? old : 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  return WindowLong(hwnd, index, sizeof(LONG_PTR), true, value, &old) ? old : 0;
}

// Replaces the data of an existing property or appends a new one. Only the handle value is stored;
// deleting the window does not close it.
BOOL SetProp(HWND hwnd, LPCTSTR name, HANDLE data) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string key = PropKey(name);
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (auto& p : w->props) {
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  }
  w->props.emplace_back(std::move(key), data);
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCTSTR name) {
  if (!name) return nullptr;
  std::string key = PropKey(name);
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  for (auto& p : w->props)
    if (p.first == key) return p.second;
  return nullptr;
}

// Hands the stored value back and forgets it. Null means the property was not there, or that null
// was stored.
HANDLE RemoveProp(HWND hwnd, LPCTSTR name) {
  if (!name) return nullptr;
  std::string key = PropKey(name);
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (it->first == key) {
      HANDLE data = it->second;
      w->props.erase(it);
      return data;
    }
  }
  return nullptr;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The hook goes first and returns false for messages it leaves to the defaults below.
  if (auto def = Hooks().defWindowProc) {
    LRESULT result = 0;
    if (def(hwnd, message, wParam, lParam, &result)) return result;
  }
  switch (message) {
    // Must not be 0, or CreateWindowEx would abandon each window that relies on this default.
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return 0;
  }
}

// Calls the given procedure, not the window's current one, so a replacement set through
// SetWindowLongPtr can pass messages on to the one it replaced.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallProc(proc, hwnd, message, wParam, lParam);
}

void PfSetWindowHooks(const PfWindowHooks* hooks) {
  // Copies live for the rest of the run: a hook may be running on another
  // thread while it is replaced. Each is kept in a list, so none is lost.
  static std::mutex keptMutex;
  static auto* kept = new std::vector<const PfWindowHooks*>;
  // The caller's table is copied and need not outlive the call. Null removes the hooks.
  const PfWindowHooks* copy = hooks ? new PfWindowHooks(*hooks) : nullptr;
  if (copy) {
    std::lock_guard<std::mutex> lock(keptMutex);
    kept->push_back(copy);
  }
  g_hooks.store(copy, std::memory_order_release);
}

const PfWindowHooks* PfGetWindowHooks() { return g_hooks.load(std::memory_order_acquire); }

BOOL PfSetWindowParent(HWND hwnd, HWND parent) {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Window* w = FindWindowLocked(hwnd);
  // A null parent is allowed and detaches the window. HWND_MESSAGE is not in the table, so it is
  // refused as an invalid handle.
  if (!w || (parent && !FindWindowLocked(parent))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Both windows must belong to the calling thread, which is stricter than CreateWindowEx; that
  // accepts a parent of another thread.
  if (w->threadId != GetCurrentThreadId() || (parent && FindWindowLocked(parent)->threadId != w->threadId)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // Walks up from the new parent to refuse a cycle. If B is a child of A, making B the parent of A
  // visits B, then A, and stops with an error. A cycle would leave later walks like this one
  // without an end.
  for (HWND h = parent; h && h != HWND_MESSAGE;) {
    if (h == hwnd) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Window* p = FindWindowLocked(h);
    h = p ? p->parent : nullptr;
  }
  w->parent = parent;
  return TRUE;
}
