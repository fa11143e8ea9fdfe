// The dynamic page: the constant form (the symbol and the placement), the
// gradual form (placement and dashed line) and the hairpin form (placement,
// width of the open end and angle), chosen by the selected marks' types.
#include <algorithm>
#include <cmath>

#include "grafton/DCsvDynamic.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"

using namespace penwork;

// ---------------------------------------------------------------------------
// What the forms with field states share.

IMPLEMENT_DYNAMIC(PCsvStateForm, MCInspectorForm)

void PCsvStateForm::OnFieldChanged(int field) {
  // Changes that come while a form fills its own controls are dropped, as are field numbers
  // outside the states. What passes is marked as changed, which is what the UpdateEvent methods
  // look at to decide what to write.
  if (m_bLoading || field < 0 || field >= m_states.GetCount()) return;
  m_states.Set(field, PFieldStates::kChanged);
  SetModifiedFlag(TRUE);
}

IMPLEMENT_DYNAMIC(PCsvStateFormPage, MCInspectorFormPage)

void PCsvStateFormPage::UpdateEvents() {
  // With no form shown, or none of its fields changed, the base is not run and the selected events
  // are not visited from here.
  PCsvStateForm* form = GetShownForm();
  if (form && form->GetStates().AnyChanged()) MCInspectorFormPage::UpdateEvents();
}

