// The shipped fonts as the program uses them: registered by the graphics layer
// from the Fonts folder beside the program, selected by face name with the
// symbol character set, measured and drawn through device contexts.

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cdc.h"
#include "platform/graphics_qt.h"
#include "platform/path.h"

namespace {

const char kMusicFace[] = "Talvoro Classic";
const char kChartFace[] = "Fretwell";

// The face a name resolved to before anything was registered (set by main).
std::string g_musicFaceBeforeRegistration;

std::string FontFile(const char* name) { return std::string(PfProgramDir().c_str()) + "/Fonts/" + name; }

LOGFONT SymbolFont(const char* face, int em) {
  LOGFONT lf{};
  lf.lfHeight = -em;
  lf.lfCharSet = SYMBOL_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// A CDC over an image, with a font selected, text on its baseline and no
// background behind the text.
struct Surface {
  QImage image;
  HDC hdc;
  CDC dc;
  CFont font;
  CFont* oldFont = nullptr;
  Surface(int w, int h, const LOGFONT& lf) : image(w, h, QImage::Format_RGB32) {
    image.fill(Qt::white);
    hdc = PfCreateSurfaceDC(&image);
    dc.Attach(hdc);
    font.CreateFontIndirect(&lf);
    oldFont = dc.SelectObject(&font);
    dc.SetTextAlign(TA_BASELINE | TA_LEFT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
  }
  ~Surface() {
    dc.SelectObject(oldFont);
    dc.Detach();
    DeleteDC(hdc);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  std::string Face() {
    CString face;
    dc.GetTextFace(face);
    return face.c_str();
  }
  void Clear() {
    PfFlushDC(hdc);
    image.fill(Qt::white);
  }
  const QImage& Image() {
    PfFlushDC(hdc);
    return image;
  }
  void Draw(int x, int y, std::initializer_list<int> codes) {
    std::string text;
    for (int c : codes) text.push_back(char(c));
    dc.TextOut(x, y, text.c_str(), int(text.size()));
  }
  int Extent(std::initializer_list<int> codes) {
    std::string text;
    for (int c : codes) text.push_back(char(c));
    return dc.GetTextExtent(text.c_str(), int(text.size())).cx;
  }
  // The black box of a code drawn with its baseline point at (x, y), in pixels.
  QRect Box(int code, int x, int y) {
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    if (dc.GetGlyphOutline(UINT(code), GGO_METRICS, &gm, 0, nullptr, &identity) == GDI_ERROR) return QRect();
    return QRect(x + gm.gmptGlyphOrigin.x, y - gm.gmptGlyphOrigin.y, int(gm.gmBlackBoxX), int(gm.gmBlackBoxY));
  }
  std::vector<char> Outline(UINT ch, UINT format) {
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    DWORD size = dc.GetGlyphOutline(ch, format, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0) return {};
    std::vector<char> buffer(size);
    dc.GetGlyphOutline(ch, format, &gm, size, buffer.data(), &identity);
    return buffer;
  }
};

bool Inked(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 160; }

int InkIn(const QImage& img, const QRect& r) {
  int n = 0;
  const QRect c = r & img.rect();
  for (int y = c.top(); y <= c.bottom(); ++y)
    for (int x = c.left(); x <= c.right(); ++x) n += Inked(img, x, y);
  return n;
}

// Ink that lies outside every one of the boxes (each grown by a pixel for
// the edges that antialiasing touches).
int InkOutside(const QImage& img, const std::vector<QRect>& boxes) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (!Inked(img, x, y)) continue;
      bool inside = false;
      for (const QRect& b : boxes) inside = inside || b.adjusted(-1, -1, 1, 1).contains(x, y);
      n += !inside;
    }
  return n;
}

void SaveArtifact(const QImage& img, const char* name) {
  const std::string path = std::string(ARTIFACT_DIR) + "/" + name;
  EXPECT_TRUE(img.save(QString::fromStdString(path))) << path;
}

std::vector<int> TableCodes(const char* path) {
  std::vector<int> codes;
  FILE* f = std::fopen(path, "r");
  if (!f) return codes;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    int code = 0;
    if (line[0] != '#' && std::sscanf(line, "%d\t", &code) == 1) codes.push_back(code);
  }
  std::fclose(f);
  return codes;
}

TEST(SuiteFonts, RegisteredFromBesideTheProgramResolveByFaceName) {
  EXPECT_NE(g_musicFaceBeforeRegistration, kMusicFace);  // not installed on the system
  EXPECT_FALSE(g_musicFaceBeforeRegistration.empty());   // but some face stood in
  EXPECT_EQ(PfRegisterSuiteFonts(), 2);
  EXPECT_EQ(PfRegisterSuiteFonts(), 2);  // once per process: no second copy
  EXPECT_EQ(QFontDatabase::families().count(QString::fromUtf8(kMusicFace)), 1);
  {
    Surface music(10, 10, SymbolFont(kMusicFace, 80));
    EXPECT_EQ(music.Face(), kMusicFace);
    TEXTMETRIC tm{};
    ASSERT_TRUE(music.dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
    EXPECT_EQ(tm.tmFirstChar, 32);
    EXPECT_EQ(tm.tmLastChar, 250);
  }
  {
    Surface chart(10, 10, SymbolFont(kChartFace, 80));
    EXPECT_EQ(chart.Face(), kChartFace);
  }
  // The preferences may name any installed face instead; those still resolve.
  Surface other(10, 10, SymbolFont("Liberation Serif", 80));
  EXPECT_EQ(other.Face(), "Liberation Serif");
}

// Every code of each font reaches, through the layer, the glyph the font maps
// at U+F000+code; its outline is not empty and its ink lies in its black box.
TEST(SuiteFonts, EveryCodeReachesItsGlyphAndDrawsInsideItsBox) {
  ASSERT_GT(PfRegisterSuiteFonts(), 0);
  std::vector<int> chartCodes;
  for (int c = 33; c < 33 + 216; ++c) chartCodes.push_back(c);
  struct Font {
    const char* face;
    const char* file;
    std::vector<int> codes;
  } fonts[] = {{kMusicFace, "TalvoroClassic.ttf", TableCodes(MUSIC_TABLE)}, {kChartFace, "Fretwell.ttf", chartCodes}};
  for (const Font& font : fonts) {
    SCOPED_TRACE(font.face);
    ASSERT_GT(font.codes.size(), 100u);
    QRawFont raw(QString::fromStdString(FontFile(font.file)), 60);
    ASSERT_TRUE(raw.isValid());
    Surface s(240, 240, SymbolFont(font.face, 60));
    for (int code : font.codes) {
      SCOPED_TRACE(code);
      const QList<quint32> glyph = raw.glyphIndexesForString(QString(QChar(char16_t(0xF000 + code))));
      ASSERT_EQ(glyph.size(), 1);
      ASSERT_NE(glyph[0], 0u);
      const std::vector<char> byCode = s.Outline(UINT(code), GGO_NATIVE);
      EXPECT_FALSE(byCode.empty());
      EXPECT_EQ(byCode, s.Outline(glyph[0], GGO_NATIVE | GGO_GLYPH_INDEX));
      s.Clear();
      s.Draw(100, 140, {code});
      const QRect box = s.Box(code, 100, 140);
      EXPECT_GT(InkIn(s.Image(), box), 0);
      EXPECT_EQ(InkOutside(s.Image(), {box}), 0)
          << "box " << box.x() << ',' << box.y() << ' ' << box.width() << 'x' << box.height();
    }
  }
}

// A short row on a staff, drawn the way the score draws symbols: one TextOut
// per symbol at its baseline point, by single-byte code.
TEST(SuiteFonts, RowOfMusicSymbolsInksTheExpectedPlaces) {
  ASSERT_GT(PfRegisterSuiteFonts(), 0);
  const int sp = 24;                                // staff space in pixels: the body is four spaces
  const int top = 110;                              // the top staff line; the others lie one space apart below it
  auto line = [&](int n) { return top + n * sp; };  // n = 0 top line .. 4 bottom line
  Surface s(620, 300, SymbolFont(kMusicFace, 4 * sp));

  // The staff space as the suite measures it: (text height - internal leading) / 4.
  TEXTMETRIC tm{};
  ASSERT_TRUE(s.dc.GetTextMetrics(&tm));
  EXPECT_EQ((tm.tmHeight - tm.tmInternalLeading) / 4, sp);

  struct Item {
    int code;
    int x, y;
    QRect box;
  };
  std::vector<Item> items;
  int x = 12;
  auto put = [&](int code, int y, int gap) {
    items.push_back({code, x, y, s.Box(code, x, y)});
    x += s.Extent({code}) + gap;
  };
  put(38, line(3), sp);       // treble clef on its G line
  put(35, line(0), sp / 3);   // sharp on the top line
  put(207, line(0), sp);      // with its notehead
  put(98, line(2), sp / 3);   // flat on the middle line
  put(207, line(2), sp);      // with its notehead
  put(110, line(3), sp / 3);  // natural on the fourth line
  put(207, line(3), sp);      // with its notehead
  const int noteX = x;        // a quarter note: notehead and stem in one run
  put(207, line(1), 0);
  put(92, line(1), sp);
  // Each symbol on its own, but the quarter note as one run of two codes:
  // the stem lands where the notehead's advance ends.
  auto drawRow = [&] {
    for (const Item& it : items)
      if (it.x < noteX) s.Draw(it.x, it.y, {it.code});
    s.Draw(noteX, line(1), {207, 92});
  };
  drawRow();
  const QImage& img = s.Image();

  // Ink only inside the black boxes the layer reports: none between the symbols.
  std::vector<QRect> boxes;
  for (const Item& it : items) boxes.push_back(it.box);
  EXPECT_EQ(InkOutside(img, boxes), 0);
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i].x == items[i - 1].x + s.Extent({items[i - 1].code})) continue;  // joined
    const QRect between(items[i - 1].box.right() + 2, 0, items[i].box.left() - items[i - 1].box.right() - 3,
                        img.height());
    if (between.width() > 0) {
      EXPECT_EQ(InkIn(img, between), 0) << "before item " << i;
    }
  }

  for (const Item& it : items) {
    SCOPED_TRACE(it.code);
    const QRect& b = it.box;
    ASSERT_FALSE(b.isEmpty());
    EXPECT_GT(InkIn(img, b), b.width() * b.height() / 5);
    // The symbol's ink starts at its drawing point.
    EXPECT_NEAR(b.left(), it.x, 1);
    switch (it.code) {
      case 38:  // treble clef: from well above the staff to below it
        EXPECT_LT(b.top(), line(0) - sp);
        EXPECT_GT(b.bottom(), line(4) + sp / 2);
        EXPECT_LT(b.bottom(), line(4) + 3 * sp);
        EXPECT_GT(InkIn(img, QRect(b.left(), line(0) - sp, b.width(), sp / 2)), 0);
        break;
      case 207:  // notehead: one space high, centred on its line, as wide as its advance
        EXPECT_NEAR(b.height(), sp, sp * 0.15 + 2);  // the box is rounded outward
        EXPECT_NEAR(b.center().y(), it.y, 2);
        EXPECT_NEAR(b.width(), s.Extent({207}), 1);
        EXPECT_GT(InkIn(img, QRect(b.left() + b.width() / 4, it.y - sp / 4, b.width() / 2, sp / 2)),
                  b.width() / 2 * sp / 2 * 9 / 10);
        break;
      case 92:  // stem: a thin stroke from the notehead's line three and a half spaces up
        EXPECT_EQ(b.left(), noteX + s.Extent({207}));
        EXPECT_NEAR(s.Extent({92}), sp / 8, 1);
        EXPECT_NEAR(b.bottom() + 1, it.y, 1);
        EXPECT_NEAR(b.height(), 3.5 * sp, 2);
        EXPECT_GT(InkIn(img, b), b.height() * (b.width() - 1));
        break;
      case 35:  // sharp and natural: about three spaces tall, centred on their line
      case 110:
        EXPECT_GT(b.height(), 2.4 * sp);
        EXPECT_LT(b.height(), 3.6 * sp);
        EXPECT_NEAR(b.center().y(), it.y, sp / 4);
        break;
      case 98:  // flat: its stem rises well above the line, its bowl ends just below it
        EXPECT_LT(b.top(), it.y - 3 * sp / 2);
        EXPECT_GT(b.bottom(), it.y);
        EXPECT_LT(b.bottom(), it.y + 3 * sp / 4);
        break;
    }
  }

  // For looking at: the staff drawn through the layer under the same row.
  s.Clear();
  CPen pen(PS_SOLID, 1, RGB(120, 120, 120));
  CPen* oldPen = s.dc.SelectObject(&pen);
  for (int n = 0; n < 5; ++n) {
    s.dc.MoveTo(4, line(n));
    s.dc.LineTo(x, line(n));
  }
  s.dc.SelectObject(oldPen);
  drawRow();
  SaveArtifact(s.Image().copy(0, 0, x + 8, s.Image().height()), "music-font-row-layer.png");
}

