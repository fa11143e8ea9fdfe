// Helpers of the inspector tests: test pages registered for test kinds, a
// document with notes and accents, a frame for the tool window, and key
// messages passed through the windows' pre-translation as the program's
// message loop passes them.
#pragma once

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "document_support.h"
#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "inspector/InspectorResources.h"
#include "kernwood/registry/EventRegistry.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "sequencer/CSequence.h"
#include "ui_support.h"

namespace inspectortest {

enum : UINT {
  IDD_T_NOTES = 31001,
  IDD_T_ACTIONS,
  IDD_T_LOWER,
  IDD_T_DIGIT,
  IDD_T_STAFF,
  IDD_T_ENV_A,
  IDD_T_ENV_B,
  IDC_T_EDIT = 100,
};

// A page that counts what the sheet and the window ask of it.
class CountingPage : public MCInspectorPage {
 public:
  explicit CountingPage(UINT id) : MCInspectorPage(id) {}
  void UpdatePage() override { ++updates; }
  void OnUpdate(LPARAM code, CObject*) override { codes.push_back((long)code); }
  BOOL OnApply() override {
    ++applies;
    return MCInspectorPage::OnApply();
  }
  void Clear() {
    updates = applies = 0;
    codes.clear();
  }
  int updates = 0, applies = 0;
  std::vector<long> codes;
};

#define INSPECTOR_TEST_PAGE(name, id) \
  class name : public CountingPage {  \
    DECLARE_DYNCREATE(name)           \
   public:                            \
    name() : CountingPage(id) {}      \
  };
INSPECTOR_TEST_PAGE(TNotesPage, IDD_T_NOTES)
INSPECTOR_TEST_PAGE(TActionsPage, IDD_T_ACTIONS)
INSPECTOR_TEST_PAGE(TLowerPage, IDD_T_LOWER)
INSPECTOR_TEST_PAGE(TDigitPage, IDD_T_DIGIT)
INSPECTOR_TEST_PAGE(TStaffPage, IDD_T_STAFF)
INSPECTOR_TEST_PAGE(TEnvPageA, IDD_T_ENV_A)
INSPECTOR_TEST_PAGE(TEnvPageB, IDD_T_ENV_B)

// Registers the library, its test pages and their templates once.
void RegisterTestPages();

// The registry's page object of a test page class.
template <class T>
T* PageOf() {
  MCPageList pages;
  for (int kind : {37, 55, 22})
    if (CPluginInspector::GetInspectors(kind, pages))
      for (POSITION pos = pages.GetHeadPosition(); pos;)
        if (T* page = dynamic_cast<T*>(pages.GetNext(pos))) return page;
  return nullptr;
}

// Sets or clears engine state bits (recording) for a test, through a
// pointer to the protected member (no cast of the engine object).
struct SequenceAccess : CSequence {
  static void Set(CSequence* sequence, unsigned bits, bool on) {
    std::atomic<unsigned> CSequence::*state = &SequenceAccess::m_state;
    if (on)
      (sequence->*state) |= bits;
    else
      (sequence->*state) &= ~bits;
  }
};

// Takes the library's own records of a kind out of the registry for a test
// of the sheet's rules with the test pages alone; puts them back after.
class LibraryPagesAside {
 public:
  explicit LibraryPagesAside(std::initializer_list<int> kinds) {
    for (int kind : kinds) {
      MCPluginList* records = CPluginInspector::GetPlugins((WORD)kind, FALSE);
      if (!records) continue;
      for (POSITION pos = records->GetHeadPosition(); pos;) {
        POSITION at = pos;
        auto* record = (CPluginInspector*)records->GetNext(pos);
        const char* name = record->GetPageClass() ? record->GetPageClass()->m_lpszClassName : "";
        if (name[0] != 'T') {  // the test pages' classes begin with T
          m_taken.push_back({records, record});
          records->RemoveAt(at);
        }
      }
    }
  }
  ~LibraryPagesAside() {
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it) it->first->AddHead(it->second);
  }

 private:
  std::vector<std::pair<MCPluginList*, CPluginInspector*>> m_taken;
};

class Frame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}
};

// Passes a message through the pre-translation of its window and that
// window's parents, as the application's loop does.
BOOL PreTranslateChain(MSG* msg);

// Sends a key as the keyboard would, with the modifiers held.
void Key(HWND target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

class InspectorTest : public doctest::DocumentTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Notes of the document's one measure.
  void Notes(int count, MCInspectorEvents& out);
  // Accents on the first notes, with their duration and velocity factors.
  void Accents(const std::vector<std::pair<float, float>>& factors, MCInspectorEvents& out);
  MCOpusDoc* doc = nullptr;
  Frame* frame = nullptr;
  std::vector<ECBase*> loose;
};

}  // namespace inspectortest
