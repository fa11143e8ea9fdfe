/*
 * Collects helpers for dialogs, resource folders, drawing, icons, paths, menus, progress,
 * rectangles and scrolling during a drag. Most are independent, but two groups keep state between
 * calls. The resource functions share one static record: setting a module resolves a name to a
 * folder below the root, installs a handle for it and remembers the previous handle until the
 * reset. The drop target remembers its scroll direction, last tick and delay, so that repeated
 * drag calls first wait and then scroll continuously.
 */
#include "interface/MCUtilities.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface/MCBitmap.h"
#include "interface/MCDial.h"
#include "interface/MCGdiObj.h"
#include "interface/MCPluginIds.h"
#include "interface/MCScrollView.h"
#include "kernwood/states/SCBase.h"
#include "platform/clipboard.h"
#include "platform/debug.h"
#include "platform/path.h"

// ---------------------------------------------------------------------------
// Data exchange.

namespace {

CWnd* Control(CDataExchange* pDX, int nIDC) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  // Only a window already attached to a lasting CWnd object is found. A temporary wrapper would
  // not have the control's real class, and the dynamic_cast in the callers would fail.
  return hwnd ? CWnd::FromHandlePermanent(hwnd) : nullptr;
}

}  // namespace

void DDX_SliderCtrl(CDataExchange* pDX, int nIDC, int& value) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  if (!hwnd) return;
  if (pDX->m_bSaveAndValidate)
    value = (int)::SendMessage(hwnd, TBM_GETPOS, 0, 0);
  else
    ::SendMessage(hwnd, TBM_SETPOS, TRUE, value);
}

void DDX_SliderCtrl(CDataExchange* pDX, int nIDC, BYTE& value) {
  // The int overload does the transfer through a wider copy. Storing keeps the low eight bits
  // only, so the slider's range has to lie within 0 to 255.
  int wide = value;
  DDX_SliderCtrl(pDX, nIDC, wide);
  if (pDX->m_bSaveAndValidate) value = (BYTE)wide;
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, BYTE& index) {
  HWND hwnd = pDX->PrepareCtrl(nIDC);
  if (!hwnd) return;
  if (pDX->m_bSaveAndValidate)
    index = (BYTE)::SendMessage(hwnd, CB_GETCURSEL, 0, 0);
  else
    ::SendMessage(hwnd, CB_SETCURSEL, index, 0);
}

void DDX_MCDial(CDataExchange* pDX, int nIDC, double& value) {
  auto* dial = dynamic_cast<MCDial*>(Control(pDX, nIDC));
  if (!dial) return;
  if (pDX->m_bSaveAndValidate)
    value = dial->GetValue();
  else
    dial->SetValue(value);
}

void DDX_MCSlider(CDataExchange* pDX, int nIDC, double& value) {
  auto* slider = dynamic_cast<MCSlider*>(Control(pDX, nIDC));
  if (!slider) return;
  if (pDX->m_bSaveAndValidate)
    value = slider->GetValue();
  else
    slider->SetValue(value);
}

// ---------------------------------------------------------------------------
// The resource module.

