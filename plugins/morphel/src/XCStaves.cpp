// The staff merge and split effects and the new-staff routine they share.
#include <algorithm>
#include <climits>
#include <memory>

#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/CCMergeStaves.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCForms.h"
#include "morphel/XCStaffForms.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqTrack.h"

using namespace morphel;

namespace {

// Sections under which the two forms store their settings between sessions. The readers and
// writers of one form must use the same section, or a saved choice is not found and the default
// comes back.
const char kMergeSection[] = "PlugIns\\Actions\\StaffMerge";
const char kSplitSection[] = "PlugIns\\Actions\\StaffSplit";

// Values compared as unsigned bytes: 0 low <= v <= high, 1 low < v < high,
// 2 low < v <= high, 3 low <= v < high, 4 v = low.
bool InRange(BYTE v, BYTE low, BYTE high, int mode) {
  switch (mode) {
    case 0: return low <= v && v <= high;
    case 1: return low < v && v < high;
    case 2: return low < v && v <= high;
    case 3: return low <= v && v < high;
    case 4: return v == low;
    default: return false;
  }
}

// Empties the selection; the form is the state's focus window.
void ClearSelection(ECPerformance* performance, CWnd* form) {
  auto* clear = new SCSelection(1700);
  if (form && form->m_hWnd) clear->SetFocusWnd(form->m_hWnd);
  clear->Apply(performance);
}

// Replaces a list of held staves. The new staves get their reference before the old ones lose
// theirs, so a staff in both lists never drops to no references in between. An empty list simply
// releases what was held.
void Hold(std::vector<ECBase*>& held, const std::vector<ECBase*>& staves) {
  for (ECBase* s : staves) s->Ref();
  for (ECBase* s : held) s->Unref(1);
  held = staves;
}

// Gathers the kind 55 elements that a search from the listed events yields, in the order first
// met. Several events can lead to the same staff, hence the check before adding; a null list gives
// an empty result.
std::vector<ECBase*> StavesOf(MCInspectorEvents* events) {
  std::vector<ECBase*> staves;
  if (!events) return staves;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    ACFindEvents find(1);
    find.AddEvtType(55);
    find.Apply(events->GetNext(pos));
    for (POSITION at = find.GetEvents().GetHeadPosition(); at;) {
      ECBase* staff = find.GetEvents().GetNext(at);
      if (std::find(staves.begin(), staves.end(), staff) == staves.end()) staves.push_back(staff);
    }
  }
  return staves;
}

// Runs the collected commands at once. The flags are set on the commands before Apply because they
// decide how it runs them: synchronous, so the caller can use the result on the next line, and
// undoable or not as the caller asks. An empty list is left alone.
void Finish(MCCommandList& list, ECPerformance* performance, BOOL undoable) {
  if (list.IsEmpty()) return;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    CCBase* command = list.GetNextCommand(pos);
    command->SetSynchronous(1);
    command->SetCanUndo(undoable ? 1 : 0);
  }
  list.Apply(performance);
}

}  // namespace

// ---------------------------------------------------------------------------
// The new staff

