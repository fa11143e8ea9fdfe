// The fixture of the engine pages' tests: a sheet in the test frame, the
// staff's MIDI envelopes, and typing into a page's controls.
#pragma once

#include <string>

#include "inspector/EnginePageIds.h"
#include "inspector_support.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqTrack.h"

namespace inspectortest {

class EnginePageTest : public InspectorTest {
 protected:
  void SetUp() override {
    InspectorTest::SetUp();
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
    staffElement = doc->GetBaseEvent()->GetConductor()->GetTrack(1, 1, 1);
    ASSERT_NE(staffElement, nullptr);
    auto* staff = dynamic_cast<DCsqStaff*>(staffElement->GetData(0, 1));
    ASSERT_NE(staff, nullptr);
    manager = staff->GetMidiEnvelopeMgr(0, 1);
    ASSERT_NE(manager, nullptr);
  }
  void TearDown() override {
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    InspectorTest::TearDown();
  }
  // A point of an envelope at a time (in quarters) with a value.
  template <class P>
  P* Point(ECBase* envelope, P* point, float time, float value) {
    MCTime t(time);
    point->SetTime(&t);
    point->SetValue(value);
    envelope->AddChild(point, 1);
    return point;
  }
  // Puts text into a spin or time edit and runs what an edit of it runs.
  void Type(CWnd* page, int id, const char* text) {
    HWND edit = ::GetDlgItem(page->m_hWnd, id);
    ::SetWindowText(edit, text);
    auto* spin = static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit));
    ASSERT_NE(spin, nullptr) << id;
    spin->OnChange();
  }
  std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItemText(id, text);
    return (LPCTSTR)text;
  }
  BOOL Indeterminate(CWnd* page, int id) {
    auto* spin = static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, id)));
    return spin && spin->GetIndeterminate();
  }
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
  }
  void Picture(const char* name) {
    sheet->ShowWindow(SW_SHOWNA);
    PfUiProcessPending();
    PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact(name).c_str());
  }
  CInspector* sheet = nullptr;
  ECBase* staffElement = nullptr;
  CMidiEnvelopeMgr* manager = nullptr;
};

}  // namespace inspectortest
