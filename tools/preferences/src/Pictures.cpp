// The pictures of the library's bitmap buttons, drawn once a display exists:
// "TEST" (a note), "TESTWAVE" (a wave), "PRIMARY" and "SECONDARY" (a
// metronome beat, strong and weak). Each has the faces 0 up, 1 down and 2
// disabled, on pure blue, the buttons' transparent colour.
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "preferences/Preferences.h"

namespace {

enum class Glyph { Note, Wave, Strong, Weak };

QImage Face(Glyph glyph, int face) {
  QImage image(24, 18, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = face == 2 ? QColor(128, 128, 128) : QColor(20, 20, 30);
  const QPointF shift = face == 1 ? QPointF(1, 1) : QPointF(0, 0);
  p.translate(shift);
  p.setPen(QPen(ink, 1.4));
  p.setBrush(ink);
  switch (glyph) {
    case Glyph::Note:
      p.drawEllipse(QPointF(9, 13), 3.2, 2.4);
      p.drawLine(QPointF(12, 13), QPointF(12, 3));
      p.drawLine(QPointF(12, 3), QPointF(16, 6));
      break;
    case Glyph::Wave: {
      p.setBrush(Qt::NoBrush);
      QPainterPath path(QPointF(3, 9));
      for (int i = 0; i < 3; ++i) {
        path.quadTo(QPointF(5 + i * 6, 2), QPointF(6 + i * 6, 9));
        path.quadTo(QPointF(7 + i * 6, 16), QPointF(9 + i * 6, 9));
      }
      p.drawPath(path);
      break;
    }
    case Glyph::Strong:
    case Glyph::Weak: {
      QPolygonF body;
      body << QPointF(8, 3) << QPointF(14, 3) << QPointF(18, 16) << QPointF(4, 16);
      p.setBrush(glyph == Glyph::Strong ? ink : QColor(255, 255, 255));
      p.drawPolygon(body);
      p.drawLine(QPointF(11, 14), QPointF(16, 2));
      break;
    }
  }
  p.end();
  return image;
}

std::vector<BYTE> Dib(const QImage& image) {
  const int w = image.width(), h = image.height();
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + (size_t)w * (size_t)h * 4, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)(w * h * 4);
  memcpy(dib.data(), &header, sizeof header);
  BYTE* bits = dib.data() + sizeof header;
  for (int y = 0; y < h; ++y) memcpy(bits + (size_t)(h - 1 - y) * (size_t)w * 4, image.constScanLine(y), (size_t)w * 4);
  return dib;
}

}  // namespace

void PreferencesRegisterPictures() {
  static bool done = false;
  if (done) return;
  done = true;
  const struct {
    const char* name;
    Glyph glyph;
  } pictures[] = {
      {"TEST", Glyph::Note}, {"TESTWAVE", Glyph::Wave}, {"PRIMARY", Glyph::Strong}, {"SECONDARY", Glyph::Weak}};
  for (const auto& picture : pictures)
    for (int face = 0; face < 3; ++face) {
      const std::string name = std::string(picture.name) + std::to_string(face);
      // A picture registered under the name before (from a file) is kept.
      if (MCBitmapResources::Find(name.c_str())) continue;
      const std::vector<BYTE> dib = Dib(Face(picture.glyph, face));
      MCBitmapResources::Register(name.c_str(), dib.data(), dib.size());
    }
}
