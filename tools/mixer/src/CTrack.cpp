// The strips: the track state buttons, one strip per track and the scrolling
// area that holds them.
#include <math.h>

#include "MixerCommon.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "mixer/CMixerWnd.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"

using namespace mixerdetail;

namespace {

// Builds the mixer's strips and links each one to a track of the performance. A control the user
// moves ends up in CTrack, which sends an SCTrack state to the performance and leaves the engine's
// data alone. In the other direction, CTrackScrollView::OnTrackState finds the strip by its track
// number and calls its setters, which update controls and send nothing themselves. Renaming and
// clearing change the document instead, so they go through undoable commands. SetTrack has to
// supply the element and its performance first, because without them the sending and editing
// methods return at once. CTrackScrollView creates, places and destroys the strips.
const COLORREF kRecordColor = 0x0000FF, kPlayColor = 0x00FF00, kInactiveColor = 0x7D7D7D;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Gives null both for a null element and for data of another type, so callers have one test to
// make.
DCsqTrack* EngineData(ECBase* element) { return element ? dynamic_cast<DCsqTrack*>(element->GetData(0, 0)) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// CTrackState.

BEGIN_MESSAGE_MAP(CTrackState, CWnd)
ON_BN_CLICKED(IDC_MIXER_MUTE, OnMute)
ON_BN_CLICKED(IDC_MIXER_SOLO, OnSolo)
ON_BN_CLICKED(IDC_MIXER_MODE, OnMode)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipNotify)
END_MESSAGE_MAP()

BOOL CTrackState::SubclassTrackState(UINT id, CWnd* parent) {
  // If the dialog has no such control, no buttons are created. Their window handles stay null, and
  // the handle tests in the methods below rely on that.
  if (!SubclassDlgItem(id, parent)) return FALSE;
  InitWindow();
  return TRUE;
}

void CTrackState::InitWindow() {
  const DWORD style = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;
  // The position is provisional: TileButtons at the end moves the buttons and leaves their size
  // alone.
  const CRect r(0, 0, 16, 14);
  m_mute.Create("MUTE", style, r, this, IDC_MIXER_MUTE);
  m_solo.Create("SOLO", style, r, this, IDC_MIXER_SOLO);
  m_mode.Create("ACTIVE", style, r, this, IDC_MIXER_MODE);
  m_mute.LoadBitmaps("MUTE", kFaceKey, kLightKey, kShadowKey);
  m_solo.LoadBitmaps("SOLO", kFaceKey, kLightKey, kShadowKey);
  // The picture follows the active bit while the button state follows the mode. Both are kept in
  // m_state, so either can change without the other.
  m_mode.LoadBitmaps(IsActive() ? "ACTIVE" : "INACTIVE", kFaceKey, kLightKey, kShadowKey);
  for (MCButton2* b : {&m_mute, &m_solo, &m_mode}) {
    b->SetButtonMode(0);
    b->SetButtonStyle(MCStateButton::kToggle);
  }
  m_mode.SetButtonState(GetMode());
  m_mode.SetDisabledState(GetMode());
  EnableToolTips(TRUE);
  TileButtons();
}

// Mute at the left edge plus 5, solo centred, mode at the right edge minus 5,
// all centred vertically in the client area less 2 pixels.
void CTrackState::TileButtons() {
  // The mute button's handle stands for all three, since InitWindow creates them together.
  if (!m_hWnd || !m_mute.m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  client.DeflateRect(2, 2);
  CRect b;
  m_mute.GetWindowRect(&b);
  // The mute button's size is used for all three. With a client area 100 wide and buttons 16 wide,
  // the deflated area runs from 2 to 98, giving mute at 7, solo at 2 + (96 - 16) / 2 = 42 and mode
  // at 98 - 5 - 16 = 77.
  const int w = b.Width(), h = b.Height();
  const int y = client.top + (client.Height() - h) / 2;
  m_mute.SetWindowPos(nullptr, client.left + 5, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_solo.SetWindowPos(nullptr, client.left + (client.Width() - w) / 2, y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_mode.SetWindowPos(nullptr, client.right - 5 - w, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTrackState::SetActive(int active) {
  // Replaces the active bit alone, so the mode bits survive. The bit is stored even before the
  // button exists, and InitWindow then picks the picture from it.
  m_state = (BYTE)((m_state & ~kActiveBit) | (active ? kActiveBit : 0));
  if (!m_mode.m_hWnd) return;
  m_mode.LoadBitmaps(active ? "ACTIVE" : "INACTIVE", kFaceKey, kLightKey, kShadowKey);
  m_mode.SetButtonState(GetMode());
  m_mode.SetDisabledState(GetMode());
  m_mode.Invalidate(FALSE);
}

// The button itself holds the mute state, with no second copy in m_state. Solo works the same way.
int CTrackState::IsMute() const { return m_mute.GetButtonState() == 1; }
void CTrackState::SetMute(int mute) {
  m_mute.SetButtonState(mute ? 1 : 0);
  if (m_mute.m_hWnd) m_mute.Invalidate(FALSE);
}
int CTrackState::IsSolo() const { return m_solo.GetButtonState() == 1; }
void CTrackState::SetSolo(int solo) {
  m_solo.SetButtonState(solo ? 1 : 0);
  if (m_solo.m_hWnd) m_solo.Invalidate(FALSE);
}

void CTrackState::SetMode(int mode) {
  // Bits of the argument outside kModeMask are dropped, so a bad mode cannot disturb the active
  // bit.
  m_state = (BYTE)((m_state & ~kModeMask) | (mode & kModeMask));
  m_mode.SetButtonState(GetMode());
  // The disabled state is kept equal to the mode too, so that both numbers change together
  // wherever the mode does.
  m_mode.SetDisabledState(GetMode());
  if (m_mode.m_hWnd) m_mode.Invalidate(FALSE);
}

void CTrackState::EnableModeButton(int enable) {
  m_mode.SetDisabledState(GetMode());
  if (m_mode.m_hWnd) m_mode.EnableWindow(enable ? TRUE : FALSE);
}

// The buttons have toggled themselves; the strip sends what they now show.
void CTrackState::OnMute() {
  if (auto* track = dynamic_cast<CTrack*>(GetParent())) track->OnMuteClicked();
}
void CTrackState::OnSolo() {
  if (auto* track = dynamic_cast<CTrack*>(GetParent())) track->OnSoloClicked();
}
void CTrackState::OnMode() {
  // The button keeps the mode the strip decides.
  m_mode.SetButtonState(GetMode());
  // The mode is still the old one here, and OnModeClicked works out the requested value from it.
  // The button shows a new mode once SetMode is called, for example from OnTrackState.
  if (auto* track = dynamic_cast<CTrack*>(GetParent())) track->OnModeClicked();
}

void CTrackState::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, RGB(0, 0, 0));
  dc.DrawEdge(&client, EDGE_SUNKEN, BF_RECT);
}

INT_PTR CTrackState::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }
BOOL CTrackState::OnToolTipNotify(UINT, NMHDR* pNMHDR, LRESULT* pResult) { return MCToolTipNeedText(pNMHDR, pResult); }

// ---------------------------------------------------------------------------
// CTrackName.

BEGIN_MESSAGE_MAP(CTrackName, MCStaticEdit)
ON_WM_PAINT()
END_MESSAGE_MAP()

CString CTrackName::Shorten(const CString& name, const std::function<bool(const CString&)>& fits) {
  if (fits(name)) return name;
  // Byte offsets where the name's characters begin, and its end.
  std::vector<int> starts;
  const int length = name.GetLength();
  // In UTF-8 every byte after the first of a character has the top bits 10. Skipping those leaves
  // the places where the name can be cut without splitting a character: the two bytes C3 A9 count
  // as one start.
  for (int i = 0; i < length; ++i)
    if (((unsigned char)name[i] & 0xC0) != 0x80) starts.push_back(i);
  const int count = (int)starts.size();
  // The extra entry makes starts[count] the end of the name, so with n = 1 the tail is empty
  // rather than out of range.
  starts.push_back(length);
  const CString dots("...");
  CString best = dots;
  // Keep n characters, the one more at the beginning when n is odd.
  for (int n = 1; n < count; ++n) {
    // For the eight letters of "Trombone", n = 5 gives head 3 and tail 2, hence "Tro...ne". As n
    // stays below count, the two parts cannot overlap.
    const int head = (n + 1) / 2, tail = n / 2;
    const CString text = name.Left(starts[head]) + dots + name.Mid(starts[count - tail]);
    // Stops at the first text that is too wide, taking longer ones to be wider still. If not even
    // one character fits, the bare dots are returned, whether or not they fit themselves.
    if (!fits(text)) break;
    best = text;
  }
  return best;
}

void CTrackName::OnPaint() {
  CString name;
  GetWindowText(name);
  CRect rc;
  GetRect(&rc);
  // Leaves 2 pixels on each side; the left margin is applied to rc before drawing.
  const int room = rc.Width() - 4;
  // Measuring uses a client DC because a CPaintDC would validate the update region, and Default()
  // would then find nothing left to paint.
  CClientDC probe(m_hWnd);
  CFont* font = GetFont();
  // The width has to be measured in the control's own font. The previous font is selected back on
  // both paths before the DC goes away.
  CFont* old = font ? probe.SelectObject(font) : nullptr;
  const bool wide = probe.GetTextExtent(name).cx > room;
  // While the user edits, the control paints itself, so the full text is shown and not a shortened
  // one.
  if (IsEditing() || !wide) {
    if (old) probe.SelectObject(old);
    Default();
    return;
  }
  const CString shown = Shorten(name, [&](const CString& text) { return probe.GetTextExtent(text).cx <= room; });
  if (old) probe.SelectObject(old);
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetBkgndColor());
  if (font) dc.SelectObject(font);
  dc.SetTextColor(GetTextColor());
  dc.SetBkMode(TRANSPARENT);
  rc.left += 2;
  // DT_NOPREFIX draws an ampersand in a track name as it is instead of underlining the next
  // letter.
  dc.DrawText(shown, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// ---------------------------------------------------------------------------
// CTrack.

IMPLEMENT_DYNAMIC(CTrack, CFormView)

BEGIN_MESSAGE_MAP(CTrack, CFormView)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_CONTEXTMENU()
ON_WM_VSCROLL()
ON_WM_MOUSEACTIVATE()
ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipNotify)
END_MESSAGE_MAP()

CTrack::CTrack(CMixerWnd* mixer) : CFormView(IDD_MIXER_TRACK_MINI + (UINT)CMixerWnd::GetMixerMode()), m_pMixer(mixer) {}

BOOL CTrack::CreateStrip(CWnd* parent) {
  // The strip is created without WS_VISIBLE and stays hidden until SetTrackCount places it and
  // shows it.
  if (!CFormView::Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 0, 0), parent, AFX_IDW_PANE_FIRST, nullptr))
    return FALSE;
  CRect r;
  GetWindowRect(&r);
  // Shared by all strips: SetTrackCount multiplies this width by the index to place them, and
  // OnHScroll uses it as the scrolling step.
  CMixerWnd::s_sizeStrip = r.Size();
  InitControls();
  return TRUE;
}

void CTrack::InitControls() {
  EnableToolTips(TRUE);
  m_name.SubclassStaticEdit(IDC_MIXER_NAME, this);
  // A name can be edited only while its strip is selected; SetSelected switches this on and off.
  m_name.SetEditEnabled(FALSE);
  m_state.SubclassTrackState(IDC_MIXER_STATE, this);
  // The dialog template depends on the mixer mode and may lack some controls. Fader, meter and
  // knobs are therefore set up only where they are present, and later code tests the meter's
  // handle.
  if (GetDlgItem(IDC_MIXER_VOLUME)) {
    LoadImage(IDB_MIXER_FADER);
    LoadImage(IDB_MIXER_FADER_THUMB);
    m_volume.SubclassSlider(IDC_MIXER_VOLUME, this, 0);
    m_volume.SetImageInfo(IDB_MIXER_FADER, IDB_MIXER_FADER_THUMB, CRect(1, 0, 19, 72), CPoint(9, 4));
    m_volume.SizeToContent();
    // Slider value 0 is the top of the fader, so a new strip reads as volume 100.
    m_volume.SetValue(0);
  }
  if (GetDlgItem(IDC_MIXER_METER)) m_meter.SubclassMeter(IDC_MIXER_METER, this);
  if (m_meter.m_hWnd) {
    m_meter.SetFactors(CMixerWnd::CheckedFactor(LoadFloatPreference("Components\\Mixer", "Attack", 0.75f)),
                       CMixerWnd::CheckedFactor(LoadFloatPreference("Components\\Mixer", "Decay", 0.75f)));
    // Needs m_state to be set up already, since the colour depends on the active bit and the mode.
    m_meter.SetColor(MeterColor());
  }
  // One row for each knob. Pan differs from the others in dial mode and sticky angle, as its
  // position runs from -1 to 1 and theirs from 0 to 1.
  const struct {
    MCDial* dial;
    UINT id, image;
    const char* color;
    COLORREF fallback;
    int mode, angle, within;
  } knobs[] = {
      {&m_pan, IDC_MIXER_PAN, IDB_MIXER_KNOB_PAN, "Pan", 0x00FF00, 1, 180, 10},
      {&m_chorus, IDC_MIXER_CHORUS, IDB_MIXER_KNOB_PAN + 1, "Chorus", 0x00FFFF, 0, 0, 5},
      {&m_reverb, IDC_MIXER_REVERB, IDB_MIXER_KNOB_PAN + 2, "Reverb", 0x00FFFF, 0, 0, 5},
      {&m_expr, IDC_MIXER_EXPR, IDB_MIXER_KNOB_PAN + 3, "Expr", 0xFF00FF, 0, 0, 5},
  };
  for (const auto& k : knobs) {
    if (!GetDlgItem((int)k.id)) continue;
    LoadImage(k.image);
    k.dial->SubclassDial(k.id, this, k.mode);
    k.dial->SetImageInfo(k.image, CRect(0, 0, 26, 26));
    k.dial->SizeToContent();
    k.dial->SetIndicator(3, (COLORREF)LoadIntPreference("Settings\\Color", k.color, (int)k.fallback));
    k.dial->SetStickyAngle(k.angle, k.within);
    k.dial->SetValue(0.0);  // knobs start at 0
  }
}

// The strip owns itself once it has a window, so it must come from new and be removed with
// DestroyWindow, not with delete.
void CTrack::PostNcDestroy() { delete this; }

// A null element detaches the strip: both pointers become null, and the methods that send or edit
// then do nothing.
void CTrack::SetTrack(ECBase* element) {
  m_pElement = element;
  m_pPerformance = element ? dynamic_cast<ECPerformance*>(element->GetAncestor(kPerformanceId, -1)) : nullptr;
}

void CTrack::SendTrackState(int code, int value) {
  if (!m_pPerformance) return;
  auto* state = new SCTrack(code);
  state->SetSynchronous(1);
  state->SetTrack(m_nTrack);
  // OnTrackState accepts only this same track type, 1.
  state->SetTrackType(1);
  state->SetValue(value);
  state->Apply(m_pPerformance);
}

// Volume 0..100: the fader's top is 100, its bottom 0.
int CTrack::GetVolume() const { return (int)lround((1.0 - m_volume.GetValue()) * 100.0); }
void CTrack::SetVolume(int volume) { m_volume.SetValue(1.0 - Clamp(volume, 0, 100) / 100.0); }

// Pan -64..63 set, -64..64 read: the knob's position (-1..1) times 64,
// truncated toward zero. Chorus, reverb and the fourth knob 0..127: the
// position (0..1) times 127, rounded.
int CTrack::GetPan() const { return m_nKnobs[kPan]; }
void CTrack::SetPan(int pan) { SetKnob(kPan, pan); }

// Stores the clamped number and turns the dial to match. Pan 100 becomes 63 and position 63 / 64,
// about 0.98; reverb 64 gives 64 / 127, about 0.50.
void CTrack::SetKnob(int knob, int value) {
  value = knob == kPan ? Clamp(value, -64, 63) : Clamp(value, 0, 127);
  m_nKnobs[knob] = value;
  Knob(knob).SetValue(knob == kPan ? value / 64.0 : value / 127.0);
}

// The way back from SetKnob, for a dial the user has turned. Pan at -0.99 gives -63.36 and so -63;
// reverb at 0.5 gives 63.5 and so 64. Nothing is clamped here, which is why pan can reach 64.
void CTrack::TakeKnob(int knob) {
  const double position = Knob(knob).GetValue();
  m_nKnobs[knob] = knob == kPan ? (int)(position * 64.0) : (int)lround(position * 127.0);
}

COLORREF CTrack::MeterColor() const {
  // Inactive wins over the mode: an inactive track that is armed for recording still has the grey
  // meter.
  if (!m_state.IsActive()) return kInactiveColor;
  return m_state.GetMode() == 1 ? kRecordColor : kPlayColor;
}

void CTrack::SetActive(int active) {
  m_state.SetActive(active);
  // Must follow the change to m_state, because MeterColor reads it.
  if (m_meter.m_hWnd) m_meter.SetColor(MeterColor());
}
void CTrack::SetMute(int mute) {
  m_state.SetMute(mute);
  if (m_meter.m_hWnd) m_meter.SetColor(MeterColor());
}
void CTrack::SetMode(int mode) {
  m_state.SetMode(mode);
  if (m_meter.m_hWnd) m_meter.SetColor(MeterColor());
}

void CTrack::SetName(const CString& name) {
  if (m_name.m_hWnd) m_name.SetWindowText(name);
}
CString CTrack::GetName() const {
  CString text;
  if (m_name.m_hWnd) m_name.GetWindowText(text);
  return text;
}

void CTrack::SetSelected(int selected) {
  // Returning early when nothing changes saves a repaint, as MarkSelection calls this for every
  // strip each time.
  if (m_bSelected == (selected ? 1 : 0)) return;
  m_bSelected = selected ? 1 : 0;
  m_name.SetEditEnabled(m_bSelected);
  if (m_hWnd) Invalidate(FALSE);
}

void CTrack::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  dc.DrawEdge(&client, m_bSelected ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void CTrack::OnMuteClicked() {
  // The click has already toggled the button, so its present state is the one to send, not its
  // opposite.
  SendTrackState(SCTrack::kMute, IsMute() ? 1 : 0);
  if (m_meter.m_hWnd) m_meter.SetColor(MeterColor());
  if (MCOpusDoc* doc = MCOpusDoc::GetActiveDoc()) doc->SetModifiedFlag(TRUE);
}

void CTrack::OnSoloClicked() {
  SendTrackState(SCTrack::kSolo, IsSolo() ? 1 : 0);
  if (MCOpusDoc* doc = MCOpusDoc::GetActiveDoc()) doc->SetModifiedFlag(TRUE);
}

// Record arming only while the engine does not record: it would ignore it.
void CTrack::OnModeClicked() {
  CSequence* sequence = m_pMixer ? m_pMixer->GetSequence() : nullptr;
  if (sequence && sequence->TestState(0x10000)) return;
  // Any mode other than 0 asks for 0, and 0 asks for 1. Without a sequence the request is still
  // sent.
  SendTrackState(SCTrack::kRecordEnable, GetMode() == 0 ? 1 : 0);
}

BOOL CTrack::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case IDC_MIXER_VOLUME:
      // Sent during the drag as well as at its end, so the gain follows the fader.
      if (code == MCSlider::kChanging || code == MCSlider::kChanged) SendTrackState(SCTrack::kGain, GetVolume());
      return TRUE;
    case IDC_MIXER_PAN:
    case IDC_MIXER_CHORUS:
    case IDC_MIXER_REVERB:
    case IDC_MIXER_EXPR:
      if (code == MCDial::kChanging || code == MCDial::kChanged) {
        // The four control ids must be consecutive and in the order of the knob indexes and of
        // codes below. IDC_MIXER_REVERB, for instance, has to be the pan id plus 2 to reach
        // codes[2].
        const int knob = (int)(id - IDC_MIXER_PAN);
        const int codes[4] = {SCTrack::kPan, SCTrack::kChorus, SCTrack::kReverb, SCTrack::kModulation};
        // Updates m_nKnobs first, since the next line sends the number from there.
        TakeKnob(knob);
        SendTrackState(codes[knob], m_nKnobs[knob]);
      }
      return TRUE;
    case IDC_MIXER_NAME:
      if (code == MCStaticEdit::kEnded) RenameTrack();
      return TRUE;
    // Unlike a click, a menu command has not toggled the button, so the opposite of its present
    // state is sent. The button itself changes when SetMute is called.
    case ID_MIXER_MUTE: SendTrackState(SCTrack::kMute, IsMute() ? 0 : 1); return TRUE;
    case ID_MIXER_SOLO: SendTrackState(SCTrack::kSolo, IsSolo() ? 0 : 1); return TRUE;
    case ID_MIXER_CLEAR: ClearTrack(); return TRUE;
    case ID_MIXER_SELECT_ALL:
    case ID_MIXER_RESET_ALL:
    case ID_MIXER_ADD_STAFF:
    case ID_MIXER_REMOVE_STAFF:
    case ID_MIXER_ADD_MEASURE:
    case ID_MIXER_REMOVE_MEASURE:
    case ID_MIXER_INSPECTOR:
      // These concern more than one strip, so the mixer window handles them. The command counts as
      // handled even when there is no mixer.
      if (m_pMixer) m_pMixer->SendMessage(WM_COMMAND, wParam, lParam);
      return TRUE;
    default: break;
  }
  return CFormView::OnCommand(wParam, lParam);
}