namespace morphel {

// The staff is added by an add-track command, which joins an open undo
// group: its Undo takes the staff out with everything below it and its Redo
// puts the same staff back, so the name, clef, key, instrument and channels
// are set by commands that are not undoable themselves. A staff that could
// get no engine data (and so no instrument) is not added at all.
ECStaff* NewStaff(ECPerformance* performance, int position, const CString& name, const StaffAttributes& a) {
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  if (!conductor || !CPluginData::GetDataClass(0, 55)) return nullptr;
  auto* add = new CCAddTrack;
  add->AddMidiTrack((BYTE)a.staffType, 1);
  add->SetInsertPosition(position);
  add->SetSynchronous(1);
  // This extra reference keeps the command usable after Apply, because a failure found further
  // down still calls its Undo. Both ways out of that check give the reference back.
  add->Ref();
  add->Apply(performance);
  // A negative position means that the staff went to the end, so it is looked up under the highest
  // track number. Otherwise it is found at the position asked for.
  const int number = position < 0 ? conductor->GetMaxTrackNumber(1) : position;
  auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, number, 0));
  auto* data = staff ? dynamic_cast<DCsqStaff*>(staff->GetData(0, 1)) : nullptr;
  // An instrument of -1 means that no instrument is wanted, so a missing patch envelope is
  // accepted then. With any other value the envelope is required, and the staff is taken out again
  // if there is none.
  CMidiEnvelopeMgr* manager = data && a.instrument != -1 ? data->GetMidiEnvelopeMgr(0, 1) : nullptr;
  ECPatchEnv* patches = manager ? manager->GetPatchEnv(1) : nullptr;
  if (!staff || !data || (a.instrument != -1 && !patches)) {
    // Taken out again: the effect stops with nothing changed.
    if (staff) add->Undo();
    add->Unref(1);
    return nullptr;
  }
  add->Unref(1);
  const int track = staff->GetTrack();
  MCTime zero(0.0f);
  MCCommandList list;
  // Text, program change and edits go into one shared add and one shared edit command. Nothing is
  // applied until Finish at the end, so the lookups below still see the staff as the add-track
  // command left it.
  auto* shared = static_cast<CCAdd*>(list.GetCommand(0, RUNTIME_CLASS(CCAdd)));
  auto* edit = static_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit)));
  if (!name.IsEmpty()) {
    auto* text = new ECText(3, name);
    text->SetTime(&zero);
    text->SetVoiceTrack(staff->GetVoiceTrack());
    shared->Add(text, staff, FCMidi::MidiNull());
  }
  // A clef or key that has to be newly made is added to the first measure. Without that measure
  // the step is skipped and the staff is still returned.
  ECMeasure* first = conductor->GetMeasure(track, 1);
  // Type 1 staves keep the clefs they were created with. For the other types an existing clef at
  // time zero is changed through the edit item's new event, not in place, and a new clef is made
  // only when there is none.
  if (a.staffType != 1) {
    if (ECClef* clef = staff->GetClefAtTime(zero, 0)) {
      if (CCEditItem* item = edit->EditEvent(clef))
        if (auto* copy = dynamic_cast<ECClef*>(item->GetNewEvent())) copy->SetClefType((BYTE)a.clef);
    } else if (first) {
      auto* clef = new ECClef((BYTE)a.clef);
      clef->SetVoiceTrack(0, track);
      clef->SetTime(&zero);
      auto* command = new CCAddClef;
      command->Add(clef, first, FCMidi::MidiNull());
      list.AddTail(command);
    }
  }
  // A value of -1 in either count leaves the key alone. Type 1 gets a key for hand 0 and for hand
  // 1; the other types get one for hand 0 only.
  if (a.sharps != -1 && a.flats != -1)
    for (int hand = 0; hand <= (a.staffType == 1 ? 1 : 0); ++hand) {
      if (ECKey* key = staff->GetKeyAtTime(zero, (BYTE)hand)) {
        if (CCEditItem* item = edit->EditEvent(key))
          if (auto* copy = dynamic_cast<ECKey*>(item->GetNewEvent())) {
            copy->SetNumSharps((BYTE)a.sharps);
            copy->SetNumFlats((BYTE)a.flats);
            copy->SetMode(a.mode);
          }
      } else if (first) {
        auto* key = new ECKey((BYTE)a.sharps, (BYTE)a.flats, (BYTE)a.mode);
        key->SetHand((BYTE)hand);
        // The voice is derived from the hand: hand 0 gives voice 0 and hand 1 gives voice 5.
        key->SetVoiceTrack(hand * 5, track);
        key->SetTime(&zero);
        auto* command = new CCAddKey;
        command->Add(key, first, FCMidi::MidiNull());
        list.AddTail(command);
      }
    }
  if (a.instrument != -1) {
    const float value = ECPatchEnv::MakePatchValue(0, 0, (BYTE)a.instrument);
    // A point already at time zero takes the new value. Adding a program change beside it would
    // leave two values competing at the same time.
    if (ECEnvPoint* point = patches->GetPointAt(zero)) {
      if (CCEditItem* item = edit->EditEvent(point))
        if (auto* copy = dynamic_cast<ECEnvPoint*>(item->GetNewEvent())) copy->SetValue(value);
    } else {
      auto* change = new ECProgramChange;
      change->SetTime(&zero);
      change->SetValue(value);
      change->SetVoiceTrack(0, patches->GetTrack());
      shared->Add(change, patches, FCMidi::MidiNull());
    }
  }
  // Type 3 staves have all eight voices put on channel 9. Channels count from 0 here, as
  // SendStaffSound shows by putting the number straight into the status byte, so this is MIDI
  // channel 10, the General MIDI percussion channel.
  if (a.staffType == 3) {
    auto* edits = static_cast<CCEditData*>(list.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    CCEditDataItem* item = edits ? edits->EditData(data, 0) : nullptr;
    if (auto* copy = item ? dynamic_cast<DCsqTrack*>(item->GetNewData()) : nullptr)
      for (unsigned v = 0; v < 8; ++v) copy->GetVoiceMap(v)->SetChannel(9);
  }
  // Empty shared commands change nothing.
  Finish(list, performance, FALSE);
  return staff;
}