namespace {

const DWORD kErrorInvalidName = 123;
const DWORD kErrorModNotFound = 126;
const DWORD kErrorAccessDenied = 5;

// The address of this object serves as the HINSTANCE handed out, so a handle is good only while
// the map in ResourceState owns its object.
struct ResourceModule {
  std::string folder;
};

// kept is the module installed now, saved the handle that was current before it. haveSaved is
// separate because a null handle can itself be the value to restore.
struct ResourceState {
  std::string root;  // empty: the program's folder
  std::map<HINSTANCE, std::unique_ptr<ResourceModule>> modules;
  HINSTANCE kept = nullptr;
  HINSTANCE saved = nullptr;
  bool haveSaved = false;
};

ResourceState& Resources() {
  static ResourceState state;
  return state;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

// The folder the module name stands for, below the root; empty when the
// name is refused (error set to why).
std::string ModuleFolder(const char* name, DWORD& error) {
  // error is set ahead of each group of checks, so that a plain return already carries the right
  // reason. It means something only when the returned folder is empty.
  error = kErrorInvalidName;
  if (!name || !*name) return std::string();
  std::string text = name;
  for (char& c : text) {
    if ((unsigned char)c < 0x20) return std::string();
    if (c == '\\') c = '/';
  }
  // Found by name only: no absolute path, no drive, no step up or aside.
  if (text[0] == '/' || text.find(':') != std::string::npos) return std::string();
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes text.size() so that a trailing slash yields one last empty part, which is
  // refused like a double slash. "skins\Blue.DLL" gives the parts "skins" and "Blue.DLL".
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::string();
    parts.push_back(part);
    start = end + 1;
  }
  // The last part names the library: its ".DLL" (any case) is not part of the folder.
  std::string& last = parts.back();
  if (last.size() > 4 && strcasecmp(last.c_str() + last.size() - 4, ".dll") == 0) last.resize(last.size() - 4);
  const std::string root = MCGetResourceRoot().str();
  std::string path = root;
  for (const std::string& part : parts) path += "/" + part;
  // Case differences are forgiven as everywhere else in the suite; links
  // are followed and the folder they reach must still be below the root.
  const std::string real = RealPath(PfResolvePath(path.c_str()));
  const std::string realRoot = RealPath(root);
  error = kErrorModNotFound;
  if (real.empty() || realRoot.empty()) return std::string();
  // Matching the prefix is not enough: with a root of /app/res, the folder /app/resources also
  // begins with it. The next character must be a slash, and the root itself is refused as well.
  if (real.compare(0, realRoot.size(), realRoot) != 0 || real.size() <= realRoot.size() ||
      real[realRoot.size()] != '/') {
    error = kErrorAccessDenied;
    return std::string();
  }
  struct stat info;
  if (::stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::string();
  return real;
}

void FreeModule(HINSTANCE module) { Resources().modules.erase(module); }

}  // namespace

CString MCGetResourceRoot() {
  const ResourceState& state = Resources();
  return state.root.empty() ? PfProgramDir() : CString(state.root.c_str());
}

void MCSetResourceRoot(LPCTSTR folder) { Resources().root = folder ? folder : ""; }

CString MCGetResourceFolder(HINSTANCE module) {
  const ResourceState& state = Resources();
  // The handle is only looked up, not dereferenced, so a handle that is foreign or already freed
  // gives an empty string.
  auto it = state.modules.find(module);
  return it == state.modules.end() ? CString() : CString(it->second->folder.c_str());
}

// Installs a module folder as the resource handle and returns the handle that was current before
// the first Set. On failure it returns null with the last error set, and the module installed
// before stays in place. A null return can also be a null saved handle.
HINSTANCE SetResourceModule(LPCTSTR name) {
  DWORD error = 0;
  const std::string folder = ModuleFolder(name, error);
  if (folder.empty()) {
    SetLastError(error);
    TRACE("SetResourceModule() -- LoadLibrary FAILED (%d)\n", (int)error);
    return nullptr;
  }
  ResourceState& state = Resources();
  auto module = std::make_unique<ResourceModule>();
  module->folder = folder;
  HINSTANCE handle = reinterpret_cast<HINSTANCE>(module.get());
  state.modules[handle] = std::move(module);
  // A second Set before its Reset: the first module goes, the handle saved
  // before it stays the one to put back.
  if (state.kept) {
    FreeModule(state.kept);
    state.kept = nullptr;
  } else {
    state.saved = AfxGetResourceHandle();
    state.haveSaved = true;
  }
  state.kept = handle;
  AfxSetResourceHandle(handle);
  return state.saved;
}

void ResetResourceModule() {
  // Both halves are guarded, so a reset without a Set, or a second reset in a row, changes
  // nothing.
  ResourceState& state = Resources();
  if (state.kept) {
    FreeModule(state.kept);
    state.kept = nullptr;
  }
  if (state.haveSaved) {
    AfxSetResourceHandle(state.saved);
    state.saved = nullptr;
    state.haveSaved = false;
  }
}

// ---------------------------------------------------------------------------
// Drawing.

namespace {

// The rectangle in device pixels, normalised; the DC saved and drawing in
// device pixels.
CRect BeginDraw(CDC* pDC, LPCRECT rect, int& saved) {
  // The corners are converted first, while the caller's mapping still applies; after SetMapMode
  // the same numbers would mean other pixels. A mapping whose y axis points up swaps top and
  // bottom, which NormalizeRect puts right. The caller must pass saved to RestoreDC when done.
  CRect r(*rect);
  pDC->LPtoDP(&r);
  r.NormalizeRect();
  saved = pDC->SaveDC();
  // Device units from here on: one unit a pixel, no origin moved.
  pDC->SetMapMode(MM_TEXT);
  pDC->SetWindowOrg(0, 0);
  pDC->SetViewportOrg(0, 0);
  return r;
}

// Draws the left and top edges with the first pen, then the right and bottom with the second. The
// current position survives the change of pen, so the second half continues from the top right
// corner. The old pen goes back in at the end so that no cached pen stays selected.
void FramePath(CDC* pDC, const CRect& r, CPen* first, CPen* second) {
  CPen* old = pDC->SelectObject(first);
  pDC->MoveTo(r.left, r.bottom);
  pDC->LineTo(r.left, r.top);
  pDC->LineTo(r.right, r.top);
  pDC->SelectObject(second);
  pDC->LineTo(r.right, r.bottom);
  pDC->LineTo(r.left, r.bottom);
  pDC->SelectObject(old);
}

}  // namespace

void MCDrawFocusRect(CDC* pDC, LPCRECT rect) {
  if (!pDC || !rect) return;
  int saved = 0;
  const CRect r = BeginDraw(pDC, rect, saved);
  CRect inner(r);
  inner.DeflateRect(1, 1);
  CRgn outer, hole, frame;
  outer.CreateRectRgnIndirect(&r);
  hole.CreateRectRgnIndirect(&inner);
  frame.CreateRectRgn(0, 0, 0, 0);
  // The hole lies inside the outer rectangle, so XOR leaves a ring one pixel wide: for 10 by 10
  // pixels, 100 less 64 is 36.
  frame.CombineRgn(&outer, &hole, RGN_XOR);
  pDC->SelectClipRgn(&frame);
  CBrush* old = pDC->SelectObject(CDC::GetHalftoneBrush());
  // PATINVERT combines the pattern with what is on the screen, so drawing the same rectangle a
  // second time removes it.
  pDC->PatBlt(r.left, r.top, r.Width(), r.Height(), PATINVERT);
  pDC->SelectObject(old);
  pDC->RestoreDC(saved);
}

void MCDrawRaisedRect(CDC* pDC, LPCRECT rect) {
  if (!pDC || !rect) return;
  int saved = 0;
  const CRect r = BeginDraw(pDC, rect, saved);
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  // The highlight on the left and top and the shadow on the right and bottom make the area seem
  // raised; MCDrawLoweredRect swaps the two colours.
  FramePath(pDC, r, cache.GetPen(PS_SOLID, 2, ::GetSysColor(COLOR_BTNHIGHLIGHT)),
            cache.GetPen(PS_SOLID, 2, ::GetSysColor(COLOR_BTNSHADOW)));
  pDC->RestoreDC(saved);
}

void MCDrawLoweredRect(CDC* pDC, LPCRECT rect) {
  if (!pDC || !rect) return;
  int saved = 0;
  const CRect r = BeginDraw(pDC, rect, saved);
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  FramePath(pDC, r, cache.GetPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)),
            cache.GetPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT)));
  pDC->RestoreDC(saved);
}

