// Display data of tuplets and lyrics.
//
// Stand-ins until the full display kinds are written: stored values with
// setters and getters for what the layout engine reads. The full kinds
// replace these keeping the signatures. The mirror, key, meter, group and
// lyric kinds have headers of their own, included here for the files that
// name them through this one.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeter.h"
#include "grafton/DCsvMirror.h"
#include "kernwood/spine/MCEventList.h"

class DCsvMeasure;
class DCsvNotate;
class ECMeter;
class ECTuplet;

// A tuplet's display data: the base pair that turns written ticks of the
// group into real ticks of the measure, the tuplet's written start, the
// number text and where the bracket and number go.
//
// Own flags: 20 location (1 below the group), 21 the number sits in a gap of
// the bracket, 22 no bracket, 23 show the ratio, 24 location override.
class DCsvTuplet : public DCsvBase {
  DECLARE_SERIAL(DCsvTuplet)
  DCSV_KIND_TAG(DCsvTuplet, kTuplet, kTuplet)
 public:
  // Flag 21 set, the others clear; base pair, start and sizes 0.
  DCsvTuplet();
  DCsvTuplet(const DCsvTuplet& other);
  ~DCsvTuplet() override;
  // The base part, flags 20 to 24, the base pair and the number's size; the
  // bracket points are reset, the start and the text not copied.
  DCsvTuplet& operator=(const DCsvTuplet& other);

  void Serialize(CArchive& ar) override;
  // Documents of versions 0 to 2: the written start from the tuplet's time.
  void PostSerialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  BYTE PositioningType() override { return 1; }
  // The bracket and number over (or under) the children: 1, also without
  // children; 0 without a measure or its display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  // Measures the number (its width only with a device) and frames bracket
  // and number.
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override {
    sizes[0] = m_numberWidth;
    sizes[1] = m_numberHeight;
    sizes[2] = m_left.x;
    sizes[3] = m_left.y;
    sizes[4] = m_right.x;
    sizes[5] = m_right.y;
    sizes[6] = m_numberX;
    return 7;
  }
  int SetMeasuredSizes(const int* sizes, int) override {
    m_numberWidth = (short)sizes[0];
    m_numberHeight = (short)sizes[1];
    m_left = CPoint(sizes[2], sizes[3]);
    m_right = CPoint(sizes[4], sizes[5]);
    m_numberX = sizes[6];
    return 1;
  }
  // 1 drawn; 1 hidden too (nothing drawn).
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // A bracket across the rectangle with the number in its gap; 256 without
  // an element.
  int DrawInRect(CDC* dc, CRect* rect) override;
  // The number's box only: 2 hidden, 64 not placed or measured.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;

  // The bracket's ends with the layout's offset, and the number's centre x,
  // in the measure's units.
  CPoint GetLeft(BYTE layout);
  CPoint GetRight(BYTE layout);
  int GetNumberX() const { return m_numberX; }
  short GetNumberWidth() const { return m_numberWidth; }
  short GetNumberHeight() const { return m_numberHeight; }

  // Unit code 0: 1024, 1: 512, 2: 256, 3: 128, 4: 64, 5: 32, 6: 16, 7: 8,
  // any other 128.
  static unsigned short GetUnitTickDuration(ECTuplet* tuplet);
  // 1024: 0, 512: 1, 256: 2, 64: 4, 32: 5, 16: 6, 8: 7, any other 3.
  static BYTE ConvertToUnit(unsigned short ticks);
  // Halves v while twice the normal count stays below the irregular count,
  // doubles it while twice the irregular count stays below the normal count.
  // A count of 0 (a damaged document) leaves v alone.
  static void TupletMultiplier(ECTuplet* tuplet, unsigned short& v);
  // A meter counting the written units of a: b / c per beat, in groups of g
  // (-1: b / c). b is doubled until c divides it, at most 16 times; past that
  // result is left unchanged.
  static void GetBorrowedMeter(ECMeter* meter, ECMeter* result, int a, int b, int c, int g);
  // The meter counting the tuplet's written units; nothing without counts.
  void GetBorrowedMeter(ECMeter* meter, ECMeter* result);

  unsigned short GetBase(unsigned short which) const {
    return which == 1 ? m_borrowedBase : which == 2 && IsBorrowed() ? m_borrowedBase : m_base;
  }
  void SetBase(unsigned short borrowed, unsigned short base) {
    m_borrowedBase = borrowed;
    m_base = base;
  }
  int IsBorrowed() const { return m_base != m_borrowedBase; }
  // The tuplet's start in written ticks.
  void SetTickStart(unsigned short t) { m_tickStart = t; }
  // which non-zero: the stored start; 0: the real offset from the measure
  // parent at 256 ticks to the quarter (0 without one).
  unsigned short GetTickStart(int which);
  // Normal count x unit ticks; which non-zero: in written ticks (x borrowed
  // base / base, 0 when the base is 0). 0 without an element.
  unsigned short GetTickDuration(int which);
  void SetTickDuration(unsigned short) {}
  void SetTuplet(unsigned char, unsigned char) {}
  // (ticks - start) x base / borrowed base + the real offset, in 32 bits
  // held to 0..65535; 0 when the borrowed base is 0.
  unsigned short NormalizeTickStart(unsigned short ticks);
  // The same for an item with its own base pair and written start.
  unsigned short GetNormalizedTickStart(DCsvNotate* item);

  void SetTupletLocation(int below, int override);
  int GetTupletLocation() const { return Bit(20); }
  int IsTupletLocationOverride() const { return Bit(24); }
  void SetNumberLocation(int inGap);
  int GetNumberLocation() const { return Bit(21); }
  void SetBracket(int none, int);
  int GetBracket() const { return Bit(22); }
  void SetFigure(int ratio);
  int GetFigure() const { return Bit(23); }
  void SetBracketPoints(CPoint left, CPoint right, int numberX);

  // The irregular count in music digits; with figure, glyph 171 and the
  // normal count after it.
  static void ParseTupletNumber(int irregular, int normal, CString& text, int figure);

 protected:
  typedef CTypedPtrList<MCEventList, ECBase*> ItemList;
  // Over the notes and chords: 0 all stems up, 1 all down, 2 mixed; 0 when
  // one has no display data.
  int GetStemDirection(ItemList& items);
  // A chord's note x, else the item's x.
  int GetXPosition(ECBase* item, ECBase* element, DCsvNotate* data, BYTE layout);
  // side 0 above, 1 below: the stem tip when the stem points there, else
  // the head (a chord's outer note on that side).
  int GetYPosition(ECBase* item, DCsvNotate* data, BYTE layout, int side);
  // In a measure of several voices, odd voices below, unless overridden.
  void CalculateBracketLocation(ECBase* first, DCsvMeasure* measure);
  // The number's x: over the item at the group's middle written tick, or
  // halfway between the two around it. Counts of 0 skip the halvings.
  int CalculateNumberPosition(ItemList& items, int xl, int xr, BYTE layout, int w);
  void PositionGroup(BYTE layout, ItemList& items, DCsvMeasure* measure);

 private:
  void MarkChanged();
  // The bracket line's y at x (layout 0 points).
  int LineY(int x) const;

  unsigned short m_base = 0;
  unsigned short m_borrowedBase = 0;
  unsigned short m_tickStart = 0;
  CString m_number;
  short m_numberWidth = 0;
  short m_numberHeight = 0;
  CPoint m_left = CPoint(0, 0);
  CPoint m_right = CPoint(0, 0);
  int m_numberX = 0;
};
