// Display data of a chord symbol (event id 13): the chord's name above the
// staff (root letter and accidental, the quality with its raised part and
// music-font signs, the bass after a slash or stacked under the name) and,
// when the element asks for it, a chord chart: one glyph of the chart font
// chosen by root and flavor, centred on a notehead, the name above it.
//
// Flag 20: slash style, 1 (the default) stacks the bass under the name, 0
// writes it after a slash.
//
// Root and bass codes: 1 C, 2 C sharp, 3 D flat, 4 D, ... 19 B, 20 B sharp,
// 21 C flat; 0 and codes above 21 are empty.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCSkyline.h"
#include "platform/cstring.h"

class ECChordSymbol;

class DCsvChordSymbol : public DCsvBase {
  DECLARE_SERIAL(DCsvChordSymbol)
  DCSV_KIND_TAG(DCsvChordSymbol, kChordSymbol, kChordSymbol)
 public:
  // Signs of the quality text as the parser returns them.
  enum { kSharp = 7, kFlat = 8 };

  DCsvChordSymbol();
  DCsvChordSymbol(const DCsvChordSymbol& other);
  ~DCsvChordSymbol() override;
  DCsvChordSymbol& operator=(const DCsvChordSymbol& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  // The chart (style bit 1), then the name above it (style bit 0).
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // Relative to the measure: x from the ruler at the element's ticks, y the
  // system's above-staff room of the element's staff. 0 without a time or,
  // under a conductor, without the layout's page and system.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Needs a device context; the name's lines and the chart's glyph.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override {
    sizes[0] = m_h;
    return 1 + m_clear.Save(sizes + 1);
  }
  int SetMeasuredSizes(const int* sizes, int) override {
    m_h = sizes[0];
    return m_clear.Load(sizes + 1);
  }
  // The chart glyph: 33 + 18 x the root's pitch class + the flavor's offset.
  UINT GetFontFromType() override;

  void SetSlashStyle(BYTE style) { SetBit(20, style != 0); }
  BYTE GetSlashStyle() const { return (BYTE)Bit(20); }

  // Pitch class of a root or bass code (codes 0, 1, 20 and above 21 are C).
  static int PitchClass(int code);
  // Column offset of a flavor in the chart font (0 for unlisted flavors).
  static int FlavorOffset(int flavor);
  // The music-font glyph and the raise (in quarters of h) of a sign 1-8.
  static UINT GetFontForSymbol(int code);
  static int SymbolRaiseQuarters(int code, int raised);

  // What the last clearing of the marks did to the place.
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  ECChordSymbol* Chord();
  CString GetRoot();
  CString GetBass();
  int GetRootAccidental();
  int GetBassAccidental();
  int IsBassStacked() { return !GetBass().IsEmpty() && GetSlashStyle() == 1; }

  void DrawGrid(CDC* dc, CPoint origin, BYTE layout, int& offset);
  void DrawName(CDC* dc, CPoint origin, BYTE layout, int& offset);
  // Root, quality and bass from the running x at the point's baseline;
  // draws only with draw set. Returns the running x after the name's first
  // line (a stacked bass starts at p.x one line lower and adds nothing).
  int ComposeName(CDC* dc, CPoint p, int x, int line, int draw);
  int DrawRoot(CDC* dc, CPoint p, int x, int line, int draw);
  int DrawQuality(CDC* dc, CPoint p, int x, int line, int draw);
  int DrawBass(CDC* dc, CPoint p, int x, int line, int draw);
  // One run of the text font; raised runs stand on p.y by their bottom.
  virtual int DrawTextA(CDC* dc, CPoint p, int x, const CString& text, int raised, int underline, int draw);
  // One sign in the music font (-1 draws nothing).
  virtual int DrawSymbol(CDC* dc, CPoint p, int x, int line, int code, int raised, int draw);

  // The notehead height of the current size, taken before the name's music
  // font is enlarged (which remeasures the font's metrics).
  int m_h = 0;

 private:
  MCClearShift m_clear;
};
