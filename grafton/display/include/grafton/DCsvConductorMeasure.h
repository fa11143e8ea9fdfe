// The display data of a conductor measure: a measure column across all
// staves. Owns the measure ruler that spaces the column, built from the staff
// rulers of its staff measures; keeps the column's width per layout in its
// position record and hands it to every staff measure; draws the measure
// number; adds courtesy copies (mirrors) to its staff measures.
#pragma once

#include <vector>

#include "grafton/DCsvBase.h"
#include "grafton/MCRulerRuler.h"
#include "platform/cstring.h"

class DCsvMeasure;
class ECMeter;
class MCLine;
class MCSystem;

class DCsvConductorMeasure : public DCsvBase {
  DECLARE_SERIAL(DCsvConductorMeasure)
  DCSV_KIND_TAG(DCsvConductorMeasure, kConductorMeasure, kConductorMeasure)
 public:
  DCsvConductorMeasure();
  DCsvConductorMeasure(const DCsvConductorMeasure& other);
  ~DCsvConductorMeasure() override;
  // Not the measure index (the pagination numbers each column itself).
  DCsvConductorMeasure& operator=(const DCsvConductorMeasure& other);

  // Documents before version 3 carry one more value after the base form.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  // The ruler's rectangle at the column; option 1 reaches down the system.
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  void GetVirtualFrame(BYTE layout, CRect* out, int option, int point, int piece) override;
  int GetWidth() override { return m_ruler.GetWidth(); }
  // A column sits at one place in every layout and has no user offset.
  CPoint GetPosition(BYTE layout, int withOffset, int point, int piece) override;
  CPoint GetVirtualPosition(BYTE layout, int withOffset, int point, int piece) override;
  void SetOffset(int, int, BYTE, int, int) override {}
  void SetOffset(CPoint, BYTE, int, int) override {}
  CPoint GetOffset(BYTE, int, int) override { return CPoint(0, 0); }
  int GetX(BYTE layout, int withOffset, int point, int piece) override;
  int GetY(BYTE layout, int withOffset, int point, int piece) override;

  MCRulerRuler* GetRuler() { return &m_ruler; }
  int CreateDivMarks(ECMeter* meter, int resolution) { return m_ruler.CreateDivMarks(meter, resolution); }
  // Entry i of tracks is 1 for track i + 1 taking part.
  void MediateRulers(CArray<int, int>& tracks, BYTE layout, int);
  void MediateProlog(CArray<int, int>& tracks);
  void MediatePostlog(CArray<int, int>& tracks);
  void SetRulersDirty(int on);
  int GetRulersDirty();

  int SetWidth(int width, BYTE layout, int);
  void UpdateWidth();
  void SetWidthForLayout(int width, BYTE layout);
  // The stored width of the layout, else the ruler's current width.
  int GetWidthForLayout(BYTE layout);
  void SetWidthOverride(BYTE layout, int on);
  int IsWidthOverride(BYTE layout);
  int GetCompress() { return m_ruler.GetWidth() - m_ruler.GetMinimumWidth(); }
  int GetBarlineX() const { return m_ruler.GetBarlineX(); }
  int GetRulerHeight() { return m_ruler.GetHeight(); }
  CPoint GetEndPosition();

  void SetMeasureIndex(int index) { m_measureIndex = index; }
  int GetMeasureIndex() const { return m_measureIndex; }
  int IsHeadOfSystem() const { return m_headOfSystem; }
  void SetHeadOfSystem(int on) { m_headOfSystem = on ? 1 : 0; }
  int NeedsMediateRulers() const { return m_mediate; }
  void SetMediateRulers(int on) { m_mediate = on ? 1 : 0; }
  WORD GetBorrowedGroup() const { return m_borrowed[1]; }

  // 0 shows the staff measures, 1 hides them, 2 shows them as the head of a
  // collapsed run.
  void HideMeasures(int mode);
  // Courtesy copies of the element on every staff measure, added under the
  // lock of the score's own performance; 1 when every staff got one.
  int AddMirror(ECBase* element, int prolog, CDC* dc);
  // Courtesy copies of the clefs (keys) in force at the column's time on
  // each staff measure, upper and lower hand, skipping those that sit in the
  // staff measure itself; under the score's own lock. 0 when a staff
  // measure lacked display data or a staff (the walk ends there).
  int AddClefToMeasures(CDC* dc);
  int AddKeyToMeasures(CDC* dc);
  // The tuplet tool's ruler: show 1 adds and shows the group of a tuplet of
  // irregular notes in the time of normal notes of a unit code; any other
  // value shows the main group again. The time is not used.
  void SetRulerBorrowed(int show, MCTime& time, int irregular, int normal, int units);

