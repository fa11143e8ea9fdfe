// A laid-out score for the layout pages: the document of the page tests
// with 30 measures on two staves, its conductor staff's notation data
// holding one page layout: page 1 with six systems of 4, 6, 5, 5, 5 and 5
// measures, page 2 with three lyric-block systems of 2, 3 and 4 blocks.
// Each staff's system values start distinct so that a rewrite shows.
#pragma once

#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/commands/MCCommandList.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"
#include "penwork_support.h"

namespace penworktest {

class LayoutTest : public PenworkTest {
 protected:
  static constexpr int kMeasures[6] = {4, 6, 5, 5, 5, 5};
  static constexpr int kBlocks[3] = {2, 3, 4};

  void SetUp() override {
    PenworkTest::SetUp();
    // Two staves of 30 measures (the fixture's document has four measures).
    Conductor()->GetMeasure(0, MCTime(30 * 4.0f - 0.001f), 1, 1);
    ECConductorStaff* cs = Conductor()->GetConductorStaff();
    auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 1));
    ASSERT_NE(staffData, nullptr);
    mgr = staffData->GetLayoutMgr();
    mgr->AddDefaultPageLayout(2, 0);
    mgr->SelectLayout(0);
    layout = mgr->GetSelectedLayout();
    ASSERT_NE(layout, nullptr);
    layout->SetNumberOfPages(0);
    layout->AddPage(2, 0, -1, 0);
    CArray<int, int&> visible;
    visible.SetSize(2);
    visible[0] = visible[1] = 1;
    MCPage* music = layout->GetPage(0, 0);
    MCTime zero(0.0f);
    music->SetTime(&zero);
    music->AddSystem(6, 4, visible, 0);
    int first = 1;
    for (int s = 0; s < 6; ++s) {
      MCSystem* system = music->GetSystem(s, 0);
      system->SetNumberOfMeasures(kMeasures[s], 0);
      MCTime at = *M(1, first)->GetTime();
      system->SetTime(at);
      for (int t = 0; t < 2; ++t) {
        system->SetLedgersAboveStaff(t, (BYTE)(2 + t));
        system->SetLedgersBelowStaff(t, (BYTE)(3 + t));
        system->SetLedgersBetweenStaff(t, (BYTE)(4 + t));
        system->SetAboveStaffDelta(t, (BYTE)(10 + t + s));
        system->SetBelowStaffDelta(t, (BYTE)(20 + t + s));
        system->SetLyricDeltaBelow(t, (BYTE)(5 + t));
        system->SetLyricDeltaAbove(t, (BYTE)(6 + t));
      }
      for (int m = first; m < first + kMeasures[s]; ++m)
        for (int t = 1; t <= 2; ++t) {
          auto* data = dynamic_cast<DCsvMeasure*>(M(t, m)->GetData(2, 1));
          data->SetLedgersAboveStaff((BYTE)(1 + t));
          data->SetLedgersBelowStaff((BYTE)(2 + t));
          data->SetLedgersBetweenStaff((BYTE)(3 + t));
        }
      first += kMeasures[s];
    }
    MCPage* blocks = layout->GetPage(1, 0);
    MCTime end = MCTime::TimeMax();
    blocks->SetTime(&end);
    blocks->AddSystem(3, 1, visible, 1);
    for (int s = 0; s < 3; ++s) {
      blocks->GetSystem(s, 0)->SetNumberOfMeasures(kBlocks[s], 0);
      blocks->GetSystem(s, 0)->SetTime(end);
    }
    perf->AddCommandHandler(&LayoutTest::OnCommand, this);
  }
  // The kinds of the layout items of every applied layout command.
  static int OnCommand(ECBase*, int phase, void* data, void* user) {
    auto* self = static_cast<LayoutTest*>(user);
    auto* list = static_cast<MCCommandList*>(data);
    if (phase != 1 || !list) return 1;
    for (POSITION pos = list->GetHeadPosition(); pos;)
      if (auto* edit = dynamic_cast<CCsvEditLayout*>(list->GetNextCommand(pos)))
        for (POSITION i = edit->GetEditList().GetHeadPosition(); i;)
          self->items.push_back(static_cast<CCsvEditLayoutItem*>(edit->GetEditList().GetNext(i))->GetType());
    return 1;
  }
  int Items(int kind) const {
    int n = 0;
    for (int k : items) n += k == kind;
    return n;
  }
  // A press and release of the mouse over a control's centre.
  static void MouseClick(CWnd* parent, int id) {
    CWnd* control = parent->GetDlgItem(id);
    ASSERT_NE(control, nullptr) << id;
    CRect r;
    control->GetClientRect(&r);
    const LPARAM at = MAKELPARAM(r.Width() / 2, r.Height() / 2);
    control->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    control->SendMessage(WM_LBUTTONUP, 0, at);
    PfUiProcessPending();
  }
  // The spin edit of an id (its spin shares the id).
  static MCSpinEdit* SpinEdit(CWnd* page, int id) {
    for (HWND h = ::GetWindow(page->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
      if (::GetDlgCtrlID(h) == id)
        if (auto* edit = dynamic_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(h))) return edit;
    return nullptr;
  }
  ECMeasure* M(int staff, int number) { return Conductor()->GetMeasure(staff, number); }
  // The first measure (number) of system s of page 1.
  static int FirstOf(int s) {
    int first = 1;
    for (int i = 0; i < s; ++i) first += kMeasures[i];
    return first;
  }
  MCSystem* System(int s) { return layout->GetPage(0, 0)->GetSystem(s, 0); }
  MCPage* Page() { return layout->GetPage(0, 0); }

  MCLayoutMgr* mgr = nullptr;
  MCLayout* layout = nullptr;
  std::vector<int> items;
};

}  // namespace penworktest
