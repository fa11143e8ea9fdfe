/*
 * Turns pointer moves into an insertion place and shows it as a highlighted target, as a dotted
 * line, or as a line with a fixed anchor for elements that span time. A move runs the hit test,
 * then UpdateTime, then UpdatePoint, which settle target, time, voice and pitch; drawing and
 * status follow only if kChanged was raised. Apply stamps time, voice and track on the element and
 * adds it to the target, either as its own undo step or into a caller's command list. Erasing
 * relies on a record of what was last drawn, so Hide has to run before Reset.
 */
#include "grafton/CInsertCursor.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/ToolCursors.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

namespace {

void AppendTypes(CArray<int, int>& to, CArray<int, int>* from) {
  if (!from) return;
  for (INT_PTR i = 0; i < from->GetSize(); ++i) to.Add((*from)[i]);
}

// Whether an element of the id may be a child of the target.
int AcceptsChild(ECBase* target, int type) {
  // Type -2 asks only whether there is a target, and -1 is refused.
  if (type == -2) return target ? 1 : 0;
  if (type == -1 || !target) return 0;
  // GetParentTypes needs an element to ask, so one is made for the question and released again
  // once its list is copied out.
  ECBase* made = CreateEvent(type);
  if (!made) return 0;
  made->Ref();
  CArray<int, int> parents;
  made->GetParentTypes(parents);
  made->Unref(1);
  const int id = target->GetEventId();
  for (INT_PTR i = 0; i < parents.GetSize(); ++i)
    if (parents[i] == id) return 1;
  return 0;
}

CString ToolTimeText(const MCTime& time, int format) {
  CString text;
  MCTime t = time;
  MCTimeEdit::FormatTimeString(text, t, format, 0, 0);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// CHighlightCursor

CHighlightCursor::CHighlightCursor(CGrafton* view, CArray<int, int>* parents)
    : CMusicCursor(view), m_highlightFlags(kTimeFromTarget), m_pHighlighted(nullptr), m_nVoice(0), m_nPitch(0) {
  AppendTypes(m_targetTypes, parents);
  AppendTypes(m_selectionTypes, parents);
}

CHighlightCursor::~CHighlightCursor() {
  if (m_pHighlighted) m_pHighlighted->Unref(1);
}

int CHighlightCursor::CanAccept(int type) { return AcceptsChild(m_pTarget, type); }

void CHighlightCursor::Show() {
  if (m_flags & kVisible) return;
  m_flags |= kVisible;
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  Draw(&dc);
}

// State 0 puts the highlight on and 1 takes it off, as Draw uses them. An element of kind 12 is
// highlighted through its notes (37).
void CHighlightCursor::Highlight(ECBase* element, CDC* dc, int state) {
  if (!element) return;
  if (element->GetEventId() == 12) {
    ACFindEvents notes(1);
    notes.AddEvtType(37);
    notes.Apply(element);
    m_pView->HighlightEvents(notes.GetEvents(), dc, state);
  } else {
    m_pView->HighlightEvent(element, dc, state);
  }
}

void CHighlightCursor::Hide() {
  if (!(m_flags & kVisible)) return;
  m_flags &= (unsigned char)~kVisible;
  if (!m_pHighlighted || !m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  Highlight(m_pHighlighted, &dc, 1);
  m_pView->UpdateWindow();
}

// Drops the reference without repainting, so a highlight still on the view has to be taken off
// with Hide first.
void CHighlightCursor::Reset() {
  CMusicCursor::Reset();
  if (m_pHighlighted) m_pHighlighted->Unref(1);
  m_pHighlighted = nullptr;
  m_nVoice = 0;
  m_nPitch = 0;
}

int CHighlightCursor::OnMouseMove(CPoint* point) {
  CMusicCursor::OnMouseMove(point);
  if (!point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  HitTest(&dc, &p);
  UpdateTime(&dc, &p);
  UpdatePoint(&dc, &p);
  if (m_flags & kChanged) {
    Draw(&dc);
    UpdateStatus();
    m_flags &= (unsigned char)~kChanged;
  }
  return m_pTarget ? 1 : 0;
}

void CHighlightCursor::Draw(CDC* dc) {
  if (!(m_flags & kVisible) || m_pHighlighted == m_pTarget) return;
  if (m_pHighlighted) {
    Highlight(m_pHighlighted, dc, 1);
    m_pHighlighted->Unref(1);
  }
  m_pHighlighted = m_pTarget;
  if (m_pHighlighted) {
    // The tool's own reference keeps the element alive until its highlight is taken off, even if
    // the score lets go of it.
    m_pHighlighted->Ref();
    Highlight(m_pHighlighted, dc, 0);
  }
  if (m_pView->GetSafeHwnd()) m_pView->UpdateWindow();
}

void CHighlightCursor::UpdateTime(CDC* dc, CPoint* point) {
  // With kTimeFromTarget, set by the constructor, the time is the target's own and not the one
  // under the pointer.
  if (!(m_highlightFlags & kTimeFromTarget)) {
    CMusicCursor::UpdateTime(dc, point);
    return;
  }
  if (!m_pTarget || !m_pTarget->GetTime()) {
    m_time = MCTime::TimeNull();
    return;
  }
  if (*m_pTarget->GetTime() != m_time) {
    m_time = *m_pTarget->GetTime();
    m_flags |= kChanged;
  }
}

void CHighlightCursor::UpdatePoint(CDC* dc, CPoint* point) {
  CMusicCursor::UpdatePoint(dc, point);
  // Off the measures the old highlight is removed and the state cleared; Show then leaves the tool
  // ready for the next move.
  if (!m_pMeasureColumnData) {
    Hide();
    Reset();
    Show();
    return;
  }
  auto* data = m_pMeasure ? dynamic_cast<DCsvMeasure*>(m_pMeasure->GetData(2, 0)) : nullptr;
  if (!data) return;
  unsigned int voice = (unsigned)m_pView->GetVoice();
  const unsigned char pitch = data->GetMidiPitchForYPosition(*point, voice, 0, 4);
  m_pView->GetAutoNote()->SetVoiceHint(voice);
  m_nVoice = (int)voice;
  m_nPitch = pitch;
}

// Returns 0 without an element or target. With a list the element is only queued, and the caller
// applies the list and handles undo; without one it becomes an undo step of its own and marks the
// document modified.
int CHighlightCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  element->SetTime(&m_time);
  ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), m_nVoice);
  voiceTrack.Apply(element);
  if (list) {
    if (auto* add = dynamic_cast<CCAdd*>(list->GetCommand(0, RUNTIME_CLASS(CCAdd))))
      add->Add(element, m_pTarget, FCMidi::MidiNull());
    return 1;
  }
  CString format, label;
  format.LoadString(14116);
  label.Format(format, (const char*)GetEventString(element->GetEventId()));
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  auto* add = new CCAdd(element, m_pTarget, FCMidi::MidiNull());
  add->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  return 1;
}

int CHighlightCursor::OnMouseDown(UINT, CPoint*) {
  if (m_pTarget) {
    ApplyPaletteElement();
  } else {
    ReturnToSelectionTool();
  }
  return 1;
}

void CHighlightCursor::UpdateStatus() {
  CString text = m_pTarget ? ToolTimeText(m_time, 1) : CString();
  ShowStatus(text);
}

// ---------------------------------------------------------------------------
// CInsertCursor

CInsertCursor::CInsertCursor(CGrafton* view, CArray<int, int>* parents)
    : CMusicCursor(view), m_nVoice(0), m_nPitch(0), m_nStaffPart(0) {
  AppendTypes(m_targetTypes, parents);
  AppendTypes(m_selectionTypes, parents);
  m_hCursor = LoadToolCursor(IDC_TOOL_INSERT);
}

CInsertCursor::~CInsertCursor() = default;

int CInsertCursor::CanAccept(int type) { return AcceptsChild(m_pTarget, type); }

void CInsertCursor::Show() {
  if (m_flags & kVisible) return;
  m_flags |= kVisible;
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  Draw(&dc);
}

// Covers the line's pixels for erasing. A vertical line has no width and a rectangle leaves out
// its right edge, hence the extra pixel: with pixels of one unit, a line from (100,50) to
// (100,200) gives left 100, top 49, right 101, bottom 201.
CRect CInsertCursor::LineRect(CDC* dc, MCLine line) {
  CRect r(line.Top(), line.Bottom());
  r.NormalizeRect();
  const CSize one = OnePixel(dc);
  r.right += one.cx;
  r.InflateRect(0, one.cy);
  return r;
}

void CInsertCursor::Hide() {
  if (!(m_flags & kVisible)) return;
  m_flags &= (unsigned char)~kVisible;
  m_lineIntact = 0;
  if (!m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  const int mode = GetFeedbackMode();
  // In modes 1 to 3 the whole measure drawn last is invalidated; otherwise only the line's own
  // strip is repainted.
  if (mode == 0 || mode > 3) {
    CRect r = LineRect(&dc, m_drawnLine);
    if (!m_drawnLine.IsEmpty()) m_pView->Refresh(&dc, r);
  } else {
    InvalidateTarget(&dc, m_pDrawnMeasure);
  }
}

void CInsertCursor::Reset() {
  CMusicCursor::Reset();
  m_lineIntact = 0;
  m_line.Reset();
  m_drawnLine.Reset();
}

int CInsertCursor::OnMouseMove(CPoint* point) {
  CMusicCursor::OnMouseMove(point);
  if (!point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  HitTest(&dc, &p);
  UpdateTime(&dc, &p);
  UpdatePoint(&dc, &p);
  if (m_flags & kChanged) {
    if (m_pTarget) {
      Draw(&dc);
    } else if (!IsAnchored()) {
      // An anchored tool skips this, so a drag that leaves its target for a moment keeps the
      // anchor.
      Hide();
      Reset();
      Show();
    }
    UpdateStatus();
    m_flags &= (unsigned char)~kChanged;
  }
  return m_pTarget ? 1 : 0;
}

int CInsertCursor::Move(CursorOffset* offset) {
  if (!offset) return m_pTarget ? 1 : 0;
  m_time += offset->time;
  // An offset of -1 is a marker here: it sets the pitch to -1, and in the next line the voice to
  // 15. Other pitch shifts stay within 0 to 127, so 120 plus 12 gives 127.
  m_nPitch = offset->pitch == -1 ? -1 : std::clamp(m_nPitch + offset->pitch, 0, 127);
  m_nVoice = offset->voice == -1 ? 15 : m_nVoice + offset->voice;
  if (!m_pTarget) return 0;
  switch (m_pTarget->GetEventId()) {
    case 17:
    case 55: break;
    case 32: {
      ECConductor* conductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
      // The new time may lie in another measure, so the target is looked up again on the same
      // track. Targets of kinds 17 and 55 stay as they are.
      m_pTarget = conductor ? conductor->GetMeasure(m_pTarget->GetTrack(), m_time, 1, 1) : nullptr;
      break;
    }
    default: return 0;
  }
  return m_pTarget ? 1 : 0;
}

void CInsertCursor::DrawLine(CDC* dc, MCLine line, UINT style) {
  CPoint ends[2] = {line.Top(), line.Bottom()};
  // The ends go from view to device to logical units, because MoveTo and LineTo take the logical
  // units of the dc's current mapping.
  m_pView->VPtoDP(dc, ends, 2);
  m_pView->DPtoLP(dc, ends, 2);
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  cache.SelectPen(dc, style, 1, SCSelection::s_color);
  dc->MoveTo(ends[0]);
  dc->LineTo(ends[1]);
  cache.DeselectPen(dc);
}

void CInsertCursor::RedrawLineWhereTouched(CDC* dc, CRect lineRect) {
  std::vector<CRect> pieces = TouchedWithin(dc, lineRect);
  if (pieces.empty()) return;
  // The ends in device pixels as DrawLine's own drawing takes them.
  CPoint ends[2] = {m_line.Top(), m_line.Bottom()};
  m_pView->VPtoDP(dc, ends, 2);
  m_pView->DPtoLP(dc, ends, 2);
  dc->LPtoDP(ends, 2);
  // The piecewise drawing below handles only vertical lines with some length; others are drawn
  // whole.
  if (ends[0].x != ends[1].x || ends[0].y == ends[1].y) {
    Touched(dc, lineRect);
    DrawLine(dc, m_line, PS_DOT);
    return;
  }
  // Each touched span gets the piece of the line over it. The piece starts a
  // whole number of dot periods (three pixels on, three off) from the
  // line's start, so its dots fall where the whole line's do; the few
  // pixels it reaches before the span are noted as touched, so that ring
  // and ruler go over them again as over the span.
  const int kPeriod = 6;
  const int x = ends[0].x, from = ends[0].y, to = ends[1].y, dir = to > from ? 1 : -1;
  const int length = std::abs(to - from);
  std::vector<std::pair<int, int>> runs;  // [first, end) as distances from the start
  for (const CRect& span : MergedSpans(std::move(pieces), 0)) {
    // Distances count from the start in drawing direction, with end exclusive. For a line from y
    // 100 to 200 and a span of 117 to 130, first is 17 and end 30; first then drops to 12, so the
    // piece runs from 112 up to but not including 130. Drawn the other way, from 200 to 100, the
    // same span gives 71, dropped to 66, and 84.
    int first = dir > 0 ? span.top - from : from - (span.bottom - 1);
    int end = (dir > 0 ? span.bottom - from : from - span.top + 1);
    first = std::max(first, 0);
    end = std::min(end, length);
    if (first >= end) continue;
    first -= first % kPeriod;
    const int a = from + dir * first, b = from + dir * (end - 1);
    TouchedPixels(CRect(x - 1, std::min(a, b) - 1, x + 2, std::max(a, b) + 2));
    runs.emplace_back(first, end);
  }
  if (runs.empty()) return;
  const int saved = dc->SaveDC();
  // The piece positions are device pixels already, so the mapping is made one to one; RestoreDC
  // brings the old one back.
  dc->SetMapMode(MM_TEXT);
  dc->SetViewportOrg(0, 0);
  dc->SetWindowOrg(0, 0);
  MCGdiObj& cache = MCGdiObj::GetGdiObj();
  cache.SelectPen(dc, PS_DOT, 1, SCSelection::s_color);
  for (auto [first, end] : runs) {
    dc->MoveTo(x, from + dir * first);
    dc->LineTo(x, from + dir * end);
  }
  cache.DeselectPen(dc);
  dc->RestoreDC(saved);
}

void CInsertCursor::Draw(CDC* dc) {
  if (!(m_flags & kVisible)) return;
  const bool anchored = IsAnchored();
  auto* range = dynamic_cast<CInsertRangeCursor*>(this);
  const bool moved = m_line != m_drawnLine;
  if (moved) {
    if (!range || anchored || range->GetAnchorLine() != m_drawnLine) {
      CRect r = LineRect(dc, m_drawnLine);
      if (!m_drawnLine.IsEmpty()) {
        Touched(dc, r);
        m_pView->Refresh(dc, r);
      }
    }
    m_drawnLine = m_line;
  }
  if (!m_line.IsEmpty()) {
    // A move leaves a line in place that nothing painted over since it was
    // drawn, and draws it again only where this move's drawing went; any
    // other draw paints it whole.
    const CRect r = LineRect(dc, m_line);
    if (moved || !m_lineIntact || !IsMoveDrawing()) {
      Touched(dc, r);
      DrawLine(dc, m_line, PS_DOT);
    } else {
      RedrawLineWhereTouched(dc, r);
    }
  }
  // Drawn on each pass while anchored, since erasing a moved line near the anchor can take parts
  // of the anchor with it.
  if (anchored && range) DrawLine(dc, range->GetAnchorLine(), PS_SOLID);
  // A new measure takes the old one's feedback away with its area, which
  // may reach the line.
  const bool sameMeasure = m_pMeasure == m_pDrawnMeasure;
  DrawFeedback(dc);
  m_lineIntact = sameMeasure || GetFeedbackMode() == 0 ? 1 : 0;
}

// Needs m_pMeasureColumnData, which the callers check. With withPart 0 the staff part keeps its
// value, and kChanged is raised here only if the line differs from the last one.
void CInsertCursor::TrackLine(CDC*, CPoint* point, int withPart) {
  MCLine line;
  int last = 0, part = 0;
  m_pMeasureColumnData->CalcCursorPosition(*point, &line, (m_flags & kSnap) ? 1 : 0, &last, withPart ? &part : nullptr);
  if (withPart) m_nStaffPart = (unsigned char)part;
  m_point = *point;
  if (line != m_line) {
    m_line = line;
    m_flags |= kChanged;
  }
}

void CInsertCursor::TrackPitch(CPoint* point, int notehead, unsigned char accidental) {
  auto* data = m_pMeasure ? dynamic_cast<DCsvMeasure*>(m_pMeasure->GetData(2, 0)) : nullptr;
  if (!data) return;
  unsigned int voice = (unsigned)m_pView->GetVoice();
  const unsigned char pitch = data->GetMidiPitchForYPosition(*point, voice, notehead, accidental);
  m_pView->GetAutoNote()->SetVoiceHint(voice);
  m_nVoice = (int)voice;
  m_nPitch = pitch;
}

void CInsertCursor::UpdatePoint(CDC* dc, CPoint* point) {
  if (!m_pMeasureColumnData) {
    Hide();
    Reset();
    Show();
    return;
  }
  TrackLine(dc, point, 1);
  if (m_pMeasure) TrackPitch(point, 0, 4);
}

// The plain tool has no MIDI data to give. Apply ignores the result and passes on whatever midi
// holds, so an override that fails without touching it leaves the null message Apply set up.
int CInsertCursor::FillMidi(ECBase*, FCMidi* midi) {
  if (midi) *midi = FCMidi::MidiNull();
  return 0;
}

int CInsertCursor::AddElement(ECBase* element, const FCMidi& midi, MCCommandList* list) {
  if (list) {
    if (auto* add = dynamic_cast<CCAdd*>(list->GetCommand(0, RUNTIME_CLASS(CCAdd)))) add->Add(element, m_pTarget, midi);
    return 1;
  }
  CString format, label;
  format.LoadString(14116);
  label.Format(format, (const char*)GetEventString(element->GetEventId()));
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  auto* add = new CCAdd(element, m_pTarget, midi);
  add->SetSynchronous(1);
  add->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  return 1;
}

int CInsertCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  element->SetTime(&m_time);
  // Voice 15 means the element keeps its own voice; other values overrule it.
  const int voice = m_nVoice == 15 ? element->GetVoice() : m_nVoice;
  ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), voice);
  voiceTrack.Apply(element);
  FCMidi midi = FCMidi::MidiNull();
  const int kept = m_nVoice;
  m_nVoice = voice;  // FillMidi takes the voice map of the element's voice
  FillMidi(element, &midi);
  // Restoring keeps 15 in force for the next element; left at a first note's voice 0, it would
  // force a second note of voice 1 to 0 as well.
  m_nVoice = kept;
  return AddElement(element, midi, list);
}

