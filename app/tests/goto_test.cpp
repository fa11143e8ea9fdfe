// The go-to dialog driven through its controls on a score of 8 bars of 4/4
// with markers, rehearsal letters, cue points and texts: the list, the
// slider, the buttons, the advanced part, and the locate state of OK.
#include "app/CGotoDialog.h"
#include "app/DocResources.h"
#include "dialog_support.h"
#include "kernwood/kinds/ECText.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

// Times here are in quarters. In 4/4 quarter t is bar t / 4 + 1, beat t % 4 + 1: quarter 20 shows
// as 006:01:000, and the 8 bars end at 32.
class GotoTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc = NewDoc(1, 8, 0);
    ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
    ECBase* conductorStaff = conductor->GetConductorStaff();
    ECBase* staff = conductor->GetTrack(1, 1, 0);
    // The entries are out of time order on purpose of the list check: the dialog has to sort them.
    // The empty marker, the plain text of type 0 and the title of type 1 are there to be left out
    // at first.
    struct Text {
      BYTE type;
      const char* text;
      float time;
      ECBase* parent;
    } texts[] = {
        {5, "Verse", 8.0f, conductorStaff}, {14, "A", 4.0f, conductorStaff}, {6, "Cue", 20.0f, conductorStaff},
        {5, "", 12.0f, conductorStaff},     {0, "dolce", 6.0f, staff},       {15, "2", 16.0f, conductorStaff},
        {1, "Title", 0.0f, conductorStaff},
    };
    for (const Text& t : texts) {
      auto* text = new ECText(t.type, CString(t.text));
      MCTime at(t.time);
      text->SetTime(&at);
      text->SetVoiceTrack(0, t.parent == staff ? 1 : 0);
      t.parent->AddChild(text, 1);
    }
    // Taken once the texts are in, so a later comparison covers them as well. Watching starts
    // last, which keeps the changes made by this setup out of what StatesOf returns.
    before = Picture(doc);
    WatchStates(doc);
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DialogTest::TearDown();
  }
  // Asks the control itself for its position, which stands for whole quarters from the start of
  // the score.
  static int SliderPos(HWND h) { return (int)::SendDlgItemMessage(h, IDC_GOTO_SLIDER, TBM_GETPOS, 0, 0); }
  static int SliderMax(HWND h) { return (int)::SendDlgItemMessage(h, IDC_GOTO_SLIDER, TBM_GETRANGEMAX, 0, 0); }

  MCOpusDoc* doc = nullptr;
  std::string before;
};

}  // namespace

