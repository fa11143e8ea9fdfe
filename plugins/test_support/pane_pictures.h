// Pictures of the scrolling panes in the view plug-ins' tests: how many
// pixels differ between two windows, and a pane drawn again whole at once.
#pragma once

#include <QImage>

#include "interface/controls/MCScrollView.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"

namespace panetest {

// Pixels that differ between the pictures of two windows; -1 when their
// sizes differ.
inline int Differ(HWND a, HWND b) {
  const QImage x = PfGrabWindow(a).convertToFormat(QImage::Format_RGB32);
  const QImage y = PfGrabWindow(b).convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size()) return -1;
  int differ = 0;
  for (int j = 0; j < y.height(); ++j)
    for (int i = 0; i < y.width(); ++i) differ += x.pixel(i, j) != y.pixel(i, j);
  return differ;
}

inline void RedrawWhole(MCScrollView* pane) {
  pane->SetNeedsDraw(TRUE);
  pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  PfUiProcessPending();
}

}  // namespace panetest
