// The paginator's full pass on a score from the element model, its fitting
// cases, the clamps of its inputs, and the zoom worker beside edits, paints
// and paginations on the interface thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include "conductor_support.h"
#include "display_support.h"
#include "grafton/ACDraw.h"
#include "grafton/ACsvBase.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMirror.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvText.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCRuler.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/states/SCBase.h"
#include "platform/gdi.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"

namespace {

// A score of staves and 4/4 measures with display data, the view, the range
// record and the paginator; progress codes seen by the performance.
class PaginateTest : public ConductorTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/paginate-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileSetRegistryKey("Suite");
    PfProfileSetAppName("PaginateTests");
    PfProfileTestReset();
    WriteNotation("");
    MCLayoutMgr::LoadPreferences();
    ConductorTest::SetUp();
    RegisterDisplayData();
    perf->AddStateHandler(&PaginateTest::OnStatus, this);
    view.SetPerformance(perf);
    paginator.Attach(&view);
    paginator.SetNotateInfo(&info, &dirty);
    // What the view does when it is shown: the request and the collector
    // take what the edits give them.
    info.SetWindowVisible(1);
    dirty.Enable(1);
  }
  void TearDown() override {
    ConductorTest::TearDown();
    PfProfileTestReset();
    ::unsetenv("PF_PROFILE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    MCLayoutMgr::LoadPreferences();  // the defaults again
  }
  static int OnStatus(ECBase*, int, void* data, void* user) {
    auto* self = static_cast<PaginateTest*>(user);
    if (auto* s = dynamic_cast<SCStatus*>(static_cast<SCBase*>(data))) {
      self->statuses.push_back(s->GetCode());
      if (s->GetCode() == 1801 && self->nested == 0) self->nested = self->paginator.BeginPaginate(1);
    }
    return 0;
  }
  // The fitting is tested on systems of the layout's number of measures,
  // four to a page with four spaces above and below each staff, below a
  // first-system indent of 1.75 inches.
  void WriteNotation(const std::string& lines) {
    const std::string text =
        "[HKEY_CURRENT_USER\\Software\\Suite\\PaginateTests\\Settings\\Notation]\n"
        "\"FillLines\"=dword:00000000\n\"SystemsPerPage\"=dword:00000004\n"
        "\"StaffLedgerAbove\"=dword:00000004\n\"StaffLedgerBelow\"=dword:00000004\n" +
        lines +
        "\n[HKEY_CURRENT_USER\\Software\\Suite\\PaginateTests\\PlugIns\\Views\\Music Score]\n"
        "\"IndentY\"=\"1.75\"\n";
    ASSERT_TRUE(PfProfileTestWriteFile((m_folder + "/PaginateTests.reg").c_str(), text.c_str()));
  }
  // Measures of 4/4 on staves with their display data, as the view's first
  // update makes it.
  void MakeScore(int staves, int measures) {
    Build(staves, 4.0f * measures);
    ECMeter* meter = new ECMeter(4, 4, 255);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
  }
  // A score, then a full first pass as the view asks for it.
  void Score(int staves, int measures) {
    MakeScore(staves, measures);
    ASSERT_EQ(measures, Staff0()->GetMaxMeasureNumber());
    Pass();
    layout = paginator.GetCurrentLayout();
    ASSERT_NE(layout, nullptr);
  }
  // A full pass as the view runs it, measuring on its 96 dpi screen.
  int Pass() {
    info.SetPaginateRange(0);
    ECPerformanceLock lock(perf);  // as command batches hold it
    paginator.Prepare(&screen.dc);
    return paginator.BeginPaginate(1);
  }
  DCsvConductorMeasure* Data(int number) {
    return dynamic_cast<DCsvConductorMeasure*>(Staff0()->GetMeasure(0, number)->GetData(2, 1));
  }
  int Right(int page) { return layout->GetPageRect(page, -1, -1).right + layout->GetMarginOffsets(page).right; }
  int PageOf(DCsvConductorMeasure* d) {
    int index = -1;
    CPoint pt = d->GetPosition(0, 0, 0, 0);
    layout->GetPage(pt, &index);
    return index;
  }

  std::string m_folder;
  TwipsSurface screen{16, 16, 96};
  CGrafton view;
  CNotateInfo info;
  DirtyRect dirty;
  CPaginate paginator;
  MCLayout* layout = nullptr;
  std::vector<int> statuses;
  int nested = 0;  // what a pass started from a progress handler returned
};

}  // namespace

// 24 measures of two staves on the default page layout: lines fill the page
// width exactly, systems stack down the page, numbers follow the offset.
TEST_F(PaginateTest, FullPassFillsEveryLineToTheMargin) {
  Score(2, 24);
  ASSERT_GE(layout->GetNumberOfVirtualPages(), 1);
  std::map<std::pair<int, int>, std::vector<int>> lines;  // (page, y) -> measures
  for (int n = 1; n <= 24; ++n) {
    DCsvConductorMeasure* d = Data(n);
    ASSERT_NE(d, nullptr);
    EXPECT_GT(d->GetWidth(), 0);
    lines[{PageOf(d), d->GetY(0, 0, 0, 0)}].push_back(n);
  }
  int systems = 0;
  for (auto& [key, measures] : lines) {
    ++systems;
    for (size_t i = 1; i < measures.size(); ++i)  // measures abut
      EXPECT_EQ(Data(measures[i - 1])->GetEndPosition().x, Data(measures[i])->GetX(0, 0, 0, 0));
    EXPECT_EQ(Right(key.first), Data(measures.back())->GetEndPosition().x) << "line ending at " << measures.back();
    EXPECT_EQ(1, Data(measures.front())->IsHeadOfSystem());
  }
  EXPECT_GE(systems, 2);
  // Progress: begin, a step a system, end.
  ASSERT_GE(statuses.size(), 3u);
  EXPECT_EQ(1801, statuses.front());
  EXPECT_EQ(1804, statuses.back());
  EXPECT_EQ(systems, (int)std::count(statuses.begin(), statuses.end(), 1803));

  layout->SetMeasureOffset(2);
  paginator.UpdateMeasureNumbers();
  EXPECT_EQ(-1, Data(1)->GetMeasureIndex());
  EXPECT_EQ(-1, Data(2)->GetMeasureIndex());
  EXPECT_EQ(1, Data(3)->GetMeasureIndex());
  EXPECT_EQ(22, Data(24)->GetMeasureIndex());
  // A pass started inside a pass is refused; one while notating does nothing.
  EXPECT_EQ(3, nested);
  info.SetAutoNotating(1);
  EXPECT_EQ(2, paginator.BeginPaginate(1));
  info.SetAutoNotating(0);
  // Range 4 without a collector: no reflow, no progress.
  paginator.SetDirtyRect(nullptr);
  info.SetPaginateRange(4);
  const int x = Data(5)->GetX(0, 0, 0, 0);
  statuses.clear();
  EXPECT_EQ(1, paginator.BeginPaginate(1));
  EXPECT_TRUE(statuses.empty());
  EXPECT_EQ(x, Data(5)->GetX(0, 0, 0, 0));
}

// The fitting of one system, case by case, with the widths the measures'
// rulers give at levels 0, 1 and 6: widened with the last taking the
// remainder; compressed to level 1; losing last measures until it fits; an
// override force-compressed and never broken; one measure wider than the
// line. Every kept line starts at the current point and ends at the margin.
TEST_F(PaginateTest, FittingCases) {
  Score(1, 12);
  // Widths of measures 1-5 at each level (measure 1 carries the prolog).
  int w[6][7] = {};
  for (int n = 1; n <= 5; ++n)
    for (int level = 0; level <= 6; ++level) {
      Data(n)->GetRuler()->SetOptimumWidth(level);
      w[n][level] = Data(n)->GetWidth();
    }
  auto sum = [&](int count, int level) {
    int total = 0;
    for (int n = 1; n <= count; ++n) total += w[n][level];
    return total;
  };
  ASSERT_GT(sum(3, 0), sum(3, 1) + 1);
  ASSERT_GT(sum(4, 1), sum(3, 1) + 1);
  ASSERT_GT(w[1][6], 0);
  struct Case {
    const char* name;
    int count, room, override, kept, result, level;  // level -1: forced, any
  };
  const Case cases[] = {
      {"widened", 3, sum(3, 0) + 501, 0, 3, 1, 0},
      {"compressed to level 1", 3, sum(3, 1) + 1, 0, 3, 1, 1},
      {"loses last measures", 5, sum(3, 1) + 1, 0, 3, 0, 1},
      {"override compressed", 5, sum(5, 6) * 4 / 5, 1, 5, 1, -1},
      {"one measure too wide", 1, w[1][6] * 3 / 4, 0, 1, 1, -1},
  };
  const int right = Right(0);
  auto startLine = [&](int count, int room) {
    layout->GetPage(0, 0)->GetSystem(0, 0)->SetNumberOfMeasures(count, 0);
    MCTime zero = MCTime::TimeZero();
    paginator.SetupStartAndRange(zero, 0, 0);  // page 0, system 0, measure 1
    paginator.SetCurrentPoint(CPoint(right - room, -1000));
    return paginator.GetNextSystem(1);
  };
  auto lineEnd = [&](int kept, int room) {
    int x = right - room;
    for (int i = 1; i <= kept; ++i) {
      EXPECT_EQ(x, Data(i)->GetX(0, 0, 0, 0)) << "measure " << i;
      EXPECT_GT(Data(i)->GetWidth(), 0) << "measure " << i;
      x += Data(i)->GetWidth();
    }
    return x;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(1, startLine(c.count, c.room));
    POSITION next = nullptr;
    EXPECT_EQ(c.result, paginator.CompressOrExpandSystem(next, c.override, 2));
    EXPECT_EQ(c.kept, paginator.GetLineCount(paginator.GetSystemList()));
    EXPECT_EQ(Staff0()->GetMeasure(0, c.kept + 1), next ? Staff0()->GetChildren()->GetAt(next) : nullptr);
    if (c.result == 0) continue;  // the caller fits the shorter line again
    if (c.level >= 0) {
      EXPECT_EQ(c.level, Data(1)->GetRuler()->GetStress());
      // The extra is shared alike: measures 2 and 3 grow by the same.
      EXPECT_NEAR(Data(2)->GetWidth() - w[2][c.level], Data(3)->GetWidth() - w[3][c.level], 1);
    }
    EXPECT_EQ(right, lineEnd(c.kept, c.room));
  }

  // Force compression of wide measures by a large excess: width times excess
  // passes 32 bits, the cut stays proportional.
  ASSERT_EQ(1, startLine(4, 9000));
  for (int i = 1; i <= 4; ++i) Data(i)->SetWidth(30000, 0, 1);
  const int total = paginator.GetSystemWidth(paginator.GetSystemList());
  ASSERT_GT(total, 100000);
  paginator.ForceCompressSystem(paginator.GetSystemList(), right, total - 9000);
  EXPECT_EQ(right, lineEnd(4, 9000));
  EXPECT_LE(std::abs(Data(1)->GetWidth() - 9000 / 4), 60);
}

