// The framework's drawing classes over the handles of gdi.h: CGdiObject and
// CPen, CBrush, CFont, CBitmap, CRgn, CPalette; CDC with its output and
// attribute handles; CPaintDC, CClientDC and CWindowDC for windows.
//
// FromHandle gives the object attached to a handle, or a temporary wrapper
// that lives until PfDeleteTempGdiMaps (the window layer calls it when the
// message loop is idle). Wrappers are per thread.
#pragma once

#include "platform/cstring.h"
#include "platform/exceptions.h"
#include "platform/gdi.h"
#include "platform/object.h"

// Wraps GDI handles in classes, many of whose members pass their arguments straight to the GDI
// function of the same name. An object starts with a null handle; a Create function or Attach
// supplies one, and the inline members then use it without testing it. Pens, brushes, fonts and
// bitmaps take effect through CDC::SelectObject, which returns the previous object so that the
// caller can select it again before its own goes away. A CDC carries two handles, and which one a
// member uses matters as soon as they differ. The window DCs tie a DC to the lifetime of a C++
// object.
class CDC;

class CResourceException : public CException {
  DECLARE_DYNAMIC(CResourceException)
 public:
  explicit CResourceException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
  BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};
// Marked noreturn: control does not come back, so code after a failed check that calls this may
// rely on the check having passed.
[[noreturn]] void AfxThrowResourceException();

// Frees the temporary wrappers of this thread.
void PfDeleteTempGdiMaps();

// Holds one handle and the operations that suit any kind of it. The derived classes below add no
// data, so code that needs just the handle can take a CGdiObject pointer whatever the kind, as
// PfHandleOf does.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  HGDIOBJ m_hObject = nullptr;

  // Implicit, so an object can be passed where GDI wants a handle. The object goes on holding the
  // handle; a copy kept elsewhere goes stale once the GDI object is deleted.
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL Attach(HGDIOBJ obj);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  // The leading :: picks the GDI function. Without it the name would find this member, which takes
  // two arguments and not three. The same goes for the other members named like the function they
  // call.
  int GetObject(int size, LPVOID buffer) const { return ::GetObject(m_hObject, size, buffer); }
  UINT GetObjectType() const { return (UINT)::GetObjectType(m_hObject); }
  BOOL CreateStockObject(int index);
  // Changes nothing; the result just tells whether a handle is held.
  BOOL UnrealizeObject() { return m_hObject != nullptr; }
  static CGdiObject* FromHandle(HGDIOBJ obj);
};

// The handle of an object, null for a null pointer.
inline HGDIOBJ PfHandleOf(const CGdiObject* obj) { return obj ? obj->m_hObject : nullptr; }

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color);
  CPen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr);
  // The static_cast is not checked at run time, so the wrapper that CGdiObject::FromHandle finds
  // or makes has to be a CPen. The FromHandle functions of the other object classes rest on the
  // same rule for their own type.
  static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
  operator HPEN() const { return (HPEN)m_hObject; }  // NOLINT
  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePen(int style, int width, const LOGBRUSH* brush, int styleCount = 0, const DWORD* styles = nullptr);
  BOOL CreatePenIndirect(const LOGPEN* pen);
  int GetLogPen(LOGPEN* pen) { return GetObject(sizeof(LOGPEN), pen); }
  // The size passed is that of the structure alone, which has one style entry. For a pen with a
  // longer style array call GetObject with a buffer large enough for it.
  int GetExtLogPen(EXTLOGPEN* pen) { return GetObject(sizeof(EXTLOGPEN), pen); }
};

