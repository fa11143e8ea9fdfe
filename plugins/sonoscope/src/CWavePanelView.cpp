// The track panel, its forms and state strips, and the clips: the wave view's
// link to the performance.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCMeasure.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CWaveFile.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"
#include "sonoscope/CWaveWnd.h"
#include "sonoscope/SonoscopeIds.h"

// Presents each wave track as a row of controls with a list of clip boxes, and keeps both in step
// with the performance. User actions become commands or states applied to the performance; the
// display then follows through _OnCommand and ProcessCommands for commands, and through OnUpdate
// for states. The panel owns its forms and each form owns its clips, while the wave area's
// selection holds plain pointers to clips, so a clip must leave the selection before it is
// deleted. InitView has to run before the first update, because it sets the document, performance
// and conductor the rest reads.
IMPLEMENT_DYNCREATE(CSonoscope, CObject)
IMPLEMENT_DYNAMIC(CWaveTrackState, CWnd)
IMPLEMENT_DYNAMIC(CWaveTrack, CFormView)
IMPLEMENT_DYNCREATE(CWavePanelView, CView)

BEGIN_MESSAGE_MAP(CWaveTrackState, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWaveTrack, CFormView)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEACTIVATE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CWavePanelView, CView)
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// The track number of an element's voice/track word: bits 4-14, 2047 when
// bit 15 marks it unassigned.
int TrackOf(ECBase* e) {
  // A null element or one without a word also counts as unassigned. The shift drops the low four
  // bits: a word of 0x0035 gives track 3.
  MCVoiceTrack* word = e ? e->GetVoiceTrack() : nullptr;
  if (!word || word->IsConverted()) return 2047;
  return (word->GetValue() >> 4) & 0x7FF;
}

MCTime Clock(float seconds) {
  MCTime t;
  t.SetMode(MCTime::kClock);
  t.SetSeconds(seconds);
  return t;
}

// Appends the measures a wave ending at end (normalised) needs; inside the
// caller's command batch or undo step.
void ExtendMeasures(ECPerformance* perf, ECConductor* conductor, MCTime end) {
  if (!perf || !conductor) return;
  const MCTime last = conductor->GetMaxMeasureEndTime();
  if (end < last || end == last) return;
  // The meter in force at the new end sets the length used for the whole stretch.
  ECMeter* meter = conductor->GetMeterAtTime(end);
  const float length = meter ? meter->GetMeasureLength() : 0.0f;
  // Written as a negation so that a missing meter, a zero length and a NaN all stop here, before
  // the division.
  if (!(length > 0.0f)) return;
  // Rounds up so that the last added measure reaches past the end. With the piece ending at 16, a
  // wave ending at 21 and measures of length 4, 5 / 4 = 1.25 gives 2 measures.
  const int count = (int)std::ceil((end.GetSeconds() - last.GetSeconds()) / length);
  if (count < 1) return;
  auto* add = new CCAddMeasure(count, conductor->GetMaxMeasureNumber());
  add->SetSynchronous(1);
  add->Apply(perf);
}

// A wave's end in normalised time: start in clock time plus its length. The
// engine's thread walks the tempo map (and moves its look-up cache) under the
// performance's lock while it plays, so the conversions take it too.
MCTime WaveEnd(CSequence* sequence, MCTime start, const MCTime& duration) {
  // Without a sequence there is no tempo map to convert with, so the start comes back unchanged
  // and the length is not counted.
  if (!sequence) return start;
  ECPerformanceLock lock(sequence->GetPerformance());
  // The length is in clock time, so the sum is only right while the start is in clock time too;
  // the result is converted back afterwards.
  sequence->ClockTime(start);
  start += duration;
  sequence->NormalizeTime(start);
  return start;
}

