/*
 * Keeps the view's own data on score events, rectangles for notes and division marks for meters,
 * and holds the actions that fill, draw, find and sound them. ACUpdateRects computes each
 * rectangle in view coordinates from time, pitch and velocity; drawing, hit testing and sounding
 * only read it and pass over events without one, so it has to run first and again after such
 * values change. The marks are derived from the owning meter and are rebuilt rather than copied.
 */
#include "keystrip/DCprData.h"

#include "interface/controls/MCGdiObj.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/states/Preferences.h"
#include "keystrip/KeystripIds.h"
#include "keystrip/MCStripChartView.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

IMPLEMENT_DYNCREATE(DCprRect, DCBase)
IMPLEMENT_DYNCREATE(DCprMeter, DCBase)

namespace {

// Null when the event carries no sequencer note; callers use that to choose preset or default
// values.
DCsqNote* EngineNote(ECBase* event) { return dynamic_cast<DCsqNote*>(event->GetData(0, 0)); }

DCprRect* RectOf(ECBase* event) { return dynamic_cast<DCprRect*>(event->GetData(kKeystripViewCode, 0)); }

}  // namespace

// ---------------------------------------------------------------------------
// Rectangles.

DCBase* DCprRect::Copy(CObject* source) {
  if (auto* other = dynamic_cast<DCprRect*>(source)) {
    m_left = other->m_left;
    m_top = other->m_top;
    m_right = other->m_right;
    m_bottom = other->m_bottom;
    m_velocity = other->m_velocity;
  }
  return this;
}

// The second test is written as a negation so that a NaN also ends up as 0.
void DCprRect::SetVelocity(float velocity) {
  if (velocity >= 1.0f)
    m_velocity = 1.0f;
  else if (!(velocity > 0.0f))
    m_velocity = 0.0f;
  else
    m_velocity = velocity;
}

// ---------------------------------------------------------------------------
// Division marks.

DCprMeter::~DCprMeter() { DeleteMarks(); }

void DCprMeter::DeleteMarks() {
  while (!m_marks.IsEmpty()) delete m_marks.RemoveHead();
}

// The source is ignored: marks depend on the meter that owns this object, so they are computed
// afresh from it.
DCBase* DCprMeter::Copy(CObject*) {
  BuildDivMarks();
  return this;
}

void DCprMeter::PostSerialize(CArchive& ar) {
  DCBase::PostSerialize(ar);
  if (ar.IsLoading()) BuildDivMarks();
}

// Keeps the list sorted by tick without duplicates. Levels run from coarse to fine, so a tick
// keeps the coarsest level that reaches it: lengths of 1920 at level 0 and 960, 960 at level 1
// give marks at 0, 960 and 1920, with only 960 at level 1. The mark at tick 0 exists even without
// a meter.
void DCprMeter::BuildDivMarks() {
  DeleteMarks();
  m_marks.AddTail(new MCDivMark(0, 0));
  auto* meter = dynamic_cast<ECMeter*>(GetOwner());
  if (!meter) return;
  for (int level = 0; level <= 6; ++level) {
    CArray<UINT, UINT> lengths;
    meter->GetSubdivision(level, lengths, (unsigned short)MCTime::GlobalPPQ);
    // Summed in 64 bits so that a total beyond the 32-bit tick range is noticed and ends the level
    // instead of wrapping round to a small tick.
    uint64_t sum = 0;
    for (INT_PTR i = 0; i < lengths.GetSize(); ++i) {
      sum += lengths[i];
      if (sum > UINT32_MAX) break;
      const auto tick = (uint32_t)sum;
      POSITION at = nullptr;
      bool exists = false;
      for (POSITION pos = m_marks.GetHeadPosition(); pos;) {
        POSITION here = pos;
        MCDivMark* mark = m_marks.GetNext(pos);
        if (mark->m_nTick == tick) {
          exists = true;
          break;
        }
        // The first later mark is the insertion point; if there is none, the new mark goes to the
        // tail.
        if (mark->m_nTick > tick) {
          at = here;
          break;
        }
      }
      if (exists) continue;
      if (at)
        m_marks.InsertBefore(at, new MCDivMark(level, tick));
      else
        m_marks.AddTail(new MCDivMark(level, tick));
    }
  }
}

