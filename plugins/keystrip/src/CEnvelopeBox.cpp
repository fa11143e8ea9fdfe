// The envelope box: lists the envelopes of one kind of the window's staff and
// voice and owns the record that the envelope panes show.
#include "keystrip/CEnvelopeBox.h"

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "keystrip/CEnvelopeDialogs.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/KeystripIds.h"
#include "sequencer/DCsqTrack.h"

namespace {

// Fills a combo box with the envelopes of one kind on the frame's current staff and voice, and
// keeps the one being shown in m_info. SetType picks the kind, staff and voice, fills the list and
// ends in OnSelChange, which finds the envelope, has EnsureEnvelope reference it or create a
// temporary one marked phantom, and hands the address of m_info to the envelope view. The panes
// keep that address, so a change of envelope has to end in another SetEnvelopeInfo. AddEnvelope
// and DeleteEnvelope change the document and then go back through SetType, which rebuilds the
// list.
const char* SavedKey(int kind) {
  switch (kind) {
    case 19: return "LastController";
    case 38: return "LastNRPN";
    case 52: return "LastRPN";
    default: return nullptr;
  }
}

// A null staff, or data of another class, gives null; callers test the result before they use it.
DCsqTrack* EngineData(ECBase* staff) { return staff ? dynamic_cast<DCsqTrack*>(staff->GetData(0, 0)) : nullptr; }

// The envelope's number as SetType's `select` gives it.
int NumberOf(int kind, ECEnvelope* envelope) {
  int msb = 0, lsb = 0;
  if (kind == 19)
    if (auto* c = dynamic_cast<ECControllerEnv*>(envelope)) return c->GetControllerType();
  if (kind == 38)
    if (auto* n = dynamic_cast<ECNRPNEnv*>(envelope)) {
      n->GetNRPNType(msb, lsb);
      // With an LSB below 128 each pair has its own number: MSB 1 and LSB 8 give 1 * 128 + 8 =
      // 136.
      return msb * 128 + lsb;
    }
  if (kind == 52)
    if (auto* r = dynamic_cast<ECRPNEnv*>(envelope)) {
      r->GetRPNType(msb, lsb);
      return msb * 128 + lsb;
    }
  // Cannot match a request, because SetType searches the list only for numbers of 0 or more.
  return -2;
}

// The MIDI kinds' envelopes are children of their staff (the engine's
// envelope managers only index them): those of the kind and voice.
bool IsMidiKind(int kind) { return kind == 11 || kind == 19 || kind == 38 || kind == 46 || kind == 48 || kind == 52; }

// Covers the same six kinds as IsMidiKind, and the two have to change together: a kind known only
// there would get a null class here, which matches no child, and its list would stay empty.
CRuntimeClass* MidiClassOf(int kind) {
  switch (kind) {
    case 11: return RUNTIME_CLASS(ECChanPressureEnv);
    case 19: return RUNTIME_CLASS(ECControllerEnv);
    case 38: return RUNTIME_CLASS(ECNRPNEnv);
    case 46: return RUNTIME_CLASS(ECPitchBendEnv);
    case 48: return RUNTIME_CLASS(ECPolyPressureEnv);
    case 52: return RUNTIME_CLASS(ECRPNEnv);
    default: return nullptr;
  }
}

// Appends to the list. For the MIDI kinds it walks the staff's children and returns the list's
// whole length, so a caller that wants the number found must pass an empty list. Other kinds are
// left to the engine data, and without it the result is 0.
int StaffEnvelopes(ECBase* staff, DCsqTrack* data, int kind, int voice, CTypedPtrList<MCEventList, ECBase*>& list) {
  if (!IsMidiKind(kind)) return data ? data->GetEnvelopes(list, kind, 0, voice) : 0;
  auto* children = staff ? staff->GetChildren() : nullptr;
  CRuntimeClass* cls = MidiClassOf(kind);
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    // The class is compared exactly, so a child of a derived class is not listed.
    if (child->GetRuntimeClass() == cls && child->GetVoice() == voice) list.AddTail(child);
  }
  return (int)list.GetCount();
}

