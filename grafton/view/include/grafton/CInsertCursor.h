// The two families of tools that put the palette's element into the score.
// A highlight tool attaches it to an element under the mouse (shown
// highlighted); an insert tool puts it at a time and staff place (a dotted
// insertion line with the measure's ruler); a range tool takes two clicks
// (or a press and a release) and gives the element the span as duration.
// Each click is one undo step "Add %s", or part of a caller's command list.
#pragma once

#include "grafton/CMusicCursor.h"
#include "kernwood/spine/FCValues.h"

class FCMidi;

class CHighlightCursor : public CMusicCursor {
 public:
  enum : unsigned char { kTimeFromTarget = 0x01 };
  // parents: the event ids that may hold the palette's element.
  CHighlightCursor(CGrafton* view, CArray<int, int>* parents);
  ~CHighlightCursor() override;

  // -2: whether there is a target; -1: 0; otherwise whether an element of
  // that id may be a child of the target.
  int CanAccept(int type) override;
  void Show() override;
  void Hide() override;
  void Reset() override;
  int OnMouseMove(CPoint* point) override;
  int Move(CursorOffset*) override { return m_pTarget ? 1 : 0; }
  void Draw(CDC* dc) override;
  int Apply(ECBase* element, MCCommandList* list) override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  void UpdateTime(CDC* dc, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  void UpdateStatus() override;

  ECBase* GetHighlighted() const { return m_pHighlighted; }
  int GetVoice() const { return m_nVoice; }
  int GetPitch() const { return m_nPitch; }

 protected:
  // Plain (1) or highlighted (0); a chord through its notes.
  void Highlight(ECBase* element, CDC* dc, int state);

  unsigned char m_highlightFlags;
  ECBase* m_pHighlighted;  // one reference held
  int m_nVoice;
  unsigned char m_nPitch;
};

class CInsertCursor : public CMusicCursor {
 public:
  CInsertCursor(CGrafton* view, CArray<int, int>* parents);
  ~CInsertCursor() override;

  int CanAccept(int type) override;
  void Show() override;
  void Hide() override;
  void Reset() override;
  int OnMouseMove(CPoint* point) override;
  // Shifts time, pitch (clamped to 0..127; -1 keeps each element's own) and
  // voice (-1: 15, each keeps its own); a measure target follows the time.
  int Move(CursorOffset* offset) override;
  void Draw(CDC* dc) override;
  int Apply(ECBase* element, MCCommandList* list) override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  void UpdateStatus() override;
  // The MIDI value the add stores with the element; 0 when left as it was.
  virtual int FillMidi(ECBase* element, FCMidi* midi);

  MCLine GetLine() const { return m_line; }
  MCLine GetDrawnLine() const { return m_drawnLine; }
  int GetVoice() const { return m_nVoice; }
  void SetVoice(int voice) { m_nVoice = voice; }
  int GetPitch() const { return m_nPitch; }
  void SetPitch(int pitch) { m_nPitch = pitch; }
  int GetStaffPart() const { return m_nStaffPart; }

 protected:
  // The line's rectangle in view coordinates, one pixel wide at least.
  CRect LineRect(CDC* dc, MCLine line);
  void DrawLine(CDC* dc, MCLine line, UINT style);
  // The dotted line drawn again where this move's drawing went over it.
  void RedrawLineWhereTouched(CDC* dc, CRect lineRect);
  // The insertion line, voice and pitch at a view point over a column.
  void TrackLine(CDC* dc, CPoint* point, int withPart);
  // Voice and pitch at the point of the staff measure under the mouse.
  void TrackPitch(CPoint* point, int notehead, unsigned char accidental);
  // The add itself: its own undo step, or the command list's add.
  int AddElement(ECBase* element, const FCMidi& midi, MCCommandList* list);
  virtual int IsAnchored() const { return 0; }

  MCLine m_line;
  MCLine m_drawnLine;
  int m_lineIntact = 0;  // the drawn line is on the window untouched
  int m_nVoice;
  int m_nPitch;
  unsigned char m_nStaffPart;
};

class CInsertRangeCursor : public CInsertCursor {
 public:
  enum : unsigned char { kRangeInput = 0x01, kAnchored = 0x02 };
  CInsertRangeCursor(CGrafton* view, CArray<int, int>* parents);
  ~CInsertRangeCursor() override;

  void Hide() override;
  void Reset() override;
  int OnMouseMove(CPoint* point) override;
  void Draw(CDC* dc) override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  void UpdateStatus() override;

  void SetRangeInput(int on) {
    m_rangeFlags = (unsigned char)(on ? (m_rangeFlags | kRangeInput) : (m_rangeFlags & ~kRangeInput));
  }
  const MCTime& GetAnchorTime() const { return m_anchorTime; }
  MCLine GetAnchorLine() const { return m_anchorLine; }
  int IsAnchored() const override { return (m_rangeFlags & kAnchored) ? 1 : 0; }

 protected:
  unsigned char m_rangeFlags;
  MCTime m_anchorTime;
  MCLine m_anchorLine;
};