// Two steps run while the dialog is open and only gather values; the checks follow after it has
// closed. The vectors times and slider are filled in the order of the actions, so a new action in
// between shifts the expected lists.
TEST_F(GotoTest, ListSliderAndButtonsKeepTheTimeTogether) {
  // With the advanced part stored as open, the list and its check boxes can be used from the first
  // step.
  PfWriteProfileInt("Settings\\Goto", "Advanced", 1);
  CGotoDialog dialog(nullptr, MCTime(2.0f));
  std::vector<std::string> listed, withText;
  std::vector<std::string> times;
  std::vector<int> slider;
  int range = -1;
  INT_PTR result =
      RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); },
               {[&](HWND h) {
                  range = SliderMax(h);
                  listed = ListTexts(h, IDC_GOTO_LIST);
                  times.push_back(ItemText(h, IDC_GOTO_TIME));
                  slider.push_back(SliderPos(h));
                  Screenshot(h, "goto_dialog");
                },
                [&](HWND h) {
                  // Plain texts join the list in time order.
                  Click(h, IDC_GOTO_TEXT);
                  ::CheckDlgButton(h, IDC_GOTO_TEXT, BST_CHECKED);
                  // CheckDlgButton changes the box without telling the dialog, so the click after
                  // it makes the dialog read the new state. The box stays checked, as the stored
                  // ShowText of 1 confirms.
                  Click(h, IDC_GOTO_TEXT);
                  withText = ListTexts(h, IDC_GOTO_LIST);
                  // The slider sets the edit in whole quarters.
                  ::SendDlgItemMessage(h, IDC_GOTO_SLIDER, TBM_SETPOS, TRUE, 10);
                  ::SendMessage(h, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), (LPARAM)::GetDlgItem(h, IDC_GOTO_SLIDER));
                  // Quarter 10 is bar 10 / 4 + 1 = 3 and beat 10 % 4 + 1 = 3, shown as 003:03:000.
                  times.push_back(ItemText(h, IDC_GOTO_TIME));
                  // A drag moves the thumb, then tells where it is.
                  ::SendDlgItemMessage(h, IDC_GOTO_SLIDER, TBM_SETPOS, TRUE, 13);
                  ::SendMessage(h, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 13), (LPARAM)::GetDlgItem(h, IDC_GOTO_SLIDER));
                  // The thumb's 13 gives bar 4, beat 2: 004:02:000.
                  times.push_back(ItemText(h, IDC_GOTO_TIME));
                  // The buttons, then the edit moves the slider.
                  Click(h, IDC_GOTO_END);
                  // The end is quarter 32, which reads 009:01:000, the start of the bar after the
                  // last one.
                  times.push_back(ItemText(h, IDC_GOTO_TIME));
                  slider.push_back(SliderPos(h));
                  Click(h, IDC_GOTO_BEGIN);
                  slider.push_back(SliderPos(h));
                  ::SetDlgItemText(h, IDC_GOTO_TIME, "005:03:000");
                  // Setting the text is enough here, with no notification sent by hand. Bar 5,
                  // beat 3 is 4 * 4 + 2 = 18 quarters, the last value expected in slider.
                  slider.push_back(SliderPos(h));
                  // Picking "Cue" (a cue point at quarter 20).
                  ::SendDlgItemMessage(h, IDC_GOTO_LIST, LB_SETCURSEL, 4, 0);
                  // Index 4 is "Cue" only while plain texts are listed, since "dolce" moves it
                  // down by one. LB_SETCURSEL sends no LBN_SELCHANGE, so the dialog is told
                  // separately.
                  Notify(h, IDC_GOTO_LIST, LBN_SELCHANGE);
                  times.push_back(ItemText(h, IDC_GOTO_TIME));
                  Click(h, IDOK);
                }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(range, 32) << "8 bars of 4/4";
  EXPECT_EQ(listed, (std::vector<std::string>{"A", "Verse", "2", "Cue"})) << "no empty marker, no plain text, no title";
  EXPECT_EQ(withText, (std::vector<std::string>{"A", "dolce", "Verse", "2", "Cue"}));
  EXPECT_EQ(times, (std::vector<std::string>{"001:03:000", "003:03:000", "004:02:000", "009:01:000", "006:01:000"}));
  EXPECT_EQ(slider, (std::vector<int>{2, 32, 0, 18}));
  // OK must pass on state 1901 just once, with the time of the picked cue point and not one of the
  // times shown earlier.
  const std::vector<SeenState> located = StatesOf(1901);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_FLOAT_EQ(located[0].time, 20.0f);
  EXPECT_EQ(dialog.GetTime(), MCTime(20.0f));
  // The default of 0 differs from the expected 1, so the value must really have been stored.
  EXPECT_EQ(PfGetProfileInt("Settings\\Goto", "ShowText", 0), 1u);
  EXPECT_EQ(Picture(doc), before) << "going somewhere changes nothing in the score";
}

// The time typed is bar 12, or 11 * 4 = 44 quarters, past the score's 32. The dialog tells the
// user and still locates, at 32.
TEST_F(GotoTest, ATimePastTheEndRelocatesToTheEnd) {
  CGotoDialog dialog(nullptr, MCTime(0.0f));
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             ::SetDlgItemText(h, IDC_GOTO_TIME, "012:01:000");
             Click(h, IDOK);
           }});
  EXPECT_EQ(
      TheAnswers().asked,
      std::vector<std::string>{"The location you specified is past the end of this file.  Relocating to the end."});
  const std::vector<SeenState> located = StatesOf(1901);
  ASSERT_EQ(located.size(), 1u);
  EXPECT_FLOAT_EQ(located[0].time, 32.0f);
}

