// The performance options driven through their controls on a score of 8
// bars of 4/4: what the engine holds shown, the enabling of loop mode and
// the regions, the values written back, the settings kept, Reset, and the
// regions refused.
#include <QColor>
#include <QImage>
#include <utility>

#include "app/CPerformanceOptions.h"
#include "app/DocResources.h"
#include "dialog_support.h"
#include "sequencer/CSequence.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

class PerfOptionsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc = NewDoc(2, 8, 1);
    seq = doc->GetSequence();
    before = Picture(doc);
    WatchStates(doc);
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DialogTest::TearDown();
  }
  static bool Checked(HWND h, int id) { return ::IsDlgButtonChecked(h, id) == BST_CHECKED; }
  static bool Enabled(HWND h, int id) { return ::IsWindowEnabled(::GetDlgItem(h, id)); }

  MCOpusDoc* doc = nullptr;
  CSequence* seq = nullptr;
  std::string before;
};

}  // namespace

TEST_F(PerfOptionsTest, LoopModeAndRegionsEnableTheirControls) {
  MCTime start(4.0f), end(12.0f);
  seq->SetPlayRegion(start, end);
  seq->EnablePlayRegion(0);
  seq->EnableLoopRegion(0);
  seq->EnableRecordRegion(0);
  seq->SetNumLeadInMeasures(3);
  CPerformanceOptions dialog;
  struct Seen {
    bool playChecked, playEnabled, playEditsEnabled, takesEnabled, recordEditsEnabled;
    std::string playLabel, recordStart, recordStop, leadIn;
  };
  std::vector<Seen> seen;
  auto look = [&](HWND h) {
    seen.push_back({Checked(h, IDC_PO_PLAY_REGION), Enabled(h, IDC_PO_PLAY_REGION), Enabled(h, IDC_PO_PLAY_START),
                    Enabled(h, IDC_PO_TAKE_SAME), Enabled(h, IDC_PO_REC_START), ItemText(h, IDC_PO_PLAY_REGION),
                    ItemText(h, IDC_PO_REC_START), ItemText(h, IDC_PO_REC_STOP), ItemText(h, IDC_PO_LEAD_IN_COUNT)});
  };
  INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                              look(h);
                              // Typed into the record edits while the record region is off: not read.
                              ::SetDlgItemText(h, IDC_PO_REC_START, "003:01:000");
                              ::CheckDlgButton(h, IDC_PO_LOOP, BST_CHECKED);
                              Click(h, IDC_PO_LOOP);
                              look(h);
                              Screenshot(h, "performance_options_loop");
                              ::CheckDlgButton(h, IDC_PO_LOOP, BST_UNCHECKED);
                              Click(h, IDC_PO_LOOP);
                              ::CheckDlgButton(h, IDC_PO_RECORD_REGION, BST_CHECKED);
                              Click(h, IDC_PO_RECORD_REGION);
                              look(h);
                              Click(h, IDCANCEL);
                            }});
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(seen.size(), 3u);
  // Off: the record edits show the play region and are disabled.
  EXPECT_FALSE(seen[0].playChecked);
  EXPECT_TRUE(seen[0].playEnabled);
  EXPECT_FALSE(seen[0].playEditsEnabled);
  EXPECT_FALSE(seen[0].takesEnabled);
  EXPECT_FALSE(seen[0].recordEditsEnabled);
  EXPECT_EQ(seen[0].playLabel, "Play Region :");
  EXPECT_EQ(seen[0].recordStart, "002:01:000");
  EXPECT_EQ(seen[0].recordStop, "004:01:000");
  EXPECT_EQ(seen[0].leadIn, "3");
  // Loop mode: the play region is the loop region, checked and fixed.
  EXPECT_TRUE(seen[1].playChecked);
  EXPECT_FALSE(seen[1].playEnabled);
  EXPECT_TRUE(seen[1].playEditsEnabled);
  EXPECT_TRUE(seen[1].takesEnabled);
  EXPECT_EQ(seen[1].playLabel, "Loop Region :");
  EXPECT_EQ(seen[1].recordStart, "002:01:000") << "the text typed while off was not taken";
  // The record region turned on takes the times its edits showed.
  EXPECT_TRUE(seen[2].recordEditsEnabled);
  EXPECT_EQ(seen[2].recordStart, "002:01:000");
  EXPECT_EQ(seen[2].recordStop, "004:01:000");
  EXPECT_TRUE(StatesOf(3313).empty()) << "Cancel changes nothing";
  EXPECT_FALSE(seq->LoopRegionEnabled());
  EXPECT_FALSE(seq->RecordRegionEnabled());
}