namespace {

// Radio index 0 "Above staff" stores 0, 1 "Between staves" 2, 2 "Below
// staff" 1.
const int kPlacements[] = {0, 2, 1};

// A non-null result also vouches for the event id 21. The forms rely on this when they static_cast
// the same element to ECDynamic afterwards.
DCsvDynamic* DynamicData(ECBase* element) {
  return element && element->GetEventId() == 21 ? dynamic_cast<DCsvDynamic*>(NotationData(element)) : nullptr;
}

// The placement radio group: loading checks the index (none for -1),
// saving gives the checked index or keeps the value when none is checked.
void ExchangePlacement(CDataExchange* pDX, int& index) {
  // DDX_Radio gives -1 on saving when no button is checked, as with a mixed selection. The local
  // copy keeps that -1 from overwriting index.
  int shown = index;
  DDX_Radio(pDX, IDC_DYNAMIC_ABOVE, shown);
  if (pDX->m_bSaveAndValidate && shown >= 0) index = shown;
}

ECPerformance* PerformanceOf(MCInspectorForm* form) {
  MCOpusDoc* doc = form->GetDocument();
  return doc ? doc->GetBaseEvent() : nullptr;
}

// The layout to read and write hairpins in; FALSE when the conductor staff
// has no notation data (nothing is laid out).
BOOL HairpinLayout(MCInspectorForm* form, BYTE& layout) {
  // On FALSE layout is left untouched, so callers must stop and not use it.
  ECPerformance* performance = PerformanceOf(form);
  ECConductorStaff* staff = ConductorStaffOf(performance);
  if (!staff || !staff->GetData(2, 0)) return FALSE;
  layout = SelectedLayout(performance);
  return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Constant form.

const int PCsvDynamicConstant::kTypes[10] = {5, 6, 7, 8, 9, 4, 3, 2, 1, 0};

IMPLEMENT_DYNAMIC(PCsvDynamicConstant, PCsvStateForm)

BEGIN_MESSAGE_MAP(PCsvDynamicConstant, PCsvStateForm)
ON_CONTROL_RANGE(BN_CLICKED, IDC_DYNAMIC_SYMBOL_FIRST, IDC_DYNAMIC_SYMBOL_LAST, OnType)
ON_BN_CLICKED(IDC_DYNAMIC_ABOVE, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_BETWEEN, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_BELOW, OnPlace)
END_MESSAGE_MAP()

PCsvDynamicConstant::PCsvDynamicConstant(MCInspectorPage* page) : PCsvStateForm(page, IDD_PCSV_DYNAMIC_CONSTANT, 2) {}

// The form owns its symbol buttons through plain pointers; InitForm and this destructor are the
// places that free them.
PCsvDynamicConstant::~PCsvDynamicConstant() {
  for (MCMusicButton* button : m_buttons) delete button;
}

// Gives each symbol button a dynamic of its own to draw, with the type taken from kTypes. Calling
// it again while the buttons still have their windows changes nothing.
BOOL PCsvDynamicConstant::InitForm() {
  if (!PCsvStateForm::InitForm()) return FALSE;
  // A form window made again gets new buttons; the old ones lost theirs.
  if (!m_buttons.empty() && m_buttons.front()->m_hWnd) return TRUE;
  for (MCMusicButton* button : m_buttons) delete button;
  m_buttons.clear();
  for (int i = 0; i < 10; ++i) {
    auto* dynamic = new ECDynamic((BYTE)kTypes[i], MCTime(0.0f));
    dynamic->GetData(2, 1);
    auto* button = new MCMusicButton;
    if (!button->SubclassMusicButton(IDC_DYNAMIC_SYMBOL_FIRST + (UINT)i, this, dynamic)) {
      // A button that cannot be subclassed is left out, so m_buttons may hold fewer than ten
      // entries and its positions need not match those of kTypes. The dynamic is deleted only when
      // no one holds a reference to it.
      delete button;
      if (dynamic->GetRefCount() == 0) delete dynamic;
      continue;
    }
    m_buttons.push_back(button);
  }
  return TRUE;
}

void PCsvDynamicConstant::UpdateForm() {
  PCsvStateForm::UpdateForm();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  const PValueTable places(kPlacements);
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    DCsvDynamic* data = DynamicData(element);
    if (!data) continue;
    const int type = static_cast<ECDynamic*>(element)->GetDynamicType();
    // Type 10 has no symbol button in kTypes, so it is merged as -1. UpdateEvent writes no
    // negative type, which keeps such a mark from being given one by accident.
    m_states.Merge(kType, m_nType, type == 10 ? -1 : type, -1);
    // The field holds the radio index, not the stored location: a stored 2 becomes index 1,
    // between the staves.
    m_states.Merge(kPlace, m_nPlace, places.IndexOf(data->GetLocation()), -1);
  }
}

void PCsvDynamicConstant::DoDataExchange(CDataExchange* pDX) {
  PCsvStateForm::DoDataExchange(pDX);
  const PValueTable table(kTypes);
  m_bLoading = TRUE;
  ExchangePlacement(pDX, m_nPlace);
  // The button order differs from the type numbers: type 4 is at index 5 and type 0 at index 9. On
  // saving the index starts at -1, and m_nType is replaced only if a button is found down.
  int index = pDX->m_bSaveAndValidate ? -1 : table.IndexOf(m_nType);
  DDX_MCButtonRadio(pDX, IDC_DYNAMIC_SYMBOL_FIRST, index);
  if (pDX->m_bSaveAndValidate && index >= 0) m_nType = table.ValueAt(index);
  m_bLoading = FALSE;
}

void PCsvDynamicConstant::OnType(UINT id) {
  CheckMCButtonRadioItem(this, IDC_DYNAMIC_SYMBOL_FIRST, IDC_DYNAMIC_SYMBOL_LAST, id);
  // The subscript comes straight from the control id, so the ids must stay consecutive and in the
  // order of kTypes, with no more of them than the table has entries.
  m_nType = kTypes[id - IDC_DYNAMIC_SYMBOL_FIRST];
  OnFieldChanged(kType);
}

// The two fields live in different objects: the type in the element, the placement in its notation
// data. Each therefore asks for its own copy, and only when it has changed and holds a real value.
void PCsvDynamicConstant::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  DCsvDynamic* data = DynamicData(event);
  if (!data) return;
  PCsvStateForm::UpdateEvent(event, commands);
  if (m_states.IsChanged(kType) && m_nType >= 0)
    if (auto* copy = dynamic_cast<ECDynamic*>(EditedElement(commands, event))) copy->SetDynamicType((BYTE)m_nType);
  if (m_states.IsChanged(kPlace) && m_nPlace >= 0)
    if (auto* copy = dynamic_cast<DCsvDynamic*>(EditedData(commands, data)))
      copy->SetLocation((BYTE)PValueTable(kPlacements).ValueAt(m_nPlace), 1);
}

// ---------------------------------------------------------------------------
// Gradual form.

IMPLEMENT_DYNAMIC(PCsvDynamicGradual, PCsvStateForm)

BEGIN_MESSAGE_MAP(PCsvDynamicGradual, PCsvStateForm)
ON_BN_CLICKED(IDC_DYNAMIC_ABOVE, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_BETWEEN, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_BELOW, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_DASHED, OnDashed)
END_MESSAGE_MAP()

PCsvDynamicGradual::PCsvDynamicGradual(MCInspectorPage* page) : PCsvStateForm(page, IDD_PCSV_DYNAMIC_GRADUAL, 2) {}

