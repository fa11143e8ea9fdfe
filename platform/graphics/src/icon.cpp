// Icons: AND mask and XOR image, or an image with an alpha channel.
#include "gdi_internal.h"
#include "platform/graphics_qt.h"

namespace pfgdi {
namespace {

// Creates, copies, queries, draws and destroys icons held as objects in the shared handle table.
// An icon carries a mask and a colour image of the same size, plus a blended form that counts only
// when its alpha flag is set. Drawing and conversion to an image prefer the blended form and
// otherwise combine mask and colour. Pixels are copied out of the caller's bitmaps, so those stay
// the caller's to delete, and each handle made here needs its own DestroyIcon.
IconObj* IconOf(HICON h) { return Get<IconObj>(h, kIcon); }

QImage BitmapImage(HBITMAP h) {
  Bitmap* b = Get<Bitmap>(h, kBitmap);
  if (!b) return QImage();
  if (b->dibSection && !b->imageDrawn) b->SyncFromBits();
  // The deep copy cuts the icon loose from the bitmap, so later drawing into the bitmap does not
  // reach it.
  return b->image.copy();
}

HBITMAP NewBitmapFrom(const QImage& img, bool mono) {
  Bitmap* b = new Bitmap;
  b->image = img.convertToFormat(QImage::Format_RGB32);
  b->mono = mono;
  b->bitsPixel = mono ? 1 : 32;
  return (HBITMAP)Register(b);
}

}  // namespace
}  // namespace pfgdi

using namespace pfgdi;

HICON CreateIconIndirect(PICONINFO info) {
  if (!info) return nullptr;
  QImage mask = BitmapImage(info->hbmMask);
  if (mask.isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  IconObj* icon = new IconObj;
  if (info->hbmColor) {
    icon->color = BitmapImage(info->hbmColor);
    if (icon->color.isNull()) {
      delete icon;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Cropping to the colour size keeps both images in step, which PfIconToImage relies on when it
    // reads them with the same coordinates.
    icon->mask = mask.copy(0, 0, icon->color.width(), icon->color.height());
  } else {
    // A monochrome icon: AND mask above, XOR mask below.
    int h = mask.height() / 2;
    // A 32x64 mask gives h = 32: rows 0 to 31 become the AND mask, rows 32 to 63 the XOR image.
    icon->mask = mask.copy(0, 0, mask.width(), h);
    icon->color = mask.copy(0, h, mask.width(), h);
  }
  icon->isIcon = info->fIcon;
  icon->hotspot = POINT{(LONG)info->xHotspot, (LONG)info->yHotspot};
  return (HICON)Register(icon);
}

HICON CopyIcon(HICON h) {
  IconObj* src = IconOf(h);
  if (!src) return nullptr;
  IconObj* icon = new IconObj;
  // QImage shares pixels until one side is written, so these assignments are cheap while the two
  // icons stay independent.
  icon->mask = src->mask;
  icon->color = src->color;
  icon->argb = src->argb;
  icon->alpha = src->alpha;
  icon->isIcon = src->isIcon;
  icon->hotspot = src->hotspot;
  return (HICON)Register(icon);
}

BOOL DestroyIcon(HICON h) {
  IconObj* icon = IconOf(h);
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Unregister(icon);
  delete icon;
  return TRUE;
}

BOOL GetIconInfo(HICON h, PICONINFO info) {
  IconObj* icon = IconOf(h);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon;
  info->xHotspot = (DWORD)icon->hotspot.x;
  info->yHotspot = (DWORD)icon->hotspot.y;
  // Both bitmaps are made afresh on each call and belong to the caller, who frees them with
  // DeleteObject.
  info->hbmMask = NewBitmapFrom(icon->mask, true);
  info->hbmColor = NewBitmapFrom(icon->color, false);
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH flickerFree, UINT flags) {
  Dc* dc = GetDc(hdc);
  IconObj* icon = IconOf(h);
  if (!dc || !icon) return FALSE;
  // Flags naming neither mask nor image mean both.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? 32 : icon->color.width();
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? 32 : icon->color.height();
  POINT p = dc->ToDev(x, y);
  QRect d(p.x, p.y, cx, cy);
  if (!dc->Begin()) return FALSE;
  if (flickerFree) {
    // QRect::right() is the last column inside, hence the + 1: left 10 and width 32 give 41, so
    // the edge is 42. FillRect takes logical units, so the device corners are mapped back.
    POINT a = dc->ToLog(d.left(), d.top()), b = dc->ToLog(d.right() + 1, d.bottom() + 1);
    RECT r{a.x, a.y, b.x, b.y};
    FillRect(hdc, &r, flickerFree);
  }
  auto scaled = [&](const QImage& img) {
    return img.size() == d.size() ? img : img.scaled(d.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  // A request for the mask or image alone skips blending and uses the raster operations below.
  if (icon->alpha && (flags & DI_NORMAL) == DI_NORMAL) {
    dc->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    dc->dirtyMode = true;
    dc->painter.drawImage(d.topLeft(), scaled(icon->argb));
    dc->Touch(d);
    return TRUE;
  }
  if (flags & DI_MASK) {
    QImage m = scaled(icon->mask);
    // AND must come first: white mask pixels keep the destination, black ones clear it to 0 so
    // that the XOR below leaves the plain colour there. White in both images inverts the
    // destination.
    Rop3(dc, d, &m, QPoint(0, 0), nullptr, SRCAND);
  }
  if (flags & DI_IMAGE) {
    QImage c = scaled(icon->color);
    Rop3(dc, d, &c, QPoint(0, 0), nullptr, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
  }
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON h) { return DrawIconEx(hdc, x, y, h, 0, 0, 0, nullptr, DI_NORMAL); }

HICON PfIconFromImage(const QImage& image, POINT hotspot, BOOL isIcon) {
  if (image.isNull()) return nullptr;
  IconObj* icon = new IconObj;
  icon->argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  icon->alpha = image.hasAlphaChannel();
  // The mask and colour forms of the same picture, for callers that ask for them.
  icon->mask = QImage(image.size(), QImage::Format_RGB32);
  icon->color = QImage(image.size(), QImage::Format_RGB32);
  QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int yy = 0; yy < image.height(); ++yy)
    for (int xx = 0; xx < image.width(); ++xx) {
      QRgb c = argb.pixel(xx, yy);
      // Alpha 127 becomes a hole and 128 a solid pixel. Holes get black colour because XOR with
      // anything else would change the kept destination.
      bool opaque = qAlpha(c) >= 128;
      icon->mask.setPixel(xx, yy, opaque ? 0xFF000000u : 0xFFFFFFFFu);
      icon->color.setPixel(xx, yy, opaque ? (c | 0xFF000000u) : 0xFF000000u);
    }
  icon->isIcon = isIcon;
  icon->hotspot = hotspot;
  return (HICON)Register(icon);
}

QImage PfIconToImage(HICON h) {
  IconObj* icon = IconOf(h);
  if (!icon) return QImage();
  if (icon->alpha) return icon->argb.convertToFormat(QImage::Format_ARGB32);
  QImage out(icon->color.size(), QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      // The alpha byte is masked off because it is 0xFF in RGB32 pixels and would make black look
      // transparent.
      bool transparent = icon->mask.pixel(x, y) & 0xFFFFFF;
      out.setPixel(x, y, transparent ? 0u : icon->color.pixel(x, y));
    }
  return out;
}
