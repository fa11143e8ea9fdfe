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

// Strong and Weak share one outline and differ only in the fill.
enum class Glyph { Note, Wave, Strong, Weak };

// Draws one 24 x 18 button face. The background is filled before the painter is shifted, so the
// pressed face moves only the glyph, one pixel right and down, and still has blue to every edge.
// The disabled face differs only in its grey ink.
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
      // Without this the wave's curve would be filled with the ink set above.
      p.setBrush(Qt::NoBrush);
      QPainterPath path(QPointF(3, 9));
      // Each pass draws one period, 6 units wide: a bow upwards, then one downwards. The first
      // runs from x 3 through 6 to 9, the next starts where it ended, and the third ends at 21,
      // inside the 24 pixels.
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
      // The strong beat is filled with the ink, so it turns grey with the disabled face; the weak
      // one is white inside on every face.
      p.setBrush(glyph == Glyph::Strong ? ink : QColor(255, 255, 255));
      p.drawPolygon(body);
      p.drawLine(QPointF(11, 14), QPointF(16, 2));
      break;
    }
  }
  // Ends the painting explicitly, so no painter is still active on the image when it is handed to
  // the caller.
  p.end();
  return image;
}

// Turns the image into a packed DIB: a BITMAPINFOHEADER followed directly by the pixels, without a
// colour table. It expects Format_RGB32, 4 bytes per pixel. A face of 24 x 18 needs 40 + 1728 =
// 1768 bytes.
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
  // A positive biHeight means the bottom row comes first, so the rows are copied in reverse: with
  // 18 rows, image row 0 lands in row 17. RGB32 pixels lie in memory as blue, green, red and a
  // spare byte, just as a 32-bit BI_RGB bitmap wants them, and 4-byte pixels need no row padding.
  for (int y = 0; y < h; ++y) memcpy(bits + (size_t)(h - 1 - y) * (size_t)w * 4, image.constScanLine(y), (size_t)w * 4);
  return dib;
}

// The wizard's picture, 120 x 230: a keyboard and a speaker under a staff
// with notes, on an evening gradient.
QImage WizardPicture() {
  QImage image(120, 230, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 230);
  sky.setColorAt(0, QColor(24, 40, 96));
  sky.setColorAt(1, QColor(120, 150, 210));
  p.fillRect(image.rect(), sky);
  p.setPen(QPen(QColor(240, 240, 250), 1));
  // Five staff lines, 6 apart, at y 40.5 to 64.5. The half puts a line one pixel wide on the
  // middle of a pixel row, so antialiasing does not smear it over two.
  for (int i = 0; i < 5; ++i) p.drawLine(QPointF(10, 40.5 + i * 6), QPointF(110, 40.5 + i * 6));
  p.setBrush(QColor(240, 240, 250));
  // Centres of the note heads, placed to fit the staff lines: 58, 52 and 46 sit practically on a
  // line, 55 in the space between 52.5 and 58.5.
  const double notes[][2] = {{28, 58}, {52, 52}, {76, 46}, {96, 55}};
  for (const auto& n : notes) {
    p.drawEllipse(QPointF(n[0], n[1]), 4, 3);
    p.drawLine(QPointF(n[0] + 4, n[1]), QPointF(n[0] + 4, n[1] - 20));
  }
  // The speaker.
  p.setPen(QPen(QColor(30, 30, 40), 1.5));
  p.setBrush(QColor(70, 70, 84));
  p.drawRoundedRect(QRectF(36, 90, 48, 64), 6, 6);
  p.setBrush(QColor(20, 20, 26));
  p.drawEllipse(QPointF(60, 106), 8, 8);
  p.drawEllipse(QPointF(60, 134), 14, 14);
  // The keyboard.
  p.setBrush(Qt::white);
  // Ten white keys, 11 wide, fill x 5 to 115.
  for (int k = 0; k < 10; ++k) p.drawRect(QRectF(5 + k * 11, 175, 11, 45));
  p.setBrush(QColor(20, 20, 26));
  // k is the white key to the left of a black one, which is centred on the border between two: for
  // k = 0 it spans 12.5 to 19.5, around 16. Leaving out 2 and 6 gives the gaps of a real keyboard
  // that starts at C.
  for (int k : {0, 1, 3, 4, 5, 7, 8}) p.drawRect(QRectF(12.5 + k * 11, 175, 7, 27));
  p.end();
  return image;
}

}  // namespace

// Runs as the maker handed over in PreferencesRegisterPicturesWhenWanted. The flag is raised
// before any work, so a call arriving while the pictures are being registered returns at once.
void PreferencesRegisterPictures() {
  static bool done = false;
  if (done) return;
  done = true;
  const struct {
    const char* name;
    Glyph glyph;
  } pictures[] = {
      {"TEST", Glyph::Note}, {"TESTWAVE", Glyph::Wave}, {"PRIMARY", Glyph::Strong}, {"SECONDARY", Glyph::Weak}};
  // This picture goes by a number, which MAKEINTRESOURCE packs into the pointer itself. It is not
  // readable text, so it cannot pass through the std::string naming used for the faces below.
  if (!MCBitmapResources::Find(MAKEINTRESOURCE(8802))) {
    const std::vector<BYTE> dib = Dib(WizardPicture());
    MCBitmapResources::Register(MAKEINTRESOURCE(8802), dib.data(), dib.size());
  }
  for (const auto& picture : pictures)
    for (int face = 0; face < 3; ++face) {
      // The face number is appended to the base name, so the pressed "TEST" button is "TEST1".
      const std::string name = std::string(picture.name) + std::to_string(face);
      // A picture registered under the name before (from a file) is kept.
      if (MCBitmapResources::Find(name.c_str())) continue;
      const std::vector<BYTE> dib = Dib(Face(picture.glyph, face));
      MCBitmapResources::Register(name.c_str(), dib.data(), dib.size());
    }
}

// Announces the names and the function that can supply them, so that drawing can wait. The list
// must agree with what PreferencesRegisterPictures registers: the wizard's picture plus four
// glyphs with three faces each, 13 in all. It is static so that the pointers stay valid after the
// return.
void PreferencesRegisterPicturesWhenWanted() {
  static const char* const names[] = {MAKEINTRESOURCE(8802), "TEST0",      "TEST1",     "TEST2",    "TESTWAVE0",
                                      "TESTWAVE1",           "TESTWAVE2",  "PRIMARY0",  "PRIMARY1", "PRIMARY2",
                                      "SECONDARY0",          "SECONDARY1", "SECONDARY2"};
  MCBitmapResources::RegisterMaker(names, std::size(names), PreferencesRegisterPictures);
}