// The scroll arguments are ignored and the volume is read from the fader itself.
void CTrack::OnVScroll(UINT, UINT, CScrollBar*) { SendTrackState(SCTrack::kGain, GetVolume()); }

void CTrack::RenameTrack() {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  DCsqTrack* data = EngineData(m_pElement);
  if (!doc || !data || !m_pPerformance) return;
  ECText* name = data->GetTrackName();
  if (!name) return;
  const CString text = GetName();
  // An edit that leaves the text as it was makes no undo step and does not mark the document as
  // modified.
  if (text == name->GetText()) return;
  auto* edit = new CCEdit;
  CCEditItem* item = edit->EditEvent(name);
  auto* copy = item ? dynamic_cast<ECText*>(item->GetNewEvent()) : nullptr;
  if (!copy) {
    // The command has not been handed to MCCommandMgr yet, so it must be deleted here.
    delete edit;
    return;
  }
  // The text goes into the command's new event, not into the existing one, so the change takes
  // effect through ApplyCommand and can be undone.
  copy->SetText(text);
  edit->SetSynchronous(1);
  // BeginUndo and EndUndo must stay paired; the checks that can return early all come before this
  // point.
  MCCommandMgr::BeginUndo(m_pPerformance, "Change Track Name");
  MCCommandMgr::ApplyCommand(edit, m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  doc->SetModifiedFlag(TRUE);
}

// Removes the performance events of the track (notes, grace notes, channel
// pressure, controllers, dynamics, NRPN and RPN points, pitch bends, poly
// pressure, transpositions) as one undo step.
void CTrack::ClearTrack() {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (!doc || !m_pElement || !m_pPerformance) return;
  ACFindEvents find;
  for (int type : {37, 27, 10, 18, 21, 39, 45, 47, 53, 62}) find.AddEvtType(type);
  find.Apply(m_pElement);
  // An empty track leaves no empty undo step behind and does not mark the document.
  if (find.GetEvents().IsEmpty()) return;
  MCCommandList commands;
  if (!ConfigureRemove(&find.GetEvents(), commands) || commands.IsEmpty()) return;
  CString label;
  label.LoadString(IDS_MIXER_CLEAR_TRACK);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  // All commands are made synchronous before the list is applied. GetNext moves pos on, and null
  // entries are skipped.
  for (POSITION pos = commands.GetHeadPosition(); pos;)
    if (auto* command = static_cast<CCBase*>(commands.GetNext(pos))) command->SetSynchronous(1);
  MCCommandMgr::ApplyCommands(&commands, m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  doc->SetModifiedFlag(TRUE);
}

void CTrack::SelectByClick(BOOL ctrl) {
  if (!m_pElement || !m_pPerformance) return;
  // A plain click gives 1701 whether or not the strip is selected. With Ctrl the choice depends on
  // the selection before this click: 1703 for a selected strip, 1702 for any other.
  const int code = !ctrl ? 1701 : (m_bSelected ? 1703 : 1702);
  auto* state = new SCSelection(code, m_pElement);
  state->Apply(m_pPerformance);
  if (code == 1703) return;
  // Live input is heard on the selected track's output.
  if (!LoadIntPreference("Sequencer\\Midi\\Thru", "AutoSetSelect", 1)) return;
  DCsqTrack* data = EngineData(m_pElement);
  // The track may have no engine data or voice map, and the shared CPortlane may not exist; the
  // MIDI routing then stays as it was.
  MCVoiceMap* map = data ? data->GetVoiceMap(0) : nullptr;
  CPortlane* portlane = CPortlane::s_pSharedPortlane;
  if (map && portlane) portlane->ConnectMidiThru(map->GetDevice(), map->GetChannel());
}

void CTrack::OnLButtonDown(UINT flags, CPoint) { SelectByClick((flags & MK_CONTROL) != 0); }

void CTrack::OnLButtonDblClk(UINT, CPoint) {
  // Windows sends the button-down message first, so the strip has already handled a click when the
  // inspector command goes out.
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_MIXER_INSPECTOR, 0);
}

void CTrack::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_MIXER_TRACK_MENU)) return;
  // The strip owns the popup, so the chosen command arrives in CTrack::OnCommand.
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

