// The meter page: six common meters and one typed into two edits (also an
// additive numerator such as 3+2), the numbers shown in the meter's place
// and its metric divisions. A changed meter is a new meter added at the
// selected one's time, which replaces it.
#include <algorithm>
#include <vector>

#include "grafton/DCsvMeter.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"

using namespace penwork;

// The row number is the button index. InitPage builds the meter on each button from its row, and
// UpdateEvents reads rows 0 to 5 again when applying. Row 6 is just the first picture of the typed
// button, whose real numbers come from the edits. 4/4 and 2/2 occur twice and differ only in the
// type, so the type has to be compared along with the numbers.
const PCsvMeter::Prototype PCsvMeter::kPrototypes[7] = {
    {4, 4, 2},
    {2, 2, 2},
    {3, 4, 2},
    {4, 4, ECMeter::kCommonTime},
    {2, 2, ECMeter::kCutTime},
    {6, 8, 3},
    {5, 4, ECMeter::kComputeType},
};

IMPLEMENT_DYNCREATE(PCsvMeter, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvMeter, PCsvPage)
ON_CONTROL_RANGE(BN_CLICKED, IDC_METER_FIRST, IDC_METER_TYPED, OnButton)
ON_EN_CHANGE(IDC_METER_NUMERATOR, OnTyped)
ON_EN_CHANGE(IDC_METER_DENOMINATOR, OnTyped)
ON_EN_CHANGE(IDC_METER_DISPLAY_NUMERATOR, OnDisplayNumber)
ON_EN_CHANGE(IDC_METER_DISPLAY_DENOMINATOR, OnDisplayNumber)
ON_BN_CLICKED(IDC_METER_DISPLAY, OnDisplay)
ON_BN_CLICKED(IDC_METER_DIVISIONS, OnDivisions)
END_MESSAGE_MAP()

PCsvMeter::PCsvMeter() : PCsvPage(IDD_PCSV_METER, 3) {}
PCsvMeter::~PCsvMeter() = default;

BOOL PCsvMeter::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  for (int i = 0; i < 7; ++i) {
    const Prototype& p = kPrototypes[i];
    auto* meter = new ECMeter((unsigned char)p.numerator, (unsigned char)p.denominator, (unsigned char)p.type);
    meter->GetData(2, 1);
    // When subclassing fails and nothing holds a reference to the meter, it still belongs to this
    // loop and has to be deleted here.
    if (!m_wndButtons[i].SubclassMusicButton(IDC_METER_FIRST + (UINT)i, this, meter) && meter->GetRefCount() == 0)
      delete meter;
  }
  m_wndDivisions.SubclassCheckBox(IDC_METER_DIVISIONS, this);
  m_numerators.RemoveAll();
  m_denominators.RemoveAll();
  // The display edits start disabled; OnDisplay and the loading half of DoDataExchange enable them
  // when the display switch is on.
  for (int id : {IDC_METER_DISPLAY_NUMERATOR, IDC_METER_DISPLAY_DENOMINATOR})
    if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(FALSE);
  return TRUE;
}