int CInsertCursor::OnMouseDown(UINT, CPoint*) {
  if (m_pTarget) {
    ApplyPaletteElement();
  } else {
    ReturnToSelectionTool();
  }
  return 1;
}

void CInsertCursor::UpdateStatus() {
  CString text = m_pTarget ? ToolTimeText(m_time, 1) : CString();
  ShowStatus(text);
}

// ---------------------------------------------------------------------------
// CInsertRangeCursor

CInsertRangeCursor::CInsertRangeCursor(CGrafton* view, CArray<int, int>* parents)
    : CInsertCursor(view, parents), m_rangeFlags(kRangeInput), m_anchorTime(MCTime::TimeNull()) {
  SetFeedbackMode(1);
}

CInsertRangeCursor::~CInsertRangeCursor() = default;

void CInsertRangeCursor::Hide() {
  // The base Hide clears the flag, so it is read first. The anchor must still be set here, which
  // is one more reason for Reset to come after Hide; this is also where a finished range ends the
  // drag.
  const bool wasVisible = (m_flags & kVisible) != 0;
  CInsertCursor::Hide();
  if (!wasVisible || !IsAnchored() || !m_pView->GetSafeHwnd()) return;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CRect r = LineRect(&dc, m_anchorLine);
  m_pView->Refresh(&dc, r);
  m_pView->SetDragging(FALSE);
}