// Returns the first envelope that fits. For the MIDI kinds the number counts only with
// controllers, where it is the controller, and with kind 48, where it is the key and a negative
// number accepts any key; the remaining kinds go by voice alone.
ECEnvelope* StaffEnvelope(ECBase* staff, DCsqTrack* data, int kind, int voice, int number) {
  if (!IsMidiKind(kind)) return data ? data->GetEnvelope(kind, 0, voice, number, -1) : nullptr;
  CTypedPtrList<MCEventList, ECBase*> list;
  StaffEnvelopes(staff, data, kind, voice, list);
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* envelope = static_cast<ECEnvelope*>(list.GetNext(pos));
    if (kind == 19 && static_cast<ECControllerEnv*>(envelope)->GetControllerType() != number) continue;
    if (kind == 48 && number >= 0 && static_cast<ECPolyPressureEnv*>(envelope)->GetKey() != number) continue;
    return envelope;
  }
  return nullptr;
}

}  // namespace

// Also used by the controller dialog to leave out controllers that already have an envelope. No
// reference is added here for the caller.
ECEnvelope* CEnvelopeBox::FindEnvelope(ECBase* staff, int kind, int voice, int number) {
  return StaffEnvelope(staff, EngineData(staff), kind, voice, number);
}

CEnvelopeBox::~CEnvelopeBox() {
  ReleaseEnvelope(TRUE);
  delete m_pBoldFont;
}

// Climbs the parent windows until one is the piano-roll frame. Before the box has a window, or
// outside such a frame, the result is null, which the callers have to expect.
CKeystripWnd* CEnvelopeBox::FindFrame() {
  if (!m_hWnd) return nullptr;
  for (CWnd* w = GetParent(); w; w = w->GetParent())
    if (auto* frame = dynamic_cast<CKeystripWnd*>(w)) return frame;
  return nullptr;
}

// Undoes the one reference taken by EnsureEnvelope. With clearKind FALSE the kind, classes, voice
// and staff stay, so that OnSelChange can look up another envelope from them.
void CEnvelopeBox::ReleaseEnvelope(BOOL clearKind) {
  if (ECEnvelope* envelope = m_info.envelope) {
    // Cleared before the release, so that nothing reading m_info meanwhile finds an envelope that
    // is being let go.
    m_info.envelope = nullptr;
    // A phantom was never added to the staff, so its children are detached before the box's
    // reference goes.
    if (m_info.phantom) envelope->RemoveChildren(1);
    envelope->Unref(1);
  }
  m_info.phantom = 0;
  if (clearKind) {
    m_info.kind = -1;
    m_info.envelopeClass = m_info.pointClass = nullptr;
    m_info.staff = nullptr;
  }
}

void CEnvelopeBox::Reset() {
  ReleaseEnvelope(TRUE);
  m_nVoice = 0;
  m_nSelected = -1;
  m_pStaff = nullptr;
  m_pStaffData = nullptr;
  // The view still points at the released envelope; passing null makes it and the value scale drop
  // that pointer.
  if (CKeystripWnd* frame = FindFrame())
    if (CEnvelopeView* area = frame->GetEnvelopeView()) area->SetEnvelopeInfo(nullptr);
}