namespace {
// Order counts, so 3+2 and 2+3 are different meters. Two empty lists are equal.
bool SameList(const CByteArray& a, const CByteArray& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (INT_PTR i = 0; i < a.GetSize(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
}  // namespace

// Reduces the selected meters to three fields. Meter and display are merged by hand because each
// consists of several values: the first meter fills them, later ones are compared, and the first
// difference makes the field mixed for the rest of the loop. Clearing the lists first matters,
// since DoDataExchange takes a filled list as more important than the plain number.
void PCsvMeter::UpdatePage() {
  PCsvPage::UpdatePage();
  m_nIndex = -1;
  m_numerators.RemoveAll();
  m_denominators.RemoveAll();
  m_states.Reset();
  if (m_wndDivisions.m_hWnd) m_wndDivisions.SetIndeterminate(0);
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    if (element->GetEventId() != 33) continue;
    auto* meter = dynamic_cast<ECMeter*>(element);
    auto* data = meter ? dynamic_cast<DCsvMeter*>(meter->GetData(2, 1)) : nullptr;
    // A meter without notation data is left out of all three fields, its numbers included.
    if (!data) continue;
    // The meter: its button, and its numbers or lists.
    const int type = meter->GetMeterType();
    // Index 6, the typed button, holds unless one of the six fixed buttons agrees in numerator,
    // denominator and type. A 6/8 of type 3 gives index 5, while 7/8 matches none and stays at 6.
    // Compound meters skip the search.
    int index = 6;
    if (type != ECMeter::kCompound)
      for (int i = 0; i < 6; ++i) {
        auto* proto = dynamic_cast<ECMeter*>(m_wndButtons[i].GetEvent());
        if (proto && proto->GetNumerator() == meter->GetNumerator() &&
            proto->GetDenominator() == meter->GetDenominator() && proto->GetMeterType() == type) {
          index = i;
          break;
        }
      }
    switch (m_states.Get(kMeter)) {
      case PFieldStates::kUnset:
        m_nIndex = index;
        // The plain numbers are taken in every case, the lists only for a compound meter. With
        // empty lists, DoDataExchange shows the plain numbers instead.
        m_nNumerator = meter->GetNumerator();
        m_nDenominator = meter->GetDenominator();
        if (type == ECMeter::kCompound) {
          m_numerators.Copy(meter->GetCompoundNumerator());
          m_denominators.Copy(meter->GetCompoundDenominator());
        }
        m_states.Set(kMeter, PFieldStates::kUniform);
        break;
      case PFieldStates::kUniform: {
        // The index alone cannot decide: 7/8 and 5/8 both have index 6, so the numbers, or the
        // lists of a compound meter, are compared too.
        const bool differs = index != m_nIndex ||
                             (type == ECMeter::kCompound
                                  ? !SameList(m_numerators, meter->GetCompoundNumerator()) ||
                                        !SameList(m_denominators, meter->GetCompoundDenominator())
                                  : m_nNumerator != meter->GetNumerator() || m_nDenominator != meter->GetDenominator());
        if (differs) {
          // With -1, DoDataExchange checks no button and leaves the meter edits empty.
          m_nIndex = -1;
          m_states.Set(kMeter, PFieldStates::kMixed);
        }
        break;
      }
      default: break;
    }
    // The display numbers; a difference in the switch alone is no mix.
    switch (m_states.Get(kDisplay)) {
      case PFieldStates::kUnset:
        m_nDisplay = data->IsDisplayOverride() ? 1 : 0;
        m_nDisplayNumerator = data->GetDisplayNumerator();
        m_nDisplayDenominator = data->GetDisplayDenominator();
        m_states.Set(kDisplay, PFieldStates::kUniform);
        break;
      case PFieldStates::kUniform:
        if (m_nDisplayNumerator != data->GetDisplayNumerator() ||
            m_nDisplayDenominator != data->GetDisplayDenominator()) {
          // The -1 makes DoDataExchange show empty display edits, and the switch at 0 leaves them
          // disabled, so the numbers of the first meter are not shown as if they held for the
          // whole selection.
          m_nDisplay = 0;
          m_nDisplayNumerator = m_nDisplayDenominator = -1;
          m_states.Set(kDisplay, PFieldStates::kMixed);
        }
        break;
      default: break;
    }
    if (m_states.Merge(kDivisions, m_nDivisions, data->IsShowDivisions() ? 1 : 0, 2) && m_wndDivisions.m_hWnd)
      m_wndDivisions.SetIndeterminate(1);
  }
}

// Turns the text of the two edits into the meter on the typed button and selects that button. It
// runs after each typed change and once from DoDataExchange while loading. For 3+2 over 8 the
// lists are {3, 2} and {8}. If a text cannot be parsed or the meter is refused, it returns FALSE
// and the button keeps its earlier meter and selection state.
BOOL PCsvMeter::RebuildTyped() {
  if (!m_wndButtons[6].m_hWnd) return FALSE;
  m_wndButtons[6].EnableWindow(TRUE);
  CString top, bottom;
  GetDlgItemText(IDC_METER_NUMERATOR, top);
  GetDlgItemText(IDC_METER_DENOMINATOR, bottom);
  CByteArray numerators, denominators;
  // A part above 255 or not a number makes no meter (a byte would wrap it).
  if (!ParseMeterList(top, numerators) || !ParseMeterList(bottom, denominators)) return FALSE;
  auto* meter = new ECMeter;
  // The button has not been given the meter yet, so a refused one is deleted here.
  if (!meter->SetMeter(numerators, denominators, 0)) {
    delete meter;
    return FALSE;
  }
  meter->GetData(2, 1);
  MCMusicButton& button = m_wndButtons[6];
  button.DeleteBitmaps(1);
  for (int i = 0; i < 3; ++i) button.AddBitmap(nullptr, -1);
  button.SetEvent(meter, -1);
  button.Invalidate(FALSE);
  button.UpdateWindow();
  SelectButton(6);
  return TRUE;
}

// Shared by a click, by typing and by loading. The index is set in all three cases, but during
// loading the field is not reported as changed; otherwise merely showing a selection would make
// UpdateEvents replace its meters.
void PCsvMeter::SelectButton(int index) {
  CheckMCButtonRadioItem(this, IDC_METER_FIRST, IDC_METER_TYPED, IDC_METER_FIRST + (UINT)index);
  m_nIndex = index;
  if (!m_bLoading) OnFieldChanged(kMeter);
}

// The button ids are consecutive, so the distance from the first one is the index 0 to 6 used for
// kPrototypes and m_wndButtons.
void PCsvMeter::OnButton(UINT id) { SelectButton((int)(id - IDC_METER_FIRST)); }

void PCsvMeter::OnTyped() {
  // Setting an edit's text from code also sends EN_CHANGE. Without this test, loading the
  // numerator would rebuild the meter while the denominator edit is still empty.
  if (m_bLoading) return;
  RebuildTyped();
}

void PCsvMeter::OnDisplayNumber() {
  if (!m_bLoading) OnFieldChanged(kDisplay);
}

// The switch is reported as a change of the same field as the numbers, so ApplyDisplay writes them
// together.
void PCsvMeter::OnDisplay() {
  m_nDisplay = IsDlgButtonChecked(IDC_METER_DISPLAY) == BST_CHECKED ? 1 : 0;
  for (int id : {IDC_METER_DISPLAY_NUMERATOR, IDC_METER_DISPLAY_DENOMINATOR})
    if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(m_nDisplay);
  OnFieldChanged(kDisplay);
}

void PCsvMeter::OnDivisions() { OnFieldChanged(kDivisions); }

// Saving reads the typed lists and the display numbers into members and returns; loading fills the
// controls with m_bLoading set. Nothing but the divisions box is exchanged until the music buttons
// have been subclassed.
void PCsvMeter::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeCheck(pDX, m_wndDivisions, IDC_METER_DIVISIONS, kDivisions, m_nDivisions);
  if (!m_wndButtons[0].m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // For the typed button UpdateEvents uses the lists, so even a plain 7 over 8 is stored as {7}
    // and {8}. A text that is empty or does not parse leaves its list as it was.
    if (m_nIndex == 6) {
      CString top, bottom;
      GetDlgItemText(IDC_METER_NUMERATOR, top);
      GetDlgItemText(IDC_METER_DENOMINATOR, bottom);
      CByteArray parts;
      if (!top.IsEmpty() && ParseMeterList(top, parts)) m_numerators.Copy(parts);
      if (!bottom.IsEmpty() && ParseMeterList(bottom, parts)) m_denominators.Copy(parts);
    }
    m_nDisplay = IsDlgButtonChecked(IDC_METER_DISPLAY) == BST_CHECKED ? 1 : 0;
    // Reading the numbers only when they are switched on and changed keeps an untouched page from
    // failing validation over them.
    if (m_nDisplay && m_states.IsChanged(kDisplay)) {
      // The shown numbers are kept as bytes: 1..255, else the range message
      // and nothing is applied.
      DDX_Text(pDX, IDC_METER_DISPLAY_NUMERATOR, m_nDisplayNumerator);
      // MFC expects the range check directly after the exchange of the same control, because a
      // failure puts the focus on the control exchanged last. A failed check throws, which ends
      // the method here.
      DDV_MinMaxInt(pDX, m_nDisplayNumerator, 1, 255);
      DDX_Text(pDX, IDC_METER_DISPLAY_DENOMINATOR, m_nDisplayDenominator);
      DDV_MinMaxInt(pDX, m_nDisplayDenominator, 1, 255);
    }
    return;
  }
  // From here to the reset at the end, the handlers of the edits and SelectButton report no
  // change.
  m_bLoading = TRUE;
  SetDlgItemText(IDC_METER_NUMERATOR, "");
  SetDlgItemText(IDC_METER_DENOMINATOR, "");
  // The id 0 is none of the buttons, so no meter appears chosen if m_nIndex is -1.
  CheckMCButtonRadioItem(this, IDC_METER_FIRST, IDC_METER_TYPED, 0);
  if (m_nIndex != -1) {
    if (m_nIndex == 6) {
      CString text;
      if (m_numerators.GetSize())
        text = FormatMeterList(m_numerators);
      else
        text.Format("%d", m_nNumerator);
      SetDlgItemText(IDC_METER_NUMERATOR, text);
      if (m_denominators.GetSize())
        text = FormatMeterList(m_denominators);
      else
        text.Format("%d", m_nDenominator);
      SetDlgItemText(IDC_METER_DENOMINATOR, text);
      // OnTyped does nothing while loading, so the typed button gets its meter through this direct
      // call, made after both edits are filled.
      RebuildTyped();
    }
    SelectButton(m_nIndex);
  }
  CheckDlgButton(IDC_METER_DISPLAY, m_nDisplay ? BST_CHECKED : BST_UNCHECKED);
  CString number;
  // One missing number empties both edits, so that -1 is not shown as text.
  const bool none = m_nDisplayNumerator == -1 || m_nDisplayDenominator == -1;
  number.Format("%d", m_nDisplayNumerator);
  SetDlgItemText(IDC_METER_DISPLAY_NUMERATOR, none ? "" : (const char*)number);
  number.Format("%d", m_nDisplayDenominator);
  SetDlgItemText(IDC_METER_DISPLAY_DENOMINATOR, none ? "" : (const char*)number);
  for (int id : {IDC_METER_DISPLAY_NUMERATOR, IDC_METER_DISPLAY_DENOMINATOR})
    if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(m_nDisplay == 1);
  m_bLoading = FALSE;
}

// Used on two paths: UpdateEvent passes the data of an existing meter, UpdateEvents that of a new
// one. Null data is ignored.
void PCsvMeter::ApplyDisplay(ECMeter*, DCsvMeter* data) {
  if (!data) return;
  if (m_states.IsChanged(kDisplay)) {
    if (m_nDisplay) {
      data->SetDisplayOverride(1);
      data->SetMeter(m_nDisplayNumerator, m_nDisplayDenominator);
    } else {
      // Switching the display off writes just the switch; the display numbers in the data are not
      // touched.
      data->SetDisplayOverride(0);
    }
  }
  // Only 1 turns the divisions on; the 2 of a mixed box would be written as 0.
  if (m_states.IsChanged(kDivisions)) data->SetShowDivisions(m_nDivisions == 1 ? 1 : 0);
}

void PCsvMeter::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  // A changed meter goes through UpdateEvents; here only the display.
  if (!event || event->GetEventId() != 33 || m_states.IsChanged(kMeter)) return;
  if (!m_states.IsChanged(kDisplay) && !m_states.IsChanged(kDivisions)) return;
  DCsvBase* data = NotationData(event);
  if (!data) return;
  ApplyDisplay(static_cast<ECMeter*>(event), dynamic_cast<DCsvMeter*>(EditedData(commands, data)));
}

