// Checks the built music font and chord-chart font as the program sees them
// through Qt: registration by face name, coverage of every character code,
// the size of the body, ink of a rendered row of symbols, and the chord charts.
// Also saves PNG charts of all glyphs into the build's artifacts folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {

const QString kFontDir = QStringLiteral(FONT_DIR);
const QString kMusicFace = QStringLiteral("Talvoro Classic");
const QString kChartFace = QStringLiteral("Fretwell");
const QString kMusicFile = kFontDir + QStringLiteral("/TalvoroClassic.ttf");
const QString kChartFile = kFontDir + QStringLiteral("/Fretwell.ttf");

struct TableRow {
  int code;
  QString what;
};

// The application lives from before the first test until after the last one and
// is destroyed before static destruction begins.
QGuiApplication* g_app = nullptr;

class AppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete g_app;
    g_app = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "grafton_fonts_test";
  static char* argv[] = {name, nullptr};
  if (!g_app) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QGuiApplication(argc, argv);
  }
  return *g_app;
}

// Registers both fonts once; returns the families each file brought in.
const std::vector<QStringList>& registeredFamilies() {
  static std::vector<QStringList> families = [] {
    app();
    std::vector<QStringList> out;
    for (const QString& file : {kMusicFile, kChartFile}) {
      int id = QFontDatabase::addApplicationFont(file);
      out.push_back(id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id));
    }
    return out;
  }();
  return families;
}

std::vector<TableRow> readTable(const QString& path) {
  std::vector<TableRow> rows;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(QStringLiteral("code\t"))) continue;
    const QStringList cols = line.split('\t');
    if (cols.size() < 3) continue;
    rows.push_back({cols[0].toInt(), cols[1]});
  }
  return rows;
}

// The private-use code point that reaches a symbol without any text-layout rule
// applying to the plain code (soft hyphen, C1 controls).
QString symbol(int code) { return QString(QChar(char16_t(0xF000 + code))); }

quint32 glyphOf(const QRawFont& font, const QString& text) {
  const QList<quint32> ids = font.glyphIndexesForString(text);
  return ids.size() == 1 ? ids[0] : 0;
}

int inkIn(const QImage& img, const QRect& r) {
  int n = 0;
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}