// Here `select` is a number as NumberOf gives it, and a negative one asks for the saved choice.
// The old list's index is stored first, because ReleaseEnvelope(TRUE) resets the kind that names
// its preference key.
void CEnvelopeBox::SetType(int kind, int select) {
  if (const char* key = SavedKey(m_info.kind); key && m_hWnd) SaveIntPreference(KEYSTRIP_SECTION, key, GetCurSel());
  ReleaseEnvelope(TRUE);
  CKeystripWnd* frame = FindFrame();
  // Without a staff there is nothing to show: the panes drop the envelope
  // they were given, which the release above has just let go.
  auto clearPanes = [&] {
    m_pStaff = nullptr;
    m_pStaffData = nullptr;
    if (frame && frame->GetEnvelopeView()) frame->GetEnvelopeView()->SetEnvelopeInfo(nullptr);
  };
  if (!frame) return;
  m_pStaff = frame->m_pCurrentTrack;
  DCsqTrack* data = EngineData(m_pStaff);
  if (!m_pStaff || !data) return clearPanes();
  m_pStaffData = data;
  // Voice 14 of the frame is replaced by 0, so the list and the record use voice 0 for it.
  m_nVoice = frame->m_nVoice == 14 ? 0 : frame->m_nVoice;
  ResetContent();
  switch (kind) {
    case 19:
    case 38:
    case 52: {
      m_info.kind = kind;
      m_info.voice = m_nVoice;
      m_info.staff = m_pStaff;
      CTypedPtrList<MCEventList, ECBase*> list;
      StaffEnvelopes(m_pStaff, data, kind, m_nVoice, list);
      EnableWindow(!list.IsEmpty());
      for (POSITION pos = list.GetHeadPosition(); pos;) {
        auto* envelope = dynamic_cast<ECEnvelope*>(list.GetNext(pos));
        if (!envelope) continue;
        const int index = AddString(envelope->GetEnvelopeName());
        // The items hold plain pointers without a reference, so the list must be rebuilt when
        // envelopes are added or removed.
        if (index >= 0) SetItemDataPtr(index, envelope);
      }
      int index = -1;
      for (int i = 0; i < GetCount() && index < 0 && select >= 0; ++i)
        if (NumberOf(kind, (ECEnvelope*)GetItemDataPtr(i)) == select) index = i;
      // The order of choice is the requested number, then the saved index, then the first item. A
      // saved index of 5 with three items fails the range check below and becomes 0.
      if (index < 0) index = LoadIntPreference(KEYSTRIP_SECTION, SavedKey(kind), 0);
      if (index < 0 || index >= GetCount()) index = 0;
      if (GetCount()) SetCurSel(index);
      break;
    }
    case 11:
    case 46:
    case 48:
    case 69:
      m_info.kind = kind;
      m_info.voice = m_nVoice;
      m_info.staff = m_pStaff;
      // These kinds show a single envelope per staff and voice, so there is nothing to pick in the
      // list.
      EnableWindow(FALSE);
      break;
    // Tempo belongs to the conductor's staff, not the current one, so both the staff and its data
    // are replaced before the record is filled.
    case 58: {
      ECConductor* conductor = frame->m_pConductor;
      ECBase* staff = conductor ? conductor->GetTrack(0, 0, 0) : nullptr;
      // The engine makes the conductor staff's data when it first plays.
      DCsqTrack* staffData = staff ? dynamic_cast<DCsqTrack*>(staff->GetData(0, 1)) : nullptr;
      if (!staff || !staffData) return clearPanes();
      m_pStaff = staff;
      m_pStaffData = staffData;
      m_info.kind = 58;
      m_info.voice = m_nVoice;
      m_info.staff = staff;
      EnableWindow(FALSE);
      break;
    }
    default: break;
  }
  // Also runs for a kind without a case above: the record then has kind -1 and no envelope, and
  // the panes are given that.
  OnSelChange();
}

