// The tools' own cursors as the window shows them, the view's duration
// function and the automatic notation stand-in's spelling.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CRegionCursor.h"
#include "grafton/ToolCursors.h"
#include "tool_support.h"

using namespace tooltest;

// Once a tool is made, 13603 to 13609 load under their ids and show as
// 32 x 32 pictures of their own with their hot spots; saved side by side.
TEST_F(ToolTest, TheToolCursorsAreDrawnAndRegisteredUnderTheirIds) {
  MakeScore(1, 2);
  Show();
  Use(new CRegionCursor(view));  // the first tool registers them
  QWidget* client = PfClientWidget(view->m_hWnd);
  ASSERT_NE(client, nullptr);
  QMouseEvent over(QEvent::MouseMove, QPointF(50, 50), client->mapToGlobal(QPointF(50, 50)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(client, &over);
  PfUiProcessPending();
  struct Case {
    UINT id;
    QPoint hot;
  } cases[] = {{13603, {16, 16}}, {13604, {1, 1}},   {13605, {4, 27}}, {13606, {16, 16}},
               {13607, {16, 16}}, {13608, {16, 16}}, {13609, {16, 16}}};
  QImage sheet(7 * 80, 80, QImage::Format_ARGB32);
  sheet.fill(QColor(200, 200, 200));
  QPainter paint(&sheet);
  std::vector<QImage> pictures;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].id);
    const HCURSOR cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(cases[i].id));
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(cursor, LoadToolCursor(cases[i].id));
    ::SetCursor(cursor);
    const QCursor shown = client->cursor();
    EXPECT_EQ(Qt::BitmapCursor, shown.shape());
    EXPECT_EQ(cases[i].hot, shown.hotSpot());
    const QImage picture = shown.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(QSize(32, 32), picture.size());
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) drawn += qAlpha(picture.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 30);
    EXPECT_EQ(0, qAlpha(picture.pixel(31, 31))) << "the corner is see-through";
    for (const QImage& other : pictures) EXPECT_NE(other, picture) << "each tool's own picture";
    pictures.push_back(picture);
    paint.drawImage(QRect(8 + (int)i * 80, 8, 64, 64), picture);
  }
  paint.end();
  sheet.save(QString::fromStdString(ArtifactPath("tool-cursors.png")));
  EXPECT_EQ(nullptr, LoadToolCursor(13602));
}

// The performed length: whole beats stay, the last part (or the last beat)
// is scaled by the gate; at 480 to the quarter and 95 %: 456, 708, 936.
TEST(DurFunc, ScalesTheLastBeatByTheGate) {
  const LONG ppq = MCTime::GlobalPPQ;
  MCTime::SetGlobalPPQ(480);
  const int gate = CGrafton::s_nDurFuncGate;
  struct Case {
    int gate, ticks, performed;
  } cases[] = {{95, 480, 456}, {95, 720, 708},    {95, 960, 936}, {95, 30, 28},
               {50, 480, 240}, {100, 1000, 1000}, {95, 0, 0}};
  for (const Case& c : cases) {
    CGrafton::s_nDurFuncGate = c.gate;
    MCTime written;
    written.SetTicks(c.ticks, 480);
    EXPECT_EQ(c.performed, CGrafton::DurFunc(&written, nullptr).GetTicks(480)) << c.gate << " " << c.ticks;
  }
  EXPECT_EQ(0, CGrafton::DurFunc(nullptr, nullptr).GetTicks(480));
  CGrafton::s_nDurFuncGate = gate;
  MCTime::SetGlobalPPQ(ppq);
}

// The stand-in spells white keys natural and black keys by the key's side.
TEST(AutoNote, SpellsInTheKeyAndKeepsTheVoiceHint) {
  CAutoNote notes;
  ECKey sharps(2, 0, 0), flats(0, 3, 0);
  struct Case {
    int pitch;
    ECKey* key;
    int degree;
    int accidental;
  } cases[] = {{61, &sharps, 0, 1}, {61, &flats, 1, -1}, {61, nullptr, 0, 1}, {60, &flats, 0, 0}, {70, &flats, 6, -1}};
  for (const Case& c : cases) {
    MCPitch spelled;
    notes.SetPitchFromKey((unsigned char)c.pitch, spelled, c.key);
    EXPECT_EQ(c.degree, spelled.GetDegree()) << c.pitch;
    EXPECT_EQ(c.accidental, spelled.GetAccidental()) << c.pitch;
  }
  notes.SetVoiceHint(5);
  EXPECT_EQ(5u, notes.GetVoiceHint());
}