class CBitmap;

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  // COLORREF is a plain integer, so without explicit a number passed where a brush is expected
  // would silently become one.
  explicit CBrush(COLORREF color);
  CBrush(int hatch, COLORREF color);
  explicit CBrush(CBitmap* bitmap);
  static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
  operator HBRUSH() const { return (HBRUSH)m_hObject; }  // NOLINT
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateHatchBrush(int hatch, COLORREF color);
  BOOL CreatePatternBrush(CBitmap* bitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH* brush);
  BOOL CreateSysColorBrush(int index);
  int GetLogBrush(LOGBRUSH* brush) { return GetObject(sizeof(LOGBRUSH), brush); }
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
  operator HFONT() const { return (HFONT)m_hObject; }  // NOLINT
  BOOL CreateFontIndirect(const LOGFONT* lf);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR face);
  // Size in tenths of a point, for the DC given (the screen when null).
  BOOL CreatePointFont(int pointSize, LPCTSTR face, CDC* dc = nullptr);
  // lfHeight in tenths of a point.
  BOOL CreatePointFontIndirect(const LOGFONT* lf, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* lf) { return GetObject(sizeof(LOGFONT), lf); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
  operator HBITMAP() const { return (HBITMAP)m_hObject; }  // NOLINT
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateBitmapIndirect(const BITMAP* bm);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* bm) { return GetObject(sizeof(BITMAP), bm); }
  // The count is in bytes and is cast to LONG, so it has to stay within 2147483647; a larger one
  // would turn negative.
  DWORD GetBitmapBits(DWORD count, LPVOID bits) const {
    return (DWORD)::GetBitmapBits((HBITMAP)m_hObject, (LONG)count, bits);
  }
  CSize GetBitmapDimension() const;
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
  operator HRGN() const { return (HRGN)m_hObject; }  // NOLINT
  // The new handle goes straight into Attach, and the result is Attach's answer. A failed creation
  // therefore reaches Attach as a null handle. The other inline Create functions of this class
  // work the same way.
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT r) { return Attach(::CreateRectRgnIndirect(r)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  BOOL CreateEllipticRgnIndirect(LPCRECT r) { return Attach(::CreateEllipticRgnIndirect(r)); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  BOOL CreatePolygonRgn(const POINT* pts, int count, int mode) { return Attach(::CreatePolygonRgn(pts, count, mode)); }
  // The points of the polygons follow one another in pts, and counts tells how many belong to each
  // of the n polygons: with counts 4 and 3, n is 2 and pts holds 7 points.
  BOOL CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int n, int mode) {
    return Attach(::CreatePolyPolygonRgn(pts, counts, n, mode));
  }
  BOOL CreateFromPath(CDC* dc);
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn((HRGN)m_hObject, l, t, r, b); }
  void SetRectRgn(LPCRECT r) { ::SetRectRgn((HRGN)m_hObject, r->left, r->top, r->right, r->bottom); }
  // Writes the result into this region, which must already exist: create one first, an empty
  // rectangle will do, and then combine into it. The result is the kind of region that came out,
  // or ERROR.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn((HRGN)m_hObject, (HRGN)PfHandleOf(a), (HRGN)PfHandleOf(b), mode);
  }
  // RGN_COPY uses the first source alone, so the second is null. As with CombineRgn, this object
  // needs a region of its own beforehand.
  int CopyRgn(const CRgn* src) { return ::CombineRgn((HRGN)m_hObject, (HRGN)PfHandleOf(src), nullptr, RGN_COPY); }
  BOOL EqualRgn(const CRgn* other) const { return ::EqualRgn((HRGN)m_hObject, (HRGN)PfHandleOf(other)); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn((HRGN)m_hObject, dx, dy); }
  int OffsetRgn(POINT p) { return ::OffsetRgn((HRGN)m_hObject, p.x, p.y); }
  int GetRgnBox(LPRECT r) const { return ::GetRgnBox((HRGN)m_hObject, r); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion((HRGN)m_hObject, x, y); }
  BOOL PtInRegion(POINT p) const { return ::PtInRegion((HRGN)m_hObject, p.x, p.y); }
  BOOL RectInRegion(LPCRECT r) const { return ::RectInRegion((HRGN)m_hObject, r); }
};