// An extracted part (multi-measure rests, one staff shown): four empty
// measures fold into one showing 4 where the first stood; an empty measure
// opening with a key change starts a run of its own.
TEST_F(PaginateTest, ExtractionFoldsEmptyRuns) {
  Score(1, 8);
  ECMeasure* fifth = Staff0()->GetMeasure(1, 5);
  ECKey* key = new ECKey(2, 0, 0);
  key->SetTime(fifth->GetTime());
  MCVoiceTrack word(0, 1);
  key->SetVoiceTrack(&word);
  fifth->AddChild(key, 1);
  auto* keyData = dynamic_cast<DCsvBase*>(key->GetData(2, 1));
  ASSERT_NE(keyData, nullptr);
  dynamic_cast<DCsvKey*>(keyData)->SetKey(2, 0);  // D major
  keyData->UpdateFrame(nullptr, 0);               // as the frame action does
  auto* staff = dynamic_cast<DCsvMeasure*>(fifth->GetData(2, 1));
  staff->GetRuler()->UpdateRuler(key, 0, 0);  // as the ruler feeding does
  ASSERT_EQ(1, staff->GetRuler()->IsKeyInProlog());

  layout->SetMultiRests(1);
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  ASSERT_EQ(1, layout->IsExtracting());
  for (int head : {4, 8}) {
    SCOPED_TRACE(head);
    MCRulerRuler* ruler = Data(head)->GetRuler();
    EXPECT_EQ(1, ruler->IsCollapsedHead());
    EXPECT_EQ(4, ruler->GetCollapseCount());
    for (int n = head - 3; n < head; ++n) {
      EXPECT_EQ(1, Data(n)->GetRuler()->IsCollapsed());
      EXPECT_EQ(0, Data(n)->GetRuler()->IsCollapsedHead());
      EXPECT_EQ(Data(head)->GetPosition(0, 0, 0, 0), Data(n)->GetPosition(0, 0, 0, 0));
    }
  }
  EXPECT_LT(Data(4)->GetX(0, 0, 0, 0), Data(8)->GetX(0, 0, 0, 0));
}

// The barlines of a first layout: one at the end of every measure, double
// before a key change, final at the end; a later full pass adds none.
TEST_F(PaginateTest, BarlinesOfAFirstLayout) {
  MakeScore(1, 8);
  ECMeasure* fifth = Staff0()->GetMeasure(1, 5);
  ECKey* key = new ECKey(2, 0, 0);
  key->SetTime(fifth->GetTime());
  MCVoiceTrack word(0, 1);
  key->SetVoiceTrack(&word);
  fifth->AddChild(key, 1);
  auto* keyData = dynamic_cast<DCsvKey*>(key->GetData(2, 1));
  keyData->SetKey(2, 0);
  keyData->UpdateFrame(nullptr, 0);
  ASSERT_EQ(1, Pass());
  for (int n = 1; n <= 8; ++n) {
    std::vector<int> types;
    CTypedPtrList<MCEventList, ECBase*>* children = Staff0()->GetMeasure(0, n)->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (auto* b = dynamic_cast<ECBarline*>(children->GetNext(pos)))
        if (b->GetBarlinePos() == 1) types.push_back(b->GetBarlineType());  // not a system's start
    EXPECT_EQ(std::vector<int>{n == 4 ? 1 : n == 8 ? 3 : 0}, types) << "measure " << n;
  }
  // A second full pass adds none.
  layout = paginator.GetCurrentLayout();
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  int barlines = 0;
  CTypedPtrList<MCEventList, ECBase*>* third = Staff0()->GetMeasure(0, 3)->GetChildren();
  for (POSITION pos = third->GetHeadPosition(); pos;) {
    auto* b = dynamic_cast<ECBarline*>(third->GetNext(pos));
    barlines += b && b->GetBarlinePos() == 1;
  }
  EXPECT_EQ(1, barlines);
}

// Braces and brackets at the start of every system by group type, with the
// x of the table (w the symbol's frame width), and a system barline there;
// a later full pass replaces them, never doubles them.
TEST_F(PaginateTest, GroupsAtEverySystemStart) {
  MakeScore(4, 12);
  int bracket = 0, brace = 0;  // group types 0 and 1
  ASSERT_EQ(1, Staff0()->GetGroup().GroupTracks(1, 2, 0, bracket));
  ASSERT_EQ(1, Staff0()->GetGroup().GroupTracks(3, 4, 1, brace));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    if (pass) layout->SetPaginate(0);
    ASSERT_EQ(1, Pass());
    layout = paginator.GetCurrentLayout();
    int heads = 0;
    for (int n = 1; n <= 12; ++n) {
      std::map<int, int> bracs;  // brac type -> x
      int systemBarlines = 0;
      CTypedPtrList<MCEventList, ECBase*>* children = Staff0()->GetMeasure(0, n)->GetChildren();
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
        ECBase* child = children->GetNext(pos);
        if (auto* b = dynamic_cast<ECBrac*>(child)) {
          auto* data = dynamic_cast<DCsvBase*>(b->GetData(2, 0));
          ASSERT_NE(data, nullptr);
          CRect frame;
          data->GetFrame(0, &frame, 0, 0, 0);
          const int w = std::abs(frame.Width());
          EXPECT_GT(w, 0);
          bracs[b->GetBracType()] = data->GetPosition(0, 0, 0, 0).x;
          EXPECT_EQ(b->GetBracType() == 1 ? -w / 2 : -w, data->GetPosition(0, 0, 0, 0).x);
        }
        if (auto* b = dynamic_cast<ECBarline*>(child))
          systemBarlines += b->GetBarlinePos() == 0 && b->GetBarlineType() == 4;
      }
      if (!Data(n)->IsHeadOfSystem()) {
        EXPECT_TRUE(bracs.empty()) << n;
        continue;
      }
      ++heads;
      EXPECT_EQ(2u, bracs.size()) << n;  // element types 1 (group type 0) and 0 (group type 1)
      EXPECT_EQ(1, bracs.count(1)) << n;
      EXPECT_EQ(1, bracs.count(0)) << n;
      EXPECT_EQ(1, systemBarlines) << n;
    }
    EXPECT_GE(heads, 2);
  }
  // Page 1 on a 96 dpi screen: the bracket and the brace stand left of
  // each system's first measure.
  const CRect paper = layout->GetPageRect(0, -1, -1);
  TwipsSurface surface(816, 1056, 96, 100,
                       QPoint(-paper.left * 96 / 1440, std::max(paper.top, paper.bottom) * 96 / 1440));
  ACDraw draw;
  draw.SetDC(&surface.dc);
  draw.SetConductor(conductor);
  draw.Apply(conductor);
  const QImage& image = surface.Image();
  image.save(QString::fromStdString(ArtifactPath("paginate-groups.png")));
  for (int n = 1; n <= 12; ++n) {
    if (!Data(n)->IsHeadOfSystem() || PageOf(Data(n)) != 0) {
      continue;
    }
    const QRect first = surface.ToDevice(CRect(Data(n)->GetX(0, 0, 0, 0), Data(n)->GetY(0, 0, 0, 0),
                                               Data(n)->GetX(0, 0, 0, 0) + 600, Data(n)->GetY(0, 0, 0, 0) - 600));
    EXPECT_GT(InkIn(image, QRect(first.left() - 20, first.top(), 18, 200)), 20) << "left of measure " << n;
  }
}

