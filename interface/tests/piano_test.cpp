// The piano keyboard: its keys at every pixel column, playing by pressing
// and sliding, latching, silence, labels, and notes reaching a MIDI output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "interface/controls/MCPianoCtrl.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "portlane/CPortlane.h"
#include "ui_support.h"

namespace piano_test {

namespace {

using uitest::StartUi;

using uitest::Artifact;

class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Piano", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 700, 200, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

// A keyboard that writes down the notes it would sound: +note on, -note off.
class Keys : public MCPianoCtrl {
 public:
  void NoteOn(UINT device, BYTE note, BYTE velocity, BYTE channel) override {
    heard.push_back(note);
    last = {device, velocity, channel};
  }
  void NoteOff(UINT device, BYTE note, BYTE velocity, BYTE channel) override {
    heard.push_back(-note);
    last = {device, velocity, channel};
  }
  using MCPianoCtrl::GetNumWhiteKeys;
  std::vector<int> heard;
  struct {
    UINT device;
    BYTE velocity, channel;
  } last{};
};

void Mouse(CWnd& w, UINT message, int x, int y) {
  w.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
}

class Piano : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void TearDown() override { CWnd::DeleteTempMap(); }  // as the run loop's idle pass does
  // One octave and a C (C3 to C4): 8 white keys 20 pixels wide.
  void Make(MCPianoCtrl& k, int width = 160, int height = 60) {
    ASSERT_TRUE(k.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 10 + width, 10 + height), &host, 11651));
    k.SetRange(48, 60);
    PfUiProcessPending();  // the first painting lays the keys out
  }
  QImage Shot(CWnd& w) {
    PfUiProcessPending();
    return PfGrabWindow(w.m_hWnd);
  }
  Host host;
};

TEST_F(Piano, RangesAreOrderedAndAtLeastAnOctave) {
  Keys k;
  EXPECT_EQ(k.GetKeyCount(), 88);
  EXPECT_EQ(k.GetNumWhiteKeys(), 52);
  struct Case {
    int low, high, expectLow, expectHigh;
  } cases[] = {{60, 50, 50, 62},
               {21, 108, 21, 108},
               {60, 60, 60, 72},
               {0, 127, 0, 127},
               {40, 51, 40, 52},
               // Outside the MIDI notes: kept to 0..127 with an octave's span.
               {-5, 200, 0, 127},
               {126, 127, 115, 127},
               {2147483000, 2147483647, 115, 127},
               {-2147483647 - 1, -9, 0, 12}};
  for (const Case& c : cases) {
    k.SetRange(c.low, c.high);
    EXPECT_EQ(k.GetLowNote(), c.expectLow) << c.low << ".." << c.high;
    EXPECT_EQ(k.GetHighNote(), c.expectHigh) << c.low << ".." << c.high;
    EXPECT_EQ(k.GetKeyCount(), c.expectHigh - c.expectLow + 1);
  }
}

