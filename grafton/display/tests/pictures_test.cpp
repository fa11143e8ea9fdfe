// Staff measures, keys and meters drawn into images at two resolutions and
// onto a PDF page read back with pdftoppm: staff lines where the measure
// puts them, ledger lines a space apart, a collapsed measure's count centred
// over its span, every key in four clefs and every meter form inside its
// frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display_support.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMeter.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawLine.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"

namespace pictures_test {

namespace {

// A fragment: a group holding a staff of a type with one measure (and a
// treble clef in it), each with display data.
struct Fragment {
  ECGroup* group;
  ECStaff* staff;
  ECMeasure* measure;
  DCsvMeasure* data;
  Fragment(int type, int lines, CPoint at, int width, int groupData = 1) {
    RegisterDisplayData();
    group = new ECGroup;
    group->Ref();
    if (groupData) group->GetData(2, 1);
    staff = new ECStaff((unsigned char)type);
    measure = new ECMeasure;
    ECClef* clef = new ECClef;
    clef->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    measure->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    measure->AddChild(clef, 1);
    clef->GetData(2, 1);
    group->AddChild(staff, 1);
    staff->AddChild(measure, 1);
    dynamic_cast<DCsvStaff*>(staff->GetData(2, 1))->SetNumberOfStaffLines((BYTE)lines);
    data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
    data->SetLedgersBetweenStaff(4);
    data->SetWidth(width);
    data->SetPosition(at.x, at.y, 0, 0);
  }
  // Children hold their parents: the tree is taken apart first.
  ~Fragment() {
    group->RemoveChildren(1);
    group->Unref(1);
  }
  MCRulerRuler* Ruler() { return dynamic_cast<DCsvGroup*>(group->GetData(2, 0))->GetRuler(); }
};

int Space() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Rows of a device column holding ink, joined into runs: one per drawn line.
std::vector<int> InkRuns(const QImage& img, int x, int top, int bottom) {
  std::vector<int> runs;
  bool inRun = false;
  for (int y = std::max(0, top); y <= std::min(img.height() - 1, bottom); ++y) {
    const bool ink = Inked(img, x, y);
    if (ink && !inRun) runs.push_back(y);
    inRun = ink;
  }
  return runs;
}

class PicturesTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    WriteProfile("\"Current Size\"=dword:ffffffe8\n");
  }
};

}  // namespace

