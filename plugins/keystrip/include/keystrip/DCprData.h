// The piano roll's data on elements (view code 5) and the walks over them:
// a note's bar rectangle and loudness (DCprRect), a meter's division marks
// (DCprMeter of MCDivMark), and the actions that compute, draw, find, hit and
// sound bars. Geometry is in the view coordinates of a strip-chart view.
#pragma once

#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/DCBase.h"
#include "platform/framework.h"

class MCStripChartView;
class MCOpusDoc;
class CSequence;

class DCprRect : public DCBase {
  DECLARE_DYNCREATE(DCprRect)
 public:
  DCprRect() = default;
  DCBase* Copy(CObject* source) override;

  void GetRect(CRect& r) const { r.SetRect(m_left, m_top, m_right, m_bottom); }
  void SetRect(const CRect& r) {
    m_left = r.left;
    m_top = r.top;
    m_right = r.right;
    m_bottom = r.bottom;
  }
  float GetVelocity() const { return m_velocity; }
  // At or above 1 stores 1; not above 0 stores 0.
  void SetVelocity(float velocity);

 private:
  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  float m_velocity = 1.0f;
};

// One division of a measure: its level (0 the bar line) and its offset in
// ticks at MCTime::GlobalPPQ. The offset is 32 bits: a measure may be longer
// than 65535 ticks.
class MCDivMark : public CObject {
 public:
  MCDivMark(int level = 0, uint32_t tick = 0) : m_nLevel(level), m_nTick(tick) {}
  int m_nLevel;
  uint32_t m_nTick;
};

class DCprMeter : public DCBase {
  DECLARE_DYNCREATE(DCprMeter)
 public:
  DCprMeter() = default;
  ~DCprMeter() override;
  DCBase* Copy(CObject* source) override;
  void PostSerialize(CArchive& ar) override;

  // The sorted distinct offsets from 0 to the measure's length, each with the
  // coarsest level (0 to 6) at which it occurs.
  void BuildDivMarks();
  CTypedPtrList<CObList, MCDivMark*>& GetDivMarks() { return m_marks; }
  // The meter's data, made and built on first use; null without a meter.
  static DCprMeter* Of(ECBase* meter);

 private:
  void DeleteMarks();
  CTypedPtrList<CObList, MCDivMark*> m_marks;
};

class ACUpdateRects : public ACBase {
 public:
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  void SetView(MCStripChartView* view) { m_pView = view; }
  void SetTime(const MCTime& time) { m_time = time; }
  void SetPitch(int pitch) { m_nPitch = pitch; }

 private:
  int m_nPitch = -1;
  MCTime m_time = MCTime::TimeNull();
  MCStripChartView* m_pView = nullptr;
};

class ACDrawBars : public ACBase {
 public:
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  void EndAction() override;
  void SetDC(CDC* dc) { m_pDC = dc; }
  void SetView(MCStripChartView* view) { m_pView = view; }
  void SetColor(COLORREF color) { m_color = color; }
  void SetInvalidate(int on) { m_bInvalidate = on ? 1 : 0; }

 private:
  BYTE m_bInvalidate = 0;
  CDC* m_pDC = nullptr;
  MCStripChartView* m_pView = nullptr;
  COLORREF m_color = 0;
  CRect m_visible;
};

class ACFindBars : public ACFindEvents {
 public:
  ACFindBars() : ACFindEvents(1) {}
  int DoAction(ECBase* event) override;
  // 0 track only; 1 voice and track; 2 those among unselected elements; 3
  // among selected ones; any other mode finds nothing.
  void SetMode(int mode) { m_nMode = mode; }
  void SetVoice(int voice) { m_nVoice = voice; }
  void SetTrack(int track) { m_nTrack = track; }

 private:
  int m_nMode = 0;
  int m_nVoice = 14;
  int m_nTrack = 1;
};

class ACPlayBars : public ACBase {
 public:
  ACPlayBars() { SetDepth(0); }
  int BeginAction() override;
  int DoAction(ECBase* event) override;
  void SetDocument(MCOpusDoc* doc) { m_pDocument = doc; }
  void SetView(MCStripChartView* view) { m_pView = view; }

 private:
  MCOpusDoc* m_pDocument = nullptr;
  CSequence* m_pSequence = nullptr;
  MCStripChartView* m_pView = nullptr;
};

class ACprHitTest : public ACFindEvents {
 public:
  enum { kBody = 1, kRightEdge = 8 };
  ACprHitTest() : ACFindEvents(1) {}
  int DoAction(ECBase* event) override;
  void SetRect(const CRect& r) { m_rect = r; }
  void SetPoint(CPoint p) { m_rect.SetRect(p.x, p.y, p.x, p.y); }
  void SetFlags(int flags) { m_nFlags = flags; }
  int GetHitPart() const { return m_nHitPart; }

 private:
  int m_nHitPart = 0;
  int m_nFlags = 1;
  CRect m_rect;
};

// Whether an element kind carries a bar: grace notes (27) and notes (37).
inline bool IsBarKind(int eventId) { return eventId == 27 || eventId == 37; }
