/*
 * Tracks the mouse over a score, shows where a note or grace note would land, sounds its pitch and
 * inserts it when the button is released. A move settles the measure, then the time, then the
 * pitch, each step leaving members that the next one reads, and kChanged is raised when something
 * visible differs. Drawing, sound and status text then work from those members rather than from
 * the mouse point. The grace note cursor shares the pitch, square and insertion code, but picks an
 * existing event as its target and works out a time just before it. Shapes are kept in page units
 * and converted to logical units while drawing.
 */
#include "grafton/CNoteCursor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CTie.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/ToolCursors.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

namespace {

const char kNotesSection[] = "Components\\Brightmoor\\Notes";

// The note edits' name format, the one the status text follows.
int NoteNameFormat() { return LoadIntPreference("Settings\\Interface\\NoteEdit", "Format", MCNoteEdit::kSharps); }

// Bits 0-3 of the voice/track word; 15 for an unassigned element.
int NoteVoiceOf(ECBase* e) {
  MCVoiceTrack* word = e ? e->GetVoiceTrack() : nullptr;
  if (!word) return 15;
  const unsigned value = word->GetValue();
  // Bit 15 overrides the low bits: 0x8003 gives 15, while 0x0013 gives voice 3.
  return (value & 0x8000) ? 15 : (int)(value & 0x0F);
}

// Puts the element's event name into the text of string resource id; the result serves as the name
// of an undo step.
CString NoteLabel(UINT id, ECBase* element) {
  CString format, label;
  format.LoadString(id);
  label.Format(format, (const char*)GetEventString(element->GetEventId()));
  return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// CNoteCursor

CNoteCursor::CNoteCursor(CGrafton* view, CArray<int, int>* parents)
    : CInsertCursor(view, parents),
      m_noteFlags(kFollow),
      m_nLastSounded(-1),
      m_nDevice(255),
      m_nChannel(127),
      m_nNoteheadSize((int)std::lround(MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * 0.6)),
      m_nAccidental(255),
      m_pStaff(nullptr),
      m_nNoteFormat(NoteNameFormat()) {
  m_flags |= kSnap;
  m_hCursor = LoadToolCursor(IDC_TOOL_NOTE);
}

CNoteCursor::~CNoteCursor() = default;

// Without a target neither type is accepted, so the answer changes as the mouse moves on and off a
// usable place.
int CNoteCursor::CanAccept(int type) { return m_pTarget && (type == 37 || type == 51) ? 1 : 0; }

void CNoteCursor::Hide() {
  if (!(m_flags & kVisible)) return;
  // Cleared before the repainting below, and Draw returns at once while it is clear.
  m_flags &= (unsigned char)~kVisible;
  m_lineIntact = 0;
  if (m_pView->GetSafeHwnd()) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    InvalidateTarget(&dc, m_pDrawnMeasure);
    // The square to remove is the one last painted, not m_square, which UpdatePoint may already
    // have moved.
    if (!m_drawnSquare.IsRectEmpty()) {
      CRect r = m_drawnSquare;
      m_pView->Refresh(&dc, r);
    }
  }
  m_square.SetRectEmpty();
  m_drawnSquare.SetRectEmpty();
}

void CNoteCursor::Reset() {
  CInsertCursor::Reset();
  // Forgetting the last pitch lets the same one sound again after the cursor comes back.
  m_nLastSounded = -1;
  m_nNoteFormat = NoteNameFormat();
  // m_drawnLedgerRect is not cleared here, so a following DrawNote can still tell that old lines
  // are on screen and remove them.
  m_ledgerRect.SetRectEmpty();
  m_ledgerLines.RemoveAll();
}

void CNoteCursor::Track(CDC* dc, CPoint* p) {
  // The order matters: UpdateTime measures from the start of the measure that HitTest finds, and
  // UpdatePoint looks up ledger lines, clef and key at the resulting time.
  HitTest(dc, p);
  UpdateTime(dc, p);
  UpdatePoint(dc, p);
}

// Returns 1 while there is a target. A null point still reaches the base class but does nothing
// further here.
int CNoteCursor::OnMouseMove(CPoint* point) {
  CMusicCursor::OnMouseMove(point);
  if (!point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  Track(&dc, &p);
  if (m_flags & kChanged) {
    if (m_pTarget) {
      // Between these two calls DrawNote may keep ledger lines that did not change, and notes the
      // pixels it goes over; outside them it takes old lines away whole.
      BeginMoveDrawing();
      Draw(&dc);
      EndMoveDrawing();
    } else {
      Hide();
      Reset();
      Show();
    }
    if ((m_noteFlags & kSounding) && !(m_noteFlags & kRestMode)) Preview();
    UpdateStatus();
    // Cleared last, once drawing, sound and status have all answered to the change.
    m_flags &= (unsigned char)~kChanged;
  }
  return m_pTarget ? 1 : 0;
}

// When the time falls inside a note of the current voice, SnapToNote moves m_time to that note's
// end, and the point's x is then moved to match, so that the insertion line stands where the note
// will go.
void CNoteCursor::UpdateTime(CDC* dc, CPoint* point) {
  CMusicCursor::UpdateTime(dc, point);
  if (!(m_noteFlags & kFollow) || !SnapToNote() || !m_pMeasureColumnData) return;
  MCTime offset = m_time;
  offset -= *m_pMeasure->GetTime();
  // A time before the measure's start counts as tick 0, here as in SnapToNote.
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  const int tick = (int)offset.GetTicks(256);
  MCRulerRuler* ruler = m_pMeasureColumnData->GetRuler();
  const int div = ruler->GetDivMarkForTranslatedTick(tick, 0x4000, 0x4000, 1);
  int pulse = 0x4000, borrowed = 0x4000;
  ruler->GetGroupPulse2(ruler->GetGroupIndex(0x4000, 0x4000), pulse, borrowed);
  MCRuler::RulerGroup* group = ruler->GetPulseGroup(ruler->GetGroupIndex(pulse, borrowed));
  if (group && div >= group->GetCount()) {
    // The note ends the measure: on to the next column.
    point->x = m_pMeasureColumnData->GetEndPosition().x + 1;
    // The point now lies just past this column, so the hit test runs again to find the measure and
    // column there.
    HitTest(dc, point);
  } else {
    // The ruler's positions are relative to the column, so the column's own x is added.
    point->x = ruler->GetXPositionForDiv2(div, 0x4000, 0x4000) + m_pMeasureColumnData->GetX(0, 0, 0, 0);
  }
}

// Moves m_time to the end of the first note found that covers it and returns 1; otherwise it
// leaves the time alone and returns 0. With a note at tick 64 of length 64, ticks 64 to 127 all
// become 128, while 128 itself belongs to whatever starts there.
int CNoteCursor::SnapToNote() {
  if (!m_pMeasure || m_time == MCTime::TimeNull()) return 0;
  MCTime offset = m_time;
  offset -= *m_pMeasure->GetTime();
  if (offset < MCTime::TimeZero()) offset = MCTime::TimeZero();
  const int tick = (int)offset.GetTicks(256);
  // One search serves every move: made once, begun afresh each time.
  if (!m_pSnapFind) {
    m_pSnapFind = std::make_unique<ACFindTime>(MCTime::TimeZero(), m_time, 0);
    m_pSnapFind->AddEvtType(37);
    m_pSnapFind->SetDepth(2);  // through chords and tuplets, not into notes' grace notes
  }
  ACFindTime& find = *m_pSnapFind;
  find.Reset();
  find.SetTimeRange(MCTime::TimeZero(), m_time, 0);
  find.Apply(m_pMeasure);
  int snapped = 0;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos && !snapped;) {
    ECBase* note = find.GetEvents().GetNext(pos);
    // m_nVoice was set by the last UpdatePoint, since Track calls that only after the time is
    // settled.
    if (NoteVoiceOf(note) != m_nVoice) continue;
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 0));
    if (!data) continue;
    const int start = data->GetTickStart(0), length = data->GetTickDuration(0);
    // The end is exclusive, so a note does not catch a time at its own end. The separate test for
    // an equal start also lets a note of length 0 match.
    if (start == tick || (start < tick && tick < start + length)) {
      MCTime end;
      end.SetTicks(start + length, 256);
      m_time = *m_pMeasure->GetTime();
      m_time += end;
      snapped = 1;
    }
  }
  // The notes found are not kept past this search.
  find.GetEvents().RemoveAll();
  return snapped;
}

