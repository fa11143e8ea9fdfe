// The slur, tie and tuplet pages: edits of the notation data of curved and
// grouping marks (place, line style, ends, arc height; bracket, ratio and a
// preview of the tuplet).
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvSlur.h"
#include "grafton/DCsvTie.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECTuplet.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"

using namespace penwork;

// --- slurs

IMPLEMENT_DYNCREATE(PCsvSlur, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvSlur, PCsvPage)
ON_BN_CLICKED(IDC_SLUR_ABOVE, OnChangeField0)
ON_BN_CLICKED(IDC_SLUR_BELOW, OnChangeField0)
ON_BN_CLICKED(IDC_SLUR_SOLID, OnChangeField1)
ON_BN_CLICKED(IDC_SLUR_DASHED, OnChangeField1)
ON_BN_CLICKED(IDC_SLUR_LEFT, OnChangeField2)
ON_BN_CLICKED(IDC_SLUR_RIGHT, OnChangeField3)
ON_EN_CHANGE(IDC_SLUR_ARC, OnArc)
END_MESSAGE_MAP()

PCsvSlur::PCsvSlur() : PCsvPage(IDD_PCSV_SLUR, 5) {}

BOOL PCsvSlur::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndLeft.SubclassCheckBox(IDC_SLUR_LEFT, this);
  m_wndRight.SubclassCheckBox(IDC_SLUR_RIGHT, this);
  return TRUE;
}

// Folds the selected slurs into one value and one state per field. The walk ends early once all
// the fields are mixed, since a further slur could change nothing. Marks with another event id, or
// without slur notation data, are passed over. The last argument of Merge stands for a mixed
// field: -1 for the radio groups and the arc, 2 for the check boxes, which is their third state.
void PCsvSlur::UpdatePage() {
  PCsvPage::UpdatePage();
  // Takes away the third state left by an earlier selection; the loop below brings it back only
  // for an end on which the slurs differ.
  for (MCCheckBox* box : {&m_wndLeft, &m_wndRight})
    if (box->m_hWnd) box->SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* data = element->GetEventId() == 54 ? dynamic_cast<DCsvSlur*>(NotationData(element)) : nullptr;
    if (!data) continue;
    m_states.Merge(kPlace, m_nPlace, data->GetSlurDirection() ? 1 : 0, -1);
    m_states.Merge(kStyle, m_nStyle, data->GetSlurType() ? 1 : 0, -1);
    if (m_states.Merge(kLeft, m_nLeft, data->IsLeftEndAtNotehead() ? 1 : 0, 2) && m_wndLeft.m_hWnd)
      m_wndLeft.SetIndeterminate(1);
    if (m_states.Merge(kRight, m_nRight, data->IsRightEndAtNotehead() ? 1 : 0, 2) && m_wndRight.m_hWnd)
      m_wndRight.SetIndeterminate(1);
    m_states.Merge(kArc, m_nArc, data->GetSlurArc(), -1);
  }
}

void PCsvSlur::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeRadio(pDX, IDC_SLUR_ABOVE, kPlace, m_nPlace, nullptr);
  ExchangeRadio(pDX, IDC_SLUR_SOLID, kStyle, m_nStyle, nullptr);
  ExchangeCheck(pDX, m_wndLeft, IDC_SLUR_LEFT, kLeft, m_nLeft);
  ExchangeCheck(pDX, m_wndRight, IDC_SLUR_RIGHT, kRight, m_nRight);
  // SetDlgItemInt makes the edit control send EN_CHANGE, which arrives in OnArc. Without the flag,
  // merely loading the page would mark the arc as changed.
  if (!pDX->m_bSaveAndValidate) {
    m_bArcLoading = TRUE;
    SetDlgItemInt(IDC_SLUR_ARC, (UINT)m_nArc, TRUE);
    m_bArcLoading = FALSE;
  } else if (m_states.IsChanged(kArc)) {
    // The arc is kept in 16 signed bits: 0..32767, else the range message
    // and nothing is applied.
    DDX_Text(pDX, IDC_SLUR_ARC, m_nArc);
    // A value out of range throws out of the exchange here. Reading the arc only after a change
    // matters for mixed slurs too: the -1 shown for them would be refused.
    DDV_MinMaxInt(pDX, m_nArc, 0, 32767);
  }
}

void PCsvSlur::OnArc() {
  if (!m_bArcLoading) OnFieldChanged(kArc);
}

// Writes only the fields the user changed, so the others keep their differences: a new line style
// for one slur above and one below leaves both places alone. The setters act on the object from
// EditedData, not on the data read from the event.
void PCsvSlur::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 54 || !m_states.AnyChanged()) return;
  DCsvBase* data = NotationData(event);
  auto* copy = data ? dynamic_cast<DCsvSlur*>(EditedData(commands, data)) : nullptr;
  if (!copy) return;
  // Index 1, the lower button, becomes a true direction. This mirrors the reading in UpdatePage,
  // so the two must change together.
  if (m_states.IsChanged(kPlace)) copy->SetSlurDirection(m_nPlace == 1, 1);
  if (m_states.IsChanged(kStyle)) copy->SetSlurType(m_nStyle == 1, 1);
  if (m_states.IsChanged(kLeft)) copy->SetLeftEndAtNotehead(m_nLeft, 1);
  if (m_states.IsChanged(kRight)) copy->SetRightEndAtNotehead(m_nRight, 1);
  if (m_states.IsChanged(kArc)) copy->SetSlurArc(m_nArc);
}

