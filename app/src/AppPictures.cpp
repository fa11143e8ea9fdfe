// The main program's pictures, painted with Qt into packed bitmaps.
#include "app/AppPictures.h"

#include <strings.h>

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstring>

#include "interface/controls/MCBitmap.h"
#include "platform/cdc.h"
#include "platform/ui.h"

namespace {

// Module name for the built-in wallpaper. BuiltInPictureKey compares against it and also builds
// the key from it, so the key has one spelling whatever the caller typed.
const char kWallpaperModule[] = "Wallpaper.DLL";

// Draws a note whose head is centred on x, y, with the painter's current pen and brush. The stem
// is drawn after restore() so that it stays upright while the head is tilted by 20 degrees. stemUp
// is the stem's length: 46 at y 262 gives a stem from 216 to 262, and zero or less gives none.
void DrawNote(QPainter& p, double x, double y, double stemUp) {
  p.save();
  p.translate(x, y);
  p.rotate(-20);
  p.drawEllipse(QPointF(0, 0), 9, 6.5);
  p.restore();
  if (stemUp > 0) p.drawRect(QRectF(x + 7.5, y - stemUp, 2, stemUp));
}

QImage SplashPicture() {
  QImage image(kSplashWidth, kSplashHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kSplashHeight);
  sky.setColorAt(0, QColor(18, 24, 64));
  sky.setColorAt(0.7, QColor(52, 30, 92));
  sky.setColorAt(1, QColor(12, 12, 28));
  p.fillRect(image.rect(), sky);
  // A staff sweeping across, with a few notes on it.
  p.setPen(QPen(QColor(210, 200, 255, 150), 1.6));
  for (int line = 0; line < 5; ++line) {
    QPainterPath path;
    double y = 250 + line * 12;
    path.moveTo(-10, y + 40);
    path.cubicTo(150, y - 60, 360, y + 70, 540, y - 20);
    p.drawPath(path);
  }
  // With no pen, heads and stems are plain fills; the staff's pen would otherwise outline them.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 236, 170));
  DrawNote(p, 120, 262, 46);
  DrawNote(p, 190, 250, 46);
  DrawNote(p, 260, 268, 46);
  DrawNote(p, 330, 280, 46);
  DrawNote(p, 410, 258, 46);
  // The title.
  QFont title("Liberation Serif");
  title.setPixelSize(64);
  title.setItalic(true);
  p.setFont(title);
  p.setPen(QColor(255, 244, 214));
  p.drawText(QRect(0, 70, kSplashWidth, 90), Qt::AlignHCenter | Qt::AlignVCenter, "Corvale");
  QFont sub("Liberation Sans");
  sub.setPixelSize(15);
  p.setFont(sub);
  p.setPen(QColor(200, 196, 240));
  p.drawText(QRect(0, 160, kSplashWidth, 24), Qt::AlignHCenter, "Notation  \xC2\xB7  Sequencing  \xC2\xB7  Recording");
  // The dark band the status line and the credits run over.
  p.fillRect(QRect(0, 428, kSplashWidth, 32), QColor(8, 8, 20));
  // Ending the painter here releases the image before it is returned.
  p.end();
  return image;
}

QImage WallpaperTile() {
  QImage image(kWallpaperTile, kWallpaperTile, QImage::Format_RGB32);
  image.fill(QColor(92, 104, 128));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(108, 120, 146), 1));
  // The lines lie at y 30, 38, 46, 54 and 62 and run the full width, so they join up when tiles
  // are laid side by side.
  for (int line = 0; line < 5; ++line) p.drawLine(0, 30 + line * 8, kWallpaperTile, 30 + line * 8);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(120, 133, 160));
  p.save();
  p.translate(30, 50);
  p.rotate(-20);
  p.drawEllipse(QPointF(0, 0), 6, 4.5);
  p.restore();
  p.drawRect(QRectF(35, 20, 1.6, 30));
  p.end();
  return image;
}

}  // namespace

// Gives the key under which RegisterAppPictures stores the tile, or an empty string for a null
// module, another module or another id. Case is ignored in the module name, so "wallpaper.dll"
// finds the same picture.
std::string BuiltInPictureKey(const char* module, int id) {
  if (!module || strcasecmp(module, kWallpaperModule) != 0 || id != kDefaultWallpaperId) return std::string();
  return std::string(kWallpaperModule) + "#" + std::to_string(id);
}

void RegisterAppPictures() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  std::vector<BYTE> splash = PackedDib(SplashPicture());
  MCBitmapResources::Register(MAKEINTRESOURCE(kSplashBitmapId), splash.data(), splash.size());
  std::vector<BYTE> tile = PackedDib(WallpaperTile());
  MCBitmapResources::Register(BuiltInPictureKey(kWallpaperModule, kDefaultWallpaperId).c_str(), tile.data(),
                              tile.size());
}

// Packs a picture as a header followed directly by its pixels; at 24 bits there is no colour table
// between them.
std::vector<BYTE> PackedDib(const QImage& source) {
  QImage image = source.convertToFormat(QImage::Format_RGB888);
  const int w = image.width(), h = image.height();
  // Rows of a DIB are padded to a multiple of four bytes: 5 pixels take 15 bytes and get 16, while
  // 4 pixels take 12 and stay at 12.
  const int stride = (w * 3 + 3) / 4 * 4;
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + (size_t)stride * (size_t)h, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)(stride * h);
  memcpy(dib.data(), &header, sizeof header);
  BYTE* bits = dib.data() + sizeof header;
  for (int y = 0; y < h; ++y) {
    const uchar* row = image.constScanLine(y);
    // A positive biHeight means the bottom row comes first, so with h = 3 source row 0 goes to row
    // 2.
    BYTE* out = bits + (size_t)(h - 1 - y) * (size_t)stride;
    for (int x = 0; x < w; ++x) {
      // Qt's RGB888 holds red, green, blue; a DIB wants blue, green, red, hence the swap of bytes
      // 0 and 2.
      out[x * 3 + 0] = row[x * 3 + 2];
      out[x * 3 + 1] = row[x * 3 + 1];
      out[x * 3 + 2] = row[x * 3 + 0];
    }
  }
  return dib;
}

// Asks ink once for each pixel, row by row, and paints those it accepts grey when disabled, else
// black. ink must hold a callable, as an empty std::function throws when called.
std::vector<BYTE> FaceDib(int w, int h, bool disabled, const std::function<bool(int x, int y)>& ink) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));  // the transparent colour
  const QRgb colour = disabled ? qRgb(128, 128, 128) : qRgb(0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ink(x, y)) image.setPixel(x, y, colour);
  return PackedDib(image);
}
