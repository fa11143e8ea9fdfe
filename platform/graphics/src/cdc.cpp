// The drawing classes over the handles.
#include <cstring>
#include <unordered_map>

#include "platform/cdc.h"

// Wraps GDI handles in C++ objects and forwards drawing calls to the platform. Attach puts a
// handle in a per-thread map and gives the object ownership; FromHandle looks a handle up there
// and otherwise makes a temporary, non-owning wrapper that lives until PfDeleteTempGdiMaps or
// thread exit. A CDC carries two handles, m_hDC for output and m_hAttribDC for attribute queries,
// which are usually equal. When they differ, most state setters go to the attribute handle first
// and the output handle last, so the output's previous value is the one returned. Create methods
// report failure as FALSE, while constructors that acquire a handle throw a resource exception.
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

BOOL CResourceException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
  return PfCopyMessage("A required resource was unavailable.", lpszError, nMaxError, pnHelpContext);
}
// Thrown by pointer, so handlers must catch a pointer type rather than a reference.
void AfxThrowResourceException() { throw new CResourceException; }

namespace {
// Objects attached to handles, and temporary wrappers, per thread.
struct Maps {
  // Owning wrappers, entered by Attach and removed by Detach.
  std::unordered_map<HGDIOBJ, CGdiObject*> objects;
  // Wrappers made by FromHandle, which borrow the handle. The map owns the wrapper object but not
  // the handle.
  std::unordered_map<HGDIOBJ, CGdiObject*> tempObjects;
  std::unordered_map<HDC, CDC*> dcs;
  std::unordered_map<HDC, CDC*> tempDcs;
  ~Maps() {
    for (auto& [h, o] : tempObjects) {
      // The handle is cleared before the delete because ~CGdiObject would otherwise destroy a GDI
      // object that belongs to someone else.
      o->m_hObject = nullptr;
      delete o;
    }
    for (auto& [h, d] : tempDcs) {
      d->m_hDC = d->m_hAttribDC = nullptr;
      delete d;
    }
  }
};
thread_local Maps t_maps;
}  // namespace

// Invalidates the pointers FromHandle handed out for unattached handles on this thread, including
// the old objects returned by SelectObject. Call it only where no such pointer is still held.
void PfDeleteTempGdiMaps() {
  // The map is moved to a local and emptied first, so the loop does not walk a container that
  // lookups could be using while wrappers are destroyed.
  auto objs = std::move(t_maps.tempObjects);
  t_maps.tempObjects.clear();
  for (auto& [h, o] : objs) {
    o->m_hObject = nullptr;
    delete o;
  }
  auto dcs = std::move(t_maps.tempDcs);
  t_maps.tempDcs.clear();
  for (auto& [h, d] : dcs) {
    d->m_hDC = d->m_hAttribDC = nullptr;
    delete d;
  }
}

// ---------------------------------------------------------------------------
CGdiObject::~CGdiObject() { DeleteObject(); }

// A null handle is refused and leaves the object unchanged, which lets the Create methods pass a
// GDI result straight in and return FALSE on failure. Call it on an object that holds no handle,
// since m_hObject is simply overwritten.
BOOL CGdiObject::Attach(HGDIOBJ obj) {
  if (!obj) return FALSE;
  m_hObject = obj;
  t_maps.objects[obj] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) {
    auto& objects = t_maps.objects;
    auto it = objects.find(h);
    // Two objects can attach the same handle, and the later one takes over the map entry. The
    // owner check keeps the earlier one from removing it.
    if (it != objects.end() && it->second == this) objects.erase(it);
  }
  m_hObject = nullptr;
  return h;
}

// Detaches before freeing, so the map never names a dead handle whose value GDI may reuse. The
// object must not be selected into a DC at this point, as GDI does not delete a selected pen,
// brush or font.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  HGDIOBJ h = Detach();
  return ::DeleteObject(h);
}

// Stock handles are shared, so attaching one makes this object the wrapper that FromHandle returns
// for it on this thread, until another object attaches the same handle.
BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)) ? TRUE : FALSE; }

