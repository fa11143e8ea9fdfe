// Drawing objects shared by every view: a process-wide cache of pens and
// solid brushes with paired select/deselect, a font that is remade only when
// its description changes, and a line of two points.
#pragma once

#include <functional>
#include <unordered_map>

#include "platform/cdc.h"
#include "platform/geometry.h"
#include "platform/sync.h"

class MCGdiObj {
 public:
  static MCGdiObj& GetGdiObj();

  // The pen or brush of a kind is made on its first request and kept until
  // the process ends: callers hold the pointers as long as they like.
  CPen* GetPen(UINT style, int width, COLORREF color);
  CBrush* GetSolidBrush(COLORREF color);
  CPen* SelectPen(CDC* dc, UINT style, int width, COLORREF color);
  CPen* DeselectPen(CDC* dc);
  void SelectSolidBrush(CDC* dc, COLORREF color);
  void DeselectBrush(CDC* dc);
  void SetOptimize(CDC* dc, int on);
  int IsOptimize() const { return m_optimize; }
  void SetMaxCacheSize(int) {}
  int GetMaxCacheSize() const { return 0; }

  int GetPenCount() const { return (int)m_pens.size(); }
  int GetBrushCount() const { return (int)m_brushes.size(); }

  MCGdiObj(const MCGdiObj&) = delete;
  MCGdiObj& operator=(const MCGdiObj&) = delete;

 private:
  MCGdiObj() = default;
  ~MCGdiObj();

  struct Key {
    UINT style;
    int width;
    COLORREF color;
    bool operator==(const Key& o) const { return style == o.style && width == o.width && color == o.color; }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<unsigned long long>()(((unsigned long long)k.style << 56) ^
                                             ((unsigned long long)(unsigned)k.width << 24) ^ k.color);
    }
  };

  int m_optimize = 0;
  CPen* m_pPrevPen = nullptr;
  HGDIOBJ m_hPrevBrush = nullptr;  // the brush the first selection replaced
  CPen* m_pHeldPen = nullptr;      // the pen this cache put into a device context
  CBrush* m_pHeldBrush = nullptr;
  std::unordered_map<Key, CPen*, KeyHash> m_pens;
  std::unordered_map<Key, CBrush*, KeyHash> m_brushes;
};

class MCFont : public CFont {
 public:
  MCFont();
  ~MCFont() override;

  virtual CFont* GetFont(CDC* dc);
  virtual CFont* SelectFont(CDC* dc);
  virtual CFont* DeselectFont(CDC* dc);
  virtual void SaveLogFont(LOGFONT* out);
  virtual void RestoreLogFont(LOGFONT in);

  void SetFontName(const CString& face);
  void SetFontHeight(int height);
  void SetFontWidth(int width);
  void SetFontPointSize(int points, int pixelsPerInch);
  int GetFontPointSize(int pixelsPerInch) const;
  void SetFontStyle(int bold, int italic, int underline);
  void SetEscapement(int tenths);
  int GetEscapement() const { return m_lf.lfEscapement; }
  void SetCharSet(int charSet);
  int GetCharSet() const { return m_lf.lfCharSet; }
  void SetFontColor(COLORREF color);
  BOOL IsSelected() const { return (m_flags & kSelected) != 0; }

  static CFont* s_pFontLast;
  static COLORREF s_colorLast;

 protected:
  // Whether the description changed since the font was last made.
  int IsFontChanged() const { return (m_flags & kChanged) ? 1 : 0; }
  // The lock a selection holds until its deselection; recursive, so a font
  // that changes its own description first takes it before the change.
  CCriticalSection& GetFontLock() { return m_lock; }
  // The colour the next selection applies, and whether one is set.
  int IsFontColorSet() const { return (m_flags & kColor) ? 1 : 0; }
  COLORREF GetFontColor() const { return m_color; }
  void ClearFontColor() { m_flags &= (BYTE)~kColor; }
  // For a derived font that leaves itself in a context between selections:
  // the selection flag alone, and the font made last.
  void SetSelected(int on) { m_flags = on ? (BYTE)(m_flags | kSelected) : (BYTE)(m_flags & ~kSelected); }
  CFont* MadeFont() { return &m_font; }

 private:
  enum { kChanged = 1, kColor = 2, kSelected = 4 };
  CCriticalSection m_lock;
  CFont m_font;
  LOGFONT m_lf;
  COLORREF m_color = 0;
  BYTE m_flags = kChanged;
};

class MCLine {
 public:
  MCLine() : m_top(0, 0), m_bottom(0, 0) {}
  MCLine(const MCLine& other) = default;
  MCLine(CPoint top, CPoint bottom) : m_top(top), m_bottom(bottom) {}
  MCLine(CPoint top, CSize size) : m_top(top), m_bottom(top.x + size.cx, top.y + size.cy) {}
  MCLine(int x1, int y1, int x2, int y2) : m_top(x1, y1), m_bottom(x2, y2) {}
  ~MCLine() = default;

  void Reset() {
    m_top = CPoint(0, 0);
    m_bottom = CPoint(0, 0);
  }
  MCLine& operator=(const MCLine& other) = default;
  bool operator==(const MCLine& o) const { return m_top == o.m_top && m_bottom == o.m_bottom; }
  bool operator!=(const MCLine& o) const { return !(*this == o); }
  CPoint& Top() { return m_top; }
  CPoint& Bottom() { return m_bottom; }
  int Width() const { return m_bottom.x > m_top.x ? m_bottom.x - m_top.x : m_top.x - m_bottom.x; }
  int Height() const { return m_bottom.y > m_top.y ? m_bottom.y - m_top.y : m_top.y - m_bottom.y; }
  // A line whose two ends are the same point is empty.
  BOOL IsEmpty() const { return m_top == m_bottom; }

 private:
  CPoint m_top;
  CPoint m_bottom;
};