// Turns the mouse's height into a pitch and derives the ledger lines and the square from it.
// kChanged is raised only when a shape really differs or the target is lost, so small moves within
// one place cost no drawing.
void CNoteCursor::UpdatePoint(CDC* dc, CPoint* point) {
  if (!m_pMeasureColumnData || !m_pMeasure) {
    Hide();
    Reset();
    Show();
    return;
  }
  TrackLine(dc, point, 1);
  m_pStaff = dynamic_cast<ECStaff*>(m_pMeasure->GetAncestor(55, -1));
  auto* data = dynamic_cast<DCsvMeasure*>(m_pMeasure->GetData(2, 0));
  // Leaving here keeps the pitch, ledger lines and square of the last successful move.
  if (!m_pStaff || !data) return;
  const int percussion = m_pStaff->GetStaffType() == 3;
  const int notehead = percussion ? LoadIntPreference(kNotesSection, "NoteheadStyle", 0) : 0;
  unsigned int voice = (unsigned)m_pView->GetVoice();
  // The pitch with the tool's accidental and the one the key gives the
  // same place (for the square's height), in one walk.
  BYTE plain = 0;
  const unsigned char pitch = data->GetMidiPitchForYPosition(*point, voice, notehead, m_nAccidental, 4, &plain);
  if (pitch == kNoPitch) {
    // Raised only if there was a target to lose, so staying outside the pitch range is reported
    // once and not on each move.
    if (m_pTarget) m_flags |= kChanged;
    m_pTarget = nullptr;
    return;
  }
  m_pView->GetAutoNote()->SetVoiceHint(voice);
  m_nVoice = (int)voice;
  m_nPitch = pitch;
  // Ledger lines: x from the insertion line, y on the page.
  data->GetLedgerLines(m_ledgerLines, pitch, m_nVoice, m_time);
  CRect ledger;
  if (m_ledgerLines.GetSize()) {
    // The first and last lines span the whole group. A single line gives a rectangle of height 0,
    // which is empty but not null; DrawNote relies on that difference.
    MCLine& first = m_ledgerLines[0];
    MCLine& last = m_ledgerLines[m_ledgerLines.GetSize() - 1];
    ledger.SetRect(first.Top().x, std::max(first.Top().y, first.Bottom().y), last.Bottom().x,
                   std::min(last.Top().y, last.Bottom().y));
    ledger.NormalizeRect();
    ledger.OffsetRect(m_line.Top().x, 0);
  }
  if (ledger != m_ledgerRect) {
    m_ledgerRect = ledger;
    m_flags |= kChanged;
  }
  // On a staff of type 1, voice 3 gives 0 and voice 4 gives 1; on other staff types the result is
  // 0 for every voice. It selects which clef and key are looked up.
  const BYTE lower = m_pStaff->GetStaffType() == 1 && m_nVoice >= 4 ? 1 : 0;
  ECClef* clef = m_pStaff->GetClefAtTime(m_time, lower);
  // With no clef at this time, type 0 is used.
  const BYTE clefType = clef ? clef->GetClefType() : 0;
  ECKey* key = m_pStaff->GetKeyAtTime(m_time, lower);
  MCPitch spelled;
  m_pView->GetAutoNote()->SetPitchFromKey(plain, spelled, key);
  if (percussion) spelled.SetPercussion(1);
  // The height for the pitch is relative to the measure, so the measure's own y is added to get a
  // place on the page.
  const int y =
      data->GetYPositionForPitch(spelled, m_nVoice, clefType) + data->GetPosition((BYTE)LayoutIndex(), 1, 0, 0).y;
  const int size = m_nNoteheadSize;
  CRect square;
  // The square starts half its size right of the insertion line and is centred on y: with size 10,
  // line x 50 and y 200 it runs from 55 to 65 and from 195 to 205.
  square.left = m_line.Top().x + size / 2;
  square.top = y - size / 2;
  square.right = square.left + size;
  square.bottom = square.top + size;
  if (square != m_square) {
    m_square = square;
    m_flags |= kChanged;
  }
}

