/*
 * Runs three dialogs on a score's staves: one describes a named part, one inserts staves built
 * from a part, and one removes checked staves. CAddStaff opens CAddPart and stores the result in
 * its part box under a label; PartParams later looks the values up again by that label. CAddStaff
 * and CRemoveStaff are opened through DoModalForDocument, which binds the document before their
 * controls are filled from it. The score is changed by commands applied to the document's
 * ECPerformance: adding is grouped as one undo step, while removing clears the undo history. In
 * CAddPart and CAddStaff, m_bReady holds back data exchange until the controls are set up.
 */
#include "app/CStaffDialogs.h"

#include <algorithm>

#include "app/EditResources.h"
#include "interface/controls/MCProgramTree.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/SCBase.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqTrack.h"

namespace {

const char kSection[] = "Settings\\AddStaff";
// Besides being the part chosen when the profile has none, this name is never given to a staff:
// AddStaffFromPart uses "Track" instead.
const char kDefaultPart[] = "<Default>";
const int kStaffId = 55;
const int kGrandStaff = 1;
const int kDrumStaff = 3;
const int kDrumClef = 8;

// The codes behind the rows of the staff-type and clef lists.
const int kStaffTypes[] = {0, 1, 3, 6};
// Row order differs from code order, so rows and codes must not be mixed: row 3 stands for code 7,
// while code 3 sits in row 5. The order has to match the strings in the list.
const int kClefs[] = {0, 1, 2, 7, 6, 3, 4, 5, 8, 9};

// A code that is not in the table gives row 0, so the list shows its first entry rather than none.
int IndexOf(const int* codes, int count, int code) {
  for (int i = 0; i < count; ++i)
    if (codes[i] == code) return i;
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Define part

BEGIN_MESSAGE_MAP(CAddPart, CDialog)
ON_CBN_SELCHANGE(IDC_AP_TYPE, OnStaffType)
ON_CBN_SELCHANGE(IDC_AP_CLEF, OnClef)
ON_CBN_SELCHANGE(IDC_AP_MAJOR, OnMajor)
ON_CBN_SELCHANGE(IDC_AP_MINOR, OnMinor)
ON_CBN_SELCHANGE(IDC_AP_SHARPS, OnSharps)
ON_CBN_SELCHANGE(IDC_AP_FLATS, OnFlats)
END_MESSAGE_MAP()

CAddPart::CAddPart(CWnd* parent) : CDialog(IDD_ADD_PART, parent) {
  AppEditResources();
  m_part = MCPartParams{0, 0, 0, 0, 0, 0};
}

int CAddPart::DefinePart(CString& label) {
  if (DoModal() != IDOK) return 0;
  label = m_strLabel;
  return 1;
}

// Packs a key signature into one row of the major and minor lists: 0 has no accidentals, 1 to 7
// are sharps, 8 to 14 are flats. Three flats give row 10. If both counts are positive, the sharps
// win.
int CAddPart::KeyRow(int sharps, int flats) {
  if (sharps > 0) return std::min(sharps, 7);
  if (flats > 0) return std::min(flats, 7) + 7;
  return 0;
}

// The reverse of KeyRow: row 10 gives 0 sharps and 3 flats. The clamp turns the -1 of a list
// without a selection into row 0.
void CAddPart::KeyOfRow(int row, int& sharps, int& flats) {
  row = std::clamp(row, 0, 14);
  sharps = row <= 7 ? row : 0;
  flats = row <= 7 ? 0 : row - 7;
}

// Bit 1 enables the clef list, 2 the four key lists and 4 the instrument list. A grand staff gets
// 6, so its clef can't be chosen; a drum staff gets 0.
int CAddPart::EnableFlags(int staffType) {
  if (staffType == kGrandStaff) return 2 | 4;
  if (staffType == kDrumStaff) return 0;
  return 1 | 2 | 4;
}

BOOL CAddPart::OnInitDialog() {
  CDialog::OnInitDialog();
  const CString file = MCGetAppPath("Instruments/General Midi.INI");
  for (int program = 0; program < 128; ++program) {
    CString group, label;
    // The fallback label counts from 1, so program 0 reads "Program 1".
    if (!MCProgramTree::GetPatchName(file, 0, program, group, label, 0, 0, 0)) label.Format("Program %d", program + 1);
    const int row = (int)SendDlgItemMessage(IDC_AP_INSTRUMENT, CB_ADDSTRING, 0, (LPARAM)label.c_str());
    // The program number travels as item data, so reading it back does not depend on the row where
    // the label landed.
    if (row >= 0) SendDlgItemMessage(IDC_AP_INSTRUMENT, CB_SETITEMDATA, (WPARAM)row, (LPARAM)program);
  }
  m_nEnable = EnableFlags(m_part.staffType);
  // Must come before Fill, which returns at once while the flag is off.
  m_bReady = TRUE;
  Fill();
  return TRUE;
}

int CAddPart::Row(int id) { return (int)SendDlgItemMessage(id, CB_GETCURSEL, 0, 0); }

// Sets the lists from m_part and enables them by m_nEnable. Each change handler updates m_part
// first and then calls this, which keeps the linked key lists in step. CB_SETCURSEL sends no
// CBN_SELCHANGE, so the handlers are not called again. The instrument selection is left alone.
void CAddPart::Fill() {
  if (!m_bReady) return;
  SendDlgItemMessage(IDC_AP_TYPE, CB_SETCURSEL, (WPARAM)IndexOf(kStaffTypes, 4, m_part.staffType), 0);
  SendDlgItemMessage(IDC_AP_CLEF, CB_SETCURSEL, (WPARAM)IndexOf(kClefs, 10, m_part.clef), 0);
  const int sharps = m_part.sharps > 0 ? m_part.sharps : 0;
  // Flats show only when there are no sharps, the same precedence as in KeyRow.
  const int flats = m_part.sharps <= 0 && m_part.flats > 0 ? m_part.flats : 0;
  SendDlgItemMessage(IDC_AP_SHARPS, CB_SETCURSEL, (WPARAM)sharps, 0);
  SendDlgItemMessage(IDC_AP_FLATS, CB_SETCURSEL, (WPARAM)flats, 0);
  const int key = KeyRow(m_part.sharps, m_part.flats);
  SendDlgItemMessage(IDC_AP_MAJOR, CB_SETCURSEL, (WPARAM)key, 0);
  // Both lists show the same row, because the signature is the same; which of them was used last
  // is kept in m_part.mode alone.
  SendDlgItemMessage(IDC_AP_MINOR, CB_SETCURSEL, (WPARAM)key, 0);
  if (CWnd* clef = GetDlgItem(IDC_AP_CLEF)) clef->EnableWindow((m_nEnable & 1) != 0);
  for (int id : {IDC_AP_MAJOR, IDC_AP_MINOR, IDC_AP_SHARPS, IDC_AP_FLATS})
    if (CWnd* list = GetDlgItem(id)) list->EnableWindow((m_nEnable & 2) != 0);
  if (CWnd* instrument = GetDlgItem(IDC_AP_INSTRUMENT)) instrument->EnableWindow((m_nEnable & 4) != 0);
}

void CAddPart::OnStaffType() {
  const int row = Row(IDC_AP_TYPE);
  if (row >= 0 && row < 4) m_part.staffType = kStaffTypes[row];
  m_nEnable = EnableFlags(m_part.staffType);
  // The clef list is disabled for a drum staff, so the clef is set here. Fill then selects row 8,
  // which DoDataExchange reads back as code 8.
  if (m_part.staffType == kDrumStaff) m_part.clef = kDrumClef;
  Fill();
}

void CAddPart::OnClef() {
  const int row = Row(IDC_AP_CLEF);
  if (row >= 0 && row < 10) m_part.clef = kClefs[row];
  Fill();
}

void CAddPart::OnMajor() {
  KeyOfRow(Row(IDC_AP_MAJOR), m_part.sharps, m_part.flats);
  m_part.mode = 0;
  Fill();
}

void CAddPart::OnMinor() {
  KeyOfRow(Row(IDC_AP_MINOR), m_part.sharps, m_part.flats);
  m_part.mode = 1;
  Fill();
}

// Choosing sharps clears the flats, and OnFlats does the reverse, so m_part never holds both. The
// mode stays as it was.
void CAddPart::OnSharps() {
  m_part.sharps = std::clamp(Row(IDC_AP_SHARPS), 0, 7);
  m_part.flats = 0;
  Fill();
}

void CAddPart::OnFlats() {
  m_part.flats = std::clamp(Row(IDC_AP_FLATS), 0, 7);
  m_part.sharps = 0;
  Fill();
}

// Works in the saving direction only; Fill does the loading. The key is not read here because the
// handlers have already put it in m_part.
void CAddPart::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady || !pDX->m_bSaveAndValidate) return;
  DDX_Text(pDX, IDC_AP_LABEL, m_strLabel);
  // Trimmed before the test, so a label of blanks counts as empty.
  m_strLabel.Trim();
  if (m_strLabel.IsEmpty()) {
    AfxMessageBox(IDS_AP_NO_LABEL, MB_OK);
    if (CWnd* label = GetDlgItem(IDC_AP_LABEL)) label->SetFocus();
    // Makes UpdateData return FALSE, so OnOK leaves the dialog open with the focus on the label.
    pDX->Fail();
    return;
  }
  const int type = Row(IDC_AP_TYPE);
  if (type >= 0 && type < 4) m_part.staffType = kStaffTypes[type];
  const int clef = Row(IDC_AP_CLEF);
  if (clef >= 0 && clef < 10) m_part.clef = kClefs[clef];
  const int instrument = Row(IDC_AP_INSTRUMENT);
  // With no instrument selected the program becomes -1, which AddStaffFromPart takes as leaving
  // the staff's program alone.
  m_part.program =
      instrument >= 0 ? (int)SendDlgItemMessage(IDC_AP_INSTRUMENT, CB_GETITEMDATA, (WPARAM)instrument, 0) : -1;
}