// Chooses between two ways of applying. If the meter itself is unchanged, the base class does the
// work and display changes reach UpdateEvent. If it changed, each selected meter gets a new copy
// and an add command of its own, and the display settings travel with the copy.
void PCsvMeter::UpdateEvents() {
  if (!m_states.AnyChanged()) return;
  if (!m_states.IsChanged(kMeter)) {
    PCsvPage::UpdateEvents();
    return;
  }
  MCOpusDoc* doc = GetDocument();
  ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
  MCInspectorEvents* events = GetEventList();
  if (!performance || !events) return;
  // Every selected meter gets its own add, earliest first: one add carries
  // one meter, and a later meter's add must see the bars the earlier made.
  std::vector<ECMeter*> meters;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    ECBase* element = events->GetNext(pos);
    if (element->GetEventId() == 33)
      if (auto* meter = dynamic_cast<ECMeter*>(element)) meters.push_back(meter);
  }
  // The stable sort keeps meters at equal times in the order of the selection.
  std::stable_sort(meters.begin(), meters.end(),
                   [](ECMeter* a, ECMeter* b) { return a->GetTime()->GetSeconds() < b->GetTime()->GetSeconds(); });
  // The meter map the adds change; a selected meter no longer in it was
  // taken out by an earlier add (and is only looked for, never touched).
  ECConductorStaff* staff = meters.empty() ? nullptr : ConductorStaffAbove(meters.front());
  // Compares addresses only, so the pointer looked for is not dereferenced and may belong to a
  // meter already removed. Without a conductor staff it returns false and the loop adds nothing.
  auto inMap = [staff](ECMeter* meter) {
    CTypedPtrList<MCEventList, ECBase*>* children = staff ? staff->GetMeterEnv()->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (children->GetNext(pos) == meter) return true;
    return false;
  };
  CString label;
  label.Format("Edit %s", (const char*)GetEventString(33));
  // Opens one undo bracket under a single label around the adds of all meters. Inside the loop a
  // meter is skipped with continue, not return, because EndUndo has to be reached.
  MCCommandMgr::BeginUndo(performance, label);
  for (ECMeter* meter : meters) {
    if (!inMap(meter)) continue;
    auto* copy = new ECMeter(*meter);
    copy->SetTime(meter->GetTime());
    // Index 6 applies the lists, 0 to 5 the matching row of kPrototypes if the button has a meter.
    // Any other index, such as -1, counts as invalid, and the copy is deleted before a command has
    // received it.
    const BOOL valid = m_nIndex == 6 ? copy->SetMeter(m_numerators, m_denominators, 0)
                       : m_nIndex >= 0 && m_nIndex < 6 && m_wndButtons[m_nIndex].GetEvent()
                           ? copy->SetMeter((unsigned char)kPrototypes[m_nIndex].numerator,
                                            (unsigned char)kPrototypes[m_nIndex].denominator,
                                            (unsigned char)kPrototypes[m_nIndex].type)
                           : 0;
    if (!valid) {
      delete copy;
      continue;
    }
    // UpdateEvent leaves changed meters alone, so display and divisions have to be put on the copy
    // here, before it is added.
    ApplyDisplay(copy, dynamic_cast<DCsvMeter*>(copy->GetData(2, 1)));
    // The command list is new for each meter and applied within the loop, so the next inMap test
    // already sees what this add did to the map.
    MCInspectorCommands commands;
    auto* add = new CCAddMeter;
    add->Add(copy, staff, FCMidi::MidiNull());
    commands.AddTail(add);
    commands.SetSynchronous(1);
    commands.Apply(performance);
  }
  MCCommandMgr::EndUndo(performance);
  doc->SetModifiedFlag(TRUE);
}