void CInsertRangeCursor::Reset() {
  CInsertCursor::Reset();
  m_rangeFlags &= (unsigned char)~kAnchored;
  m_anchorTime = MCTime::TimeNull();
  m_anchorLine.Reset();
}

int CInsertRangeCursor::OnMouseMove(CPoint* point) { return CInsertCursor::OnMouseMove(point); }

void CInsertRangeCursor::Draw(CDC* dc) { CInsertCursor::Draw(dc); }

void CInsertRangeCursor::UpdatePoint(CDC* dc, CPoint* point) {
  if (!m_pMeasureColumnData) {
    // While anchored, leaving the measures keeps the last line, so the drag can come back.
    if (!IsAnchored()) {
      Hide();
      Reset();
      Show();
    }
    return;
  }
  TrackLine(dc, point, 0);
  if (m_pMeasure) TrackPitch(point, 0, 4);
}

int CInsertRangeCursor::OnMouseDown(UINT flags, CPoint* point) {
  if (!(m_rangeFlags & kRangeInput)) return CInsertCursor::OnMouseDown(flags, point);
  if (!m_pTarget) {
    ReturnToSelectionTool();
    return 1;
  }
  // A range can be made by dragging or by two clicks: a press while anchored ends it as a release
  // would.
  if (IsAnchored()) return OnMouseUp(flags, point);
  m_rangeFlags |= kAnchored;
  m_anchorLine = m_line;
  m_anchorTime = m_time;
  m_pView->SetDragging(TRUE);
  return 1;
}