// Meter copies: the first measure and measure 9, where the meter changes,
// show the meter in force as their prolog meter, one copy a staff; a later
// full pass takes them away and makes them again, never doubling them.
TEST_F(PaginateTest, MeterMirrorsWhereTheMeterChanges) {
  MakeScore(2, 12);
  ECMeter* three = new ECMeter(3, 4, 255);
  three->SetTime(Staff0()->GetMeasure(0, 9)->GetTime());
  Staff0()->GetMeterEnv()->AddChild(three, 1);
  ASSERT_EQ(1, Pass());
  layout = paginator.GetCurrentLayout();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    if (pass) {
      layout->SetPaginate(0);
      ASSERT_EQ(1, Pass());
    }
    for (int n = 1; n <= 12; ++n)
      for (int staff = 1; staff <= 2; ++staff) {
        std::vector<ECBase*> copies;
        CTypedPtrList<MCEventList, ECBase*>* children = Staff0()->GetMeasure(staff, n)->GetChildren();
        for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
          if (auto* mirror = dynamic_cast<ECMirror*>(children->GetNext(pos)))
            copies.push_back(mirror->GetMirrorEvent());
        const size_t expected = n == 1 || n == 9 ? 1 : 0;
        ASSERT_EQ(expected, copies.size()) << "measure " << n << " staff " << staff;
        if (n == 9) {
          EXPECT_EQ(three, copies[0]);
        }
      }
    // Measure 9's ruler reserves room for the copy in its prolog.
    EXPECT_EQ(1, Data(9)->GetRuler()->IsMeterInProlog());
  }
}

// Inputs that would divide by zero, fold a run never opened or ask for a
// negative number of pages are held to their least sound value.
TEST_F(PaginateTest, ClampedInputs) {
  struct Case {
    const char* profile;
    int threshold;
  };
  for (const Case& c :
       {Case{"\"CollapseThreshold\"=dword:00000000\n", 1}, Case{"", 2},
        Case{"\"CollapseThreshold\"=dword:ffffffff\n", 1}, Case{"\"CollapseThreshold\"=dword:00000004\n", 4}}) {
    WriteNotation(c.profile);
    CPaginate p;
    EXPECT_EQ(c.threshold, p.GetCollapseThreshold()) << c.profile;
  }
  WriteNotation("");

  // A layout without measures per system estimates -1 pages: one page.
  Score(2, 6);
  layout->SetMeasuresPerSystem(0);
  layout->SetPaginate(0);
  paginator.InitialPageSetup();
  EXPECT_GE(layout->GetNumberOfVirtualPages(), 1);

  // An empty score in track view: scroll steps from at least one measure
  // and one staff, never the -1 of a division by zero.
  ECPerformance* empty = new ECPerformance;
  empty->Ref();
  empty->AddChild(new ECConductor, 1);
  CGrafton trackView;
  trackView.SetPerformance(empty);
  trackView.SetViewMode(0);
  CPaginate track;
  track.Attach(&trackView);
  track.SetCurrentLayout(layout, 0);
  track.UpdateViewSize();
  EXPECT_GT(trackView.GetPageScroll().cx, 0);
  EXPECT_GT(trackView.GetPageScroll().cy, 0);
  EXPECT_GE(trackView.GetLineScroll().cx, 0);
  empty->RemoveChildren(1);
  empty->Unref(1);
}

// A score of twelve pages printed page by page through the PDF printer, as
// the view prints: the file has the layout's pages, and on page 1 every
// staff of every system draws its top line where the system puts it.
TEST_F(PaginateTest, TwelvePagesToPdf) {
  MakeScore(2, 144);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pdf = dir.filePath("score.pdf").toStdString();
  DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE;
  dm.dmPaperSize = DMPAPER_LETTER;
  HDC hdc = PfCreatePdfDC(pdf.c_str(), &dm, 600);
  ASSERT_NE(nullptr, hdc);
  CDC dc;
  dc.Attach(hdc);
  dc.m_bPrinting = TRUE;
  dc.SetMapMode(MM_TWIPS);
  paginator.SetPrinting(1);
  info.SetPaginateRange(0);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  layout = paginator.GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  const int pages = layout->GetNumberOfPages();
  EXPECT_EQ(12, pages);

  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = "Score";
  ASSERT_GT(dc.StartDoc(&di), 0);
  for (int i = 0; i < pages; ++i) {
    ASSERT_GT(dc.StartPage(), 0);
    dc.SetMapMode(MM_TWIPS);
    const CRect paper = layout->GetPageRect(i, -1, -1);
    dc.SetWindowOrg(paper.left, std::max(paper.top, paper.bottom));
    ACDraw draw;
    draw.SetDC(&dc);
    draw.SetConductor(conductor);
    draw.Apply(conductor);
    ASSERT_GT(dc.EndPage(), 0);
  }
  ASSERT_GT(dc.EndDoc(), 0);
  dc.Detach();
  DeleteDC(hdc);
  PfDeleteTempGdiMaps();

  const std::string infoText = dir.filePath("info.txt").toStdString();
  ASSERT_EQ(0, std::system(("pdfinfo '" + pdf + "' > '" + infoText + "'").c_str()));
  std::ifstream in(infoText);
  std::string line;
  int counted = -1;
  while (std::getline(in, line))
    if (line.rfind("Pages:", 0) == 0) counted = std::atoi(line.c_str() + 6);
  EXPECT_EQ(pages, counted);

  const std::string png = dir.filePath("page").toStdString();
  ASSERT_EQ(0, std::system(("pdftoppm -png -r 72 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'").c_str()));
  const QImage page = QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(ArtifactPath("paginate-page1.png")));
  // 72 dots an inch: 20 twips a pixel, y downward from the paper's top.
  const CRect paper = layout->GetPageRect(0, -1, -1);
  const int top = std::max(paper.top, paper.bottom);
  MCPage* first = layout->GetPage(0, 0);
  int checked = 0;
  for (int n = 1; n <= 144; ++n) {
    DCsvConductorMeasure* column = Data(n);
    if (PageOf(column) != 0 || !column->IsHeadOfSystem()) continue;
    for (int staff = 1; staff <= 2; ++staff) {
      DCsvBase* data = column->GetStaffData(staff);
      ASSERT_NE(data, nullptr);
      const CPoint at = data->GetPosition(0, 1, 0, 0);
      const int row = (top - at.y) / 20, x0 = (at.x - paper.left) / 20 + 40, x1 = (Right(0) - paper.left) / 20 - 5;
      int best = 0;  // the most inked row near the staff's top, over the line
      for (int y = row - 2; y <= row + 2; ++y) best = std::max(best, InkIn(page, QRect(x0, y, x1 - x0, 1)));
      EXPECT_GT(best, (x1 - x0) * 9 / 10) << "measure " << n << " staff " << staff;
      // The line's last barline stands at the right margin, down the staff.
      const int margin = (Right(0) - paper.left) / 20;
      EXPECT_GE(InkIn(page, QRect(margin - 2, row + 1, 4, 5)), 5) << "measure " << n << " staff " << staff;
      ++checked;
    }
  }
  EXPECT_EQ(2 * first->GetSystemsPerPage(1), checked);
}