BOOL PCsvDynamicGradual::InitForm() {
  if (!PCsvStateForm::InitForm()) return FALSE;
  // Subclassing is skipped while the check box still has its window and done again when the form
  // window has been made anew.
  if (!m_wndDashed.m_hWnd) m_wndDashed.SubclassCheckBox(IDC_DYNAMIC_DASHED, this);
  return TRUE;
}

void PCsvDynamicGradual::UpdateForm() {
  PCsvStateForm::UpdateForm();
  if (m_wndDashed.m_hWnd) m_wndDashed.SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    DCsvDynamic* data = DynamicData(events->GetNext(pos));
    if (!data) continue;
    // Unlike the other two forms, this one keeps the stored location in m_nPlace and not the radio
    // index. DoDataExchange converts in both directions, and UpdateEvent writes the value as it
    // is.
    m_states.Merge(kPlace, m_nPlace, (int)data->GetLocation(), -1);
    if (m_states.Merge(kDashed, m_nDashed, data->GetDisplayDashedLine() ? 1 : 0, 2) && m_wndDashed.m_hWnd)
      m_wndDashed.SetIndeterminate(1);
  }
}

void PCsvDynamicGradual::DoDataExchange(CDataExchange* pDX) {
  PCsvStateForm::DoDataExchange(pDX);
  const PValueTable places(kPlacements);
  m_bLoading = TRUE;
  if (pDX->m_bSaveAndValidate) {
    int index = -1;
    DDX_Radio(pDX, IDC_DYNAMIC_ABOVE, index);
    m_nPlace = places.ValueAt(index);
    if (m_wndDashed.m_hWnd) {
      const int shown = (int)m_wndDashed.GetCheck();
      m_states.Set(kDashed, PStateAfterSave(PControl::kCheck3, m_states.Get(kDashed), shown));
      // A box left in its third state reads as 2, which is no setting of the dashed line, so the
      // earlier value stays.
      if (shown != 2) m_nDashed = shown;
    }
  } else {
    // Stored location 1 gives index 2, below the staff. A mixed placement gives -1, which checks
    // none of the buttons.
    int index = m_states.Get(kPlace) == PFieldStates::kMixed ? -1 : places.IndexOf(m_nPlace);
    DDX_Radio(pDX, IDC_DYNAMIC_ABOVE, index);
    if (m_wndDashed.m_hWnd) {
      const BOOL mixed = m_states.Get(kDashed) == PFieldStates::kMixed;
      m_wndDashed.SetIndeterminate(mixed ? 1 : 0);
      m_wndDashed.SetCheck(mixed ? 2 : (m_nDashed ? 1 : 0));
    }
  }
  m_bLoading = FALSE;
}