// Attached objects are searched before temporary ones, so an owner that attaches after a temporary
// wrapper was made still wins the lookup.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ obj) {
  if (!obj) return nullptr;
  Maps& maps = t_maps;  // one thread-local read
  auto it = maps.objects.find(obj);
  if (it != maps.objects.end()) return it->second;
  it = maps.tempObjects.find(obj);
  if (it != maps.tempObjects.end()) return it->second;
  CGdiObject* w;
  // The real type of the handle picks the wrapper class, so the result can be cast to that class.
  // An unknown type returns null and caches nothing.
  switch (::GetObjectType(obj)) {
    case OBJ_PEN:
    case OBJ_EXTPEN: w = new CPen; break;
    case OBJ_BRUSH: w = new CBrush; break;
    case OBJ_FONT: w = new CFont; break;
    case OBJ_BITMAP: w = new CBitmap; break;
    case OBJ_REGION: w = new CRgn; break;
    case OBJ_PAL: w = new CPalette; break;
    default: return nullptr;
  }
  // Set directly instead of through Attach, which would list the borrowed handle among the owned
  // ones.
  w->m_hObject = obj;
  maps.tempObjects[obj] = w;
  return w;
}

// If creation fails, the throw leaves the constructor with no handle attached, so the base
// destructor has nothing to free. The other pen and brush constructors work the same way.
CPen::CPen(int style, int width, COLORREF color) {
  if (!CreatePen(style, width, color)) AfxThrowResourceException();
}
CPen::CPen(int style, int width, const LOGBRUSH* brush, int n, const DWORD* styles) {
  if (!CreatePen(style, width, brush, n, styles)) AfxThrowResourceException();
}
BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
BOOL CPen::CreatePen(int style, int width, const LOGBRUSH* brush, int n, const DWORD* styles) {
  return Attach(::ExtCreatePen((DWORD)style, (DWORD)width, brush, (DWORD)n, styles));
}
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }

CBrush::CBrush(COLORREF color) {
  if (!CreateSolidBrush(color)) AfxThrowResourceException();
}
CBrush::CBrush(int hatch, COLORREF color) {
  if (!CreateHatchBrush(hatch, color)) AfxThrowResourceException();
}
CBrush::CBrush(CBitmap* bitmap) {
  if (!CreatePatternBrush(bitmap)) AfxThrowResourceException();
}
BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) { return Attach(::CreatePatternBrush((HBITMAP)PfHandleOf(bitmap))); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
// A solid brush of the system colour's present value.
BOOL CBrush::CreateSysColorBrush(int index) {
  LOGBRUSH lb{BS_SOLID, ::GetSysColor(index), 0};
  return Attach(::CreateBrushIndirect(&lb));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirect(lf)); }
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCTSTR face) {
  return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                             outPrecision, clipPrecision, quality, pitchAndFamily, face));
}
// pointSize is in tenths of a point, so 120 asks for 12 points. It travels in lfHeight and is
// converted by CreatePointFontIndirect.
BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC* dc) {
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = pointSize;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator when a
  // long name is cut.
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreatePointFontIndirect(&lf, dc);
}
// The height in tenths of a point becomes pixels of the device, then
// logical units of the DC.
BOOL CFont::CreatePointFontIndirect(const LOGFONT* lf, CDC* dc) {
  if (!lf) return FALSE;
  // Without a usable DC the screen's DC is borrowed for the resolution, and it is released below
  // only in that case.
  HDC hdc = dc && dc->m_hAttribDC ? dc->m_hAttribDC : ::GetDC(nullptr);
  LOGFONT l = *lf;
  // There are 720 tenths of a point to an inch: at 96 pixels per inch, a height of 120 gives 96 *
  // 120 / 720 = 16 pixels.
  POINT p{0, MulDiv(::GetDeviceCaps(hdc, LOGPIXELSY), l.lfHeight, 720)};
  // The origin is converted as well and subtracted, so a shifted window or viewport origin does
  // not distort the height.
  POINT o{0, 0};
  ::DPtoLP(hdc, &p, 1);
  ::DPtoLP(hdc, &o, 1);
  // A negative height asks the font mapper for character height instead of cell height. The
  // absolute value makes this hold when the DC's y axis points up.
  l.lfHeight = -std::abs(p.y - o.y);
  if (!(dc && dc->m_hAttribDC)) ::ReleaseDC(nullptr, hdc);
  return CreateFontIndirect(&l);
}