// Repagination after notes are added to measure 5 (range 0x10 unless said):
// one note that fits leaves every measure where it was; sixteen refit the
// system of measure 5 only, systems before and after keep their places; a
// width set by hand survives; range 0x08 redoes the page from its start.
TEST_F(PaginateTest, RepaginationAfterAnEdit) {
  struct Case {
    const char* name;
    int notes;
    BYTE range;
    int handSet;
  };
  const Case cases[] = {
      {"one note fits", 1, 0x10, 0},
      {"sixteen notes", 16, 0x10, 0},
      {"hand-set width", 16, 0x10, 1},
      {"the page again", 16, 0x08, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    statuses.clear();
    info.Reset();
    paginator.SetCurrentLayout(nullptr, 0);
    SetUp();
    Score(2, 24);
    std::vector<CPoint> at(25);
    std::vector<int> width(25);
    for (int n = 1; n <= 24; ++n) {
      at[n] = Data(n)->GetPosition(0, 0, 0, 0);
      width[n] = Data(n)->GetWidth();
    }
    if (c.handSet) Data(5)->SetWidthOverride(0, 1);
    ECMeasure* fifth = Staff0()->GetMeasure(1, 5);
    const float t = fifth->GetTime()->GetSeconds();
    for (int i = 0; i < c.notes; ++i) {
      ECNote* note = new ECNote(MCTime(t + i * 4.0f / c.notes), MCTime(4.0f / c.notes));
      note->SetVoiceTrack(0, 1);
      fifth->AddChild(note, 1);
      // What the notation gives a note: its ticks and its extent.
      auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
      data->SetTickStart((unsigned short)(i * 1024 / c.notes));
      data->SetTickDuration((unsigned short)(1024 / c.notes));
      data->SetTotalWidths(120, 240);
      dirty.AddEvent(note);
    }
    info.SetMeasureStart(*fifth->GetTime());
    info.SetMeasureEnd(*Staff0()->GetMeasure(1, 6)->GetTime());
    info.SetPaginateStyle(0x0001 | 0x0010 | 0x0020);  // an edit's refit, braces and pages
    info.SetPaginateRange(15);
    info.SetRange(c.range);
    {
      ECPerformanceLock lock(perf);
      paginator.Prepare(&screen.dc);
      ASSERT_EQ(1, paginator.BeginPaginate(1));
    }
    const int y5 = at[5].y;
    int before = 0, same = 0;
    for (int n = 1; n <= 24; ++n) {
      if (at[n].y > y5 && PageOf(Data(n)) == 0) {  // lines above measure 5's
        ++before;
        if (c.range == 0x08) {  // the page is redone: they still fill the line
          if (n % 3 == 0) {
            EXPECT_EQ(Right(0), Data(n)->GetEndPosition().x) << n;
          }
          continue;
        }
        EXPECT_EQ(at[n], Data(n)->GetPosition(0, 0, 0, 0)) << n;
        EXPECT_EQ(width[n], Data(n)->GetWidth()) << n;
      }
      same += at[n] == Data(n)->GetPosition(0, 0, 0, 0) && width[n] == Data(n)->GetWidth();
    }
    EXPECT_EQ(3, before);
    if (c.notes == 1) {
      EXPECT_EQ(24, same);
    }
    if (c.range == 0x10) {  // a closed range: the lines after it stay too
      for (int n = 1; n <= 24; ++n)
        if (at[n].y < y5 || PageOf(Data(n)) > PageOf(Data(5))) {
          EXPECT_EQ(at[n], Data(n)->GetPosition(0, 0, 0, 0)) << n;
          EXPECT_EQ(width[n], Data(n)->GetWidth()) << n;
        }
    }
    if (c.handSet) {
      EXPECT_EQ(width[5], Data(5)->GetWidth());
    }
    if (c.notes == 16 && !c.handSet) {
      EXPECT_GT(Data(5)->GetWidth(), width[5]);
    }
    // The line of measure 5 still ends at the margin.
    int last = 5;
    while (last < 24 && Data(last + 1)->GetY(0, 0, 0, 0) == Data(5)->GetY(0, 0, 0, 0)) ++last;
    EXPECT_EQ(Right(PageOf(Data(5))), Data(last)->GetEndPosition().x);
  }
}

namespace {

// The mirrors of one staff measure: the copied element and whether the copy
// stands in the measure's prolog.
std::vector<std::pair<ECBase*, int>> MirrorsOf(ECMeasure* staff) {
  std::vector<std::pair<ECBase*, int>> out;
  CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
    if (auto* mirror = dynamic_cast<ECMirror*>(children->GetNext(pos))) {
      auto* data = dynamic_cast<DCsvMirror*>(mirror->GetData(2, 0));
      out.push_back({mirror->GetMirrorEvent(), data ? data->IsProlog() : -1});
    }
  return out;
}

}  // namespace

// A key and a meter change where a system starts (measure 10 of systems of
// three measures): with courtesy display on, the system before ends with a
// copy of the key on each staff and one of the meter, and room for them
// after its barline; with it off, with none. The line ends at the margin
// either way, and measure 10 keeps its own prolog meter.
// Two staves added between two others in one step, as the controller
// hands them on: every system gives each the ledger room of the first
// staves and a band of its own below the one above.
TEST_F(PaginateTest, StavesAddedTogetherGetLedgerRoomAndBandsOfTheirOwn) {
  Score(2, 8);
  auto* add = new CCAddTrack;
  add->SetInsertPosition(2);
  add->AddMidiTrack(0, 2);
  add->SetSynchronous(1);
  ASSERT_EQ(1, add->Apply(perf));
  ASSERT_EQ(4, Staff0()->GetMaxStaffNumber());
  ACCreateData create;
  create.CreateAll(1);
  create.Apply(conductor);
  auto* staffData = dynamic_cast<DCsvConductorStaff*>(Staff0()->GetData(2, 0));
  ASSERT_NE(nullptr, staffData);
  staffData->GetLayoutMgr()->AddStaff(1, 2);
  info.SetMeasureStart(MCTime::TimeZero());
  info.SetRange(1);
  for (WORD bits : {1024, 32, 64, 2, 4096, 256, 128, 16, 512}) info.SetPaginateStyle(bits);
  info.SetPaginateRange(15);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  const int g = MCMusicFont::GetMusicFont()->GetNoteheadHeight(0);
  for (int p = 0; p < layout->GetNumberOfPages(); ++p) {
    MCPage* page = layout->GetPage(p, 0);
    for (int s = 0; page && s < page->GetSystemsPerPage(1); ++s) {
      MCSystem* system = page->GetSystem(s, 0);
      const MCLayout::TRACK_INFO* first = system->GetTrackInfo(0);
      ASSERT_NE(nullptr, first);
      const int step = system->GetStaffOffset(1) - system->GetStaffOffset(0);
      EXPECT_GT(first->LedgersAbove() + first->LedgersBelow(), 0);
      for (int t = 1; t < 4; ++t) {
        SCOPED_TRACE(testing::Message() << "page " << p << " system " << s << " staff " << t);
        const MCLayout::TRACK_INFO* info = system->GetTrackInfo(t);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(first->LedgersAbove(), info->LedgersAbove());
        EXPECT_EQ(first->LedgersBelow(), info->LedgersBelow());
        EXPECT_EQ(step, system->GetStaffOffset(t) - system->GetStaffOffset(t - 1));
      }
      EXPECT_GT(step, 4 * g);
    }
  }
  // Each staff's measure has a frame of its own, below the one above with
  // the ledger room of both between them.
  const MCLayout::TRACK_INFO* first = layout->GetPage(0, 0)->GetSystem(0, 0)->GetTrackInfo(0);
  const int room = g * (first->LedgersAbove() + first->LedgersBelow());
  CRect above;
  for (int t = 1; t <= 4; ++t) {
    auto* measure = dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(t, 1)->GetData(2, 1));
    ASSERT_NE(nullptr, measure);
    CRect frame;
    measure->GetFrame(0, &frame, 0, 0, 0);
    if (t > 1) {
      EXPECT_EQ(room, above.bottom - frame.top) << "staff " << t;
    }
    above = frame;
  }
}

TEST_F(PaginateTest, CourtesyKeyAndMeterAtABreak) {
  for (int courtesy = 0; courtesy <= 1; ++courtesy) {
    SCOPED_TRACE(courtesy);
    TearDown();
    statuses.clear();
    info.Reset();
    paginator.SetCurrentLayout(nullptr, 0);
    SetUp();
    MakeScore(2, 12);
    ECMeter* three = new ECMeter(3, 4, 255);
    three->SetTime(Staff0()->GetMeasure(0, 10)->GetTime());
    Staff0()->GetMeterEnv()->AddChild(three, 1);
    std::vector<ECKey*> keys;
    for (int staff = 1; staff <= 2; ++staff) {
      ECMeasure* tenth = Staff0()->GetMeasure(staff, 10);
      ECKey* key = new ECKey(2, 0, 0);
      key->SetTime(tenth->GetTime());
      MCVoiceTrack word(0, staff);
      key->SetVoiceTrack(&word);
      tenth->AddChild(key, 1);
      dynamic_cast<DCsvKey*>(key->GetData(2, 1))->SetKey(2, 0);
      keys.push_back(key);
    }
    ASSERT_EQ(1, Pass());
    layout = paginator.GetCurrentLayout();
    layout->SetDisplayCourtesyKeysClefs(courtesy);
    paginator.SetCurrentLayout(layout, 0);
    layout->SetPaginate(0);
    ASSERT_EQ(1, Pass());
    ASSERT_EQ(1, Data(10)->IsHeadOfSystem());
    ASSERT_EQ(1, Data(7)->IsHeadOfSystem());
    for (int staff = 1; staff <= 2; ++staff) {
      std::vector<std::pair<ECBase*, int>> expected;
      if (courtesy) expected = {{keys[staff - 1], 0}, {three, 0}};
      EXPECT_EQ(expected, MirrorsOf(Staff0()->GetMeasure(staff, 9))) << "staff " << staff;
      auto* end = dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(staff, 9)->GetData(2, 0));
      EXPECT_EQ(courtesy, end->GetRuler()->IsKeyInPostlog()) << "staff " << staff;
      // The copy of an upper-hand key stands on the upper staff.
      CTypedPtrList<MCEventList, ECBase*>* children = Staff0()->GetMeasure(staff, 9)->GetChildren();
      for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
        if (auto* mirror = dynamic_cast<ECMirror*>(children->GetNext(pos));
            mirror && mirror->GetMirrorEvent() == keys[staff - 1]) {
          EXPECT_EQ(1, dynamic_cast<DCsvMirror*>(mirror->GetData(2, 0))->GetLocation());
        }
      EXPECT_EQ((std::vector<std::pair<ECBase*, int>>{{three, 1}}), MirrorsOf(Staff0()->GetMeasure(staff, 10)));
      // Measure 6 ends a system before no change: no courtesy signs.
      EXPECT_TRUE(MirrorsOf(Staff0()->GetMeasure(staff, 6)).empty());
    }
    EXPECT_EQ(courtesy, Data(9)->GetRuler()->IsKeyInPostlog());
    EXPECT_EQ(courtesy, Data(9)->GetRuler()->IsMeterInPostlog());
    EXPECT_EQ(Right(PageOf(Data(9))), Data(9)->GetEndPosition().x);
    // Page 1 on a 96 dpi screen, to look at; with courtesy signs the line of
    // measure 9 has ink after its last barline's room.
    const CRect paper = layout->GetPageRect(0, -1, -1);
    TwipsSurface surface(816, 1056, 96, 100,
                         QPoint(-paper.left * 96 / 1440, std::max(paper.top, paper.bottom) * 96 / 1440));
    ACDraw draw;
    draw.SetDC(&surface.dc);
    draw.SetConductor(conductor);
    draw.Apply(conductor);
    surface.Image().save(
        QString::fromStdString(ArtifactPath(courtesy ? "paginate-courtesy-on.png" : "paginate-courtesy-off.png")));
    // The staff lines run on under the courtesy signs to the column's end:
    // each device column from the barline's room to the end has ink on the
    // top line's row.
    for (int staff = 1; staff <= 2; ++staff) {
      auto* end = dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(staff, 9)->GetData(2, 0));
      CPoint from(Data(9)->GetX(0, 0, 0, 0) + Data(9)->GetRuler()->GetBarlineX() + 60, end->GetPosition(0, 1, 0, 0).y);
      CPoint to(Data(9)->GetEndPosition().x - 30, from.y);
      surface.dc.LPtoDP(&from, 1);
      surface.dc.LPtoDP(&to, 1);
      int bare = 0;
      for (int x = from.x; x <= to.x; ++x) bare += InkIn(surface.Image(), QRect(x, from.y - 1, 1, 3)) == 0;
      EXPECT_EQ(0, bare) << "staff " << staff << " from " << from.x << " to " << to.x;
    }
  }
}