// Each view pointer sits in its own heap cell, so the address given to the performance as handler
// data stays valid when the vector grows. Cells are not erased when a view goes; they are only set
// to null.
struct Slots {
  std::vector<std::unique_ptr<CWavePanelView*>> slots;
};
Slots& HandlerSlots() {
  static Slots s;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clip.

CRect CSonoscope::UpdateWaveRect(MCTime start, MCTime end, int track) {
  // Takes the times as they are, without the clock conversion the other overload makes, and
  // repaints nothing. The caller gets the union of the old and the new box, which is the area to
  // redraw after a move.
  if (!m_pWave || !m_pParent) return CRect(0, 0, 0, 0);
  CRect old = m_rect;
  m_rect.left = m_pParent->TIMEtoVP(start);
  m_rect.right = m_pParent->TIMEtoVP(end);
  m_rect.top = m_pParent->TRACKtoVP(track);
  m_rect.bottom = m_rect.top + m_pParent->GetTrackHeight();
  CRect both;
  both.UnionRect(&old, &m_rect);
  return both;
}

// Places the box from the wave's own time, length and track, then invalidates the old and new
// areas together so that a moved clip leaves no trace. The box is updated even when the area has
// no window yet; only the repaint is skipped.
void CSonoscope::UpdateWaveRect(int update) {
  if (!m_pWave || !m_pParent) return;
  MCTime start = *m_pWave->GetTime();
  if (CSequence* sequence = m_pParent->GetSequence()) {
    ECPerformanceLock lock(sequence->GetPerformance());
    sequence->ClockTime(start);
  }
  MCTime duration = *m_pWave->GetDuration();
  duration.SetMode(MCTime::kClock);
  const CRect old = m_rect;
  m_rect.left = m_pParent->TIMEtoVP(start);
  // The length is mapped on its own and added to the left edge, which relies on time zero mapping
  // to coordinate 0.
  m_rect.right = m_rect.left + m_pParent->TIMEtoVP(duration);
  m_rect.top = m_pParent->TRACKtoVP(TrackOf(m_pWave));
  m_rect.bottom = m_rect.top + m_pParent->GetTrackHeight();
  if (!m_pParent->m_hWnd) return;
  CRect both;
  both.UnionRect(&old, &m_rect);
  // One unit of margin on each side covers rounding when the box is converted to logical
  // coordinates.
  both.InflateRect(1, 1);
  m_pParent->VPtoLP(&both);
  m_pParent->SetNeedsDraw(TRUE);
  m_pParent->InvalidateRect(&both, FALSE);
  if (update) m_pParent->UpdateWindow();
}

void CSonoscope::OnDraw(CDC* dc, CRect&) {
  if (!m_pParent) return;
  CRect r = m_rect;
  m_pParent->VPtoLP(&r);
  // The insets are mirrored between the two states: a sunken box gives up two units at the top
  // left and one at the bottom right, a raised box the reverse. The fill colours are COLORREF
  // values with blue in the high byte, so 0xC6B531 is red 49, green 181, blue 198.
  if (m_bSelected) {
    dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
    r.left += 2;
    r.top += 2;
    r.right -= 1;
    r.bottom -= 1;
    if (r.right > r.left) dc->FillSolidRect(&r, 0xC6B531);
  } else {
    dc->DrawEdge(&r, EDGE_RAISED, BF_RECT);
    r.left += 1;
    r.top += 1;
    r.right -= 2;
    r.bottom -= 2;
    if (r.right > r.left) dc->FillSolidRect(&r, 0xA57B00);
  }
  // The file's title, wrapped inside the box; none in a box too narrow for
  // a letter (a zoomed-out view of many clips draws only their boxes).
  r.DeflateRect(3, 3);
  if (r.Width() < 4 || r.Height() < 4 || !m_pWave) return;
  // A stock font belongs to the system and is not deleted here; the previous font is selected
  // again before returning so that the device context does not keep this one.
  CFont* oldFont = dc->SelectObject(CFont::FromHandle((HFONT)::GetStockObject(DEFAULT_GUI_FONT)));
  dc->SetTextColor(RGB(255, 255, 255));
  dc->SetBkMode(TRANSPARENT);
  dc->DrawText(MCGetTitle(m_pWave->GetFileName()), &r, DT_WORDBREAK);
  dc->SelectObject(oldFont);
}

// ---------------------------------------------------------------------------
// State strip.

BOOL CWaveTrackState::SubclassTrackState(UINT id, CWnd* parent) {
  // The strip takes over a control that already exists in the form's template. Its buttons are
  // made afterwards because they need the strip's window as their parent.
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow();
  return TRUE;
}

void CWaveTrackState::InitWindow() {
  struct {
    MCButton& button;
    UINT id;
    CRect rect;
    const char* bitmaps;
    MCStateButton::Style style;
  } buttons[] = {
      {m_btnMute, IDC_TRACK_MUTE, CRect(3, 1, 3 + 11, 1 + 10), "MUTE", MCStateButton::kToggle},
      {m_btnSolo, IDC_TRACK_SOLO, CRect(18, 1, 18 + 7, 1 + 10), "SOLO", MCStateButton::kToggle},
      {m_btnMode, IDC_TRACK_MODE, CRect(33, 1, 33 + 11, 1 + 10), "PLAY", MCStateButton::kMultiState},
  };
  EnableToolTips(TRUE);
  // Bitmaps are looked up in the plug-in's module between this call and the reset, so the loading
  // has to stay inside the pair.
  SetResourceModule("PlugIns\\Sonoscope.DLL");
  for (auto& b : buttons) {
    if (!b.button.Create("", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_OWNERDRAW, b.rect, this, b.id)) continue;
    b.button.LoadBitmaps(b.bitmaps);
    b.button.SetButtonMode(0);
    b.button.SetButtonStyle(b.style);
  }
  ResetResourceModule();
  m_btnMode.SetButtonState(1);
}

// Only changes what the button shows and sends nothing, so a state arriving from the performance
// does not go back out as a new one. A nonzero value of any size counts as on.
void CWaveTrackState::SetMuted(int on) {
  if (m_btnMute.m_hWnd && m_btnMute.GetButtonState() != (on ? 1 : 0)) m_btnMute.SetButtonState(on ? 1 : 0);
}

void CWaveTrackState::SetSoloed(int on) {
  if (m_btnSolo.m_hWnd && m_btnSolo.GetButtonState() != (on ? 1 : 0)) m_btnSolo.SetButtonState(on ? 1 : 0);
}

// The active flag is remembered even in record mode, where the button stays lit regardless, so
// that SetRecordMode can show the right state when recording is switched off.
void CWaveTrackState::SetActive(int active) {
  m_bActive = active ? 1 : 0;
  LightModeButton(m_bRecordMode ? 1 : m_bActive);
}

void CWaveTrackState::SetRecordMode(int mode) {
  if ((mode ? 1 : 0) == m_bRecordMode) return;
  m_bRecordMode = mode ? 1 : 0;
  if (!m_btnMode.m_hWnd) return;
  SetResourceModule("PlugIns\\Sonoscope.DLL");
  // The mode button has one set of bitmaps at a time, so the old set is released before the other
  // is loaded. The lit state is then set again: on for record, otherwise the remembered active
  // flag.
  m_btnMode.DeleteBitmaps(TRUE);
  m_btnMode.LoadBitmaps(m_bRecordMode ? "RECORD" : "PLAY");
  ResetResourceModule();
  m_btnMode.SetButtonState(m_bRecordMode ? 1 : m_bActive);
  m_btnMode.Invalidate();
  m_btnMode.UpdateWindow();
}

void CWaveTrackState::LightModeButton(int on) {
  if (m_btnMode.m_hWnd && m_btnMode.GetButtonState() != (on ? 1 : 0)) m_btnMode.SetButtonState(on ? 1 : 0);
}

// The buttons report to the strip, their parent, which passes the click on to the form that holds
// the strip. A strip whose parent is not a CWaveTrack swallows the click.
BOOL CWaveTrackState::OnCommand(WPARAM wParam, LPARAM lParam) {
  auto* form = dynamic_cast<CWaveTrack*>(GetParent());
  switch (LOWORD(wParam)) {
    case IDC_TRACK_MUTE:
      if (form) form->SendNotification(SCTrack::kMute, m_btnMute.GetButtonState());
      return TRUE;
    case IDC_TRACK_SOLO:
      if (form) form->SendNotification(SCTrack::kSolo, m_btnSolo.GetButtonState());
      return TRUE;
    case IDC_TRACK_MODE:
      // Asks for the opposite of the current mode without changing m_bRecordMode. The strip
      // changes when the panel later calls SetRecordMode on the form.
      if (form) form->SendNotification(SCTrack::kRecordEnable, !m_bRecordMode);
      return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
  }
}

INT_PTR CWaveTrackState::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  return MCToolTipHitTest(this, point, info);
}