// Works from the kind, voice and staff already in m_info, so SetType must have filled them. The
// old envelope is released before a new one is looked up, and the panes are told last.
void CEnvelopeBox::OnSelChange() {
  ReleaseEnvelope(FALSE);
  m_nSelected = m_hWnd ? GetCurSel() : -1;
  auto* data = static_cast<DCsqTrack*>(m_pStaffData);
  const int kind = m_info.kind;
  bool ensure = false;
  switch (kind) {
    case 19:
    case 38:
    case 52: {
      ECEnvelope* envelope = m_nSelected >= 0 ? (ECEnvelope*)GetItemDataPtr(m_nSelected) : nullptr;
      m_info.envelope = envelope;
      if (kind == 19) {
        m_info.envelopeClass = RUNTIME_CLASS(ECControllerEnv);
        const int type = envelope ? NumberOf(19, envelope) : 0;
        // This class is what the view's CreateEnvPoint instantiates: controller 7 gets ECDynamic,
        // 64 gets ECPedal and the others ECControlChange.
        m_info.pointClass = type == 7    ? RUNTIME_CLASS(ECDynamic)
                            : type == 64 ? RUNTIME_CLASS(ECPedal)
                                         : RUNTIME_CLASS(ECControlChange);
      } else if (kind == 38) {
        m_info.envelopeClass = RUNTIME_CLASS(ECNRPNEnv);
        m_info.pointClass = RUNTIME_CLASS(ECNRPNPoint);
      } else {
        m_info.envelopeClass = RUNTIME_CLASS(ECRPNEnv);
        m_info.pointClass = RUNTIME_CLASS(ECRPNPoint);
      }
      // The kinds with a list get no phantom: an empty list leaves the envelope null, and the view
      // shows its "none defined" text.
      ensure = envelope != nullptr;
      break;
    }
    case 11:
    case 46:
    case 48:
    case 58:
    case 69: {
      switch (kind) {
        case 11:
          m_info.envelopeClass = RUNTIME_CLASS(ECChanPressureEnv);
          m_info.pointClass = RUNTIME_CLASS(ECChannelPressure);
          break;
        case 46:
          m_info.envelopeClass = RUNTIME_CLASS(ECPitchBendEnv);
          m_info.pointClass = RUNTIME_CLASS(ECPitchBend);
          break;
        case 48:
          m_info.envelopeClass = RUNTIME_CLASS(ECPolyPressureEnv);
          m_info.pointClass = RUNTIME_CLASS(ECPolyPressure);
          break;
        case 58:
          m_info.envelopeClass = RUNTIME_CLASS(ECTempoEnv);
          m_info.pointClass = RUNTIME_CLASS(ECTempo);
          break;
        default:
          m_info.envelopeClass = RUNTIME_CLASS(ECEnvelope);
          m_info.pointClass = RUNTIME_CLASS(ECEnvPoint);
          break;
      }
      // Tempo is looked up with voice -1 and kind 48 with key 0; the others pass -1 as their
      // number.
      m_info.envelope = StaffEnvelope(m_info.staff, data, kind, kind == 58 ? -1 : m_info.voice, kind == 48 ? 0 : -1);
      // Set even when the look-up found nothing, so that EnsureEnvelope supplies a phantom the
      // user can start drawing on.
      ensure = true;
      break;
    }
    default: break;
  }
  if (ensure) EnsureEnvelope();
  if (m_hWnd) Invalidate(FALSE);
  CKeystripWnd* frame = FindFrame();
  if (frame && frame->GetEnvelopeView() && frame->GetEnvelopeCtrlView())
    frame->GetEnvelopeView()->SetEnvelopeInfo(&m_info);
}

// Leaves m_info.envelope with exactly one reference of the box, whether found or created. A
// created envelope is marked phantom until the view's Materialize adds it to the staff on the
// first edit.
void CEnvelopeBox::EnsureEnvelope() {
  if (!m_info.envelope) {
    if (!m_info.envelopeClass || !m_info.staff) return;
    auto* envelope = dynamic_cast<ECEnvelope*>(m_info.envelopeClass->CreateObject());
    if (!envelope) return;
    envelope->SetVoice(m_info.voice);
    envelope->SetTrack(m_info.staff->GetTrack());
    MCTime zero = MCTime::TimeZero();
    envelope->SetTime(&zero);
    m_info.envelope = envelope;
    m_info.phantom = 1;
  }
  m_info.envelope->Ref();
}