void CAddPart::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Add staff

BEGIN_MESSAGE_MAP(CAddStaff, CEditingDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_AS_BEFORE, OnLocation)
ON_BN_CLICKED(IDC_AS_AFTER, OnLocation)
ON_BN_CLICKED(IDC_AS_LAST, OnLocation)
ON_COMMAND(ID_PART_NEW, OnDefinePart)
ON_COMMAND(ID_PART_REMOVE, OnRemovePart)
END_MESSAGE_MAP()

CAddStaff::CAddStaff(CWnd* parent) : CEditingDialog(IDD_ADD_STAFF, parent) { AppEditResources(); }

INT_PTR CAddStaff::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  // Counted before the dialog opens. It decides which controls are enabled and serves as the upper
  // limit in InsertPosition.
  m_nStaves = m_pConductor ? m_pConductor->GetMaxTrackNumber(1) : 0;
  return DoModal();
}

// Positions count from 1. With 4 staves and reference 2, before gives 2, after gives 3 and the
// default gives 5. A reference outside the score is clamped to its first or last staff, and an
// empty score gives 1.
int CAddStaff::InsertPosition(int location, int reference, int staves) {
  if (staves <= 0) return 1;
  switch (location) {
    case kBefore: return std::clamp(reference, 1, staves);
    case kAfter: return std::clamp(reference, 1, staves) + 1;
    default: return staves + 1;
  }
}

