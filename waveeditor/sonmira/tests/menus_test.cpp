// Every item of the wave window's and the composition window's menus, found
// in the menu bar and clicked as a user would: each is there with its id,
// and none of them, with its dialogs cancelled, takes the editor down.
#include <QTimer>
#include <set>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/profile.h"
#include "sonmira/composer.h"
#include "support.h"

namespace {

// The command items of the frame's menu bar, sub-menus included, as
// (top menu, text, id); each menu filled as it opens.
struct Item {
  std::string top, text;
  UINT id;
};
std::vector<Item> MenuItems() {
  std::vector<Item> items;
  QWidget* frame = PfWindowWidget(Ed().frame);
  QMenuBar* bar = frame ? frame->findChild<QMenuBar*>() : nullptr;
  if (!bar) return items;
  std::function<void(const std::string&, QMenu*)> walk = [&](const std::string& top, QMenu* menu) {
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
      if (a->menu())
        walk(top, a->menu());
      else if (!a->isSeparator())
        items.push_back({top, a->text().section('\t', 0, 0).toStdString(), a->data().toUInt()});
    }
  };
  for (QAction* a : bar->actions())
    if (a->menu()) walk(a->text().toStdString(), a->menu());
  return items;
}

// Cancels every modal dialog that shows while it lives.
struct CancelDialogs {
  QTimer timer;
  int cancelled = 0;
  CancelDialogs() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      if (HWND d = FindWindow(WC_DIALOG, nullptr); d && IsWindowVisible(d)) {
        EndDialog(d, IDCANCEL);
        ++cancelled;
      }
    });
    timer.start(10);
  }
};

BOOL CancelCommonDialog(const char*, void*) { return FALSE; }

struct Menus : ::testing::Test {
  std::string dir;
  EditorRun* run = nullptr;
  PfCommonDialogHook oldHook = nullptr;
  void SetUp() override {
    dir = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WritePrivateProfileString("WaveEditor", "HasComposer", "Yes", LV_PROFILE);
    run = new EditorRun();
    ASSERT_EQ(run->started, 1);
    MoveWindow(Ed().frame, 0, 0, 900, 600, TRUE);
    oldHook = PfSetCommonDialogHook(CancelCommonDialog);
    Pump();
  }
  void TearDown() override {
    PfSetCommonDialogHook(oldHook);
    BoxAnswer() = 0;
    for (int i = 0; i < obj_GetWaveCount(); ++i) obj_GetWave(0, i)->modified = 0;
    delete run;
  }
  // Clicks every item of the active child's menu but those that end the
  // window or the program; the child is made active again after each.
  std::set<UINT> ClickAll(HWND child) {
    std::set<UINT> ids;
    const std::set<UINT> ending = {104, 105, 120};
    CancelDialogs cancel;
    BoxAnswer() = IDNO;
    for (const Item& item : MenuItems()) {
      ids.insert(item.id);
      if (ending.count(item.id)) continue;
      ActivateWindow(child, -1, true);
      Pump();
      EXPECT_EQ(ActiveChild(), child) << item.text;
      ClickMenu(item.top, item.text);
      EXPECT_TRUE(IsWindow(Ed().frame)) << item.text;
      EXPECT_TRUE(IsWindow(child)) << item.text;
    }
    BoxAnswer() = 0;
    return ids;
  }
};

std::set<UINT> Range(UINT from, UINT to) {
  std::set<UINT> s;
  for (UINT i = from; i <= to; ++i) s.insert(i);
  return s;
}

bool Holds(const std::set<UINT>& all, const std::set<UINT>& part) {
  for (UINT id : part)
    if (!all.count(id)) {
      ADD_FAILURE() << "no item " << id;
      return false;
    }
  return true;
}

}  // namespace

TEST_F(Menus, EveryWaveWindowItemIsThereAndClicks) {
  OpenFiles({WriteWave(dir + "/menus.wav", 22050, 2, 22050)});
  Pump();
  HWND wave = ActiveChild();
  ASSERT_TRUE(IsWaveWindow(wave));
  ShowWindow(wave, SW_SHOWNORMAL);
  const std::set<UINT> ids = ClickAll(wave);
  std::set<UINT> want = {100, 103, 104, 105, 108, 110, 111, 112, 120, 150, 151, 152, 153, 154, 190,  200, 201,
                         202, 203, 205, 206, 207, 210, 211, 212, 214, 216, 217, 218, 220, 260, 261,  262, 264,
                         265, 266, 300, 320, 321, 322, 323, 325, 326, 327, 330, 331, 332, 340, 341,  342, 343,
                         344, 350, 351, 360, 361, 362, 370, 371, 372, 373, 460, 500, 501, 502, 40002};
  for (const std::set<UINT>& effects :
       {Range(400, 406), Range(410, 414), Range(420, 421), Range(430, 435), Range(440, 444)})
    want.insert(effects.begin(), effects.end());
  EXPECT_TRUE(Holds(ids, want));
}

TEST_F(Menus, EveryCompositionWindowItemIsThereAndClicks) {
  HWND c = OpenComposerWindow(SW_SHOWNORMAL);
  Pump();
  ASSERT_TRUE(IsComposerWindow(c));
  const std::set<UINT> ids = ClickAll(c);
  const std::set<UINT> want = {100, 103, 104, 105, 108, 110, 111, 112, 120, 190, 200, 214, 230,  231, 232,
                               260, 261, 262, 264, 265, 266, 300, 340, 341, 342, 343, 344, 350,  351, 361,
                               362, 370, 371, 372, 460, 500, 501, 502, 761, 762, 763, 764, 40002};
  EXPECT_TRUE(Holds(ids, want));
}
