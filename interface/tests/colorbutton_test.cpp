// The colour well: it shows its colour, and a colour chosen in the colour
// dialog becomes its colour and is told to the parent once; Cancel or the
// same colour tells nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "interface/controls/MCColorButton.h"
#include "platform/dialogs.h"
#include "platform/graphics_qt.h"
#include "ui_support.h"

namespace {

COLORREF g_pick = 0;
BOOL g_ok = TRUE;
BOOL Pick(const char* kind, void* record) {
  if (std::string(kind) != "colour") return FALSE;
  static_cast<CHOOSECOLOR*>(record)->rgbResult = g_pick;
  return g_ok;
}

struct Parent : CWnd {
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MCCOLORCHANGED) told.push_back({(int)wParam, (COLORREF)lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<std::pair<int, COLORREF>> told;
};

TEST(ColorButton, ChosenColourIsShownAndToldOnce) {
  uitest::StartUi();
  Parent parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "Parent", WS_POPUP | WS_VISIBLE, 0, 0, 120, 60, nullptr, 0));
  ::CreateWindowEx(0, "Button", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, parent.m_hWnd, (HMENU)(INT_PTR)77, nullptr,
                   nullptr);
  MCColorButton well;
  ASSERT_TRUE(well.Attach(77, &parent));
  well.SetShowText(0);
  well.SetShowArrow(0);
  well.SetColor(RGB(0, 0, 255));
  PfCommonDialogHook previous = PfSetCommonDialogHook(Pick);
  struct Case {
    COLORREF pick;
    BOOL ok;
    COLORREF after;
    size_t told;
  } cases[] = {
      {RGB(255, 0, 0), FALSE, RGB(0, 0, 255), 0},  // Cancel
      {RGB(0, 0, 255), TRUE, RGB(0, 0, 255), 0},   // the same colour
      {RGB(255, 0, 0), TRUE, RGB(255, 0, 0), 1},
  };
  for (const Case& c : cases) {
    g_pick = c.pick;
    g_ok = c.ok;
    ::SendMessage(well.m_hWnd, BM_CLICK, 0, 0);
    EXPECT_EQ(well.GetColor(), c.after);
    EXPECT_EQ(parent.told.size(), c.told);
  }
  PfSetCommonDialogHook(previous);
  ASSERT_EQ(parent.told.size(), 1u);
  EXPECT_EQ(parent.told[0], std::make_pair(77, (COLORREF)RGB(255, 0, 0)));
  // The colour fills the inside of the raised frame.
  PfUiProcessPending();
  const std::string png = uitest::Artifact("colorbutton.png");
  ASSERT_TRUE(PfSaveWindowPng(well.m_hWnd, png.c_str()));
  QImage shot(QString::fromStdString(png));
  EXPECT_EQ(shot.pixel(20, 10), qRgb(255, 0, 0));
  well.UnsubclassWindow();
  parent.DestroyWindow();
}

}  // namespace