TEST_F(Piano, AKeyAtEveryPixelColumnOfAnOctave) {
  Keys k;
  Make(k);
  const int whites[] = {48, 50, 52, 53, 55, 57, 59, 60};
  // Black keys are 11 pixels wide, centred on the boundary after their white key.
  struct Black {
    int boundary, note;
  } blacks[] = {{20, 49}, {40, 51}, {80, 54}, {100, 56}, {120, 58}};
  // Height 60: the working bottom is row 59, the black keys end at row 33.
  for (int x = 0; x < 160; ++x) {
    CPoint low(x, 50);
    EXPECT_EQ(k.FindKey(low), whites[x / 20]) << "below the black keys at " << x;
    int expect = whites[x / 20];
    for (const Black& b : blacks)
      if (x >= b.boundary - 5 && x < b.boundary + 6) expect = b.note;
    CPoint high(x, 10);
    EXPECT_EQ(k.FindKey(high), expect) << "among the black keys at " << x;
  }
  CPoint below(10, 60), edge(10, 33), inBlack(20, 32);
  EXPECT_EQ(k.FindKey(below), -1);
  EXPECT_EQ(k.FindKey(edge), 48) << "the black key's last row is 32";
  EXPECT_EQ(k.FindKey(inBlack), 49);
  EXPECT_EQ(k.GetKeyRect(49), CRect(15, 0, 26, 33));
  EXPECT_EQ(k.GetKeyRect(60), CRect(140, 0, 160, 59));
  EXPECT_TRUE(k.GetKeyRect(61).IsRectEmpty());

  // Centred in a wider control: a margin of (170 - 8 * 21) / 2 = 1 on the left.
  Keys wide;
  ASSERT_TRUE(wide.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 100, 180, 160), &host, 2));
  wide.SetRange(48, 60);
  Shot(wide);
  EXPECT_EQ(wide.GetOffset(), 1);
  CPoint margin(0, 50), first(1, 50), last(168, 50), right(169, 50);
  EXPECT_EQ(wide.FindKey(margin), -1);
  EXPECT_EQ(wide.FindKey(first), 48);
  EXPECT_EQ(wide.FindKey(last), 60);
  EXPECT_EQ(wide.FindKey(right), -1) << "past the last white key";

  // A range ending on a black key cuts that key's right half.
  wide.SetRange(48, 61);
  Shot(wide);
  const CRect cut = wide.GetKeyRect(61);
  EXPECT_EQ(cut.Width(), 11 - 5);
}

TEST_F(Piano, PressingAndSlidingPlayEachKeyPassed) {
  Keys k;
  Make(k);
  k.SetDevice(3);
  k.SetChannel(9);
  // A press below the black keys plays the white key; on a black key, the black.
  Mouse(k, WM_LBUTTONDOWN, 25, 50);
  Mouse(k, WM_LBUTTONUP, 25, 50);
  Mouse(k, WM_LBUTTONDOWN, 25, 10);
  Mouse(k, WM_LBUTTONUP, 25, 10);
  EXPECT_EQ(k.heard, (std::vector<int>{50, -50, 49, -49}));
  EXPECT_EQ(k.last.device, 3u);
  EXPECT_EQ(k.last.channel, 9);
  EXPECT_EQ(k.last.velocity, 0) << "note-off velocity";
  EXPECT_EQ(k.GetCurrentKey(), -1);

  // Sliding from C to E along the black keys' row passes C#, D, D#.
  k.heard.clear();
  Mouse(k, WM_LBUTTONDOWN, 5, 10);
  for (int x = 6; x <= 50; ++x) Mouse(k, WM_MOUSEMOVE, x, 10);
  EXPECT_EQ(CWnd::GetCapture(), &k);
  Mouse(k, WM_LBUTTONUP, 50, 10);
  EXPECT_EQ(k.heard, (std::vector<int>{48, -48, 49, -49, 50, -50, 51, -51, 52, -52}));
  EXPECT_NE(CWnd::GetCapture(), &k);
  // Moving without a press plays nothing; sliding off the keys ends the note.
  k.heard.clear();
  Mouse(k, WM_MOUSEMOVE, 70, 50);
  EXPECT_TRUE(k.heard.empty());
  Mouse(k, WM_LBUTTONDOWN, 70, 50);
  Mouse(k, WM_MOUSEMOVE, 70, 200);
  Mouse(k, WM_LBUTTONUP, 70, 200);
  EXPECT_EQ(k.heard, (std::vector<int>{53, -53}));
  // A press that loses the mouse to another window ends its note.
  k.heard.clear();
  Mouse(k, WM_LBUTTONDOWN, 70, 50);
  host.SetCapture();
  ::ReleaseCapture();
  EXPECT_EQ(k.heard, (std::vector<int>{53, -53}));
}