BOOL CWaveTrackState::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  // The message counts as handled only when a text was supplied; otherwise the base class gets its
  // turn.
  if (header && header->code == TTN_NEEDTEXT && MCToolTipNeedText(header, result)) return TRUE;
  return CWnd::OnNotify(wParam, lParam, result);
}

void CWaveTrackState::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  dc.DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
  r.DeflateRect(2, 2);
  dc.FillSolidRect(&r, RGB(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Track form.

const CSize CWaveTrack::s_szTrackSize(158, 45);

CWaveTrack::CWaveTrack(CWnd* parent, const CRect& rect, CWaveScrollView* area, ECWaveTrack* track, int number)
    : CFormView(IDD_WAVE_TRACK), m_nTrack(number), m_pArea(area), m_pTrack(track) {
  // Comes before Create because a track with an assigned number replaces m_nTrack, and Create
  // writes that number into the label.
  if (track) SetTrack(track);
  SetResourceModule("PlugIns\\Sonoscope.DLL");
  // The number makes the child id different for each row under the same parent.
  Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, parent, AFX_IDW_PANE_FIRST + 0x80 + number);
  ResetResourceModule();
}

// The clips belong to the form and go with it, so none of them may still be in the area's
// selection at this point.
CWaveTrack::~CWaveTrack() { RemoveWaves(); }

BOOL CWaveTrack::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        CCreateContext* context) {
  // The label, the strip and the dials all work on controls from the form's template, so nothing
  // below can run before the base class has created them.
  if (!CFormView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  EnableToolTips(TRUE);
  CString label;
  label.Format("Track %d", m_nTrack);
  SetDlgItemText(IDC_TRACK_NAME, label);
  SetResourceModule("PlugIns\\Sonoscope.DLL");
  for (UINT id2 : {(UINT)IDB_DIAL_VOLUME, (UINT)IDB_DIAL_PAN, (UINT)IDB_DIAL_FREQUENCY})
    MCImageMgr::GetImageMgr().AddImage(id2, 0xFF0000, 0x00FF00, 0x0000FF);
  m_state.SubclassTrackState(IDC_TRACK_STATE, this);
  // One line per dial: member, control, mode, image, indicator colour, sticky angle and starting
  // value. Volume starts at 1.0, pan and frequency at 0.0, and these stand until UpdateTrack
  // brings the engine's values.
  struct {
    MCDial& dial;
    UINT id;
    int mode;
    UINT image;
    COLORREF colour;
    int angle;
    double value;
  } dials[] = {
      {m_volume, IDC_TRACK_VOLUME, 0, IDB_DIAL_VOLUME, 0x00FF00, 360, 1.0},
      {m_pan, IDC_TRACK_PAN, 1, IDB_DIAL_PAN, 0xFF00FF, 180, 0.0},
      {m_frequency, IDC_TRACK_FREQUENCY, 1, IDB_DIAL_FREQUENCY, 0x00FFFF, 180, 0.0},
  };
  for (auto& d : dials) {
    if (!d.dial.SubclassDial(d.id, this, d.mode)) continue;
    d.dial.SetImageInfo(d.image, CRect(1, 1, 25, 25));
    d.dial.SetIndicator(2, d.colour);
    d.dial.SetStickyAngle(d.angle, 10);
    d.dial.SetValue(d.value);
    d.dial.SizeToContent();
  }
  ResetResourceModule();
  // A rectangle without width leaves the form at the size the base class gave it.
  if (rect.right > rect.left) MoveWindow(&rect, FALSE);
  return TRUE;
}

// A null track, or one whose number is unassigned, leaves m_nTrack alone. A row without a track
// therefore still knows which number to ask for in EnsureTrack.
void CWaveTrack::SetTrack(ECWaveTrack* track) {
  m_pTrack = track;
  if (track && TrackOf(track) < 2047) m_nTrack = TrackOf(track);
}

void CWaveTrack::SetSelected(int selected) {
  if ((selected ? 1 : 0) == m_bSelected) return;
  m_bSelected = selected ? 1 : 0;
  // The selection shows only in the edge that OnPaint draws, so a change needs a repaint; before
  // the window exists the flag alone is enough.
  if (m_hWnd) {
    Invalidate();
    UpdateWindow();
  }
}

void CWaveTrack::SetRecordMode(int mode) {
  if ((mode ? 1 : 0) == m_bRecordMode) return;
  m_bRecordMode = mode ? 1 : 0;
  m_state.SetRecordMode(m_bRecordMode);
}

// Copies the engine's settings to the controls. They are read here as plain values, not in the
// ten-thousandths that track states carry. Without engine data the controls keep what they show.
void CWaveTrack::UpdateTrack(ECWaveTrack* track) {
  auto* data = track ? dynamic_cast<DCsqTrack*>(track->GetData(0, 0)) : nullptr;
  if (!data) return;
  SetVolume(data->GetTrackGain());
  SetPan(data->GetTrackPan());
  // Frequency exists only on wave track data, so other kinds of track data leave that dial as it
  // is.
  if (auto* wave = dynamic_cast<DCsqWaveTrack*>(data)) SetFrequency(wave->GetTrackFrequency());
  SetMuted(data->IsMuted());
  SetSoloed(data->IsSoloed());
  SetActive(data->IsActive());
}

// Returns the row's track, creating it if needed, or null when there is no conductor or the number
// lies outside 1 to 2046. The last argument of GetTrack separates looking (0) from creating (1).
// If the highest track is 3 and this is row 6, tracks 4, 5 and 6 are made in that order.
ECWaveTrack* CWaveTrack::EnsureTrack() {
  ECConductor* conductor = m_pArea ? m_pArea->GetConductor() : nullptr;
  if (!conductor || m_nTrack < 1 || m_nTrack >= 2047) return nullptr;
  // Looked up each time: an undone insertion may have taken the track away.
  if (auto* track = dynamic_cast<ECWaveTrack*>(conductor->GetTrack(2, m_nTrack, 0))) return m_pTrack = track;
  // Tracks are numbered without gaps: the rows below this one get theirs too.
  for (int k = conductor->GetMaxTrackNumber(2) + 1; k <= m_nTrack; ++k)
    if (!conductor->GetTrack(2, k, 1)) return m_pTrack = nullptr;
  m_pTrack = dynamic_cast<ECWaveTrack*>(conductor->GetTrack(2, m_nTrack, 0));
  return m_pTrack;
}

int CWaveTrack::AddWave(const char* path, MCTime time, int ownStep) {
  // Both file checks come before anything is created, so a rejected file leaves the performance
  // and the undo list untouched.
  MD_DevFormat format{};
  if (!path || !CWaveFile::FileFormat(path, format)) {
    CString format, text;
    format.LoadString(IDS_WAVE_OPEN_ERROR);
    text.Format(format, path ? path : "");
    AfxMessageBox(text, MB_OK);
    return 0;
  }
  // Format tag 1 is uncompressed PCM in the WAVE format; other encodings are refused.
  if (format.wFormatTag != 1) {
    CString text;
    text.LoadString(IDS_WAVE_NOT_PCM);
    AfxMessageBox(text, MB_OK);
    return 0;
  }
  ECPerformance* perf = m_pArea ? m_pArea->GetPerformance() : nullptr;
  CSequence* sequence = m_pArea ? m_pArea->GetSequence() : nullptr;
  if (!perf) return 0;
  CString name = path;
  auto* wave = new ECWave(name);
  wave->SetVoiceTrack(0, m_nTrack);
  // The time is converted in place, under the lock, so that SetTime and WaveEnd below both get the
  // normalised value.
  if (sequence) {
    ECPerformanceLock lock(sequence->GetPerformance());
    sequence->NormalizeTime(time);
  }
  wave->SetTime(&time);
  // The file's duration is in milliseconds and Clock takes seconds, so 2500 becomes 2.5.
  MCTime duration = Clock(CWaveFile::FileDuration(path) / 1000.0f);
  wave->SetDuration(&duration);
  // Opened before EnsureTrack so that any tracks and measures added for this wave are undone
  // together with it. With ownStep at 0 the caller provides the undo step and marks the document
  // as modified.
  if (ownStep) MCCommandMgr::BeginUndo(perf, "Add Wave");
  ECWaveTrack* track = EnsureTrack();
  if (track) {
    // The piece is lengthened before the wave goes in, so ProcessCommands finds it long enough
    // when it sees the add. The clip is not made here: ProcessCommands creates it from the
    // command.
    ExtendMeasures(perf, m_pArea->GetConductor(), WaveEnd(sequence, time, duration));
    auto* add = new CCAdd(wave, track, FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->Apply(perf);
  }
  if (ownStep) MCCommandMgr::EndUndo(perf);
  // Without a track the wave was never handed to a command, so it is still owned here. The undo
  // step has already been closed by then, on this path as on the successful one.
  if (!track) {
    delete wave;
    return 0;
  }
  if (ownStep && m_pArea->GetDoc()) m_pArea->GetDoc()->SetModifiedFlag(TRUE);
  return 1;
}

// Makes the box for a wave that is already in the performance; the wave itself is only referred
// to. The form's list owns the clip. Null comes back only for a null wave.
CSonoscope* CWaveTrack::AddWave(ECWave* wave) {
  if (!wave) return nullptr;
  auto* clip = new CSonoscope(m_pArea);
  clip->SetWave(wave);
  if (POSITION before = FindInsertPosition(wave))
    m_waves.InsertBefore(before, clip);
  else
    m_waves.AddTail(clip);
  // The box is computed last, since it reads the wave set above.
  clip->UpdateWaveRect(FALSE);
  return clip;
}

// Deletes the clip, so the caller must first take it out of the area's selection, as
// ProcessCommands does. A clip from another row is left alone.
void CWaveTrack::RemoveWave(CSonoscope* clip) {
  POSITION pos = m_waves.Find(clip);
  if (!pos) return;
  m_waves.RemoveAt(pos);
  delete clip;
}

void CWaveTrack::RemoveWaves() {
  while (!m_waves.IsEmpty()) delete static_cast<CSonoscope*>(m_waves.RemoveTail());
}

// Finds the first clip that starts later than the wave; null means append. Equal starts do not
// count as later, so with clips at 1, 3 and 5 a new wave at 3 goes between 3 and 5, after the one
// already there.
POSITION CWaveTrack::FindInsertPosition(ECWave* wave) {
  for (POSITION pos = m_waves.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* clip = static_cast<CSonoscope*>(m_waves.GetNext(pos));
    if (clip->GetWave() && *clip->GetWave()->GetTime() > *wave->GetTime()) return at;
  }
  return nullptr;
}

CSonoscope* CWaveTrack::FindWave(ECWave* wave) {
  for (POSITION pos = m_waves.GetHeadPosition(); pos;) {
    auto* clip = static_cast<CSonoscope*>(m_waves.GetNext(pos));
    if (clip->GetWave() == wave) return clip;
  }
  return nullptr;
}

// Sends a button's change to the performance as a track state. The track is made first if the row
// has none, because the state refers to it by number. The active document is preferred over the
// area's own.
void CWaveTrack::SendNotification(int code, int value) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc && m_pArea) doc = m_pArea->GetDoc();
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  if (!perf || !EnsureTrack()) return;
  auto* state = new SCTrack(code);
  state->SetTrack(m_nTrack);
  state->SetTrackType(2);
  state->SetValue(value);
  state->SetSynchronous(1);
  state->Apply(perf);
  // Arming a track for recording is not treated as a change to the document; mute and solo are.
  if (code != SCTrack::kRecordEnable) doc->SetModifiedFlag(TRUE);
}