class CPalette : public CGdiObject {
  DECLARE_DYNAMIC(CPalette)
 public:
  static CPalette* FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
  operator HPALETTE() const { return (HPALETTE)m_hObject; }  // NOLINT
  BOOL CreatePalette(const LOGPALETTE* lp) { return Attach(::CreatePalette(lp)); }
  BOOL CreateHalftonePalette(CDC* dc);
  // For a palette GetObject stores the number of entries as a WORD. n starts at 0, so a call that
  // stores nothing gives 0 entries and not a stray value.
  int GetEntryCount() {
    WORD n = 0;
    GetObject(sizeof n, &n);
    return n;
  }
  UINT GetPaletteEntries(UINT start, UINT count, LPPALETTEENTRY e) const {
    return ::GetPaletteEntries((HPALETTE)m_hObject, start, count, e);
  }
  UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* e) {
    return ::SetPaletteEntries((HPALETTE)m_hObject, start, count, e);
  }
  void AnimatePalette(UINT start, UINT count, const PALETTEENTRY* e) {
    ::AnimatePalette((HPALETTE)m_hObject, start, count, e);
  }
  UINT GetNearestPaletteIndex(COLORREF c) const { return ::GetNearestPaletteIndex((HPALETTE)m_hObject, c); }
  BOOL ResizePalette(UINT count) { return ::ResizePalette((HPALETTE)m_hObject, count); }
};