// A clef change on the first beat of a system is drawn full size there; one
// written at the end of the measure before the break is hidden there unless
// courtesy signs are shown. Clefs in force are repeated at every system's
// start while the layout shows them, and only at a page's top otherwise.
TEST_F(PaginateTest, ClefsAtABreak) {
  struct Case {
    int courtesy, keysClefs;
  };
  for (const Case& c : {Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "courtesy " << c.courtesy << " clefs " << c.keysClefs);
    TearDown();
    statuses.clear();
    info.Reset();
    paginator.SetCurrentLayout(nullptr, 0);
    SetUp();
    MakeScore(2, 15);
    ECMeasure* fourth = Staff0()->GetMeasure(1, 4);
    ECClef* bass = new ECClef(1);
    bass->SetTime(fourth->GetTime());
    MCVoiceTrack first(0, 1);
    bass->SetVoiceTrack(&first);
    fourth->AddChild(bass, 1);
    ECMeasure* thirdOnTwo = Staff0()->GetMeasure(2, 3);
    ECClef* atEnd = new ECClef(1);
    atEnd->SetTime(fourth->GetTime());
    MCVoiceTrack second(0, 2);
    atEnd->SetVoiceTrack(&second);
    thirdOnTwo->AddChild(atEnd, 1);
    ASSERT_NE(nullptr, bass->GetData(2, 1));
    ASSERT_NE(nullptr, atEnd->GetData(2, 1));
    ASSERT_EQ(1, Pass());
    layout = paginator.GetCurrentLayout();
    layout->SetDisplayCourtesyKeysClefs(c.courtesy);
    layout->SetDisplayKeysClefs(c.keysClefs);
    paginator.SetCurrentLayout(layout, 0);
    layout->SetPaginate(0);
    ASSERT_EQ(1, Pass());
    ASSERT_EQ(1, Data(4)->IsHeadOfSystem());
    ASSERT_EQ(0, PageOf(Data(4)));
    EXPECT_EQ(1, dynamic_cast<DCsvClef*>(bass->GetData(2, 0))->IsFullSize());
    EXPECT_EQ(!c.courtesy, dynamic_cast<DCsvClef*>(atEnd->GetData(2, 0))->IsHideCourtesy());
    // Measure 4 on staff 1 has its own clef; staff 2 shows the one in force
    // as a copy (written in measure 3): a change on the break shows at the
    // new system, the layout's setting or not.
    EXPECT_TRUE(MirrorsOf(Staff0()->GetMeasure(1, 4)).size() <= 1);
    std::vector<std::pair<ECBase*, int>> nine = MirrorsOf(Staff0()->GetMeasure(2, 4));
    EXPECT_EQ(1, std::count(nine.begin(), nine.end(), std::make_pair(static_cast<ECBase*>(atEnd), 1)));
    // Measures 7 and 10 start systems mid-page, 13 the second page: the
    // clefs in force are repeated at the top of a page, and mid-page only
    // while the layout shows clefs at every system.
    for (int n : {7, 10, 13}) {
      ASSERT_EQ(1, Data(n)->IsHeadOfSystem()) << n;
      ASSERT_EQ(n == 13 ? 1 : 0, PageOf(Data(n))) << n;
      for (auto [staff, clef] : {std::pair<int, ECBase*>{1, bass}, {2, atEnd}}) {
        std::vector<std::pair<ECBase*, int>> expected;
        if (c.keysClefs || n == 13) expected = {{clef, 1}};
        EXPECT_EQ(expected, MirrorsOf(Staff0()->GetMeasure(staff, n))) << "measure " << n << " staff " << staff;
      }
    }
    if (c.courtesy && c.keysClefs) {  // page 1, to look at
      const CRect paper = layout->GetPageRect(0, -1, -1);
      TwipsSurface surface(816, 1056, 96, 100,
                           QPoint(-paper.left * 96 / 1440, std::max(paper.top, paper.bottom) * 96 / 1440));
      ACDraw draw;
      draw.SetDC(&surface.dc);
      draw.SetConductor(conductor);
      draw.Apply(conductor);
      surface.Image().save(QString::fromStdString(ArtifactPath("paginate-clefs.png")));
    }
  }
}

// A measure that opens with a meter change and is too full to stay on its
// system moves to the next one with its own meter copy: only courtesy
// copies go when a measure stops ending a system.
TEST_F(PaginateTest, AMeasurePushedOnKeepsItsMeter) {
  MakeScore(1, 9);
  ECMeter* three = new ECMeter(3, 4, 255);
  ECMeasure* third = Staff0()->GetMeasure(1, 3);
  three->SetTime(third->GetTime());
  Staff0()->GetMeterEnv()->AddChild(three, 1);
  const float t = third->GetTime()->GetSeconds();
  for (int i = 0; i < 24; ++i) {
    ECNote* note = new ECNote(MCTime(t + i * 3.0f / 24), MCTime(3.0f / 24));
    note->SetVoiceTrack(0, 1);
    third->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    data->SetTickStart((unsigned short)(i * 768 / 24));
    data->SetTickDuration((unsigned short)(768 / 24));
    data->SetTotalWidths(240, 480);
  }
  ASSERT_EQ(1, Pass());
  layout = paginator.GetCurrentLayout();
  ASSERT_EQ(1, Data(3)->IsHeadOfSystem());  // it did not fit after measures 1 and 2
  EXPECT_EQ((std::vector<std::pair<ECBase*, int>>{{three, 1}}), MirrorsOf(third));
  EXPECT_EQ(1, Data(3)->GetRuler()->IsMeterInProlog());
}

