// Drawing through the device-context layer against QPainter directly: a
// 1920 x 1080 image filled with 100,000 short lines and 10,000 text runs.
// Text has two references: QPainter::drawText, and glyph runs whose glyphs
// were looked up once (the layer's own path, minus its per-call work).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/graphics_qt.h"

namespace {

// Draws the same lines and words by several routes, so that the timings can be set side by side.
// The routes share the pseudo-random geometry from Lines() and the texts in kWords; text run i
// starts where line i starts, which requires kTexts to stay at or below kLines. Each benchmark
// prepares its image, fonts and words before its timed loop, and main creates the Qt application
// before any of them runs.
constexpr int kW = 1920, kH = 1080, kLines = 100000, kTexts = 10000;

struct Line {
  int x1, y1, x2, y2;
};

// Built on the first call and shared afterwards. The fixed seed gives each run the same picture:
// unsigned arithmetic wraps, and bits 8 to 23 become the number, so the first x is 56342 % 1900 =
// 1242. Starts stay 20 pixels short of the right and bottom edges and lines extend at most 15, so
// none leaves the image.
const std::vector<Line>& Lines() {
  static std::vector<Line> lines = [] {
    std::vector<Line> v;
    unsigned s = 12345;
    auto next = [&] { return s = s * 1103515245u + 12345u, (int)((s >> 8) & 0xFFFF); };
    for (int i = 0; i < kLines; ++i) {
      int x = next() % (kW - 20), y = next() % (kH - 20);
      v.push_back(Line{x, y, x + next() % 16, y + next() % 16});
    }
    return v;
  }();
  return lines;
}

// The loops pick a word with i & 7, so the count must stay at eight, as must the arrays built from
// it.
const char* const kWords[] = {"Allegro", "ma non troppo", "Bar 12", "Beat 3", "Violin I", "pizz.", "cresc.", "dim."};

void BM_LinesLayer(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(20, 40, 200));
  SelectObject(dc, pen);
  for (auto _ : state) {
    for (const Line& l : Lines()) {
      MoveToEx(dc, l.x1, l.y1, nullptr);
      LineTo(dc, l.x2, l.y2);
    }
    PfFlushDC(dc);
  }
  // A pen must not be deleted while a DC holds it, so a stock pen takes its place first; the
  // bitmap is likewise swapped out before it goes.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

void BM_LinesQPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  for (auto _ : state) {
    QPainter p(&img);
    QPen pen(QColor(200, 40, 20));
    // Width 0 is Qt's cosmetic pen, one pixel wide; the flat cap leaves out the end point, as
    // LineTo does.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    for (const Line& l : Lines()) p.drawLine(l.x1, l.y1, l.x2, l.y2);
  }
}

void BM_TextLayer(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateBitmap(kW, kH, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  LOGFONT lf{};
  // A negative height asks for the character height without internal leading, matching
  // setPixelSize(12) in the Qt versions.
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  for (auto _ : state) {
    for (int i = 0; i < kTexts; ++i) {
      const Line& l = Lines()[i];
      const char* w = kWords[i & 7];
      TextOut(dc, l.x1, l.y1, w, (int)std::strlen(w));
    }
    PfFlushDC(dc);
  }
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

void BM_TextQPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  QString words[8];
  for (int i = 0; i < 8; ++i) words[i] = QString::fromUtf8(kWords[i]);
  for (auto _ : state) {
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::white);
    for (int i = 0; i < kTexts; ++i) {
      const Line& l = Lines()[i];
      // drawText takes the baseline, TextOut by default the top of the text; 11 is roughly this
      // font's ascent at 12 pixels.
      p.drawText(l.x1, l.y1 + 11, words[i & 7]);
    }
  }
}

// The like-for-like reference of the layer's text: the glyphs and their
// positions looked up once, then drawn as glyph runs (what TextOut does with
// its own look-ups per call).
void BM_TextGlyphRun(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(12);
  QRawFont raw = QRawFont::fromFont(font);
  QGlyphRun runs[8];
  for (int i = 0; i < 8; ++i) {
    QString word = QString::fromUtf8(kWords[i]);
    QList<quint32> glyphs = raw.glyphIndexesForString(word);
    QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
    QList<QPointF> positions;
    qreal x = 0;
    // Each glyph starts at the sum of the advances before it: advances of 8, 3 and 3 give
    // positions 0, 8 and 11.
    for (const QPointF& a : advances) {
      positions.append(QPointF(x, 0));
      x += a.x();
    }
    runs[i].setRawFont(raw);
    runs[i].setGlyphIndexes(glyphs);
    runs[i].setPositions(positions);
  }
  for (auto _ : state) {
    QPainter p(&img);
    p.setPen(Qt::white);
    for (int i = 0; i < kTexts; ++i) {
      const Line& l = Lines()[i];
      p.drawGlyphRun(QPointF(l.x1, l.y1 + 11), runs[i & 7]);
    }
  }
}

BENCHMARK(BM_LinesLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextQPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextGlyphRun)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the application object, which picks its platform plugin on construction.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