// Goes through device units, so the result fits the mapping of the given DC. Either step may swap
// the edges, hence the normalizing before anyone tests or inflates the rectangle.
CRect CNoteCursor::ToLogical(CDC* dc, CRect r) {
  m_pView->VPtoDP(dc, &r);
  m_pView->DPtoLP(dc, &r);
  r.NormalizeRect();
  return r;
}

// Normalized before and after, because the mapping itself can turn the y axis over.
CRect CNoteCursor::DevicePixels(CDC* dc, CRect logical) {
  logical.NormalizeRect();
  dc->LPtoDP(&logical);
  logical.NormalizeRect();
  return logical;
}

// Takes drawn marks off the screen by having the view refresh that area. An empty rectangle is
// ignored, so callers must inflate a lone ledger line, which has no height, before passing it.
void CNoteCursor::RefreshLogical(CDC* dc, CRect r) {
  if (r.IsRectEmpty()) return;
  m_pView->LPtoVP(&r);
  if (IsMoveDrawing()) {
    // The copy's own pixels, as the view finds them.
    CRect copied = r;
    m_pView->VPtoLP(&copied);
    TouchedPixels(DevicePixels(dc, copied));
  }
  m_pView->Refresh(dc, r);
}

// Works in a fixed order: uncover what the old square and old ledger lines leave behind, draw the
// new lines, then fill the square on top. The m_drawn members end up describing what is now on
// screen, ready for the next comparison.
void CNoteCursor::DrawNote(CDC* dc) {
  const CSize one = OnePixel(dc);
  const int t = std::max((int)one.cy, MCMusicFont::GetMusicFont()->GetBarlineWidth(3));
  // Each in page units, converted only where this draw uses it.
  CRect ledger = m_ledgerLines.GetSize() ? ToLogical(dc, m_ledgerRect) : CRect();
  CRect drawnLedger = m_drawnLedgerRect.IsRectNull() ? CRect() : ToLogical(dc, m_drawnLedgerRect);
  CRect square = m_square.IsRectEmpty() ? CRect() : ToLogical(dc, m_square);
  CRect drawnSquare = m_drawnSquare.IsRectEmpty() ? CRect() : ToLogical(dc, m_drawnSquare);
  if (!m_ledgerRect.IsRectEmpty()) ledger.left += one.cx;
  if (!m_drawnLedgerRect.IsRectEmpty()) drawnLedger.left += one.cx;
  // Everything this draw paints over or refreshes: the square is filled
  // and copied as whole pixels, ledger lines reach their pen's offset.
  CRect reach(0, 0, 0, t);
  m_pView->LPtoVP(&reach);
  reach.NormalizeRect();
  // The old square and ledger lines are noted with the copies that take
  // them away below, the new lines as they are drawn.
  if (!m_square.IsRectEmpty()) TouchedPixels(DevicePixels(dc, square));
  CRect gone;
  // Only the part of the old square that the new one will not cover is refreshed. If the old one
  // spans y 100 to 110 and the new one 104 to 114 at the same x, just the strip from 100 to 104 is
  // copied. Without a new square, the still empty gone is subtracted, which leaves the old square
  // whole.
  if (!m_drawnSquare.IsRectEmpty() && gone.SubtractRect(&drawnSquare, m_square.IsRectEmpty() ? &gone : &square))
    RefreshLogical(dc, gone);
  else if (!m_drawnSquare.IsRectEmpty() && m_square.IsRectEmpty())
    RefreshLogical(dc, drawnSquare);
  m_drawnSquare = m_square;
  // One ledger line has a rectangle without height: the lines are there
  // while it is not null. Lines over the same span as the drawn ones (a
  // move up or down the same place) change only at their outer end: those
  // no longer there are taken away, the others stay as they are. Otherwise
  // the old lines are taken away whole. The new ones are drawn next.
  std::vector<int> ys((size_t)m_ledgerLines.GetSize());
  // Kept in page units, so they compare exactly with the heights saved by the previous draw.
  for (INT_PTR i = 0; i < m_ledgerLines.GetSize(); ++i) ys[(size_t)i] = m_ledgerLines[i].Top().y;
  const bool sameSpan = IsMoveDrawing() && !m_drawnLedgerRect.IsRectNull() && !m_ledgerRect.IsRectNull() &&
                        drawnLedger.left == ledger.left && drawnLedger.right == ledger.right;
  auto drawnBefore = [&](int y) {
    return sameSpan && std::find(m_drawnLedgerYs.begin(), m_drawnLedgerYs.end(), y) != m_drawnLedgerYs.end();
  };
  // The lines are drawn t past their places, a pixel wide, rounded (at a
  // screen scale, to half pixels).
  auto reachOf = [&](CRect r) {
    r.InflateRect(one.cx, t + 2 * one.cy);
    return r;
  };
  if (!m_drawnLedgerRect.IsRectNull() && m_drawnLedgerRect != m_ledgerRect) {
    if (!sameSpan) {
      RefreshLogical(dc, reachOf(drawnLedger));
    } else {
      // Finds the band of heights that are no longer needed. With lines drawn at 100, 110 and 120
      // and only 100 and 110 still wanted, low and high are both 120; count being 0 marks the
      // first hit.
      int low = 0, high = 0, count = 0;
      for (int y : m_drawnLedgerYs)
        if (std::find(ys.begin(), ys.end(), y) == ys.end()) {
          low = count ? std::min(low, y) : y;
          high = count ? std::max(high, y) : y;
          ++count;
        }
      if (count) {
        CRect away = ToLogical(dc, CRect(m_drawnLedgerRect.left, low, m_drawnLedgerRect.right, high));
        // The sides come from drawnLedger, which already has its left edge moved in by one pixel.
        away.left = drawnLedger.left;
        away.right = drawnLedger.right;
        // One vanished line makes a band without height; reachOf gives it some, or RefreshLogical
        // would skip it.
        RefreshLogical(dc, reachOf(away));
      }
    }
  }
  m_drawnLedgerRect = m_ledgerRect;
  if (m_ledgerLines.GetSize()) {
    CPen pen(PS_SOLID, 1, DCsvStaff::s_staffColor);
    CPen* old = dc->SelectObject(&pen);
    // The lines' places are converted together, point by point as one by one.
    std::vector<CPoint> at((size_t)m_ledgerLines.GetSize());
    for (INT_PTR i = 0; i < m_ledgerLines.GetSize(); ++i) at[(size_t)i] = m_ledgerLines[i].Top();
    m_pView->VPtoDP(dc, at.data(), (int)at.size());
    m_pView->DPtoLP(dc, at.data(), (int)at.size());
    for (size_t i = 0; i < at.size(); ++i) {
      // A line kept from the last move is drawn again only where a copy
      // above went over it.
      CRect area(m_ledgerRect.left, ys[i], m_ledgerRect.right, ys[i]);
      area.InflateRect(0, reach.Height());
      if (drawnBefore(ys[i]) && TouchedWithin(dc, area).empty()) continue;
      Touched(dc, area);
      dc->MoveTo(ledger.left, at[i].y + t);
      dc->LineTo(ledger.right, at[i].y + t);
    }
    // The pen is a local object and must be out of the DC before it is destroyed.
    dc->SelectObject(old);
  }
  // Moved only now, because drawnBefore compares with the old list until the last line is drawn.
  m_drawnLedgerYs = std::move(ys);
  if (!m_square.IsRectEmpty()) {
    // A pattern copy of a solid brush: the same pixels as a solid fill,
    // written without a painter.
    CBrush* old = dc->SelectObject(MCGdiObj::GetGdiObj().GetSolidBrush(SCSelection::s_color));
    dc->PatBlt(square.left, square.top, square.Width(), square.Height(), PATCOPY);
    dc->SelectObject(old);
  }
}