BOOL CBitmap::CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
  return Attach(::CreateBitmap(w, h, planes, bpp, bits));
}
BOOL CBitmap::CreateBitmapIndirect(const BITMAP* bm) { return Attach(::CreateBitmapIndirect(bm)); }
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h));
}
CSize CBitmap::GetBitmapDimension() const {
  SIZE s{0, 0};
  ::GetBitmapDimensionEx((HBITMAP)m_hObject, &s);
  return CSize(s);
}

BOOL CRgn::CreateFromPath(CDC* dc) { return dc ? Attach(::PathToRegion(dc->m_hDC)) : FALSE; }
BOOL CPalette::CreateHalftonePalette(CDC* dc) { return Attach(::CreateHalftonePalette(dc ? dc->m_hDC : nullptr)); }

// ---------------------------------------------------------------------------
CDC::~CDC() {
  // Only a DC registered to this very object is deleted. Temporary wrappers are never in this map,
  // and the window DC classes detach in their own destructors, so their handles are not deleted
  // here.
  if (m_hDC) {
    auto& dcs = t_maps.dcs;
    auto it = dcs.find(m_hDC);
    if (it != dcs.end() && it->second == this) {
      dcs.erase(it);
      ::DeleteDC(m_hDC);
    }
  }
}

CDC* CDC::FromHandle(HDC hdc) {
  if (!hdc) return nullptr;
  Maps& maps = t_maps;
  auto it = maps.dcs.find(hdc);
  if (it != maps.dcs.end()) return it->second;
  it = maps.tempDcs.find(hdc);
  if (it != maps.tempDcs.end()) return it->second;
  // Handles that are neither display nor memory DCs, such as metafile DCs, get no wrapper.
  if (::GetObjectType(hdc) != OBJ_DC && ::GetObjectType(hdc) != OBJ_MEMDC) return nullptr;
  CDC* dc = new CDC;
  dc->m_hDC = dc->m_hAttribDC = hdc;
  dc->m_bPrinting = ::GetDeviceCaps(hdc, TECHNOLOGY) == DT_RASPRINTER;
  maps.tempDcs[hdc] = dc;
  return dc;
}

// Points both handles at the same DC, so the setters below make one call instead of two.
BOOL CDC::Attach(HDC hdc) {
  if (!hdc) return FALSE;
  m_hDC = m_hAttribDC = hdc;
  t_maps.dcs[hdc] = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  if (h) {
    auto& dcs = t_maps.dcs;
    auto it = dcs.find(h);
    if (it != dcs.end() && it->second == this) dcs.erase(it);
  }
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* initData) {
  HDC h = ::CreateDC(driver, device, output, static_cast<const DEVMODE*>(initData));
  // Attach rejects the null handle of a failed creation, so the capability query below sees only a
  // valid DC.
  if (!Attach(h)) return FALSE;
  m_bPrinting = ::GetDeviceCaps(h, TECHNOLOGY) == DT_RASPRINTER;
  return TRUE;
}
// Goes through CreateDC, so the result is a full device context and not an information-only one.
BOOL CDC::CreateIC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* initData) {
  return CreateDC(driver, device, output, initData);
}
// With no source DC, null is passed, which asks GDI for a memory DC compatible with the screen.
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detach runs first and clears the map entry and both handles, so the destructor finds nothing
  // left to delete.
  return ::DeleteDC(Detach());
}

