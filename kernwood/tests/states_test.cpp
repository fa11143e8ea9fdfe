// State notifications: delivery, the global and main-window roads, the state
// kinds and the selection algebra.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "kernwood/kinds/ECMirror.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "pipeline_support.h"
#include "platform/profile.h"
#include "platform/sysmetrics.h"

namespace states_test {

namespace {

// A state that counts its live instances and logs DoState.
class CountedState : public SCBase {
 public:
  explicit CountedState(int code, std::vector<int>* log = nullptr) : SCBase(code), m_log(log) { ++s_live; }
  ~CountedState() override { --s_live; }
  void DoState() override {
    if (m_log) m_log->push_back(-GetCode());
  }
  std::vector<int>* m_log;
  static int s_live;
};
int CountedState::s_live = 0;

std::vector<int>* g_global = nullptr;
int GlobalHandler(ECBase*, int, void* data, void*) {
  if (g_global) g_global->push_back(static_cast<SCBase*>(data)->GetCode());
  return 0;
}

using StatesTest = PipelineTest;

std::vector<int> Codes(const std::vector<Seen>& seen) {
  std::vector<int> codes;
  for (const Seen& s : seen) codes.push_back(s.code);
  return codes;
}

std::vector<ECBase*> Items(MCEventList* list) {
  std::vector<ECBase*> items;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) items.push_back(static_cast<ECBase*>(list->GetNext(pos)));
  return items;
}

}  // namespace

TEST_F(StatesTest, PostedAndSentStates) {
  std::vector<int> done;
  (new CountedState(1900, &done))->Apply(m_perf);
  (new CountedState(1901, &done))->Apply(m_perf);
  EXPECT_TRUE(m_states.empty());
  EXPECT_EQ(m_perf->GetRefCount(), m_refs + 2);  // held until handled
  ASSERT_TRUE(PumpUntil([&] { return m_states.size() == 2; }));
  EXPECT_EQ(Codes(m_states), (std::vector<int>{1900, 1901}));
  EXPECT_EQ(done, (std::vector<int>{-1900, -1901}));  // DoState runs first
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);

  // A synchronous state has been handled and deleted when Apply returns,
  // unless auto-delete was cleared; the global handler sees it too.
  const int live = CountedState::s_live;
  std::vector<int> global;
  g_global = &global;
  MCStateMgr::SetGlobalHandler(GlobalHandler, nullptr);
  CountedState* sent = new CountedState(1300);
  sent->SetSynchronous(1);
  sent->Apply(m_perf);
  EXPECT_EQ(Codes(m_states).back(), 1300);
  EXPECT_EQ(CountedState::s_live, live);
  CountedState* kept = new CountedState(1301);
  kept->SetSynchronous(1);
  kept->SetAutoDelete(0);
  kept->Apply(m_perf);
  EXPECT_EQ(CountedState::s_live, live + 1);
  delete kept;
  MCStateMgr::SetGlobalHandler(nullptr, nullptr);
  g_global = nullptr;
  EXPECT_EQ(global, (std::vector<int>{1300, 1301}));
}

// A state without a performance goes to the main window, when there is one.
TEST_F(StatesTest, StateWithoutPerformance) {
  std::vector<int> done;
  SCFile* file = new SCFile(1302);
  file->Apply(nullptr);  // no main window: only its own effect, then gone
  EXPECT_TRUE(m_states.empty());

  static std::vector<int>* s_main = nullptr;
  std::vector<int> main;
  s_main = &main;
  WNDCLASS wc = {};
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_MCSTATE && s_main) s_main->push_back(reinterpret_cast<SCBase*>(lParam)->GetCode());
    return DefWindowProc(hwnd, message, wParam, lParam);
  };
  wc.lpszClassName = "StatesTestMain";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "StatesTestMain", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  PfSetMainWindow(window);
  (new CountedState(1600, &done))->Apply(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !main.empty(); }));
  PfSetMainWindow(nullptr);
  DestroyWindow(window);
  s_main = nullptr;
  EXPECT_EQ(main, (std::vector<int>{1600}));
  EXPECT_EQ(done, (std::vector<int>{-1600}));
  EXPECT_TRUE(m_states.empty());
}

// Without the hidden window a state is not handled; an auto-delete state is
// deleted, one that is not stays its sender's.
TEST_F(StatesTest, NoWindowNoDelivery) {
  const int live = CountedState::s_live;
  ASSERT_TRUE(DestroyWindow(MCStateMgr::s_hWnd));
  std::vector<int> done;
  (new CountedState(1900, &done))->Apply(m_perf);
  CountedState kept(1901, &done);
  kept.SetAutoDelete(0);
  kept.SetSynchronous(1);
  kept.Apply(m_perf);
  EXPECT_EQ(CountedState::s_live, live + 1);
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
  delete new ECPerformance;  // the next manager brings the window back
  ASSERT_TRUE(IsWindow(MCStateMgr::s_hWnd));
}