  // The insertion cursor at a page point: snapped to the nearest division
  // (the left one on a tie) with snap 1, spanning the frame of the staff
  // measure under the point. last: whether that division is the group's
  // last; part: 0 no staff, 1 the staff's upper half (of a grand staff: of
  // its upper staff), 2 from there to the middle of a grand staff's lower
  // staff, 3 below. Nothing without a line or ruler groups.
  void CalcCursorPosition(CPoint point, MCLine* line, int snap, int* last, int* part);
  // The cursor at a tick of the measure, down the whole system.
  void CalcCursorPosition(int tick, MCLine* line, int, int* last, int* part);
  // The time at a page x; 0 without ruler groups.
  MCTime GetTimeForXPosition(int x, int snap);

  // Track 0 is the first visible track of the column's system, -1 the last;
  // other values are track numbers. 0 without a system or display data.
  int GetYPositionForMeasure(ECMeasure* measure);
  int GetYPositionForMeasure(int track);
  int GetYOffsetForMeasure(int track);
  // From the top line of the first visible staff to the bottom of the last.
  int GetTopToBottomStaffHeight();
  // From the top line of track a to the bottom of track b.
  int GetHeightOfStaves(int a, int b);
  // GetTopToBottomStaffHeight and GetYOffsetForMeasure(1) from one look-up
  // of the system.
  void GetStavesSpan(int& height, int& offset);
  ECMeasure* GetMeasureForTrack(int track);
  // The staff measure (event id 32) above an element; null when none.
  ECBase* FindMeasureParent(ECBase* element);

  // Lyric lines, relative to the staff's top line: kind 0 above the staff,
  // 2 between this staff and the next visible one, any other below.
  int GetYOffsetForLyric(int track, int kind, int centred);
  int GetYOffsetForLyric(ECMeasure* measure, int kind, int centred);
  // The y of a verse's line (a negative verse counts as 0).
  int GetLyricPosition(int verse, int track, int kind, int centred);
  // The verse (1 to count) whose line band holds the point; count when the
  // point is on no staff's lines; 0 for a staff measure without data.
  int CalcLyricVerse(CPoint point, int count, int kind, int centred);

  // The ruler's tick marks on a track's staff (those whose x is within the
  // clip's, in the DC's logical units, when one is given), and their
  // rectangle.
  void DrawRuler(CDC* dc, CPoint origin, int track, CRect* clip = nullptr);
  void GetRulerFrame(CRect* out, int track);
  // The number to draw by the measure-number option (0 heads of systems,
  // 1 every measure, n every n-th); empty when none is drawn.
  CString GetMeasureNumberText(int option);
  // Where the number is drawn, measured on dc, with the column's ancestors
  // at the origin, and its text; an empty box when none is drawn.
  CRect GetMeasureNumberBox(CDC* dc, CString* text = nullptr);
  // How far the marks' clearing moved the number from its own place, up
  // (positive) or down.
  int GetNumberShift() const { return m_numberShift; }
  void SetNumberShift(int dy) { m_numberShift = dy; }

  // The conductor staff above the column; null when detached.
  ECBase* FindStaffParent();
  // The system that holds the column in the selected layout of the score;
  // null when the score has no display data, layout, page or system.
  MCSystem* FindSystem();
  // The height of that system, a positive number; 0 without one.
  int GetSystemHeight();
  // The staff measure of a track (1 = first staff) and its display data.
  ECMeasure* GetStaffMeasure(int track);
  DCsvMeasure* GetStaffData(int track);
  int GetNumberOfStaffMeasures();

  // The measure-number mode (0 none, 1 above the system, else below) and
  // option, set by the conductor staff's view.
  static int s_nMeasureNum;
  static int s_nMeasureNumOpt;

 private:
  void MakeWidthRecord();
  // Cuts the merged reaches left of the notes to what each staff needs
  // beside its own notes (the staves' rulers, in track order).
  void TuckSigns(const std::vector<MCRuler*>& staves);
  // A track argument (0 first visible, -1 last visible) as a track number;
  // 0 without the system.
  int ResolveTrack(int track, MCSystem* system);
  // The y of a staff measure's top line from the column's y; false without
  // the system, the staff measure or its data.
  bool StaffOffset(int track, MCSystem* system, int& offset);
  // GetYPositionForMeasure and GetHeightOfStaves in the system found.
  int YPositionForMeasure(int track, MCSystem* system);
  int HeightOfStaves(int a, int b, MCSystem* system);
  // The mirrors of the clefs or keys in force on each staff measure.
  int AddSignsToMeasures(int key, CDC* dc);

  MCRulerRuler m_ruler;
  int m_measureIndex;
  WORD m_borrowed[2];
  int m_headOfSystem;
  int m_mediate;
  int m_numberShift = 0;
};