// ---------------------------------------------------------------------------
// Icons.

UINT MCGetEventIconID(int eventID) {
  // IDs 3 and 4 share one icon, as do 16 and 32. An ID not listed gets the general icon, so the
  // result is a usable resource ID for any input.
  switch (eventID) {
    case 0: return IDI_EVENT_ACCENT;
    case 1: return IDI_EVENT_ACCIDENTAL;
    case 3:
    case 4: return IDI_EVENT_BANK;
    case 14: return IDI_EVENT_CLEF;
    case 16:
    case 32: return IDI_EVENT_MEASURE;
    case 17: return IDI_EVENT_CONDUCTOR_STAFF;
    case 18: return IDI_EVENT_CONTROL;
    case 21: return IDI_EVENT_DYNAMIC;
    case 29: return IDI_EVENT_KEY;
    case 33: return IDI_EVENT_METER;
    case 37: return IDI_EVENT_NOTE;
    case 44: return IDI_EVENT_PERFORMANCE;
    case 45: return IDI_EVENT_PITCH_BEND;
    case 49: return IDI_EVENT_PROGRAM;
    case 51: return IDI_EVENT_REST;
    case 55: return IDI_EVENT_STAFF;
    case 56: return IDI_EVENT_SYSTEM;
    case 57: return IDI_EVENT_TEMPO;
    case 59: return IDI_EVENT_TEXT;
    default: return IDI_EVENT_OTHER;
  }
}