TEST_F(Piano, DotsLatchingAndSilence) {
  Keys k;
  Make(k);
  const CPoint dot = k.GetDotCenter(50);
  EXPECT_EQ(dot, CPoint(30, 59 - 5 - 2));
  EXPECT_EQ(k.GetDotCenter(49), CPoint(20, 33 - 5 - 2));
  Mouse(k, WM_LBUTTONDOWN, 25, 50);
  QImage held = Shot(k);
  EXPECT_EQ(held.pixelColor(dot.x, dot.y), QColor(255, 0, 0)) << "the sounding key's dot";
  held.scaled(480, 180).save(Artifact("piano_held.png").c_str());
  Mouse(k, WM_LBUTTONUP, 25, 50);
  EXPECT_EQ(Shot(k).pixelColor(dot.x, dot.y), QColor(255, 255, 255)) << "momentary: erased";

  k.SetMode(MCPianoCtrl::kLatching);
  Shot(k);  // the repaint the mode asks for (painting marks no key)
  k.heard.clear();
  Mouse(k, WM_LBUTTONDOWN, 25, 50);
  Mouse(k, WM_LBUTTONUP, 25, 50);
  EXPECT_EQ(k.heard, (std::vector<int>{50, -50})) << "the note stops on release";
  EXPECT_EQ(k.GetCurrentKey(), 50);
  EXPECT_EQ(Shot(k).pixelColor(dot.x, dot.y), QColor(255, 0, 0)) << "but its dot stays";
  // A press outside every key changes nothing.
  Mouse(k, WM_LBUTTONDOWN, 25, 100);
  Mouse(k, WM_LBUTTONUP, 25, 100);
  EXPECT_EQ(k.GetCurrentKey(), 50);
  EXPECT_EQ(k.heard, (std::vector<int>{50, -50, -50}));
  // The next key moves the dot.
  Mouse(k, WM_LBUTTONDOWN, 45, 50);
  QImage moved = Shot(k);
  EXPECT_EQ(moved.pixelColor(dot.x, dot.y), QColor(255, 255, 255));
  const CPoint next = k.GetDotCenter(52);
  EXPECT_EQ(moved.pixelColor(next.x, next.y), QColor(255, 0, 0));
  Mouse(k, WM_LBUTTONUP, 45, 50);

  // Silent: keys are marked, nothing is sent.
  k.SetMode(0);
  Shot(k);
  k.EnableSoundNote(0);
  k.heard.clear();
  Mouse(k, WM_LBUTTONDOWN, 65, 50);
  EXPECT_EQ(Shot(k).pixelColor(k.GetDotCenter(53).x, k.GetDotCenter(53).y), QColor(255, 0, 0));
  Mouse(k, WM_LBUTTONUP, 65, 50);
  EXPECT_TRUE(k.heard.empty());
}

TEST_F(Piano, LabelsMarkTheCsAndMiddleC) {
  Keys k;
  ASSERT_TRUE(k.Create("", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 634, 90), &host, 11651));
  k.SetLabels(MCPianoCtrl::kCLabels);
  QImage shot = Shot(k);
  shot.save(Artifact("piano_labels.png").c_str());
  // 52 white keys of 12 pixels in 624; the strip is the last 12 rows.
  ASSERT_EQ(k.GetNumWhiteKeys(), 52);
  auto countIn = [&](int note, auto pred) {
    const CRect key = k.GetKeyRect(note);
    int n = 0;
    for (int y = 80 - 12; y < 80; ++y)
      for (int x = key.left; x < key.right; ++x) n += pred(shot.pixelColor(x, y));
    return n;
  };
  auto purple = [](QColor c) { return c.red() > c.green() + 60 && c.blue() > c.green() + 40; };
  auto navy = [](QColor c) { return c.blue() > c.red() + 40 && c.blue() > c.green() + 40; };
  auto ink = [](QColor c) { return c != QColor(255, 255, 255) && c != QColor(0, 0, 0); };
  EXPECT_GT(countIn(60, purple), 0) << "C4 in the middle C colour";
  EXPECT_EQ(countIn(60, navy), 0);
  EXPECT_GT(countIn(48, navy), 0) << "C3 in the C colour";
  EXPECT_EQ(countIn(21, ink), 0) << "A0 has no label";
  // The key area ends above the strip.
  CPoint inStrip(30, 75);
  EXPECT_EQ(k.FindKey(inStrip), -1);
}