DCprMeter* DCprMeter::Of(ECBase* meter) {
  if (!meter) return nullptr;
  // Data found here is returned with its marks as they are; only data obtained by the second
  // request is built before use.
  if (auto* data = dynamic_cast<DCprMeter*>(meter->GetData(kKeystripViewCode, 0))) return data;
  auto* data = dynamic_cast<DCprMeter*>(meter->GetData(kKeystripViewCode, 1));
  if (data) data->BuildDivMarks();
  return data;
}

// ---------------------------------------------------------------------------
// Rectangles of notes.

int ACUpdateRects::BeginAction() { return m_pView ? ACBase::BeginAction() : 0; }

int ACUpdateRects::DoAction(ECBase* event) {
  if (!IsBarKind(event->GetEventId())) return 0;
  MCTime* duration = event->GetDuration();
  if (!duration || *duration == MCTime::TimeZero()) return 0;
  // The preset pitch and full velocity serve notes without engine data; an engine note replaces
  // both with its own bytes below.
  int pitch = m_nPitch, velocity = 127;
  MCTime start = m_time;
  DCsqNote* note = EngineNote(event);
  if (note) {
    if (event->GetTime()) start = *event->GetTime();
    pitch = note->GetNoteOnData().GetDataByte1();
    velocity = note->GetNoteOnData().GetDataByte2();
  } else if (m_time == MCTime::TimeNull() || m_nPitch < 0 || m_nPitch > 127) {
    // A note the engine does not know, without a preset time and pitch: its
    // own time stays as it is and it gets no rectangle.
    return 0;
  }
  auto* rect = dynamic_cast<DCprRect*>(event->GetData(kKeystripViewCode, 1));
  if (!rect) return 0;
  // Written only once a rectangle is in hand, so an event that gets none keeps its time.
  if (!note) event->SetTime(&m_time);
  MCTime end = start + *duration;
  CRect r;
  r.left = m_pView->TIMEtoVP(start);
  // Row 0 is the top row and holds pitch 127, so pitch 60 lies in row 67. The extra pixel at the
  // bottom makes bars in neighbouring rows share a border line.
  r.top = m_pView->ROWtoVP(127 - pitch);
  r.bottom = r.top + m_pView->GetRowHeight() + 1;
  r.right = m_pView->TIMEtoVP(end);
  rect->SetRect(r);
  rect->SetVelocity((float)(velocity / 127.0));
  return 0;
}

// ---------------------------------------------------------------------------
// Drawing.

int ACDrawBars::BeginAction() {
  if (!m_pDC || !m_pView) return 0;
  MCGdiObj::GetGdiObj().SelectPen(m_pDC, PS_SOLID, 1, RGB(0, 0, 0));
  MCGdiObj::GetGdiObj().SelectSolidBrush(m_pDC, m_color);
  m_pView->GetVisibleRect(m_visible, m_pDC);
  return ACBase::BeginAction();
}

void ACDrawBars::EndAction() {
  MCGdiObj::GetGdiObj().DeselectPen(m_pDC);
  MCGdiObj::GetGdiObj().DeselectBrush(m_pDC);
  ACBase::EndAction();
}

int ACDrawBars::DoAction(ECBase* event) {
  if (!IsBarKind(event->GetEventId())) return 0;
  DCprRect* data = RectOf(event);
  if (!data) return 0;
  CRect r;
  data->GetRect(r);
  // The comparison is made in view coordinates, so it must come before VPtoLP changes r. An empty
  // visible rectangle turns the clipping off.
  if (!m_visible.IsRectEmpty()) {
    if (r.right < m_visible.left || r.bottom < m_visible.top || r.top > m_visible.bottom) return 0;
    if (r.left > m_visible.right) return 1;
  }
  m_pView->VPtoLP(&r);
  const int w = (r.right - r.left) / 2;
  // Softer notes get rounder corners: a bar 11 pixels high at velocity 0.5 gets a corner height of
  // 6, while at full velocity h is 0 and a plain rectangle is drawn.
  const int h = (int)((1.0 - data->GetVelocity()) * (r.bottom - r.top) + 0.5);
  if (w > 0 && h > 0)
    m_pDC->RoundRect(r.left, r.top, r.right, r.bottom, w, h);
  else
    m_pDC->Rectangle(r.left, r.top, r.right, r.bottom);
  if (m_bInvalidate & 1) m_pView->InvalidateRect(&r, TRUE);
  return 0;
}