HICON MCGetEventIcon(int eventID, int) { return MCLoadIcon(MCGetEventIconID(eventID)); }

// Builds an icon from a stored bitmap resource and returns null if the resource, its header or its
// colour bitmap fails. The icon belongs to the caller, who frees it with DestroyIcon.
HICON MCLoadIcon(UINT id) {
  size_t size = 0;
  const BYTE* dib = MCBitmapResources::Find(MAKEINTRESOURCE(id), &size);
  if (!dib) return nullptr;
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  // The pixels start behind the header and its colour table; an offset of 0 means the header was
  // not accepted.
  const DWORD offset = PfDibHeaderSize(header);
  if (!offset) return nullptr;
  HBITMAP color = ::CreateDIBitmap(nullptr, header, CBM_INIT, dib + offset, reinterpret_cast<const BITMAPINFO*>(dib),
                                   DIB_RGB_COLORS);
  if (!color) return nullptr;
  // Every pixel drawn: a mask of zeros.
  const int width = (int)header->biWidth, height = (int)header->biHeight;
  // Rows of a one-bit bitmap are padded to 16 bits: a width of 17 gives (17 + 15) / 16 * 2 = 4
  // bytes a row.
  std::vector<BYTE> zeros((size_t)((width + 15) / 16 * 2) * (size_t)height, 0);
  HBITMAP mask = ::CreateBitmap(width, height, 1, 1, zeros.data());
  ICONINFO info{TRUE, 0, 0, mask, color};
  // CreateIconIndirect copies both bitmaps, so the originals must be deleted here or they would
  // leak.
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(mask);
  ::DeleteObject(color);
  return icon;
}

namespace {
// One procedure for the whole program, null until SetDrawItemFunc is called; setting another
// replaces it.
MCDRAWITEMPROC g_drawItemProc = nullptr;
}

MCDRAWITEMPROC GetDrawItemFunc() { return g_drawItemProc; }
void SetDrawItemFunc(MCDRAWITEMPROC proc) { g_drawItemProc = proc; }

// ---------------------------------------------------------------------------
// Paths.

namespace {

// Takes the later of the two kinds of slash, so mixed paths work: "a\b/c.txt" splits at the slash
// before c. Without either, both searches give -1 and so does the result.
int LastSeparator(const CString& path) {
  const int back = path.ReverseFind('\\');
  const int slash = path.ReverseFind('/');
  return back > slash ? back : slash;
}

}  // namespace

CString MCGetAppPath(CString name) {
  CString path = PfProgramDir();
  if (!name.IsEmpty()) path += "/" + name;
  return path;
}

CString MCGetFilePath(CString path) {
  const int at = LastSeparator(path);
  // The separator is dropped, and a path without one comes back whole, not as an empty folder.
  return at < 0 ? path : path.Left(at);
}

CString MCGetFileName(CString path) {
  const int at = LastSeparator(path);
  return at < 0 ? path : path.Mid(at + 1);
}

CString MCGetTitle(CString path) {
  // The folder is removed first so that a dot in its name is not taken for the extension:
  // "v1.2/readme" gives "readme" and "a.b.txt" gives "a.b".
  const CString name = MCGetFileName(path);
  const int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

CString MCGetExtension(CString path) {
  const int dot = path.ReverseFind('.');
  return dot < 0 ? path : path.Mid(dot + 1);
}

// ---------------------------------------------------------------------------
// Menus.

int MCGetMenuIndex(HMENU menu, LPCTSTR text) {
  if (!menu || !text) return -1;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    // Cleared for each item, so one without text compares as empty and not as its predecessor. The
    // comparison is exact, with case, ampersands and any shortcut text included, and only the
    // first 255 characters of an item are read.
    char buffer[256] = {};
    ::GetMenuString(menu, (UINT)i, buffer, sizeof buffer, MF_BYPOSITION);
    if (strcmp(buffer, text) == 0) return i;
  }
  return -1;
}