// Returns the output handle's level when there is one. RestoreDC uses that single number for both
// handles, so their save stacks must be kept in step by saving and restoring them together.
int CDC::SaveDC() {
  int level = 0;
  if (m_hAttribDC && m_hAttribDC != m_hDC) level = ::SaveDC(m_hAttribDC);
  if (m_hDC) level = ::SaveDC(m_hDC);
  return level;
}
BOOL CDC::RestoreDC(int saved) {
  BOOL ok = TRUE;
  if (m_hAttribDC && m_hAttribDC != m_hDC) ok = ::RestoreDC(m_hAttribDC, saved);
  // The call stands before "&& ok" so that the output handle is restored even when the attribute
  // handle failed.
  if (m_hDC) ok = ::RestoreDC(m_hDC, saved) && ok;
  return ok;
}

// The previous object comes from the output handle if there is one, otherwise from the attribute
// handle. The SelectObject overloads wrap it with FromHandle, so a caller may get a temporary
// wrapper that is valid only until the temporary maps are cleared.
HGDIOBJ CDC::SelectBoth(HGDIOBJ obj) {
  HGDIOBJ old = nullptr;
  if (m_hAttribDC && m_hAttribDC != m_hDC) old = ::SelectObject(m_hAttribDC, obj);
  if (m_hDC) old = ::SelectObject(m_hDC, obj);
  return old;
}
CPen* CDC::SelectObject(CPen* pen) { return CPen::FromHandle((HPEN)SelectBoth(PfHandleOf(pen))); }
CBrush* CDC::SelectObject(CBrush* brush) { return CBrush::FromHandle((HBRUSH)SelectBoth(PfHandleOf(brush))); }
CFont* CDC::SelectObject(CFont* font) { return CFont::FromHandle((HFONT)SelectBoth(PfHandleOf(font))); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  // Goes to the output handle alone, because GDI allows a bitmap to be selected into only one DC
  // at a time.
  return CBitmap::FromHandle((HBITMAP)::SelectObject(m_hDC, PfHandleOf(bitmap)));
}
// Returns the region complexity code from GDI, not a previous object. GDI clips with a copy, so
// the caller keeps its region and may delete it.
int CDC::SelectObject(CRgn* rgn) { return ::SelectClipRgn(m_hDC, (HRGN)PfHandleOf(rgn)); }
CGdiObject* CDC::SelectObject(CGdiObject* obj) { return CGdiObject::FromHandle(SelectBoth(PfHandleOf(obj))); }
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(SelectBoth(::GetStockObject(index))); }
CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  return CPalette::FromHandle(::SelectPalette(m_hDC, (HPALETTE)PfHandleOf(palette), forceBackground));
}

CBrush* CDC::GetHalftoneBrush() {
  // Built once on first use and then shared by all callers, who must not delete it.
  static CBrush* brush = [] {
    WORD rows[8];
    // Alternating 01 and 10 bit patterns give a one-pixel checkerboard. Both bytes of each WORD
    // are equal, so byte order does not matter for the 8 pixels used per row.
    for (int i = 0; i < 8; ++i) rows[i] = (WORD)((i & 1) ? 0xAAAA : 0x5555);
    // The bitmap is only needed to create the brush, which keeps its own copy of the pattern, so
    // it is deleted right after.
    HBITMAP bm = ::CreateBitmap(8, 8, 1, 1, rows);
    CBrush* b = new CBrush;
    // Assigned without Attach, so the brush is not tied to the handle map of whichever thread came
    // first.
    b->m_hObject = ::CreatePatternBrush(bm);
    ::DeleteObject(bm);
    return b;
  }();
  return brush;
}

COLORREF CDC::SetBkColor(COLORREF c) {
  // CLR_INVALID is returned when there is no handle to set, since 0 would be a real colour, black.
  COLORREF old = CLR_INVALID;
  if (m_hAttribDC && m_hAttribDC != m_hDC) old = ::SetBkColor(m_hAttribDC, c);
  if (m_hDC) old = ::SetBkColor(m_hDC, c);
  return old;
}
COLORREF CDC::SetTextColor(COLORREF c) {
  COLORREF old = CLR_INVALID;
  if (m_hAttribDC && m_hAttribDC != m_hDC) old = ::SetTextColor(m_hAttribDC, c);
  if (m_hDC) old = ::SetTextColor(m_hDC, c);
  return old;
}