TEST_F(Piano, AuditionNotesReachTheRecordingOutput) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  ASSERT_TRUE(PfMediaTestReset());
  CPortlane* devices = CPortlane::InitPortlane();
  ASSERT_NE(devices, nullptr);
  ASSERT_EQ(devices->Initialize(MD_INIT_MIDI), 1);
  const int recorder = 1;
  ASSERT_EQ(devices->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, recorder), 1);
  PfMediaClearRecorded();
  {
    MCPianoCtrlMedia k;
    Make(k);
    k.SetDevice(recorder);
    k.SetChannel(2);
    k.SetNoteOnVolume(90);
    k.SetNoteOffVolume(64);
    Mouse(k, WM_LBUTTONDOWN, 5, 50);
    Mouse(k, WM_MOUSEMOVE, 25, 50);
    Mouse(k, WM_LBUTTONUP, 25, 50);
  }
  ASSERT_TRUE(PfMediaWaitRecorded(4, 5000));
  const std::vector<PfRecordedMidi> got = PfMediaRecorded();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].bytes, (std::vector<BYTE>{0x92, 48, 90}));
  EXPECT_EQ(got[1].bytes, (std::vector<BYTE>{0x82, 48, 64}));
  EXPECT_EQ(got[2].bytes, (std::vector<BYTE>{0x92, 50, 90}));
  EXPECT_EQ(got[3].bytes, (std::vector<BYTE>{0x82, 50, 64}));
  CPortlane::ExitPortlane();
}

class Audition : public Piano {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("PF_PROFILE_DIR", dir.path().toUtf8().constData(), 1);
    PfProfileTestReset();
  }
  void TearDown() override {
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    Piano::TearDown();
  }
  static CString Text(CWnd& dlg, int id) {
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
  }
  // Replaces the text of an edit as typing does.
  static void Type(CWnd& dlg, int id, const char* text) {
    HWND edit = ::GetDlgItem(dlg.m_hWnd, id);
    ::SendMessage(edit, EM_SETSEL, 0, -1);
    for (const char* c = text; *c; ++c) ::SendMessage(edit, WM_CHAR, (WPARAM)*c, 0);
  }
  static void Press(CWnd& dlg, int id) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(dlg.m_hWnd, id));
  }
  QTemporaryDir dir;
};

TEST_F(Audition, OpensCollapsedAndShowsItsOwnersInformation) {
  MCAuditionWnd dlg;
  ASSERT_TRUE(dlg.Create(MCAuditionWnd::IDD, &host));
  EXPECT_EQ(dlg.GetAdvanced(), 0);
  CRect r;
  dlg.GetWindowRect(&r);
  EXPECT_EQ(r.Height(), dlg.GetCollapsedRect().Height());
  EXPECT_LT(r.Height(), dlg.GetFullRect().Height());
  EXPECT_STREQ(Text(dlg, MCAuditionWnd::kAdvanced).c_str(), "&Advanced >>");
  EXPECT_FALSE(dlg.GetDlgItem(MCAuditionWnd::kVelocity)->IsWindowEnabled());
  EXPECT_FALSE(dlg.GetDlgItem(MCAuditionWnd::kUpdate)->IsWindowEnabled());
  Press(dlg, MCAuditionWnd::kAdvanced);
  dlg.GetWindowRect(&r);
  EXPECT_EQ(r.Height(), dlg.GetFullRect().Height());
  EXPECT_STREQ(Text(dlg, MCAuditionWnd::kAdvanced).c_str(), "&Advanced <<");
  EXPECT_TRUE(dlg.GetDlgItem(MCAuditionWnd::kLow)->IsWindowEnabled());

  CString info = "Patch 5: Electric Piano 1";
  dlg.SetInfo(info);
  dlg.SetDevChan(1, 3);
  dlg.UpdateData(FALSE);
  EXPECT_STREQ(Text(dlg, MCAuditionWnd::kInfo).c_str(), "Patch 5: Electric Piano 1");
  EXPECT_STREQ(Text(dlg, MCAuditionWnd::kVelocityText).c_str(), "127");
  MCPianoCtrlMedia& keys = dlg.GetKeyboard();
  EXPECT_EQ(keys.GetDevice(), 1u);
  EXPECT_EQ(keys.GetChannel(), 3);
  EXPECT_EQ(keys.GetNoteOnVolume(), 127);
  EXPECT_EQ(keys.GetNoteOffVolume(), 127);
  EXPECT_EQ(keys.GetLowNote(), 21);
  EXPECT_EQ(keys.GetHighNote(), 108);
  dlg.ShowWindow(SW_SHOWNA);
  PfUiProcessPending();
  QImage shot = PfGrabWindow(dlg.m_hWnd);
  shot.save(Artifact("audition.png").c_str());
  // Middle C's label under the keyboard, in its own colour.
  const CRect c4 = keys.GetKeyRect(60);
  CRect kb;
  keys.GetWindowRect(&kb);
  dlg.ScreenToClient(&kb);
  int purple = 0;
  for (int y = kb.bottom - 12; y < kb.bottom; ++y)
    for (int x = kb.left + c4.left; x < kb.left + c4.right; ++x) {
      const QColor c = shot.pixelColor(x, y);
      purple += c.red() > c.green() + 60 && c.blue() > c.green() + 40;
    }
  EXPECT_GT(purple, 0);
  dlg.DestroyWindow();
  EXPECT_EQ(PfGetProfileInt("Settings\\Keyboard", "Advanced", 0), 1u);
}

