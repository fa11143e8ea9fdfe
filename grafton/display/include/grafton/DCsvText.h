// Display data of a text (event id 59) and of a lyric block (event id 31).
//
// A text's type decides where it stands: staff texts (0) above, between or
// below their staff at their time; the track name (3) left of its staff;
// the instrument name (4) at the left margin above its staff; the sequence
// name, markers and cue points (2, 5, 6) above the system's first visible
// staff at their time; rehearsal marks (14, 15) boxed above the start of
// their measure; and the title-page texts (1, 7 to 13, 16 to 20) at the
// page's title slot of their type. Types from 21 on are not placed. Texts
// of types 0, 5, 6, 14 and 15 hang from their bottom line, the others from
// their top.
//
// Flags: 20 the first line is boxed, 21 left, 22 centre, 23 right (none:
// centre), 24 view mode 1 (the track view: title-page texts and track names
// are neither drawn nor hit), 25 the user chose the alignment, 26 below,
// 27 between.
//
// A lyric block is a block of lyric lines in the lyric font, one verse
// height apart, placed by the user.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCSkyline.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class ECConductor;
class ECText;

class DCsvText : public DCsvBase {
  DECLARE_SERIAL(DCsvText)
  DCSV_KIND_TAG(DCsvText, kText, kText)
 public:
  enum Alignment { kLeft = 0, kRight = 1, kCentre = 2 };

  // Not boxed, above, no alignment bit (reads centre until an owner sets
  // its type's default), a plain record.
  DCsvText();
  DCsvText(const DCsvText& other);
  ~DCsvText() override;
  // The base part and flags 20 to 27.
  DCsvText& operator=(const DCsvText& other);

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Documents before version 3: the type's default alignment again.
  void PostSerialize(CArchive& ar) override;
  // Rehearsal marks get their box; then the type's default alignment.
  void SetOwner(ECBase* owner) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without a conductor root or at the first missing link (the text is
  // not moved); a staff text waits (0) while its measure is position-dirty.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override { return m_clear.Save(sizes); }
  int SetMeasuredSizes(const int* sizes, int) override { return m_clear.Load(sizes); }
  // 128 while hidden by the view mode.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) override;
  int AdjustForFont(int height) override { return height; }

  virtual BYTE GetTextAlignment() const;
  // Ignored while the user's choice stands, unless user is 1; a code other
  // than 0, 1 and 2 clears the three bits (centre).
  virtual void SetTextAlignment(BYTE alignment, int user);

  int GetBoxText() const { return Bit(20); }
  void SetBoxText(int on) { SetBit(20, on); }
  BYTE GetViewMode() const { return (BYTE)Bit(24); }
  void SetViewMode(BYTE mode) { SetBit(24, mode == 1); }
  // 0 above, 1 between, 2 below.
  BYTE GetLocation() const { return Bit(26) ? 2 : Bit(27) ? 1 : 0; }
  void SetLocation(BYTE location);

  // The layout's justification code (0 left, 1 centre, 2 right, 3 left) as
  // an alignment code; 0 for any other.
  static BYTE JustificationToAlignment(int justification);
  // The title-page slot of a type, -1 for the other types.
  static int TitleSlot(int type);
  static int IsBottomAnchored(int type) { return type == 0 || type == 5 || type == 6 || type == 14 || type == 15; }
  // A staff text's last move off what stands beside the staff (never stored).
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  ECText* Text() const;
  BYTE GetType() const;
  ECBase* FindStaffParent();
  ECBase* FindCondStaffParent();
  int PositionStaffText(ECConductor* conductor);
  int PositionCondStaffText(ECConductor* conductor);
  void DrawBoxText(CDC* dc, CPoint point);
  void DrawTextA(CDC* dc, CStringArray& lines, CPoint point);
  void DrawTrackName(CDC* dc, ECBase* staff, CStringArray& lines, CPoint point, CPoint origin, CRect* clip);
  void SetDefaultTextAlign(BYTE type);
  int HideTrackViewText() const;
  // The text font at the element's size and style; the caller restores the
  // saved description.
  void PrepareTextFont(LOGFONT* saved, COLORREF color, int setColor);

 private:
  // While drawn in a rectangle: the font height it gives (not stored).
  int m_rectHeight = 0;
  MCClearShift m_clear;
};

class DCsvLyricBlock : public DCsvText {
  DECLARE_SERIAL(DCsvLyricBlock)
 public:
  DCsvLyricBlock() = default;
  DCsvLyricBlock(const DCsvLyricBlock& other) : DCsvText(other) {}
  ~DCsvLyricBlock() override;
  DCsvLyricBlock& operator=(const DCsvLyricBlock& other) {
    DCsvText::operator=(other);
    return *this;
  }

  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // Keeps the position the user gave.
  int Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) override { return 1; }
  void UpdateFrame(CDC* dc, BYTE layout) override;
};
