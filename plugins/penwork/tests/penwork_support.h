// The fixture of the notation pages' tests: a document made in code with two
// staves, a sheet of the inspector in a frame with the inspector library and
// this plug-in registered, notation data on the elements the tests select,
// and clicks, typing, Apply and pictures as the user gives them.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "document_support.h"
#include "grafton/DCsvBase.h"
#include "grafton/DrawMusicButton.h"
#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "structure_support.h"
#include "ui_support.h"

extern "C" int InitPlugins();
extern "C" int GetPluginVersion();

namespace penworktest {

class Frame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}
};

class PenworkTest : public doctest::DocumentTest {
 protected:
  void SetUp() override {
    uitest::StartUi();
    // The shipped music font, as the program has it, for the music buttons.
    static const int fonts = PfRegisterSuiteFonts();
    ASSERT_GE(fonts, 2);
    doctest::DocumentTest::SetUp();
    RegisterDisplayData();
    InitInspector();
    InitPlugins();
    if (!MCMusicButton::GetDrawItemFunc()) MCMusicButton::SetDrawItemFunc(&DrawMusicButton);
    frame = new Frame;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 760, 560)));
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 2, 2, 4);
    MCOpusDoc::SetActiveDoc(doc);
    perf = doc->GetBaseEvent();
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  void TearDown() override {
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    MCOpusDoc::SetActiveDoc(nullptr);
    if (frame) {
      frame->DestroyWindow();
      delete frame;
    }
    if (doc) doc->OnCloseDocument();
    doctest::DocumentTest::TearDown();
  }

  ECConductor* Conductor() { return perf->GetConductor(); }
  // Note i (from 0) of a measure of a staff, with notation data.
  ECNote* Note(int staff, int measure, int i) {
    ECMeasure* m = Conductor()->GetMeasure(staff, measure);
    int k = 0;
    for (POSITION pos = m->GetChildren()->GetHeadPosition(); pos;) {
      ECBase* child = m->GetChildren()->GetNext(pos);
      if (child->GetEventId() != 37) continue;
      if (k++ == i) {
        child->GetData(2, 1);
        return static_cast<ECNote*>(child);
      }
    }
    return nullptr;
  }
  // An element added to a parent, with notation data.
  template <class E>
  E* Add(ECBase* parent, E* element, bool data = true) {
    parent->AddChild(element, 1);
    if (data) element->GetData(2, 1);
    return element;
  }
  template <class D = DCsvBase>
  static D* Data(ECBase* element) {
    return dynamic_cast<D*>(element->GetData(2, 0));
  }

  // Shows the selection in the sheet and makes the page of class T active.
  template <class T>
  T* Show(MCInspectorEvents& events) {
    if (sheet->ShowProperties(events) < 1) return nullptr;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<T*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        PfUiProcessPending();
        return page;
      }
    return nullptr;
  }
  // The sheet's page classes for a selection, in order.
  std::vector<std::string> PageNames(MCInspectorEvents& events) {
    std::vector<std::string> out;
    MCPageList pages;
    CPluginInspector::GetInspectors(events, pages);
    for (POSITION pos = pages.GetHeadPosition(); pos;)
      out.push_back(pages.GetNext(pos)->GetRuntimeClass()->m_lpszClassName);
    return out;
  }
  // A click of a button, radio button or check box as the mouse gives it.
  static void Click(CWnd* parent, int id) {
    HWND button = ::GetDlgItem(parent->m_hWnd, id);
    ASSERT_NE(button, nullptr) << id;
    ::SendMessage(button, BM_CLICK, 0, 0);
    PfUiProcessPending();
  }
  static int Checked(CWnd* parent, int id) {
    return (int)::SendMessage(::GetDlgItem(parent->m_hWnd, id), BM_GETCHECK, 0, 0);
  }
  // The index of the checked radio button of ids, -1 for none.
  static int Radio(CWnd* parent, std::initializer_list<int> ids) {
    int i = 0;
    for (int id : ids) {
      if (Checked(parent, id) == BST_CHECKED) return i;
      ++i;
    }
    return -1;
  }
  static void Type(CWnd* page, int id, const char* text) {
    HWND edit = ::GetDlgItem(page->m_hWnd, id);
    ::SetWindowText(edit, text);
    auto* spin = static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit));
    ASSERT_NE(spin, nullptr) << id;
    spin->OnChange();
  }
  static std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItemText(id, text);
    return (LPCTSTR)text;
  }
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    PfUiProcessPending();
  }
  // The undo steps the performance holds.
  int UndoCount() { return perf->GetUndoCount(); }
  // The document as text, with what the describer hook adds.
  std::string Now() { return structure::Picture(perf).text; }
  // Apply, then undo and redo it: before = after undo, after = after redo,
  // and one step more (when the history may be full, its oldest step goes
  // instead). `act` touches the page's controls.
  template <class T, class F>
  void RoundTrip(const char* name, MCInspectorEvents& list, F act, bool historyMayBeFull = false) {
    SCOPED_TRACE(name);
    T* page = Show<T>(list);
    ASSERT_NE(page, nullptr);
    const std::string before = Now();
    const int steps = UndoCount();
    act(page);
    Apply();
    const std::string after = Now();
    EXPECT_NE(before, after);
    if (historyMayBeFull) {
      EXPECT_TRUE(UndoCount() == steps + 1 || UndoCount() == steps) << UndoCount();
    } else {
      EXPECT_EQ(UndoCount(), steps + 1);
    }
    ASSERT_EQ(perf->Undo(1), 1);
    EXPECT_EQ(Now(), before);
    ASSERT_EQ(perf->Redo(1), 1);
    EXPECT_EQ(Now(), after);
  }
  void Picture(const char* name) {
    sheet->ShowWindow(SW_SHOWNA);
    PfUiProcessPending();
    PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact(name).c_str());
  }

  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  Frame* frame = nullptr;
  CInspector* sheet = nullptr;
};

inline MCInspectorEvents& Select(MCInspectorEvents& list, std::initializer_list<ECBase*> elements) {
  list.RemoveAll();
  for (ECBase* e : elements) list.AddTail(e);
  return list;
}

}  // namespace penworktest
