// Controls that a framework object creates are its own from their first
// message: the object sees their WM_CREATE, and the control's own windows
// (a combo box's field and list) stay theirs. A control taken over once it
// exists sees no WM_CREATE, as with the window layer's subclassing.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "platform/framework.h"
#include "platform/ui_qt.h"

namespace {

class CCreatedEdit : public CEdit {
  DECLARE_MESSAGE_MAP()
 public:
  int creates = 0;
  std::string textAtCreate;
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    ++creates;
    textAtCreate = cs && cs->lpszName ? cs->lpszName : "";
    return CEdit::OnCreate(cs);
  }
};
BEGIN_MESSAGE_MAP(CCreatedEdit, CEdit)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CCreatedCombo : public CComboBox {
  DECLARE_MESSAGE_MAP()
 public:
  int creates = 0;
  afx_msg int OnCreate(LPCREATESTRUCT cs) {
    ++creates;
    return CComboBox::OnCreate(cs);
  }
};
BEGIN_MESSAGE_MAP(CCreatedCombo, CComboBox)
ON_WM_CREATE()
END_MESSAGE_MAP()

class Creation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "pf_framework_tests";
      static char* argv[] = {arg0, nullptr};
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QApplication(argc, argv);
    }
    PfUiInitialize();
  }
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Creation", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              CRect(0, 0, 300, 200), nullptr, 0));
  }
  void TearDown() override {
    host.DestroyWindow();
    PfUiProcessPending();
  }
  CWnd host;
};

TEST_F(Creation, AControlCreatedByItsObjectSeesItsOwnCreation) {
  CCreatedEdit edit;
  ASSERT_TRUE(
      edit.CWnd::CreateEx(0, WC_EDIT, "Andante", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(4, 4, 120, 24), &host, 10));
  EXPECT_EQ(edit.creates, 1);
  EXPECT_EQ(edit.textAtCreate, "Andante");
  // The control's own creation ran too: it is a working edit.
  edit.SetWindowText("Allegro");
  CString text;
  edit.GetWindowText(text);
  EXPECT_STREQ((const char*)text, "Allegro");
  EXPECT_EQ(CWnd::FromHandlePermanent(edit.m_hWnd), &edit);

  CCreatedCombo combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(4, 30, 120, 120), &host, 11));
  EXPECT_EQ(combo.creates, 1);
  HWND field = ::GetWindow(combo.m_hWnd, GW_CHILD);
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(field), nullptr) << "the combo's field is not the object's";
  EXPECT_NE(combo.AddString("Largo"), CB_ERR);
  EXPECT_EQ(combo.GetCount(), 1);

  // Taken over once it exists: no WM_CREATE.
  HWND made = ::CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE, 4, 130, 100, 20, host.m_hWnd, (HMENU)(UINT_PTR)12,
                               nullptr, nullptr);
  CCreatedEdit later;
  ASSERT_TRUE(later.SubclassWindow(made));
  EXPECT_EQ(later.creates, 0);
  later.DestroyWindow();
  edit.DestroyWindow();
  combo.DestroyWindow();
}

}  // namespace