// --- ties

IMPLEMENT_DYNCREATE(PCsvTie, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvTie, PCsvPage)
ON_BN_CLICKED(IDC_TIE_ABOVE, OnChangeField0)
ON_BN_CLICKED(IDC_TIE_BELOW, OnChangeField0)
ON_BN_CLICKED(IDC_TIE_SOLID, OnChangeField1)
ON_BN_CLICKED(IDC_TIE_DASHED, OnChangeField1)
END_MESSAGE_MAP()

PCsvTie::PCsvTie() : PCsvPage(IDD_PCSV_TIE, 2) {}

// Follows the slur page with two fields. Direction and type are folded to 0 or 1 before merging,
// so that the merged number is directly the index of the radio button.
void PCsvTie::UpdatePage() {
  PCsvPage::UpdatePage();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* data = element->GetEventId() == 60 ? dynamic_cast<DCsvTie*>(NotationData(element)) : nullptr;
    if (!data) continue;
    m_states.Merge(kPlace, m_nPlace, data->GetTieDirection() ? 1 : 0, -1);
    m_states.Merge(kStyle, m_nStyle, data->GetTieType() ? 1 : 0, -1);
  }
}

void PCsvTie::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeRadio(pDX, IDC_TIE_ABOVE, kPlace, m_nPlace, nullptr);
  ExchangeRadio(pDX, IDC_TIE_SOLID, kStyle, m_nStyle, nullptr);
}

void PCsvTie::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  // A page without changes leaves before EditedData is called, so no copy is asked for when there
  // is nothing to write.
  if (!event || event->GetEventId() != 60 || !m_states.AnyChanged()) return;
  DCsvBase* data = NotationData(event);
  auto* copy = data ? dynamic_cast<DCsvTie*>(EditedData(commands, data)) : nullptr;
  if (!copy) return;
  if (m_states.IsChanged(kPlace)) copy->SetTieDirection(m_nPlace == 1, 1);
  if (m_states.IsChanged(kStyle)) copy->SetTieType(m_nStyle == 1);
}

// --- tuplets

IMPLEMENT_DYNCREATE(PCsvTuple, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvTuple, PCsvPage)
ON_BN_CLICKED(IDC_TUPLE_ABOVE, OnPlace)
ON_BN_CLICKED(IDC_TUPLE_BELOW, OnPlace)
ON_BN_CLICKED(IDC_TUPLE_RATIO, OnFigure)
ON_BN_CLICKED(IDC_TUPLE_BRACKET, OnBracket)
END_MESSAGE_MAP()

PCsvTuple::PCsvTuple() : PCsvPage(IDD_PCSV_TUPLE, 4) {}

BOOL PCsvTuple::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  auto* prototype = new ECTuplet(3, 2, 3);
  prototype->GetData(2, 1);
  // The prototype is deleted only if subclassing failed and nobody holds a reference to it; a
  // holder would otherwise be left with a dangling pointer.
  if (!m_wndPreview.SubclassMusicButton(IDC_TUPLE_PREVIEW, this, prototype) && prototype->GetRefCount() == 0)
    delete prototype;
  m_wndPreview.SetButtonStyle(MCStateButton::kStatic);
  m_wndPreview.SetButtonState(1);
  m_wndPreview.SetButtonMode(0);
  m_wndFigure.SubclassCheckBox(IDC_TUPLE_RATIO, this);
  m_wndBracket.SubclassCheckBox(IDC_TUPLE_BRACKET, this);
  return TRUE;
}