TEST_F(PicturesTest, StaffLinesLedgerLinesAndACollapsedCount) {
  for (int dpi : {96, 300}) {
    TwipsSurface s(3 * dpi, 5 * dpi, dpi);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(&s.dc);
    const int h = Space();
    struct Staff {
      int type, lines, y, drawn;
    } staves[] = {
        {0, 5, -400, 5},
        {0, 1, -1600, 1},
        {1, 5, -2800, 10},
    };
    const std::string at = std::to_string(dpi) + " dpi";
    for (const Staff& st : staves) {
      Fragment f(st.type, st.lines, CPoint(300, st.y), 3000);
      EXPECT_EQ(1, f.data->Draw(&s.dc, CPoint(0, 0), 0, nullptr)) << at;
      const QImage& img = s.Image();
      const QRect area = s.ToDevice(CRect(300, st.y + h, 3300, st.y - 16 * h));
      const std::vector<int> runs = InkRuns(img, area.center().x(), area.top(), area.bottom());
      ASSERT_EQ((size_t)st.drawn, runs.size()) << at << " type " << st.type << " lines " << st.lines;
      // Each line on the device row of its y (within the pen's half width).
      for (int j = 0; j < st.drawn; ++j) {
        const int upper = j < st.lines || st.type != 1 ? j : -1;
        const int y = upper >= 0 ? st.y - upper * h : st.y + f.data->GetLeftHandOffset() - (j - st.lines) * h;
        POINT p = {0, y};
        s.dc.LPtoDP(&p, 1);
        EXPECT_NEAR(p.y, runs[j], 2) << at << " line " << j;
      }
      // Nothing beyond the measure's ends.
      const QRect left = s.ToDevice(CRect(0, st.y + h, 250, st.y - 16 * h));
      EXPECT_EQ(0, InkIn(img, left)) << at;
    }
    // Ledger lines of C6 above a treble staff: two, one space apart above
    // the top line, as wide as a notehead.
    Fragment f(0, 5, CPoint(300, -5600), 3000);
    CArray<MCLine, MCLine&> ledgers;
    MCTime zero;
    zero.SetTicks(0, MCTime::GlobalPPQ);
    f.data->GetLedgerLines(ledgers, 84, 0, zero);
    ASSERT_EQ(2, ledgers.GetSize()) << at;
    EXPECT_EQ(-5600 + h, ledgers[0].Top().y);
    EXPECT_EQ(-5600 + 2 * h, ledgers[1].Top().y);
    EXPECT_EQ(MCMusicFont::GetMusicFont()->GetNoteheadWidth(3), ledgers[1].Bottom().x);
    // Drawn at a note's x: two more runs of ink above the staff.
    f.data->Draw(&s.dc, CPoint(0, 0), 0, nullptr);
    DrawLine pen;
    for (INT_PTR i = 0; i < ledgers.GetSize(); ++i)
      pen.Draw(&s.dc, ledgers[i].Top() + CPoint(1500, 0), ledgers[i].Bottom() + CPoint(1500, 0),
               MCMusicFont::GetMusicFont()->GetBarlineWidth(3), 0, 0, 0);
    const QRect column = s.ToDevice(CRect(1500, -5600 + 3 * h, 1500 + ledgers[0].Bottom().x, -5600 - 5 * h));
    const std::vector<int> runs = InkRuns(s.Image(), column.center().x(), column.top(), column.bottom());
    ASSERT_EQ(7u, runs.size()) << at << ": two ledger lines and five staff lines";
    for (int i = 0; i < 2; ++i) {
      POINT p = {0, -5600 + (2 - i) * h};
      s.dc.LPtoDP(&p, 1);
      EXPECT_NEAR(p.y, runs[i], 2) << at << " ledger line " << i;
    }
    f.data->GetLedgerLines(ledgers, 57, 0, zero);  // A3: two below
    ASSERT_EQ(2, ledgers.GetSize());
    EXPECT_EQ(-5600 - 4 * h - 2 * h, ledgers[1].Top().y);
    s.Image().save(QString::fromStdString(ArtifactPath("display-staves-" + std::to_string(dpi) + "dpi.png")));
  }
}