int MCGetMenuIndex(CMenu* menu, LPCTSTR text) { return MCGetMenuIndex(menu ? menu->GetSafeHmenu() : nullptr, text); }

int MCGetMenuIndex(CMenu* menu, UINT stringID) {
  CString text;
  // An ID with no string returns -1 here; otherwise an empty text could match a separator.
  if (!text.LoadString(stringID)) return -1;
  return MCGetMenuIndex(menu, text);
}

// ---------------------------------------------------------------------------
// Progress.

namespace {

// Last step of the four progress calls. Ranges and positions have to be set on the status before
// it comes here, since Apply sends it off with what it holds.
void ApplyStatus(SCStatus* status) {
  status->SetSynchronous(1);
  status->Apply(nullptr);
}

}  // namespace

void MCProgressBegin(LPCTSTR message, int lower, int upper) {
  auto* status = new SCStatus(1801, CString(message ? message : ""));
  status->SetProgressRange(lower, upper);
  ApplyStatus(status);
}

void MCProgressSet(int position) {
  auto* status = new SCStatus(1802);
  status->SetProgressStep(position);
  ApplyStatus(status);
}

void MCProgressStep() { ApplyStatus(new SCStatus(1803)); }

void MCProgressEnd() { ApplyStatus(new SCStatus(1804)); }

// ---------------------------------------------------------------------------
// Rectangles.

int CombineRect(LPCRECT a, LPCRECT b, LPRECT result, int mode) {
  if (!result) return 0;
  ::SetRectEmpty(result);
  // The result is already empty at this point, so every failure below leaves an empty rectangle.
  // For the same reason result must not be the same rectangle as a or b.
  if (!a || !b || mode < RGN_AND || mode > RGN_COPY) return 0;
  CRgn first, second, combined;
  first.CreateRectRgnIndirect(a);
  second.CreateRectRgnIndirect(b);
  combined.CreateRectRgn(0, 0, 0, 0);
  const int kind = combined.CombineRgn(&first, &second, mode);
  if (kind != SIMPLEREGION && kind != COMPLEXREGION) return 0;
  // A combination may have several pieces or a hole, and the result is the box around it: joining
  // (0,0,10,10) and (20,0,30,10) gives (0,0,30,10). An empty combination has returned 0 above.
  combined.GetRgnBox(result);
  return 1;
}

// ---------------------------------------------------------------------------
// Scrolling while dragging.

int MCOleDropTarget::Accelerate(int distance) {
  int size = distance < 0 ? -distance : distance;
  // Within kInset the step equals the distance; beyond it the excess is cubed, so kInset + 3
  // pixels give 27 + kInset. The sign is kept for the direction.
  if (size <= kInset) return distance;
  // The distance counts at most 100 pixels, so one step stays bounded.
  if (size > kMaxDistance) size = kMaxDistance;
  const int grown = size - kInset;
  const int step = grown * grown * grown + kInset;
  return distance < 0 ? -step : step;
}

// Packs the direction into a word: the low byte is 0 for left and 1 for right, the high byte 0 for
// up and 1 for down, and 0xFF means no movement on that axis. Left alone is 0xFF00, right and down
// together 0x0101. The offset is measured from the zone's edge and then accelerated.
WORD MCOleDropTarget::ScrollDirection(const CRect& area, CPoint point, BOOL flipped, CSize& offset) {
  CRect zone(area);
  zone.DeflateRect(kInset, kInset);
  offset = CSize(0, 0);
  if (zone.PtInRect(point)) return kNoScroll;
  BYTE horizontal = 0xFF, vertical = 0xFF;
  if (point.x < zone.left) {
    offset.cx = point.x - zone.left;
    horizontal = 0;
  } else if (point.x >= zone.right) {
    offset.cx = point.x - zone.right;
    horizontal = 1;
  }
  if (point.y < zone.top) {
    offset.cy = point.y - zone.top;
    vertical = 0;
  } else if (point.y >= zone.bottom) {
    offset.cy = point.y - zone.bottom;
    vertical = 1;
  }
  // Only the offset changes sign for a view whose y axis runs upwards; the direction word still
  // describes the side on the screen.
  if (flipped) offset.cy = -offset.cy;
  offset.cx = Accelerate(offset.cx);
  offset.cy = Accelerate(offset.cy);
  return (WORD)(horizontal | (vertical << 8));
}

