// The master strip: master volume, the speed scale with its presets, the
// tempo field, MIDI thru and the MIDI-in lamp.
#include <math.h>
#include <stdlib.h>

#include "MixerCommon.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "mixer/CMixerWnd.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/SCSequence.h"

using namespace mixerdetail;

namespace {

// This is log10 4. Adding it moves the logarithm of a speed from -0.602..0.602 to 0..1.204, which
// kPositionPerLog stretches to 0..100. Speed 2 gives (0.30103 + 0.60206) * 83.048 = 75.
const double kLog4 = 0.60205999133;
const double kPositionPerLog = 83.04820237190299;  // 50 / log10 4
const double kLogPerPosition = 0.0120411998266;    // log10 4 / 50

}  // namespace

// Speed 0.25..4 on a logarithmic scale: 0 quarter, 50 normal, 100 four times.
int MixerSpeedToPosition(double speed) {
  // Only NaN differs from itself. It would slip through both limits below and leave lround without
  // a defined result, so it counts as normal speed, position 50.
  if (!(speed == speed)) speed = 1;
  // This limit also catches 0 and negative speeds, for which log10 has no finite value.
  if (speed < 0.25) speed = 0.25;
  if (speed > 4) speed = 4;
  return (int)lround((log10(speed) + kLog4) * kPositionPerLog);
}

// Position 50 gives exactly 1 (10 to the power 0).
double MixerPositionToSpeed(int position) { return pow(10.0, (position - 50) * kLogPerPosition); }

// The typed text must be a whole positive number: nothing but blanks may
// follow it. A tempo in force that is missing or 0 gives no speed.
BOOL MixerTypedSpeed(const char* text, double tempoInForce, double* speed) {
  // Written as a negated comparison so that NaN is refused along with 0 and negative tempos.
  if (!text || !(tempoInForce > 0) || !isfinite(tempoInForce)) return FALSE;
  char* end = nullptr;
  const double typed = strtod(text, &end);
  // strtod leaves end at the start when it finds no number, as with empty text.
  if (end == text) return FALSE;
  while (*end == ' ' || *end == '\t') ++end;
  // "120 " passes and "120x" does not. strtod also reads "inf" and "nan", so the value itself has
  // to be tested too.
  if (*end || !(typed > 0) || !isfinite(typed)) return FALSE;
  // The quotient is not limited to 0.25..4 here; MixerSpeedToPosition does that for the caller.
  // 120 typed against 96 gives 1.25.
  if (speed) *speed = typed / tempoInForce;
  return TRUE;
}

IMPLEMENT_DYNAMIC(CMasterArea, CFormView)

BEGIN_MESSAGE_MAP(CMasterArea, CFormView)
ON_WM_MOUSEACTIVATE()
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipNotify)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

CMasterArea::CMasterArea(CMixerWnd* mixer)
    : CFormView(IDD_MIXER_MASTER_MINI + (UINT)CMixerWnd::GetMixerMode()), m_pMixer(mixer) {}

// The view frees itself once its window is gone. An owner calls DestroyWindow and then drops the
// pointer, as CMixerWnd::UpdateLayout does; a delete on top would free it twice.
void CMasterArea::PostNcDestroy() { delete this; }