// Tells the output device about the staff's instrument directly, without waiting for playback. It
// returns silently when the staff data, voice map, patch envelope or shared port object is
// missing.
void SendStaffSound(ECBase* staff) {
  auto* data = staff ? dynamic_cast<DCsqStaff*>(staff->GetData(0, 0)) : nullptr;
  MCVoiceMap* map = data ? data->GetVoiceMap(0) : nullptr;
  CMidiEnvelopeMgr* manager = data ? data->GetMidiEnvelopeMgr(0, 1) : nullptr;
  ECPatchEnv* patches = manager ? manager->GetPatchEnv(1) : nullptr;
  CPortlane* portlane = CPortlane::s_pSharedPortlane;
  if (!map || !patches || !portlane) return;
  MCTime zero(0.0f);
  float value = 0.0f;
  patches->GetValue(zero, value, 1);
  // Only the low four bits fit beside the status in a MIDI channel message, and the mask keeps a
  // larger channel number from changing the status.
  const DWORD channel = map->GetChannel() & 0xF;
  // Each message packs the status in the low byte, the first data byte above it and the second
  // above that: program 5 on channel 9 gives 0x05C9. The order matters. Controller 120 silences
  // the channel, then controllers 0 and 32 select the bank, which takes effect with the program
  // change that follows.
  const DWORD messages[] = {
      0xB0 | channel | 120 << 8,
      0xB0 | channel | 0 << 8 | (ECPatchEnv::GetBankMSB(value) & 0x7F) << 16,
      0xB0 | channel | 32 << 8 | (ECPatchEnv::GetBankLSB(value) & 0x7F) << 16,
      0xC0 | channel | (ECPatchEnv::GetProgram(value) & 0x7F) << 8,
  };
  for (DWORD message : messages) portlane->SendMidiMsg(map->GetDevice(), message, 0);
}

}  // namespace morphel

// ---------------------------------------------------------------------------
// Finding notes by pitch and voice

ACFindPitch::ACFindPitch(int low, int high, int mode)
    : ACFindEvents(1), m_nLow((BYTE)low), m_nHigh((BYTE)high), m_nMode(mode) {
  AddEvtType(37);
}

// Tests the first data byte of the note-on, which is the MIDI pitch, and does the collecting and
// counting itself. A note outside the range still returns 1 but is not listed; other kinds and
// notes without data return 0.
int ACFindPitch::DoAction(ECBase* event) {
  if (event->GetEventId() != 37) return 0;
  DCsqNote* data = NoteData(event);
  if (!data) return 0;
  if (InRange(data->GetNoteOnData().GetDataByte1(), m_nLow, m_nHigh, m_nMode)) {
    m_events.AddTail(event);
    ++m_nCount;
  }
  return 1;
}

