// Helpers of the dialog tests: the window layer started headless, a modal
// dialog driven by steps run once it shows, undo steps made of real edits,
// and the picture of a performance's tree.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CEditingDialog.h"
#include "document_support.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/SCBase.h"
#include "platform/dialogs.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "structure_support.h"
#include "ui_support.h"

namespace apptest {

using uitest::StartUi;

// Runs the steps one after the other, each once the dialog's window exists
// and the earlier ones ran, while the dialog runs modally.
// Runs the steps one after the other, each once the window that find()
// gives is visible and the earlier steps ran, from the event loop of
// whatever runs meanwhile. The steps are run while the result lives.
struct Driver {
  bool alive = true;
  size_t index = 0;
  std::vector<std::function<void(HWND)>> steps;
  std::function<HWND()> find;
  std::function<void()> tick;
  ~Driver() { EXPECT_EQ(index, steps.size()) << "every step ran"; }
};

inline std::shared_ptr<Driver> Drive(std::function<HWND()> find, std::vector<std::function<void(HWND)>> steps) {
  auto driver = std::make_shared<Driver>();
  driver->steps = std::move(steps);
  driver->find = std::move(find);
  // Timers left over when the driver has gone find it no longer alive.
  std::weak_ptr<Driver> weak = driver;
  auto schedule = [weak](int ms) {
    QTimer::singleShot(ms, [weak] {
      auto d = weak.lock();
      if (d && d->alive && d->tick) d->tick();
    });
  };
  Driver* d = driver.get();
  d->tick = [d, schedule] {
    HWND h = d->find();
    if (!h || !::IsWindowVisible(h)) {
      if (d->index < d->steps.size()) schedule(5);
      return;
    }
    if (d->index >= d->steps.size()) return;
    d->steps[d->index++](h);
    schedule(0);
  };
  schedule(0);
  return driver;
}

// Drives a modal dialog that run() runs.
inline INT_PTR RunWithWindow(std::function<HWND()> find, std::function<INT_PTR()> run,
                             std::vector<std::function<void(HWND)>> steps) {
  auto driver = Drive(std::move(find), std::move(steps));
  const INT_PTR result = run();
  driver->alive = false;
  driver->tick = nullptr;
  return result;
}

template <class Dialog>
INT_PTR RunModal(Dialog& dialog, std::function<INT_PTR()> run, std::vector<std::function<void(HWND)>> steps) {
  return RunWithWindow([&dialog] { return dialog.m_hWnd; }, run, steps);
}

inline HWND WindowTitled(const char* caption) { return ::FindWindow(nullptr, caption); }

// The same for a dialog that the code under test makes, found by its caption.
inline void RunWithDialog(const char* caption, std::function<void()> run,
                          std::vector<std::function<void(HWND)>> steps) {
  RunWithWindow([caption] { return ::FindWindow(nullptr, caption); },
                [&run] {
                  run();
                  return (INT_PTR)0;
                },
                steps);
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
    // The editing dialogs work on the active document.
    MCOpusDoc::SetActiveDoc(doc);
    return doc;
  }
  std::string Screenshot(HWND hwnd, const std::string& name) {
    const char* given = getenv("PF_TEST_ARTIFACTS");
    const std::string folder =
        given ? std::string(given) : QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string path = folder + "/" + name + ".png";
    // Inside a modal loop the controls paint only when asked to at once.
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PfSaveWindowPng(hwnd, path.c_str());
    return path;
  }
};

}  // namespace apptest

namespace apptest {

// The texts of a list view's items, in order.
inline std::vector<std::string> ItemTexts(HWND dialog, int id) {
  CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(dialog, id)));
  std::vector<std::string> out;
  const int count = (int)::SendDlgItemMessage(dialog, id, LVM_GETITEMCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) out.push_back(list->GetItemText(i, 0).c_str());
  return out;
}

inline int SelectedItem(HWND dialog, int id) {
  return (int)::SendDlgItemMessage(dialog, id, LVM_GETNEXTITEM, (WPARAM)-1, MAKELPARAM(LVNI_SELECTED, 0));
}

// Selects the item of the text as a click would, and sends the click's notification.
inline void ClickItem(HWND dialog, int id, const std::string& text, UINT code = NM_CLICK) {
  const std::vector<std::string> items = ItemTexts(dialog, id);
  for (size_t i = 0; i < items.size(); ++i) {
    LVITEM item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = items[i] == text ? item.stateMask : 0;
    ::SendDlgItemMessage(dialog, id, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&item);
  }
  NMHDR header{::GetDlgItem(dialog, id), (UINT_PTR)id, code};
  ::SendMessage(dialog, WM_NOTIFY, (WPARAM)id, (LPARAM)&header);
}

inline std::string ItemText(HWND dialog, int id) {
  char text[512] = {};
  ::GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The tip the dialog gives for one of its children; "-" when it gives none.
inline std::string Tip(CEditingDialog& owner, int id) {
  CWnd* child = owner.GetDlgItem(id);
  if (!child) return "no child";
  CRect r;
  child->GetWindowRect(&r);
  owner.ScreenToClient(&r);
  TOOLINFO info{};
  if (owner.OnToolHitTest(r.CenterPoint(), &info) != id) return "hit test missed";
  TOOLTIPTEXT tip{};
  tip.hdr.idFrom = info.uId;
  tip.hdr.code = TTN_NEEDTEXT;
  tip.uFlags = info.uFlags;
  LRESULT result = 0;
  if (!owner.OnToolTipNotify(0, &tip.hdr, &result)) return "-";
  return tip.lpszText ? tip.lpszText : "-";
}

}  // namespace apptest

namespace apptest {

// The states a performance announced: code and time for time and transport states.
struct SeenState {
  int code;
  float time;
};
inline std::vector<SeenState>& SeenStates() {
  static std::vector<SeenState> seen;
  return seen;
}
inline int RecordState(ECBase*, int, void* data, void*) {
  auto* state = static_cast<SCBase*>(data);
  float time = -1.0f;
  if (auto* t = dynamic_cast<SCTime*>(state)) time = t->GetTime().GetSeconds();
  SeenStates().push_back({state->GetCode(), time});
  return 0;
}
// Starts keeping the states of the document's performance.
inline void WatchStates(MCOpusDoc* doc) {
  SeenStates().clear();
  doc->GetBaseEvent()->AddStateHandler(&RecordState, nullptr);
}
inline std::vector<SeenState> StatesOf(int code) {
  std::vector<SeenState> out;
  for (const SeenState& s : SeenStates())
    if (s.code == code) out.push_back(s);
  return out;
}

}  // namespace apptest