TEST_F(PerfOptionsTest, OkWritesTheEngineAndTheSettings) {
  CPerformanceOptions dialog;
  std::vector<std::pair<bool, bool>> inked;
  INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                              ::CheckDlgButton(h, IDC_PO_AUTO_REWIND, BST_UNCHECKED);
                              ::CheckDlgButton(h, IDC_PO_LOOP, BST_CHECKED);
                              Click(h, IDC_PO_LOOP);
                              ::CheckDlgButton(h, IDC_PO_RECORD_REGION, BST_CHECKED);
                              Click(h, IDC_PO_RECORD_REGION);
                              ::SetDlgItemText(h, IDC_PO_REC_START, "002:01:000");
                              ::SetDlgItemText(h, IDC_PO_REC_STOP, "003:03:000");
                              ::SetDlgItemText(h, IDC_PO_PLAY_START, "001:01:000");
                              ::SetDlgItemText(h, IDC_PO_PLAY_STOP, "005:01:000");
                              ::CheckRadioButton(h, IDC_PO_TAKE_SAME, IDC_PO_TAKE_MUTE, IDC_PO_TAKE_SAME);
                              ::CheckRadioButton(h, IDC_PO_REPLACE, IDC_PO_MERGE, IDC_PO_REPLACE);
                              ::SetDlgItemText(h, IDC_PO_LEAD_IN_COUNT, "4");
                              Screenshot(h, "performance_options");
                              // Record times in dark red, play times in dark green.
                              for (int id : {IDC_PO_REC_START, IDC_PO_PLAY_START}) {
                                const QImage image = PfGrabWindow(::GetDlgItem(h, id));
                                int red = 0, green = 0;
                                for (int y = 0; y < image.height(); ++y)
                                  for (int x = 0; x < image.width(); ++x) {
                                    const QColor c = image.pixelColor(x, y);
                                    red += c.red() > 90 && c.green() < 40 && c.blue() < 40;
                                    green += c.green() > 90 && c.red() < 40 && c.blue() < 40;
                                  }
                                inked.push_back({red > 0, green > 0});
                              }
                              Click(h, IDOK);
                            }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(inked, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  EXPECT_FALSE(seq->AutoRewindEnabled());
  EXPECT_TRUE(seq->LoopRegionEnabled());
  EXPECT_TRUE(seq->RecordRegionEnabled());
  EXPECT_TRUE(seq->RecordReplaceEnabled());
  EXPECT_EQ(seq->GetNumLeadInMeasures(), 4);
  EXPECT_TRUE(seq->LoopRecordSameTrackEnabled());
  EXPECT_FALSE(seq->LoopRecordAutoMuteEnabled());
  MCTime start, end;
  seq->GetRecordRegion(start, end);
  EXPECT_FLOAT_EQ(start.GetSeconds(), 4.0f);
  EXPECT_FLOAT_EQ(end.GetSeconds(), 10.0f);
  seq->GetPlayRegion(start, end);
  EXPECT_FLOAT_EQ(start.GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ(end.GetSeconds(), 16.0f);
  EXPECT_EQ(StatesOf(3313).size(), 1u);
  const char* section = "Sequencer\\Shuttle";
  EXPECT_EQ(PfGetProfileInt(section, "AutoRewind", 9), 0u);
  EXPECT_EQ(PfGetProfileInt(section, "AutoStop", 9), 1u);
  EXPECT_EQ(PfGetProfileInt(section, "LeadInCount", 9), 4u);
  EXPECT_EQ(PfGetProfileInt(section, "Replace Mode", 9), 1u);
  EXPECT_EQ(Picture(doc), before) << "options change no element";
}

// Reset gives one lead-in measure and no lead-in for each loop, while the
// settings read by new engines default to 2 and 1.
TEST_F(PerfOptionsTest, ResetAndTheTakeModes) {
  struct Case {
    int take;
    bool same, mute;
  } cases[] = {{IDC_PO_TAKE_MUTE, false, true}, {IDC_PO_TAKE_MONITOR, false, false}, {IDC_PO_TAKE_SAME, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.take);
    CPerformanceOptions dialog;
    RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
               ::SetDlgItemText(h, IDC_PO_LEAD_IN_COUNT, "7");
               ::CheckDlgButton(h, IDC_PO_LEAD_IN_LOOP, BST_CHECKED);
               Click(h, IDC_PO_RESET);
               ::CheckRadioButton(h, IDC_PO_TAKE_SAME, IDC_PO_TAKE_MUTE, c.take);
               Click(h, IDOK);
             }});
    EXPECT_EQ(seq->GetNumLeadInMeasures(), 1);
    EXPECT_FALSE(seq->LoopRecordLeadInEnabled());
    EXPECT_EQ(seq->LoopRecordSameTrackEnabled(), c.same ? 1 : 0);
    EXPECT_EQ(seq->LoopRecordAutoMuteEnabled(), c.mute ? 1 : 0);
    EXPECT_EQ(PfGetProfileInt("Sequencer\\Shuttle", "LeadInCount", 9), 1u);
    EXPECT_EQ(PfGetProfileInt("Sequencer\\Shuttle", "LeadInLoop", 9), 0u);
  }
}