// Applies an integer setting to both handles, returning the output's old value.
#define PF_SET_BOTH(call)                                                     \
  int old = 0;                                                                \
  if (m_hAttribDC && m_hAttribDC != m_hDC) old = (int)::call(m_hAttribDC, v); \
  if (m_hDC) old = (int)::call(m_hDC, v);                                     \
  return old;

// The macro refers to v by name and supplies both the local variable and the return, so these
// functions must name their parameter v and contain nothing else.
int CDC::SetBkMode(int v) { PF_SET_BOTH(SetBkMode) }
int CDC::SetROP2(int v) { PF_SET_BOTH(SetROP2) }
int CDC::SetPolyFillMode(int v) { PF_SET_BOTH(SetPolyFillMode) }
int CDC::SetStretchBltMode(int v) { PF_SET_BOTH(SetStretchBltMode) }
int CDC::SetMapMode(int v) { PF_SET_BOTH(SetMapMode) }
int CDC::SetTextCharacterExtra(int v){PF_SET_BOTH(SetTextCharacterExtra)} UINT CDC::SetTextAlign(UINT align) {
  // Starts as GDI_ERROR because 0 is a valid alignment, left and top.
  UINT old = GDI_ERROR;
  if (m_hAttribDC && m_hAttribDC != m_hDC) old = ::SetTextAlign(m_hAttribDC, align);
  if (m_hDC) old = ::SetTextAlign(m_hDC, align);
  return old;
}
#undef PF_SET_BOTH

CPoint CDC::SetBrushOrg(int x, int y) {
  POINT old{0, 0};
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::SetBrushOrgEx(m_hAttribDC, x, y, &old);
  if (m_hDC) ::SetBrushOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}
CPoint CDC::GetBrushOrg() const {
  POINT p{0, 0};
  ::GetBrushOrgEx(m_hDC, &p);
  return CPoint(p);
}

#define PF_PAIR_BOTH(T, call, a, b)                                         \
  T old;                                                                    \
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::call(m_hAttribDC, a, b, &old); \
  if (m_hDC) ::call(m_hDC, a, b, &old);                                     \
  return old;

// The macro forms a whole function body. Both calls write to the same variable, and the output
// handle comes second, so its previous value is returned.
CPoint CDC::SetViewportOrg(int x, int y){
    PF_PAIR_BOTH(CPoint, SetViewportOrgEx, x, y)} CPoint CDC::OffsetViewportOrg(int x, int y){
    PF_PAIR_BOTH(CPoint, OffsetViewportOrgEx, x, y)} CSize CDC::SetViewportExt(int x, int y){
    PF_PAIR_BOTH(CSize, SetViewportExtEx, x, y)} CPoint CDC::SetWindowOrg(int x, int y){
    PF_PAIR_BOTH(CPoint, SetWindowOrgEx, x, y)} CPoint CDC::OffsetWindowOrg(int x, int y){
    PF_PAIR_BOTH(CPoint, OffsetWindowOrgEx, x, y)} CSize CDC::SetWindowExt(int x, int y){
    PF_PAIR_BOTH(CSize, SetWindowExtEx, x, y)}
#undef PF_PAIR_BOTH

