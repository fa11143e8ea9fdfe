// Pictures from PNG, JPEG and SVG bytes: the checks before decoding, the
// decoding through Qt's readers, and the drawing into a DC.
#include "platform/picture.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>
#include <algorithm>
#include <cstring>

#include "gdi_internal.h"
#include "platform/cdc.h"

using namespace pfgdi;

struct PfPicture::Decoded {
  QImage image;                       // PNG and JPEG
  std::unique_ptr<QSvgRenderer> svg;  // SVG
};

namespace {

constexpr int kHimetricPerInch = 2540;
constexpr int kPixelsPerInch = 96;

bool StartsWith(const BYTE* p, size_t n, const char* prefix) {
  const size_t k = std::strlen(prefix);
  return n >= k && std::memcmp(p, prefix, k) == 0;
}

// Skips a UTF-8 byte order mark and white space.
size_t SkipLead(const BYTE* p, size_t n) {
  size_t i = StartsWith(p, n, "\xEF\xBB\xBF") ? 3 : 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
  return i;
}

// Every href (plain or with a namespace prefix) must point inside the file:
// a fragment ("#id") or inline data ("data:"). Anything else would make the
// renderer open a file or a URL that the picture's sender chose.
bool SvgReferencesStayInside(const QByteArray& xml) {
  const QByteArray lower = xml.toLower();
  for (qsizetype at = lower.indexOf("href"); at >= 0; at = lower.indexOf("href", at + 4)) {
    qsizetype i = at + 4;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '\r' || lower[i] == '\n')) ++i;
    if (i >= lower.size() || lower[i] != '=') continue;  // a word in text, not an attribute
    ++i;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '\r' || lower[i] == '\n')) ++i;
    if (i >= lower.size() || (lower[i] != '"' && lower[i] != '\'')) return false;
    ++i;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    if (lower.mid(i, 1) == "#" || lower.mid(i, 5) == "data:") continue;
    return false;
  }
  return true;
}

}  // namespace

PfPicture::PfPicture() = default;
PfPicture::~PfPicture() = default;

PfPicture::Format PfPicture::Sniff(const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  if (!p) return kNone;
  if (StartsWith(p, size, "\x89PNG\r\n\x1A\n")) return kPng;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return kJpeg;
  const size_t i = SkipLead(p, size);
  if (StartsWith(p + i, size - i, "<?xml") || StartsWith(p + i, size - i, "<svg") ||
      StartsWith(p + i, size - i, "<!DOCTYPE svg") || StartsWith(p + i, size - i, "<!--"))
    return kSvg;
  return kNone;
}

PfPicture::Status PfPicture::Load(const void* data, size_t size) {
  if (size > kMaxBytes) return kTooLarge;
  const Format format = Sniff(data, size);
  if (format == kNone) return kUnknownFormat;
  // The bytes are copied before Qt reads them: QBuffer and the renderer see
  // exactly `size` bytes and nothing past them.
  const QByteArray bytes(static_cast<const char*>(data), (qsizetype)size);
  auto decoded = std::make_unique<Decoded>();
  SIZE natural{0, 0};
  if (format == kSvg) {
    if (!SvgReferencesStayInside(bytes)) return kDamaged;
    decoded->svg = std::make_unique<QSvgRenderer>();
    if (!decoded->svg->load(bytes) || !decoded->svg->isValid()) return kDamaged;
    const QSize s = decoded->svg->defaultSize();
    if (s.width() <= 0 || s.height() <= 0) return kDamaged;
    if (s.width() > kMaxSide || s.height() > kMaxSide) return kTooLarge;
    natural = SIZE{s.width(), s.height()};
  } else {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == kPng ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    // The header alone gives the size: a picture too large is refused
    // before its pixels are allocated.
    const QSize s = reader.size();
    if (!s.isValid() || s.width() <= 0 || s.height() <= 0) return kDamaged;
    if (s.width() > kMaxSide || s.height() > kMaxSide) return kTooLarge;
    if (!reader.read(&decoded->image) || decoded->image.isNull() || decoded->image.size() != s) return kDamaged;
    natural = SIZE{s.width(), s.height()};
  }
  m_format = format;
  m_bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  m_size = natural;
  m_decoded = std::move(decoded);
  return kOk;
}

void PfPicture::Clear() {
  m_format = kNone;
  m_bytes.clear();
  m_size = SIZE{0, 0};
  m_decoded.reset();
}

SIZE PfPicture::GetSizeHimetric() const {
  return SIZE{MulDiv(m_size.cx, kHimetricPerInch, kPixelsPerInch), MulDiv(m_size.cy, kHimetricPerInch, kPixelsPerInch)};
}

BOOL PfPicture::Draw(HDC hdc, const RECT& rect) const {
  Dc* dc = GetDc(hdc);
  if (!dc || !m_decoded || m_format == kNone) return FALSE;
  const POINT a = dc->ToDev(rect.left, rect.top), b = dc->ToDev(rect.right, rect.bottom);
  const QRect dest(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QSize(std::abs(b.x - a.x), std::abs(b.y - a.y)));
  if (dest.isEmpty()) return FALSE;
  if (!dc->Begin()) return FALSE;
  // Drawn on the painter itself (a picture may be drawn by Qt's own code).
  QPainter& painter = *dc->painter.Hold();
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (m_decoded->svg)
    m_decoded->svg->render(&painter, QRectF(dest));
  else
    painter.drawImage(QRectF(dest), m_decoded->image);
  painter.restore();
  dc->dirtyMode = dc->dirtyPen = dc->dirtyBrush = true;
  dc->Touch(dest);
  return TRUE;
}

BOOL PfPicture::Draw(CDC* dc, const RECT& rect) const { return dc ? Draw(dc->GetSafeHdc(), rect) : FALSE; }