BOOL CWaveTrack::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // The range test and the choice below rely on the three dial ids being consecutive: an id in the
  // range that is neither volume nor pan is taken as frequency.
  if ((code == 12416 || code == 12417) && id >= IDC_TRACK_VOLUME && id <= IDC_TRACK_FREQUENCY) {
    MCDial& dial = id == IDC_TRACK_VOLUME ? m_volume : id == IDC_TRACK_PAN ? m_pan : m_frequency;
    // Read first: a track made now fills the form from its engine data.
    const int value = (int)(dial.GetValue() * 10000);
    ECPerformance* perf = m_pArea ? m_pArea->GetPerformance() : nullptr;
    if (!perf || !EnsureTrack()) return TRUE;
    // The value travels as an integer in ten-thousandths: a dial at 0.5 sends 5000, one at -0.25
    // sends -2500, and finer digits are cut off. OnUpdateTrackState divides by the same factor, so
    // the two must change together.
    auto* state = new SCTrack(id == IDC_TRACK_VOLUME ? SCTrack::kGain
                              : id == IDC_TRACK_PAN  ? SCTrack::kPan
                                                     : SCTrack::kFrequency);
    state->SetTrack(m_nTrack);
    state->SetTrackType(2);
    state->SetValue(value);
    state->Apply(perf);
    if (MCOpusDoc* doc = m_pArea->GetDoc()) doc->SetModifiedFlag(TRUE);
    return TRUE;
  }
  return CFormView::OnCommand(wParam, lParam);
}