// Drawing goes to the output handle (m_hDC); metrics, extents and device
// capabilities come from the attribute handle (m_hAttribDC). They are the
// same handle except in print preview, where the attribute handle is the
// printer's. Settings of modes, mappings and objects go to both.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;

  HDC m_hDC = nullptr;
  // Null after ReleaseAttribDC. The inline queries below pass it on as it is, so they have no
  // device to ask until a handle is set again.
  HDC m_hAttribDC = nullptr;
  BOOL m_bPrinting = FALSE;

  // Gives the output handle. A plain GDI query on a CDC object thus asks the output device, while
  // the member of the same name may ask the attribute handle; in print preview the two answers
  // differ.
  operator HDC() const { return m_hDC; }  // NOLINT
  HDC GetSafeHdc() const { return m_hDC; }
  static CDC* FromHandle(HDC hdc);
  BOOL Attach(HDC hdc);
  HDC Detach();
  // Just stores the handle: the previous one is neither released nor deleted, and the output
  // handle stays as it was.
  virtual void SetAttribDC(HDC hdc) { m_hAttribDC = hdc; }
  virtual void SetOutputDC(HDC hdc) { m_hDC = hdc; }
  // Forgets the handle without deleting the DC behind it, so whoever supplied it still has to free
  // it.
  virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
  virtual void ReleaseOutputDC() { m_hDC = nullptr; }
  BOOL IsPrinting() const { return m_bPrinting; }

  BOOL CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* initData);
  BOOL CreateIC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* initData);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  virtual int SaveDC();
  virtual BOOL RestoreDC(int saved);
  // Asks the attribute handle, so resolution and page size in print preview are the printer's, and
  // a layout computed from them fits the printed page.
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }

  // Objects.
  CPen* SelectObject(CPen* pen);
  // The static type of the argument picks the overload. A bare nullptr fits several of them
  // equally well and does not compile without a cast.
  CBrush* SelectObject(CBrush* brush);
  // Virtual, unlike the overloads for pens, brushes and bitmaps, so a derived DC can step in when
  // a font is selected through a CDC pointer.
  virtual CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  // Returns an int where the others return the previous object, so there is nothing here to select
  // back afterwards.
  int SelectObject(CRgn* rgn);
  CGdiObject* SelectObject(CGdiObject* obj);
  virtual CGdiObject* SelectStockObject(int index);
  CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
  UINT RealizePalette() { return ::RealizePalette(m_hDC); }
  // Reads the output handle. The result may be a temporary wrapper, so use it at once and do not
  // keep the pointer across the message loop. The other GetCurrent object functions below behave
  // alike.
  CPen* GetCurrentPen() const { return CPen::FromHandle((HPEN)::GetCurrentObject(m_hDC, OBJ_PEN)); }
  CBrush* GetCurrentBrush() const { return CBrush::FromHandle((HBRUSH)::GetCurrentObject(m_hDC, OBJ_BRUSH)); }
  CFont* GetCurrentFont() const { return CFont::FromHandle((HFONT)::GetCurrentObject(m_hDC, OBJ_FONT)); }
  CBitmap* GetCurrentBitmap() const { return CBitmap::FromHandle((HBITMAP)::GetCurrentObject(m_hDC, OBJ_BITMAP)); }
  CPalette* GetCurrentPalette() const { return CPalette::FromHandle((HPALETTE)::GetCurrentObject(m_hDC, OBJ_PAL)); }
  // A 50 % checkerboard brush, shared and never deleted.
  static CBrush* GetHalftoneBrush();

  // Colours and modes.
  virtual COLORREF SetBkColor(COLORREF c);
  // Read from the attribute handle, as are the other colour, mode and mapping getters here. A
  // colour set on m_hDC alone, past the setters of this class, would go unnoticed when the handles
  // differ.
  COLORREF GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
  virtual COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
  int SetBkMode(int mode);
  int GetBkMode() const { return ::GetBkMode(m_hAttribDC); }
  int SetROP2(int rop);
  int GetROP2() const { return ::GetROP2(m_hAttribDC); }
  int SetPolyFillMode(int mode);
  int GetPolyFillMode() const { return ::GetPolyFillMode(m_hAttribDC); }
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
  CPoint GetBrushOrg() const;
  COLORREF GetNearestColor(COLORREF c) const { return ::GetNearestColor(m_hAttribDC, c); }

  // Mapping.
  virtual int SetMapMode(int mode);
  int GetMapMode() const { return ::GetMapMode(m_hAttribDC); }
  virtual CPoint SetViewportOrg(int x, int y);
  // Forwards to the virtual overload, so overriding that one covers both. An override hides this
  // overload by name in the derived class unless a using declaration brings it back.
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  virtual CPoint OffsetViewportOrg(int dx, int dy);
  CPoint GetViewportOrg() const;
  virtual CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  // Multiplies the extents by xn/xd and yn/yd: an x extent of 100 with xn 3 and xd 2 becomes 150.
  // The divisors must not be zero.
  virtual CSize ScaleViewportExt(int xn, int xd, int yn, int yd);
  CSize GetViewportExt() const;
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint OffsetWindowOrg(int dx, int dy);
  CPoint GetWindowOrg() const;
  virtual CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  virtual CSize ScaleWindowExt(int xn, int xd, int yn, int yd);
  CSize GetWindowExt() const;
  void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hAttribDC, pts, count); }
  // Treats the rectangle as two points, left/top and right/bottom, which relies on the four
  // members lying in that order. The result is not normalized: in a mapping mode whose y axis
  // points up, top and bottom can come out in reverse order.
  void LPtoDP(LPRECT r) const { ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(r), 2); }
  // Sizes use the extents only.
  void LPtoDP(LPSIZE s) const;
  void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hAttribDC, pts, count); }
  void DPtoLP(LPRECT r) const { ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(r), 2); }
  void DPtoLP(LPSIZE s) const;
  // HIMETRIC (0.01 mm) and logical units.
  void LPtoHIMETRIC(LPSIZE s) const;
  void HIMETRICtoLP(LPSIZE s) const;

  // Clipping.
  virtual int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
  // A null rgn becomes a null handle, which removes the clip region and does not clip everything
  // away.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, (HRGN)PfHandleOf(rgn)); }
  int SelectClipRgn(CRgn* rgn, int mode) { return ::ExtSelectClipRgn(m_hDC, (HRGN)PfHandleOf(rgn), mode); }
  // Can only shrink the clip area. To widen it again, select another region or wrap the change in
  // SaveDC and RestoreDC.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int OffsetClipRgn(int dx, int dy) { return ::OffsetClipRgn(m_hDC, dx, dy); }
  virtual BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
  virtual BOOL RectVisible(LPCRECT r) const { return ::RectVisible(m_hDC, r); }
  UINT GetBoundsRect(LPRECT r, UINT flags) { return ::GetBoundsRect(m_hDC, r, flags); }

  // Lines and shapes.
  CPoint GetCurrentPosition() const;
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  BOOL Polyline(const POINT* pts, int count);
  BOOL PolylineTo(const POINT* pts, int count);
  BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
  BOOL PolyPolygon(const POINT* pts, const INT* counts, int n) { return ::PolyPolygon(m_hDC, pts, counts, n); }
  // The first point starts the curve and each segment takes three more, so count is 4 for one
  // segment and 7 for two.
  BOOL PolyBezier(const POINT* pts, int count) { return ::PolyBezier(m_hDC, pts, (DWORD)count); }
  BOOL PolyBezierTo(const POINT* pts, int count);
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL RoundRect(LPCRECT r, POINT p) { return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, p.x, p.y); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  void FillRect(LPCRECT r, CBrush* brush) { ::FillRect(m_hDC, r, (HBRUSH)PfHandleOf(brush)); }
  void FrameRect(LPCRECT r, CBrush* brush) { ::FrameRect(m_hDC, r, (HBRUSH)PfHandleOf(brush)); }
  // Inverting the same rectangle a second time brings the old pixels back.
  void InvertRect(LPCRECT r) { ::InvertRect(m_hDC, r); }
  // Sets the background colour (and leaves it set) and fills with it.
  void FillSolidRect(LPCRECT r, COLORREF c);
  // Takes a corner with a width and a height, not two corners: 10, 10, 50, 20 fills up to x 60 and
  // y 30, both exclusive.
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  BOOL DrawEdge(LPRECT r, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, r, edge, flags); }
  void DrawFocusRect(LPCRECT r) { ::DrawFocusRect(m_hDC, r); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
  // Gives CLR_INVALID for a point outside the clip area, so compare with that before taking the
  // value apart into colours.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, (HRGN)PfHandleOf(rgn), (HBRUSH)PfHandleOf(brush)); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) {
    return ::FrameRgn(m_hDC, (HRGN)PfHandleOf(rgn), (HBRUSH)PfHandleOf(brush), w, h);
  }
  BOOL InvertRgn(CRgn* rgn) { return ::InvertRgn(m_hDC, (HRGN)PfHandleOf(rgn)); }
  BOOL PaintRgn(CRgn* rgn) { return ::PaintRgn(m_hDC, (HRGN)PfHandleOf(rgn)); }

  // Block transfers.
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // src may be null for raster operations that use no source, such as PATCOPY. Otherwise the
  // pixels come from its output handle.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }

  // Paths.
  BOOL BeginPath() { return ::BeginPath(m_hDC); }
  // Drawing between BeginPath and EndPath is recorded and not shown. Filling, stroking and
  // clipping with the path need it finished by this call.
  BOOL EndPath() { return ::EndPath(m_hDC); }
  BOOL AbortPath() { return ::AbortPath(m_hDC); }
  BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
  BOOL FillPath() { return ::FillPath(m_hDC); }
  BOOL StrokePath() { return ::StrokePath(m_hDC); }
  // Does both in one go, because FillPath and StrokePath each use up the path: after one of them
  // nothing is left for the other.
  BOOL StrokeAndFillPath() { return ::StrokeAndFillPath(m_hDC); }
  BOOL SelectClipPath(int mode) { return ::SelectClipPath(m_hDC, mode); }

  // Text.
  virtual BOOL TextOut(int x, int y, LPCTSTR text, int count);
  BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s.c_str(), s.GetLength()); }
  virtual BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, LPCTSTR text, UINT count, LPINT dx);
  // dx holds the advance of each character and may be null for the font's own spacing. The call
  // ends in the virtual overload, so an override sees CString text as well.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, const CString& s, LPINT dx) {
    return ExtTextOut(x, y, options, r, s.c_str(), (UINT)s.GetLength(), dx);
  }
  virtual int DrawText(LPCTSTR text, int count, LPRECT r, UINT format);
  // r is not const because DT_CALCRECT makes the call store the needed size there and draw
  // nothing.
  int DrawText(const CString& s, LPRECT r, UINT format) { return DrawText(s.c_str(), s.GetLength(), r, format); }
  CSize GetTextExtent(LPCTSTR text, int count) const;
  CSize GetTextExtent(const CString& s) const { return GetTextExtent(s.c_str(), s.GetLength()); }
  CSize GetOutputTextExtent(LPCTSTR text, int count) const;
  CSize GetOutputTextExtent(const CString& s) const { return GetOutputTextExtent(s.c_str(), s.GetLength()); }
  // Measures with the attribute handle and the next member with the output handle. Lay text out by
  // this one; in preview the output font can have other sizes.
  BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hAttribDC, tm); }
  BOOL GetOutputTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetrics(m_hDC, tm); }
  int GetTextFace(int count, LPTSTR face) const { return ::GetTextFace(m_hAttribDC, count, face); }
  int GetTextFace(CString& face) const;
  // widths needs last - first + 1 elements, as both ends are included: 65 to 90 takes 26.
  // GetCharABCWidths counts its structures in the same way.
  BOOL GetCharWidth(UINT first, UINT last, LPINT widths) const {
    return ::GetCharWidth32(m_hAttribDC, first, last, widths);
  }
  BOOL GetCharABCWidths(UINT first, UINT last, LPABC abc) const {
    return ::GetCharABCWidths(m_hAttribDC, first, last, abc);
  }
  // Goes to the output handle, unlike the width and metrics queries above, so the outline is that
  // of the font selected for drawing.
  DWORD GetGlyphOutline(UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer, const MAT2* mat) const {
    return ::GetGlyphOutline(m_hDC, ch, format, gm, size, buffer, mat);
  }
  UINT SetTextAlign(UINT align);
  UINT GetTextAlign() const { return ::GetTextAlign(m_hAttribDC); }
  int SetTextCharacterExtra(int extra);
  int GetTextCharacterExtra() const { return ::GetTextCharacterExtra(m_hAttribDC); }

  // Printing.
  int StartDoc(LPCTSTR docName);
  // The order is StartDoc, then StartPage and EndPage around each page, then EndDoc, or AbortDoc
  // to give the job up. These calls go to the output handle.
  int StartDoc(const DOCINFO* info) { return ::StartDoc(m_hDC, info); }
  int StartPage() { return ::StartPage(m_hDC); }
  int EndPage() { return ::EndPage(m_hDC); }
  int EndDoc() { return ::EndDoc(m_hDC); }
  int AbortDoc() { return ::AbortDoc(m_hDC); }

  // Selects an object into both handles and gives the old one's handle, for
  // callers that need no wrapper of it (SelectObject looks one up or makes one).
  HGDIOBJ SelectBoth(HGDIOBJ obj);
};