TEST_F(GotoTest, CompactWhenStoredSoAndCancelKeepsTheSettings) {
  PfWriteProfileInt("Settings\\Goto", "Advanced", 0);
  CGotoDialog dialog(nullptr, MCTime(4.0f));
  // The start values are the opposite of what is expected, so a step that did not run would fail
  // the checks.
  bool listEnabled = true, listEnabledAfter = false;
  std::string label, labelAfter;
  int compactHeight = 0, fullHeight = 0;
  INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); },
                            {[&](HWND h) {
                               listEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDC_GOTO_LIST));
                               label = ItemText(h, IDC_ADVANCED);
                               CRect r;
                               ::GetWindowRect(h, &r);
                               compactHeight = r.Height();
                               Screenshot(h, "goto_dialog_compact");
                               Click(h, IDC_ADVANCED);
                             },
                             [&](HWND h) {
                               // Runs as a second step, after the click on the advanced button
                               // that ends the first. The height is measured again to compare it
                               // with the compact one.
                               listEnabledAfter = ::IsWindowEnabled(::GetDlgItem(h, IDC_GOTO_LIST)) &&
                                                  ::IsWindowEnabled(::GetDlgItem(h, IDC_GOTO_CUES));
                               labelAfter = ItemText(h, IDC_ADVANCED);
                               CRect r;
                               ::GetWindowRect(h, &r);
                               fullHeight = r.Height();
                               ::CheckDlgButton(h, IDC_GOTO_MARKERS, BST_UNCHECKED);
                               Click(h, IDC_GOTO_MARKERS);
                               Click(h, IDCANCEL);
                             }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(listEnabled);
  EXPECT_EQ(label, "&Advanced >>");
  EXPECT_TRUE(listEnabledAfter);
  EXPECT_EQ(labelAfter, "&Advanced <<");
  EXPECT_LT(compactHeight, fullHeight);
  EXPECT_TRUE(StatesOf(1901).empty()) << "Cancel locates nowhere";
  // The default 9 is neither state, so an entry that was not written would show. Both changes, the
  // opened advanced part and the unchecked markers, are kept although the dialog was cancelled.
  EXPECT_EQ(PfGetProfileInt("Settings\\Goto", "Advanced", 9), 1u);
  EXPECT_EQ(PfGetProfileInt("Settings\\Goto", "ShowMarkers", 9), 0u);
}

TEST_F(GotoTest, TheSliderReachesPastSixteenBitsOfQuarters) {
  // The values are picked for what 16 bits do to them. Read as signed, 32768 and 40000 turn
  // negative; 70000 loses its top bit and becomes 70000 - 65536 = 4464. The dialog gets them right
  // only by asking the slider for its position.
  struct Case {
    UINT code;
    int quarters;
  } cases[] = {
      {TB_THUMBTRACK, 32768},
      {TB_THUMBPOSITION, 40000},
      {TB_THUMBTRACK, 70000},
      {TB_ENDTRACK, 70000},
  };
  CGotoDialog dialog(nullptr, MCTime(0.0f));
  std::vector<float> shown;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             const HWND slider = ::GetDlgItem(h, IDC_GOTO_SLIDER);
             // FromHandlePermanent gives the object the dialog attached to the control, where
             // FromHandle could give a temporary plain CWnd. The cast to MCTimeEdit depends on
             // that.
             auto* edit = dynamic_cast<MCTimeEdit*>(CWnd::FromHandlePermanent(::GetDlgItem(h, IDC_GOTO_TIME)));
             ASSERT_NE(edit, nullptr);
             ::SendMessage(slider, TBM_SETRANGEMAX, TRUE, 80000);
             // The range was raised to 80000 first, because the score's own 32 would stop the
             // thumb long before these positions.
             for (const Case& c : cases) {
               ::SendMessage(slider, TBM_SETPOS, TRUE, c.quarters);
               // The message carries the position in 16 bits, as the control sends it.
               ::SendMessage(h, WM_HSCROLL, MAKEWPARAM(c.code, (WORD)c.quarters), (LPARAM)slider);
               // Read from the edit as a number and not as text, so the result compares directly
               // with the quarters of the case.
               shown.push_back(edit->GetTimeValue().GetSeconds());
             }
             Click(h, IDCANCEL);
           }});
  // The loop below indexes cases by the size of shown, so the sizes have to agree before it runs.
  ASSERT_EQ(shown.size(), std::size(cases));
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_FLOAT_EQ(shown[i], (float)cases[i].quarters) << i;
}

TEST_F(GotoTest, ControlsShowTheirTips) {
  CGotoDialog dialog(nullptr, MCTime(0.0f));
  std::string advanced, time;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             // The tips are asked for while the dialog is open, since its controls exist only
             // until Cancel closes it.
             advanced = Tip(dialog, IDC_ADVANCED);
             time = Tip(dialog, IDC_GOTO_TIME);
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(advanced, "Toggle advanced settings");
  EXPECT_EQ(time, "-") << "a control without a string shows no tip";
}

TEST_F(GotoTest, NoDocumentRunsNothing) {
  CGotoDialog dialog(nullptr, MCTime(0.0f));
  // Called without RunModal, as no window opens that would need an answer. The 0 differs from both
  // IDOK and IDCANCEL.
  EXPECT_EQ(dialog.DoModalForDocument(nullptr), 0);
}
