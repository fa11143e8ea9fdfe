// What the view plug-ins' benchmarks share: an offscreen application with a
// main frame and the plug-ins loaded, a new document opened in the plug-in's
// own view, and the reference view (a scrolling view of plain cells, as
// scrollview_bench.cpp draws them) each figure is printed beside.
#pragma once

#include <QApplication>
#include <iterator>

#include "interface/controls/MCScrollView.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "platform/ui_qt.h"
#include "sequencer/CSequence.h"
#include "sequencer/Sequencer.h"

extern "C" int InitPlugins();

namespace viewbench {

enum : UINT { IDR_MAIN = 128, IDR_SONG = 131 };

// The reference: cells of 10 x 6 pixels every 12 x 8.
class Cells : public MCScrollView {
 public:
  void OnDraw(CDC* dc) override {
    CRect r = m_rectDraw;
    r.NormalizeRect();
    for (int y = r.top / 8 * 8; y < r.bottom; y += 8)
      for (int x = r.left / 12 * 12; x < r.right; x += 12) {
        CRect cell(x, y, x + 10, y + 6);
        VPtoLP(&cell);
        dc->FillSolidRect(&cell, RGB((x * 7) & 255, (y * 5) & 255, 90));
      }
  }
};

// A whole redraw of a scrolling view, painted at once.
inline void Redraw(MCScrollView* v) {
  v->SetNeedsDraw(TRUE);
  v->Invalidate(FALSE);
  v->UpdateWindow();
}

// The application named `name`, its main frame of that size shown, the
// plug-ins loaded. Called once per process.
inline CMDIFrameWnd* StartHost(const char* name, CSize mainSize) {
  static const PfStringEntry kStrings[] = {
      {IDR_MAIN, "Bench"},
      {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
  };
  static const PfMenuEntry kMenu[] = {
      {MF_POPUP | MF_END, 0, "&File"},
      {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
  };
  static int argc = 1;
  static char arg0[] = "view_bench";
  static char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
  PfUiInitialize();
  AfxRegisterFrameworkStrings();
  RegisterStringTable(name, kStrings, std::size(kStrings));
  RegisterMenuTable(name, IDR_MAIN, kMenu, std::size(kMenu));
  RegisterMenuTable(name, IDR_SONG, kMenu, std::size(kMenu));
  InitSequencer();
  InitPlugins();
  CWinApp* app = new CWinApp(name);
  auto* main = new CMDIFrameWnd;
  main->LoadFrame(IDR_MAIN);
  app->m_pMainWnd = main;
  main->MoveWindow(0, 0, mainSize.cx, mainSize.cy);
  main->ShowWindow(SW_SHOWNORMAL);
  return main;
}

// A new document, filled by `fill` before the engine takes it; its first
// frame of class Frame (the plug-in's window) is returned through `frame`.
template <class Frame>
MCOpusDoc* OpenDocument(void (*fill)(MCOpusDoc*), Frame** frame) {
  auto* tmpl = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
  auto* doc = dynamic_cast<MCOpusDoc*>(tmpl->OpenDocumentFile(nullptr));
  MCOpusDoc::SetActiveDoc(doc);
  fill(doc);
  doc->GetSequence()->Attach(doc->GetBaseEvent());
  *frame = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos && !*frame;)
    *frame = dynamic_cast<Frame*>(doc->GetNextView(pos)->GetParentFrame());
  return doc;
}

// Grows `frame` until the client area of `view` is width x height.
inline void FitClient(CWnd* frame, CWnd* view, int width, int height) {
  for (int i = 0; i < 3; ++i) {
    CRect client, outer;
    view->GetClientRect(&client);
    frame->GetWindowRect(&outer);
    frame->MoveWindow(0, 0, outer.Width() + width - client.Width(), outer.Height() + height - client.Height());
    PfUiProcessPending();
  }
}

// The reference view, width x height, in `parent`.
inline Cells* MakeCells(CWnd* parent, int width, int height) {
  auto* cells = new Cells;
  cells->SetViewSize(CSize(width, 1000000));
  cells->Create(nullptr, "cells", WS_VISIBLE, CRect(0, 0, width, height), parent, 2);
  PfUiProcessPending();
  return cells;
}

}  // namespace viewbench