BOOL CWaveTrack::OnToolTipNotify(UINT, NMHDR* header, LRESULT* result) { return MCToolTipNeedText(header, result); }

INT_PTR CWaveTrack::OnToolHitTest(CPoint point, TOOLINFO* info) const { return MCToolTipHitTest(this, point, info); }

BOOL CWaveTrack::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->code == TTN_NEEDTEXT && OnToolTipNotify(0, header, result)) return TRUE;
  return CFormView::OnNotify(wParam, lParam, result);
}

BOOL CWaveTrack::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  // TRUE tells Windows the background is done; OnPaint then adds only the edge.
  return TRUE;
}

void CWaveTrack::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  dc.DrawEdge(&r, m_bSelected ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

// Selects the row's track through the performance, with a different selection code when Ctrl is
// held. The track is only looked up, not created, so a click on a row without one does nothing.
void CWaveTrack::OnLButtonDown(UINT flags, CPoint) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  ECWaveTrack* track = m_pArea && m_pArea->GetConductor()
                           ? dynamic_cast<ECWaveTrack*>(m_pArea->GetConductor()->GetTrack(2, m_nTrack, 0))
                           : nullptr;
  if (!doc || !track) return;
  (new SCSelection((flags & MK_CONTROL) ? 1702 : 1701, track))->Apply(doc->GetBaseEvent());
}

// ---------------------------------------------------------------------------
// Track panel.

CWavePanelView::~CWavePanelView() = default;

void CWavePanelView::InitView(MCOpusDoc* doc, CWaveWnd* frame) {
  m_pFrame = frame;
  m_pDoc = doc;
  m_pPerf = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerf ? m_pPerf->GetConductor() : nullptr;
  // The slot test keeps the handler from being registered twice if InitView is called again. The
  // handler receives the slot's address, not the view's, so that OnDestroy can cut the link.
  if (m_pPerf && !m_pSlot) {
    HandlerSlots().slots.push_back(std::make_unique<CWavePanelView*>(this));
    m_pSlot = HandlerSlots().slots.back().get();
    m_pPerf->AddCommandHandler(&CWavePanelView::_OnCommand, m_pSlot);
  }
}

void CWavePanelView::OnDestroy() {
  // The handler outlives the view: it finds an empty slot from now on.
  if (m_pSlot) *m_pSlot = nullptr;
  ClearAllTracks();
  for (CWaveTrack* form : m_forms) {
    if (form->m_hWnd) form->DestroyWindow();
    delete form;
  }
  m_forms.clear();
  CView::OnDestroy();
}

void CWavePanelView::PostNcDestroy() { CView::PostNcDestroy(); }

// Rows count from 1 while the vector counts from 0. Numbers without a row, such as the -1 used for
// a missing track, give null, so callers have to test the result.
CWaveTrack* CWavePanelView::GetTrack(int n) {
  if (n < 1 || n > (int)m_forms.size()) return nullptr;
  return m_forms[n - 1];
}

CWaveTrack* CWavePanelView::FindTrack(ECWave* wave) {
  for (CWaveTrack* form : m_forms)
    if (form->FindWave(wave)) return form;
  return nullptr;
}

CSonoscope* CWavePanelView::FindView(ECWave* wave) {
  for (CWaveTrack* form : m_forms)
    if (CSonoscope* clip = form->FindWave(wave)) return clip;
  return nullptr;
}

// A count below 1 means none was saved, and the recommended count is used instead. With nothing
// saved, a recommendation of 8 and 11 wave tracks in the piece, the result is 11.
int CWavePanelView::GetMinTracks(int n) {
  if (!m_pDoc || !m_pPerf) return n;
  if (n < 1) n = std::max(1, LoadIntPreference(SONOSCOPE_WAVE_SECTION, "Recommended Track Count", 8));
  // Opening a view only looks: every wave track gets a row, none is removed.
  const int highest = m_pConductor ? m_pConductor->GetMaxTrackNumber(2) : 0;
  return std::max(n, highest);
}

