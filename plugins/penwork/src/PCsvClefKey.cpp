// The clef page (time and clef type from nine music buttons) and the key
// page (a key by name, major or minor, or by its number of sharps or flats,
// with a preview drawn as the score draws keys).
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "penwork/PenworkIdsII.h"
#include "penwork/PenworkPagesII.h"

using namespace penwork;

// ---------------------------------------------------------------------------
// Clefs.

const int PCsvClef::kTypes[9] = {0, 1, 2, 3, 4, 5, 7, 6, 8};

IMPLEMENT_DYNCREATE(PCsvClef, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvClef, PCsvPage)
ON_CONTROL(MCTimeEdit::kChanged, IDC_CLEF_TIME, OnTime)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CLEF_FIRST, IDC_CLEF_LAST, OnType)
END_MESSAGE_MAP()

PCsvClef::PCsvClef() : PCsvPage(IDD_PCSV_CLEF, 2) {}

BOOL PCsvClef::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndTime.SubclassTimeEdit(IDC_CLEF_TIME, this, 1, 1);
  m_wndTime.SetTimeFormat(1);
  for (int i = 0; i < 9; ++i) {
    auto* clef = new ECClef((BYTE)kTypes[i]);
    clef->GetData(2, 1);
    // When the button did not take the clef and nothing else holds it, it is still ours to delete.
    if (!m_wndButtons[i].SubclassMusicButton(IDC_CLEF_FIRST + (UINT)i, this, clef) && clef->GetRefCount() == 0)
      delete clef;
  }
  return TRUE;
}

void PCsvClef::UpdatePage() {
  PCsvPage::UpdatePage();
  // The edit may still be indeterminate from the last selection, and DoDataExchange would then
  // skip the time.
  if (m_wndTime.m_hWnd) m_wndTime.SetIndeterminate(FALSE);
  m_bAtStart = FALSE;
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* clef = element->GetEventId() == 14 ? dynamic_cast<ECClef*>(element) : nullptr;
    if (!clef) continue;
    // A clef without a time counts as standing at the start.
    const MCTime time = clef->GetTime() ? *clef->GetTime() : MCTime::TimeZero();
    if (m_states.MergeKeep(kTime, m_time, time) && m_wndTime.m_hWnd) m_wndTime.SetIndeterminate(TRUE);
    // The clef at the start must not be moved, so DoDataExchange disables the time edit once this
    // is set.
    if (time == MCTime::TimeZero()) m_bAtStart = TRUE;
    m_states.Merge(kType, m_nType, (int)clef->GetClefType(), -1);
  }
}

void PCsvClef::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd) return;
  const PValueTable table(kTypes);
  if (pDX->m_bSaveAndValidate) {
    // An indeterminate edit shows no common time, so it is not read and m_time keeps its value.
    if (!m_wndTime.GetIndeterminate()) DDX_MCTimeEdit(pDX, IDC_CLEF_TIME, m_time);
    int index = -1;
    DDX_MCButtonRadio(pDX, IDC_CLEF_FIRST, index);
    if (index >= 0) m_nType = table.ValueAt(index);
    return;
  }
  // While this is set, OnTime ignores notices caused by filling the edit.
  m_bLoading = TRUE;
  if (!m_wndTime.GetIndeterminate()) DDX_MCTimeEdit(pDX, IDC_CLEF_TIME, m_time);
  m_wndTime.EnableWindow(!m_bAtStart);
  // The table's order differs from the type numbers near its end: type 7 checks the button at
  // index 6, and type 6 the one at index 7.
  int index = m_states.Get(kType) == PFieldStates::kMixed ? -1 : table.IndexOf(m_nType);
  DDX_MCButtonRadio(pDX, IDC_CLEF_FIRST, index);
  m_bLoading = FALSE;
}

void PCsvClef::OnTime() {
  if (m_bLoading) return;
  // Once the user has edited the time it applies to the whole selection; left indeterminate, the
  // edit would not be read on saving.
  m_wndTime.SetIndeterminate(FALSE);
  OnFieldChanged(kTime);
}