int CInsertRangeCursor::OnMouseDrag(UINT flags, CPoint* point) {
  if (!(m_rangeFlags & kRangeInput)) return CInsertCursor::OnMouseDrag(flags, point);
  OnMouseMove(point);
  return 1;
}

int CInsertRangeCursor::OnMouseUp(UINT flags, CPoint* point) {
  if (!(m_rangeFlags & kRangeInput)) return CInsertCursor::OnMouseUp(flags, point);
  // A release on the anchor's own line inserts nothing and leaves the anchor set, so a second
  // click can still give the end.
  ECBase* prototype = m_line != m_anchorLine ? SCMode::GetEvent() : nullptr;
  if (prototype) {
    // Afterwards m_anchorTime is the later time and m_time the earlier, where Apply puts the
    // element. Anchored at 2 and released at 5 gives start 2 and length 3, and so does the
    // opposite direction.
    if (m_anchorTime < m_time) std::swap(m_anchorTime, m_time);
    MCTime span = m_anchorTime;
    span -= m_time;
    prototype->SetDuration(&span);
    prototype->Ref();
    Apply(prototype, nullptr);
    prototype->Unref(1);
    Hide();
    Reset();
    Show();
  }
  return 1;
}

void CInsertRangeCursor::UpdateStatus() {
  if (!IsAnchored()) {
    CInsertCursor::UpdateStatus();
    return;
  }
  // The earlier time is shown first whichever way the range is drawn. The temporary strings live
  // until the Format call is done, so the pointers passed to it stay valid.
  const bool anchorFirst = m_anchorTime < m_time;
  CString format, text;
  format.LoadString(13622);
  text.Format(format, (const char*)ToolTimeText(anchorFirst ? m_anchorTime : m_time, 2),
              (const char*)ToolTimeText(anchorFirst ? m_time : m_anchorTime, 2));
  ShowStatus(text);
}