void CNoteCursor::Draw(CDC* dc) {
  if (!(m_flags & kVisible)) return;
  // In rest mode neither the square nor the ledger lines are painted, and the base class draws its
  // part alone.
  if (!(m_noteFlags & kRestMode)) DrawNote(dc);
  CInsertCursor::Draw(dc);
}

void CNoteCursor::Preview() {
  if (!m_pStaff || !(m_noteFlags & kSounding) || m_nPitch < 0 || m_nPitch == m_nLastSounded) return;
  // Stored before the checks below, so a pitch that cannot be sounded is not tried again on each
  // move until the pitch changes.
  m_nLastSounded = m_nPitch;
  FCMidi on;
  // This call also sets m_nDevice, which the send at the end needs.
  if (!FillMidi(nullptr, &on)) return;
  auto* track = dynamic_cast<DCsqTrack*>(m_pStaff->GetData(0, 0));
  if (!track || !track->GetVoiceMap((unsigned)m_nVoice)) return;
  int transpose = (int)track->GetTrackTransposition();
  if (auto* staff = dynamic_cast<DCsqStaff*>(track))
    if (ECEnvelope* env = staff->GetTranspositionEnv(0)) {
      float value = 0.0f;
      // The envelope's value is cut towards zero before it is added: pitch 60 with a track
      // transposition of 12 and an envelope value of -2.5 sounds as 70.
      if (env->GetValue(m_time, value, 0)) transpose += (int)value;
    }
  const int pitch = m_nPitch + transpose;
  // A transposed pitch outside the MIDI range is not sounded at all.
  if (pitch < 0 || pitch > 127) return;
  on.SetDataByte1((unsigned char)pitch);
  FCMidi off = on;
  // In MIDI a note-on with velocity 0 ends the note, so the same message serves as the note-off.
  off.SetDataByte2(0);
  if (CPortlane* portlane = CPortlane::GetPortlane())
    portlane->SendMidiNote((UINT)m_nDevice, on.GetValue(), off.GetValue(), kPreviewMs, 0);
}