ACFindVoice::ACFindVoice(int low, int high, int mode)
    : ACFindEvents(1), m_nLow((BYTE)low), m_nHigh((BYTE)high), m_nMode(mode) {
  AddEvtType(37);
}

// Reads the voice from the low four bits of the voice-track word, but takes 15 when the top bit is
// set. Such an event therefore falls outside the voices 0 to 7 that the split form asks for. A
// match is passed to the base class, which does the collecting.
int ACFindVoice::DoAction(ECBase* event) {
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word) return 0;
  const WORD value = word->GetValue();
  const BYTE voice = (value & 0x8000) ? 15 : (BYTE)(value & 0xF);
  return InRange(voice, m_nLow, m_nHigh, m_nMode) ? ACFindEvents::DoAction(event) : 0;
}

// ---------------------------------------------------------------------------
// Merge

IMPLEMENT_DYNCREATE(XCStaffMerge, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCStaffMerge, MCInspectorForm)
ON_CBN_SELCHANGE(IDC_MERGE_PART, OnPart)
ON_WM_DESTROY()
END_MESSAGE_MAP()

XCStaffMerge::XCStaffMerge() : MCInspectorForm(nullptr, IDD_STAFF_MERGE) {}

// Gives back the references held by both lists.
XCStaffMerge::~XCStaffMerge() {
  Hold(m_staves, {});
  Hold(m_selected, {});
}

void XCStaffMerge::SetStaves(const std::vector<ECBase*>& staves) { Hold(m_staves, staves); }

BOOL XCStaffMerge::InitForm() {
  MCInspectorForm::InitForm();
  m_wndStaves.SubclassCheckList(IDC_MERGE_STAVES, this, 1);
  m_wndPart.SubclassDlgItem(IDC_MERGE_PART, this);
  m_strPart = LoadStringPreference(kMergeSection, "Merge To", "<Default>");
  m_bKeepOriginals = LoadIntPreference(kMergeSection, "Keep Orig", 1) ? TRUE : FALSE;
  m_bPreserveVoices = LoadIntPreference(kMergeSection, "Preserve Voices", 1) ? TRUE : FALSE;
  return TRUE;
}

// Starts from the staves of the current selection. The same staves go into m_selected, which later
// sets the check marks, and into m_staves, which the merge uses, so the effect can run before the
// user touches the list.
void XCStaffMerge::UpdateForm() {
  MCInspectorForm::UpdateForm();
  if (m_wndStaves.m_hWnd) m_wndStaves.SetDocument(m_pDocument, 1);
  m_wndPart.RefreshParts();
  Hold(m_selected, StavesOf(m_pEventList));
  SetStaves(m_selected);
  ReadPart();
}

// Turns the chosen part's name into staff attributes. They are read into a local first, so a name
// that GetPartParams rejects leaves the previous attributes in force.
void XCStaffMerge::ReadPart() {
  StaffAttributes a;
  CString name(m_strPart);
  if (MCPartBox::GetPartParams(name, a.staffType, a.clef, a.sharps, a.flats, a.mode, a.instrument)) m_attributes = a;
}

void XCStaffMerge::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  // Nothing is exchanged until InitForm has subclassed the check list, since the code below reads
  // and fills its rows.
  if (!m_hWnd || !m_wndStaves.m_hWnd) return;
  DDX_Check(pDX, IDC_MERGE_KEEP, m_bKeepOriginals);
  DDX_Check(pDX, IDC_MERGE_VOICES, m_bPreserveVoices);
  // When saving, the rows checked now replace the held staves, and the attributes are read again
  // to match the part last chosen.
  if (pDX->m_bSaveAndValidate) {
    CTypedPtrList<MCEventList, ECBase*> checked;
    m_wndStaves.GetSelectedTracks(checked);
    std::vector<ECBase*> staves;
    for (POSITION pos = checked.GetHeadPosition(); pos;) staves.push_back(checked.GetNext(pos));
    SetStaves(staves);
    ReadPart();
    return;
  }
  for (int row = 0; row < m_wndStaves.GetItemCount(); ++row) {
    auto* staff = (ECBase*)m_wndStaves.GetItemData(row);
    const bool chosen = std::find(m_selected.begin(), m_selected.end(), staff) != m_selected.end();
    m_wndStaves.SetCheck((UINT)row, chosen ? 1 : 0);
  }
  int index = -1;
  // Selects the first entry that begins with the remembered text, ignoring case, so an entry may
  // carry more text after the name. An empty text matches the first entry. With no match the index
  // stays -1 and the box shows no choice, while m_strPart keeps its text.
  for (int i = 0; i < m_wndPart.GetCount() && index < 0; ++i) {
    CString text;
    m_wndPart.GetLBText(i, text);
    if (text.GetLength() >= m_strPart.GetLength() && text.Left(m_strPart.GetLength()).CompareNoCase(m_strPart) == 0)
      index = i;
  }
  m_wndPart.SetCurSel(index);
}