void PCsvClef::OnType(UINT id) {
  CheckMCButtonRadioItem(this, IDC_CLEF_FIRST, IDC_CLEF_LAST, id);
  m_nType = kTypes[id - IDC_CLEF_FIRST];
  OnFieldChanged(kType);
}

void PCsvClef::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  auto* clef = event && event->GetEventId() == 14 ? dynamic_cast<ECClef*>(event) : nullptr;
  if (!clef) return;
  PCsvPage::UpdateEvent(event, commands);
  if (m_states.IsChanged(kTime))
    if (auto* command = dynamic_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)))) {
      MCTime time = m_time;
      command->EditTime(clef, &time);
    }
  // A type of -1 would turn into 255 in the byte cast.
  if (m_states.IsChanged(kType) && m_nType >= 0)
    if (auto* copy = dynamic_cast<ECClef*>(EditedElement(commands, clef))) copy->SetClefType((BYTE)m_nType);
}

// ---------------------------------------------------------------------------
// Keys.

namespace {
// Null for a null element or one that is not a key.
ECKey* KeyOf(ECBase* element) {
  return element && element->GetEventId() == 29 ? dynamic_cast<ECKey*>(element) : nullptr;
}
// A new key of a count of sharps (positive) or flats (negative) and a mode.
ECKey* NewKey(int accidentals, int mode) {
  // At most one of the two counts is above zero: -3 with mode 1 gives no sharps, 3 flats and mode
  // 1. Any mode other than 1 becomes 0.
  return new ECKey((BYTE)(accidentals > 0 ? accidentals : 0), (BYTE)(accidentals < 0 ? -accidentals : 0),
                   (BYTE)(mode == 1 ? 1 : 0));
}
}  // namespace

IMPLEMENT_DYNCREATE(PCsvKey, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvKey, PCsvPage)
ON_CBN_SELCHANGE(IDC_KEY_MAJOR, OnMajor)
ON_CBN_SELCHANGE(IDC_KEY_MINOR, OnMinor)
ON_CBN_SELCHANGE(IDC_KEY_SHARPS, OnSharps)
ON_CBN_SELCHANGE(IDC_KEY_FLATS, OnFlats)
END_MESSAGE_MAP()

PCsvKey::PCsvKey() : PCsvPage(IDD_PCSV_KEY, 2) {}

BOOL PCsvKey::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  ECKey* key = NewKey(m_nAccidentals, m_nMode);
  if (!m_wndPreview.SubclassMusicButton(IDC_KEY_PREVIEW, this, key)) {
    if (key->GetRefCount() == 0) delete key;
    // The page works without its preview, so this is no failure; Refresh then returns at once.
    return TRUE;
  }
  m_wndPreview.SetButtonStyle(MCStateButton::kStatic);
  m_wndPreview.SetButtonState(1);
  m_wndPreview.SetButtonMode(0);
  return TRUE;
}

void PCsvKey::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECKey* key = KeyOf(events->GetNext(pos));
    if (!key) continue;
    // Sharps and flats are folded into one signed number, so three flats are read as -3.
    m_states.MergeKeep(kAccidentals, m_nAccidentals, (int)key->GetNumSharps() - (int)key->GetNumFlats());
    m_states.Merge(kMode, m_nMode, key->GetMode(), -1);
  }
}

void PCsvKey::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  // The handlers keep the fields; the controls only show them.
  if (!pDX->m_bSaveAndValidate) Refresh();
}