// Rulers readied by a full pass: a note shorter than the resolution (a
// 32nd against 64 ticks) makes its measure's groups that fine; a tuplet's
// group, and the base pair of the tuplet and its members, come from the
// meter; a base already right leaves the members alone; a measure emptied
// since the last pass narrows again.
TEST_F(PaginateTest, RulersOfAFullPass) {
  MakeScore(1, 6);
  ECMeasure* second = Staff0()->GetMeasure(1, 2);
  ECNote* short32 = new ECNote(*second->GetTime(), MCTime(0.125f));
  short32->SetVoiceTrack(0, 1);
  second->AddChild(short32, 1);
  auto* shortData = dynamic_cast<DCsvNotate*>(short32->GetData(2, 1));
  shortData->SetTickDuration(32);
  ECMeasure* third = Staff0()->GetMeasure(1, 3);
  ECTuplet* tuplet = new ECTuplet(3, 2, 3);
  tuplet->SetTime(third->GetTime());
  third->AddChild(tuplet, 1);
  std::vector<DCsvNotate*> members;
  for (int i = 0; i < 3; ++i) {
    ECNote* note = new ECNote(MCTime(third->GetTime()->GetSeconds() + i / 3.0f), MCTime(1 / 3.0f));
    note->SetVoiceTrack(0, 1);
    tuplet->AddChild(note, 1);
    members.push_back(dynamic_cast<DCsvNotate*>(note->GetData(2, 1)));
  }
  auto* group = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1));
  ASSERT_NE(nullptr, group);
  info.SetNotateRange(0);  // the whole score was notated
  ASSERT_EQ(1, Pass());
  layout = paginator.GetCurrentLayout();

  auto resolutions = [&](int number) {
    std::vector<int> out;
    MCRuler* ruler = dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(1, number)->GetData(2, 0))->GetRuler();
    for (int g = 0; g < ruler->GetNumberOfRulerGroups(); ++g) {
      int pulse = 0, borrowed = 0;
      ruler->GetGroupPulse2(g, pulse, borrowed);
      out.push_back(ruler->GetResolution2(pulse, borrowed));
    }
    return out;
  };
  EXPECT_EQ(std::vector<int>{64}, resolutions(1));
  EXPECT_EQ(std::vector<int>{32}, resolutions(2));
  MCRuler* thirdRuler = dynamic_cast<DCsvMeasure*>(third->GetData(2, 0))->GetRuler();
  EXPECT_EQ(2, thirdRuler->GetNumberOfRulerGroups());  // the meter's and the tuplet's
  ECMeter* meter = Staff0()->GetMeterEnv()
                       ? dynamic_cast<ECMeter*>(Staff0()->GetMeterEnv()->GetPointBeforeEqual(*third->GetTime()))
                       : nullptr;
  ASSERT_NE(nullptr, meter);
  const int pulse = MCRuler::GetBorrowedPulse2(meter, tuplet);
  EXPECT_EQ(pulse, group->GetBase(1));
  EXPECT_EQ(2 * 128, group->GetBase(0));
  for (DCsvNotate* m : members) {
    EXPECT_EQ(pulse, m->GetBase(1));
    EXPECT_EQ(2 * 128, m->GetBase(0));
  }
  // The tuplet's base is right already: its members keep theirs.
  members[1]->SetBase(7, 9);
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  EXPECT_EQ(7, members[1]->GetBase(1));
  EXPECT_EQ(9, members[1]->GetBase(0));

  // Sixteen notes widen measure 5; taken out, the next full pass gives it
  // the width of its empty neighbours again.
  ECMeasure* fifth = Staff0()->GetMeasure(1, 5);
  const int empty = Data(5)->GetWidth();
  std::vector<ECNote*> notes;
  for (int i = 0; i < 16; ++i) {
    ECNote* note = new ECNote(MCTime(fifth->GetTime()->GetSeconds() + i / 4.0f), MCTime(0.25f));
    note->SetVoiceTrack(0, 1);
    fifth->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    data->SetTickStart((unsigned short)(i * 64));
    data->SetTickDuration(64);
    data->SetTotalWidths(120, 240);
    notes.push_back(note);
  }
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  ASSERT_GT(Data(5)->GetWidth(), empty + 500);
  for (ECNote* note : notes) fifth->RemoveChild(note, 1);
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  EXPECT_EQ(empty, Data(5)->GetWidth());
}

// The rulers read a note under its chord too: one shorter than the
// resolution there makes its measure's groups that fine.
TEST_F(PaginateTest, ANoteInAChordMakesItsRulerFiner) {
  MakeScore(1, 6);
  ECMeasure* second = Staff0()->GetMeasure(1, 2);
  ECChord* chord = new ECChord;
  chord->SetTime(second->GetTime());
  chord->SetVoiceTrack(0, 1);
  second->AddChild(chord, 1);
  ECNote* note = new ECNote(*second->GetTime(), MCTime(0.0625f));
  note->SetVoiceTrack(0, 1);
  chord->AddChild(note, 1);
  dynamic_cast<DCsvNotate*>(note->GetData(2, 1))->SetTickDuration(16);
  info.SetNotateRange(0);  // the whole score was notated
  ASSERT_EQ(1, Pass());
  MCRuler* ruler = dynamic_cast<DCsvMeasure*>(second->GetData(2, 0))->GetRuler();
  ASSERT_EQ(1, ruler->GetNumberOfRulerGroups());
  int pulse = 0, borrowed = 0;
  ruler->GetGroupPulse2(0, pulse, borrowed);
  EXPECT_EQ(16, ruler->GetResolution2(pulse, borrowed));
}

// A width set by hand on a measure of a page layout (range 7), on a system
// of five measures: the measures before it keep their places, it takes its
// width, and the measures after it share the rest of the line, up to the
// next measure sized by hand when there is one. Other lines stay.
TEST_F(PaginateTest, AWidthSetByHandOnAPage) {
  struct Case {
    const char* name;
    int handSized;  // a later measure sized by hand, 0 none
  };
  for (const Case& c : {Case{"rest of the line", 0}, Case{"up to a sized measure", 4}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    statuses.clear();
    info.Reset();
    paginator.SetCurrentLayout(nullptr, 0);
    SetUp();
    WriteNotation("\"MeasuresPerLine\"=dword:00000005\n");
    MCLayoutMgr::LoadPreferences();
    Score(1, 15);
    ASSERT_EQ(1, Data(6)->IsHeadOfSystem());
    std::vector<CPoint> at(16);
    std::vector<int> width(16);
    for (int n = 1; n <= 15; ++n) {
      at[n] = Data(n)->GetPosition(0, 0, 0, 0);
      width[n] = Data(n)->GetWidth();
    }
    if (c.handSized) Data(c.handSized)->SetWidthOverride(0, 1);
    const int wide = width[2] + 1200;
    Data(2)->SetWidthOverride(0, 1);
    Data(2)->SetWidthForLayout(wide, 0);
    info.SetMeasureStart(*Staff0()->GetMeasure(0, 2)->GetTime());
    info.SetPaginateRange(7);
    {
      ECPerformanceLock lock(perf);
      paginator.Prepare(&screen.dc);
      ASSERT_EQ(1, paginator.BeginPaginate(1));
    }
    EXPECT_EQ(at[1], Data(1)->GetPosition(0, 0, 0, 0));
    EXPECT_EQ(width[1], Data(1)->GetWidth());
    EXPECT_EQ(at[2], Data(2)->GetPosition(0, 0, 0, 0));
    EXPECT_EQ(wide, Data(2)->GetWidth());
    const int last = c.handSized ? c.handSized : 5;
    for (int n = 3; n <= last; ++n) {
      EXPECT_EQ(Data(n - 1)->GetEndPosition().x, Data(n)->GetX(0, 0, 0, 0)) << n;
      EXPECT_LT(Data(n)->GetWidth(), width[n]) << n;
    }
    EXPECT_EQ(c.handSized ? at[last + 1].x : Right(0), Data(last)->GetEndPosition().x);
    // What they gave up is shared alike.
    EXPECT_NEAR(width[3] - Data(3)->GetWidth(), width[4] - Data(4)->GetWidth(), 30);
    for (int n = last + 1; n <= 15; ++n) {
      EXPECT_EQ(at[n], Data(n)->GetPosition(0, 0, 0, 0)) << n;
      EXPECT_EQ(width[n], Data(n)->GetWidth()) << n;
    }
  }
  WriteNotation("");
  MCLayoutMgr::LoadPreferences();
}

// Measures appended at the end (range 3): laid out from the last measure
// before them on, filling lines to the margin and taking new pages; the
// lines before stay; the new staff measures take the ledger room of their
// systems; the numbers run on.
TEST_F(PaginateTest, MeasuresAppendedAtTheEnd) {
  Score(2, 24);
  std::vector<CPoint> at(25);
  for (int n = 1; n <= 24; ++n) at[n] = Data(n)->GetPosition(0, 0, 0, 0);
  const int pages = layout->GetNumberOfVirtualPages();
  for (int p = 0; p < layout->GetNumberOfVirtualPages(); ++p)
    for (int s = 0; MCSystem* system = layout->GetPage(p, 0)->GetSystem(s, 0); ++s)
      for (int track = 0; track < 2; ++track) system->SetLedgersAboveStaff(track, 5);
  Build(2, 4.0f * 40);
  ASSERT_EQ(40, Staff0()->GetMaxMeasureNumber());
  ACCreateData create;
  create.CreateAll(1);
  create.Apply(conductor);
  layout->SetUpdateMeasures(1);
  info.SetMeasureStart(*Staff0()->GetMeasure(0, 25)->GetTime());
  info.SetMeasureEnd(Staff0()->GetMaxMeasureEndTime());
  info.SetPaginateRange(3);
  info.SetPaginateStyle(0x0001 | 0x0020 | 0x0080);  // refit, pages, meter copies
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  EXPECT_GT(layout->GetNumberOfVirtualPages(), pages);
  // The page of measure 24 is redone from its start; the pages before stay.
  int kept = 0;
  for (int n = 1; n <= 24 && PageOf(Data(n)) < PageOf(Data(24)); ++n, ++kept)
    EXPECT_EQ(at[n], Data(n)->GetPosition(0, 0, 0, 0)) << n;
  EXPECT_GT(kept, 0);
  for (int n = 25; n <= 40; ++n) {
    DCsvConductorMeasure* d = Data(n);
    EXPECT_EQ(n, d->GetMeasureIndex());
    EXPECT_GT(d->GetWidth(), 0) << n;
    if (n == 40 || Data(n + 1)->IsHeadOfSystem()) {
      EXPECT_EQ(Right(PageOf(d)), d->GetEndPosition().x) << n;
    } else {
      EXPECT_EQ(d->GetEndPosition().x, Data(n + 1)->GetX(0, 0, 0, 0)) << n;
    }
    auto* staff = dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(1, n)->GetData(2, 0));
    EXPECT_EQ(5, staff->GetLedgersAboveStaff()) << n;
  }
  EXPECT_NE(5, dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(1, 1)->GetData(2, 0))->GetLedgersAboveStaff());
}