// Each extent is multiplied by its first number and divided by its second: an x extent of 100 with
// xn 3 and xd 2 becomes 150. Neither divisor may be zero.
CSize CDC::ScaleViewportExt(int xn, int xd, int yn, int yd) {
  CSize old;
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::ScaleViewportExtEx(m_hAttribDC, xn, xd, yn, yd, &old);
  if (m_hDC) ::ScaleViewportExtEx(m_hDC, xn, xd, yn, yd, &old);
  return old;
}
CSize CDC::ScaleWindowExt(int xn, int xd, int yn, int yd) {
  CSize old;
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::ScaleWindowExtEx(m_hAttribDC, xn, xd, yn, yd, &old);
  if (m_hDC) ::ScaleWindowExtEx(m_hDC, xn, xd, yn, yd, &old);
  return old;
}
// This and the three getters below read the attribute handle, which the matching setters keep in
// step with the output.
CPoint CDC::GetViewportOrg() const {
  CPoint p;
  ::GetViewportOrgEx(m_hAttribDC, &p);
  return p;
}
CPoint CDC::GetWindowOrg() const {
  CPoint p;
  ::GetWindowOrgEx(m_hAttribDC, &p);
  return p;
}
CSize CDC::GetViewportExt() const {
  CSize s;
  ::GetViewportExtEx(m_hAttribDC, &s);
  return s;
}
CSize CDC::GetWindowExt() const {
  CSize s;
  ::GetWindowExtEx(m_hAttribDC, &s);
  return s;
}

// Converts a size, not a position, so only the extents count and the origins are ignored. With a
// window extent of 1000 and a viewport extent of 500, a width of 200 becomes 100. Absolute extents
// keep the sign of the size even when an axis is flipped.
void CDC::LPtoDP(LPSIZE s) const {
  CSize w = GetWindowExt(), v = GetViewportExt();
  s->cx = MulDiv(s->cx, std::abs(v.cx), std::abs(w.cx));
  s->cy = MulDiv(s->cy, std::abs(v.cy), std::abs(w.cy));
}
void CDC::DPtoLP(LPSIZE s) const {
  CSize w = GetWindowExt(), v = GetViewportExt();
  s->cx = MulDiv(s->cx, std::abs(w.cx), std::abs(v.cx));
  s->cy = MulDiv(s->cy, std::abs(w.cy), std::abs(v.cy));
}
void CDC::LPtoHIMETRIC(LPSIZE s) const {
  // Pixels must come first, as resolution relates pixels to inches. An inch is 2540 HIMETRIC
  // units, so 96 pixels at 96 per inch become 2540.
  LPtoDP(s);
  s->cx = MulDiv(s->cx, 2540, GetDeviceCaps(LOGPIXELSX));
  s->cy = MulDiv(s->cy, 2540, GetDeviceCaps(LOGPIXELSY));
}
void CDC::HIMETRICtoLP(LPSIZE s) const {
  // Reverses the steps of LPtoHIMETRIC: to pixels by resolution, then to logical units. MulDiv
  // rounds at each step, so a round trip may be off slightly.
  s->cx = MulDiv(s->cx, GetDeviceCaps(LOGPIXELSX), 2540);
  s->cy = MulDiv(s->cy, GetDeviceCaps(LOGPIXELSY), 2540);
  DPtoLP(s);
}

CPoint CDC::GetCurrentPosition() const {
  CPoint p;
  ::GetCurrentPositionEx(m_hAttribDC, &p);
  return p;
}
CPoint CDC::MoveTo(int x, int y) {
  CPoint old;
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::MoveToEx(m_hAttribDC, x, y, &old);
  if (m_hDC) ::MoveToEx(m_hDC, x, y, &old);
  return old;
}
BOOL CDC::LineTo(int x, int y) {
  // Nothing is drawn on the attribute handle; its position is only moved to the line's end,
  // because GetCurrentPosition reads it from there.
  if (m_hAttribDC && m_hAttribDC != m_hDC) ::MoveToEx(m_hAttribDC, x, y, nullptr);
  return ::LineTo(m_hDC, x, y);
}
BOOL CDC::Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
BOOL CDC::PolylineTo(const POINT* pts, int count) {
  // The drawing ends at the last point, so the attribute position goes there. The count test
  // prevents reading before the array when it is empty.
  if (m_hAttribDC && m_hAttribDC != m_hDC && count > 0)
    ::MoveToEx(m_hAttribDC, pts[count - 1].x, pts[count - 1].y, nullptr);
  return ::PolylineTo(m_hDC, pts, count);
}
BOOL CDC::PolyBezierTo(const POINT* pts, int count) {
  // The curve ends at the last point of the array, so the attribute position follows it as in
  // PolylineTo.
  if (m_hAttribDC && m_hAttribDC != m_hDC && count > 0)
    ::MoveToEx(m_hAttribDC, pts[count - 1].x, pts[count - 1].y, nullptr);
  return ::PolyBezierTo(m_hDC, pts, (DWORD)count);
}

