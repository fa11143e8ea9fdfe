// Helpers of the palette tests: the plug-in's records registered, the
// notation view's button drawing installed, a frame with a workspace for
// the palette window and a document made active.
#pragma once

#include <QImage>
#include <string>

#include "document_support.h"
#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "grafton/DCsvBase.h"
#include "grafton/DrawMusicButton.h"
#include "grafton/MCMusicFont.h"
#include "interface/CMusicWnd.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/states/SCBase.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

extern "C" int InitPlugins();
extern "C" int GetPluginVersion();

namespace glypherytest {

class Frame : public CFrameWnd {
 public:
  void PostNcDestroy() override {}
};

class PaletteTest : public doctest::DocumentTest {
 protected:
  void SetUp() override {
    uitest::StartUi();
    PfRegisterSuiteFonts();
    doctest::DocumentTest::SetUp();
    InitPlugins();
    // What the notation view's plug-in sets up for the buttons' pictures.
    static const int data = RegisterDisplayData();
    (void)data;
    MCMusicFont::RebuildForTest();
    m_draw = MCMusicButton::GetDrawItemFunc();
    MCMusicButton::SetDrawItemFunc(&DrawMusicButton);
    MCMusicPage::RemoveSymbols();
    SCMode::SetMode(1500);
    frame = new Frame;
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(20, 20, 900, 700)));
    client = new CWnd;
    ASSERT_TRUE(client->CreateEx(0, AfxRegisterWndClass(0), "client", WS_CHILD | WS_VISIBLE, CRect(0, 40, 860, 640),
                                 frame, 0xE900));
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 1, 1, 4);
    MCOpusDoc::SetActiveDoc(doc);
  }
  void TearDown() override {
    CloseWindow();
    MCMusicForm::SetMusicForm(nullptr);
    MCOpusDoc::SetActiveDoc(nullptr);
    if (client) {
      client->DestroyWindow();
      delete client;
    }
    if (frame) {
      frame->DestroyWindow();
      delete frame;
    }
    if (doc) doc->OnCloseDocument();
    MCMusicPage::RemoveSymbols();
    SCMode::SetMode(1500);
    MCMusicButton::SetDrawItemFunc(m_draw);
    doctest::DocumentTest::TearDown();
  }
  void MakeWindow() {
    wnd = new CMusicWnd(frame, client);
    ASSERT_NE(wnd->m_hWnd, nullptr);
    frame->ShowControlBar(wnd, TRUE, FALSE);
    PfUiProcessPending();
  }
  void CloseWindow() {
    if (wnd && wnd->m_hWnd) wnd->DestroyWindow();  // the window deletes itself
    wnd = nullptr;
  }
  template <class T>
  T* Page(int index) {
    return dynamic_cast<T*>(wnd->GetPage(index));
  }
  CPageNotes* Notes() {
    wnd->SelectPage(0);
    return Page<CPageNotes>(0);
  }
  // A click on a page's button, as the button reports it.
  static void Click(CWnd* page, UINT id) {
    page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(page->m_hWnd, (int)id));
  }
  void Save(HWND hwnd, const std::string& name) {
    PfUiProcessPending();
    PfSaveWindowPng(hwnd, uitest::Artifact(name.c_str()).c_str());
  }
  int Height(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r.Height();
  }

  Frame* frame = nullptr;
  CWnd* client = nullptr;
  CMusicWnd* wnd = nullptr;
  MCOpusDoc* doc = nullptr;
  MCButton::DrawItemFunc m_draw = nullptr;
};

// Takes the element a page built apart again, as the notation view does.
inline void Drop(ECBase* element) {
  if (!element) return;
  element->Ref();
  element->RemoveChildren(1);
  element->Unref(1);
}

inline float Quarters(MCTime* time) { return time ? time->GetSeconds() : -1.0f; }

// The pages' places in the palette.
enum { kTempoPage = 3, kTextPage = 4, kKeyPage = 5, kMeterPage = 6, kRepeatsPage = 9 };

// A list's choice as the user makes it: the item, then the notification.
inline void ChooseItem(CWnd* parent, UINT list, int index, UINT code = CBN_SELCHANGE) {
  ::SendDlgItemMessage(parent->m_hWnd, (int)list, CB_SETCURSEL, (WPARAM)index, 0);
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(list, code), (LPARAM)::GetDlgItem(parent->m_hWnd, (int)list));
}

// The text of a list's chosen item.
inline std::string Shown(CWnd* parent, UINT list) {
  const LRESULT at = ::SendDlgItemMessage(parent->m_hWnd, (int)list, CB_GETCURSEL, 0, 0);
  char text[64] = {};
  if (at >= 0) ::SendDlgItemMessage(parent->m_hWnd, (int)list, CB_GETLBTEXT, (WPARAM)at, (LPARAM)text);
  return text;
}

inline std::string FieldText(CWnd* parent, UINT id) {
  char text[512] = {};
  ::GetDlgItemText(parent->m_hWnd, (int)id, text, sizeof text);
  return text;
}

}  // namespace glypherytest