// Fills in a note-on for the current staff and voice, and stores the voice's device and channel in
// members on the way. On failure it returns 0 and leaves *midi untouched. A null element, as in
// Preview, means the velocity comes from the preference.
int CNoteCursor::FillMidi(ECBase* element, FCMidi* midi) {
  if (!m_pStaff || !midi) return 0;
  auto* track = dynamic_cast<DCsqTrack*>(m_pStaff->GetData(0, 0));
  MCVoiceMap* map = track ? track->GetVoiceMap((unsigned)m_nVoice) : nullptr;
  if (!map) return 0;
  auto* engine = element ? dynamic_cast<DCsqMidi*>(element->GetData(0, 0)) : nullptr;
  // An unchecked preference could make the note-on a note-off (0) or a bad byte.
  const int velocity = engine ? engine->GetMidiData().GetDataByte2()
                              : std::clamp(LoadIntPreference("Sequencer\\Midi", "DefaultVelocity", 100), 1, 127);
  m_nDevice = map->GetDevice();
  m_nChannel = map->GetChannel();
  int pitch = m_nPitch;
  // Only an unset pitch is looked up from the element; for a 66 event it comes from a note inside
  // it. If no MIDI data is found the pitch is 0.
  if (pitch == -1 && element) {
    ECBase* holder = element->GetEventId() == 66 ? element->GetDescendant(37, -1) : element;
    auto* data = holder ? dynamic_cast<DCsqMidi*>(holder->GetData(0, 0)) : nullptr;
    pitch = data ? data->GetMidiData().GetDataByte1() : 0;
  }
  FCMidi value;
  // The two halves form one status byte: 0x90 with channel 3 becomes 0x93.
  value.SetStatusMSB(0x90);
  value.SetStatusLSB((unsigned char)m_nChannel);
  value.SetDataByte1((unsigned char)std::clamp(pitch, 0, 127));
  value.SetDataByte2((unsigned char)velocity);
  *midi = value;
  return 1;
}

// Sets the duration of the event that SCMode supplies and returns that same event. With scale 0 a
// plain note is returned unchanged, but the note of a tuplet still gets its tuplet length.
ECBase* CNoteCursor::BuildEvent(int scale) {
  ECBase* element = SCMode::GetEvent();
  if (!element) return nullptr;
  if (element->GetEventId() == 37 && scale) {
    MCTime performed = ECNote::ScaleDuration(element->GetDuration(), 0);
    element->SetDuration(&performed);
  } else if (element->GetEventId() == 66 && !element->GetDescendant(51, -1)) {
    auto* tuplet = static_cast<ECTuplet*>(element);
    if (ECBase* note = element->GetDescendant(37, -1)) {
      // The tuplet's ratio is applied first and the performance scaling then works on the
      // shortened length.
      MCTime length = tuplet->ScaleDuration(note->GetDuration());
      if (scale) length = ECNote::ScaleDuration(&length, 0);
      note->SetDuration(&length);
    }
  }
  return element;
}