TEST_F(PerfOptionsTest, EmptyRegionsAndBadCountsAreRefused) {
  struct Case {
    const char* what;
    const char* recordStop;  // null: the record region stays off
    const char* playStop;
    const char* leadIn;
    std::string told;
  } cases[] = {
      {"record region empty", "002:01:000", "005:01:000", "2",
       "You have specified an invalid record region.  Be sure the start and stop times are not the same or there "
       "will be no recording."},
      {"play region empty", "003:01:000", "001:01:000", "2",
       "You have specified an invalid play region.  Be sure the start and stop times are not the same or there will "
       "be no playback."},
      {"lead-in out of range", nullptr, "005:01:000", "0", "Please enter an integer between 1 and 1000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheAnswers().Reset();
    SeenStates().clear();
    CPerformanceOptions dialog;
    bool stayed = false;
    INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); },
                              {[&](HWND h) {
                                 if (c.recordStop) {
                                   ::CheckDlgButton(h, IDC_PO_RECORD_REGION, BST_CHECKED);
                                   Click(h, IDC_PO_RECORD_REGION);
                                   ::SetDlgItemText(h, IDC_PO_REC_START, "002:01:000");
                                   ::SetDlgItemText(h, IDC_PO_REC_STOP, c.recordStop);
                                 }
                                 ::SetDlgItemText(h, IDC_PO_PLAY_START, "001:01:000");
                                 ::SetDlgItemText(h, IDC_PO_PLAY_STOP, c.playStop);
                                 ::SetDlgItemText(h, IDC_PO_LEAD_IN_COUNT, c.leadIn);
                                 Click(h, IDOK);
                               },
                               [&](HWND h) {
                                 stayed = ::IsWindow(h);
                                 Click(h, IDCANCEL);
                               }});
    EXPECT_TRUE(stayed);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(TheAnswers().asked, std::vector<std::string>{c.told});
    EXPECT_TRUE(StatesOf(3313).empty());
  }
}

TEST_F(PerfOptionsTest, ControlsShowTheirTips) {
  const std::vector<std::pair<int, std::string>> expected = {
      {IDC_PO_AUTO_REWIND, "Rewind to the last start location after performance stops"},
      {IDC_PO_TAKE_MONITOR, "Each take is recorded to a new track, previous takes are performed as well"},
      {IDC_PO_PLAY_REGION, "Select region for playback.  If unselected the entire document is played."},
      {IDC_PO_REC_START, "Specify location where recording starts (Punch In)"},
      {IDC_PO_RESET, "Reset performance variables"},
      {IDC_PO_RECORD_REGION, "-"},  // longer than a tip may be
      {IDC_PO_LOOP, "-"},           // no string
  };
  CPerformanceOptions dialog;
  std::vector<std::pair<int, std::string>> tips;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             for (const auto& tip : expected) tips.emplace_back(tip.first, Tip(dialog, tip.first));
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(tips, expected);
}

TEST_F(PerfOptionsTest, AScoreWithoutMeasuresHasNoRegion) {
  MCOpusDoc* empty = NewDoc(1, 0, 0);
  CPerformanceOptions dialog;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(empty); },
           {[&](HWND h) { Click(h, IDOK); }, [&](HWND h) { Click(h, IDCANCEL); }});
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(TheAnswers().asked[0].substr(0, 44), "You have specified an invalid record region.");
  empty->OnCloseDocument();
  EXPECT_EQ(CPerformanceOptions().DoModalForDocument(nullptr), 0);
}