// The chord chart at code 33 (C major), drawn through the layer: it stands on
// the baseline inside its box, with six strings running down its grid.
TEST(SuiteFonts, ChordChartDrawsItsGrid) {
  ASSERT_GT(PfRegisterSuiteFonts(), 0);
  const int em = 160;
  Surface s(260, 240, SymbolFont(kChartFace, em));
  const int x = 40, y = 200;
  s.Draw(x, y, {33});
  const QRect b = s.Box(33, x, y);
  const QImage& img = s.Image();
  SaveArtifact(img, "chord-chart-layer.png");
  ASSERT_FALSE(b.isEmpty());
  EXPECT_EQ(InkOutside(img, {b}), 0);
  EXPECT_LE(b.bottom(), y);
  EXPECT_GT(b.height(), em * 6 / 10);
  EXPECT_LT(b.height(), em * 12 / 10);
  EXPECT_LE(b.right(), x + s.Extent({33}));

  // Horizontal lines of the grid: rows inked across most of the box (the nut
  // and four frets).
  std::vector<std::pair<int, int>> lines;  // first and last row of each
  for (int row = b.top(); row <= b.bottom(); ++row) {
    if (InkIn(img, QRect(b.left(), row, b.width(), 1)) < b.width() * 6 / 10) continue;
    if (!lines.empty() && lines.back().second == row - 1)
      lines.back().second = row;
    else
      lines.push_back({row, row});
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_GT(lines[0].second - lines[0].first, lines[1].second - lines[1].first);  // the nut is thicker
  // Inked runs along a row: their centres.
  auto runs = [&](int row) {
    std::vector<std::pair<int, int>> out;  // centre, width
    int start = -1;
    for (int c = b.left(); c <= b.right() + 1; ++c) {
      const bool ink = c <= b.right() && Inked(img, c, row);
      if (ink && start < 0) start = c;
      if (!ink && start >= 0) {
        out.push_back({(start + c - 1) / 2, c - start});
        start = -1;
      }
    }
    return out;
  };
  auto middleOfSpace = [&](int fret) { return (lines[fret - 1].second + lines[fret].first) / 2; };
  // The fourth fret space holds no dot: six strings cross it.
  const auto strings = runs(middleOfSpace(4));
  ASSERT_EQ(strings.size(), 6u);
  auto nearestString = [&](int cx) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(strings[size_t(i)].first - cx) < std::abs(strings[size_t(best)].first - cx)) best = i;
    return best;
  };
  // C major, x32010: dots on the A string at the third fret, the D string at
  // the second and the B string at the first; nothing on the low E string,
  // the G and high E strings open.
  const int dotString[] = {4, 2, 1};  // by fret 1, 2, 3: string index from the low E
  for (int fret = 1; fret <= 3; ++fret) {
    SCOPED_TRACE(fret);
    const auto r = runs(middleOfSpace(fret));
    auto widest = r.begin();
    for (auto it = r.begin(); it != r.end(); ++it)
      if (it->second > widest->second) widest = it;
    ASSERT_NE(widest, r.end());
    EXPECT_GT(widest->second, 3 * strings[0].second);
    EXPECT_EQ(nearestString(widest->first), dotString[fret - 1]);
  }
  // Marks above the nut: over the low E (not played), the G and the high E (open).
  std::vector<int> marked;
  const QRect above(b.left(), b.top(), b.width(), lines[0].first - b.top() - 1);
  for (int i = 0; i < 6; ++i) {
    const int cx = strings[size_t(i)].first;
    if (InkIn(img, QRect(cx - 2, above.top(), 5, above.height())) > 0) marked.push_back(i);
  }
  EXPECT_EQ(marked, (std::vector<int>{0, 3, 5}));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  {
    Surface before(10, 10, SymbolFont(kMusicFace, 80));
    g_musicFaceBeforeRegistration = before.Face();
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
