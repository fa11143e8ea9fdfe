// Display data of a lyric (event id 30): one syllable of a verse or of the
// chorus, or a verse number, on the lyric line of its staff at the onset of
// a note. A syllable with a hyphen or an extender runs to a later onset and
// is cut per system (two points a piece, the record's own point the staff
// measure's place, so that the frame stays relative to the measure).
//
// Flags: 21 centred on the note, 22 alignment chosen by the user, 23 above
// the staff (when 24 is clear), 24 between staves, 25 chorus, 26 the
// syllable takes room in the measure's spacing, 27 right-aligned (when 21 is
// clear; else left).
//
// The base pair is stored as two bytes: a value code in the low nibble and
// a count in the high one (0x13: one quarter, 256 ticks; 0x09: 0 ticks).
#pragma once

#include "grafton/DCsvSplit.h"
#include "grafton/MCSkyline.h"
#include "platform/cstring.h"

class ECConductor;
class ECLyric;

class DCsvLyric : public DCsvSplit {
  DECLARE_SERIAL(DCsvLyric)
  DCSV_KIND_TAG(DCsvLyric, kLyric, kLyric)
 public:
  typedef BYTE VALUE_BASE;

  // Centred, between staves, spacing off, bases of 256 ticks, a plain
  // record.
  DCsvLyric();
  // As the assignment, and the two bases.
  DCsvLyric(const DCsvLyric& other);
  ~DCsvLyric() override;
  // The split part and flags 21 to 24, 26 and 27; the chorus flag and the
  // bases stay the target's.
  DCsvLyric& operator=(const DCsvLyric& other);

  // The split part, then the base byte and the borrowed base byte. Version
  // 3 documents read below the staff with spacing; versions up to 2 hold
  // the base part only and are centred automatically as well.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Versions up to 2: the bases of the note at the lyric's time in its
  // measure, 256 without one.
  void PostSerialize(CArchive& ar) override;
  // A record of the owner's kind: plain for syllables, two points a piece
  // for hyphens and extenders; verse numbers keep theirs.
  void SetOwner(ECBase* owner) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root, a measure, the column or the staff
  // measure's display data.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override { return m_clear.Save(sizes); }
  int SetMeasuredSizes(const int* sizes, int) override { return m_clear.Load(sizes); }
  // Hyphens and extenders: the split frame moved back by the record's
  // point; syllables and verse numbers: the base's.
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  int AdjustForFont(int height) override { return height; }

  // how 0 centred, 1 left, other right; ignored while the user's choice
  // stands, unless user is 1.
  void SetJustify(BYTE how, int user);
  BYTE GetJustify() const;
  // 0 above, 1 below, 2 between staves; other values change nothing.
  void SetLyricPosition(BYTE where);
  BYTE GetLyricPosition() const;
  // 1 chorus, 0 verse.
  void SetLyricType(BYTE type) { SetBit(25, type == 1); }
  BYTE GetLyricType() const { return (BYTE)Bit(25); }
  int IsSpacing() const { return Bit(26); }
  void SetSpacing(int on) { SetBit(26, on); }

  // Ticks of: 1 the borrowed base; 2 the borrowed base when borrowed, else
  // the base; any other the base.
  unsigned short GetBase(unsigned short which) const;
  void SetBase(unsigned short borrowed, unsigned short base);
  int IsBorrowed() const { return BaseToTicks(m_base) != BaseToTicks(m_borrowedBase); }
  void SetTickStart(unsigned short) {}
  // Ticks at 256 to the quarter from the parent measure's start, an earlier
  // time counting as the start; 0 without a parent measure.
  unsigned short GetTickStart(int which);
  // 1: the two-point split record; any other: a plain one.
  void NotifyExtenderOrHyphen(int splitRecord);
  // How far the text reaches left and right of the note's x.
  short GetTotalWidthLeft(BYTE) const;
  short GetTotalWidthRight(BYTE) const;

  static unsigned short ValueToTicks(BYTE code);
  static BYTE TicksToValue(unsigned short ticks);
  static unsigned short BaseToTicks(VALUE_BASE base);
  // 0 ticks: value code 9 with count 0.
  static VALUE_BASE TicksToBase(unsigned short ticks);
  // Kind 3 right, a text of fewer than six letters (trailing ",.:;?!" not
  // counted on longer ones) centred, else left.
  static BYTE AutomaticJustify(const CString& text, int kind);

  // What the last clearing of the marks did to the place.
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  ECLyric* Lyric() const;
  int Kind() const;
  int Verse() const;
  CString Text() const;
  ECBase* FindMeasureParent();
  // The lyric line's point at a time of a track: the ruler's x of the time
  // (or the column's barline), the lyric line's y, plus the staff measure's
  // place; (0, 0) without the column or the staff measure's data.
  CPoint GetLyricPosition(ECConductor* conductor, int track, MCTime& time, int atBarline);
  MCTime GetLyricRange(ECConductor* conductor, int track, ECMeasure* measure, MCTime& time);
  void DrawExtender(CDC* dc, CPoint origin, BYTE layout, CRect* clip, int textEnd);
  void DrawHyphen(CDC* dc, CPoint origin, BYTE layout, CRect* clip, int textEnd);
  // Verses lie one verse height apart below verse 1; the chorus does not
  // move.
  int VerseOffset() const;
  // The lyric line's y (from the staff measure) moved below the lowest mark
  // of the measure when it would meet it; not for lyrics above the staff.
  int BelowMarks(ECMeasure* staffMeasure, int y, BYTE layout) const;
  // The record's own point: where the staff measure lies, for hyphens and
  // extenders.
  CPoint RecordPoint() const;
  // Where the last piece's hyphens stop: the left edge of the next syllable
  // of the verse on the same system, in the drawing's coordinates; 0 when
  // there is none.
  int NextSyllableLeft(CDC* dc, BYTE layout, CPoint shifted, int& x);

 private:
  void InstallRecord(int splitRecord);
  VALUE_BASE m_base = 0x13;
  VALUE_BASE m_borrowedBase = 0x13;
  MCClearShift m_clear;
};
