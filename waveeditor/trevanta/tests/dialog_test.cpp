// The effects setup dialog, headless: fields shown, limited on OK, the
// channel boxes never both off, Cancel changing nothing.
#include <QApplication>
#include <QTimer>

#include "fx_fixture.h"
#include "platform/dialogs.h"
#include "platform/ui_qt.h"

namespace {

void EnsureApp() {
  static QApplication* app = [] {
    static int argc = 1;
    static char arg0[] = "trevanta_tests";
    static char* argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    PfUiInitialize();
    return a;
  }();
  (void)app;
}

std::string Text(HWND dlg, int id) {
  char b[64];
  GetDlgItemText(dlg, id, b, sizeof b);
  return b;
}

using Dialog = FxTest;

TEST_F(Dialog, ShowsLimitsAndKeepsAChannel) {
  EnsureApp();
  HWND found = nullptr;
  // Runs modally; the answer is given once it shows.
  QTimer::singleShot(50, [&] {
    found = FindWindow(WC_DIALOG, "Effects Setup");
    if (!found) return;
    HWND d = found;
    EXPECT_EQ(Text(d, 101), "10 %");
    EXPECT_EQ(Text(d, 109), "120 ms.");
    EXPECT_EQ(Text(d, 111), "2 times");
    EXPECT_EQ(IsDlgButtonChecked(d, 120), (UINT)BST_CHECKED);
    SetDlgItemText(d, 111, "abc");     // no number: the lowest count
    SetDlgItemText(d, 102, "-500 %");  // below the range
    SetDlgItemText(d, 107, "3000");
    SetDlgItemText(d, 108, "10");  // below the minimum silence just read
    SetDlgItemText(d, 114, "99999");
    // Switching both boxes off switches the other back on.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(120, BN_CLICKED), (LPARAM)GetDlgItem(d, 120));
    EXPECT_EQ(IsDlgButtonChecked(d, 120), (UINT)BST_UNCHECKED);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(121, BN_CLICKED), (LPARAM)GetDlgItem(d, 121));
    EXPECT_EQ(IsDlgButtonChecked(d, 121), (UINT)BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, 120), (UINT)BST_CHECKED);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(eff_SetupDialog(nullptr), 1);
  ASSERT_NE(found, nullptr);
  const EffectSettings& s = *eff_Settings();
  EXPECT_EQ(s.echoCount, 1);
  EXPECT_EQ(s.adjustPercent, -99);
  EXPECT_EQ(s.silenceMinimum, 3000);
  EXPECT_EQ(s.silenceMaximum, 3000);
  EXPECT_EQ(s.flangeRate, 10000);
  EXPECT_TRUE(s.left);
  EXPECT_FALSE(s.right);
  EXPECT_EQ(s.dcOffset, 10);

  // Cancel changes nothing.
  EffectSettings before = s;
  QTimer::singleShot(50, [&] {
    HWND d = FindWindow(WC_DIALOG, "Effects Setup");
    if (!d) return;
    SetDlgItemText(d, 101, "55");
    SendMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_EQ(eff_SetupDialog(nullptr), 2);
  EXPECT_EQ(s.dcOffset, before.dcOffset);
}

}  // namespace
