// The widgets of a window: the frame (its whole window rectangle, with
// borders, menu bar and scroll bars) and the client area, which shows the
// window's pixels and turns Qt's input into the window's messages.
#pragma once

#include <QWidget>

#include "ui_internal.h"

namespace pfui {

class FrameWidget : public QWidget {
 public:
  FrameWidget(HWND hwnd, QWidget* parent);
  HWND hwnd;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
};

class ClientWidget : public QWidget {
 public:
  ClientWidget(HWND hwnd, QWidget* parent);
  HWND hwnd;
  // The caret of the thread when it sits in this window.
  QRect caret;
  bool caretOn = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

// Qt drops on a window: files for WS_EX_ACCEPTFILES, data objects for
// registered drop targets.
void OnQtDragEnter(ClientWidget* widget, QDragEnterEvent* event);
void OnQtDragMove(ClientWidget* widget, QDragMoveEvent* event);
void OnQtDragLeave(ClientWidget* widget);
void OnQtDrop(ClientWidget* widget, QDropEvent* event);

}  // namespace pfui