// Range 16 rebuilds the pages and gives the listed staves' measures their
// frames again; the others are left as they are.
TEST_F(PaginateTest, PagesRebuiltForListedStaves) {
  Score(2, 12);
  for (int n = 1; n <= 12; ++n)
    for (int staff = 1; staff <= 2; ++staff)
      dynamic_cast<DCsvBase*>(Staff0()->GetMeasure(staff, n)->GetData(2, 0))->SetFrameDirty(1);
  MCTime zero = MCTime::TimeZero(), end = Staff0()->GetMaxMeasureEndTime();
  info.AddTrack(1, zero, end, zero, end);
  info.SetPaginateRange(16);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(0, dynamic_cast<DCsvBase*>(Staff0()->GetMeasure(1, n)->GetData(2, 0))->FrameDirty()) << n;
    EXPECT_EQ(1, dynamic_cast<DCsvBase*>(Staff0()->GetMeasure(2, n)->GetData(2, 0))->FrameDirty()) << n;
  }
  EXPECT_GE(layout->GetNumberOfVirtualPages(), 1);
  EXPECT_EQ(1, layout->GetPage(0, 0)->GetSystem(0, 0) != nullptr);
}

// The track layout: one line of measures, each at least the default width
// (the first with room for its prolog), the scroll area as long as the
// line. A respace never narrows a measure nothing changed in; a width set
// by hand (range 7) and notes added to a measure (range 15, 0x10) move
// every later measure by the change and grow the scroll area; a zoom snaps
// the line to the new pixels again.
TEST_F(PaginateTest, TrackLayout) {
  Score(2, 12);
  auto* staffData = dynamic_cast<DCsvConductorStaff*>(Staff0()->GetData(2, 0));
  ASSERT_NE(nullptr, staffData);
  MCLayout* track = staffData->GetLayoutMgr()->GetTrackLayout(0);
  ASSERT_NE(nullptr, track);
  view.SetViewMode(0);
  paginator.SetCurrentLayout(track, 0);
  layout = track;
  ASSERT_EQ(1, Pass());
  const int d = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) * MCLayoutMgr::GetDefaultMeasureWidth();
  ASSERT_GT(d, 0);
  auto line = [&](const char* when) {
    SCOPED_TRACE(when);
    for (int n = 2; n <= 12; ++n) {
      EXPECT_EQ(Data(n - 1)->GetEndPosition().x, Data(n)->GetX(0, 0, 0, 0)) << n;
      EXPECT_EQ(Data(1)->GetY(0, 0, 0, 0), Data(n)->GetY(0, 0, 0, 0)) << n;
    }
    const CRect margin = track->GetMarginOffsets(0);
    EXPECT_EQ(Data(12)->GetEndPosition().x - margin.right, track->GetBackgroundRect(0).Width());
    EXPECT_EQ(track->GetBackgroundRect(-1).Width(), view.GetViewSize().cx);
  };
  line("first layout");
  const int prolog = Data(1)->GetRuler()->GetPrologX(4) & 0x7FFF;
  for (int n = 2; n <= 12; ++n) EXPECT_NEAR(d, Data(n)->GetWidth(), 15) << n;  // empty: the default
  EXPECT_NEAR(d + prolog, Data(1)->GetWidth(), 15);
  // Page scroll: eight measures' worth of width, five staves' of height.
  const int w = track->GetBackgroundRect(0).Width();
  EXPECT_EQ(MulDiv(8, w, 12), view.GetPageScroll().cx);

  // A respace of the whole line: a measure widened before stays as wide.
  Data(3)->SetWidth(d + 900, 0, 1);
  info.SetMeasureStart(MCTime::TimeZero());
  info.SetRange(1);
  info.SetPaginateRange(15);
  info.SetPaginateStyle(0x0004);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  EXPECT_EQ(d + 900, Data(3)->GetWidth());
  line("respaced");

  // A width set by hand on measure 5: the later ones move by the change.
  std::vector<int> x(13), width(13);
  for (int n = 1; n <= 12; ++n) {
    x[n] = Data(n)->GetX(0, 0, 0, 0);
    width[n] = Data(n)->GetWidth();
  }
  const int total = view.GetViewSize().cx;
  Data(5)->SetWidthOverride(0, 1);
  Data(5)->SetWidthForLayout(width[5] + 1500, 0);
  info.SetMeasureStart(*Staff0()->GetMeasure(0, 5)->GetTime());
  info.SetPaginateRange(7);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  EXPECT_EQ(width[5] + 1500, Data(5)->GetWidth());
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(x[n] + (n > 5 ? 1500 : 0), Data(n)->GetX(0, 0, 0, 0)) << n;
    if (n != 5) {
      EXPECT_EQ(width[n], Data(n)->GetWidth()) << n;
    }
  }
  EXPECT_EQ(total + 1500, view.GetViewSize().cx);
  line("a width set by hand");
  // The end barlines stand at their measures' barline x.
  for (int n = 1; n <= 12; ++n) {
    ECBarline* end = nullptr;
    CTypedPtrList<MCEventList, ECBase*>* children = Staff0()->GetMeasure(0, n)->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (auto* b = dynamic_cast<ECBarline*>(children->GetNext(pos)); b && b->GetBarlinePos() == 1) end = b;
    ASSERT_NE(nullptr, end) << n;
    EXPECT_EQ(Data(n)->GetBarlineX(), dynamic_cast<DCsvBase*>(end->GetData(2, 0))->GetX(0, 0, 0, 0)) << n;
  }

  // Sixteen notes in measure 7 (a closed range): it widens to what they
  // need, the later measures move by as much.
  for (int n = 1; n <= 12; ++n) x[n] = Data(n)->GetX(0, 0, 0, 0);
  const int before = Data(7)->GetWidth();
  ECMeasure* seventh = Staff0()->GetMeasure(1, 7);
  for (int i = 0; i < 16; ++i) {
    ECNote* note = new ECNote(MCTime(seventh->GetTime()->GetSeconds() + i / 4.0f), MCTime(0.25f));
    note->SetVoiceTrack(0, 1);
    seventh->AddChild(note, 1);
    auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    data->SetTickStart((unsigned short)(i * 64));
    data->SetTickDuration(64);
    data->SetTotalWidths(120, 240);
    dirty.AddEvent(note);
  }
  info.SetMeasureStart(*seventh->GetTime());
  info.SetMeasureEnd(*Staff0()->GetMeasure(1, 8)->GetTime());
  info.SetPaginateRange(15);
  info.SetRange(0x10);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  const int grown = Data(7)->GetWidth() - before;
  EXPECT_GT(grown, 500);
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(x[n] + (n > 7 ? grown : 0), Data(n)->GetX(0, 0, 0, 0)) << n;
  line("notes added");
}

// Measures whose finer divisions served a note since removed go back to
// the default resolution when they are repaginated (range 15); one that
// still holds a short note keeps its fine divisions.
TEST_F(PaginateTest, ResolutionComesBackWhenShortNotesGo) {
  MakeScore(1, 4);
  std::vector<ECNote*> shorts;
  for (int number : {2, 3}) {
    ECMeasure* m = Staff0()->GetMeasure(1, number);
    for (int i = 0; i < (number == 3 ? 2 : 1); ++i) {
      ECNote* note = new ECNote(MCTime(m->GetTime()->GetSeconds() + i * 0.125f), MCTime(0.125f));
      note->SetVoiceTrack(0, 1);
      m->AddChild(note, 1);
      auto* data = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
      data->SetTickStart((unsigned short)(i * 32));
      data->SetTickDuration(32);
      data->SetValue(32, 0);
      shorts.push_back(note);
    }
  }
  info.SetNotateRange(0);
  ASSERT_EQ(1, Pass());
  auto mainResolution = [&](int number) {
    return dynamic_cast<DCsvMeasure*>(Staff0()->GetMeasure(1, number)->GetData(2, 0))
        ->GetRuler()
        ->GetResolution2(0x4000, 0x4000);
  };
  ASSERT_EQ(32, mainResolution(2));
  ASSERT_EQ(32, mainResolution(3));
  // The edit takes the 32nd out of measure 2 and one of the two out of 3.
  for (ECNote* note : {shorts[0], shorts[1]}) {
    ECBase* m = note->GetParents().GetHead();
    dynamic_cast<DCsvMeasure*>(m->GetData(2, 0))->GetRuler()->UpdateRuler(note, 1, 1);
    m->RemoveChild(note, 1);
  }
  const MCTime from = *Staff0()->GetMeasure(1, 2)->GetTime(), to = *Staff0()->GetMeasure(1, 4)->GetTime();
  info.AddTrack(1, from, to, from, to);
  info.SetPaginateRange(15);
  info.SetRange(0x10);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  EXPECT_EQ(64, mainResolution(2));
  EXPECT_EQ(32, mainResolution(3));
  EXPECT_EQ(64, Data(2)->GetRuler()->GetResolution2(0x4000, 0x4000));
}