// A paint DC for a window's WM_PAINT: BeginPaint on construction, EndPaint on
// destruction. Throws CResourceException when the window has no paint DC.
// The window constructor takes any window object with GetSafeHwnd().
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(HWND hwnd);
  // The defaulted second parameter removes this constructor for types without GetSafeHwnd(), and
  // this header needs no window class. wnd must not be null here, whereas CClientDC and CWindowDC
  // turn a null pointer into a null handle.
  template <class W, class = decltype(static_cast<W*>(nullptr)->GetSafeHwnd())>
  explicit CPaintDC(W* wnd) : CPaintDC(wnd->GetSafeHwnd()) {}
  ~CPaintDC() override;
  HWND m_hWnd = nullptr;
  // Filled in by BeginPaint and needed again by EndPaint, so leave it unchanged in between.
  // rcPaint in it is the area that has to be redrawn.
  PAINTSTRUCT m_ps{};
};

// A DC on a window's client area outside WM_PAINT.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(HWND hwnd);
  template <class W, class = decltype(static_cast<W*>(nullptr)->GetSafeHwnd())>
  explicit CClientDC(W* wnd) : CClientDC(wnd ? wnd->GetSafeHwnd() : nullptr) {}
  // Keep the object in a local scope: its lifetime bounds the use of the DC, and an m_hDC copied
  // out of it must not be used afterwards.
  ~CClientDC() override;
  HWND m_hWnd = nullptr;
};

// A DC on the whole window, frame included.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(HWND hwnd);
  template <class W, class = decltype(static_cast<W*>(nullptr)->GetSafeHwnd())>
  explicit CWindowDC(W* wnd) : CWindowDC(wnd ? wnd->GetSafeHwnd() : nullptr) {}
  ~CWindowDC() override;
  HWND m_hWnd = nullptr;
};