// Both fields belong to the notation data, so one copy serves them. It is asked for only after a
// change is known.
void PCsvDynamicGradual::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  DCsvDynamic* data = DynamicData(event);
  if (!data) return;
  PCsvStateForm::UpdateEvent(event, commands);
  const BOOL place = m_states.IsChanged(kPlace), dashed = m_states.IsChanged(kDashed);
  if (!place && !dashed) return;
  auto* copy = dynamic_cast<DCsvDynamic*>(EditedData(commands, data));
  if (!copy) return;
  // No table here, because m_nPlace already is the stored location.
  if (place) copy->SetLocation((BYTE)m_nPlace, 1);
  if (dashed) copy->SetDisplayDashedLine(m_nDashed ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Hairpin form. Widths and end offsets are shown in units u of a tenth of
// the notehead height; the open end e is control point 3 of a crescendo,
// 0 of a diminuendo; s is the selected part of a hairpin over several
// systems.

IMPLEMENT_DYNAMIC(PCsvDynamicHairpin, PCsvStateForm)

BEGIN_MESSAGE_MAP(PCsvDynamicHairpin, PCsvStateForm)
ON_BN_CLICKED(IDC_DYNAMIC_ABOVE, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_BETWEEN, OnPlace)
ON_BN_CLICKED(IDC_DYNAMIC_BELOW, OnPlace)
ON_EN_CHANGE(IDC_DYNAMIC_WIDTH, OnWidth)
ON_EN_CHANGE(IDC_DYNAMIC_ANGLE, OnAngle)
END_MESSAGE_MAP()

namespace {
const double kDegreesPerRadian = 57.29577951;
// The stored half width is a 16-bit offset.
const int kMaxHalfWidth = 32767;

// Any type but 14 gives point 0, so this is meant for hairpins alone. The element must already be
// known to be a dynamic, as the cast is not checked.
BYTE OpenEnd(ECBase* element) { return static_cast<ECDynamic*>(element)->GetDynamicType() == 14 ? 3 : 0; }
}  // namespace

PCsvDynamicHairpin::PCsvDynamicHairpin(MCInspectorPage* page) : PCsvStateForm(page, IDD_PCSV_DYNAMIC_HAIRPIN, 3) {}

// Integer division: a height of 64 gives a unit of 6. Heights below 10 would give 0, and since
// callers divide by the result it is never less than 1.
int PCsvDynamicHairpin::Unit(int h) { return h / 10 >= 1 ? h / 10 : 1; }

// The slope of the line from p0 to p3 in whole degrees. From (0, 0) to (100, 10) the slope is 0.1,
// about 5.7 degrees, so 6 is returned. Points with the same x give 0 instead of a division by
// zero.
int PCsvDynamicHairpin::AngleOf(CPoint p0, CPoint p3) {
  const double slope = p3.x == p0.x ? 0.0 : (double)(p3.y - p0.y) / (double)(p3.x - p0.x);
  return (int)std::lround(std::atan(slope) * kDegreesPerRadian);
}

// The way back from AngleOf: the vertical offset that an angle needs over the horizontal distance
// dx. With 45 degrees and a dx of 200 it is 200.
int PCsvDynamicHairpin::EndOffset(int angle, int dx) {
  const double offset = std::tan((double)angle / kDegreesPerRadian) * (double)dx;
  // The size is tested while the number is still a double, because a very large one would not
  // survive the conversion to int. The negated form of the test also catches a result that is not
  // a number.
  if (!(offset > -1e9 && offset < 1e9)) return ClampOffset(offset < 0 ? -32768 : 32767);
  return ClampOffset((int)std::llround(offset));
}

// Reads each hairpin in the selected layout and for its selected part. Without a laid-out
// conductor staff there are no positions to read, so the states stay reset.
void PCsvDynamicHairpin::UpdateForm() {
  PCsvStateForm::UpdateForm();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  BYTE layout = 0;
  if (!events || !HairpinLayout(this, layout)) return;
  const int u = Unit(NoteheadHeight());
  const PValueTable places(kPlacements);
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    DCsvDynamic* data = DynamicData(element);
    if (!data) continue;
    const int s = data->GetSelectedSplit();
    const BYTE e = OpenEnd(element);
    m_states.Merge(kPlace, m_nPlace, places.IndexOf(data->GetLocation()), -1);
    // Layout units are turned into display units and rounded: with a unit of 6, a width of 125 is
    // shown as 21.
    m_states.Merge(kWidth, m_nWidth, (int)std::lround((double)data->GetHairpinWidth(layout, s, e) / u), -1);
    const CPoint p0 = data->GetPosition(layout, 1, 0, s), p3 = data->GetPosition(layout, 1, 3, s);
    // Ends at different heights give an angle in degrees. For level ends the number is the open
    // end's stored vertical offset in display units: 12 with a unit of 6 is shown as 2.
    const int angle =
        p0.y != p3.y ? AngleOf(p0, p3) : (int)std::lround((double)data->GetHairpinEndYOffset(layout, s, e) / u);
    m_states.Merge(kAngle, m_nAngle, angle, -1);
  }
}

void PCsvDynamicHairpin::DoDataExchange(CDataExchange* pDX) {
  PCsvStateForm::DoDataExchange(pDX);
  m_bLoading = TRUE;
  ExchangePlacement(pDX, m_nPlace);
  if (!pDX->m_bSaveAndValidate) {
    // Filling the edit fields sends EN_CHANGE to OnWidth and OnAngle; m_bLoading is still set, so
    // OnFieldChanged ignores these.
    SetDlgItemInt(IDC_DYNAMIC_WIDTH, (UINT)m_nWidth, TRUE);
    SetDlgItemInt(IDC_DYNAMIC_ANGLE, (UINT)m_nAngle, TRUE);
    m_bLoading = FALSE;
    return;
  }
  // Cleared before the typed values are read, because DDX_Text and DDV_MinMaxInt throw on bad
  // input. Clearing it later would leave the flag set after a refusal, and further typing would go
  // unnoticed.
  m_bLoading = FALSE;
  // Only what was typed is read: a mixed field shows -1, which is no width.
  // A width whose half, in layout units, would not fit the 16-bit offset
  // and an angle at or beyond a right angle (its tangent has no bound) are
  // refused, and nothing is written.
  if (m_states.IsChanged(kWidth)) {
    int width = 0;
    DDX_Text(pDX, IDC_DYNAMIC_WIDTH, width);
    // The limit is worked out in display units: with a unit of 6 it is 65535 / 6 = 10922. The
    // typed number reaches m_nWidth only after passing, so a refused one leaves the member as it
    // was.
    DDV_MinMaxInt(pDX, width, 0, (2 * kMaxHalfWidth + 1) / Unit(NoteheadHeight()));
    m_nWidth = width;
  }
  if (m_states.IsChanged(kAngle)) {
    int angle = 0;
    DDX_Text(pDX, IDC_DYNAMIC_ANGLE, angle);
    DDV_MinMaxInt(pDX, angle, -kMaxAngle, kMaxAngle);
    m_nAngle = angle;
  }
}

