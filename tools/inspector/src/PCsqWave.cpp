// The wave clip page: start, length and stop of the selected clips in the
// wave view's display mode, their file's path and format, and a Play button.
#include "inspector/PCsqWave.h"

#include "inspector/EnginePageIds.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/states/Preferences.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveFile.h"
#include "sequencer/CSequence.h"
#include "sequencer/MCSeqPreferences.h"

IMPLEMENT_DYNCREATE(PCsqWave, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqWave, PCsqPage)
ON_WM_DESTROY()
ON_CONTROL(MCTimeEdit::kChanged, IDC_WAVE_START, OnChangeStart)
ON_CONTROL(MCTimeEdit::kChanged, IDC_WAVE_STOP, OnChangeStop)
ON_BN_CLICKED(IDC_WAVE_PLAY, OnPlay)
ON_MESSAGE(PCsqWave::WM_WAVE_PLAY_ENDED, OnPlayEnded)
END_MESSAGE_MAP()

namespace {

const char kWaveViewSection[] = "\\PlugIns\\Views\\Wave View";

// What the end-of-play callback needs, owned by the play: the window to tell
// and the play's number. The page itself is never reached from the device
// layer's thread.
struct PlayTicket {
  HWND window;
  UINT serial;
};

MCTime Clock(float seconds) {
  MCTime time(seconds);
  time.SetMode(MCTime::kClock);
  return time;
}

}  // namespace

PCsqWave::PCsqWave() : PCsqPage(IDD_WAVE_PAGE, 5) {}

PCsqWave::~PCsqWave() = default;

ECWave* PCsqWave::WaveOf(ECBase* event) {
  return event && event->GetEventId() == 70 ? dynamic_cast<ECWave*>(event) : nullptr;
}

CString PCsqWave::FormatText(const CString& path) {
  CString text;
  MD_DevFormat format{};
  if (!path.IsEmpty() && CWaveFile::FileFormat(path, format)) CMDDevice::FillFormatString(&format, text);
  return text;
}

CSequence* PCsqWave::Sequence() { return m_pDocument ? m_pDocument->GetSequence() : nullptr; }

MCTime PCsqWave::ToClock(const MCTime& time) {
  MCTime clock(time);
  if (CSequence* sequence = Sequence()) {
    if (clock.GetMode() != MCTime::kClock) sequence->NormalizeTime(clock);
    sequence->ClockTime(clock);
  }
  return clock;
}

MCTime PCsqWave::ToMode(const MCTime& clock) {
  MCTime time(clock);
  if (m_nDisplayMode == kMusical) {
    if (CSequence* sequence = Sequence()) sequence->NormalizeTime(time);
  }
  return time;
}

MCTime PCsqWave::StopOf(const MCTime& start, const MCTime& duration) {
  // Added in clock time: the clip's length is seconds of sound, whatever the
  // tempo map does under it.
  MCTime stop = ToClock(start);
  stop += duration;
  return ToMode(stop);
}

void PCsqWave::SetFormats() {
  const bool clock = m_nDisplayMode == kClock;
  if (m_wndStart.m_hWnd) m_wndStart.SetTimeFormat(clock ? 4 : 1);
  if (m_wndStop.m_hWnd) m_wndStop.SetTimeFormat(clock ? 4 : 1);
  if (m_wndLength.m_hWnd) m_wndLength.SetTimeFormat(clock ? 4 : 5);
}

BOOL PCsqWave::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_nDisplayMode = LoadIntPreference(kWaveViewSection, "DisplayMode", 1) ? kClock : kMusical;
  const bool clock = m_nDisplayMode == kClock;
  m_wndStart.SubclassTimeEdit(IDC_WAVE_START, this, clock ? 4 : 1, MCSpinEdit::kShowSpin);
  m_wndLength.SubclassTimeEdit(IDC_WAVE_LENGTH, this, clock ? 4 : 5, 0);
  m_wndLength.SetReadOnly(TRUE);
  m_wndStop.SubclassTimeEdit(IDC_WAVE_STOP, this, clock ? 4 : 1, MCSpinEdit::kShowSpin);
  // The pictures are the library's own "WAVEPLAY": the program's transport
  // button already has pictures named after the caption "PLAY".
  if (m_wndPlay.SubclassDlgItem(IDC_WAVE_PLAY, this)) m_wndPlay.LoadBitmaps("WAVEPLAY");
  m_wndPlay.SetTransparentColor(0xFF0000);
  m_wndPlay.SetButtonStyle(MCStateButton::kToggle);
  m_wndPlay.SetButtonMode(MCStateButton::kModeEdge);
  m_wndPlay.SetDisabledState(2);
  return result;
}

