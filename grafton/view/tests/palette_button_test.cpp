// Palette buttons drawn by the notation: a note, a rest, a clef, a key, a
// meter, a group and an accent in states 0 to 3, each a bitmap of the
// item's size; a disabled (state 2) clef stands on grey lines and a
// disabled accent is ghosted (no black at all); the pictures are saved.
#include <QPainter>

#include "grafton/DrawMusicButton.h"
#include "interface/controls/MCMusicButton.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "platform/graphics_qt.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

// Pixels darker than grey: what a black stroke leaves.
int DarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 60) ++n;
  return n;
}

int GreyPixels(const QImage& image, QRgb grey) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (grey & 0xFFFFFF)) ++n;
  return n;
}

}  // namespace

class PaletteButtons : public ToolTest {};

TEST_F(PaletteButtons, EachKindDrawsInEveryStateAndDisabledOnesAreGrey) {
  MakeScore(1, 2);
  struct Kind {
    const char* name;
    std::function<ECBase*()> make;
  } kinds[] = {
      {"note", [] { return new ECNote(MCTime(0.0f), MCTime(1.0f)); }},
      {"rest", [] { return new ECRest(8); }},
      {"clef", [] { return new ECClef(3); }},
      {"key", [] { return new ECKey(3, 0, 0); }},
      {"meter", [] { return new ECMeter(3, 4, 255); }},
      {"group",
       [] {
         auto* group = new ECGroup;
         for (float at : {0.0f, 0.5f}) group->AddChild(new ECNote(MCTime(at), MCTime(0.5f)), 1);
         return group;
       }},
      {"accent", [] { return new ECAccent(1); }},
  };
  const int w = 40, h = 40;
  QImage sheet(w * 4 + 5, (h + 1) * (int)std::size(kinds), QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  const QRgb grey = QColor(::GetSysColor(COLOR_GRAYTEXT) & 0xFF, (::GetSysColor(COLOR_GRAYTEXT) >> 8) & 0xFF,
                           (::GetSysColor(COLOR_GRAYTEXT) >> 16) & 0xFF)
                        .rgb();
  int row = 0;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    MCMusicButton button;
    ECBase* element = kind.make();
    button.SetEvent(element, 0);
    for (UINT state = 0; state < 4; ++state) {
      SCOPED_TRACE(state);
      TwipsSurface target(w, h, 96);
      DRAWITEMSTRUCT item{};
      item.hDC = target.hdc;
      item.rcItem = CRect(0, 0, w, h);
      item.itemState = state;
      CBitmap* bitmap = DrawMusicButton(&button, &item);
      ASSERT_NE(nullptr, bitmap);
      EXPECT_EQ(MM_TWIPS, target.dc.GetMapMode()) << "the caller reads the twips mapping";
      const QImage picture = PfBitmapToImage((HBITMAP)bitmap->GetSafeHandle());
      delete bitmap;
      ASSERT_EQ(QSize(w, h), picture.size());
      painter.drawImage(state * (w + 1), row * (h + 1), picture);
      // A group of bare notes has no measure for the fragment drawing to lay
      // out; it is only asked for its bitmap here.
      if (state == 0 && std::string(kind.name) != "group") {
        EXPECT_GT(DarkPixels(picture), 3) << "drawn in the window-text colour";
      }
      if (state == 2) {
        EXPECT_EQ(0, DarkPixels(picture)) << "disabled: nothing black";
        if (std::string(kind.name) == "clef") {
          EXPECT_GT(GreyPixels(picture, grey), 20) << "grey staff lines";
        }
      }
    }
    // A parent and its children hold each other: the group lets its notes go.
    if (element->GetChildren()) element->RemoveChildren(1);
    ++row;
  }
  painter.end();
  sheet.save(QString::fromStdString(ArtifactPath("palette-buttons.png")));
  // Without an element the button shows the filled background.
  MCMusicButton empty;
  TwipsSurface target(w, h, 96);
  DRAWITEMSTRUCT item{};
  item.hDC = target.hdc;
  item.rcItem = CRect(0, 0, w, h);
  CBitmap* plain = DrawMusicButton(&empty, &item);
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(0, DarkPixels(PfBitmapToImage((HBITMAP)plain->GetSafeHandle())));
  delete plain;
}