TEST_F(Audition, VelocityAtOnceRangeOnUpdateAndWhatIsStored) {
  PfWriteProfileInt("Settings\\Keyboard", "LowNote", 500);  // damaged: brought into range
  PfWriteProfileInt("Settings\\Keyboard", "Velocity", 90);
  MCAuditionWnd dlg;
  ASSERT_TRUE(dlg.Create(MCAuditionWnd::IDD, &host));
  EXPECT_EQ(dlg.GetLowNote(), 127);
  EXPECT_EQ(dlg.GetVelocity(), 90);
  // The velocity goes to the keyboard as the slider moves.
  HWND slider = ::GetDlgItem(dlg.m_hWnd, MCAuditionWnd::kVelocity);
  ::SendMessage(slider, TBM_SETPOS, TRUE, 64);
  dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 64), (LPARAM)slider);
  EXPECT_STREQ(Text(dlg, MCAuditionWnd::kVelocityText).c_str(), "64");
  EXPECT_EQ(dlg.GetKeyboard().GetNoteOnVolume(), 64);
  EXPECT_EQ(dlg.GetKeyboard().GetNoteOffVolume(), 64);
  dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), (LPARAM)slider);
  EXPECT_STREQ(Text(dlg, MCAuditionWnd::kVelocityText).c_str(), "64") << "asked of the slider";
  // The range waits for Update.
  Type(dlg, MCAuditionWnd::kLow, "60");
  Type(dlg, MCAuditionWnd::kHigh, "72");
  EXPECT_EQ(dlg.GetKeyboard().GetLowNote(), 108) << "127..108 swapped";
  Press(dlg, MCAuditionWnd::kUpdate);
  EXPECT_EQ(dlg.GetKeyboard().GetLowNote(), 60);
  EXPECT_EQ(dlg.GetKeyboard().GetHighNote(), 72);
  dlg.DestroyWindow();
  EXPECT_EQ(PfGetProfileInt("Settings\\Keyboard", "LowNote", 0), 60u);
  EXPECT_EQ(PfGetProfileInt("Settings\\Keyboard", "HighNote", 0), 72u);
  EXPECT_EQ(PfGetProfileInt("Settings\\Keyboard", "Velocity", 0), 64u) << "taken by Update";

  // Moved but never taken: the velocity last taken is what stays.
  MCAuditionWnd again;
  ASSERT_TRUE(again.Create(MCAuditionWnd::IDD, &host));
  slider = ::GetDlgItem(again.m_hWnd, MCAuditionWnd::kVelocity);
  ::SendMessage(slider, TBM_SETPOS, TRUE, 10);
  again.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 10), (LPARAM)slider);
  again.DestroyWindow();
  EXPECT_EQ(PfGetProfileInt("Settings\\Keyboard", "Velocity", 0), 64u);
}

}  // namespace

}  // namespace piano_test