INT_PTR CTrack::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }
BOOL CTrack::OnToolTipNotify(UINT, NMHDR* pNMHDR, LRESULT* pResult) { return MCToolTipNeedText(pNMHDR, pResult); }

// ---------------------------------------------------------------------------
// CTrackScrollView.

BEGIN_MESSAGE_MAP(CTrackScrollView, CWnd)
ON_WM_HSCROLL()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEACTIVATE()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CTrackScrollView::CreateArea(CWnd* parent, UINT id) {
  // WS_CLIPCHILDREN keeps the background fill in OnEraseBkgnd from painting over the strips.
  return CWnd::CreateEx(WS_EX_CLIENTEDGE, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_CLIPCHILDREN,
                        CRect(0, 0, 10, 10), parent, id);
}

// Track numbers start at 1 and strip indexes at 0, so track 1 is the first strip.
CTrack* CTrackScrollView::FindTrack(int number) const { return GetTrack(number - 1); }

void CTrackScrollView::RemoveAll() { SetTrackCount(0); }

void CTrackScrollView::SetTrackCount(int count) {
  if (count < 0) count = 0;
  // The strips are placed below at index times width, which is right only with an offset of 0.
  ScrollTo(0);
  while ((int)m_tracks.size() > count) {
    CTrack* last = m_tracks.back();
    // Taken off the list before it is destroyed, so m_tracks does not hold a pointer to a deleted
    // strip.
    m_tracks.pop_back();
    last->DestroyWindow();  // deletes it
  }
  while ((int)m_tracks.size() < count) {
    auto* track = new CTrack(m_pMixer);
    if (!track->CreateStrip(this)) {
      delete track;
      break;
    }
    m_tracks.push_back(track);
  }
  // Read after the loop above because CreateStrip sets it. With a width of 60 the third strip goes
  // to x = 120.
  const int w = CMixerWnd::s_sizeStrip.cx;
  if (!m_tracks.empty()) {
    HDWP batch = ::BeginDeferWindowPos((int)m_tracks.size());
    for (size_t i = 0; i < m_tracks.size(); ++i)
      batch = ::DeferWindowPos(batch, m_tracks[i]->m_hWnd, nullptr, (int)i * w, 0, 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::EndDeferWindowPos(batch);
  }
  // Counts the strips that exist, which can be fewer than asked for if creating one failed.
  m_nTotalWidth = (int)m_tracks.size() * w;
  LayoutScrollBar();
}

int CTrackScrollView::MaxOffset() const {
  if (!m_hWnd) return 0;
  CRect client;
  GetClientRect(&client);
  // A total of 800 in a client area 300 wide allows an offset of 500; a total of 200 gives 0.
  const int most = m_nTotalWidth - client.Width();
  return most > 0 ? most : 0;
}

void CTrackScrollView::ScrollTo(int offset) {
  const int most = MaxOffset();
  if (offset > most) offset = most;
  if (offset < 0) offset = 0;
  // Also ends the mutual calls with LayoutScrollBar, which calls back here when the offset is too
  // large.
  if (offset == m_nOffset) return;
  // The content moves against the offset: going from 100 to 160 shifts the strips by -60.
  // ScrollWindow moves the child windows along with it.
  const int dx = m_nOffset - offset;
  m_nOffset = offset;
  if (m_hWnd) ScrollWindow(dx, 0);
  LayoutScrollBar();
}

// Range 0..32767 over the total width; disabled, not hidden, when all fits.
void CTrackScrollView::LayoutScrollBar() {
  // A total width of 0 would mean dividing by zero below.
  if (!m_hWnd || m_nTotalWidth == 0) return;
  CRect client;
  GetClientRect(&client);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = 32767;
  // With 300 of 1200 pixels visible the page is 8191.75, rounded to 8192, and an offset of 600
  // gives position 16384. A client area wider than the strips is capped at 32768, the number of
  // positions in 0..32767.
  long page = lround((double)client.Width() / m_nTotalWidth * 32767.0);
  si.nPage = (UINT)(page > 32768 ? 32768 : page < 0 ? 0 : page);
  si.nPos = (int)lround((double)m_nOffset / m_nTotalWidth * 32767.0);
  ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
  // Widening the window can leave the offset past the new maximum; this pulls the strips back to
  // fill the space.
  if (m_nOffset > MaxOffset()) ScrollTo(MaxOffset());
}

void CTrackScrollView::OnHScroll(UINT code, UINT, CScrollBar*) {
  const int w = CMixerWnd::s_sizeStrip.cx;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // The thumb position is taken from nTrackPos because the handler's own position argument carries
  // only 16 bits.
  si.fMask = SIF_ALL;
  ::GetScrollInfo(m_hWnd, SB_HORZ, &si);
  switch (code) {
    case SB_LINELEFT: ScrollTo(m_nOffset - w); break;
    case SB_LINERIGHT: ScrollTo(m_nOffset + w); break;
    case SB_PAGELEFT: ScrollTo(m_nOffset - 5 * w); break;
    case SB_PAGERIGHT: ScrollTo(m_nOffset + 5 * w); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // Reverses the scaling in LayoutScrollBar: 16384 of 32767 over 1200 pixels gives 600.
      // ScrollTo does the clamping, so SB_RIGHT can simply pass the total width.
      if (si.nMax > si.nMin) ScrollTo((int)lround(si.nTrackPos / 32767.0 * m_nTotalWidth));
      break;
    case SB_LEFT: ScrollTo(0); break;
    case SB_RIGHT: ScrollTo(m_nTotalWidth); break;
    default: break;
  }
}

BOOL CTrackScrollView::OnEraseBkgnd(CDC* dc) {
  CRect client;
  GetClientRect(&client);
  dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNSHADOW));
  return TRUE;
}