// Copies the chosen text at once, because DoDataExchange never reads the part from the box. A box
// with no choice keeps the earlier text.
void XCStaffMerge::OnPart() {
  const int index = m_wndPart.GetCurSel();
  if (index >= 0) m_wndPart.GetLBText(index, m_strPart);
}

void XCStaffMerge::OnDestroy() {
  SaveStringPreference(kMergeSection, "Merge To", m_strPart);
  SaveIntPreference(kMergeSection, "Keep Orig", m_bKeepOriginals ? 1 : 0);
  SaveIntPreference(kMergeSection, "Preserve Voices", m_bPreserveVoices ? 1 : 0);
  MCInspectorForm::OnDestroy();
}

int XCStaffMerge::ConfirmFinal() {
  MCWarnDialog warn(IDS_MERGE_WARN_TITLE, IDS_MERGE_WARN_TEXT);
  return warn.OkToProceed();
}

// Nothing checked: nothing to merge. Kept originals: one undo step "Merge
// Staves". Removed originals: staff removal is never undoable, so the merge
// asks first and then clears the history.
void XCStaffMerge::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  ECPerformance* perf = PerformanceOf(performance);
  if (!perf || m_staves.empty()) return;
  if (!m_bKeepOriginals && !ConfirmFinal()) return;
  ClearSelection(perf, this);
  int position = INT_MAX;
  // The new staff takes the place of the topmost chosen one: tracks 3 and 5 give position 3.
  for (ECBase* staff : m_staves) position = std::min(position, staff->GetTrack());
  const std::vector<ECBase*> staves = m_staves;  // held by the form
  // The notify and undo groups must be closed on every path, so a staff that could not be made
  // skips the work inside but still reaches both End calls.
  MCCommandMgr::BeginNotify(perf);
  if (m_bKeepOriginals) MCCommandMgr::BeginUndo(perf, "Merge Staves");
  ECStaff* merged = NewStaff(perf, position, "Merged Staff", m_attributes);
  if (merged) {
    auto* merge = new CCMergeStaves;
    for (ECBase* staff : staves) merge->MergeStaff(staff);
    merge->SetOutputStaff(merged);
    merge->SetPreserveVoices(m_bPreserveVoices ? 1 : 0);
    // Its own undo does nothing: the copies go and come with the new staff.
    merge->SetCanUndo(0);
    merge->SetSynchronous(1);
    merge->Apply(perf);
    // Removal comes last because the merge reads the originals. It runs only if the merged staff
    // exists, so a failed merge loses no music.
    if (!m_bKeepOriginals)
      for (ECBase* staff : staves) {
        auto* remove = new CCRemoveTrack;
        remove->Remove(staff);
        remove->SetSynchronous(1);
        remove->Apply(perf);
      }
  }
  if (m_bKeepOriginals) MCCommandMgr::EndUndo(perf);
  MCCommandMgr::EndNotify(perf);
  // Without a new staff nothing was merged or removed, so the undo history is kept and the
  // document is not marked as modified.
  if (!merged) return;
  if (!m_bKeepOriginals) perf->ClearUndo();
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------------------
// Split