void PCsvDynamicHairpin::OnWidth() { OnFieldChanged(kWidth); }
void PCsvDynamicHairpin::OnAngle() { OnFieldChanged(kAngle); }

void PCsvDynamicHairpin::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  DCsvDynamic* data = DynamicData(event);
  BYTE layout = 0;
  if (!data || !HairpinLayout(this, layout)) return;
  PCsvStateForm::UpdateEvent(event, commands);
  const BOOL place = m_states.IsChanged(kPlace) && m_nPlace >= 0, width = m_states.IsChanged(kWidth),
             angle = m_states.IsChanged(kAngle);
  if (!place && !width && !angle) return;
  auto* copy = dynamic_cast<DCsvDynamic*>(EditedData(commands, data));
  if (!copy) return;
  // The part, the open end and the distance are taken from the event as it stands, while the
  // changes go to the copy.
  const int s = data->GetSelectedSplit();
  const BYTE e = OpenEnd(event);
  if (place) copy->SetLocation((BYTE)PValueTable(kPlacements).ValueAt(m_nPlace), 1);
  if (width) {
    // The product is formed in 64 bits and then held to 0..65535, so it cannot overflow before it
    // is limited. A width of 20 with a unit of 6 is stored as 120.
    const long long layoutWidth = (long long)m_nWidth * Unit(NoteheadHeight());
    copy->SetHairpinWidth(layout, (int)std::min<long long>(std::max(0LL, layoutWidth), 2LL * kMaxHalfWidth + 1), s, e);
  }
  if (angle) {
    const int dx = data->GetPosition(layout, 1, 3, s).x - data->GetPosition(layout, 1, 0, s).x;
    // The angle is read as the slope from point 0 to point 3: a diminuendo,
    // whose open end is point 0, moves that end the other way, so that it
    // shows the angle typed and not its negative.
    const int offset = EndOffset(m_nAngle, dx);
    // For a distance of 200 and 45 degrees, point 3 is given 200 and point 0 is given -200. The
    // negated value is clamped again, as -32768 has no positive counterpart in 16 bits.
    copy->SetHairpinEndYOffset(layout, e == 0 ? ClampOffset(-offset) : offset, s, e);
  }
}

// ---------------------------------------------------------------------------
// The page.

IMPLEMENT_DYNCREATE(PCsvDynamic, PCsvStateFormPage)

PCsvDynamic::PCsvDynamic() : PCsvStateFormPage(IDD_PCSV_DYNAMIC, IDC_DYNAMIC_FRAME) {
  // The form numbers here must agree with the results of FormOfType, which UpdatePage uses to pick
  // the form.
  SetForm(0, new PCsvDynamicConstant(this));
  SetForm(1, new PCsvDynamicGradual(this));
  SetForm(2, new PCsvDynamicHairpin(this));
}

// Types 11 to 13 take the gradual form, 14 and 15 the hairpin form, and the rest, 10 included, the
// constant form.
int PCsvDynamic::FormOfType(int type) { return type >= 11 && type <= 13 ? 1 : type == 14 || type == 15 ? 2 : 0; }

// Chooses the form from the types of the selected dynamics and makes it current before the base
// updates the page. The walk stops as soon as the choice accepts no further type.
void PCsvDynamic::UpdatePage() {
  PFormChoice choice;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECBase* element = events->GetNext(pos);
      if (element->GetEventId() != 21) continue;
      if (!choice.Add(FormOfType(static_cast<ECDynamic*>(element)->GetDynamicType()))) break;
    }
  SetCurrentForm(choice.Get());
  MCInspectorFormPage::UpdatePage();
}

void PCsvDynamic::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  // Other kinds of events in the selection are turned away here, before the base or a form sees
  // them.
  if (!event || event->GetEventId() != 21) return;
  MCInspectorFormPage::UpdateEvent(event, commands);
}