// Prepares the element's grace notes and notehead, then leaves the insertion to the base class.
// Returns 0 without an element or a target.
int CNoteCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  const int id = element->GetEventId();
  if (id == 37) {
    ACFindEvents graces(1);
    graces.AddEvtType(27);
    graces.Apply(element);
    if (!graces.GetEvents().IsEmpty()) {
      const MCTime step = CGraceNoteCursor::Step();
      MCTime t = m_time;
      t -= step;
      // Walks from the last grace note to the first, so each lands one step before the one after
      // it. With the note at tick 1024, three grace notes get 976, 992 and 1008.
      for (POSITION pos = graces.GetEvents().GetTailPosition(); pos;) {
        ECBase* grace = graces.GetEvents().GetPrev(pos);
        grace->SetTime(&t);
        t -= step;
      }
      ACSetVoiceTrack voiceTrack(m_pTarget->GetTrack(), m_nVoice);
      voiceTrack.Apply(element);
    }
  }
  if (id == 37 || id == 27)
    if (auto* data = dynamic_cast<DCsvNote*>(element->GetData(2, 1)))
      data->SetNoteheadStyle((unsigned char)LoadIntPreference(kNotesSection, "NoteheadStyle", 0), 0);
  return CInsertCursor::Apply(element, list);
}

int CNoteCursor::OnMouseDown(UINT, CPoint* point) {
  if (!m_pTarget) {
    ReturnToSelectionTool();
    return 1;
  }
  // Set before OnMouseMove, which sounds the pitch only while this flag is on.
  SetNoteFlag(kSounding, LoadIntPreference("Settings", "PlayNotes", 1) & 1);
  m_nNoteFormat = NoteNameFormat();
  m_pView->SetDragging(TRUE);
  OnMouseMove(point);
  // A press without a change of place makes OnMouseMove skip its preview, so it is asked for here.
  // If the move did sound the pitch, m_nLastSounded stops a second sounding.
  if ((m_noteFlags & kSounding) && !(m_noteFlags & kRestMode)) Preview();
  return 1;
}

int CNoteCursor::OnMouseDrag(UINT, CPoint* point) {
  OnMouseMove(point);
  return 1;
}

int CNoteCursor::OnMouseUp(UINT, CPoint*) {
  SetNoteFlag(kSounding, 0);
  m_pView->SetDragging(FALSE);
  // Lets the next press sound the same pitch again.
  m_nLastSounded = -1;
  if (m_pTarget)
    if (ECBase* element = BuildEvent(1)) {
      // Holds a reference for the length of Apply, released right after it.
      element->Ref();
      Apply(element, nullptr);
      element->Unref(1);
    }
  return 1;
}

// Without a target the text stays empty, and that empty text is still passed on to replace the
// earlier one.
void CNoteCursor::UpdateStatus() {
  CString text;
  if (m_pTarget) {
    CString time, note, format;
    MCTime t = m_time;
    MCTimeEdit::FormatTimeString(time, t, 1, 0, 0);
    if (m_nPitch >= 0 && m_nPitch <= 127 && m_nNoteFormat != -1) {
      // A format's names do not change: each is made once.
      if (m_noteNamesFormat != m_nNoteFormat) {
        // A new format drops all 128 cached names; each is then made when its pitch first appears,
        // an empty string meaning not made yet.
        m_noteNames.assign(128, CString());
        m_noteNamesFormat = m_nNoteFormat;
      }
      CString& name = m_noteNames[(size_t)m_nPitch];
      if (name.IsEmpty()) MCNoteEdit::FormatNoteString(name, m_nPitch, m_nNoteFormat);
      note = name;
    } else {
      MCNoteEdit::FormatNoteString(note, m_nPitch, m_nNoteFormat);
    }
    // The resource's text does not change while the program runs.
    static CString s_format;
    if (s_format.IsEmpty()) s_format.LoadString(13622);
    format = s_format;
    text.Format(format, (const char*)time, (const char*)note);
  }
  ShowStatus(text);
}

// ---------------------------------------------------------------------------
// CGraceNoteCursor

MCTime CGraceNoteCursor::Step() {
  // The one spacing shared by Apply, PlaceGraceNote and OnMouseUp, so places and durations of
  // grace notes agree.
  MCTime step;
  step.SetTicks(16, 256);
  return step;
}

CGraceNoteCursor::CGraceNoteCursor(CGrafton* view, CArray<int, int>* parents)
    : CNoteCursor(view, parents), m_pHighlightedNote(nullptr) {
  // Undoes what the CNoteCursor constructor has just set: this cursor does not move its time to
  // the end of a note.
  m_flags &= (unsigned char)~kSnap;
  SetNoteFlag(kFollow, 0);
  m_hCursor = CrossCursor();
}

CGraceNoteCursor::~CGraceNoteCursor() {
  // Gives back the reference that Draw took on the highlighted event.
  if (m_pHighlightedNote) m_pHighlightedNote->Unref(1);
}