// States still queued when their window goes are let go with it: an
// auto-delete state is deleted and the performance's reference is released,
// whether the window is destroyed or ends with the thread that owned it.
TEST_F(StatesTest, StatesLeftQueuedGoWithTheirWindow) {
  const int live = CountedState::s_live;
  std::vector<int> done;
  (new CountedState(1900, &done))->Apply(m_perf);
  (new CountedState(1901, &done))->Apply(m_perf);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs + 2);
  ASSERT_TRUE(DestroyWindow(MCStateMgr::s_hWnd));
  EXPECT_EQ(CountedState::s_live, live);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);

  // A window made on a thread that ends before delivering; the next manager
  // made finds it gone and lets its states go.
  std::thread([&] {
    delete new ECPerformance;  // the window, made on this thread
    (new CountedState(1902, &done))->Apply(m_perf);
  }).join();
  EXPECT_FALSE(IsWindow(MCStateMgr::s_hWnd));
  EXPECT_EQ(CountedState::s_live, live + 1);
  delete new ECPerformance;
  ASSERT_TRUE(IsWindow(MCStateMgr::s_hWnd));
  EXPECT_EQ(CountedState::s_live, live);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
  PumpPending();
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(m_states.empty());
}

TEST_F(StatesTest, StateKinds) {
  SCBase base(1234);
  EXPECT_EQ(base.GetCode(), 1234);
  EXPECT_EQ(base.IsAutoDelete(), 1);
  EXPECT_EQ(base.IsSynchronous(), 0);
  base.SetCode(0x7ABCDEF1);
  EXPECT_EQ(base.GetCode(), 0xBCDEF1);
  EXPECT_EQ(base.IsAutoDelete(), 1);
  SCBase copy(base);
  EXPECT_EQ(copy.GetCode(), 0xBCDEF1);

  EXPECT_EQ(SCFile(1300).IsSynchronous(), 1);
  EXPECT_EQ(SCMode(1500).IsSynchronous(), 1);
  EXPECT_EQ(SCSelection(1701).IsSynchronous(), 1);
  EXPECT_EQ(SCPrefs(1600).IsSynchronous(), 0);

  const int statuses = SCStatus::s_actionCount;
  {
    SCStatus status(1801, CString("Loading"));
    EXPECT_EQ(status.IsSynchronous(), 0);
    EXPECT_EQ(status.GetMessage(), "Loading");
    int low = -1, high = -1;
    status.GetProgressRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    EXPECT_EQ(status.GetProgressStep(), 1);
    EXPECT_EQ(SCStatus::s_actionCount, statuses + 1);
  }
  EXPECT_EQ(SCStatus::s_actionCount, statuses);

  const int times = SCTime::s_actionCount;
  {
    SCTime none;
    EXPECT_TRUE(none.GetTime() == MCTime::TimeNull());
    SCTime lead(1902, 3, 2);
    EXPECT_TRUE(lead.GetTime() == MCTime::TimeNull());
    EXPECT_EQ(lead.GetLeadInPulse(), 3);
    EXPECT_EQ(lead.GetLeadInMeasure(), 2);
    SCTime at(1900, MCTime(2.5f));
    EXPECT_TRUE(at.GetTime() == MCTime(2.5f));
    EXPECT_EQ(SCTime::s_actionCount, times + 3);
  }
  EXPECT_EQ(SCTime::s_actionCount, times);
}

// Insert mode hands out the palette's prototype; other modes none.
TEST_F(StatesTest, ModeAndPrototype) {
  static int made;
  made = 0;
  SCMode::SetEventFunc(
      [](void* data) -> ECBase* {
        ++made;
        return static_cast<ECBase*>(data);
      },
      m_perf);
  SCMode* insert = new SCMode(1502);
  insert->Apply(m_perf);
  EXPECT_EQ(SCMode::GetMode(), 1502);
  EXPECT_EQ(SCMode::GetEvent(), m_perf);
  EXPECT_EQ(made, 1);
  (new SCMode(1600))->Apply(m_perf);  // not a mode: left unchanged
  EXPECT_EQ(SCMode::GetMode(), 1502);
  (new SCMode(1500))->Apply(m_perf);
  EXPECT_EQ(SCMode::GetEvent(), nullptr);
  EXPECT_EQ(made, 1);
  SCMode::SetEventFunc(nullptr, nullptr);
}

// Preferences changed: the selection colour and the undo limit are reloaded.
TEST_F(StatesTest, PreferencesChanged) {
  char templ[] = "/tmp/kernwood_states-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  setenv("PF_PROFILE_DIR", templ, 1);
  PfProfileTestReset();
  SaveIntPreference("Settings", "UndoLevels", 3);
  SaveIntPreference("Settings\\Color", "Selection", 0x00FF00);
  SCPrefs* prefs = new SCPrefs(1600);
  prefs->Apply(m_perf);
  ASSERT_TRUE(PumpUntil([&] { return !m_states.empty(); }));
  EXPECT_EQ(SCSelection::GetColor(), 0x00FF00u);
  EXPECT_EQ(MCCommandMgr::GetUndoLevels(), 3);
  int slot = 0;
  for (int i = 1; i <= 5; ++i) {
    MCCommandMgr::BeginUndo(m_perf, "step");
    TestCommand* command = new TestCommand("c", &slot, i);
    command->SetSynchronous(1);
    command->Apply(m_perf);
    MCCommandMgr::EndUndo(m_perf);
  }
  EXPECT_EQ(m_perf->GetUndoCount(), 3);
  SCSelection::SetColor(255);
  PfProfileTestReset();
  std::filesystem::remove_all(templ);
  unsetenv("PF_PROFILE_DIR");
}

