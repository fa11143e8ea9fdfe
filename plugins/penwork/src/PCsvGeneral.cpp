// The General page: offsets from the automatic place in the selected layout
// (in tenths of the notehead height), the colour and the hidden flag of any
// notated symbol.
#include <algorithm>
#include <vector>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvSplit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"

// Shows the offsets, colour and hidden flag shared by the selected symbols and writes back only
// what the user changed. UpdatePage merges the symbols' values into the fields, DoDataExchange
// moves them to and from the controls, and the handlers mark fields as changed through
// OnFieldChanged. UpdateEvent then edits a copy of each symbol's notation data. The m_bLoading
// flag keeps values set by code from counting as typing, and m_states carries which fields are
// mixed or changed between these steps.
IMPLEMENT_DYNCREATE(PCsvGeneral, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvGeneral, PCsvPage)
ON_CONTROL(MCSpinEdit::kChanged, IDC_GENERAL_X, OnChangeX)
ON_CONTROL(MCSpinEdit::kChanged, IDC_GENERAL_Y, OnChangeY)
ON_CONTROL_RANGE(BN_CLICKED, IDC_GENERAL_LEFT, IDC_GENERAL_DOWN, OnMove)
ON_BN_CLICKED(IDC_GENERAL_RESET, OnReset)
ON_BN_CLICKED(IDC_GENERAL_HIDDEN, OnChangeField3)
ON_MESSAGE(WM_MCCOLORCHANGED, OnColorChanged)
END_MESSAGE_MAP()

using namespace penwork;

namespace {
// Yields null when the page has no document, and the callers pass that on to SelectedLayout.
ECPerformance* PerformanceOf(MCInspectorPage* page) {
  MCOpusDoc* doc = page->GetDocument();
  return doc ? doc->GetBaseEvent() : nullptr;
}
// A crescendo or diminuendo hairpin: only its ends' points move.
bool IsHairpin(ECBase* element) {
  if (!element || element->GetEventId() != 21) return false;
  auto* dynamic = dynamic_cast<ECDynamic*>(element);
  // An element that fails the cast gets type -1, which matches neither hairpin type.
  const int type = dynamic ? dynamic->GetDynamicType() : -1;
  return type == 14 || type == 15;
}
}  // namespace

PCsvGeneral::PCsvGeneral() : PCsvPage(IDD_PCSV_GENERAL, 4) {}

BOOL PCsvGeneral::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndX.SubclassSpinEdit(IDC_GENERAL_X, this, MCSpinEdit::kShowSpin);
  m_wndY.SubclassSpinEdit(IDC_GENERAL_Y, this, MCSpinEdit::kShowSpin);
  m_wndX.SetRange(-10000, 10000);
  m_wndY.SetRange(-10000, 10000);
  // The order left, right, up, down is relied on elsewhere: the shifts below use the same indices,
  // OnChangeX enables buttons 0 and 1, and OnChangeY 2 and 3.
  MCButton* buttons[] = {&m_wndMove[0], &m_wndMove[1], &m_wndMove[2], &m_wndMove[3], &m_wndReset};
  const UINT ids[] = {IDC_GENERAL_LEFT, IDC_GENERAL_RIGHT, IDC_GENERAL_UP, IDC_GENERAL_DOWN, IDC_GENERAL_RESET};
  for (int i = 0; i < 5; ++i) {
    buttons[i]->AutoLoad(ids[i], this);
    buttons[i]->SetButtonMode(MCStateButton::kModeEdge);
    buttons[i]->SetDisabledState(2);
    // A COLORREF stores blue in its high byte, so 0xFF0000 is pure blue, not red.
    buttons[i]->SetTransparentColor(0xFF0000);
  }
  // The move buttons sit around the reset button, wherever the template
  // put them.
  if (m_wndReset.m_hWnd) {
    CRect r;
    m_wndReset.GetWindowRect(&r);
    // MoveWindow takes client coordinates of the page, while GetWindowRect delivers screen
    // coordinates. With the reset button at 50, 50 and 20 pixels square, the left button lands at
    // 30, 50 and the up button at 50, 30.
    ScreenToClient(&r);
    const CPoint shifts[4] = {{-r.Width(), 0}, {r.Width(), 0}, {0, -r.Height()}, {0, r.Height()}};
    for (int i = 0; i < 4; ++i) {
      if (!m_wndMove[i].m_hWnd) continue;
      CRect moved = r;
      moved.OffsetRect(shifts[i]);
      m_wndMove[i].MoveWindow(&moved);
    }
  }
  m_wndHidden.SubclassCheckBox(IDC_GENERAL_HIDDEN, this);
  m_wndColor.Attach(IDC_GENERAL_COLOR, this);
  m_wndColor.SetColor(m_color);
  m_wndColor.SetShowText(0);
  m_wndColor.SetShowArrow(0);
  return TRUE;
}