namespace {

// Lyric blocks of the performance, each of a number of verse lines, with
// their display data.
struct Blocks {
  Blocks(ECPerformance* perf, std::vector<int> lines) {
    for (int n : lines) {
      CString text;
      for (int i = 0; i < n; ++i) text += "Verse line\n";
      auto* block = new ECLyricBlock(text);
      perf->AddChild(block, 1);
      auto* data = dynamic_cast<DCsvBase*>(block->GetData(2, 1));
      EXPECT_NE(nullptr, data);
      data->SetPositionDirty(1);
      list.push_back(data);
    }
  }
  std::vector<DCsvBase*> list;
};

}  // namespace

// Three lyric blocks after the music, two to a lyric-block system: the
// first two at a third and two thirds of the page's width, the third alone
// at half the width on the next system below; each system as tall as its
// tallest block and two verse lines. The music stays where it was.
TEST_F(PaginateTest, LyricBlocksAfterTheMusic) {
  WriteNotation("\"MeasuresPerLine\"=dword:00000002\n");
  MCLayoutMgr::LoadPreferences();
  Score(1, 4);
  EXPECT_EQ(0, paginator.PaginateLyricBlocks());  // none yet: nothing to do
  EXPECT_EQ(0, paginator.TrackLyricBlocks());
  std::vector<CPoint> at(5);
  for (int n = 1; n <= 4; ++n) at[n] = Data(n)->GetPosition(0, 0, 0, 0);
  Blocks blocks(perf, {3, 4, 1});
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  // The page's systems are stacked again with the lyric systems on it: the
  // music stands where its systems now stand, across as before.
  MCPage* first = layout->GetPage(0, 0);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(at[n].x, Data(n)->GetX(0, 0, 0, 0)) << n;
    const int y = first->GetSystem((n - 1) / 2, 0)->GetPosition().y + first->GetBackgroundPosition().y +
                  MCLayoutMgr::GetPageOffset().cy + layout->GetMarginOffsets(0).top;
    EXPECT_NEAR(y, Data(n)->GetY(0, 0, 0, 0), 15) << n;
  }
  const int width = layout->GetPageSize().cx;
  std::vector<CPoint> placed;
  for (DCsvBase* b : blocks.list) {
    placed.push_back(b->GetPosition(0, 0, 0, 0));
    EXPECT_EQ(0, b->PositionDirty());
  }
  EXPECT_EQ(placed[0].y, placed[1].y);
  EXPECT_GT(placed[0].y, placed[2].y);                // the next system stands below
  EXPECT_LT(placed[0].y, Data(3)->GetY(0, 0, 0, 0));  // and both below the music
  EXPECT_EQ(width / 3, placed[1].x - placed[0].x);
  EXPECT_EQ(width / 2 - width / 3, placed[2].x - placed[0].x);
  // Heights: the tallest block of each system and two verse lines.
  const int verse = MCLyricFont::GetLyricFont()->GetVerseHeight();
  std::vector<int> heights;
  for (int p = 0; p < layout->GetNumberOfVirtualPages(); ++p)
    for (int s = 0; MCSystem* system = layout->GetPage(p, 0)->GetSystem(s, 0); ++s)
      if (system->GetSystemType() == 1 && !system->IsUnused()) heights.push_back(-system->GetSystemSize().cy);
  const int h0 = std::max(blocks.list[0]->GetHeight(), blocks.list[1]->GetHeight());
  EXPECT_EQ((std::vector<int>{h0 + 2 * verse, blocks.list[2]->GetHeight() + 2 * verse}), heights);
  // Range 14 (lyric blocks only) puts a moved block back, the music alone.
  blocks.list[1]->SetPosition(placed[1].x + 700, placed[1].y - 300, 0, 0);
  const CPoint music = Data(3)->GetPosition(0, 0, 0, 0);
  info.SetPaginateRange(14);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  EXPECT_EQ(placed[1], blocks.list[1]->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(music, Data(3)->GetPosition(0, 0, 0, 0));

  // Two more blocks, one too tall for the room left on the page: their
  // system goes to a new page set up as the one before.
  const int pages = layout->GetNumberOfVirtualPages();
  Blocks more(perf, {1, 50});
  layout->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  ASSERT_EQ(pages + 1, layout->GetNumberOfVirtualPages());
  CPoint tall = more.list[1]->GetPosition(0, 0, 0, 0);
  int page = -1;
  layout->GetPage(tall, &page);
  EXPECT_EQ(pages, page);
  EXPECT_EQ(layout->GetBackgroundRect(pages - 1).Size(), layout->GetBackgroundRect(pages).Size());
  EXPECT_EQ(blocks.list[2]->GetPosition(0, 0, 0, 0).y, more.list[0]->GetPosition(0, 0, 0, 0).y);
  WriteNotation("");
  MCLayoutMgr::LoadPreferences();
}

// The track layout's lyric blocks: one row in a band below the line, which
// grows by the band; switching to track view hides the title-page texts and
// the embedded frames, and back shows them; other texts stay.
TEST_F(PaginateTest, LyricBlocksAndFramesInTrackView) {
  Score(2, 6);
  ECFrame* frame = new ECFrame;
  perf->AddChild(frame, 1);
  auto* frameData = dynamic_cast<DCsvBase*>(frame->GetData(2, 1));
  ASSERT_NE(nullptr, frameData);
  // A title (a title-page type) and a plain text at the start.
  std::vector<DCsvText*> texts;
  for (BYTE type : {1, 0}) {
    ECText* text = new ECText(type, CString(type ? "Title" : "Words"));
    MCTime zero = MCTime::TimeZero();
    text->SetTime(&zero);
    Staff0()->AddChild(text, 1);
    texts.push_back(dynamic_cast<DCsvText*>(text->GetData(2, 1)));
    ASSERT_NE(nullptr, texts.back());
  }
  Blocks blocks(perf, {3, 4});
  auto* staffData = dynamic_cast<DCsvConductorStaff*>(Staff0()->GetData(2, 0));
  MCLayout* track = staffData->GetLayoutMgr()->GetTrackLayout(0);
  view.SetViewMode(0);
  paginator.SetCurrentLayout(track, 0);
  layout = track;
  ASSERT_EQ(1, Pass());
  EXPECT_EQ(1, frameData->IsHidden());
  EXPECT_EQ(1, texts[0]->GetViewMode());
  EXPECT_EQ(0, texts[1]->GetViewMode());
  MCSystem* system = track->GetPage(0, 0)->GetSystem(0, 0);
  CSize with = system->GetSystemSize();
  system->UpdateSystemSize(Staff0());
  const CSize without = system->GetSystemSize();
  const int verse = MCLyricFont::GetLyricFont()->GetVerseHeight();
  const int band = std::max(blocks.list[0]->GetHeight(), blocks.list[1]->GetHeight()) + 2 * verse;
  EXPECT_EQ(without.cy - band, with.cy);
  const CPoint a = blocks.list[0]->GetPosition(0, 0, 0, 0), b = blocks.list[1]->GetPosition(0, 0, 0, 0);
  EXPECT_EQ(a.y, b.y);
  EXPECT_LT(a.y, Data(1)->GetY(0, 0, 0, 0) + without.cy + 1);  // below the line's staves
  const int gap = 2 * MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  EXPECT_EQ(a.x + gap + blocks.list[1]->GetWidth(), b.x);

  view.SetViewMode(1);
  paginator.SetCurrentLayout(staffData->GetLayoutMgr()->GetLayout(0), 0);
  paginator.GetCurrentLayout()->SetPaginate(0);
  ASSERT_EQ(1, Pass());
  EXPECT_EQ(0, frameData->IsHidden());
  EXPECT_EQ(0, texts[0]->GetViewMode());
}

// Repaginate-all (range 15 with every style bit): frames of the whole score
// measured again, extraction redone (a part of empty measures folds), meter
// copies and groups made again, and the whole score laid out to the margin.
TEST_F(PaginateTest, RepaginateAll) {
  Score(1, 8);
  for (int n = 1; n <= 8; ++n) dynamic_cast<DCsvBase*>(Staff0()->GetMeasure(1, n)->GetData(2, 0))->SetFrameDirty(1);
  Blocks block(perf, {3});  // outside every measure: reached only by a whole-score walk
  DCsvBase* frameData = block.list[0];
  frameData->SetFrameDirty(1);
  layout->SetMultiRests(1);
  paginator.SetRepaginateAll(1);
  {
    ECPerformanceLock lock(perf);
    paginator.Prepare(&screen.dc);
    ASSERT_EQ(1, paginator.BeginPaginate(1));
  }
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(0, dynamic_cast<DCsvBase*>(Staff0()->GetMeasure(1, n)->GetData(2, 0))->FrameDirty()) << n;
  EXPECT_EQ(0, frameData->FrameDirty());
  int heads = 0;
  for (int n = 1; n <= 8; ++n) heads += Data(n)->GetRuler()->IsCollapsedHead();
  EXPECT_GE(heads, 1);
  EXPECT_EQ(1, Data(8)->GetRuler()->IsCollapsedHead());
  // One copy of the opening meter on the first measure, not two.
  EXPECT_EQ(1u, MirrorsOf(Staff0()->GetMeasure(1, 1)).size());
}