int CGraceNoteCursor::CanAccept(int type) { return m_pTarget && type == 27 ? 1 : 0; }

int CGraceNoteCursor::OnMouseMove(CPoint* point) {
  CMusicCursor::OnMouseMove(point);
  if (!point || !m_pView->GetSafeHwnd()) return 0;
  CClientDC dc(m_pView);
  Prepare(&dc);
  CPoint p = *point;
  m_pView->DPtoVP(&dc, &p, 1);
  // This HitTest updates the time itself, so there is no separate call for it as in Track.
  HitTest(&dc, &p);
  UpdatePoint(&dc, &p);
  if (m_flags & kChanged) {
    if (m_pTarget) {
      Draw(&dc);
    } else {
      Hide();
      Reset();
      Show();
    }
    if (m_noteFlags & kSounding) Preview();
    UpdateStatus();
    m_flags &= (unsigned char)~kChanged;
  }
  return m_pTarget ? 1 : 0;
}

void CGraceNoteCursor::HitTest(CDC* dc, CPoint* point) {
  // Remembered because the base class may replace m_pTarget on the way; the change test at the end
  // must compare the final target with the one from the last move.
  ECBase* before = m_pTarget;
  CMusicCursor::HitTest(dc, point);
  UpdateTime(dc, point);
  ECBase* target = nullptr;
  // When notes are wanted, the target comes from FindGraceTarget instead of the base class's hit.
  // The time is already updated by then, which that search needs.
  if (m_targetTypes.GetSize() && m_targetTypes[0] == 37) {
    // The pitch at this point, not the last move's, picks a chord's note.
    if (auto* data = m_pMeasure ? dynamic_cast<DCsvMeasure*>(m_pMeasure->GetData(2, 0)) : nullptr) {
      unsigned int voice = (unsigned)m_pView->GetVoice();
      const unsigned char pitch = data->GetMidiPitchForYPosition(*point, voice, 0, m_nAccidental);
      if (pitch != kNoPitch) {
        m_nVoice = (int)voice;
        m_nPitch = pitch;
      }
    }
    target = FindGraceTarget(point);
  } else if (m_pMeasure) {
    target = m_pTarget;  // the base's hit of the target types in the measure
  }
  m_pTarget = target;
  if (target != before) m_flags |= kChanged | kMeasureChanged;
}

// Returns the first note of the current voice, in the measure's order, that starts at or after the
// tool time, or null. For a chord it picks one of its notes by the mouse's pitch.
ECBase* CGraceNoteCursor::FindGraceTarget(CPoint*) {
  if (m_time == MCTime::TimeNull() || !m_pMeasure) return nullptr;
  CTie tie;
  ECBase* candidate = nullptr;
  // A note or a chord qualifies when its (first note's) tie head is at or
  // after the tool time.
  auto qualifies = [&](ECBase* child) -> ECBase* {
    const int id = child->GetEventId();
    if (id == 37) {
      // A tied note stands for the head of its tie. If that head starts before the tool time the
      // note is passed over, even when the note itself starts later.
      ECNote* head = tie.GetHeadOfTie(static_cast<ECNote*>(child));
      return head && head->GetTime() && *head->GetTime() >= m_time ? head : nullptr;
    }
    if (id == 12) {
      ACFindFirstEvent first(1);
      first.AddEvtType(37);
      first.Apply(child);
      auto* note = dynamic_cast<ECNote*>(first.GetEvent());
      ECNote* head = note ? tie.GetHeadOfTie(note) : nullptr;
      return head && head->GetTime() && *head->GetTime() >= m_time ? child : nullptr;
    }
    return nullptr;
  };
  CTypedPtrList<MCEventList, ECBase*>* children = m_pMeasure->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos && !candidate;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if ((id == 37 || id == 12) && NoteVoiceOf(child) == m_nVoice) {
      candidate = qualifies(child);
    } else if (id == 66 && NoteVoiceOf(child) == m_nVoice) {
      // Tuplets are searched one level deep, and it is the tuplet's voice that is tested, not that
      // of its members.
      CTypedPtrList<MCEventList, ECBase*>* inner = child->GetChildren();
      for (POSITION in = inner ? inner->GetHeadPosition() : nullptr; in && !candidate;)
        candidate = qualifies(inner->GetNext(in));
    }
  }
  if (!candidate || candidate->GetEventId() != 12) return candidate;
  // A chord: its note diatonically nearest the mouse's pitch, the first of equals.
  ACFindEvents notes(1);
  notes.AddEvtType(37);
  notes.Apply(candidate);
  MCPitchUtils utils;
  ECBase* nearest = nullptr;
  int best = 0;
  for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = notes.GetEvents().GetNext(pos);
    auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
    if (!data) continue;
    MCPitch mouse;
    // The pitch may still be -1 if none has been found yet, so it is limited to the MIDI range.
    mouse.SetPitch((BYTE)std::clamp(m_nPitch, 0, 127), 0, 1);
    mouse.SetPercussion(data->GetSpelling().IsPercussion());
    const int distance = utils.UnorderedDiatonic(data->GetSpelling(), mouse);
    if (!nearest || distance < best) {
      nearest = note;
      best = distance;
    }
  }
  return nearest;
}