// If the lookup fails, the defaults of MCPartParams stay and go through the same checks.
MCPartParams CAddStaff::PartParams(const CString& part) {
  MCPartParams params;
  CString name = part;
  int staff = 0, clef = 0, sharps = 0, flats = 0, mode = 0, program = -1;
  if (MCPartBox::GetPartParams(name, staff, clef, sharps, flats, mode, program)) {
    params.staffType = staff;
    params.clef = clef;
    params.sharps = sharps;
    params.flats = flats;
    params.mode = mode;
    params.program = program;
  }
  // Stored values out of range come back as the defaults.
  if (params.staffType < 0 || params.staffType > 127) params.staffType = 0;
  if (params.clef < 0 || params.clef > 9) params.clef = 0;
  // -1 is let through for sharps and flats, since AddStaffFromPart reads it as "set no key". A
  // value such as 9 becomes 0.
  if (params.sharps < -1 || params.sharps > 7) params.sharps = 0;
  if (params.flats < -1 || params.flats > 7) params.flats = 0;
  params.mode = params.mode ? 1 : 0;
  if (params.program < -1 || params.program > 127) params.program = -1;
  return params;
}

// Works in two rounds. The blank staff is added and applied first, because the clef, key and
// envelope lookups need it in the score. The name, clef, key, program and drum channel are then
// gathered in one command list and applied together. Returns null when the score has no conductor
// or the new staff can't be found.
ECStaff* CAddStaff::AddStaffFromPart(MCOpusDoc* doc, const CString& part, const CString& name, int position,
                                     int numbered) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  if (!conductor) return nullptr;
  const MCPartParams params = PartParams(part);

  auto* add = new CCAddTrack;
  add->AddMidiTrack((BYTE)params.staffType, 1);
  add->SetInsertPosition(position);
  add->SetSynchronous(1);
  add->Apply(perf);
  auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, position, 0));
  if (!staff) return nullptr;
  auto* data = dynamic_cast<DCsqStaff*>(staff->GetData(0, 1));
  const int track = conductor->GetTrackNumber(1, staff);
  MCTime zero(0.0f);

  MCCommandList list(10);
  // The name.
  CString staffName = name.IsEmpty() ? part : name;
  if (staffName.IsEmpty() || staffName == kDefaultPart) staffName = "Track";
  // The number is the staff's position, not a count from 1: two "Violin" staves inserted at 3
  // become Violin3 and Violin4.
  if (numbered) staffName.AppendFormat("%d", position);
  auto* text = new ECText(3, staffName);
  text->SetTime(&zero);
  text->SetVoiceTrack(0, (UINT)track);
  if (auto* adding = dynamic_cast<CCAdd*>(list.GetCommand(0, RUNTIME_CLASS(CCAdd))))
    adding->Add(text, staff, FCMidi::MidiNull());
  ECMeasure* first = conductor->GetMeasure(track, 1);
  // The clef, but for a grand staff.
  if (params.staffType != kGrandStaff) {
    // A clef already at time zero is edited through the command's new event, so the one in the
    // score is not changed directly. Without one, a new clef is added to the first measure. The
    // key below follows the same pattern.
    if (ECClef* clef = staff->GetClefAtTime(zero, 0)) {
      if (auto* edit = dynamic_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit))))
        if (CCEditItem* item = edit->EditEvent(clef))
          if (auto* copy = dynamic_cast<ECClef*>(item->GetNewEvent())) copy->SetClefType((BYTE)params.clef);
    } else if (first) {
      auto* newClef = new ECClef;
      newClef->SetClefType((BYTE)params.clef);
      newClef->SetVoiceTrack(0, (UINT)track);
      newClef->SetTime(&zero);
      list.AddTail(new CCAddClef(newClef, first));
    }
  }
  // The key of each hand.
  if (params.sharps != -1 && params.flats != -1) {
    // A grand staff needs its key set twice, once for each hand.
    const int hands = params.staffType == kGrandStaff ? 2 : 1;
    for (int hand = 0; hand < hands; ++hand) {
      if (ECKey* key = staff->GetKeyAtTime(zero, (unsigned char)hand)) {
        if (auto* edit = dynamic_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit))))
          if (CCEditItem* item = edit->EditEvent(key))
            if (auto* copy = dynamic_cast<ECKey*>(item->GetNewEvent())) {
              copy->SetNumSharps((BYTE)params.sharps);
              copy->SetNumFlats((BYTE)params.flats);
              copy->SetMode(params.mode);
            }
      } else if (first) {
        auto* newKey = new ECKey((BYTE)params.sharps, (BYTE)params.flats, (BYTE)params.mode);
        newKey->SetHand((BYTE)hand);
        // The voice follows from the hand: hand 0 gives voice 0 and hand 1 gives voice 5.
        newKey->SetVoiceTrack((UINT)(hand * 5), (UINT)track);
        newKey->SetTime(&zero);
        list.AddTail(new CCAddKey(newKey, first));
      }
    }
  }
  // The program.
  if (params.program != -1) {
    CMidiEnvelopeMgr* manager = data ? data->GetMidiEnvelopeMgr(0, 1) : nullptr;
    ECPatchEnv* patch = manager ? manager->GetPatchEnv(1) : nullptr;
    if (!patch) return staff;  // the set-up is dropped; the staff stays
    // One float carries bank and program together; SendStaffPatch takes it apart again.
    const float value = ECPatchEnv::MakePatchValue(0, 0, (BYTE)params.program);
    if (ECEnvPoint* point = patch->GetPointAt(zero)) {
      if (auto* edit = dynamic_cast<CCEdit*>(list.GetCommand(21, RUNTIME_CLASS(CCEdit))))
        if (CCEditItem* item = edit->EditEvent(point))
          if (auto* copy = dynamic_cast<ECEnvPoint*>(item->GetNewEvent())) copy->SetValue(value);
    } else {
      auto* change = new ECProgramChange;
      change->SetTime(&zero);
      change->SetValue(value);
      MCVoiceTrack* word = patch->GetVoiceTrack();
      // With bit 0x8000 clear, the track number is read from bits 4 to 14 of the word: 0x0035
      // gives track 3. Otherwise the staff's own track number is used.
      const UINT envelopeTrack = word && !(word->GetValue() & 0x8000) ? ((word->GetValue() >> 4) & 0x7FF) : (UINT)track;
      change->SetVoiceTrack(0, envelopeTrack);
      if (auto* adding = dynamic_cast<CCAddEnvPoint*>(list.GetCommand(3, RUNTIME_CLASS(CCAddEnvPoint))))
        adding->Add(change, patch, FCMidi::MidiNull());
    }
  }
  // A drum staff plays on channel 10.
  if (params.staffType == kDrumStaff && data) {
    // Channels count from 0 here, so 9 is MIDI channel 10. It is set in all eight voice maps of
    // the copied data.
    if (auto* edit = dynamic_cast<CCEditData*>(list.GetCommand(23, RUNTIME_CLASS(CCEditData))))
      if (CCEditDataItem* item = edit->EditData(data, 0))
        if (auto* copy = dynamic_cast<DCsqTrack*>(item->GetNewData()))
          for (unsigned voice = 0; voice < 8; ++voice)
            if (MCVoiceMap* map = copy->GetVoiceMap(voice)) map->SetChannel(9);
  }
  list.SetSynchronous(1);
  // Has to run before SendStaffPatch, which reads the patch value back from the staff.
  list.Apply(perf);
  SendStaffPatch(staff, 0);
  return staff;
}