// Builds the controls for the layout that was in force when the constructor chose the template. A
// change of layout therefore needs a new CMasterArea, not a second call.
BOOL CMasterArea::CreateArea(CWnd* parent) {
  if (!CFormView::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, AFX_IDW_PANE_FIRST + 1,
                         nullptr))
    return FALSE;
  CRect r;
  GetWindowRect(&r);
  // CMixerWnd::FloatWidthFor adds this shared size into the width of a floating bar, so it has to
  // be fresh before widths are worked out for a new layout.
  CMixerWnd::s_sizeMaster = r.Size();
  EnableToolTips(TRUE);
  const bool mini = CMixerWnd::GetMixerMode() == 0;
  if (mini) {
    LoadImage(IDB_MIXER_MINI_FADER);
    LoadImage(IDB_MIXER_MINI_THUMB);
    m_volume.SubclassSlider(IDC_MIXER_VOLUME, this, 1);
    m_volume.SetImageInfo(IDB_MIXER_MINI_FADER, IDB_MIXER_MINI_THUMB, CRect(0, 1, 60, 15), CPoint(4, 7));
  } else {
    LoadImage(IDB_MIXER_MASTER_FADER);
    LoadImage(IDB_MIXER_MASTER_THUMB);
    m_volume.SubclassSlider(IDC_MIXER_VOLUME, this, 0);
    m_volume.SetImageInfo(IDB_MIXER_MASTER_FADER, IDB_MIXER_MASTER_THUMB, CRect(1, 0, 19, 72), CPoint(9, 4));
  }
  m_volume.SizeToContent();
  LoadImage(IDB_MIXER_SPEED);
  LoadImage(IDB_MIXER_SPEED_THUMB);
  m_speed.SubclassSlider(IDC_MIXER_SPEED, this, 1);
  m_speed.SetImageInfo(IDB_MIXER_SPEED, IDB_MIXER_SPEED_THUMB, CRect(0, 1, 80, 17), CPoint(4, 8));
  m_speed.SizeToContent();
  m_tempo.SubclassStaticEdit(IDC_MIXER_TEMPO, this);
  if (GetDlgItem(IDC_MIXER_METER)) {
    m_meter.SubclassMeter(IDC_MIXER_METER, this);
    // The master's meter keeps pictures of its own.
    m_meter.SetFlags(0);
    // The two factors feed CMeter::SetLevel, where the new level is decay * old level + attack *
    // input. CheckedFactor turns a stored value outside 0..1 into 0.75.
    m_meter.SetFactors(CMixerWnd::CheckedFactor(LoadFloatPreference("Components\\Mixer", "Attack", 0.75f)),
                       CMixerWnd::CheckedFactor(LoadFloatPreference("Components\\Mixer", "Decay", 0.75f)));
  }
  // The mini layout has no presets, thru button or lamp. Their members then have no window, which
  // is why SetMidiInLamp tests m_hWnd first.
  if (!mini) {
    for (int i = 0; i < 5; ++i) {
      // The five ids must stay consecutive: OnCommand works out the speed from the distance to
      // IDC_MIXER_QUARTER.
      m_presets[i].AutoLoad(IDC_MIXER_QUARTER + (UINT)i, this);
      m_presets[i].SetTransparentColor(0xFF0000);
      m_presets[i].SetButtonStyle(MCStateButton::kPush);
      m_presets[i].SetButtonMode(4);
      m_presets[i].SizeToContent();
    }
    m_thru.AutoLoad(IDC_MIXER_THRU, this, kFaceKey, kLightKey, kShadowKey);
    m_thru.SetButtonStyle(MCStateButton::kToggle);
    m_thru.SetButtonMode(0);
    CPortlane* portlane = CPortlane::s_pSharedPortlane;
    m_thru.SetButtonState(portlane && portlane->MidiThruEnabled() ? 1 : 0);
    m_lamp.AutoLoad(IDC_MIXER_LAMP, this, kFaceKey, kLightKey, kShadowKey);
    m_lamp.SetButtonStyle(MCStateButton::kStatic);
    m_lamp.SetButtonMode(4);
  }
  // With a document open, CMixerWnd::UpdateTracks fills in volume and speed from the sequence
  // instead.
  if (!MCOpusDoc::GetActiveDoc()) {
    SetMasterVolume(1);
    SetSpeed(1);
  }
  SetTempo(0);
  return TRUE;
}

// The vertical fader's top is full volume; the horizontal one's right end.
float CMasterArea::GetMasterVolume() const {
  const double v = m_volume.GetValue();
  return (float)(m_volume.GetMode() == 0 ? 1.0 - v : v);
}

// Takes a plain 0..1 volume whatever way the fader lies: 0.8 puts an upright fader at 0.2. It
// calls no SendMasterState, so the engine is not told.
void CMasterArea::SetMasterVolume(float volume) {
  double v = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  m_volume.SetValue(m_volume.GetMode() == 0 ? 1.0 - v : v);
}

// The slider takes whole hundredths: speed 1.25 comes to 58.05, is rounded to 58 and set as 0.58.
void CMasterArea::SetSpeed(double speed) { m_speed.SetValue(MixerSpeedToPosition(speed) / 100.0); }

// Writable and shown with one decimal for a tempo above 0; else read-only
// and empty.
void CMasterArea::SetTempo(double tempo) {
  // Kept before the window test and at full precision, so that OnTempoEntered can put the field
  // back after text it cannot use. NaN and infinity become 0.
  m_dTempo = tempo > 0 && isfinite(tempo) ? tempo : 0;
  if (!m_tempo.m_hWnd) return;
  CString text;
  if (m_dTempo > 0) text.Format("%.1f", m_dTempo);
  m_tempo.SetWindowText(text);
  m_tempo.SetEditEnabled(m_dTempo > 0);
  m_tempo.SetReadOnly(m_dTempo > 0 ? FALSE : TRUE);
}

// The meaning of value depends on code: for kSpeed it is a scale position 0..100, turned into a
// factor here; otherwise it is a volume in percent. Without a bound document the control has moved
// but nothing is sent.
void CMasterArea::SendMasterState(int code, int value) {
  MCOpusDoc* doc = m_pMixer ? m_pMixer->GetDocument() : nullptr;
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  if (!performance) return;
  auto* state = new SCMaster(code);
  state->SetSynchronous(1);
  if (code == SCMaster::kSpeed)
    state->SetSpeed((float)MixerPositionToSpeed(value));
  else
    state->SetVolume(value);
  state->Apply(performance);
  if (MCOpusDoc* active = MCOpusDoc::GetActiveDoc()) active->SetModifiedFlag(TRUE);
}

