// Display data of a flow-control mark (event id 24, under the conductor
// staff): repeat bars across the staves of a system (types 0 left, 1
// right), endings over one or more systems with their number and hooks
// (type 2), segno and coda (3, 4), repeat expressions as right-aligned
// text (5-12) and the corners of an intro (19 begin, 20 end). Types 13-18
// and above 20 are kept for playback and draw nothing.
//
// Flags: 20 split (the base's), 21 location (1 below the system, 0 above;
// endings and intros stand above), 22 unused, 23 an ending's end is open
// (no closing hook), 24 the open end was chosen by the user.
#pragma once

#include "grafton/DCsvSplit.h"
#include "grafton/MCSkyline.h"
#include "platform/cstring.h"

class ECConductor;
class ECConductorStaff;
class DCsvConductorStaff;
class DCsvMeasure;
class MCSystem;

class DCsvFlowControl : public DCsvSplit {
  DECLARE_SERIAL(DCsvFlowControl)
  DCSV_KIND_TAG(DCsvFlowControl, kFlowControl, kFlowControl)
 public:
  DCsvFlowControl();
  DCsvFlowControl(const DCsvFlowControl& other);
  ~DCsvFlowControl() override;
  // The split part and flags 21, 23 and 24.
  DCsvFlowControl& operator=(const DCsvFlowControl& other);

  // The base's form; documents before version 3 kept the location in bit 20.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Documents before version 3: an ending starts from an empty record,
  // above, open when numbered above 1.
  void PostSerialize(CArchive& ar) override;
  // A record of the kind the type needs, new and empty.
  void SetOwner(ECBase* owner) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // 0 without the conductor as root, or a needed staff, measure, display
  // data or system.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  int GetMeasuredSizes(int* sizes) override { return m_clear.Save(sizes); }
  int SetMeasuredSizes(const int* sizes, int) override { return m_clear.Load(sizes); }
  void GetFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int allPieces, int point, int piece) override;
  // Endings: a hit of the split test counts on the start square (2h) or the
  // top line (1), else 2.
  int HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int allPieces) override;
  int HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int allPieces) override;
  COLORREF GetColor(CDC* dc) override;
  UINT GetFontFromType() override;
  int AdjustForFont(int height) override { return AdjustForSmallFont(height); }

  int GetLocation() const { return Bit(21); }
  // 1 below the system, 0 above; there is no user flag for the location.
  void SetLocation(int location, int /*user*/) { SetBit(21, location != 0); }
  // Ignored while the user's choice stands, unless user is 1.
  void SetEndOpen(int open, int user);
  int GetEndOpen() const { return Bit(23); }
  int IsEndOpenUser() const { return Bit(24); }

  BYTE GetType();
  static int IsBracket(int type) { return type == 0 || type == 1; }
  static int IsEnding(int type) { return type == 2; }
  static int IsSymbol(int type) { return type == 3 || type == 4; }
  static int IsExpression(int type) { return type >= 5 && type <= 12; }
  static int IsNonDisplay(int type) { return type >= 13 && type <= 16; }
  static int IsIntro(int type) { return type == 19 || type == 20; }
  static int IsRange(int type) { return type == 2; }

  // What the last clearing of the marks did to the place.
  MCClearShift& GetClearShift() { return m_clear; }

 protected:
  int GetEndingNumber();
  CString GetExpression();
  ECConductorStaff* FindStaffParent();
  // The anchor: a right repeat, an intro end or an expression at a
  // measure's start (or the score's end) belongs to the end of the measure
  // before, with atEnd set.
  MCTime GetTime(ECConductorStaff* staff, int* atEnd);
  // 0 at a measure start (or the end) for a left repeat and an intro begin,
  // 2 there for the others, 1 inside a measure; 0 without a time.
  int GetBracketLocation(ECConductor* conductor);
  CPoint GetPositionForTime(ECConductor* conductor, MCTime time, int below, int atEnd);
  CPoint GetFlowControlPosition(ECConductor* conductor, DCsvConductorStaff* staffData, MCTime time, int byTick,
                                int atEnd);
  int GetFlowControlYAdjust(MCSystem* system, int track, DCsvMeasure* measureData);
  MCSystem* GetCurrentSystem(DCsvConductorStaff* staffData, MCTime time);
  // The end of an ending from its start: flag 1 the next repeat bar, flag 2
  // the end of the measure holding a final barline; else one measure. 1
  // when a search found it.
  int GetEndingRange(ECConductorStaff* staff, MCTime start, MCTime& end, int flags);
  int PositionEnding(ECConductor* conductor, BYTE layout);

  void DrawBracket(CDC* dc, CPoint origin, BYTE layout);
  void DrawRepeatBar(CDC* dc, CPoint p, int w, int top, int height);
  // Two dots in the middle spaces of the measure's staff (and of its lower
  // staff on a two-staff instrument).
  void DrawDotsForMeasure(CDC* dc, CPoint origin, int dotX, ECMeasure* measure, ECConductorStaff* staff);
  void DrawEnding(CDC* dc, CPoint origin, BYTE layout);
  void DrawExpression(CDC* dc, CPoint origin, BYTE layout);
  void DrawIntro(CDC* dc, CPoint origin, BYTE layout);
  // Replaces the record when its kind does not suit the type; with always
  // set, in every case. Endings and intros stand above.
  void ReplaceRecord(int always);

 private:
  MCClearShift m_clear;
};