// Shows the two fields in the preview and the four lists. The handlers call it after changing a
// field, and DoDataExchange when the page loads.
void PCsvKey::Refresh() {
  if (!m_wndPreview.m_hWnd) return;
  m_bLoading = TRUE;
  // The button draws its pictures anew from the prototype.
  m_wndPreview.DeleteBitmaps(1);
  for (int i = 0; i < 3; ++i) m_wndPreview.AddBitmap((CBitmap*)nullptr);
  const int ids[] = {IDC_KEY_MAJOR, IDC_KEY_MINOR, IDC_KEY_SHARPS, IDC_KEY_FLATS};
  if (m_states.Get(kAccidentals) == PFieldStates::kMixed) {
    m_wndPreview.ShowWindow(SW_HIDE);
    for (int id : ids) SendDlgItemMessage(id, CB_SETCURSEL, (WPARAM)-1, 0);
    // Without this reset the handlers would go on ignoring the user's choices.
    m_bLoading = FALSE;
    return;
  }
  // Only gives the preview a mode to draw; the state stays mixed, so UpdateEvent does not write
  // this 0.
  if (m_states.Get(kMode) == PFieldStates::kMixed) m_nMode = 0;
  const int a = m_nAccidentals < -7 ? -7 : m_nAccidentals > 7 ? 7 : m_nAccidentals;
  m_wndPreview.SetEvent(NewKey(a, m_nMode), 0);
  m_wndPreview.ShowWindow(SW_SHOW);
  m_wndPreview.Invalidate();
  m_wndPreview.UpdateWindow();
  // The name lists hold the key without accidentals at 0, the sharp keys at 1 to 7 and the flat
  // keys at 8 to 14. Three flats, -3, give 7 + 3 = 10.
  const int name = a >= 1 ? a : a < 0 ? 7 - a : 0;
  // For -3 the lists show 10, 10, 0 and 3: both name lists stand at the same row, and the sharps
  // list goes back to 0.
  const int shown[] = {name, name, a >= 1 ? a : 0, a < 0 ? -a : 0};
  for (int i = 0; i < 4; ++i) SendDlgItemMessage(ids[i], CB_SETCURSEL, (WPARAM)shown[i], 0);
  m_bLoading = FALSE;
}

// Turns a row of a name list back into the signed count, the reverse of Refresh: row 10 gives 7 -
// 10 = -3, and row 4 gives 4. A list without a selection answers with a negative index and changes
// nothing.
void PCsvKey::OnKeyName(int id, int mode) {
  if (m_bLoading) return;
  const int i = (int)SendDlgItemMessage(id, CB_GETCURSEL, 0, 0);
  if (i < 0) return;
  m_nAccidentals = i > 7 ? 7 - i : i;
  m_nMode = mode;
  // A key by name also sets its accidentals, which are shown again.
  if (m_states.Get(kAccidentals) == PFieldStates::kMixed) m_states.Set(kAccidentals, PFieldStates::kUniform);
  OnFieldChanged(kMode);
  Refresh();
}

// The row is the count itself. The mode is left alone, so a minor key stays minor with its new
// number of sharps.
void PCsvKey::OnSharps() {
  if (m_bLoading) return;
  const int i = (int)SendDlgItemMessage(IDC_KEY_SHARPS, CB_GETCURSEL, 0, 0);
  if (i < 0) return;
  m_nAccidentals = i;
  OnFieldChanged(kAccidentals);
  Refresh();
}

void PCsvKey::OnFlats() {
  if (m_bLoading) return;
  const int i = (int)SendDlgItemMessage(IDC_KEY_FLATS, CB_GETCURSEL, 0, 0);
  if (i < 0) return;
  // Flats are kept as a negative count; row 0 gives 0, the same as no sharps.
  m_nAccidentals = -i;
  OnFieldChanged(kAccidentals);
  Refresh();
}

void PCsvKey::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  ECKey* key = KeyOf(event);
  if (!key) return;
  PCsvPage::UpdateEvent(event, commands);
  const BOOL accidentals = m_states.IsChanged(kAccidentals), mode = m_states.IsChanged(kMode);
  if (!accidentals && !mode) return;
  auto* copy = dynamic_cast<ECKey*>(EditedElement(commands, key));
  if (!copy) return;
  if (mode) copy->SetMode(m_nMode == 1 ? 1 : 0);
  // The counts are written for a change of mode too, because choosing a key by name marks only the
  // mode although it also sets the accidentals.
  const int a = m_nAccidentals < -7 ? -7 : m_nAccidentals > 7 ? 7 : m_nAccidentals;
  // Both counts are set, so that the old kind is cleared: going from 3 sharps to 2 flats writes 0
  // sharps and 2 flats.
  copy->SetNumSharps((BYTE)(a > 0 ? a : 0));
  copy->SetNumFlats((BYTE)(a < 0 ? -a : 0));
}