IMPLEMENT_DYNCREATE(XCStaffSplit, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCStaffSplit, MCInspectorForm)
ON_CBN_SELCHANGE(IDC_SPLIT_RULE, OnRule)
ON_WM_DESTROY()
END_MESSAGE_MAP()

XCStaffSplit::XCStaffSplit() : MCInspectorForm(nullptr, IDD_STAFF_SPLIT) {}

XCStaffSplit::~XCStaffSplit() {
  if (m_pStaff) m_pStaff->Unref(1);
}

BOOL XCStaffSplit::InitForm() {
  MCInspectorForm::InitForm();
  m_wndStaff.SubclassDlgItem(IDC_SPLIT_STAFF, this);
  m_wndStaff.SetDisplayTrackNum(1);
  m_wndFrom.SubclassNoteEdit(IDC_SPLIT_FROM, this, 0);
  m_wndTo.SubclassNoteEdit(IDC_SPLIT_TO, this, 0);
  return TRUE;
}

// Each of the two range rules has its own pair of settings, full range by default: pitches 0 to
// 127, voices 1 to 8. The rules that split by all pitches or all voices have no range and leave
// the members as they are.
void XCStaffSplit::LoadRange() {
  if (m_nRule == kPitch) {
    m_nFrom = LoadIntPreference(kSplitSection, "FromPitch", 0);
    m_nTo = LoadIntPreference(kSplitSection, "ToPitch", 127);
  } else if (m_nRule == kVoice) {
    m_nFrom = LoadIntPreference(kSplitSection, "FromVoice", 1);
    m_nTo = LoadIntPreference(kSplitSection, "ToVoice", 8);
  }
}

void XCStaffSplit::SaveRange() {
  if (m_nRule == kPitch) {
    SaveIntPreference(kSplitSection, "FromPitch", m_nFrom);
    SaveIntPreference(kSplitSection, "ToPitch", m_nTo);
  } else if (m_nRule == kVoice) {
    SaveIntPreference(kSplitSection, "FromVoice", m_nFrom);
    SaveIntPreference(kSplitSection, "ToVoice", m_nTo);
  }
}

// Takes over the staff and reads the attributes that its split-off staves will copy. The new staff
// is referenced before the old one is released. On FALSE the staff is held all the same, but the
// attributes stay those of the staff before.
BOOL XCStaffSplit::SetSplitStaff(ECBase* staff) {
  if (staff != m_pStaff) {
    if (staff) staff->Ref();
    if (m_pStaff) m_pStaff->Unref(1);
    m_pStaff = staff;
  }
  auto* s = dynamic_cast<ECStaff*>(staff);
  auto* data = s ? dynamic_cast<DCsqStaff*>(s->GetData(0, 0)) : nullptr;
  if (!data) return FALSE;
  MCTime zero(0.0f);
  StaffAttributes a;
  a.staffType = s->GetStaffType();
  if (ECClef* clef = s->GetClefAtTime(zero, 0)) a.clef = clef->GetClefType();
  if (ECKey* key = s->GetKeyAtTime(zero, 0)) {
    a.sharps = key->GetNumSharps();
    a.flats = key->GetNumFlats();
    a.mode = key->GetMode();
  }
  // Starts from 0, not -1, so NewStaff will insist on a patch envelope for the new staff. An
  // envelope without points is read as value 0.
  a.instrument = 0;
  if (CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr(0, 1))
    if (ECPatchEnv* patches = manager->GetPatchEnv(1)) {
      float value = 0.0f;
      if (patches->GetPointCount() > 0) patches->GetValue(zero, value, 1);
      a.instrument = (int)ECPatchEnv::GetProgram(value);
    }
  m_attributes = a;
  return TRUE;
}

