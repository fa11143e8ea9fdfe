// The display data of a conductor measure: a measure column across all
// staves. Owns the measure ruler that spaces the column, built from the staff
// rulers of its staff measures; keeps the column's width per layout in its
// position record and hands it to every staff measure; draws the measure
// number; adds courtesy copies (mirrors) to its staff measures.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCRulerRuler.h"
#include "platform/cstring.h"

class DCsvMeasure;
class MCSystem;

class DCsvConductorMeasure : public DCsvBase {
  DECLARE_SERIAL(DCsvConductorMeasure)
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
  // The number to draw by the measure-number option (0 heads of systems,
  // 1 every measure, n every n-th); empty when none is drawn.
  CString GetMeasureNumberText(int option);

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

  MCRulerRuler m_ruler;
  int m_measureIndex;
  WORD m_borrowed[2];
  int m_headOfSystem;
  int m_mediate;
};
