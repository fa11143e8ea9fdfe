// Helpers of the dialog tests: the window layer started headless, a modal
// dialog driven by steps run once it shows, undo steps made of real edits,
// and the picture of a performance's tree.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "document_support.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/FCValues.h"
#include "platform/dialogs.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "structure_support.h"

namespace apptest {

inline void StartUi() {
  static bool started = false;
  if (started) return;
  started = true;
  static int argc = 1;
  static char arg0[] = "app_tests";
  static char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!QApplication::instance()) new QApplication(argc, argv);
  PfUiInitialize();
  PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
}

// Runs the steps one after the other, each once the dialog's window exists
// and the earlier ones ran, while the dialog runs modally.
template <class Dialog>
INT_PTR RunModal(Dialog& dialog, std::function<INT_PTR()> run, std::vector<std::function<void(HWND)>> steps) {
  auto index = std::make_shared<size_t>(0);
  auto next = std::make_shared<std::function<void()>>();
  *next = [&dialog, &steps, index, next] {
    if (!dialog.m_hWnd) {
      if (*index < steps.size()) QTimer::singleShot(5, *next);
      return;
    }
    if (*index >= steps.size()) return;
    steps[(*index)++](dialog.m_hWnd);
    QTimer::singleShot(0, *next);
  };
  QTimer::singleShot(0, *next);
  const INT_PTR result = run();
  EXPECT_EQ(*index, steps.size()) << "every step ran";
  *next = nullptr;
  return result;
}

inline void Click(HWND dialog, int id) {
  ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(dialog, id));
}

inline void Notify(HWND dialog, int id, int code) {
  ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)::GetDlgItem(dialog, id));
}

inline std::vector<std::string> ListTexts(HWND dialog, int id) {
  std::vector<std::string> out;
  const int count = (int)::SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    ::SendDlgItemMessage(dialog, id, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
    out.push_back(text);
  }
  return out;
}

inline std::string Picture(MCOpusDoc* doc) { return structure::Picture(doc->GetBaseEvent()).text; }

// One undo step of the label: a note added to a staff's first measure.
inline void NoteStep(MCOpusDoc* doc, const char* label, int staff, float time) {
  ECPerformance* perf = doc->GetBaseEvent();
  ECMeasure* measure = perf->GetConductor()->GetMeasure(staff, 1);
  ASSERT_NE(measure, nullptr);
  MCCommandMgr::BeginUndo(perf, label);
  auto* note = new ECNote(MCTime(time), MCTime(0.5f));
  note->SetVoiceTrack(0, staff);
  auto* add = new CCAdd(note, measure, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(perf);
  MCCommandMgr::EndUndo(perf);
}

// A document test with the window layer.
class DialogTest : public doctest::DocumentTest {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  MCOpusDoc* NewDoc(int staves, int measures, int notes) {
    auto* doc = new MCOpusDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, staves, measures, notes);
    return doc;
  }
  std::string Screenshot(HWND hwnd, const std::string& name) {
    const char* folder = getenv("PF_TEST_ARTIFACTS");
    const std::string path = std::string(folder ? folder : ".") + "/" + name + ".png";
    PfSaveWindowPng(hwnd, path.c_str());
    return path;
  }
};

}  // namespace apptest