BOOL MCOleDropTarget::GetViewArea(CWnd* pWnd, CRect& area, BOOL& flipped) {
  auto* view = dynamic_cast<MCScrollView*>(pWnd);
  if (!view) return FALSE;
  area = view->GetViewRect();
  flipped = view->IsFlipped(nullptr);
  return TRUE;
}

// DROPEFFECT_SCROLL here means that OnDragScroll should carry on with its own scrolling; any other
// value is returned from there unchanged.
DWORD MCOleDropTarget::OnViewDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_SCROLL; }

BOOL MCOleDropTarget::ScrollView(CWnd* pWnd, CSize offset, BOOL doScroll) {
  // Device pixels to the view's own units, in a context it prepared.
  if (auto* scrolling = dynamic_cast<MCScrollView*>(pWnd)) {
    CClientDC dc(scrolling);
    scrolling->OnPrepareDC(&dc);
    scrolling->DPtoVP(&dc, &offset);
    return scrolling->OnScrollBy(offset, doScroll);
  }
  auto* view = dynamic_cast<CView*>(pWnd);
  if (!view) return FALSE;
  // Device pixels to the view's units.
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  // DPtoLP converts positions, not distances, so the converted origin is subtracted. In a view
  // scrolled by 500 pixels an offset of 10 becomes 510 and the origin 500, which leaves 10.
  CPoint units(offset.cx, offset.cy), origin(0, 0);
  dc.DPtoLP(&units);
  dc.DPtoLP(&origin);
  return view->OnScrollBy(CSize(units.x - origin.x, units.y - origin.y), doScroll);
}

DWORD MCOleDropTarget::GetTick() {
  using namespace std::chrono;
  // A steady clock does not jump when the system time is set. The count wraps in a DWORD, which
  // the unsigned subtraction in OnDragScroll allows for: from 0xFFFFFFFB to 5 is still 10 ms.
  return (DWORD)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DWORD MCOleDropTarget::OnDragScroll(CWnd* pWnd, DWORD keyState, CPoint point) {
  CRect area;
  BOOL flipped = FALSE;
  if (!pWnd || !GetViewArea(pWnd, area, flipped)) return DROPEFFECT_NONE;
  const DWORD own = OnViewDragScroll(pWnd, keyState, point);
  if (own != DROPEFFECT_SCROLL) return own;
  CSize offset;
  WORD direction = ScrollDirection(area, point, flipped, offset);
  // A trial call with doScroll FALSE asks whether the view can still move. At the end of its range
  // the drag is treated as if the point were inside the zone.
  if (direction != kNoScroll && !ScrollView(pWnd, offset, FALSE)) direction = kNoScroll;
  if (direction == kNoScroll) {
    // Scrolling has just ended, so the target is entered again, the counterpart of the OnDragLeave
    // call made when scrolling began.
    if (m_nScrollDir != kNoScroll) {
      OnDragEnter(pWnd, keyState, point);
      m_nScrollDir = kNoScroll;
    }
    return DROPEFFECT_NONE;
  }
  const DWORD now = GetTick();
  // Each new direction restarts the wait, even when going from left to upper left, so brushing
  // past an edge does not scroll at once.
  if (direction != m_nScrollDir) {
    m_dwLastTick = now;
    m_nScrollDelay = kFirstDelay;
  }
  // After the first delay the view scrolls at every call.
  if (m_nScrollDelay == 0 || now - m_dwLastTick > m_nScrollDelay) {
    ScrollView(pWnd, offset, TRUE);
    m_dwLastTick = now;
    m_nScrollDelay = 0;
  }
  // Must run before m_nScrollDir is updated, since the old value shows that this is the first call
  // of a scroll.
  if (m_nScrollDir == kNoScroll) OnDragLeave(pWnd);
  m_nScrollDir = direction;
  DWORD effect = DROPEFFECT_MOVE;
  // Both keys are tested before Control alone, which would otherwise catch the combination and
  // report a copy instead of a link.
  if ((keyState & MK_CONTROL) && (keyState & MK_SHIFT))
    effect = DROPEFFECT_LINK;
  else if (keyState & MK_CONTROL)
    effect = DROPEFFECT_COPY;
  return DROPEFFECT_SCROLL | effect;
}