TEST_F(PicturesTest, CollapsedMeasureCountCentred) {
  for (int dpi : {96, 300}) {
    TwipsSurface s(3 * dpi, 2 * dpi, dpi);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(&s.dc);
    const int h = Space();
    // Without the group's data there is no ruler: 256.
    Fragment bare(0, 5, CPoint(200, -900), 3600, 0);
    bare.data->SetCollapsedMeasure(1);
    EXPECT_EQ(256, bare.data->Draw(&s.dc, CPoint(0, 0), 0, nullptr));
    Fragment f(0, 5, CPoint(200, -900), 3600);
    f.data->SetCollapsedMeasure(1);
    MCRulerRuler* ruler = f.Ruler();
    ruler->SetWidth(3600, 0);
    ruler->SetPrologX(4, 800);
    ruler->SetCollapseCount(12);
    f.data->SetWidth(ruler->GetBarlineX());  // the column's width, as the layout gives it
    TwipsSurface t(4 * dpi, 2 * dpi, dpi);
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(&t.dc);
    ASSERT_EQ(1, f.data->Draw(&t.dc, CPoint(0, 0), 0, nullptr));
    const QImage& img = t.Image();
    img.save(QString::fromStdString(ArtifactPath("display-collapsed-" + std::to_string(dpi) + "dpi.png")));
    const int start = 200 + ruler->GetPrologX(4), bar = 200 + ruler->GetBarlineX();
    ASSERT_GT(bar, start);
    // The count: ink above the staff's middle, centred over the span.
    QRect digits;
    const QRect above = t.ToDevice(CRect(start, -900 + 3 * h, bar, -900 - h / 2));
    for (int y = above.top(); y <= above.bottom(); ++y)
      for (int x = above.left(); x <= above.right(); ++x)
        if (img.rect().contains(x, y) && Inked(img, x, y) && !InkRuns(img, x, y, y).empty())
          digits |= QRect(x, y, 1, 1);
    const QRect span = t.ToDevice(CRect(start, 0, bar, -10));
    ASSERT_FALSE(digits.isNull());
    EXPECT_NEAR(span.center().x(), digits.center().x(), dpi / 40 + 2) << dpi;
    // The bar: h thick on the middle line, half the span long, centred.
    // A row inside the bar but off the middle staff line.
    const QRect barBox = t.ToDevice(CRect(start, -900 - 2 * h + h / 3, bar, -900 - 2 * h + h / 3 - 10));
    const int barRow = barBox.top();
    int left = -1, right = -1;
    for (int x = barBox.left(); x <= barBox.right(); ++x)
      if (Inked(img, x, barRow)) {
        if (left < 0) left = x;
        right = x;
      }
    ASSERT_GE(left, 0);
    EXPECT_NEAR(span.width() / 2, right - left, dpi / 20 + 3) << dpi;
    EXPECT_NEAR(span.center().x(), (left + right) / 2, dpi / 40 + 2) << dpi;
  }
}

namespace {

struct Drawn {
  std::string name;
  CRect frame;
  int empty;
};

// Every key (balance -7 to 7) on a staff in treble, bass, alto and tenor
// clef, then every meter form; frames in logical units.
std::vector<Drawn> DrawKeysAndMeters(CDC* dc, std::vector<ECMeter*>& meters) {
  std::vector<Drawn> drawn;
  const int h = Space();
  const BYTE clefs[] = {0, 3, 7, 6};
  for (int row = 0; row < 4; ++row) {
    const int y = -(600 + row * 9 * h);
    for (int balance = -7; balance <= 7; ++balance) {
      DCsvKey key;
      key.SetClef(clefs[row]);
      key.SetKey(balance, 0);
      const int x = 200 + (balance + 7) * 8 * h;
      key.SetPosition(x, y, 0, 0);
      EXPECT_EQ(1, key.Draw(dc, CPoint(0, 0), 0, nullptr));
      CRect f;
      key.GetFrame(0, &f, 0, 0, 0);
      f.NormalizeRect();
      drawn.push_back({"clef " + std::to_string(clefs[row]) + " key " + std::to_string(balance), f, balance == 0});
    }
  }
  RegisterDisplayData();
  struct Form {
    const char* name;
    int num, den, type;
    std::vector<BYTE> groups, dens;
    int override;
  } forms[] = {
      {"6/8", 6, 8, 2, {}, {}, 0},
      {"12/8", 12, 8, 2, {}, {}, 0},
      {"common", 4, 4, 0, {}, {}, 0},
      {"cut", 2, 2, 1, {}, {}, 0},
      {"3/4 over 4/4", 4, 4, 2, {}, {}, 1},
      {"3+2+2/8", 0, 0, 6, {3, 2, 2}, {8}, 0},
      {"3/8+2/8", 0, 0, 6, {3, 2}, {8, 8}, 0},
  };
  const int y = -(600 + 4 * 9 * h);
  int x = 200;
  for (const Form& form : forms) {
    ECMeter* meter = form.groups.empty() ? new ECMeter((BYTE)form.num, (BYTE)form.den, (BYTE)form.type) : new ECMeter;
    meter->Ref();
    meters.push_back(meter);
    if (!form.groups.empty()) {
      CByteArray n, d;
      for (BYTE b : form.groups) n.Add(b);
      for (BYTE b : form.dens) d.Add(b);
      EXPECT_EQ(1, meter->SetMeter(n, d, 0)) << form.name;
    }
    auto* data = dynamic_cast<DCsvMeter*>(meter->GetData(2, 1));
    if (form.override) {
      data->SetDisplayOverride(1);
      data->SetMeter(3, 4);
    }
    data->SetPosition(x, y, 0, 0);
    EXPECT_EQ(1, data->Draw(dc, CPoint(0, 0), 0, nullptr)) << form.name;
    data->UpdateFrame(dc, 0);
    CRect f;
    data->GetFrame(0, &f, 0, 0, 0);
    f.NormalizeRect();
    drawn.push_back({form.name, f, 0});
    x += f.Width() + 4 * h;
  }
  return drawn;
}

// Ink inside every frame (none for C major); none outside them.
// slack: pixels a glyph's ink may pass its frame (a meter's digits count
// as two spaces high whatever their ink; a PDF rasteriser's glyphs differ a
// little from the screen's).
void CheckFrames(const QImage& img, const std::vector<QRect>& frames, const std::vector<Drawn>& drawn,
                 const std::string& what, int slack) {
  QImage rest = img;
  for (size_t i = 0; i < drawn.size(); ++i) {
    const int ink = InkIn(img, frames[i].adjusted(-2, -2, 2, 2));
    if (drawn[i].empty)
      EXPECT_EQ(0, ink) << what << " " << drawn[i].name;
    else
      EXPECT_GT(ink, 0) << what << " " << drawn[i].name;
    const QRect r = frames[i].adjusted(-slack, -slack, slack, slack) & rest.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) rest.setPixel(x, y, qRgb(255, 255, 255));
  }
  EXPECT_EQ(0, InkIn(rest, rest.rect())) << what << ": ink outside the frames";
}

}  // namespace