// Sends the patch in force at time zero to the voice's device and channel, so the device matches
// the score before playback. Does nothing if the voice map, the patch envelope or the port object
// is missing.
void CAddStaff::SendStaffPatch(ECStaff* staff, int voice) {
  auto* data = staff ? dynamic_cast<DCsqTrack*>(staff->GetData(0, 0)) : nullptr;
  MCVoiceMap* map = data ? data->GetVoiceMap((unsigned)voice) : nullptr;
  auto* patch = data ? dynamic_cast<ECPatchEnv*>(data->GetEnvelope(42, 1, voice, -1, -1)) : nullptr;
  // A staff keeps its patch envelopes in the voices' envelope managers.
  if (!patch)
    if (auto* staffData = dynamic_cast<DCsqStaff*>(data))
      if (CMidiEnvelopeMgr* manager = staffData->GetMidiEnvelopeMgr((unsigned)voice, 0))
        patch = manager->GetPatchEnv(0);
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!map || !patch || !portlane) return;
  MCTime zero(0.0f);
  float value = 0.0f;
  patch->GetValue(zero, value, 0);
  // The channel fills the low four bits of the status byte, so it is masked to 0 to 15.
  const DWORD channel = map->GetChannel() & 0xF;
  const DWORD control = 0xB0 | channel;
  const UINT device = map->GetDevice();
  // Messages are packed with the status in the low byte, then the two data bytes. Controller 120
  // silences the channel first. The bank, controllers 0 and 32, must precede the program change,
  // as a bank select takes effect with the next one. Program 40 on channel 9 is sent as 0x28C9.
  portlane->SendMidiMsg(device, control | (120u << 8), 0);
  portlane->SendMidiMsg(device, control | (0u << 8) | ((ECPatchEnv::GetBankMSB(value) & 0x7F) << 16), 0);
  portlane->SendMidiMsg(device, control | (32u << 8) | ((ECPatchEnv::GetBankLSB(value) & 0x7F) << 16), 0);
  portlane->SendMidiMsg(device, (0xC0 | channel) | ((ECPatchEnv::GetProgram(value) & 0x7F) << 8), 0);
}

