// The style's standard icons are made when one is first drawn or asked
// about, not when a widget takes one: a menu bar and each MDI child take
// several as they are built, and the first would read its image files
// through every image format plug-in of Qt.
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyle>
#include <memory>

#include "ui_internal.h"

namespace pfui {
namespace {

// The icon a style gives for a standard pixmap, asked of it when first wanted.
struct DeferredIcon {
  QPointer<QStyle> style;
  QStyle::StandardPixmap which;
  QPointer<QWidget> widget;
  bool made = false;
  QIcon icon;

  const QIcon& Made() {
    if (!made) {
      made = true;
      if (style) icon = style->standardIcon(which, nullptr, widget.data());
    }
    return icon;
  }
};

class DeferredIconEngine : public QIconEngine {
 public:
  explicit DeferredIconEngine(std::shared_ptr<DeferredIcon> icon) : icon_(std::move(icon)) {}

  // The icon's own engine answers for one device pixel per pixel: the
  // QIcon that holds this engine scales as it would for that engine.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon_->Made().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QIcon& icon = icon_->Made();
    if (!(qApp->devicePixelRatio() > 1.0)) return icon.actualSize(size, mode, state);
    return icon.pixmap(size, 1.0, mode, state).size();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon_->Made().pixmap(size, 1.0, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon_->Made().availableSizes(mode, state);
  }
  QString iconName() override { return icon_->Made().name(); }
  bool isNull() override { return icon_->Made().isNull(); }
  QString key() const override { return QStringLiteral("PfDeferredIcon"); }
  QIconEngine* clone() const override { return new DeferredIconEngine(icon_); }

 private:
  std::shared_ptr<DeferredIcon> icon_;
};

// The application's style as it was, with its standard icons deferred.
class DeferredIconStyle : public QProxyStyle {
 public:
  explicit DeferredIconStyle(const QString& base) : QProxyStyle(base) {}

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
    // An option is the caller's and lives no longer than the call.
    if (option || !baseStyle()) return QProxyStyle::standardIcon(which, option, widget);
    auto icon = std::make_shared<DeferredIcon>();
    icon->style = baseStyle();
    icon->which = which;
    icon->widget = const_cast<QWidget*>(widget);
    return QIcon(new DeferredIconEngine(std::move(icon)));
  }
};

}  // namespace

void InstallDeferredIcons() {
  QStyle* current = QApplication::style();
  if (!current || dynamic_cast<DeferredIconStyle*>(current)) return;
  const QString name = current->name();
  if (name.isEmpty()) return;
  QApplication::setStyle(new DeferredIconStyle(name));
}

}  // namespace pfui