void CTrackScrollView::OnSize(UINT, int, int) { LayoutScrollBar(); }

void CTrackScrollView::OnLButtonDown(UINT, CPoint) {
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  // A click beside the strips concerns no single track, so this state carries no element and goes
  // to the document's base performance.
  if (ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr) (new SCSelection(1700))->Apply(performance);
}

void CTrackScrollView::OnContextMenu(CWnd* wnd, CPoint point) {
  if (m_pMixer)
    m_pMixer->SendMessage(WM_CONTEXTMENU, (WPARAM)(wnd ? wnd->m_hWnd : nullptr), MAKELPARAM(point.x, point.y));
}

void CTrackScrollView::OnTrackState(long code, SCTrack* state) {
  if (!state || state->GetTrackType() != 1) return;
  // May be null for a number without a strip, so the cases test it before use.
  CTrack* track = FindTrack(state->GetTrack());
  const int value = state->GetValue();
  switch (code) {
    case 3400:
      if (track) track->SetMute(value);
      break;
    case 3401:
      if (track) track->SetSolo(value);
      break;
    case 3402:
      // Only one strip can keep a mode here: the others drop to 0, and if the track has no strip
      // they all do.
      for (CTrack* t : m_tracks) t->SetMode(t == track ? value : 0);
      break;
    case 3403:
      // The off list goes first, so a track in both lists ends up active. Strips in neither list
      // keep their state.
      for (POSITION p = state->GetOffList().GetHeadPosition(); p;)
        if (CTrack* t = FindTrack(state->GetOffList().GetNext(p))) t->SetActive(0);
      for (POSITION p = state->GetOnList().GetHeadPosition(); p;)
        if (CTrack* t = FindTrack(state->GetOnList().GetNext(p))) t->SetActive(1);
      break;
    case 3404:
      for (POSITION p = state->GetOffList().GetHeadPosition(); p;)
        if (CTrack* t = FindTrack(state->GetOffList().GetNext(p))) t->SetMode(0);
      for (POSITION p = state->GetOnList().GetHeadPosition(); p;)
        if (CTrack* t = FindTrack(state->GetOnList().GetNext(p))) t->SetMode(1);
      break;
    case 3405:
      // This list only switches mute on; strips missing from it are not unmuted.
      for (POSITION p = state->GetMuteList().GetHeadPosition(); p;)
        if (CTrack* t = FindTrack(state->GetMuteList().GetNext(p))) t->SetMute(1);
      break;
    case 3406:
      if (track) track->SetVolume(value);
      break;
    case 3407:
      if (track) track->SetPan(value);
      break;
    case 3409:
      if (track) track->SetChorus(value);
      break;
    case 3410:
      if (track) track->SetReverb(value);
      break;
    case 3411:
      if (track) track->SetExpression(value);
      break;
    default: break;
  }
}

void CTrackScrollView::MarkSelection(ECPerformance* performance) {
  MCOpusDoc* doc = m_pMixer ? m_pMixer->GetDocument() : nullptr;
  // Without a document or performance the strips keep their present marks.
  if (!doc || !performance) return;
  CTypedPtrList<MCEventList, ECBase*>& selection = doc->GetSelection();
  for (CTrack* t : m_tracks) {
    bool selected = false;
    for (POSITION p = selection.GetHeadPosition(); p && !selected;) {
      ECBase* e = selection.GetNext(p);
      // The test for null matters because a strip without a track also has a null element and
      // would otherwise match. The element must be a staff as well as the same object.
      selected = e && e == t->GetTrackElement() && e->GetEventId() == kStaffId;
    }
    t->SetSelected(selected);
  }
}