// Each staff goes one place after the one before: 3 staves at position 2 land at 2, 3 and 4. Names
// are numbered only when more than one is added. A count of 0 or less returns before an undo step
// is opened.
void CAddStaff::AddStaves(MCOpusDoc* doc, const CString& part, const CString& name, int count, int position) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  if (!perf || count <= 0) return;
  MCCommandMgr::BeginUndo(perf, "Add Staff");
  for (int i = 0; i < count; ++i) AddStaffFromPart(doc, part, name, position + i, count > 1);
  MCCommandMgr::EndUndo(perf);
  doc->SetModifiedFlag(TRUE);
}

BOOL CAddStaff::OnInitDialog() {
  CEditingDialog::OnInitDialog();
  m_countEdit.SubclassSpinEdit(IDC_AS_COUNT, this, MCSpinEdit::kShowSpin);
  m_countEdit.SetRange(1, 255);
  m_partBox.SubclassDlgItem(IDC_AS_PART, this);
  m_partBox.RefreshParts();
  m_trackBox.SubclassDlgItem(IDC_AS_TRACK, this);
  m_trackBox.SetDocument(m_pDocument, 1);
  if (m_partMenu.LoadMenu(IDC_AS_PART_MENU) && m_partMenuButton.SubclassDlgItem(IDC_AS_PART_MENU, this))
    if (CMenu* popup = m_partMenu.GetSubMenu(0)) m_partMenuButton.AttachMenu(popup->m_hMenu);
  m_strPart = PfGetProfileString(kSection, "Part", kDefaultPart);
  // Clamped because the stored number may lie outside the three radio buttons.
  m_nLocation = std::clamp((int)PfGetProfileInt(kSection, "Location", kAfterLast), 0, 2);
  // Set only after the controls are attached. The exchange made by the base class returns early,
  // and the next line does the first real one.
  m_bReady = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CAddStaff::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_SpinText(pDX, IDC_AS_COUNT, m_nCount);
  DDX_Radio(pDX, IDC_AS_BEFORE, m_nLocation);
  DDX_Text(pDX, IDC_AS_NAME, m_strName);
  if (pDX->m_bSaveAndValidate) {
    m_nCount = std::clamp(m_nCount, 1, 255);
    // DDX_Radio gives -1 when no button is set; that and other values out of range fall back to
    // adding after the last staff.
    if (m_nLocation < kBefore || m_nLocation > kAfterLast) m_nLocation = kAfterLast;
    const int row = m_trackBox.GetCurSel();
    // List rows count from 0 and staves from 1. With no row selected the earlier reference is
    // kept.
    if (row >= 0) m_nReference = row + 1;
    const int part = m_partBox.GetCurSel();
    if (part >= 0) m_partBox.GetLBText(part, m_strPart);
    return;
  }
  m_trackBox.SetCurSel(std::max(0, m_nReference - 1));
  // A part that is no longer in the list gives -1, which leaves the box without a selection.
  const int part = m_partBox.FindStringExact(-1, m_strPart);
  m_partBox.SetCurSel(part);
  // An empty score has no staff to refer to, so the location buttons and the staff list are
  // disabled.
  const BOOL staves = m_nStaves > 0;
  for (int id : {IDC_AS_BEFORE, IDC_AS_AFTER, IDC_AS_LAST})
    if (CWnd* radio = GetDlgItem(id)) radio->EnableWindow(staves);
  m_trackBox.EnableWindow(staves && m_nLocation != kAfterLast);
}