// The selection algebra, over a selection list as a view keeps it.
TEST_F(StatesTest, SelectionAlgebra) {
  ECBase* a = new TestKind(40);
  ECBase* b = new TestKind(40);
  ECBase* c = new TestKind(40);
  ECBase* d = new TestKind(40);
  for (ECBase* e : {a, b, c, d}) m_perf->AddChild(e, 0);
  struct Case {
    int code;
    std::vector<ECBase*> events;
    std::vector<ECBase*> expect, added, removed;
    int changed;
  };
  const std::vector<Case> cases = {
      {1700, {c}, {}, {}, {a, b}, 1},    {1701, {b, c}, {b, c}, {c}, {a}, 1},
      {1701, {a, b}, {a, b}, {}, {}, 0}, {1702, {b, c, d}, {a, b, c, d}, {c, d}, {}, 1},
      {1703, {b, d}, {a}, {}, {b}, 1},   {1704, {b, c}, {a, c}, {c}, {b}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    CTypedPtrList<MCEventList, ECBase*> selection;
    for (ECBase* e : {a, b}) {
      selection.AddTail(e);
      e->SetSelected(1);
    }
    for (ECBase* e : {c, d}) e->SetSelected(0);
    SCSelection state(k.code);
    for (ECBase* e : k.events) state.AddToSelection(e);
    EXPECT_EQ(state.GetEvents(1), nullptr);
    EXPECT_EQ(state.GetEvents(2), nullptr);
    EXPECT_EQ(state.UpdateSelection(selection), k.changed);
    EXPECT_EQ(Items(&selection), k.expect);
    EXPECT_EQ(Items(state.GetEvents(1)), k.expect);
    EXPECT_EQ(Items(state.GetEvents(2)), k.added);
    EXPECT_EQ(Items(state.GetEvents(3)), k.removed);
    for (ECBase* e : {a, b, c, d}) {
      const bool in = std::find(k.expect.begin(), k.expect.end(), e) != k.expect.end();
      EXPECT_EQ(e->IsSelected(), in ? 1 : 0);
    }
  }

  // Not a selection code: nothing changes.
  CTypedPtrList<MCEventList, ECBase*> selection;
  selection.AddTail(a);
  SCSelection other(1705, c);
  EXPECT_EQ(other.UpdateSelection(selection), 0);
  EXPECT_EQ(Items(&selection), (std::vector<ECBase*>{a}));
  EXPECT_EQ(other.GetEvents(2), nullptr);
  EXPECT_EQ(other.GetEvents(4), nullptr);
}

// Mirrors stand for the element they show; an element is listed once.
TEST_F(StatesTest, SelectionEvents) {
  ECBase* meter = new TestKind(33);
  ECMirror* mirror = new ECMirror(meter);
  ECMirror* blank = new ECMirror;
  for (ECBase* e : {meter, static_cast<ECBase*>(mirror), static_cast<ECBase*>(blank)}) m_perf->AddChild(e, 0);
  MCEventList list;
  list.AddTail(mirror);
  list.AddTail(meter);
  list.AddTail(blank);
  SCSelection state(1702, &list);
  EXPECT_EQ(Items(state.GetEvents(0)), (std::vector<ECBase*>{meter}));
  state.AddToSelection(mirror);
  EXPECT_EQ(state.GetEvents(0)->GetCount(), 1);
  state.RemoveFromSelection(mirror);
  EXPECT_EQ(state.GetEvents(0)->GetCount(), 0);
  state.AddToSelection(meter);
  state.ClearSelection();
  EXPECT_EQ(state.GetEvents(0)->GetCount(), 0);
  EXPECT_EQ(state.IsDynamic(), 0);
  state.SetDynamic(1);
  EXPECT_EQ(state.IsDynamic(), 1);
}

// An ended selection state leaves its focus window to be given the keyboard
// focus back, unless that window is gone by then.
TEST_F(StatesTest, SelectionGivesTheFocusBack) {
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "StatesTestFocus";
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, "StatesTestFocus", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SCSelection::TakeFocusReturn();
  {
    SCSelection state(1701);
    state.SetFocusWnd(window);
  }
  EXPECT_EQ(SCSelection::TakeFocusReturn(), window);
  EXPECT_EQ(SCSelection::TakeFocusReturn(), nullptr);  // taken once
  { SCSelection state(1701); }                         // no focus window
  EXPECT_EQ(SCSelection::TakeFocusReturn(), nullptr);
  {
    SCSelection state(1701);
    state.SetFocusWnd(window);
    DestroyWindow(window);
  }
  EXPECT_EQ(SCSelection::TakeFocusReturn(), nullptr);
}

}  // namespace states_test
