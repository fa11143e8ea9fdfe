// The style's standard icons, made only when first wanted, are those the
// application's style gives: the same pixels at each size and screen scale.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "ui_support.h"

namespace {

// Builds a second, plain instance of the style the application runs on and holds the two against
// each other for eight standard icons. For each icon it compares the null state and the listed
// sizes, then at three sizes the actual size, the normal and disabled pixmaps, and a direct
// painting.
TEST(StyleIcons, DrawAsTheStyleTheyComeFrom) {
  EnsureUi();
  QStyle* app = QApplication::style();
  ASSERT_NE(app, nullptr);
  auto* proxy = qobject_cast<QProxyStyle*>(app);
  // A proxy style is looked through to the base it wraps, because the factory creates styles by
  // their registered names.
  const QString name = proxy && proxy->baseStyle() ? proxy->baseStyle()->name() : app->name();
  std::unique_ptr<QStyle> plain(QStyleFactory::create(name));
  ASSERT_TRUE(plain) << name.toStdString();
  for (QStyle::StandardPixmap which :
       {QStyle::SP_TitleBarMenuButton, QStyle::SP_TitleBarCloseButton, QStyle::SP_TitleBarNormalButton,
        QStyle::SP_TitleBarMinButton, QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxWarning,
        QStyle::SP_DialogOkButton, QStyle::SP_ArrowLeft}) {
    SCOPED_TRACE(which);
    const QIcon ours = app->standardIcon(which);
    const QIcon theirs = plain->standardIcon(which);
    EXPECT_EQ(ours.isNull(), theirs.isNull());
    EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
    for (int size : {16, 24, 64}) {
      EXPECT_EQ(ours.actualSize(QSize(size, size)), theirs.actualSize(QSize(size, size))) << size;
      EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << size;
      EXPECT_EQ(ours.pixmap(size, QIcon::Disabled).toImage(), theirs.pixmap(size, QIcon::Disabled).toImage()) << size;
      // A new QImage holds undefined pixels, so both are filled before painting. At size 16 the
      // canvas is 32 by 32 and the icon's rectangle starts at (3,2), so stray or shifted pixels
      // count as differences too.
      QImage drawnOurs(size * 2, size * 2, QImage::Format_ARGB32_Premultiplied);
      QImage drawnTheirs = drawnOurs;
      drawnOurs.fill(Qt::white);
      drawnTheirs.fill(Qt::white);
      {
        QPainter p(&drawnOurs);
        ours.paint(&p, QRect(3, 2, size, size));
      }
      {
        QPainter p(&drawnTheirs);
        theirs.paint(&p, QRect(3, 2, size, size));
      }
      EXPECT_EQ(drawnOurs, drawnTheirs) << size;
    }
  }
}

}  // namespace