void PCsvGeneral::UpdatePage() {
  PCsvPage::UpdatePage();
  ECPerformance* performance = PerformanceOf(this);
  // Offsets are stored per layout, so the layout has to be settled before the loop reads them; the
  // notehead height is likewise needed for each conversion to display units.
  m_nLayout = SelectedLayout(performance);
  m_nHeight = NoteheadHeight();
  if (m_wndX.m_hWnd) m_wndX.SetIndeterminate(FALSE);
  if (m_wndY.m_hWnd) m_wndY.SetIndeterminate(FALSE);
  if (m_wndHidden.m_hWnd) m_wndHidden.SetIndeterminate(0);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    DCsvBase* data = NotationData(events->GetNext(pos));
    if (!data) continue;
    const CPoint offset = data->GetOffset(m_nLayout, 0, 0);
    // MergeKeep leaves the first symbol's value in the field even when the others differ, and
    // OnMove counts on that.
    if (m_states.MergeKeep(kX, m_nX, ToDisplay(offset.x, m_nHeight)) && m_wndX.m_hWnd) m_wndX.SetIndeterminate(TRUE);
    if (m_states.MergeKeep(kY, m_nY, ToDisplay(offset.y, m_nHeight)) && m_wndY.m_hWnd) m_wndY.SetIndeterminate(TRUE);
    m_states.MergeKeep(kColor, m_color, data->GetPermanentColor());
    if (m_states.Merge(kHidden, m_nHidden, data->IsHidden(), 2) && m_wndHidden.m_hWnd) m_wndHidden.SetIndeterminate(1);
  }
}

void PCsvGeneral::DoDataExchange(CDataExchange* pDX) {
  PCsvPage::DoDataExchange(pDX);
  ExchangeCheck(pDX, m_wndHidden, IDC_GENERAL_HIDDEN, kHidden, m_nHidden);
  struct Offset {
    MCSpinEdit& edit;
    int field;
    int& value;
  };
  // Each entry holds references to the control and the member, so the one loop body writes
  // straight into m_nX and m_nY.
  for (const Offset& o : {Offset{m_wndX, kX, m_nX}, Offset{m_wndY, kY, m_nY}}) {
    if (!o.edit.m_hWnd) continue;
    if (pDX->m_bSaveAndValidate) {
      // A blank, mixed field is not read back, so the member still holds the first symbol's
      // offset.
      if (!o.edit.GetIndeterminate()) o.value = o.edit.GetValue();
    } else {
      const BOOL mixed = m_states.Get(o.field) == PFieldStates::kMixed;
      m_bLoading = TRUE;
      o.edit.SetIndeterminate(FALSE);
      o.edit.SetValue(o.value);
      if (mixed) o.edit.SetIndeterminate(TRUE);
      m_bLoading = FALSE;
    }
  }
  if (!m_wndColor.m_hWnd) return;
  // The colour control has no indeterminate state here, so a mixed colour is displayed as 0, which
  // is black. That alone changes no symbol, because UpdateEvent looks at the changed state of
  // kColor.
  if (pDX->m_bSaveAndValidate)
    m_color = m_wndColor.GetColor();
  else
    m_wndColor.SetColor(m_states.Get(kColor) == PFieldStates::kMixed ? 0 : m_color);
}

void PCsvGeneral::OnChangeX() {
  if (m_bLoading) return;
  for (int i : {0, 1})
    if (m_wndMove[i].m_hWnd) m_wndMove[i].EnableWindow(TRUE);
  OnFieldChanged(kX);
}

void PCsvGeneral::OnChangeY() {
  if (m_bLoading) return;
  for (int i : {2, 3})
    if (m_wndMove[i].m_hWnd) m_wndMove[i].EnableWindow(TRUE);
  OnFieldChanged(kY);
}

