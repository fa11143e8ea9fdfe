/*
 * Draws the cursors of the editing tools as 32 by 32 images and hands them out by resource id.
 * Each picture starts from Blank, and its line work goes through Stroke. LoadToolCursor has the
 * whole set registered before it asks the platform for one.
 */
#include "grafton/ToolCursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "platform/ui_qt.h"

namespace {

// Black strokes with a white halo, so the cursor shows on the white paper
// and on the black staff lines alike.
void Stroke(QPainter& p, const std::function<void(QPainter&)>& draw) {
  // The callback runs twice and must leave the pen alone: the wide white pass comes first, so the
  // thin black one leaves a white rim on both sides.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  draw(p);
  p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap));
  draw(p);
}

// A thin cross whose hot spot is its centre (16, 16).
void Cross(QPainter& p) {
  Stroke(p, [](QPainter& q) {
    q.drawLine(16, 6, 16, 26);
    q.drawLine(6, 16, 26, 16);
  });
}

QImage Blank() {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(Qt::transparent);
  return image;
}

QImage Insert() {
  QImage image = Blank();
  QPainter p(&image);
  Cross(p);
  Stroke(p, [](QPainter& q) { q.drawLine(22, 2, 22, 12); });
  return image;
}

QImage Modifier() {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The arrow's point at (1, 1) is the hot spot given at registration; move both together.
  QPolygonF arrow({{1, 1}, {1, 18}, {5.5, 13.5}, {9, 21}, {11.5, 20}, {8, 12.5}, {14, 12.5}});
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(Qt::black);
  p.drawPolygon(arrow);
  p.setRenderHint(QPainter::Antialiasing, false);
  Stroke(p, [](QPainter& q) {
    q.drawLine(22, 16, 22, 26);
    q.drawLine(17, 21, 27, 21);
  });
  return image;
}

QImage Erase() {
  QImage image = Blank();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A slanted block, its lower left corner the hot spot (4, 27).
  QPolygonF body({{4, 27}, {16, 15}, {26, 5}, {30, 9}, {18, 21}, {12, 27}});
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPolygon(body);
  // Painted over the body's lower end. Its corner (20, 19) lies on the body's edge from (30, 9) to
  // (18, 21), where x and y add up to 39.
  QPolygonF tip({{4, 27}, {16, 15}, {20, 19}, {12, 27}});
  p.setBrush(QColor(220, 80, 90));
  p.drawPolygon(tip);
  return image;
}

QImage Symbol() {
  QImage image = Blank();
  QPainter p(&image);
  Cross(p);
  Stroke(p, [](QPainter& q) { q.drawRect(20, 2, 8, 8); });
  return image;
}

QImage Chord() {
  QImage image = Blank();
  QPainter p(&image);
  Cross(p);
  Stroke(p, [](QPainter& q) {
    // The box is 9 wide and 10 high: the lines at 23 and 26 cut it into thirds, the one at 7 into
    // halves.
    q.drawRect(20, 2, 9, 10);
    q.drawLine(23, 2, 23, 12);
    q.drawLine(26, 2, 26, 12);
    q.drawLine(20, 7, 29, 7);
  });
  return image;
}

QImage Text() {
  QImage image = Blank();
  QPainter p(&image);
  Cross(p);
  Stroke(p, [](QPainter& q) {
    q.drawLine(20, 3, 28, 3);
    q.drawLine(24, 3, 24, 12);
  });
  return image;
}

QImage Note() {
  QImage image = Blank();
  QPainter p(&image);
  Cross(p);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(Qt::black);
  // The shift and tilt hold for the notehead alone; the stem below is given in plain image
  // coordinates.
  p.save();
  p.translate(23, 11);
  p.rotate(-20);
  p.drawEllipse(QRectF(-4, -2.8, 8, 5.6));
  p.restore();
  p.setRenderHint(QPainter::Antialiasing, false);
  Stroke(p, [](QPainter& q) { q.drawLine(26, 1, 26, 10); });
  return image;
}

}  // namespace

void RegisterToolCursors() {
  // The static's initializer runs once, so repeated calls register nothing again.
  static const bool registered = [] {
    PfRegisterCursorImage("grafton", IDC_TOOL_INSERT, Insert(), 16, 16);
    PfRegisterCursorImage("grafton", IDC_TOOL_MODIFIER, Modifier(), 1, 1);
    PfRegisterCursorImage("grafton", IDC_TOOL_ERASE, Erase(), 4, 27);
    PfRegisterCursorImage("grafton", IDC_TOOL_SYMBOL, Symbol(), 16, 16);
    PfRegisterCursorImage("grafton", IDC_TOOL_CHORD, Chord(), 16, 16);
    PfRegisterCursorImage("grafton", IDC_TOOL_TEXT, Text(), 16, 16);
    PfRegisterCursorImage("grafton", IDC_TOOL_NOTE, Note(), 16, 16);
    return true;
  }();
  (void)registered;
}

HCURSOR LoadToolCursor(UINT id) {
  // The range test relies on the insert tool having the lowest id and the note tool the highest; a
  // new cursor must fit between them or move the bounds.
  if (id < IDC_TOOL_INSERT || id > IDC_TOOL_NOTE) return nullptr;
  RegisterToolCursors();
  return ::LoadCursor(nullptr, MAKEINTRESOURCE(id));
}