// Saves and loads at once, because the loading pass enables or disables the staff list to suit the
// chosen location.
void CAddStaff::OnLocation() {
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CAddStaff::OnDefinePart() {
  CAddPart define(this);
  CString label;
  if (!define.DefinePart(label)) return;
  const MCPartParams& p = define.m_part;
  m_partBox.AddPart(label, p.staffType, p.clef, p.sharps, p.flats, p.mode, p.program);
  m_partBox.ResetContent();
  m_partBox.RefreshParts();
  // Keeps what the user has entered in the other controls. The label must be assigned after this,
  // or the saving pass could overwrite it.
  UpdateData(TRUE);
  m_strPart = label;
  UpdateData(FALSE);
}

void CAddStaff::OnRemovePart() {
  // Reads the box first, so the part removed is the one selected now and not the one from the last
  // exchange.
  UpdateData(TRUE);
  if (m_strPart.IsEmpty()) return;
  m_partBox.RemovePart(m_strPart);
  m_partBox.ResetContent();
  m_partBox.RefreshParts();
  m_strPart.Empty();
  UpdateData(FALSE);
}

void CAddStaff::OnOK() {
  if (!UpdateData(TRUE)) return;
  AddStaves(m_pDocument, m_strPart, m_strName, m_nCount, InsertPosition(m_nLocation, m_nReference, m_nStaves));
  EndDialog(IDOK);
}

void CAddStaff::OnDestroy() {
  // Kept whether the dialog ended with OK or Cancel.
  if (m_bReady) {
    PfWriteProfileString(kSection, "Part", m_strPart);
    PfWriteProfileInt(kSection, "Location", m_nLocation);
  }
  CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// Remove staves

BEGIN_MESSAGE_MAP(CRemoveStaff, CDialog)
ON_BN_CLICKED(IDC_RS_ALL, OnAll)
ON_BN_CLICKED(IDC_RS_NONE, OnNone)
END_MESSAGE_MAP()

CRemoveStaff::CRemoveStaff(CWnd* parent) : CDialog(IDD_REMOVE_STAFF, parent) { AppEditResources(); }

INT_PTR CRemoveStaff::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  return DoModal();
}

BOOL CRemoveStaff::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassCheckList(IDC_RS_LIST, this, 1);
  m_list.SetDocument(m_pDocument, 1);
  auto& selection = m_pDocument->GetSelection();
  for (int row = 0; row < m_list.GetItemCount(); ++row) {
    auto* staff = (ECBase*)m_list.GetItemData(row);
    // Item data is an event pointer; rows without one, or whose event is not a staff, are skipped.
    if (!staff || staff->GetEventId() != kStaffId) continue;
    // Staves already selected in the score start out checked.
    if (selection.Find(staff)) m_list.SetCheck((UINT)row, 1);
  }
  m_bReady = TRUE;
  return TRUE;
}

