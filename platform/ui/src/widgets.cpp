// The frame and client widgets of a window.
#include "widgets.h"

#include <cmath>

#include <QCloseEvent>
#include <QEvent>
#include <QIcon>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWindow>

namespace pfui {

namespace {

// Moves and sizes of an MDI sub-window made by the user reach the child.
class SubWindowWatcher : public QObject {
 public:
  explicit SubWindowWatcher(HWND hwnd, QObject* parent) : QObject(parent), m_hwnd(hwnd) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    Win* w = WNoCreate(m_hwnd);
    // The record is looked up afresh for each event: once DestroyWidgets has cleared sub, a
    // sub-window still waiting for its deferred deletion is ignored here.
    if (!w || !w->sub || watched != w->sub) return false;
    switch (event->type()) {
      case QEvent::Close:
        // Qt must not close the sub-window itself. The child gets SC_CLOSE and decides, as it
        // would from its system menu.
        event->ignore();
        SendMessage(m_hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      case QEvent::WindowStateChange:
        // The user maximised, minimised or restored the sub-window (its
        // title bar's buttons or a double click): the child takes the state
        // as from its system menu, and with it its new size.
        // Once the sub-window has done its own part of the change.
        if (!w->applying)
          QMetaObject::invokeMethod(
              this, [this] { FollowState(); }, Qt::QueuedConnection);
        return false;
      case QEvent::Move:
      case QEvent::Resize:
        // Geometry the layer sets itself must not come back as a user's move, and a minimised or
        // maximised sub-window's geometry must not be recorded as an ordinary move or size.
        if (!w->applying && !(w->sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
          QRect g = w->sub->geometry();
          SetWindowPos(m_hwnd, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return false;
      default: return false;
    }
  }

 private:
  // Runs from the event queue, so the window may have gone or changed since the event; everything
  // is looked up again. A command is sent only when the window's state differs from Qt's, which
  // stops the two from answering each other. Minimised is tested first because Qt's states are
  // flags and can be set together.
  void FollowState() {
    Win* w = WNoCreate(m_hwnd);
    if (!w || !w->sub || w->applying) return;
    const Qt::WindowStates state = w->sub->windowState();
    WPARAM command = 0;
    if (state & Qt::WindowMinimized) {
      if (!IsIconic(m_hwnd)) command = SC_MINIMIZE;
    } else if (state & Qt::WindowMaximized) {
      if (!IsZoomed(m_hwnd)) command = SC_MAXIMIZE;
    } else if (IsIconic(m_hwnd) || IsZoomed(m_hwnd)) {
      command = SC_RESTORE;
    }
    if (command) SendMessage(m_hwnd, WM_SYSCOMMAND, command, 0);
  }

  HWND m_hwnd;
};

}  // namespace

FrameWidget::FrameWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h) {
  // Without this, mouse events the frame leaves unhandled would climb to the parent widget, which
  // for a child window is another window's client area.
  setAttribute(Qt::WA_NoMousePropagation, true);
}

void FrameWidget::paintEvent(QPaintEvent*) {
  Win* w = hwnd ? WNoCreate(hwnd) : nullptr;
  if (!w) return;
  QPainter p(this);
  QRect all = rect();
  QRect client = w->client ? w->client->geometry() : all;
  // The client widget paints its own area, so the frame draws only the ring around it.
  p.setClipRegion(QRegion(all) - QRegion(client));
  // After a resize the stored image no longer fits until the non-client area is painted again; the
  // default frame is drawn straight to the widget meanwhile.
  if (UnitSize(w->ncImage) == all.size()) {
    p.drawImage(0, 0, w->ncImage);
  } else {
    DrawDefaultFrame(hwnd, p, all);
  }
}

void DrawDefaultFrame(HWND hwnd, QPainter& p, QRect all) {
  p.fillRect(all, QColor(0xF0, 0xF0, 0xF0));
  DWORD style = Style(hwnd), ex = ExStyle(hwnd);
  QRect r = all;
  Win* w = W(hwnd);
  // WS_CAPTION contains the WS_BORDER bit, so a captioned top-level window passes the first test
  // too. It is left out here since the window manager draws its border; child windows get the line
  // either way.
  if ((style & WS_BORDER) && w && (w->parent || (style & WS_CAPTION) != WS_CAPTION)) {
    p.setPen(Qt::black);
    // Qt's one-unit outline reaches one past the rectangle's width and height: a 10 by 10 area is
    // outlined as 9 by 9 to touch units 0 to 9.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  // Two nested rings make the sunken edge, dark at top and left, light at bottom and right. The
  // light lines come second and so own the shared corners. With the border above, the drawing
  // takes three units on each side.
  if (ex & WS_EX_CLIENTEDGE) {
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
    p.setPen(QColor(0x69, 0x69, 0x69));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(0xE3, 0xE3, 0xE3));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }
}

qreal PixelRatio(Win* w) {
  // Windows without widgets are never shown: one pixel per unit.
  if (!w || !w->client) return 1.0;
  // The widget's ratio is its top-level window's; asking the widget looks up
  // its screen through every ancestor first, which a client DC cannot afford.
  // The window is found again when the layout may have changed.
  static const bool downscale = qEnvironmentVariableIntValue("QT_WIDGETS_HIGHDPI_DOWNSCALE") > 0;
  if (downscale) return w->client->devicePixelRatioF();
  const unsigned generation = LayoutGeneration();
  // A null handle is never kept as an answer: the Qt window may not be created yet, or may have
  // been deleted, so it is asked for again at each call.
  if (w->handleGeneration != generation || !w->handle) {
    w->handleGeneration = generation;
    w->handle = w->client->window()->windowHandle();
  }
  return w->handle ? w->handle->devicePixelRatio() : w->client->devicePixelRatioF();
}

QImage NewWindowImage(QSize units, qreal ratio, const QColor& fill) {
  QSize pixels = units;
  // Rounding up lets UnitSize give the same units back: 101 units at 1.5 make 152 pixels, and 152
  // / 1.5 cuts down to 101. With 151 pixels it would yield 100, and the size checks would rebuild
  // the image every time.
  if (ratio != 1.0) pixels = QSize((int)std::ceil(units.width() * ratio), (int)std::ceil(units.height() * ratio));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(fill);
  return image;
}

QSize UnitSize(const QImage& image) {
  qreal k = image.devicePixelRatio();
  if (k == 1.0) return image.size();
  return QSize((int)(image.width() / k), (int)(image.height() / k));
}

void DrawWindowImage(QPainter& p, const QRect& target, const QImage& image, QPoint source) {
  qreal k = image.devicePixelRatio();
  if (k == 1.0) {
    p.drawImage(target.topLeft(), image, QRect(source, target.size()));
    return;
  }
  // The target is in units but the source rectangle is in image pixels. At 1.5, source 10,20 with
  // a 40 by 30 target reads 60 by 45 pixels from 15,30.
  p.drawImage(QRectF(target), image, QRectF(source.x() * k, source.y() * k, target.width() * k, target.height() * k));
}

void EnsureFrameImage(Win* w) {
  // At least one unit each way, since a QImage of zero size is null and cannot be painted on.
  QSize size(std::max<LONG>(1, w->rect.right - w->rect.left), std::max<LONG>(1, w->rect.bottom - w->rect.top));
  qreal ratio = PixelRatio(w);
  // The ratio is compared as well, because a move to another screen can change the pixels while
  // the units stay equal. A replaced image starts as plain fill; earlier frame drawing is not
  // carried over.
  if (UnitSize(w->ncImage) == size && w->ncImage.devicePixelRatio() == ratio) return;
  ReplaceImage(w, &w->ncImage, NewWindowImage(size, ratio, QColor(0xF0, 0xF0, 0xF0)));
}

void DefaultNcPaint(HWND hwnd) {
  Win* w = W(hwnd);
  // An MDI child's frame is drawn by its Qt sub-window, so no frame image is made for it.
  if (!w || w->sub) return;
  EnsureFrameImage(w);
  {
    QPainter p(&w->ncImage);
    DrawDefaultFrame(hwnd, p, QRect(QPoint(), UnitSize(w->ncImage)));
  }
  if (w->frame) w->frame->update();
}

bool HasNonClientArea(Win* w) {
  RECT c = w->clientInWindow;
  return c.left != 0 || c.top != 0 || c.right != w->rect.right - w->rect.left ||
         c.bottom != w->rect.bottom - w->rect.top;
}

// Brings moves and sizes made by the user or the window manager into the record. Child windows are
// left out, as their geometry comes from the record alone. The comparison with the record ends the
// echo when Qt reports late a geometry that the layer had set.
void FrameWidget::resizeEvent(QResizeEvent*) {
  Win* w = hwnd ? WNoCreate(hwnd) : nullptr;
  if (!w || w->applying || w->parent || !isWindow()) return;
  QRect g = geometry();
  if (g == ToQ(w->rect)) return;
  SetWindowPos(hwnd, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// resizeEvent never reads its argument and takes position and size together, so it serves for
// moves too.
void FrameWidget::moveEvent(QMoveEvent* event) { resizeEvent(nullptr), (void)event; }

bool FrameWidget::event(QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && hwnd) {
    // Keys that Qt gives the frame belong to the window with the focus.
    Win* w = WNoCreate(hwnd);
    if (w && w->client) {
      OnKey(w->client, event);
      return true;
    }
  }
  return QWidget::event(event);
}

void FrameWidget::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from hiding the frame. The window may be destroyed inside
  // SendMessage, so nothing of it is used afterwards.
  event->ignore();
  if (hwnd && IsWindow(hwnd)) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void FrameWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && hwnd && isWindow() && isActiveWindow()) {
    Win* w = WNoCreate(hwnd);
    if (w && !w->parent) OnQtActivated(hwnd);
  }
  QWidget::changeEvent(event);
}

ClientWidget::ClientWidget(HWND h, QWidget* parent) : QWidget(parent), hwnd(h) {
  // Qt clears nothing beneath this widget, so paintEvent must cover the whole exposed region, even
  // when there is no backing image.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_NoMousePropagation, true);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  // Dead keys, compose sequences and input methods deliver their text as
  // commits, which only a widget that accepts input methods is given.
  setAttribute(Qt::WA_InputMethodEnabled, true);
}

QVariant ClientWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
  // The input method places its window at the caret.
  if (query == Qt::ImCursorRectangle && !caret.isEmpty()) return QRectF(caret);
  return QWidget::inputMethodQuery(query);
}

void ClientWidget::paintEvent(QPaintEvent* event) {
  Win* w = hwnd ? WNoCreate(hwnd) : nullptr;
  if (w) ResizeBacking(w);  // sized late when the window was out of view
  QPainter p(this);
  if (!w || w->backing.isNull()) {
    p.fillRect(event->rect(), Qt::white);
    return;
  }
  for (const QRect& r : event->region()) DrawWindowImage(p, r, w->backing, r.topLeft());
  if (caretOn && !caret.isEmpty()) {
    // XOR with white inverts the pixels under the caret, so it shows on dark and light alike. The
    // backing stays untouched, and a repaint with caretOn false removes the caret.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(caret, Qt::white);
  }
}

bool ClientWidget::event(QEvent* event) {
  // DestroyWidgets clears hwnd while the widget still awaits deletion; events arriving then must
  // not reach the window's handlers.
  if (!hwnd) return QWidget::event(event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: OnMouse(this, event); return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: OnKey(this, event); return true;
    case QEvent::InputMethod: OnInputMethod(this, event); return true;
    case QEvent::ShortcutOverride:
      event->accept();  // keys go to the window, accelerators are the program's
      return true;
    case QEvent::Wheel: OnWheel(this, event); return true;
    default: return QWidget::event(event);
  }
}

void ClientWidget::dragEnterEvent(QDragEnterEvent* event) { OnQtDragEnter(this, event); }
void ClientWidget::dragMoveEvent(QDragMoveEvent* event) { OnQtDragMove(this, event); }
void ClientWidget::dragLeaveEvent(QDragLeaveEvent*) { OnQtDragLeave(this); }
void ClientWidget::dropEvent(QDropEvent* event) { OnQtDrop(this, event); }

// Does nothing when the widgets exist, or when the parent has none yet; parents must therefore get
// theirs first, and a later call can still succeed.
void MakeWidgets(HWND hwnd, Win* w) {
  if (w->frame) return;
  QWidget* parentWidget = nullptr;
  if (w->parent) {
    Win* p = W(w->parent);
    if (!p || !p->client) return;
    parentWidget = p->client;
  } else if (w->owner) {
    if (Win* o = W(w->owner)) parentWidget = o->frame;
  }
  // An MDI child's frame starts without a parent because addSubWindow puts it inside the
  // sub-window.
  if (w->mdiChild && w->parent) parentWidget = nullptr;
  w->frame = new FrameWidget(hwnd, parentWidget);
  if (!w->parent) {
    DWORD style = Style(hwnd), ex = ExStyle(hwnd);
    // An owned window is a dialog of its owner: the window manager keeps it
    // above the owner (transient for it), which a plain window is not.
    Qt::WindowFlags flags = (ex & WS_EX_TOOLWINDOW) ? Qt::Tool : (w->owner && parentWidget) ? Qt::Dialog : Qt::Window;
    if ((style & WS_POPUP) && !(style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    if (ex & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    w->frame->setWindowFlags(flags);
    w->frame->setWindowTitle(QString::fromUtf8(w->text.c_str()));
  }
  w->client = new ClientWidget(hwnd, w->frame);
  w->client->show();
  if (ExStyle(hwnd) & WS_EX_ACCEPTFILES) w->client->setAcceptDrops(true);
  if (w->mdiChild && w->parent) {
    Win* c = W(w->parent);
    QMdiArea* area = c && c->client ? c->client->findChild<QMdiArea*>() : nullptr;
    if (area) {
      // Keeps the watcher installed below from taking this setup for the user's moves.
      w->applying = true;
      w->sub = area->addSubWindow(w->frame);
      w->sub->setAttribute(Qt::WA_DeleteOnClose, false);
      w->sub->setWindowTitle(QString::fromUtf8(w->text.c_str()));
      QPixmap none(16, 16);
      none.fill(Qt::transparent);
      w->sub->setWindowIcon(QIcon(none));
      w->sub->installEventFilter(new SubWindowWatcher(hwnd, w->sub));
      w->sub->setGeometry(ToQ(w->rect));
      // The layout must place the frame now, or the margins would be measured from stale geometry.
      if (w->sub->layout()) w->sub->layout()->activate();
      QRect inner = w->frame->geometry();
      // QRect's right and bottom are the last units inside, hence the extra 1. A frame 192 wide at
      // left 4 has right 195; in a sub-window 200 wide the right margin is 200 - 195 - 1 = 4.
      w->mdiMargins = QMargins(inner.left(), inner.top(), w->sub->width() - inner.right() - 1,
                               w->sub->height() - inner.bottom() - 1);
      w->sub->hide();
      w->applying = false;
      RecalcClient(hwnd, w, false);
    }
  } else {
    w->frame->hide();
    // Qt stacks a new child widget above its siblings; this puts it beneath them.
    if (w->parent) w->frame->lower();
  }
  if (w->menu && !w->parent) SyncMenuBar(hwnd, w);
  SyncWidgets(w);
}

void DestroyWidgets(Win* w) {
  if (!w->frame) return;
  // Deletion is deferred, so both widgets outlive this call and must be cut off from the window
  // first.
  w->frame->hwnd = nullptr;
  w->client->hwnd = nullptr;
  // The sub-window, where there is one, holds the frame, so deleting the outermost widget takes
  // the others along.
  QWidget* outer = w->sub ? (QWidget*)w->sub : (QWidget*)w->frame;
  outer->hide();
  outer->deleteLater();
  WidgetsDeleted();
  w->frame = nullptr;
  w->client = nullptr;
  w->sub = nullptr;
  w->menuBar = nullptr;
  w->qbars[0] = w->qbars[1] = nullptr;
}

void ResizeBacking(Win* w) {
  if (!w->client) return;
  RECT c = ClientRectOf(w);
  QSize size(std::max(1L, (long)c.right), std::max(1L, (long)c.bottom));
  qreal ratio = PixelRatio(w);
  if (UnitSize(w->backing) == size && w->backing.devicePixelRatio() == ratio) return;
  QImage image = NewWindowImage(size, ratio, Qt::white);
  // The old pixels stay at the top left and only new space is white: growing from 100 to 120 units
  // wide leaves a white strip of 20 at the right.
  if (!w->backing.isNull()) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, w->backing);
  }
  // Open DCs may be drawing on the old image; a plain assignment would leave them behind.
  ReplaceImage(w, &w->backing, image);
}

}  // namespace pfui