void XCStaffSplit::UpdateForm() {
  MCInspectorForm::UpdateForm();
  if (m_wndStaff.m_hWnd) m_wndStaff.SetDocument(m_pDocument, 1);
  ECBase* first = nullptr;
  if (m_pEventList)
    for (POSITION pos = m_pEventList->GetHeadPosition(); pos && !first;) {
      ACFindFirstEvent find(1);
      find.AddEvtType(55);
      find.Apply(m_pEventList->GetNext(pos));
      first = find.GetEvent();
    }
  SetSplitStaff(first);
  // Tracks count from 1 and the rows of the box from 0, so track 3 selects row 2. With no staff in
  // the selection, row 0 is shown.
  m_nStaffIndex = first ? first->GetTrack() - 1 : 0;
  m_nRule = LoadIntPreference(kSplitSection, "Choice", m_nRule);
  // A stored rule outside the known ones falls back to pitch. This must come before LoadRange,
  // which picks its settings by the rule.
  if (m_nRule < kPitch || m_nRule > kAllVoices) m_nRule = kPitch;
  LoadRange();
}

void XCStaffSplit::SetupEdits() {
  const bool pitch = m_nRule == kPitch;
  for (MCNoteEdit* edit : {&m_wndFrom, &m_wndTo}) {
    edit->SetNoteFormat(pitch ? 2 : 0);
    edit->SetRange(pitch ? 0 : 1, pitch ? 127 : 8);
    edit->EnableWindow(m_nRule == kPitch || m_nRule == kVoice);
  }
}

void XCStaffSplit::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndStaff.m_hWnd) return;
  // The edits get the format and limits of the current rule before the numbers are loaded into
  // them.
  if (!pDX->m_bSaveAndValidate) SetupEdits();
  DDX_Check(pDX, IDC_SPLIT_REMOVE, m_bRemove);
  DDX_CBIndex(pDX, IDC_SPLIT_RULE, m_nRule);
  DDX_CBIndex(pDX, IDC_SPLIT_STAFF, m_nStaffIndex);
  DDX_MCNoteEdit(pDX, IDC_SPLIT_FROM, m_nFrom);
  DDX_MCNoteEdit(pDX, IDC_SPLIT_TO, m_nTo);
  if (!pDX->m_bSaveAndValidate) return;
  // A range entered backwards is put in order: 72 to 60 becomes 60 to 72.
  if (m_nTo < m_nFrom) std::swap(m_nFrom, m_nTo);
  if (m_nStaffIndex >= 0 && m_nStaffIndex < m_wndStaff.GetCount())
    if (!SetSplitStaff((ECBase*)m_wndStaff.GetItemDataPtr(m_nStaffIndex))) return;
  m_wndFrom.GetWindowText(m_strFrom);
  m_wndTo.GetWindowText(m_strTo);
}

void XCStaffSplit::OnRule() {
  const int previous = m_nRule;
  UpdateData(TRUE);
  const int next = m_nRule;
  // Each rule keeps its own range.
  m_nRule = previous;
  SaveRange();
  m_nRule = next;
  LoadRange();
  UpdateData(FALSE);
}

void XCStaffSplit::OnDestroy() {
  SaveIntPreference(kSplitSection, "Choice", m_nRule);
  SaveRange();
  MCInspectorForm::OnDestroy();
}

// Makes one new staff, fills it with copies of the group and, if asked, removes the originals.
// Returns FALSE before copying or removing anything if the staff cannot be made.
BOOL XCStaffSplit::SplitGroup(ECPerformance* performance, MCEventList& group, int position, const CString& name) {
  ECStaff* staff = NewStaff(performance, position, name, m_attributes);
  if (!staff) return FALSE;
  SendStaffSound(staff);
  ECConductor* conductor = performance->GetConductor();
  const int track = staff->GetTrack();
  CTypedPtrList<MCEventList, ECBase*> copies;
  CCCopy::DoCopyEvents(copies, group, nullptr);
  // The copies still carry the source staff's track, so they are given the new one before they are
  // added.
  ACSetVoiceTrack retrack(track, 15);
  retrack.Apply(&copies, 1);
  MCCommandList list;
  for (POSITION pos = copies.GetHeadPosition(); pos;) {
    ECBase* copy = copies.GetNext(pos);
    copy->Ref();
    copy->RemoveFromParents();
    // The copy goes into the new staff's measure at its own time. One without a time, or with no
    // measure there, is dropped.
    ECMeasure* measure = copy->GetTime() ? conductor->GetMeasure(track, *copy->GetTime(), 0, 1) : nullptr;
    if (!measure) {
      copy->Unref(1);
      continue;
    }
    // Kinds 14 and 29, clef and key, need their own add commands; everything else shares one.
    if (copy->GetEventId() == 14 || copy->GetEventId() == 29) {
      CCAdd* add = copy->GetEventId() == 14 ? static_cast<CCAdd*>(new CCAddClef) : new CCAddKey;
      add->Add(copy, measure, FCMidi::MidiNull());
      list.AddTail(add);
    } else {
      static_cast<CCAdd*>(list.GetCommand(0, RUNTIME_CLASS(CCAdd)))->Add(copy, measure, FCMidi::MidiNull());
    }
    copy->Unref(0);
  }
  // The copies come and go with the new staff.
  Finish(list, performance, FALSE);
  if (m_bRemove) {
    MCCommandList removal;
    // Unlike the adding of copies, this is undoable: undoing the add-track command takes the
    // copies away but would not bring the originals back.
    if (ConfigureRemove(&group, removal)) Finish(removal, performance, TRUE);
  }
  return TRUE;
}