QFont musicFont(int pixelSize) {
  QFont f(kMusicFace);
  f.setPixelSize(pixelSize);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

void saveArtifact(const QImage& img, const QString& name) {
  QDir().mkpath(QStringLiteral(ARTIFACT_DIR));
  ASSERT_TRUE(img.save(QStringLiteral(ARTIFACT_DIR) + '/' + name)) << name.toStdString();
}

TEST(Fonts, BothFacesResolveByNameAfterRegistration) {
  const auto& fams = registeredFamilies();
  ASSERT_EQ(fams.size(), 2u);
  EXPECT_TRUE(fams[0].contains(kMusicFace)) << fams[0].join(',').toStdString();
  EXPECT_TRUE(fams[1].contains(kChartFace)) << fams[1].join(',').toStdString();
  for (const QString& face : {kMusicFace, kChartFace}) {
    QFont f(face);
    f.setPixelSize(40);
    QFontInfo info(f);
    EXPECT_EQ(info.family(), face);
    EXPECT_TRUE(info.exactMatch()) << face.toStdString();
  }
  // The licence travels with the fonts.
  EXPECT_TRUE(QFile::exists(kFontDir + QStringLiteral("/OFL.txt")));
  EXPECT_TRUE(QFile::exists(kFontDir + QStringLiteral("/FONTLOG.txt")));
}

TEST(MusicFont, EveryCodeOfTheTableHasAnOutline) {
  registeredFamilies();
  const auto rows = readTable(QStringLiteral(MUSIC_TABLE));
  ASSERT_GT(rows.size(), 100u);
  QRawFont raw(kMusicFile, 100);
  ASSERT_TRUE(raw.isValid());
  for (const TableRow& row : rows) {
    SCOPED_TRACE(row.code);
    const quint32 plain = glyphOf(raw, QString(QChar(char16_t(row.code))));
    const quint32 pua = glyphOf(raw, symbol(row.code));
    EXPECT_NE(plain, 0u) << row.what.toStdString();
    EXPECT_EQ(plain, pua);
    EXPECT_FALSE(raw.pathForGlyph(pua).isEmpty()) << row.what.toStdString();
  }
  // A code that no symbol uses has no glyph.
  EXPECT_EQ(glyphOf(raw, symbol(1)), 0u);
}

// Text drawing is how the score draws symbols. The private-use code point of each
// symbol draws it whatever text layout does with the plain code (the plain 173 is a
// soft hyphen, which text layout hides).
TEST(MusicFont, EveryCodeDrawsInkAsText) {
  registeredFamilies();
  QImage img(120, 200, QImage::Format_RGB32);
  for (const TableRow& row : readTable(QStringLiteral(MUSIC_TABLE))) {
    img.fill(Qt::white);
    {
      QPainter p(&img);
      p.setFont(musicFont(40));
      p.setPen(Qt::black);
      p.drawText(QPointF(30, 110), symbol(row.code));
    }
    EXPECT_GT(inkIn(img, img.rect()), 3) << row.code << ' ' << row.what.toStdString();
  }
}

TEST(MusicFont, BodyIsFourStaffSpaces) {
  registeredFamilies();
  const int em = 400;
  const double space = em / 4.0;
  QRawFont raw(kMusicFile, em);
  // The filled notehead is one staff space high, centred on the baseline.
  const QRectF head = raw.boundingRect(glyphOf(raw, symbol(207)));
  EXPECT_NEAR(head.height(), space, space * 0.15);
  EXPECT_NEAR(head.center().y(), 0.0, space * 0.05);
  // Its advance is its width: the notehead width measured by the layout.
  const double headAdvance = raw.advancesForGlyphIndexes(QList<quint32>{glyphOf(raw, symbol(207))})[0].x();
  EXPECT_NEAR(headAdvance, head.width(), 1.0);
  // The stem stroke's advance is the stem width, a thin line; the thick stroke is wider.
  const double stem = raw.advancesForGlyphIndexes(QList<quint32>{glyphOf(raw, symbol(92))})[0].x();
  const double thick = raw.advancesForGlyphIndexes(QList<quint32>{glyphOf(raw, symbol(153))})[0].x();
  EXPECT_GT(stem, 0.05 * space);
  EXPECT_LT(stem, 0.2 * space);
  EXPECT_GT(thick, 3 * stem);
  // Time signature digits fill half the staff, centred on their baseline.
  const QRectF five = raw.boundingRect(glyphOf(raw, symbol('5')));
  EXPECT_NEAR(five.height(), 2 * space, space * 0.1);
  EXPECT_NEAR(five.center().y(), 0.0, space * 0.1);
  // The font's own em, as QFontMetrics reports it, gives the same staff space.
  QFontMetricsF fm(musicFont(em));
  EXPECT_NEAR(fm.boundingRect(QChar(char16_t(0xF000 + 207))).height(), space, space * 0.15);
}

TEST(MusicFont, RowOfSymbolsInksTheExpectedPlaces) {
  registeredFamilies();
  const int s = 20;     // staff space in pixels
  const int top = 100;  // y of the top staff line; the lines lie s apart below it
  QImage img(600, 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  auto draw = [&](QPainter& p, int x, int y, int code) { p.drawText(QPointF(x, y), symbol(code)); };
  auto drawRow = [&](QPainter& p) {
    p.setFont(musicFont(4 * s));
    p.setPen(Qt::black);
    draw(p, 10, top + 3 * s, 38);            // treble clef on its G line
    draw(p, 70, top + s, '4');               // time signature 4/4: upper half of the staff
    draw(p, 70, top + 3 * s, '4');           // and lower half
    draw(p, 120, top, 35);                   // sharp on the top line
    draw(p, 145, top, 207);                  // and its notehead
    draw(p, 200, top + 2 * s, 98);           // flat on the middle line
    draw(p, 220, top + 2 * s, 207);          // and its notehead
    draw(p, 270, top + 3 * s, 250);          // half notehead
    draw(p, 320, top + 2 * s, 206);          // quarter rest
    draw(p, 370, top + 2 * s, 183);          // whole rest, placed at the middle line
    draw(p, 420, top + 5 * s, 95);           // ledger line below the staff
    draw(p, 420, top + 5 * s, 207);          // with a notehead on it (C4)
    draw(p, 470, top + 4 * s + s / 2, 107);  // dot in the space below the staff
    draw(p, 520, top + 4 * s, 153);          // thick stroke of a final barline, from the bottom line up
    draw(p, 565, top, 134);                  // an arpeggio with its arrow on top, segments one space apart
    for (int i = 1; i < 4; ++i) draw(p, 565, top + i * s, 103);
  };
  {
    QPainter p(&img);
    drawRow(p);
  }
  // Clef: from above the top line to below the bottom line.
  EXPECT_GT(inkIn(img, QRect(10, top - 3 * s / 2, 40, s / 2)), 0);
  EXPECT_GT(inkIn(img, QRect(10, top + 5 * s, 40, s / 2)), 0);
  EXPECT_EQ(inkIn(img, QRect(10, top - 3 * s, 60, s)), 0);
  // Time signature digits fill the two halves of the staff and nothing beyond.
  EXPECT_GT(inkIn(img, QRect(70, top + 2, 30, 2 * s - 4)), 100);
  EXPECT_GT(inkIn(img, QRect(70, top + 2 * s + 2, 30, 2 * s - 4)), 100);
  EXPECT_EQ(inkIn(img, QRect(70, top - s, 30, s - 2)), 0);
  EXPECT_EQ(inkIn(img, QRect(70, top + 4 * s + 2, 30, s)), 0);
  // Sharp: three spaces tall around its line; its notehead one space high around the line.
  EXPECT_GT(inkIn(img, QRect(120, top - 3 * s / 2, 16, s / 2)), 0);
  EXPECT_GT(inkIn(img, QRect(120, top + s, 16, s / 2)), 0);
  EXPECT_EQ(inkIn(img, QRect(115, top - 3 * s, 24, s)), 0);
  EXPECT_GT(inkIn(img, QRect(147, top - s / 3, 20, 2 * s / 3)), 150);
  EXPECT_EQ(inkIn(img, QRect(145, top - 2 * s, 30, s)), 0);
  EXPECT_EQ(inkIn(img, QRect(145, top + s, 30, s)), 0);
  // Flat: its stem rises well above its line, its bowl ends just below it.
  EXPECT_GT(inkIn(img, QRect(200, top, 14, s)), 0);
  EXPECT_EQ(inkIn(img, QRect(196, top + 3 * s, 20, s)), 0);
  EXPECT_GT(inkIn(img, QRect(222, top + 2 * s - s / 3, 20, 2 * s / 3)), 150);
  // Half notehead: ink on its rim, none far from its line.
  EXPECT_GT(inkIn(img, QRect(270, top + 3 * s - s / 2, 26, s)), 60);
  EXPECT_EQ(inkIn(img, QRect(270, top + s, 30, s)), 0);
  // Quarter rest spans the middle of the staff.
  EXPECT_GT(inkIn(img, QRect(320, top + s, 16, s / 2)), 0);
  EXPECT_GT(inkIn(img, QRect(320, top + 5 * s / 2, 16, s)), 0);
  // Whole rest hangs from the line one space above its place.
  EXPECT_GT(inkIn(img, QRect(372, top + s + 2, 12, s / 3)), 20);
  EXPECT_EQ(inkIn(img, QRect(366, top + 2 * s - s / 3, 24, s)), 0);
  // The ledger line reaches beyond both sides of the notehead on it.
  EXPECT_GT(inkIn(img, QRect(414, top + 5 * s - 1, 4, 2)), 0);
  EXPECT_GT(inkIn(img, QRect(446, top + 5 * s - 1, 4, 2)), 0);
  // Dot in its space.
  EXPECT_GT(inkIn(img, QRect(470, top + 4 * s + s / 2 - 3, 6, 6)), 10);
  // Thick stroke: half a space wide, four spaces tall from the bottom line up.
  EXPECT_GT(inkIn(img, QRect(521, top + 2, s / 2 - 2, 4 * s - 4)), (s / 2 - 2) * (4 * s - 4) * 9 / 10);
  EXPECT_EQ(inkIn(img, QRect(521 + s / 2 + 1, top, s, 4 * s)), 0);
  EXPECT_EQ(inkIn(img, QRect(521, top - s, s / 2, s - 2)), 0);

  // For looking at: the same row on a five-line staff with a final barline.
  QImage staff(img.size(), QImage::Format_RGB32);
  staff.fill(Qt::white);
  {
    QPainter p(&staff);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(5, top + i * s), QPointF(520, top + i * s));
    p.drawLine(QPointF(410, top + 5 * s), QPointF(450, top + 5 * s));
    p.drawLine(QPointF(512, top), QPointF(512, top + 4 * s));
    drawRow(p);
  }
  saveArtifact(staff, QStringLiteral("music-font-row.png"));
}

TEST(ChordChartFont, HoldsTwoHundredSixteenDistinctCharts) {
  registeredFamilies();
  QRawFont raw(kChartFile, 200);
  ASSERT_TRUE(raw.isValid());
  QSet<QByteArray> seen;
  double firstAdvance = 0;
  for (int code = 33; code < 33 + 216; ++code) {
    SCOPED_TRACE(code);
    const quint32 g = glyphOf(raw, symbol(code));
    ASSERT_NE(g, 0u);
    EXPECT_EQ(g, glyphOf(raw, QString(QChar(char16_t(code)))));
    const QPainterPath path = raw.pathForGlyph(g);
    ASSERT_FALSE(path.isEmpty());
    // A chart stands on the baseline, about an em high, and all charts share one
    // advance so that centring one over a notehead centres them all alike.
    const QRectF box = path.boundingRect();
    EXPECT_LE(box.bottom(), 1.0);
    EXPECT_GT(-box.top(), 0.6 * 200);
    EXPECT_LT(-box.top(), 1.2 * 200);
    const double advance = raw.advancesForGlyphIndexes(QList<quint32>{g})[0].x();
    if (code == 33) firstAdvance = advance;
    EXPECT_DOUBLE_EQ(advance, firstAdvance);
    QByteArray key;
    for (int i = 0; i < path.elementCount(); ++i) {
      const auto e = path.elementAt(i);
      key += QByteArray::number(std::lround(e.x * 10)) + ',' + QByteArray::number(std::lround(e.y * 10)) + ';';
    }
    EXPECT_FALSE(seen.contains(key)) << "two codes carry the same chart";
    seen.insert(key);
  }
  EXPECT_EQ(glyphOf(raw, symbol(33 + 216)), 0u);
}

// Draws every glyph of a font in a grid with its code under it, the baseline in red.
QImage glyphChart(const QString& face, const std::vector<int>& codes, const std::vector<QString>& labels, int em,
                  int cellW, int cellH, int baseY) {
  const int cols = 12;
  const int rows = int((codes.size() + cols - 1) / cols);
  QImage img(cols * cellW, rows * cellH, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont glyphFont(face);
  glyphFont.setPixelSize(em);
  QFont labelFont(QStringLiteral("Liberation Sans"));
  labelFont.setPixelSize(11);
  for (size_t i = 0; i < codes.size(); ++i) {
    const int x = int(i % cols) * cellW;
    const int y = int(i / cols) * cellH;
    p.setPen(QColor(220, 220, 220));
    p.drawRect(x, y, cellW - 1, cellH - 1);
    p.setPen(QColor(230, 80, 80));
    p.drawLine(x + 4, y + baseY, x + cellW - 5, y + baseY);
    p.setPen(QColor(80, 80, 255));
    p.drawLine(x + cellW / 3, y + baseY - 4, x + cellW / 3, y + baseY + 4);
    p.setPen(Qt::black);
    p.setFont(glyphFont);
    p.drawText(QPointF(x + cellW / 3, y + baseY), symbol(codes[i]));
    p.setFont(labelFont);
    p.drawText(QRect(x + 2, y + cellH - 28, cellW - 4, 26), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
               labels[i]);
  }
  return img;
}

TEST(Fonts, SavesChartsOfAllGlyphs) {
  registeredFamilies();
  std::vector<int> codes;
  std::vector<QString> labels;
  for (const TableRow& row : readTable(QStringLiteral(MUSIC_TABLE))) {
    codes.push_back(row.code);
    labels.push_back(QString::number(row.code) + ' ' + row.what.section(QStringLiteral(";"), 0, 0).left(24));
  }
  const QImage music = glyphChart(kMusicFace, codes, labels, 64, 110, 150, 78);
  saveArtifact(music, QStringLiteral("music-font-chart.png"));
  // The same at a larger size, a page of four rows at a time, for a closer look.
  for (size_t first = 0, page = 1; first < codes.size(); first += 48, ++page) {
    const size_t last = std::min(codes.size(), first + 48);
    const std::vector<int> pageCodes(codes.begin() + long(first), codes.begin() + long(last));
    const std::vector<QString> pageLabels(labels.begin() + long(first), labels.begin() + long(last));
    saveArtifact(glyphChart(kMusicFace, pageCodes, pageLabels, 120, 160, 260, 150),
                 QStringLiteral("music-font-chart-%1.png").arg(page));
  }

  static const char* roots[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  std::vector<QString> types;
  {
    QFile f(QStringLiteral(CHORD_TABLE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      if (line.isEmpty() || line.startsWith('#') || line.startsWith(QStringLiteral("offset"))) continue;
      types.push_back(line.section('\t', 1, 1));
    }
  }
  ASSERT_EQ(types.size(), 18u);
  codes.clear();
  labels.clear();
  for (int root = 0; root < 12; ++root)
    for (int t = 0; t < 18; ++t) {
      codes.push_back(33 + 18 * root + t);
      labels.push_back(QString::number(codes.back()) + ' ' + roots[root] + ' ' + types[size_t(t)]);
    }
  const QImage charts = glyphChart(kChartFace, codes, labels, 90, 110, 140, 100);
  saveArtifact(charts, QStringLiteral("chord-chart-chart.png"));
  // The charts of C and C sharp at a larger size.
  saveArtifact(glyphChart(kChartFace, std::vector<int>(codes.begin(), codes.begin() + 36),
                          std::vector<QString>(labels.begin(), labels.begin() + 36), 200, 250, 270, 230),
               QStringLiteral("chord-chart-chart-1.png"));
}

}  // namespace