// Reads the tuplets in two parts: the ratio comes from the element itself, the place, bracket and
// figure from its notation data. A tuplet without that data is skipped as a whole, its ratio
// included.
void PCsvTuple::UpdatePage() {
  PCsvPage::UpdatePage();
  for (MCCheckBox* box : {&m_wndFigure, &m_wndBracket})
    if (box->m_hWnd) box->SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    auto* tuplet = element->GetEventId() == 66 ? dynamic_cast<ECTuplet*>(element) : nullptr;
    auto* data = tuplet ? dynamic_cast<DCsvTuplet*>(NotationData(element)) : nullptr;
    if (!data) continue;
    m_states.Merge(kPlace, m_nPlace, data->GetTupletLocation() ? 1 : 0, -1);
    // Either number differing mixes the ratio.
    const int irregular = tuplet->GetIrregular(), normal = tuplet->GetNormal();
    // The ratio is a pair of numbers under one state, so it is merged by hand. 3:2 followed by 3:4
    // sets both numbers to -1 and the state to mixed; after that neither branch runs again, and
    // RebuildPreview hides the preview.
    if (m_states.Get(kRatio) == PFieldStates::kUnset) {
      m_nIrregular = irregular;
      m_nNormal = normal;
      m_states.Set(kRatio, PFieldStates::kUniform);
    } else if (m_states.Get(kRatio) == PFieldStates::kUniform && (irregular != m_nIrregular || normal != m_nNormal)) {
      m_nIrregular = m_nNormal = -1;
      m_states.Set(kRatio, PFieldStates::kMixed);
    }
    // The stored bracket value runs opposite to the check box: 0 is shown as checked, anything
    // else as unchecked. UpdateEvent and RebuildPreview turn it round again when writing.
    if (m_states.Merge(kBracket, m_nBracket, data->GetBracket() == 0 ? 1 : 0, 2) && m_wndBracket.m_hWnd)
      m_wndBracket.SetIndeterminate(1);
    if (m_states.Merge(kFigure, m_nFigure, data->GetFigure() == 1 ? 1 : 0, 2) && m_wndFigure.m_hWnd)
      m_wndFigure.SetIndeterminate(1);
  }
}

void PCsvTuple::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeRadio(pDX, IDC_TUPLE_ABOVE, kPlace, m_nPlace, nullptr);
  ExchangeCheck(pDX, m_wndBracket, IDC_TUPLE_BRACKET, kBracket, m_nBracket);
  // Despite its id, this check box belongs to the figure field. The ratio field has no control of
  // its own here and serves the preview.
  ExchangeCheck(pDX, m_wndFigure, IDC_TUPLE_RATIO, kFigure, m_nFigure);
  if (!pDX->m_bSaveAndValidate) RebuildPreview();
}

// Builds a fresh tuplet from the page's current values, so the preview shows edits before they are
// written to any event. It runs after each load and after each click on the place, figure or
// bracket controls.
void PCsvTuple::RebuildPreview() {
  if (!m_wndPreview.m_hWnd) return;
  m_wndPreview.DeleteBitmaps(1);
  for (int i = 0; i < 3; ++i) m_wndPreview.AddBitmap(nullptr, -1);
  // Catches the -1 of a mixed ratio before the casts to BYTE below, which would turn it into 255.
  if (m_nIrregular < 1 || m_nNormal < 1) {
    m_wndPreview.ShowWindow(SW_HIDE);
    return;
  }
  auto* tuplet = new ECTuplet((BYTE)m_nIrregular, (BYTE)m_nNormal, 3);
  if (auto* data = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1))) {
    // Mixed values are not applied: -1 for the place, 2 for the check boxes. The new tuplet then
    // keeps its own setting for that field.
    if (m_nPlace == 0 || m_nPlace == 1) data->SetTupletLocation(m_nPlace, 1);
    if (m_nBracket != 2) data->SetBracket(m_nBracket ? 0 : 1, 1);
    if (m_nFigure != 2) data->SetFigure(m_nFigure);
  }
  m_wndPreview.SetEvent(tuplet, -1);
  m_wndPreview.ShowWindow(SW_SHOW);
  m_wndPreview.Invalidate(FALSE);
  // Paints at once instead of waiting for the next paint message.
  m_wndPreview.UpdateWindow();
}

void PCsvTuple::OnPlace() {
  // The controls as they stand, without the check boxes' third state.
  CDataExchange dx(this, TRUE);
  // Reads this one group straight away, without a full save of the page, because RebuildPreview
  // works from the members and not from the controls.
  ExchangeRadio(&dx, IDC_TUPLE_ABOVE, kPlace, m_nPlace, nullptr);
  OnFieldChanged(kPlace);
  RebuildPreview();
}

void PCsvTuple::OnFigure() {
  OnFieldChanged(kFigure);
  CDataExchange dx(this, TRUE);
  ExchangeCheck(&dx, m_wndFigure, IDC_TUPLE_RATIO, kFigure, m_nFigure);
  RebuildPreview();
}

void PCsvTuple::OnBracket() {
  OnFieldChanged(kBracket);
  CDataExchange dx(this, TRUE);
  ExchangeCheck(&dx, m_wndBracket, IDC_TUPLE_BRACKET, kBracket, m_nBracket);
  RebuildPreview();
}

// The ratio is never written back; only place, bracket and figure can reach the score from this
// page.
void PCsvTuple::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 66 || !m_states.AnyChanged()) return;
  DCsvBase* data = NotationData(event);
  auto* copy = data ? dynamic_cast<DCsvTuplet*>(EditedData(commands, data)) : nullptr;
  if (!copy) return;
  if (m_states.IsChanged(kPlace)) copy->SetTupletLocation(m_nPlace == 1, 1);
  // Checked stores 0 and unchecked stores 1, the inverse of the reading in UpdatePage.
  if (m_states.IsChanged(kBracket)) copy->SetBracket(m_nBracket ? 0 : 1, 1);
  if (m_states.IsChanged(kFigure)) copy->SetFigure(m_nFigure);
}