// ---------------------------------------------------------------------------
// Finding.

int ACFindBars::DoAction(ECBase* event) {
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word) return 0;
  // Mode 0 filters by track alone, 1 adds the voice, 2 also wants the event unselected and 3
  // selected.
  if (m_nMode < 0 || m_nMode > 3) return 0;
  if (m_nMode == 2 && event->IsSelected()) return 0;
  if (m_nMode == 3 && !event->IsSelected()) return 0;
  const int voice = (int)word->GetVoice();
  // The track number sits in bits 4 to 14, so a value of 0x35 means track 3. A converted word
  // counts as 2047 and therefore passes only when m_nTrack is 2047, which accepts every track.
  const int track = word->IsConverted() ? 2047 : (int)((word->GetValue() >> 4) & 0x7FF);
  // 14 and 15 in m_nVoice let every voice through.
  if (m_nMode >= 1 && m_nVoice != 14 && m_nVoice != 15 && voice != m_nVoice) return 0;
  if (m_nTrack != 2047 && track != m_nTrack) return 0;
  return ACFindEvents::DoAction(event);
}

int ACprHitTest::DoAction(ECBase* event) {
  DCprRect* data = RectOf(event);
  if (!data) return 0;
  CRect r;
  data->GetRect(r);
  bool hit;
  // An empty rectangle is a point. Left and top edges count and right and bottom ones do not, so a
  // point where one bar ends and the next begins hits only the later one.
  if (m_rect.IsRectEmpty())
    hit = m_rect.left >= r.left && m_rect.left < r.right && m_rect.top >= r.top && m_rect.top < r.bottom;
  else
    hit = m_rect.left < r.right && r.left < m_rect.right && m_rect.top < r.bottom && r.top < m_rect.bottom;
  if (!hit) return 0;
  // Tested before the body because these pixels belong to both: with r.right at 100 the edge is 96
  // to 99. A bar of 4 pixels or less is all edge when this flag is set.
  if ((m_nFlags & kRightEdge) && m_rect.left >= r.right - 4) {
    const int result = ACFindEvents::DoAction(event);
    if (result >= 0) m_nHitPart = kRightEdge;
    return result;
  }
  if (m_nFlags & kBody) {
    const int result = ACFindEvents::DoAction(event);
    // Recorded only if the base action's result is not negative; a later accepted bar overwrites
    // it.
    if (result >= 0) m_nHitPart = kBody;
    return 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Sounding.

int ACPlayBars::BeginAction() {
  if (!m_pDocument || !m_pView) return 0;
  m_pSequence = m_pDocument->GetSequence();
  return ACBase::BeginAction();
}

int ACPlayBars::DoAction(ECBase* event) {
  if (!IsBarKind(event->GetEventId())) return 0;
  DCprRect* data = RectOf(event);
  if (!data) return 0;
  CRect r;
  data->GetRect(r);
  DCsqTrack* track = DCsqTrack::GetTrackData(event, 1, m_pSequence);
  MCVoiceMap* map = track ? track->GetVoiceMap((unsigned)event->GetVoice()) : nullptr;
  if (!map) return 0;
  // The pitch is read back from the bar's row, not from the note, so the sound follows the
  // rectangle. The added pixel steps off the border shared with the row above.
  const int pitch = 127 - m_pView->VPtoROW(r.top + 1);
  DCsqNote* note = EngineNote(event);
  // The suite's default velocity is 100 wherever a note has none of its own.
  const int velocity =
      note ? note->GetNoteOnData().GetDataByte2() : LoadIntPreference("Sequencer\\Midi", "DefaultVelocity", 100);
  // Packed as a MIDI short message, status in the low byte: channel 0, pitch 60 and velocity 100
  // give 0x643C90.
  const DWORD on =
      (0x90u | (map->GetChannel() & 0x0F)) | ((DWORD)(pitch & 0x7F) << 8) | ((DWORD)(velocity & 0x7F) << 16);
  // Clearing the velocity byte leaves a note-on with velocity 0, which MIDI treats as a note-off.
  const DWORD off = on & 0x00FFFFu;
  if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->SendMidiNote(map->GetDevice(), on, off, 250, 0);
  return 0;
}