void PCsqWave::PostNcDestroy() {
  m_wndPlay.DeleteBitmaps(1);
  PCsqPage::PostNcDestroy();
}

void PCsqWave::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  for (MCTimeEdit* edit : {&m_wndStart, &m_wndLength, &m_wndStop})
    if (edit->m_hWnd) edit->SetIndeterminate(FALSE);
  m_strPath.Empty();
  m_strFormat.Empty();
  m_start = m_length = m_stop = m_duration = MCTime::TimeZero();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  MCTime duration;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECWave* wave = WaveOf(events->GetNext(pos));
    if (!wave) continue;
    CString path = wave->GetFileName();
    if (m_states.Merge(kPath, m_strPath, path)) m_strPath.Empty();
    if (m_states.Get(kFormat) != MCFieldStates::kMixed) {
      CString text = FormatText(path);
      if (m_states.Merge(kFormat, m_strFormat, text)) m_strFormat.Empty();
    }
    const MCTime length = Clock(wave->GetDuration() ? wave->GetDuration()->GetSeconds() : 0.0f);
    const MCTime start = ToMode(ToClock(*wave->GetTime()));
    const MCTime stop = StopOf(start, length);
    MCTime shown = length;
    if (m_nDisplayMode == kMusical) {
      shown = stop;
      shown -= start;
    }
    m_states.Merge(kStart, m_start, start);
    m_states.Merge(kStop, m_stop, stop);
    // The length is compared as seconds of sound; its shown form follows.
    if (m_states.Get(kLength) == MCFieldStates::kUnset) m_length = shown;
    m_states.Merge(kLength, m_duration, length);
  }
}

void PCsqWave::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!IsInitialized() || !m_wndStart.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    if (m_states.Get(kStart) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_WAVE_START, m_start);
    if (m_states.Get(kStop) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_WAVE_STOP, m_stop);
    return;
  }
  m_bShowing = TRUE;
  SetDlgItemText(IDC_WAVE_PATH, m_strPath);
  SetDlgItemText(IDC_WAVE_FORMAT, m_strFormat);
  for (MCTimeEdit* edit : {&m_wndStart, &m_wndLength, &m_wndStop}) edit->SetIndeterminate(FALSE);
  DDX_MCTimeEdit(pDX, IDC_WAVE_START, m_start);
  DDX_MCTimeEdit(pDX, IDC_WAVE_LENGTH, m_length);
  DDX_MCTimeEdit(pDX, IDC_WAVE_STOP, m_stop);
  if (m_states.Get(kStart) == MCFieldStates::kMixed) m_wndStart.SetIndeterminate(TRUE);
  if (m_states.Get(kLength) == MCFieldStates::kMixed) m_wndLength.SetIndeterminate(TRUE);
  if (m_states.Get(kStop) == MCFieldStates::kMixed) m_wndStop.SetIndeterminate(TRUE);
  UpdatePlayButton();
  m_bShowing = FALSE;
}

BOOL PCsqWave::CanPlay() { return m_states.Get(kPath) == MCFieldStates::kUniform && !m_strPath.IsEmpty(); }

void PCsqWave::UpdatePlayButton() {
  // Only one file can be played: the clips must share it. A play in
  // progress keeps its button, so that it can be stopped.
  if (m_wndPlay.m_hWnd) m_wndPlay.EnableWindow(m_nPlayTag != 0 || CanPlay());
}

void PCsqWave::OnChangeStart() {
  if (m_bShowing) return;
  m_start = m_wndStart.GetTimeValue();
  if (m_states.Get(kLength) != MCFieldStates::kMixed) {
    m_stop = StopOf(m_start, m_duration);
    m_bShowing = TRUE;
    m_wndStop.SetIndeterminate(FALSE);
    m_wndStop.SetTimeValue(m_stop, TRUE);
    m_bShowing = FALSE;
    // The stop follows the start; it is not written.
    if (m_states.Get(kStop) == MCFieldStates::kMixed) m_states.Set(kStop, MCFieldStates::kUniform);
  }
  if (m_states.Get(kStop) == MCFieldStates::kChanged) m_states.Set(kStop, MCFieldStates::kUniform);
  OnFieldChanged(kStart);
}

