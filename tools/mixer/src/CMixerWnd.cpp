// The mixer window: binding to the active document, rebuilding the strips on
// notifications, the level timer, the MIDI-in lamp, the layouts and sizes.
#include <math.h>

#include <map>

#include "MixerCommon.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/DCBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "mixer/CMixerWnd.h"
#include "portlane/CMDEventData.h"
#include "portlane/CPortlane.h"
#include "sequencer/CHighlightMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"

using namespace mixerdetail;

namespace {

// CMasterArea::CreateArea reads its meter factors from this same section but spells the name out
// itself, so a change here has to be made there too.
const char kSection[] = "Components\\Mixer";
const UINT kStripAreaId = 1;

// The track number of an added or edited staff, or of a track-name text; -1
// for anything else.
int TrackOfInterest(ECBase* element) {
  // OnEdit relies on this: it passes null for edited data that has no owner.
  if (!element) return -1;
  if (element->GetEventId() == kStaffId) return element->GetTrack();
  if (element->GetEventId() == kTextId) {
    auto* text = dynamic_cast<ECText*>(element);
    if (text && text->GetTextType() == 3) return element->GetTrack();
  }
  return -1;
}

bool HasStaff(MCEventList& events) {
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    auto* e = static_cast<ECBase*>(events.GetNext(pos));
    if (e && e->GetEventId() == kStaffId) return true;
  }
  return false;
}

}  // namespace

// The layout and the two sizes are shared by the whole mixer. The CMasterArea constructor picks
// its template by the mode, and its CreateArea writes s_sizeMaster. The sizes given here serve
// only until UpdateLayout has built the parts.
int CMixerWnd::s_nMixerMode = 1;
CSize CMixerWnd::s_sizeStrip(66, 117);
CSize CMixerWnd::s_sizeMaster(20, 20);

BEGIN_MESSAGE_MAP(CMixerWnd, MCToolWnd)
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMsg)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTestMsg)
END_MESSAGE_MAP()

CMixerWnd::CMixerWnd(CWnd* frame, CWnd* client) : MCToolWnd(frame), m_pFrame(frame), m_pClient(client), m_tracks(this) {
  // The window, its children and the MIDI callback are all set up from within the constructor, so
  // a virtual call made on the way reaches this class's version, not that of a derived class.
  InitToolLayout(frame, IDD_MIXER_BAR);
}

CMixerWnd::~CMixerWnd() {
  // Waits for a callback in flight: none runs once this returns.
  if (m_nMidiIn)
    if (CPortlane* portlane = CPortlane::s_pSharedPortlane) portlane->StopRecording(m_nMidiIn);
  // MidiInputProc works on the bare this pointer handed to StartRecording, so recording has to
  // stop before the members are destroyed.
  m_nMidiIn = 0;
}

// The mode is added to a template id and compared with button indexes 0 to 2, so a stored value
// outside that range becomes 1, the normal layout.
int CMixerWnd::CheckedLayout(int mode) { return mode < 0 || mode > 2 ? 1 : mode; }

// NaN and infinity fall back to 0.75 as well; the ends 0 and 1 are accepted.
float CMixerWnd::CheckedFactor(float factor) { return isfinite(factor) && factor >= 0 && factor <= 1 ? factor : 0.75f; }