// Adds the rows that are missing up to n; existing forms are kept even when n is smaller. A row
// may have no track yet, in which case its form gets null and its number.
void CWavePanelView::SetTrackCount(int n) {
  m_nTrackCount = n;
  const int height = m_pArea ? m_pArea->GetRulerHeight() : 15;
  for (int i = (int)m_forms.size(); i < n; ++i) {
    auto* track = m_pConductor ? dynamic_cast<ECWaveTrack*>(m_pConductor->GetTrack(2, i + 1, 0)) : nullptr;
    // With a ruler of 15, rows of 45 and no scrolling, the third row (i = 2) runs from 105 to 150.
    // PlaceForms uses the same formula and has to stay in step with it.
    const CRect r(0, height + CWaveTrack::s_szTrackSize.cy * i - m_nScrollY, CWaveTrack::s_szTrackSize.cx,
                  height + CWaveTrack::s_szTrackSize.cy * (i + 1) - m_nScrollY);
    m_forms.push_back(new CWaveTrack(this, r, m_pArea, track, i + 1));
  }
  if (m_pArea) m_pArea->SetTrackCount(n);
}

void CWavePanelView::PlaceForms() {
  const int height = m_pArea ? m_pArea->GetRulerHeight() : 15;
  const CSize size = CWaveTrack::s_szTrackSize;
  for (size_t i = 0; i < m_forms.size(); ++i)
    if (m_forms[i]->m_hWnd) m_forms[i]->MoveWindow(0, height + size.cy * (int)i - m_nScrollY, size.cx, size.cy, TRUE);
}

// A positive delta moves the rows up. It is applied without limits and returned unchanged.
int CWavePanelView::ScrollTracks(int delta) {
  m_nScrollY += delta;
  PlaceForms();
  Invalidate();
  return delta;
}

void CWavePanelView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  // The rows must exist before UpdateDocument, which passes over tracks that have no form.
  if (m_forms.empty()) SetTrackCount(GetMinTracks(LoadIntPreference(SONOSCOPE_WAVE_SECTION, "Track Count", -1)));
  UpdateDocument();
}

// Fills the rows from the performance: tracks are collected as event type 71, and the waves under
// each as type 70. It adds what is missing and removes nothing, so it can be repeated; after
// tracks have been renumbered, the rows must be cleared first.
void CWavePanelView::UpdateDocument() {
  if (!m_pDoc || !m_pConductor) {
    ClearAllTracks();
    return;
  }
  ACFindEvents tracks;
  tracks.AddEvtType(71);
  tracks.Apply(m_pConductor);
  for (POSITION pos = tracks.GetEvents().GetHeadPosition(); pos;) {
    auto* track = dynamic_cast<ECWaveTrack*>(tracks.GetEvents().GetNext(pos));
    CWaveTrack* form = track ? GetTrack(m_pConductor->GetTrackNumber(2, track)) : nullptr;
    if (!form) continue;
    form->SetTrack(track);
    form->UpdateTrack(track);
    ACFindEvents waves;
    waves.AddEvtType(70);
    waves.Apply(track);
    for (POSITION w = waves.GetEvents().GetHeadPosition(); w;) {
      auto* wave = dynamic_cast<ECWave*>(waves.GetEvents().GetNext(w));
      // A wave that already has a clip in this row is skipped, which prevents duplicates when the
      // method runs again.
      if (!wave || form->FindWave(wave)) continue;
      if (!form->AddWave(wave)) {
        CString format, text;
        format.LoadString(IDS_WAVE_NOT_FOUND);
        text.Format(format, (const char*)wave->GetFileName());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
      }
    }
  }
  if (m_pArea && m_pArea->m_hWnd) {
    m_pArea->SetNeedsDraw(TRUE);
    m_pArea->Invalidate(FALSE);
    m_pArea->UpdateWindow();
  }
}

// The selection holds pointers to the clips, so it is emptied before they are deleted. The forms
// themselves stay.
void CWavePanelView::ClearAllTracks() {
  if (m_pArea) m_pArea->GetSelection().RemoveAll();
  for (CWaveTrack* form : m_forms) form->RemoveWaves();
}

BOOL CWavePanelView::OnEraseBkgnd(CDC* dc) {
  if (!m_pArea) return TRUE;
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void CWavePanelView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  PlaceForms();
}

int CWavePanelView::_OnCommand(ECBase*, int phase, void* commands, void* user) {
  // Reads the view through its slot, which holds null once the view is destroyed; the call then
  // returns 1 without touching a view.
  CWavePanelView* view = user ? *static_cast<CWavePanelView**>(user) : nullptr;
  if (phase == 0) return 1;
  if (phase != 1) return -1;
  if (!view || !commands) return 1;
  return view->ProcessCommands(static_cast<MCCommandList*>(commands));
}