void PCsqWave::OnChangeStop() {
  if (m_bShowing) return;
  m_stop = m_wndStop.GetTimeValue();
  if (m_states.Get(kLength) != MCFieldStates::kMixed) {
    // No clip starts before the piece.
    MCTime start = ToClock(m_stop);
    start -= m_duration;
    if (start.GetSeconds() < 0.0f) start = Clock(0.0f);
    m_start = ToMode(start);
    m_bShowing = TRUE;
    m_wndStart.SetIndeterminate(FALSE);
    m_wndStart.SetTimeValue(m_start, TRUE);
    m_bShowing = FALSE;
  }
  OnFieldChanged(kStop);
  OnFieldChanged(kStart);
}

void PCsqWave::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECWave* wave = WaveOf(event);
  if (!wave) return;
  PCsqPage::UpdateEvent(event, commands);
  MCTime start;
  if (m_states.Get(kStop) == MCFieldStates::kChanged) {
    // Each clip ends at the stop: its own length decides its start.
    start = ToClock(m_stop);
    start -= Clock(wave->GetDuration() ? wave->GetDuration()->GetSeconds() : 0.0f);
    if (start.GetSeconds() < 0.0f) start = Clock(0.0f);
  } else if (m_states.Get(kStart) == MCFieldStates::kChanged) {
    start = m_start;
  } else {
    return;
  }
  if (CSequence* sequence = Sequence()) sequence->NormalizeTime(start);
  auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
  if (command) command->EditTime(event, &start);
}

void PCsqWave::OnUpdate(LPARAM code, CObject*) {
  if (!IsInitialized() || (code != 1911 && code != 1912)) return;
  const int mode = code == 1911 ? kClock : kMusical;
  if (mode == m_nDisplayMode) return;
  const MCTime start = ToClock(m_start), stop = ToClock(m_stop);
  m_nDisplayMode = mode;
  m_start = ToMode(start);
  m_stop = ToMode(stop);
  if (mode == kClock) {
    m_length = m_duration;
  } else {
    m_length = m_stop;
    m_length -= m_start;
  }
  SetFormats();
  UpdateData(FALSE);
}

// ---------------------------------------------------------------------------
// Playing.

void PCsqWave::PlayEnded(DWORD_PTR user, DWORD_PTR) {
  auto* ticket = reinterpret_cast<PlayTicket*>(user);
  if (!ticket) return;
  // Fails harmlessly when the window is gone.
  ::PostMessage(ticket->window, WM_WAVE_PLAY_ENDED, ticket->serial, 0);
  delete ticket;
}

void PCsqWave::StopPlaying() {
  const int tag = m_nPlayTag;
  m_nPlayTag = 0;
  ++m_nPlaySerial;  // whatever the stopped play still posts is stale
  if (tag)
    if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->StopPerformance(tag);
  if (m_wndPlay.m_hWnd) m_wndPlay.SetButtonState(0);
}

void PCsqWave::OnPlay() {
  if (m_nPlayTag) {
    StopPlaying();
    UpdatePlayButton();
    return;
  }
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane || !CanPlay()) {
    m_wndPlay.SetButtonState(0);
    return;
  }
  const UINT serial = ++m_nPlaySerial;
  auto* ticket = new PlayTicket{m_hWnd, serial};
  const int device = LoadIntPreference(SEQ_SECTION_WAVE, "Default Output Device", 0);
  // The ticket belongs to the play from here: its callback frees it, also
  // when the file cannot be played.
  const int tag = portlane->PlayWaveFile(m_strPath, device, &PCsqWave::PlayEnded, reinterpret_cast<DWORD_PTR>(ticket));
  m_nPlayTag = tag;
  m_wndPlay.SetButtonState(tag ? 1 : 0);
}

LRESULT PCsqWave::OnPlayEnded(WPARAM serial, LPARAM) {
  if ((UINT)serial != m_nPlaySerial || !m_nPlayTag) return 0;
  m_nPlayTag = 0;
  if (m_wndPlay.m_hWnd) m_wndPlay.SetButtonState(0);
  UpdatePlayButton();
  return 0;
}

void PCsqWave::OnDestroy() {
  StopPlaying();
  PCsqPage::OnDestroy();
}