void CMasterArea::SetMidiInLamp(int on) {
  if (!m_lamp.m_hWnd) return;
  // CMixerWnd::OnTrackTimer calls this again and again with the same value; leaving early spares a
  // repaint each time.
  if (m_lamp.GetButtonState() == (on ? 1 : 0)) return;
  m_lamp.SetButtonState(on ? 1 : 0);
  m_lamp.Invalidate(FALSE);
}

void CMasterArea::OnMasterState(long code, SCMaster* state) {
  // CMixerWnd::OnUpdate passes the result of a dynamic_cast, which is null for a state of another
  // type.
  if (!state) return;
  switch (code) {
    case SCMaster::kVolume:
      // Compared in whole percent, the unit OnCommand sends. A fader at 0.504 sends 50, and when
      // 50 comes back it stays where it is instead of jumping to 0.500.
      if ((int)lround(GetMasterVolume() * 100.0) != state->GetVolume()) SetMasterVolume(state->GetVolume() / 100.0f);
      break;
    case SCMaster::kSpeed: SetSpeed(state->GetSpeed()); break;
    case SCMaster::kBPM: SetTempo(state->GetBPM()); break;
    default: break;
  }
}

// The typed tempo against the tempo in force at the engine's position; text
// that gives no speed sends nothing and the field shows the tempo again.
void CMasterArea::OnTempoEntered() {
  CString text;
  m_tempo.GetWindowText(text);
  CSequence* sequence = m_pMixer ? m_pMixer->GetSequence() : nullptr;
  ECConductor* conductor = m_pMixer ? m_pMixer->GetConductor() : nullptr;
  // Stays 0 when there is no sequence, conductor or tempo, and MixerTypedSpeed then refuses the
  // text.
  double inForce = 0;
  if (sequence && conductor) {
    // An engine that never located stands at the start.
    MCTime now = sequence->GetSharedLocation();
    if (now == MCTime::TimeNull()) now = MCTime::TimeZero();
    // This is the tempo without the user speed, while the field shows it with the speed applied.
    // With a tempo of 100 at speed 1.5 the field reads 150.0, and typing 120 gives speed 1.2, not
    // 0.8.
    if (ECTempo* tempo = conductor->GetTempoAtTime(now)) inForce = tempo->GetTempo(1);
  }
  double speed = 0;
  if (!MixerTypedSpeed(text, inForce, &speed)) {
    SetTempo(m_dTempo);
    return;
  }
  // The speed sent is that of a whole position, so slider and engine agree. 500 typed against 100
  // asks for 5, is limited to 4 and becomes position 100.
  const int position = MixerSpeedToPosition(speed);
  m_speed.SetValue(position / 100.0);
  SendMasterState(SCMaster::kSpeed, position);
}

BOOL CMasterArea::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_MIXER_VOLUME:
      // Sent while the fader is being dragged as well as at the end, so the sound follows the
      // hand.
      if (code == MCSlider::kChanging || code == MCSlider::kChanged)
        SendMasterState(SCMaster::kVolume, (int)lround(GetMasterVolume() * 100.0));
      return TRUE;
    case IDC_MIXER_SPEED:
      if (code == MCSlider::kChanging || code == MCSlider::kChanged)
        SendMasterState(SCMaster::kSpeed, (int)lround(m_speed.GetValue() * 100.0));
      return TRUE;
    case IDC_MIXER_TEMPO:
      if (code == MCStaticEdit::kEnded) OnTempoEntered();
      return TRUE;
    case IDC_MIXER_QUARTER:
    case IDC_MIXER_QUARTER + 1:
    case IDC_MIXER_QUARTER + 2:
    case IDC_MIXER_QUARTER + 3:
    case IDC_MIXER_QUARTER + 4: {
      // The offsets 0 to 4 give the positions 0, 25, 50, 75 and 100, which are the speeds 1/4,
      // 1/2, 1, 2 and 4.
      const int position = (int)(id - IDC_MIXER_QUARTER) * 25;
      m_speed.SetValue(position / 100.0);
      SendMasterState(SCMaster::kSpeed, position);
      return TRUE;
    }
    case IDC_MIXER_THRU: {
      const int on = m_thru.GetButtonState() == 1 ? 1 : 0;
      if (CPortlane* portlane = CPortlane::s_pSharedPortlane) portlane->EnableMidiThru(on);
      // Saved even when there is no CPortlane object to switch.
      SaveIntPreference("Sequencer\\Midi\\Thru", "Enabled", on);
      return TRUE;
    }
    // A click lights the lamp by hand; the count in CMixerWnd::OnTrackTimer puts it out within two
    // ticks.
    case IDC_MIXER_LAMP: SetMidiInLamp(1); return TRUE;
    default: break;
  }
  return CFormView::OnCommand(wParam, lParam);
}

INT_PTR CMasterArea::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }
BOOL CMasterArea::OnToolTipNotify(UINT, NMHDR* pNMHDR, LRESULT* pResult) { return MCToolTipNeedText(pNMHDR, pResult); }

LRESULT CMasterArea::OnHelpHitTest(WPARAM, LPARAM) { return 136244; }