void XCStaffSplit::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  ECPerformance* perf = PerformanceOf(performance);
  // A staff that is held but no longer has a parent is not split; the reference alone only keeps
  // the object alive.
  if (!perf || !m_pStaff || !m_pStaff->GetParents().GetCount()) return;
  int position = m_pStaff->GetTrack() + 1;
  ECBase* source = m_pStaff;
  MCCommandMgr::BeginNotify(perf);
  MCCommandMgr::BeginUndo(perf, "Split Staff");
  bool changed = false;
  // 1 with a new staff made, 0 for an empty group, -1 when the staff could
  // not be made (the effect stops).
  auto split = [&](ACFindEvents& find, const CString& name) {
    // The search always runs on the source staff, never on the new ones, so copies are not split
    // again.
    find.Apply(source);
    if (find.GetEvents().IsEmpty()) return 0;
    if (!SplitGroup(perf, find.GetEvents(), position, name)) return -1;
    changed = true;
    return 1;
  };
  if (m_nRule == kPitch || m_nRule == kVoice) {
    // From above To searches the range between them; the name keeps the
    // texts as shown.
    const int from = std::min(m_nFrom, m_nTo), to = std::max(m_nFrom, m_nTo);
    const int mode = from == to ? 4 : 0;
    CString name;
    const char* stem = m_nRule == kPitch ? "Pitch" : "Voice";
    if (from == to)
      name.Format("%s %s", stem, (const char*)m_strFrom);
    else
      name.Format("%s %s-%s", stem, (const char*)m_strFrom, (const char*)m_strTo);
    if (m_nRule == kPitch) {
      ACFindPitch find(from, to, mode);
      split(find, name);
    } else {
      // The form shows voices from 1 and the search compares them from 0, so 1 to 8 becomes 0 to
      // 7.
      ACFindVoice find(from - 1, to - 1, mode);
      split(find, name);
    }
  } else {
    const bool pitches = m_nRule == kAllPitches;
    // Tries each pitch or voice in turn and makes a staff only for those that occur. The position
    // moves on by the result, so notes at 60 and 64 from a staff on track 2 land on tracks 3 and
    // 4, with no gap for the pitches between.
    for (int v = 0; v <= (pitches ? 127 : 7); ++v) {
      CString name;
      name.Format(pitches ? "Pitch %d" : "Voice %d", v);
      std::unique_ptr<ACFindEvents> find(pitches ? static_cast<ACFindEvents*>(new ACFindPitch(v, v, 4))
                                                 : new ACFindVoice(v, v, 4));
      const int made = split(*find, name);
      // Stops at the first staff that cannot be made. Those already made stay, and the groups are
      // closed below as usual.
      if (made < 0) break;
      position += made;
    }
  }
  MCCommandMgr::EndUndo(perf);
  MCCommandMgr::EndNotify(perf);
  ClearSelection(perf, this);
  if (changed && m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}