// Goes through a finished batch and brings the clips in line with it. Adds, edits, moves in time
// and removals are handled one by one; track changes are only noted and dealt with after the loop,
// when the whole batch has been seen.
int CWavePanelView::ProcessCommands(MCCommandList* commands) {
  CSequence* sequence = m_pDoc ? m_pDoc->GetSequence() : nullptr;
  bool timeEdited = false, tracksChanged = false;
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    switch (command->GetCommandId()) {
      case 11:
      case 42:
        // Tracks added or removed renumber the later ones with their clips.
        tracksChanged = true;
        break;
      case 0:
        if (auto* add = dynamic_cast<CCAdd*>(command)) {
          MCEventList added;
          add->GetAddEvents(added);
          for (POSITION p = added.GetHeadPosition(); p;) {
            auto* wave = dynamic_cast<ECWave*>((ECBase*)added.GetNext(p));
            if (!wave) continue;
            CWaveTrack* form = GetTrack(TrackOf(wave));
            // A wave that already has its clip, or whose track has no row, needs nothing here.
            if (!form || form->FindWave(wave)) continue;
            // A clip added past the end (pasted, or by another view) grows the
            // piece; an insertion here has grown it already.
            ExtendMeasures(m_pPerf, m_pConductor, WaveEnd(sequence, *wave->GetTime(), *wave->GetDuration()));
            if (!form->AddWave(wave)) {
              CString text;
              text.LoadString(IDS_WAVE_NOT_INSERTED);
              AfxMessageBox(text, MB_ICONEXCLAMATION);
            }
          }
        }
        break;
      case 21:
        if (auto* edit = dynamic_cast<CCEdit*>(command)) {
          MCEventList edited;
          edit->GetEditEvents(edited);
          for (POSITION p = edited.GetHeadPosition(); p;) {
            auto* wave = dynamic_cast<ECWave*>((ECBase*)edited.GetNext(p));
            CWaveTrack* from = wave ? FindTrack(wave) : nullptr;
            if (!from) continue;
            const int to = TrackOf(wave);
            // Only a change of track matters in this case; a wave still in its own row keeps its
            // clip.
            if (from->GetTrackNum() == to) continue;
            CSonoscope* old = from->FindWave(wave);
            // The old clip is deleted and a new one made in the target row, so the selection is
            // read first, taken off the old clip while it still exists, and then given to the new
            // one. If the target has no row, the wave is left without a clip.
            const int selected = old->IsSelected();
            if (selected && m_pArea) m_pArea->SelectWave(old, FALSE, FALSE, FALSE);
            from->RemoveWave(old);
            CWaveTrack* target = GetTrack(to);
            CSonoscope* clip = target ? target->AddWave(wave) : nullptr;
            if (clip && selected && m_pArea) m_pArea->SelectWave(clip, TRUE, TRUE, FALSE);
          }
        }
        break;
      case 29:
        if (auto* edit = dynamic_cast<CCEditTime*>(command)) {
          for (POSITION p = edit->GetEditList().GetHeadPosition(); p;) {
            auto* item = static_cast<CCEditTimeItem*>(edit->GetEditList().GetNext(p));
            auto* wave = item ? dynamic_cast<ECWave*>(item->GetEvent()) : nullptr;
            if (!wave) continue;
            timeEdited = true;
            if (CWaveTrack* form = GetTrack(TrackOf(wave)))
              if (CSonoscope* clip = form->FindWave(wave)) clip->UpdateWaveRect(FALSE);
            // A wave moved or stretched past the end lengthens the piece, just as an added one
            // does.
            ExtendMeasures(m_pPerf, m_pConductor, WaveEnd(sequence, *wave->GetTime(), *wave->GetDuration()));
          }
        }
        break;
      case 36:
      case 40:
        if (auto* remove = dynamic_cast<CCRemove*>(command)) {
          MCEventList removed;
          remove->GetRemoveEvents(removed);
          for (POSITION p = removed.GetHeadPosition(); p;) {
            auto* wave = dynamic_cast<ECWave*>((ECBase*)removed.GetNext(p));
            if (!wave) continue;
            // Looks for the wave itself in each row, so the result does not depend on the track
            // number the wave carries now.
            for (CWaveTrack* form : m_forms)
              if (CSonoscope* clip = form->FindWave(wave)) {
                if (m_pArea) m_pArea->SelectWave(clip, FALSE, FALSE, FALSE);
                form->RemoveWave(clip);
              }
          }
        }
        break;
      default: break;
    }
  }
  // Clips whose element left its row (a track removed or inserted before it
  // renumbers the later ones) or the performance: the rows are filled again,
  // the selection kept.
  bool stale = false;
  if (tracksChanged)
    for (CWaveTrack* form : m_forms)
      for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos && !stale;) {
        ECWave* wave = static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos))->GetWave();
        // If track 2 is removed, a wave from row 3 now says 2 while its clip still sits in row 3,
        // which makes it stale. A wave without parents is no longer in the performance. The loop
        // stops at the first hit, so a later match cannot reset the flag.
        stale = !wave || TrackOf(wave) != form->GetTrackNum() || wave->GetParents().IsEmpty();
      }
  if (stale) {
    // Waves are remembered instead of clips, because the clips are about to be deleted and
    // replaced by new ones.
    std::vector<ECWave*> selected;
    if (m_pArea)
      for (POSITION pos = m_pArea->GetSelection().GetHeadPosition(); pos;)
        selected.push_back(static_cast<CSonoscope*>(m_pArea->GetSelection().GetNext(pos))->GetWave());
    ClearAllTracks();
    // Missing rows are added before the refill, since UpdateDocument skips tracks without a form.
    if (m_pConductor && m_pConductor->GetMaxTrackNumber(2) > (int)m_forms.size())
      SetTrackCount(m_pConductor->GetMaxTrackNumber(2));
    // Rows whose track has gone must not keep the old pointer; UpdateDocument links only those
    // that still have a track.
    for (CWaveTrack* form : m_forms) form->SetTrack(nullptr);
    UpdateDocument();
    if (m_pArea) {
      // A wave that is no longer in any row has no clip to find and drops out of the selection.
      for (ECWave* wave : selected)
        if (CSonoscope* clip = FindView(wave)) m_pArea->SelectWave(clip, TRUE, FALSE, FALSE);
      m_pArea->UpdateStartStop();
    }
  } else if (tracksChanged && m_pConductor && m_pConductor->GetMaxTrackNumber(2) > (int)m_forms.size()) {
    // Tracks were added but all clips still fit their rows, so new rows at the end are enough.
    SetTrackCount(m_pConductor->GetMaxTrackNumber(2));
  }
  if (timeEdited && m_pArea) m_pArea->UpdateStartStop();
  return 1;
}

