// Modal dialogs of the framework take their place over their owner: centred
// on it unless they placed themselves while they started.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/framework.h"
#include "platform/ui_qt.h"

namespace {

// Runs one dialog template twice through DoModal over a visible owner: once leaving its position
// alone and once moving itself in OnInitDialog. The template has to be registered before the first
// DoModal, which finds it by the id 4201, and is taken out again at the end. Each dialog notes its
// own rectangle and closes itself from a timer, so no input is needed and the result can be read
// after DoModal returns.
const PfDialogItem kItems[] = {
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 30, 50, 14},
};
const PfDialogTemplate kTemplates[] = {
    {4201, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 120, 60, "Placed", "Arial", 8, kItems,
     std::size(kItems), nullptr, 0},
};

class CPlacedDialog : public CDialog {
 public:
  CPlacedDialog(CWnd* owner, bool placeItself) : CDialog(4201, owner), m_place(placeItself) {}
  RECT shown{};
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (m_place) SetWindowPos(nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A zero-delay timer fires only once an event loop runs again, after this handler has
    // returned. The rectangle is therefore the final one, not the one before centring.
    QTimer::singleShot(0, [this] {
      ::GetWindowRect(m_hWnd, &shown);
      EndDialog(IDOK);
    });
    return TRUE;
  }

 private:
  bool m_place;
};

TEST(ModalDialogs, AreCentredOnTheirOwnerUnlessTheyPlaceThemselves) {
  if (!qApp) {
    static int argc = 1;
    static char arg0[] = "pf_framework_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
  }
  PfUiInitialize();
  RegisterDialogTable("modal_test", kTemplates, std::size(kTemplates));
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             CRect(200, 150, 800, 550), nullptr, 0));
  PfUiProcessPending();
  RECT o;
  ::GetWindowRect(owner.m_hWnd, &o);
  CPlacedDialog centred(&owner, false);
  EXPECT_EQ(centred.DoModal(), IDOK);
  const int w = centred.shown.right - centred.shown.left, h = centred.shown.bottom - centred.shown.top;
  EXPECT_GT(w, 100);
  // Half the spare width goes on each side: an owner at 200 that is 600 wide puts a dialog of 300
  // at 350.
  EXPECT_EQ(centred.shown.left, o.left + (o.right - o.left - w) / 2);
  EXPECT_EQ(centred.shown.top, o.top + (o.bottom - o.top - h) / 2);
  CPlacedDialog placed(&owner, true);
  EXPECT_EQ(placed.DoModal(), IDOK);
  EXPECT_EQ(placed.shown.left, 5);
  EXPECT_EQ(placed.shown.top, 6);
  owner.DestroyWindow();
  UnregisterDialogTable("modal_test");
}

}  // namespace