void CRemoveStaff::OnAll() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck((UINT)row, 1);
}

void CRemoveStaff::OnNone() {
  for (int row = 0; row < m_list.GetItemCount(); ++row) m_list.SetCheck((UINT)row, 0);
}

void CRemoveStaff::ReadStaves(MCEventList& staves) {
  m_list.GetSelectedTracks(staves);
  const int all = m_pConductor ? m_pConductor->GetMaxTrackNumber(1) : 0;
  // At least one staff always remains.
  if (!staves.IsEmpty() && staves.GetCount() >= all) staves.RemoveHead();
}

// Returns 1 after a removal and 0 when there was nothing to do.
int CRemoveStaff::RemoveStaves(MCOpusDoc* doc, MCEventList& staves, CWnd* focus) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  // Nothing to remove: the score and its undo history stay as they are.
  if (!perf || staves.IsEmpty()) return 0;
  // Applied before the removal, because the score's selection may hold the very staves that are
  // about to go.
  auto* clear = new SCSelection(1700);
  if (focus) clear->SetFocusWnd(focus->GetSafeHwnd());
  clear->SetSynchronous(1);
  clear->Apply(perf);
  MCCommandMgr::BeginNotify(perf);
  auto* remove = new CCRemoveTrack;
  // Gathers the staves in one command, so a single Apply removes them together.
  for (POSITION pos = staves.GetHeadPosition(); pos;) remove->Remove(static_cast<ECBase*>(staves.GetNext(pos)));
  remove->SetSynchronous(1);
  remove->Apply(perf);
  MCCommandMgr::EndNotify(perf);
  // Unlike AddStaves, no undo step is opened here, and the history is cleared once the staves are
  // gone, so the removal can't be undone.
  perf->ClearUndo();
  doc->SetModifiedFlag(TRUE);
  return 1;
}

void CRemoveStaff::OnOK() {
  MCEventList staves;
  ReadStaves(staves);
  // Nothing checked: the dialog ends without a warning and the history stays.
  if (staves.IsEmpty()) {
    // Also reached when the only staff of a score is checked, since ReadStaves takes it off the
    // list.
    EndDialog(IDCANCEL);
    return;
  }
  MCWarnDialog warn(IDS_RS_WARN_TITLE, IDS_RS_WARN_TEXT);
  // Declining the warning returns to the dialog with the checks intact.
  if (!warn.OkToProceed()) return;
  RemoveStaves(m_pDocument, staves, this);
  EndDialog(IDOK);
}