void CGraceNoteCursor::Draw(CDC* dc) {
  if (m_pTarget != m_pHighlightedNote) {
    if (m_pHighlightedNote) {
      // The old highlight goes before its reference is released, as the event must still exist for
      // this call.
      m_pView->HighlightEvent(m_pHighlightedNote, dc, 1);
      m_pHighlightedNote->Unref(1);
    }
    if (m_pTarget) m_pView->HighlightEvent(m_pTarget, dc, 0);
    m_pHighlightedNote = m_pTarget;
    if (m_pHighlightedNote) m_pHighlightedNote->Ref();
    if (!m_pTarget) {
      Hide();
      Reset();
      Show();
      // Hide took the square away and Reset emptied the ledger members, so this call has nothing
      // new to draw and only removes the old ledger lines.
      DrawNote(dc);
    }
    m_flags &= (unsigned char)~kChanged;
    InvalidateTarget(dc, m_pMeasure);
    // Paints the invalidated measure now, so that a later paint does not cover the square drawn
    // next.
    if (m_pView->GetSafeHwnd()) m_pView->UpdateWindow();
  }
  if (m_pTarget) DrawNote(dc);
  m_pDrawnMeasure = m_pMeasure;
  m_flags &= (unsigned char)~kMeasureChanged;
}

// Sets m_time for the new grace note and queues the moves that make room for it. Suppose the
// target is at 1024 with grace notes at 992 and 1008. A mouse between them gives 992 to the new
// one and moves the first to 976; a mouse right of both gives 1008 and moves them to 976 and 992;
// a mouse left of both gives 976 and moves none.
void CGraceNoteCursor::PlaceGraceNote(MCCommandList* list) {
  if (!m_pTarget || !m_pTarget->GetTime()) return;
  const MCTime step = Step();
  const MCTime t = *m_pTarget->GetTime();
  CTypedPtrList<MCEventList, ECBase*>* children = m_pTarget->GetChildren();
  // With no grace note yet, the new one simply goes one step before the target.
  if (!children || !children->FindEvent(27)) {
    m_time = t;
    m_time -= step;
    return;
  }
  ACFindEvents find(2);
  find.AddEvtType(27);
  find.AddEvtType(12);
  find.SetDepth(1);
  find.Apply(m_pTarget);
  CTypedPtrList<MCEventList, ECBase*>& graces = find.GetEvents();
  POSITION right = nullptr;  // G: the first grace note right of the mouse
  for (POSITION pos = graces.GetHeadPosition(); pos;) {
    POSITION here = pos;
    ECBase* grace = graces.GetNext(pos);
    auto* data = dynamic_cast<DCsvBase*>(grace->GetData(2, 0));
    if (data && data->GetVirtualPosition(0, 1, 0, 0).x > m_point.x) {
      right = here;
      break;
    }
  }
  m_time = right ? *graces.GetAt(right)->GetTime() : t;
  m_time -= step;
  // The earlier ones move one step earlier, in the same step as the add.
  for (POSITION pos = graces.GetHeadPosition(); pos && pos != right;) {
    ECBase* grace = graces.GetNext(pos);
    MCTime earlier = *grace->GetTime();
    earlier -= step;
    // Queued as commands instead of being set directly, so the moves are undone together with the
    // insertion.
    if (list) list->AddTail(new CCEditTime(grace, &earlier));
  }
}

// A caller's list is only filled, and applying it is left to the caller. Without one, a local list
// is filled and applied as a single undo step.
int CGraceNoteCursor::Apply(ECBase* element, MCCommandList* list) {
  if (!element || !m_pTarget) return 0;
  if (list) {
    PlaceGraceNote(list);
    return CNoteCursor::Apply(element, list);
  }
  MCCommandList commands;
  commands.SetTarget(m_pPerformance);
  // Must come before CNoteCursor::Apply, because it settles m_time for the new grace note.
  PlaceGraceNote(&commands);
  // On failure nothing queued has been applied and no undo step has been opened.
  if (!CNoteCursor::Apply(element, &commands)) return 0;
  commands.SetSynchronous(1);
  MCCommandMgr::BeginUndo(m_pPerformance, NoteLabel(14116, element));
  commands.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
  return 1;
}

int CGraceNoteCursor::OnMouseUp(UINT, CPoint*) {
  SetNoteFlag(kSounding, 0);
  m_pView->SetDragging(FALSE);
  m_nLastSounded = -1;
  ECBase* prototype = m_pTarget ? SCMode::GetEvent() : nullptr;
  if (prototype) {
    MCTime step = Step();
    // The duration is derived from the grace note step instead of going through BuildEvent, so the
    // length chosen for ordinary notes plays no part.
    MCTime performed = CGrafton::DurFunc(&step, nullptr);
    prototype->SetDuration(&performed);
    prototype->Ref();
    Apply(prototype, nullptr);
    prototype->Unref(1);
  }
  return 1;
}