TEST_F(PicturesTest, EveryKeyAndMeterIntoAnImage) {
  for (int dpi : {96, 300}) {
    TwipsSurface s(11 * dpi, 6 * dpi, dpi);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(&s.dc);
    std::vector<ECMeter*> meters;
    const std::vector<Drawn> drawn = DrawKeysAndMeters(&s.dc, meters);
    std::vector<QRect> frames;
    for (const Drawn& d : drawn) frames.push_back(s.ToDevice(d.frame));
    const QImage& img = s.Image();
    img.save(QString::fromStdString(ArtifactPath("display-keys-meters-" + std::to_string(dpi) + "dpi.png")));
    CheckFrames(img, frames, drawn, std::to_string(dpi) + " dpi", dpi < 150 ? 3 : 6);
    for (ECMeter* m : meters) m->Unref(1);
    // The same with the staves under them, to look at.
    const int h = Space();
    for (int row = 0; row < 5; ++row) {
      Fragment staff(0, 5, CPoint(100, -(600 + row * 9 * h)), 15 * 8 * h + 200);
      staff.data->Draw(&s.dc, CPoint(0, 0), 0, nullptr);
    }
    s.Image().save(QString::fromStdString(ArtifactPath("display-keys-on-staves-" + std::to_string(dpi) + "dpi.png")));
  }
}

TEST_F(PicturesTest, EveryKeyAndMeterOnAPdfPage) {
  const int resolution = 150;
  std::vector<ECMeter*> meters;
  std::vector<Drawn> drawn;
  const QImage page = PrintAndReadPdfPage("display-keys-meters-pdf", DMPAPER_A4, true, resolution, [&](CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    MCMusicFont* font = MCMusicFont::GetMusicFont();
    font->SetExtentDirty(1, 4);
    font->UpdateFontMetrics(dc);
    drawn = DrawKeysAndMeters(dc, meters);
  });
  for (ECMeter* m : meters) m->Unref(1);
  ASSERT_FALSE(page.isNull());
  std::vector<QRect> frames;
  for (const Drawn& d : drawn) {
    frames.push_back(PagePixels(d.frame, resolution));
  }
  CheckFrames(page.convertToFormat(QImage::Format_RGB32), frames, drawn, "pdf", 6);
}

}  // namespace pictures_test