// Steps one display unit, with right and up counting as +1. From 12, left gives 11; from 10000,
// right stays at 10000 because of the clamp.
void PCsvGeneral::OnMove(UINT id) {
  const bool horizontal = id == IDC_GENERAL_LEFT || id == IDC_GENERAL_RIGHT;
  const int step = (id == IDC_GENERAL_RIGHT || id == IDC_GENERAL_UP) ? 1 : -1;
  MCSpinEdit& edit = horizontal ? m_wndX : m_wndY;
  int& value = horizontal ? m_nX : m_nY;
  if (!edit.m_hWnd) return;
  // A mixed offset counts from the first symbol's value, which the field
  // keeps.
  const int from = edit.GetIndeterminate() ? value : edit.GetValue();
  value = std::max(-10000, std::min(10000, from + step));
  // Without the flag, SetValue could come back through OnChangeX or OnChangeY and report the
  // change a second time. The single report follows below.
  m_bLoading = TRUE;
  edit.SetIndeterminate(FALSE);
  edit.SetValue(value);
  m_bLoading = FALSE;
  OnFieldChanged(horizontal ? kX : kY);
}

// Both fields are reported as changed even if they already read 0, since with a mixed selection
// the 0 shown may be just the first symbol's offset.
void PCsvGeneral::OnReset() {
  m_nX = m_nY = 0;
  m_bLoading = TRUE;
  for (MCSpinEdit* edit : {&m_wndX, &m_wndY}) {
    if (!edit->m_hWnd) continue;
    edit->SetIndeterminate(FALSE);
    edit->SetValue(0);
  }
  m_bLoading = FALSE;
  for (MCFeedbackButton& button : m_wndMove)
    if (button.m_hWnd) button.EnableWindow(TRUE);
  OnFieldChanged(kX);
  OnFieldChanged(kY);
}

LRESULT PCsvGeneral::OnColorChanged(WPARAM, LPARAM) {
  OnFieldChanged(kColor);
  return 0;
}

// Takes the layout and notehead height afresh rather than from the last UpdatePage, so the
// conversion and the write use the values valid at this moment.
void PCsvGeneral::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvPage::UpdateEvent(event, commands);
  const BYTE layout = SelectedLayout(PerformanceOf(this));
  DCsvBase* data = NotationData(event);
  if (!data) return;
  const int h = NoteheadHeight();
  const CPoint old = data->GetOffset(layout, 0, 0);
  CPoint offset = old;
  const BOOL moveX = m_states.IsChanged(kX), moveY = m_states.IsChanged(kY);
  if (moveX) offset.x = ToLayout(m_nX, h);
  if (moveY) offset.y = ToLayout(m_nY, h);
  const BOOL colour = m_states.IsChanged(kColor), hidden = m_states.IsChanged(kHidden);
  // Leaves before EditedData is called, so a symbol with nothing to change gets no edited copy.
  if (!moveX && !moveY && !colour && !hidden) return;
  auto* copy = dynamic_cast<DCsvBase*>(EditedData(commands, data));
  if (!copy) return;
  if (moveX || moveY) {
    offset.x = ClampOffset(offset.x);
    offset.y = ClampOffset(offset.y);
    if (auto* split = dynamic_cast<DCsvSplit*>(copy)) {
      // A symbol with several control points is shifted as a whole, not set to one position. If
      // the first offset goes from 10 to 25, the difference is 15, and a point at 40 moves to 55,
      // which preserves the shape as long as no point hits the clamp.
      const CPoint d(offset.x - old.x, offset.y - old.y);
      // The part comes from the original data and selects which split section of the symbol is
      // moved.
      const int part = data->GetSelectedSplit();
      std::vector<int> points;
      if (IsHairpin(event))
        points = {0, 3};
      else
        for (int i = 0; i < split->GetControlSize(); ++i) points.push_back(i);
      for (int i : points) {
        // Each point is read from the copy and written back to it, so changes already held by that
        // copy are built upon.
        const CPoint p = copy->GetOffset(layout, i, part);
        copy->SetOffset(ClampOffset(p.x + d.x), ClampOffset(p.y + d.y), layout, i, part);
      }
    } else {
      copy->SetOffset(offset.x, offset.y, layout, 0, 0);
    }
  }
  if (colour) copy->SetColor(m_color);
  if (hidden) copy->SetHidden(m_nHidden ? 1 : 0);
}