// Fills by drawing an opaque text background with no text, so no brush is needed. The output
// handle's background colour is still c afterwards.
void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
  ::SetBkColor(m_hDC, c);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, r, nullptr, 0, nullptr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}
void CDC::Draw3dRect(LPCRECT r, COLORREF tl, COLORREF br) {
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, tl, br);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
  FillSolidRect(x, y, cx - 1, 1, tl);
  FillSolidRect(x, y, 1, cy - 1, tl);
  // A negative width reaches back from the far edge: with x 10 and cx 20 the rectangle runs from
  // 30 to 29 and fills column 29. The top and left strips stop one pixel short, so the top-right
  // and bottom-left corners take the br colour.
  FillSolidRect(x + cx, y, -1, cy, br);
  FillSolidRect(x, y + cy, cx, -1, br);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count) {
  BOOL ok = ::TextOut(m_hDC, x, y, text, count);
  // The current position moves on both handles.
  if (m_hAttribDC && m_hAttribDC != m_hDC && (::GetTextAlign(m_hDC) & TA_UPDATECP)) {
    // The advance depends on the text and font as drawn, so the resulting position is copied from
    // the output handle instead of being computed again.
    POINT p;
    ::GetCurrentPositionEx(m_hDC, &p);
    ::MoveToEx(m_hAttribDC, p.x, p.y, nullptr);
  }
  return ok;
}
BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCTSTR text, UINT count, LPINT dx) {
  return ::ExtTextOut(m_hDC, x, y, options, r, text, count, dx);
}
int CDC::DrawText(LPCTSTR text, int count, LPRECT r, UINT format) { return ::DrawText(m_hDC, text, count, r, format); }

// Measures with the attribute handle, so the result can differ from GetOutputTextExtent when the
// two handles have different devices or fonts.
CSize CDC::GetTextExtent(LPCTSTR text, int count) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32(m_hAttribDC, text, count, &s);
  return CSize(s);
}
CSize CDC::GetOutputTextExtent(LPCTSTR text, int count) const {
  SIZE s{0, 0};
  ::GetTextExtentPoint32(m_hDC, text, count, &s);
  return CSize(s);
}
int CDC::GetTextFace(CString& face) const {
  // Zero-filled so that a failed query yields an empty name.
  char buf[LF_FACESIZE * 4] = {0};
  int n = ::GetTextFace(m_hAttribDC, sizeof buf, buf);
  face = buf;
  return n;
}

int CDC::StartDoc(LPCTSTR docName) {
  // The fields left null include the output name, so the job goes to the device the DC was created
  // for.
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = docName;
  return ::StartDoc(m_hDC, &di);
}

// ---------------------------------------------------------------------------
CPaintDC::CPaintDC(HWND hwnd) : m_hWnd(hwnd) {
  // m_ps is filled here and must stay untouched until the destructor hands it to EndPaint.
  if (!Attach(::BeginPaint(hwnd, &m_ps))) AfxThrowResourceException();
}
CPaintDC::~CPaintDC() {
  // Detaching first leaves ~CDC without a handle, since this DC has to be given back by EndPaint
  // and not by DeleteDC.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(HWND hwnd) : m_hWnd(hwnd) {
  if (!Attach(::GetDC(hwnd))) AfxThrowResourceException();
}
// Detach both supplies the handle to release and clears it, so ~CDC does not delete a DC that came
// from GetDC.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(HWND hwnd) : m_hWnd(hwnd) {
  // Covers the whole window, including its frame and caption, where CClientDC covers the client
  // area. The release follows the same pattern.
  if (!Attach(::GetWindowDC(hwnd))) AfxThrowResourceException();
}
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