// The order matters: the strip area, master and buttons must exist before LoadPrefs, which lays
// them out, and the MIDI callback starts last because it can arrive on another thread as soon as
// it is registered.
BOOL CMixerWnd::InitToolLayout(CWnd* parent, UINT id) {
  MixerRegisterResources();
  const BOOL made = MCToolWnd::InitToolLayout(parent, id);
  // The object outlives its window: the main frame that made it deletes it
  // (and may still pass it states while its windows go).
  m_bDeleteOnDestroy = FALSE;
  if (!made) return FALSE;
  m_tracks.CreateArea(this, kStripAreaId);
  m_pMaster = new CMasterArea(this);
  // A master that cannot be made is not fatal. m_pMaster stays null, and the other methods test it
  // before use.
  if (!m_pMaster->CreateArea(this)) {
    delete m_pMaster;
    m_pMaster = nullptr;
  }
  for (int mode = 0; mode < 3; ++mode) {
    MCButton& b = m_layoutButtons[mode];
    // The three command ids must be consecutive, in the order of the modes 0, 1 and 2.
    b.AutoLoad(ID_MIXER_MINI + (UINT)mode, this);
    b.SetTransparentColor(0xFF0000);
    b.SetButtonStyle(MCStateButton::kToggle);
    b.SetButtonMode(5);
    b.SizeToContent();
  }
  SetBarStyle(0xA034);
  EnableDocking(CBRS_ALIGN_BOTTOM);
  EnableToolTips(TRUE);
  // The master made above used the mode in force before the preferences were read. LoadPrefs sets
  // the stored mode and has UpdateLayout replace the master to match.
  LoadPrefs(kSection);
  // Binds the active document along the same path as a later notification with this code.
  OnUpdate(1705, nullptr);
  StartTrackTimer();
  if (!m_nMidiIn)
    if (CPortlane* portlane = CPortlane::s_pSharedPortlane)
      m_nMidiIn = portlane->StartRecording(&CMixerWnd::MidiInputProc, (DWORD_PTR)this, 0);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Sizes and layout.

CSize CMixerWnd::SizeToMdi() {
  // Without a workspace window the last docked size stands.
  if (!m_pClient || !m_pClient->m_hWnd) return m_sizeDocked;
  CRect r;
  m_pClient->GetClientRect(&r);
  return CSize(r.Width(), m_sizeDocked.cy);
}

CSize CMixerWnd::CalcFixedLayout(BOOL, BOOL) {
  if (IsFloating()) return m_sizeFloating;
  // Docked, the bar spans the workspace.
  m_sizeDocked = SizeToMdi();
  return m_sizeDocked;
}

CSize CMixerWnd::CalcDynamicLayout(int nLength, DWORD nMode) {
  // The commit test comes first, since CalcFixedLayout itself finds out whether the bar is
  // floating or docked.
  if (nMode & LM_COMMIT) return CalcFixedLayout(FALSE, TRUE);
  if (nMode & (LM_HORZDOCK | LM_VERTDOCK)) {
    m_sizeDocked = SizeToMdi();
    return m_sizeDocked;
  }
  // With LM_LENGTHY the length is a height, and with LM_MRUWIDTH the remembered width is wanted.
  // Only a dragged width is therefore snapped to whole strips.
  if (!(nMode & (LM_MRUWIDTH | LM_LENGTHY)) && nLength > 0) m_sizeFloating.cx = FloatWidthFor(nLength);
  return m_sizeFloating;
}

// The width, at most length where it can be, that shows the layout buttons,
// the master strip and a whole number of strips (at least one).
int CMixerWnd::FloatWidthFor(int length) const {
  // The 25 and the 5 are the button column and the gap that LayoutChildren leaves, so the two
  // methods must change together. With a master of 20, strips of 66 and an edge of 2, fixed is 54;
  // a length of 300 holds 246 / 66 = 3 strips and gives 252.
  const int fixed = 25 + s_sizeMaster.cx + 5 + 2 * ::GetSystemMetrics(SM_CXEDGE);
  const int strip = s_sizeStrip.cx > 0 ? s_sizeStrip.cx : 1;
  int count = (length - fixed) / strip;
  // A length below one strip still gives one: length 0 in the same example yields 54 + 66 = 120.
  // ClampFloatWidth uses this to get the least width.
  if (count < 1) count = 1;
  return fixed + count * strip;
}

// A stored floating width lies between the master plus one strip and the
// width of the workspace.
void CMixerWnd::ClampFloatWidth() {
  const int least = FloatWidthFor(0);
  int most = SizeToMdi().cx;
  // In a workspace narrower than the least width the least width wins; otherwise the two limits
  // would cross.
  if (most < least) most = least;
  if (m_sizeFloating.cx < least) m_sizeFloating.cx = least;
  if (m_sizeFloating.cx > most) m_sizeFloating.cx = most;
}

// Layout buttons go left, the strips fill the middle and the master sits at the right edge. Apart
// from OnSize, UpdateLayout has to call this too, because a new master has not been placed yet.
void CMixerWnd::LayoutChildren() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  // Stays 0 without a master, and the strips then take over its room.
  int masterWidth = 0;
  if (m_pMaster && m_pMaster->m_hWnd) {
    CRect r;
    m_pMaster->GetWindowRect(&r);
    masterWidth = r.Width();
    m_pMaster->SetWindowPos(nullptr, client.right - masterWidth, client.top, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (m_tracks.m_hWnd) {
    CRect area(client.left + 25, client.top + 5, client.right - masterWidth - 5, client.bottom - 5);
    // A bar smaller than the margins would give a rectangle turned inside out; it is brought down
    // to an empty one.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    m_tracks.MoveWindow(&area, TRUE);
  }
  int y = client.top + 5;
  // Counting down puts the button of the full layout at the top and that of the mini layout at the
  // bottom.
  for (int mode = 2; mode >= 0; --mode) {
    MCButton& b = m_layoutButtons[mode];
    if (!b.m_hWnd) continue;
    CRect r;
    b.GetWindowRect(&r);
    b.SetWindowPos(nullptr, 5, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    y += r.Height() + 1;
  }
  m_tracks.LayoutScrollBar();
}

void CMixerWnd::OnSize(UINT type, int cx, int cy) {
  MCToolWnd::OnSize(type, cx, cy);
  LayoutChildren();
}

// Rebuilds all that depends on the mode. The probe and the new master come first because they
// settle the shared sizes from which the bar's height and its widths are worked out.
void CMixerWnd::UpdateLayout(int redraw) {
  if (!m_hWnd) return;
  // A strip made and dropped tells the strip size of the mode.
  auto* probe = new CTrack(this);
  if (probe->CreateStrip(&m_tracks))
    probe->DestroyWindow();
  else
    delete probe;
  if (m_pMaster) {
    // DestroyWindow also deletes the object, through CMasterArea::PostNcDestroy, so the old
    // pointer is dead until the next line replaces it.
    m_pMaster->DestroyWindow();
    m_pMaster = new CMasterArea(this);
    if (!m_pMaster->CreateArea(this)) {
      delete m_pMaster;
      m_pMaster = nullptr;
    }
  }
  if (redraw) SetRedraw(FALSE);
  // The old strips belong to the former mode. They go before UpdateDocument fills the area again
  // from the bound document.
  ClearTracks();
  UpdateDocument(m_pDocument, 1);
  // The 10 is the 5-pixel margin above and below the strips in LayoutChildren. A strip of 117, a
  // scroll bar of 17 and an edge of 2 make 117 + 17 + 10 + 4 = 148. Docked and floating bars share
  // this height.
  m_sizeDocked.cy = m_sizeFloating.cy =
      s_sizeStrip.cy + ::GetSystemMetrics(SM_CYHSCROLL) + 10 + 2 * ::GetSystemMetrics(SM_CYEDGE);
  for (int mode = 0; mode < 3; ++mode) {
    m_layoutButtons[mode].SetButtonState(mode == s_nMixerMode ? 1 : 0);
    if (m_layoutButtons[mode].m_hWnd) m_layoutButtons[mode].Invalidate(FALSE);
  }
  LayoutChildren();
  if (redraw) {
    SetRedraw(TRUE);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (CFrameWnd* frame = HomeFrame()) frame->RecalcLayout();
  }
  if (m_pSequence) m_pSequence->SetUserSpeed(m_pSequence->GetUserSpeed());
}

void CMixerWnd::OnLayout(UINT id) {
  // Each layout answers to two ids. An id that matches none leaves mode at -1 and changes nothing.
  int mode = -1;
  if (id == ID_MIXER_MINI || id == 5130) mode = 0;
  if (id == ID_MIXER_NORMAL || id == 5131) mode = 1;
  if (id == ID_MIXER_FULL || id == 5132) mode = 2;
  if (mode < 0) return;
  if (mode != s_nMixerMode) {
    s_nMixerMode = mode;
    UpdateLayout(1);
  } else {
    // A toggle button pressed again keeps the mode shown.
    m_layoutButtons[mode].SetButtonState(1);
    m_layoutButtons[mode].Invalidate(FALSE);
  }
}

// ---------------------------------------------------------------------------
// Preferences.

void CMixerWnd::LoadPrefs(LPCSTR section) {
  // Set before UpdateLayout below, which builds the parts for this mode.
  s_nMixerMode = CheckedLayout(LoadIntPreference(section, "Layout", 1));
  // About two thirds of the workspace: a width of 1200 gives 800.
  const int fallback = (int)(0.667 * SizeToMdi().cx);
  m_sizeFloating.cx = LoadIntPreference(section, "FloatWidth", fallback);
  UpdateLayout(0);
  // Has to follow UpdateLayout: the limits rest on the strip and master sizes of the mode just
  // loaded.
  ClampFloatWidth();
  auto* frame = dynamic_cast<CFrameWnd*>(m_pFrame);
  if (!frame) frame = HomeFrame();
  if (frame && m_hWnd) {
    frame->DockControlBar(this, AFX_IDW_DOCKBAR_BOTTOM);
    frame->ShowControlBar(this, TRUE, FALSE);
  }
}

// Only the mode and the floating width are kept; the height follows from the mode in UpdateLayout.
void CMixerWnd::SavePrefs(LPCSTR section) {
  SaveIntPreference(section, "Layout", s_nMixerMode);
  SaveIntPreference(section, "FloatWidth", m_sizeFloating.cx);
}

// ---------------------------------------------------------------------------
// The document and the strips.

void CMixerWnd::OnInitialUpdate() { UpdateDocument(MCOpusDoc::GetActiveDoc(), 1); }

// The one place that sets the document, sequence, conductor and level pointers. They are plain
// pointers into the document, so a document that goes away must be unbound by a call with null, as
// code 1303 does.
void CMixerWnd::UpdateDocument(MCOpusDoc* doc, int update) {
  m_pDocument = doc;
  m_pSequence = doc ? doc->GetSequence() : nullptr;
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = performance ? performance->GetConductor() : nullptr;
  m_pLevels = m_pSequence ? m_pSequence->GetMeterLevelMgr() : nullptr;
  // Without a conductor the others are dropped as well. A non-null m_pDocument or m_pSequence thus
  // implies a conductor, and the other methods rely on that.
  if (!m_pConductor) m_pDocument = nullptr, m_pSequence = nullptr, m_pLevels = nullptr;
  if (!update) return;
  if (m_pDocument)
    UpdateTracks();
  else
    ClearTracks();
}

// Speed and tempo go back to neutral, while the master volume stays where it was.
void CMixerWnd::ClearTracks() {
  m_tracks.RemoveAll();
  if (m_pMaster) {
    m_pMaster->SetSpeed(1);
    m_pMaster->SetTempo(0);
  }
}

void CMixerWnd::UpdateTracks() {
  if (!m_pConductor || !m_pSequence) return ClearTracks();
  ++m_nRebuilds;
  if (m_pMaster) {
    m_pMaster->SetMasterVolume(m_pSequence->GetMasterGain());
    m_pMaster->SetSpeed(m_pSequence->GetUserSpeed());
    m_pMaster->SetTempo(TempoAtPlayPosition());
  }
  const int count = m_pConductor->GetMaxTrackNumber(1);
  // This exit has to come before redrawing is switched off below, or the strip area would stay
  // frozen.
  if (count <= 0) return ClearTracks();
  m_tracks.SetRedraw(FALSE);
  m_tracks.SetTrackCount(count);
  // Tracks count from 1 but the strip area's indexes from 0; OnTrackTimer allows for the same
  // shift.
  for (int n = 1; n <= count; ++n) UpdateTrack(n);
  // m_pDocument needs no test: UpdateDocument never leaves a sequence set without it.
  m_tracks.MarkSelection(m_pDocument->GetBaseEvent());
  m_tracks.LayoutScrollBar();
  m_tracks.SetRedraw(TRUE);
  m_tracks.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The tempo in force at the engine's play position, as it plays (its user
// speed applied): the engine's own speed is that of the score only once it
// plays. 0 without a tempo mark.
double CMixerWnd::TempoAtPlayPosition() const {
  if (!m_pSequence || !m_pConductor) return 0;
  // An engine that never located stands at the start.
  MCTime now = m_pSequence->GetSharedLocation();
  if (now == MCTime::TimeNull()) now = MCTime::TimeZero();
  ECTempo* tempo = m_pConductor->GetTempoAtTime(now);
  // A tempo of 100 at user speed 1.5 gives 150. OnTempoEntered in the master takes the tempo
  // without that factor.
  return tempo ? (double)tempo->GetTempo(1) * m_pSequence->GetUserSpeed() : 0;
}

void CMixerWnd::UpdateTrack(int n) {
  if (!m_pConductor || !m_pSequence) return;
  CTrack* strip = m_tracks.FindTrack(n);
  ECBase* element = m_pConductor->GetTrack(1, n, 0);
  auto* data = element ? dynamic_cast<DCsqTrack*>(element->GetData(0, 0)) : nullptr;
  // Without a strip, or without track data of the engine's type, the strip keeps what it shows.
  if (!strip || !data) return;
  ++m_nStripUpdates;
  strip->SetTrackNumber(n);
  strip->SetSelected(element->IsSelected());
  // An unnamed track shows "Track n"; the document is left as it is.
  CString name;
  if (ECText* text = data->GetTrackName()) name = text->GetText();
  if (name.IsEmpty()) {
    CString format;
    format.LoadString(IDS_MIXER_TRACK);
    name.Format(format, n);
  }
  strip->SetName(name);
  strip->SetTrack(element);
  // The engine's fractions become the controls' whole numbers: a gain of 0.8 shows as 80, and a
  // chorus of 0.5 is 63.5, rounded to 64.
  strip->SetVolume((int)lround(data->GetTrackGain() * 100.0f));
  // Pan is cut toward 0 rather than rounded: 0.99 * 64 = 63.36 gives 63, and -0.99 gives -63.
  strip->SetPan((int)(data->GetTrackPan() * 64.0f));
  strip->SetChorus((int)lround(data->GetTrackChorus() * 127.0f));
  strip->SetReverb((int)lround(data->GetTrackReverb() * 127.0f));
  strip->SetExpression((int)lround(data->GetTrackModulation() * 127.0f));
  strip->SetMute(data->IsMuted());
  strip->SetSolo(data->IsSoloed());
  strip->SetActive(data->IsActive());
  strip->SetMode(0);
}

// The map serves as a set: a track touched by several events of a batch appears once and its strip
// is refreshed once.
void CMixerWnd::OnAdd(CCAdd* command, std::map<int, int>& tracks) {
  MCEventList events;
  command->GetAddEvents(events);
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    const int track = TrackOfInterest(static_cast<ECBase*>(events.GetNext(pos)));
    if (track >= 0) tracks[track] = 1;
  }
}

void CMixerWnd::OnEdit(CCEdit* command, std::map<int, int>& tracks) {
  MCEventList events;
  command->GetEditEvents(events);
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    const int track = TrackOfInterest(static_cast<ECBase*>(events.GetNext(pos)));
    if (track >= 0) tracks[track] = 1;
  }
  // Edited engine data stands for its element.
  if (command->GetCommandId() == 23)
    for (POSITION pos = command->GetEditList().GetHeadPosition(); pos;) {
      // Items of another kind come out of the cast as null and add no track.
      auto* item = dynamic_cast<CCEditDataItem*>(static_cast<CCEditItem*>(command->GetEditList().GetNext(pos)));
      DCBase* data = item ? item->GetData() : nullptr;
      const int track = TrackOfInterest(data ? data->GetOwner() : nullptr);
      if (track >= 0) tracks[track] = 1;
    }
}

void CMixerWnd::OnUpdate(long code, SCBase* state) {
  // Notifications can still arrive after the window has gone, because the object outlives it.
  if (!m_hWnd) return;
  switch (code) {
    case 500: {
      auto* batch = dynamic_cast<SCCommand*>(state);
      if (!batch || !m_pDocument) return;
      // A batch of commands ends in one of two ways: a full rebuild, or a refresh of just the
      // tracks collected in the map. The loop stops as soon as a rebuild is certain, since that
      // covers the rest.
      bool rebuild = false;
      std::map<int, int> tracks;
      MCCommandList* commands = batch->GetCommands();
      for (POSITION pos = commands->GetHeadPosition(); pos && !rebuild;) {
        auto* command = static_cast<CCBase*>(commands->GetNext(pos));
        if (!command) continue;
        switch (command->GetCommandId()) {
          case 0:
            if (auto* add = dynamic_cast<CCAdd*>(command)) OnAdd(add, tracks);
            break;
          case 11:
          case 18:
            if (auto* add = dynamic_cast<CCAdd*>(command)) {
              MCEventList events;
              add->GetAddEvents(events);
              // Plain assignment cannot lose an earlier true, because the loop ends once rebuild
              // is set.
              rebuild = HasStaff(events);
            }
            break;
          case 21:
          case 23:
            if (auto* edit = dynamic_cast<CCEdit*>(command)) OnEdit(edit, tracks);
            break;
          case 32: rebuild = true; break;
          case 42:
            if (auto* remove = dynamic_cast<CCRemove*>(command)) {
              MCEventList events;
              remove->GetRemoveEvents(events);
              rebuild = HasStaff(events);
            }
            break;
          default: break;
        }
      }
      // A track number without a strip yet (a staff added meanwhile) needs
      // the strips rebuilt.
      for (const auto& entry : tracks)
        if (!m_tracks.FindTrack(entry.first)) rebuild = true;
      if (rebuild) {
        UpdateTracks();
      } else {
        // By now each collected track is known to have a strip, so UpdateTrack will find it.
        for (const auto& entry : tracks) UpdateTrack(entry.first);
      }
      break;
    }
    case 1300:
    case 1301:
    case 1705: UpdateDocument(MCOpusDoc::GetActiveDoc(), 1); break;
    // Passes null rather than asking for the active document, so no pointer into the former one is
    // kept.
    case 1303: UpdateDocument(nullptr, 1); break;
    case 1900:  // the play position moved
      if (m_pMaster && m_pDocument) m_pMaster->SetTempo(TempoAtPlayPosition());
      break;
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1704: {
      auto* selection = dynamic_cast<SCSelection*>(state);
      // A dynamic selection is passed over. Otherwise the marks are read afresh from the document,
      // not from the state.
      if (selection && !selection->IsDynamic() && m_pDocument) m_tracks.MarkSelection(m_pDocument->GetBaseEvent());
      break;
    }
    case 3300:
    case 3301:
      EnableModeButtons(1);
      ResetMeters();
      break;
    case 3302:
      // Without a sequence this counts as not stepping, and the mode buttons are disabled.
      if (!(m_pSequence && m_pSequence->GetStepMode())) EnableModeButtons(0);
      ResetMeters();
      break;
    case 3304:
      if (!(m_pSequence && m_pSequence->GetStepMode())) EnableModeButtons(0);
      break;
    default:
      // Every track state reaches the strips, knobs included.
      if (code >= 3400 && code <= 3411) {
        m_tracks.OnTrackState(code, dynamic_cast<SCTrack*>(state));
      } else if (code >= 3500 && code <= 3502) {
        // The cast yields null for a state of another type, which OnMasterState ignores.
        if (m_pMaster) m_pMaster->OnMasterState(code, dynamic_cast<SCMaster*>(state));
      }
      break;
  }
}

void CMixerWnd::EnableModeButtons(int enable) {
  for (int i = 0; i < m_tracks.GetTrackCount(); ++i) m_tracks.GetTrack(i)->EnableModeButton(enable);
}

// Drops the meters to 0 at once; left to themselves they would sink tick by tick by the decay
// factor.
void CMixerWnd::ResetMeters() {
  if (!m_pDocument) return;
  if (m_pMaster) m_pMaster->ResetLevel();
  for (int i = 0; i < m_tracks.GetTrackCount(); ++i) {
    CTrack* t = m_tracks.GetTrack(i);
    t->ResetLevel();
    t->SetMode(0);
  }
}

// ---------------------------------------------------------------------------
// The level timer and the lamp.

void CMixerWnd::StartTrackTimer() {
  // A non-zero m_nTimer means the timer runs. Both InitToolLayout and OnShowWindow call this, and
  // the test keeps the second call from setting it again.
  if (m_nTimer || !m_hWnd) return;
  m_nTimer = SetTimer(kTimerId, kTimerPeriod, nullptr);
}

void CMixerWnd::StopTrackTimer() {
  if (!m_nTimer) return;
  if (m_hWnd) KillTimer(m_nTimer);
  m_nTimer = 0;
}

void CMixerWnd::OnTimer(UINT_PTR id) {
  if (id != kTimerId) return MCToolWnd::OnTimer(id);
  OnTrackTimer();
}

void CMixerWnd::OnTrackTimer() {
  if (m_pLevels && m_pSequence) {
    CArray<float, float&>& levels = m_pLevels->GetCurrentLevels();
    const INT_PTR count = levels.GetSize();
    float master = 0;
    // Entry 0 is skipped: entry i belongs to track i, whose strip has index i - 1. Entries beyond
    // the last strip find none and are passed over.
    for (INT_PTR i = 1; i < count; ++i) {
      CTrack* strip = m_tracks.GetTrack((int)i - 1);
      if (!strip) continue;
      const float level = levels[i];
      strip->SetLevel(level);
      // The master shows the loudest active track, not a sum. Active levels of 0.2 and 0.6 at a
      // master gain of 0.5 show 0.3. An inactive strip still shows its own level but does not
      // count here.
      if (strip->IsActive() && level > master) master = level;
    }
    if (m_pMaster) m_pMaster->SetLevel(master * m_pSequence->GetMasterGain());
  }
  // Input since the last tick lights the lamp; two ticks without put it out.
  if (m_bMidiInput.exchange(0)) {
    if (m_pMaster) m_pMaster->SetMidiInLamp(1);
    m_nLampCount = 0;
  }
  // A tick with input sets the count to 0 and this raises it to 1, so the lamp stays lit; the next
  // tick without input makes it 2 and puts the lamp out. Steady input keeps the count from
  // reaching 2.
  if (++m_nLampCount >= 2) {
    if (m_pMaster) m_pMaster->SetMidiInLamp(0);
    m_nLampCount = 0;
  }
}

// On the device layer's input thread: only the flag is touched.
int CMixerWnd::MidiInputProc(DWORD_PTR user, int, CMDEventData* data) {
  // The user value is the this pointer that InitToolLayout gave to StartRecording.
  auto* self = reinterpret_cast<CMixerWnd*>(user);
  if (self && data && (data->m_nType == CMDEventData::TypeMidi || data->m_nType == CMDEventData::TypeSysEx))
    self->OnMidiInput();
  return 1;
}

// An atomic flag, as the timer reads it on the window's thread. OnTrackTimer takes it with
// exchange(0), reading and clearing in one step, so input arriving in between is not lost.
void CMixerWnd::OnMidiInput() { m_bMidiInput.store(1); }

int CMixerWnd::IsLampLit() const {
  // The window test covers the mini layout, where the lamp is never created.
  return m_pMaster && m_pMaster->GetLamp().m_hWnd && m_pMaster->GetLamp().GetButtonState() == 1;
}

// ---------------------------------------------------------------------------
// Messages.

void CMixerWnd::OnDestroy() {
  // The timer is stopped and the preferences are saved before the base class handles the
  // destruction, while the window still exists for KillTimer.
  StopTrackTimer();
  SavePrefs(kSection);
  MCToolWnd::OnDestroy();
}

void CMixerWnd::OnShowWindow(BOOL show, UINT status) {
  MCToolWnd::OnShowWindow(show, status);
  // A hidden mixer does no metering. Its MIDI flag can still be set meanwhile and lights the lamp
  // at the first tick after it is shown again.
  if (show)
    StartTrackTimer();
  else
    StopTrackTimer();
}

void CMixerWnd::OnContextMenu(CWnd*, CPoint point) {
  if (!m_pDocument) return;
  CMenu menu;
  if (!menu.LoadMenu(IDR_MIXER_MENU)) return;
  // The mixer owns the popup, so the chosen command comes back through OnCommand below.
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

BOOL CMixerWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  switch (id) {
    case ID_MIXER_MINI:
    case ID_MIXER_NORMAL:
    case ID_MIXER_FULL:
    case 5130:
    case 5131:
    case 5132: OnLayout(id); return TRUE;
    case ID_MIXER_SELECT_ALL: {
      ECPerformance* performance = m_pDocument ? m_pDocument->GetBaseEvent() : nullptr;
      if (!performance) return TRUE;
      // The elements of the strips are gathered first and applied as one state. Its code is among
      // those for which OnUpdate marks the strips again.
      auto* state = new SCSelection(1701);
      for (int i = 0; i < m_tracks.GetTrackCount(); ++i)
        if (ECBase* e = m_tracks.GetTrack(i)->GetTrackElement()) state->AddToSelection(e);
      state->Apply(performance);
      return TRUE;
    }
    case ID_MIXER_RESET_ALL:
      for (int i = 0; i < m_tracks.GetTrackCount(); ++i) {
        CTrack* t = m_tracks.GetTrack(i);
        // Sent for each strip whatever its present mute and solo are.
        t->SendTrackState(SCTrack::kMute, 0);
        t->SendTrackState(SCTrack::kSolo, 0);
      }
      return TRUE;
    case ID_MIXER_ADD_STAFF:
    case ID_MIXER_REMOVE_STAFF:
    case ID_MIXER_ADD_MEASURE:
    case ID_MIXER_REMOVE_MEASURE:
    case ID_MIXER_INSPECTOR:
      // Commands that change the score or open the inspector are handed to the main window under
      // the same id.
      if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
      return TRUE;
    default: break;
  }
  return MCToolWnd::OnCommand(wParam, lParam);
}

// A help context that came with the message wins; only 0 falls back to the mixer's own topic.
LRESULT CMixerWnd::OnCommandHelp(WPARAM, LPARAM lParam) { return lParam ? lParam : 0x21400; }
LRESULT CMixerWnd::OnHelpHitTest(WPARAM, LPARAM) { return 0x21400; }