void CWavePanelView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  // The hint carries the state code and the object carries the state itself. The cast checks
  // nothing, so whoever sends an update here must pass an SCBase or null.
  auto* state = reinterpret_cast<SCBase*>(object);
  const int code = (int)hint;
  if (!state) return;
  if (code == 500) {
    // Measures, meters and tempi move clips in clock time: lay them out again.
    if (m_pArea) {
      // The range is renewed before the boxes are computed, and the whole area is redrawn once
      // they are all in place.
      m_pArea->SetRange();
      for (CWaveTrack* form : m_forms)
        for (POSITION pos = form->GetWaveList().GetHeadPosition(); pos;)
          static_cast<CSonoscope*>(form->GetWaveList().GetNext(pos))->UpdateWaveRect(FALSE);
      if (m_pArea->m_hWnd) {
        m_pArea->SetNeedsDraw(TRUE);
        m_pArea->Invalidate(FALSE);
      }
    }
    return;
  }
  if (code == 1303) {
    ClearAllTracks();
    return;
  }
  if (code >= 1700 && code <= 1704) {
    auto* selection = dynamic_cast<SCSelection*>(state);
    if (!selection || !m_pArea) return;
    // List 3 holds what was deselected and list 2 what was selected. Taking 3 first means a wave
    // found in both ends up selected. SelectWave is called only where the clip's state differs.
    for (int which : {3, 2}) {
      auto* list = selection->GetEvents(which);
      if (!list) continue;
      for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* wave = dynamic_cast<ECWave*>(list->GetNext(pos));
        if (!wave) continue;
        if (CSonoscope* clip = FindView(wave))
          if ((clip->IsSelected() != 0) != (which == 2)) m_pArea->SelectWave(clip, which == 2, FALSE, FALSE);
      }
    }
    return;
  }
  if ((code >= 3400 && code <= 3404) || code == 3406 || code == 3407) {
    if (auto* track = dynamic_cast<SCTrack*>(state)) OnUpdateTrackState(code, track);
    return;
  }
  if (code == SCWaveInfo::kWaveRecorded)
    if (auto* info = dynamic_cast<SCWaveInfo*>(state)) OnUpdateWaveInfo(info);
}

void CWavePanelView::OnUpdateTrackState(int code, SCTrack* state) {
  // Other track types have numbers of their own, which would otherwise reach the wrong row.
  if (state->GetTrackType() != 2) return;
  CWaveTrack* form = GetTrack(state->GetTrack());
  const int value = state->GetValue();
  switch (code) {
    case 3400:
      if (form) form->SetMuted(value);
      break;
    case 3401:
      if (form) form->SetSoloed(value);
      break;
    case 3403:
    case 3404:
      // These two codes carry lists of track numbers instead of one track and value. The on list
      // is applied first, so a track in both lists ends up off. Code 3403 sets the active light,
      // 3404 the record mode.
      for (int on : {1, 0}) {
        auto& list = on ? state->GetOnList() : state->GetOffList();
        for (POSITION pos = list.GetHeadPosition(); pos;)
          if (CWaveTrack* f = GetTrack(list.GetNext(pos))) {
            if (code == 3403)
              f->SetActive(on);
            else
              f->SetRecordMode(on);
          }
      }
      break;
    case 3406:
      // Turns ten-thousandths back into the dial's value: 5000 becomes 0.5.
      if (form) form->SetVolume(value / 10000.0);
      break;
    case 3407:
      if (form) form->SetPan(value / 10000.0);
      break;
    default: break;
  }
}

namespace {

// Copies a file's bytes to a new file; 0 and errno on failure.
int CopyFile(const char* from, const char* to) {
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  // O_EXCL makes the call fail if the name already exists, so a copy cannot overwrite another
  // file.
  const int out = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    // Closing may change errno, and the caller needs the reason the open failed.
    const int e = errno;
    ::close(in);
    errno = e;
    return 0;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal has not failed and is simply repeated; the write below does
      // the same.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may accept fewer bytes than asked. If 65536 were read and 40000 written, the next
    // turn writes the remaining 25536 from offset 40000.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer + done, (size_t)(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The data is forced to disk before success is reported, because KeepRecording then deletes the
  // original.
  if (ok && ::fsync(out) != 0) ok = false;
  // Kept because the calls that follow can overwrite the error left by a failed read, write or
  // sync.
  const int e = errno;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(to);
    errno = e;
  }
  return ok ? 1 : 0;
}

// Puts the recording at target by a rename (a copy beside the target first
// when the two are on different file systems); the recording goes only once
// the target holds it. 1, or 0 with errno.
int KeepRecording(const char* source, const char* target) {
  struct stat a, b;
  if (::stat(source, &a) == 0 && ::stat(target, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return 1;  // the target is the recording itself
  // On one file system this replaces an existing target in a single step and moves no data.
  if (::rename(source, target) == 0) return 1;
  // Only a move between file systems can be solved by copying; other errors go back to the caller
  // with the recording still in place.
  if (errno != EXDEV) return 0;
  // The temporary name lies in the target's directory, so the last rename stays on one file
  // system. Until then an existing target is untouched, and a failed copy does not leave it half
  // written.
  std::string beside = std::string(target) + ".partXXXXXX";
  const int fd = ::mkstemp(beside.data());
  if (fd < 0) return 0;
  ::close(fd);
  ::unlink(beside.c_str());
  if (!CopyFile(source, beside.c_str())) return 0;
  if (::rename(beside.c_str(), target) != 0) {
    const int e = errno;
    ::unlink(beside.c_str());
    errno = e;
    return 0;
  }
  ::unlink(source);
  return 1;
}

}  // namespace

void CWavePanelView::OnUpdateWaveInfo(SCWaveInfo* info) {
  // Asks where to keep a finished recording, moves it there and inserts it as a wave on the track
  // it was recorded on. A state without a file name is ignored.
  const CString source = info->GetFilename();
  if (source.IsEmpty()) return;
  CString target = source;
  MCWaveSaveDlg dialog;
  // Cancelling the dialog discards the recording: its file is deleted. After a confirmed save,
  // target holds the chosen path.
  if (!dialog.DoSave(target)) {
    ::unlink(source);
    return;
  }
  // If the file cannot be moved, the recording stays where it is, and the message gives the wanted
  // path, the reason and the present location.
  if (!KeepRecording(source, target)) {
    CString format, text;
    format.LoadString(IDS_WAVE_KEEP_FAILED);
    text.Format(format, (const char*)target, strerror(errno), (const char*)source);
    AfxMessageBox(text, MB_ICONEXCLAMATION);
    return;
  }
  // The row is found through the owner of the engine data and that track's current number. If any
  // link is missing the number is -1, no form matches, and the saved file stays on disk without a
  // clip.
  DCsqWaveTrack* data = info->GetTrack();
  auto* track = data ? dynamic_cast<ECWaveTrack*>(data->GetOwner()) : nullptr;
  const int number = track && m_pConductor ? m_pConductor->GetTrackNumber(2, track) : -1;
  if (CWaveTrack* form = GetTrack(number)) form->AddWave(target, info->GetTime());
}