// Returns 1 only when a dialog has added an envelope. The number typed or chosen there goes to
// SetType, so the new envelope is selected in the rebuilt list.
int CEnvelopeBox::AddEnvelope() {
  CKeystripWnd* frame = FindFrame();
  CEnvelopeView* area = frame ? frame->GetEnvelopeView() : nullptr;
  auto* doc = area ? dynamic_cast<MCOpusDoc*>(area->GetDocument()) : nullptr;
  if (!doc) return 0;
  switch (m_info.kind) {
    case 19: {
      CEnvDlgController dialog;
      if (!dialog.DoAddEnvelope(doc, &m_info)) return 0;
      SetType(19, dialog.GetController());
      return 1;
    }
    case 38: {
      CEnvDlgNRPN dialog;
      if (!dialog.DoAddEnvelope(doc, &m_info)) return 0;
      SetType(38, dialog.GetParameterNumber());
      return 1;
    }
    case 52: {
      CEnvDlgRPN dialog;
      if (!dialog.DoAddEnvelope(doc, &m_info)) return 0;
      SetType(52, dialog.GetParameterNumber());
      return 1;
    }
    default: return 0;
  }
}

void CEnvelopeBox::DeleteEnvelope() {
  // A phantom is not in the document, so there is nothing to remove.
  if (!m_info.envelope || m_info.phantom || !m_info.staff) return;
  auto* perf = dynamic_cast<ECPerformance*>(m_info.staff->GetAncestor(44, -1));
  if (!perf) return;
  // Copied before the command runs: the view reacts to a remove that contains its envelope by
  // calling the frame's RemoveEnvelope, so m_info need not hold this kind afterwards.
  const int kind = m_info.kind;
  auto* command = new CCRemove;
  command->Ref();
  command->Remove(m_info.envelope);
  command->SetSynchronous(1);
  MCCommandMgr::BeginUndo(perf, "Remove envelope");
  command->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  command->Unref(1);
  CKeystripWnd* frame = FindFrame();
  if (frame && frame->GetEnvelopeView())
    if (CDocument* doc = frame->GetEnvelopeView()->GetDocument()) doc->SetModifiedFlag(TRUE);
  // With -1 no number is requested, so the rebuilt list opens at the saved index, or at 0 if that
  // is now out of range.
  SetType(kind, -1);
}

void CEnvelopeBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An owner-drawn combo box sends item -1 when it has no item to draw.
  if ((int)dis->itemID < 0) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  CFont* font = GetFont();
  // The bold face is derived from the control's font on the first draw and kept until the
  // destructor.
  if (!m_pBoldFont && font) {
    LOGFONT lf{};
    font->GetLogFont(&lf);
    LOGFONT bold{};
    bold.lfHeight = lf.lfHeight;
    bold.lfCharSet = lf.lfCharSet;
    memcpy(bold.lfFaceName, lf.lfFaceName, sizeof bold.lfFaceName);
    bold.lfWeight = FW_BOLD;
    bold.lfOutPrecision = OUT_TT_PRECIS;
    m_pBoldFont = new CFont;
    if (!m_pBoldFont->CreateFontIndirect(&bold)) {
      delete m_pBoldFont;
      m_pBoldFont = nullptr;
    }
  }
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const COLORREF text = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  // Bold marks the envelope that is shown, while the highlight follows the mouse through the open
  // list.
  CFont* use = ((int)dis->itemID == m_nSelected && m_pBoldFont) ? m_pBoldFont : font;
  CFont* old = use ? dc->SelectObject(use) : nullptr;
  const COLORREF oldText = dc->SetTextColor(text);
  const COLORREF oldBack = dc->SetBkColor(back);
  CRect r = dis->rcItem;
  if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) dc->FillSolidRect(&r, back);
  CString label;
  GetLBText((int)dis->itemID, label);
  dc->DrawText(label, &r, DT_VCENTER);
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBack);
  if (old) dc->SelectObject(old);
}

void CEnvelopeBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  CClientDC dc(this);
  CFont* font = GetFont();
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  TEXTMETRIC tm{};
  dc.GetTextMetrics(&tm);
  if (old) dc.SelectObject(old);
  // One pixel less than the font height but at least 1: a height of 13 gives 12, and a failed
  // query, which leaves 0, gives 1.
  mis->itemHeight = (UINT)std::max(1, (int)tm.tmHeight - 1);
}

// Takes the selection message reflected by the parent, so the frame needs no handler for it.
BOOL CEnvelopeBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
    OnSelChange();
    return TRUE;
  }
  return CComboBox::OnChildNotify(message, wParam, lParam, result);
}
