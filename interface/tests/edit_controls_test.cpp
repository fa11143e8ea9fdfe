// The spin, static, time and note edits driven headless by synthesised keys
// and mouse clicks: what they accept, what they show and what they tell
// their parent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "document_support.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace edit_controls_test {

namespace {

using uitest::StartUi;

void Pump() { PfUiProcessPending(); }

// A dialog-like parent that passes notifications to its children's objects
// first and keeps the codes sent to it.
class EditHost : public CWnd {
 public:
  EditHost() { CreateEx(0, AfxRegisterWndClass(0), "Edits", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 360, 220, nullptr, 0); }
  ~EditHost() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    if (lParam) codes.push_back((int)HIWORD(wParam));
    return TRUE;
  }
  int Count(int code) const { return (int)std::count(codes.begin(), codes.end(), code); }
  std::vector<int> codes;
};

std::string Text(const CWnd& w) {
  CString s;
  w.GetWindowText(s);
  return (const char*)s;
}

std::pair<int, int> Sel(const CEdit& e) {
  int a = 0, b = 0;
  e.GetSel(a, b);
  return {a, b};
}

void Click(const CWnd& w, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  QTest::mouseClick(PfClientWidget(w.m_hWnd), button, {}, QPoint(x, y));
  Pump();
}

void Key(const CWnd& w, Qt::Key key) {
  QTest::keyClick(PfClientWidget(w.m_hWnd), key);
  Pump();
}

void Type(const CWnd& w, const char* text) {
  QTest::keyClicks(PfClientWidget(w.m_hWnd), text);
  Pump();
}

class EditControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartUi(); }
  void SetUp() override {
    char pattern[] = "/tmp/editctl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PF_PROFILE_DIR", dir.c_str(), 1);
    PfProfileTestReset();
    MCTime::SetGlobalPPQ(480);
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 1, 8, 0);  // 4/4
    MCOpusDoc::SetActiveDoc(doc);
    host = new EditHost;
    Pump();
  }
  void TearDown() override {
    delete host;
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    delete doc;
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  MCTime At(int bar, int beat, int tick) {
    MCTime t(bar, beat, tick, 480);
    doc->GetSequence()->NormalizeTime(t);
    return t;
  }
  // The upper or lower arrow of a spin.
  void Spin(MCSpinEdit& e, bool up) {
    CRect r;
    e.GetSpin()->GetClientRect(&r);
    Click(*e.GetSpin(), r.Width() / 2, up ? 2 : r.bottom - 2);
  }
  std::string dir;
  MCOpusDoc* doc = nullptr;
  EditHost* host = nullptr;
};

// ---------------------------------------------------------------------------

TEST_F(EditControls, SpinEditTakesDigitsAndSignsAndSpinsWithinItsRange) {
  MCSpinEdit edit;
  ASSERT_TRUE(
      edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 90, 32), host, 300, MCSpinEdit::kShowSpin));
  // Before a range is set the spin's own one (100 down to 0) holds, and its
  // values read back as they are.
  edit.SetValue(42);
  EXPECT_EQ(edit.GetValue(), 42);
  // The spin sits inside the edit's right edge.
  CRect er, sr;
  edit.GetWindowRect(&er);
  edit.GetSpin()->GetWindowRect(&sr);
  EXPECT_TRUE(sr.Width() > 0 && sr.left >= er.right - 2 && sr.right <= 92 + er.left);
  edit.SetRange(-10, 10);
  edit.SetValue(-5);
  EXPECT_EQ(edit.GetValue(), -5);
  EXPECT_EQ(Text(edit), "-5");

  // Typing: the whole value is selected by the first click, so typing replaces it.
  Click(edit, 5, 5);
  EXPECT_EQ(::GetFocus(), edit.m_hWnd);
  host->codes.clear();
  Type(edit, "-7x");
  EXPECT_EQ(Text(edit), "-7");
  EXPECT_EQ(edit.GetValue(), -7);
  EXPECT_EQ(host->Count(MCSpinEdit::kChanged), 2);  // one per accepted character, none for the letter
  // Without negative values the sign is dropped.
  edit.SetRange(0, 127);
  edit.SetValue(20);
  edit.SetSel(0, -1);
  Type(edit, "-3");
  EXPECT_EQ(Text(edit), "3");

  // The arrows step the value, tell the parent, and stop at the ends.
  host->codes.clear();
  edit.SetRange(0, 10);
  edit.SetValue(9);
  Spin(edit, true);
  EXPECT_EQ(edit.GetValue(), 10);
  EXPECT_EQ(Text(edit), "10");
  EXPECT_EQ(host->Count(MCSpinEdit::kChanged), 1);
  Spin(edit, true);
  EXPECT_EQ(edit.GetValue(), 10);
  Key(edit, Qt::Key_Down);  // the keys reach the spin too
  EXPECT_EQ(Text(edit), "9");
  // ... or go round with the wrap option.
  MCSpinEdit wrap;
  ASSERT_TRUE(wrap.Create(WS_VISIBLE | WS_BORDER, CRect(10, 40, 90, 62), host, 301,
                          MCSpinEdit::kShowSpin | MCSpinEdit::kWrapAround));
  wrap.SetRange(-3, 3);
  wrap.SetValue(3);
  Spin(wrap, true);
  EXPECT_EQ(wrap.GetValue(), -3);
  Spin(wrap, false);
  EXPECT_EQ(wrap.GetValue(), 3);

  // Indeterminate: no text, no spinning, until a digit is typed.
  edit.SetIndeterminate(TRUE);
  EXPECT_EQ(Text(edit), "");
  EXPECT_FALSE(edit.GetSpin()->IsWindowEnabled());
  edit.SetValue(4);
  EXPECT_EQ(Text(edit), "");
  edit.SetFocus();
  Type(edit, "6");
  EXPECT_FALSE(edit.GetIndeterminate());
  EXPECT_TRUE(edit.GetSpin()->IsWindowEnabled());
  EXPECT_EQ(edit.GetValue(), 6);

  // Data exchange both ways, also through a byte.
  CDataExchange load(host, FALSE), save(host, TRUE);
  int value = 8;
  DDX_MCSpinEdit(&load, 300, value);
  EXPECT_EQ(Text(edit), "8");
  edit.SetValue(2);
  DDX_MCSpinEdit(&save, 300, value);
  EXPECT_EQ(value, 2);
  BYTE small = 0;
  DDX_MCSpinEdit(&save, 301, small);
  EXPECT_EQ(small, 3);
  int untouched = 77;
  DDX_MCSpinEdit(&save, 999, untouched);  // no such control
  EXPECT_EQ(untouched, 77);
}

TEST_F(EditControls, StaticEditEditsInPlaceAndReportsOnlyRealChanges) {
  MCStaticEdit field;
  ASSERT_TRUE(field.Create(WS_VISIBLE, CRect(10, 10, 200, 40), host, 310));
  field.SetWindowText("Piano");
  CRect r;
  field.GetWindowRect(&r);
  TEXTMETRIC tm{};
  {
    CClientDC dc(field.m_hWnd);
    ::SelectObject(dc.GetSafeHdc(), (HFONT)field.SendMessage(WM_GETFONT));
    dc.GetTextMetrics(&tm);
  }
  EXPECT_EQ(r.Height(), tm.tmHeight + 4);
  EXPECT_FALSE(field.IsEditing());

  host->codes.clear();
  Click(field, 5, 5);
  EXPECT_TRUE(field.IsEditing());
  EXPECT_EQ(host->Count(MCStaticEdit::kBegan), 1);
  field.SetSel(0, -1);
  Type(field, "Organ");
  EXPECT_EQ(Text(field), "Organ");
  // Escape takes it back and reports nothing.
  field.SendMessage(WM_CHAR, VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(Text(field), "Piano");
  EXPECT_FALSE(field.IsEditing());
  EXPECT_NE(::GetFocus(), field.m_hWnd);
  EXPECT_EQ(host->Count(MCStaticEdit::kEnded), 0);
  // Enter after a change reports it once.
  Click(field, 5, 5);
  field.SetSel(0, -1);
  Type(field, "Harp");
  field.SendMessage(WM_CHAR, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(Text(field), "Harp");
  EXPECT_EQ(host->Count(MCStaticEdit::kEnded), 1);
  Click(field, 5, 5);
  host->SetFocus();
  Pump();
  EXPECT_EQ(host->Count(MCStaticEdit::kEnded), 1);

  // A field that cannot be edited is a label: keys are swallowed and clicks go to the parent.
  field.SetEditEnabled(FALSE);
  MSG key{field.m_hWnd, WM_CHAR, 'a', 0, 0, {0, 0}};
  EXPECT_TRUE(field.PreTranslateMessage(&key));
  MSG click{field.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4), 0, {0, 0}};
  EXPECT_TRUE(field.PreTranslateMessage(&click));
  field.SetEditEnabled(TRUE);
  MSG dbl{field.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4), 0, {0, 0}};
  EXPECT_TRUE(field.PreTranslateMessage(&dbl));  // not editing: the parent's
  EXPECT_FALSE(field.PreTranslateMessage(&key));
}

// ---------------------------------------------------------------------------

class TimeEditControl : public EditControls {
 protected:
  void Make(int format, int options = MCSpinEdit::kShowSpin) {
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 150, 34), host, 320, options));
    edit.SetTimeFormat(format);
    MCTime t = At(2, 1, 240);  // bar 3, beat 2, tick 240
    edit.SetTimeValue(t, TRUE);
    Pump();
  }
  // Clicks the middle of a character.
  void ClickChar(int index) {
    for (int x = 0; x < 200; ++x) {
      int at = LOWORD(edit.SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(x, 8)));
      if (at == index + 1) {
        Click(edit, x - 2, 8);
        return;
      }
    }
    ADD_FAILURE() << "no character " << index;
  }
  BPTTime Place() {
    MCTime t = edit.GetTimeValue();
    doc->GetSequence()->BarPulseTickTime(t);
    return t.GetBarPulseTick() ? *t.GetBarPulseTick() : BPTTime{};
  }
  MCTimeEdit edit;
};

TEST_F(TimeEditControl, GroupsAreChosenByMouseAndKeysAndTypedOver) {
  Make(1);
  EXPECT_EQ(Text(edit), "003:02:240");
  // A click picks the group under the pointer.
  ClickChar(8);
  EXPECT_EQ(Sel(edit), std::make_pair(7, 10));
  ClickChar(1);
  EXPECT_EQ(Sel(edit), std::make_pair(0, 3));
  // Right, Space and ':' go forward round the groups, Left back to the first.
  std::vector<std::pair<int, int>> seen;
  for (Qt::Key k : {Qt::Key_Right, Qt::Key_Space, Qt::Key_Colon}) {
    Key(edit, k);
    seen.push_back(Sel(edit));
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{4, 6}, {7, 10}, {0, 3}}));
  Key(edit, Qt::Key_Left);
  EXPECT_EQ(Sel(edit), std::make_pair(0, 3));
  // Asking to select everything keeps the group.
  edit.SendMessage(EM_SETSEL, 0, -1);
  EXPECT_EQ(Sel(edit), std::make_pair(0, 3));

  // Typing 5 over the bar: letters and points are dropped; leaving the
  // control shows the place it stands for.
  host->codes.clear();
  Type(edit, "x.5");
  EXPECT_EQ(Text(edit), "5:02:240");
  EXPECT_EQ(host->Count(MCTimeEdit::kChanged), 1);
  host->SetFocus();
  Pump();
  EXPECT_EQ(Text(edit), "005:02:240");
  EXPECT_EQ(Place().bar, 4);
  EXPECT_EQ(Place().pulse, 1);
}

TEST_F(TimeEditControl, SpinningStepsTheSelectedGroupWithinTheMeter) {
  Make(1);
  ClickChar(5);  // the beat
  host->codes.clear();
  Spin(edit, true);
  EXPECT_EQ(Text(edit), "003:03:240");
  EXPECT_EQ(Place().pulse, 2);
  EXPECT_EQ(host->Count(MCTimeEdit::kChanged), 1);
  EXPECT_EQ(Sel(edit), std::make_pair(4, 6));
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(edit), "003:04:240");
  // 4/4: the beat stops at 4.
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(edit), "003:04:240");
  // The bar counts from 1.
  Key(edit, Qt::Key_Left);
  for (int i = 0; i < 3; ++i) Key(edit, Qt::Key_Down);
  EXPECT_EQ(Text(edit), "001:04:240");
  // Ticks.
  Key(edit, Qt::Key_Right);
  Key(edit, Qt::Key_Right);
  Spin(edit, true);
  EXPECT_EQ(Text(edit), "001:04:241");
  host->SetFocus();
  Pump();
  EXPECT_EQ(Place().bar, 0);
  EXPECT_EQ(Place().pulse, 3);
  EXPECT_EQ(Place().tick, 241);
}

// Spinning a fraction writes its three digits, never the group's width of
// them; format 5 reads back the quarters and ticks it shows.
TEST_F(TimeEditControl, SpinsKeepEveryDigitAndEveryFormatReadsBackWhatItShows) {
  struct Case {
    int format;
    int clickChar;  // a character of the group spun
    const char* before;
    const char* up;
    const char* downTwice;
    const char* left;  // read back to the nearest tick and shown again
  } cases[] = {
      {3, 4, "02.500", "02.501", "02.499", "02.500"},
      {2, 8, "003:02.500", "003:02.501", "003:02.499", "003:02.500"},
      {1, 8, "003:02:240", "003:02:241", "003:02:239", "003:02:239"},
      {5, 6, "0009:240", "0009:241", "0009:239", "0009:239"},
  };
  Make(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    edit.SetTimeFormat(c.format);
    MCTime t = At(2, 1, 240);
    edit.SetTimeValue(t, TRUE);
    Pump();
    ASSERT_EQ(Text(edit), c.before);
    ClickChar(c.clickChar);
    Spin(edit, true);
    EXPECT_EQ(Text(edit), c.up);
    Spin(edit, false);
    Spin(edit, false);
    EXPECT_EQ(Text(edit), c.downTwice);
    // Leaving the edit reads the text and shows the time it stands for.
    host->SetFocus();
    Pump();
    EXPECT_EQ(Text(edit), c.left);
  }
  // Format 5: quarters spun and typed are the value, not a reset to 0.
  edit.SetTimeFormat(5);
  MCTime t = At(2, 1, 240);  // 9.5 quarters
  edit.SetTimeValue(t, TRUE);
  ClickChar(1);
  Spin(edit, true);
  EXPECT_EQ(Text(edit), "0010:240");
  EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), 10.5f);
  edit.SetWindowText("0003:120");
  edit.SetFocus();
  host->SetFocus();
  Pump();
  EXPECT_EQ(Text(edit), "0003:120");
  EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), 3.25f);
}

// A document longer than 999 bars: the edit shows and reads four-digit bars
// whole, its groups follow the wider bar, and the bar spins on past 999.
TEST_F(TimeEditControl, BarsPast999AreShownAndReadWhole) {
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  conductor->GetMeasure(0, MCTime(1200 * 4.0f - 0.001f), 1, 1);
  ASSERT_GE(conductor->GetMaxMeasureNumber(), 1200);
  EXPECT_EQ(MCTimeEdit::DocumentTextLimit(1, doc->GetSequence(), conductor), 11);
  EXPECT_EQ(MCTimeEdit::DocumentTextLimit(3, doc->GetSequence(), conductor), 7) << "no bar in format 3";
  Make(1);
  MCTime late = At(1098, 1, 240);
  edit.SetTimeValue(late, TRUE);
  EXPECT_EQ(Text(edit), "1099:02:240");
  // Read back as it stands: the same place.
  edit.SetFocus();
  host->SetFocus();
  Pump();
  EXPECT_EQ(Text(edit), "1099:02:240");
  EXPECT_EQ(Place().bar, 1098);
  EXPECT_EQ(Place().tick, 240);
  // The groups are the bar's four digits, the beat and the tick after them.
  ClickChar(2);
  EXPECT_EQ(Sel(edit), std::make_pair(0, 4));
  Key(edit, Qt::Key_Right);
  EXPECT_EQ(Sel(edit), std::make_pair(5, 7));
  Key(edit, Qt::Key_Right);
  EXPECT_EQ(Sel(edit), std::make_pair(8, 11));
  Key(edit, Qt::Key_Right);
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(edit), "1100:02:240");
  EXPECT_EQ(Place().bar, 1099);
  // Typed over: a four-digit bar fits.
  edit.SetWindowText("");
  Type(edit, "1150:3:0");
  host->SetFocus();
  Pump();
  EXPECT_EQ(Text(edit), "1150:03:000");
  EXPECT_EQ(Place().bar, 1149);

  // A short document: a time set past its end is shown whole and read
  // back as the same time.
  MCOpusDoc other;
  ASSERT_TRUE(other.OnNewDocument());
  doctest::Fill(other, 1, 4, 0);
  MCOpusDoc::SetActiveDoc(&other);
  MCTime far(2000 * 4.0f + 1.0f);
  edit.SetTimeValue(far, TRUE);
  EXPECT_EQ(Text(edit), "2001:02:000");
  edit.SetFocus();
  host->SetFocus();
  Pump();
  EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), far.GetSeconds());
  MCOpusDoc::SetActiveDoc(doc);
}

TEST_F(TimeEditControl, FormatsAreTypedAndBadTextIsRefused) {
  struct Case {
    int format;
    const char* typed;  // over the whole text
    const char* shown;  // after leaving
  } cases[] = {
      {0, "0:0", "001:01"},                                        // bars and beats count from 1
      {0, "12:3", "012:03"},        {1, "7:2:480", "007:03:000"},  // a whole beat of ticks carries
      {2, "4:1.500", "004:01.500"}, {3, "3.250", "03.250"},
      {1, "garbage", "001:01:000"},  // unreadable: the start of the piece
      {1, "", "001:01:000"},
  };
  Make(1);
  for (const Case& c : cases) {
    edit.SetTimeFormat(c.format);
    edit.SetWindowText(c.typed);
    edit.SetFocus();
    host->SetFocus();
    Pump();
    EXPECT_EQ(Text(edit), c.shown) << c.format << " " << c.typed;
  }
  // The point is typed only where a fraction is.
  edit.SetTimeFormat(2);
  MCTime t = At(0, 0, 0);
  edit.SetTimeValue(t, TRUE);
  ClickChar(8);
  Type(edit, "2.5");
  EXPECT_EQ(Text(edit), "001:01.2.5");
  edit.SetTimeFormat(1);
  edit.SetTimeValue(t, TRUE);
  ClickChar(8);
  Type(edit, "2.5");
  EXPECT_EQ(Text(edit), "001:01:25");
  // The text limit of the format holds.
  edit.SetWindowText("");
  Type(edit, "123456789012345");
  EXPECT_EQ(Text(edit).size(), 10u);

  // A format number the edit does not know shows nothing and takes keys safely.
  edit.SetTimeFormat(9);
  MCTime some = At(1, 1, 0);
  edit.SetTimeValue(some, TRUE);
  EXPECT_EQ(Text(edit), "");
  edit.SetFocus();
  Key(edit, Qt::Key_Right);
  Key(edit, Qt::Key_Up);
  Type(edit, "12");
  host->SetFocus();
  Pump();
  // Durations: whole quarters and ticks, spun in whole quarters.
  edit.SetTimeFormat(5);
  edit.SetShowDuration(TRUE);
  MCTime length(2.25f);
  edit.SetTimeValue(length, TRUE);
  EXPECT_EQ(Text(edit), "0002:120");
  ClickChar(1);
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(edit), "0003:120");
  EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), 3.25f);
  edit.SetShowDuration(FALSE);

  // Clock time: typed and read in clock mode.
  edit.SetTimeFormat(4);
  edit.SetWindowText("0:01:30.5");
  host->SetFocus();
  Pump();
  EXPECT_EQ(edit.GetTimeValue().GetMode(), MCTime::kClock);
  EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), 90.5f);
  EXPECT_EQ(Text(edit), "0:01:30.500");
}

// Clock time spins in each of its groups, the seconds too: the group steps,
// the rest of the text stays, and like the beat in its bar minutes and
// seconds stop at 0 and 59 without carrying.
TEST_F(TimeEditControl, ClockTimeSpinsHoursMinutesAndSeconds) {
  struct Case {
    const char* text;
    int clickChar;  // a character of the group spun
    bool up;
    const char* after;
    float seconds;  // the value read back
    int lower, upper;
  } cases[] = {
      {"0:01:30.500", 6, true, "0:01:31.500", 91.5f, 0, 59},  {"0:01:30.500", 6, false, "0:01:29.500", 89.5f, 0, 59},
      {"0:00:59.250", 6, true, "0:00:59.250", 59.25f, 0, 59}, {"0:01:00.000", 5, false, "0:01:00.000", 60.0f, 0, 59},
      {"0:01:30.500", 3, true, "0:02:30.500", 150.5f, 0, 59}, {"0:59:00.000", 2, true, "0:59:00.000", 3540.0f, 0, 59},
      {"0:01:30.500", 0, true, "1:01:30.500", 3690.5f, 0, 9}, {"0:01:30.500", 0, false, "0:01:30.500", 90.5f, 0, 9},
  };
  Make(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.up ? " up at " : " down at ") + std::to_string(c.clickChar));
    edit.SetWindowText(c.text);
    host->SetFocus();
    Pump();
    ASSERT_EQ(Text(edit), c.text);
    ClickChar(c.clickChar);
    int lo = -1, hi = -1;
    edit.GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(c.lower, c.upper));
    Spin(edit, c.up);
    EXPECT_EQ(Text(edit), c.after);
    host->SetFocus();
    Pump();
    EXPECT_EQ(Text(edit), c.after);
    EXPECT_EQ(edit.GetTimeValue().GetMode(), MCTime::kClock);
    EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), c.seconds);
  }
}

TEST_F(TimeEditControl, PlaceholdersIndeterminateAndDataExchange) {
  Make(1);
  MCTime null = MCTime::TimeNull();
  edit.SetTimeValue(null, TRUE);
  EXPECT_EQ(Text(edit), "---:--:---");
  edit.SetIndeterminate(TRUE);
  MCTime t = At(1, 0, 0);
  edit.SetTimeValue(t, TRUE);
  EXPECT_EQ(Text(edit), "");
  // A digit makes it determinate and shows the value.
  edit.SetFocus();
  Type(edit, "4");
  EXPECT_FALSE(edit.GetIndeterminate());
  EXPECT_EQ(Text(edit), "004:01:000");
  EXPECT_EQ(Sel(edit), std::make_pair(0, 3));

  CDataExchange load(host, FALSE), save(host, TRUE);
  MCTime value = At(5, 2, 0);
  DDX_MCTimeEdit(&load, 320, value);
  EXPECT_EQ(Text(edit), "006:03:000");
  edit.SetWindowText("2:1:0");
  host->SetFocus();
  Pump();
  DDX_MCTimeEdit(&save, 320, value);
  MCTime back(value);
  doc->GetSequence()->BarPulseTickTime(back);
  ASSERT_NE(back.GetBarPulseTick(), nullptr);
  EXPECT_EQ(back.GetBarPulseTick()->bar, 1);

  // Without an open document: placeholders, and typing leaves the value.
  MCOpusDoc::SetActiveDoc(nullptr);
  MCTime before = edit.GetTimeValue();
  edit.SetTimeValue(before, TRUE);
  EXPECT_EQ(Text(edit), "---:--:---");
  edit.SetWindowText("9:1:0");
  host->SetFocus();
  Pump();
  EXPECT_FLOAT_EQ(edit.GetTimeValue().GetSeconds(), before.GetSeconds());
  MCOpusDoc::SetActiveDoc(doc);
}

// ---------------------------------------------------------------------------

class NoteEditControl : public EditControls {
 protected:
  void Make(MCNoteEdit& e, int id, int y) {
    ASSERT_TRUE(e.Create(WS_VISIBLE | WS_BORDER, CRect(10, y, 110, y + 24), host, id, MCSpinEdit::kShowSpin));
    e.SetRange(0, 127);
    Pump();
  }
  // Picks an item of the context menu once it is up.
  static void Choose(const char* text) {
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      for (QAction* a : menu->actions())
        if (a->text() == text) menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
  }
};

TEST_F(NoteEditControl, NamesNumbersAndTypedNotes) {
  MCNoteEdit edit;
  ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 110, 34), host, 330, MCSpinEdit::kShowSpin));
  EXPECT_EQ(edit.GetNoteFormat(), MCNoteEdit::kSharps);
  // Every note, without a range set by the caller.
  edit.SetValue(120);
  EXPECT_EQ(edit.GetValue(), 120);
  edit.SetValue(0);
  Key(edit, Qt::Key_Down);
  EXPECT_EQ(edit.GetValue(), 0);
  struct Case {
    int format;
    BOOL number;
    int note;
    const char* shown;
  } cases[] = {
      {MCNoteEdit::kSharps, FALSE, 61, "C#4"}, {MCNoteEdit::kFlats, FALSE, 61, "Db4"},
      {MCNoteEdit::kNumber, FALSE, 61, "61"},  {MCNoteEdit::kSharps, TRUE, 60, "C4 (60)"},
      {MCNoteEdit::kNumber, TRUE, 0, "0"},     {MCNoteEdit::kFlats, FALSE, 127, "G9"},
  };
  for (const Case& c : cases) {
    edit.SetNoteFormat(c.format);
    edit.SetShowNoteNumber(c.number);
    edit.SetValue(c.note);
    EXPECT_EQ(Text(edit), c.shown);
    EXPECT_EQ(edit.GetValue(), c.note);
  }
  edit.SetShowNoteNumber(FALSE);
  edit.SetNoteFormat(MCNoteEdit::kSharps);
  // Typed names and numbers, read as they are typed.
  struct Typed {
    const char* text;
    int note;
  } typed[] = {{"d4", 62},   {" Db4 ", 61}, {"g9", 127}, {"C9", 120}, {"f#9", 126},
               {"200", 127}, {"-5", 0},     {"C-2", 0},  {"x", 0}};
  for (const Typed& t : typed) {
    host->codes.clear();
    edit.SetFocus();
    edit.SetSel(0, -1);
    Type(edit, t.text);
    EXPECT_EQ(edit.GetValue(), t.note) << t.text;
    EXPECT_GE(host->Count(MCNoteEdit::kChanged), 1) << t.text;
  }
  // The edit reads back every name it shows, the highest octave too.
  for (int note = 118; note <= 127; ++note) {
    edit.SetValue(note);
    const std::string shown = Text(edit);
    edit.SetValue(0);
    edit.SetFocus();
    edit.SetSel(0, -1);
    Type(edit, shown.c_str());
    EXPECT_EQ(edit.GetValue(), note) << shown;
  }
  // The arrows step the note and show its name.
  edit.SetValue(61);
  Key(edit, Qt::Key_Up);
  EXPECT_EQ(Text(edit), "D4");
  Spin(edit, false);
  Spin(edit, false);
  EXPECT_EQ(Text(edit), "C4");
  EXPECT_EQ(edit.GetValue(), 60);

  edit.SetIndeterminate(TRUE);
  EXPECT_EQ(Text(edit), "");
  EXPECT_EQ(edit.GetDrumsBox()->GetCurSel(), CB_ERR);

  CDataExchange load(host, FALSE), save(host, TRUE);
  edit.SetIndeterminate(FALSE);
  BYTE note = 64;
  DDX_MCNoteEdit(&load, 330, note);
  EXPECT_EQ(Text(edit), "E4");
  edit.SetValue(65);
  DDX_MCNoteEdit(&save, 330, note);
  EXPECT_EQ(note, 65);
}

TEST_F(NoteEditControl, DrumNamesComeFromTheListAndTheMenuChoiceIsKept) {
  MCNoteEdit edit;
  Make(edit, 331, 10);
  MCNoteDrumsBox* drums = edit.GetDrumsBox();
  ASSERT_NE(drums, nullptr);
  ASSERT_NE(drums->m_hWnd, nullptr);
  EXPECT_EQ(drums->GetCount(), 128);
  EXPECT_FALSE(drums->IsWindowVisible());
  edit.SetValue(38);

  // The menu switches to drum names: the list shows them, the edit and spin hide.
  Choose("&Drum Names");
  edit.SendMessage(WM_CONTEXTMENU, (WPARAM)edit.m_hWnd, MAKELPARAM(40, 40));
  Pump();
  EXPECT_EQ(edit.GetNoteFormat(), MCNoteEdit::kDrums);
  EXPECT_EQ(PfGetProfileInt("Settings\\Interface\\NoteEdit", "Format", 2), 3u);
  EXPECT_TRUE(drums->IsWindowVisible());
  EXPECT_FALSE(edit.IsWindowVisible());
  EXPECT_FALSE(edit.GetSpin()->IsWindowVisible());
  CString shown;
  drums->GetLBText(drums->GetCurSel(), shown);
  EXPECT_STREQ(shown, "Snare Drum 1");
  drums->GetLBText(20, shown);
  EXPECT_STREQ(shown, "Drum:  20");

  // A confirmed choice in the list sets the note and tells the parent once.
  host->codes.clear();
  drums->SetCurSel(42);
  host->SendMessage(WM_COMMAND, MAKEWPARAM(331, CBN_SELENDOK), (LPARAM)drums->m_hWnd);
  Pump();
  EXPECT_EQ(edit.GetValue(), 42);
  EXPECT_EQ(host->Count(MCNoteEdit::kChanged), 1);
  EXPECT_EQ(host->Count(CBN_SELENDOK), 0);

  // Numbers in names, from the menu; the list's context menu is the edit's.
  Choose("Show Note Nu&mber");
  drums->SendMessage(WM_CONTEXTMENU, (WPARAM)drums->m_hWnd, MAKELPARAM(40, 40));
  Pump();
  EXPECT_TRUE(edit.GetShowNoteNumber());
  EXPECT_EQ(PfGetProfileInt("Settings\\Interface\\NoteEdit", "ShowNoteNumber", 0), 1u);
  drums->GetLBText(drums->GetCurSel(), shown);
  EXPECT_STREQ(shown, "Closed Hi-Hat (42)");

  // A note edit made now starts with the last choice; the open one keeps its own.
  MCNoteEdit later;
  Make(later, 332, 60);
  EXPECT_EQ(later.GetNoteFormat(), MCNoteEdit::kDrums);
  EXPECT_TRUE(later.GetShowNoteNumber());
  Choose("Note Names (&Flats)");
  later.SendMessage(WM_CONTEXTMENU, (WPARAM)later.m_hWnd, MAKELPARAM(40, 80));
  Pump();
  EXPECT_EQ(later.GetNoteFormat(), MCNoteEdit::kFlats);
  EXPECT_EQ(edit.GetNoteFormat(), MCNoteEdit::kDrums);
  EXPECT_TRUE(later.IsWindowVisible());
  // Without the menu nothing changes.
  later.EnableContextMenu(FALSE);
  later.SendMessage(WM_CONTEXTMENU, (WPARAM)later.m_hWnd, MAKELPARAM(40, 80));
  Pump();
  EXPECT_EQ(later.GetNoteFormat(), MCNoteEdit::kFlats);
  // Enabling goes to the edit, its list and its spin together.
  later.EnableWindow(FALSE);
  EXPECT_FALSE(later.GetDrumsBox()->IsWindowEnabled());
  EXPECT_FALSE(later.GetSpin()->IsWindowEnabled());
  EXPECT_FALSE(later.IsWindowEnabled());
}

TEST_F(EditControls, TheEditsAsTheyLook) {
  MCSpinEdit spin;
  ASSERT_TRUE(spin.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 90, 32), host, 340, MCSpinEdit::kShowSpin));
  spin.SetRange(0, 127);
  spin.SetValue(64);
  MCStaticEdit label;
  ASSERT_TRUE(label.Create(WS_VISIBLE, CRect(110, 10, 250, 30), host, 341));
  label.SetWindowText("Staff name");
  MCTimeEdit time;
  ASSERT_TRUE(time.Create(WS_VISIBLE | WS_BORDER, CRect(10, 50, 150, 74), host, 342, MCSpinEdit::kShowSpin));
  time.SetTimeFormat(1);
  MCTime t = At(2, 1, 240);
  time.SetTimeValue(t, TRUE);
  MCNoteEdit note;
  ASSERT_TRUE(note.Create(WS_VISIBLE | WS_BORDER, CRect(10, 90, 110, 114), host, 343, MCSpinEdit::kShowSpin));
  note.SetRange(0, 127);
  note.SetValue(61);
  MCSpinEdit large;
  ASSERT_TRUE(large.Create(WS_VISIBLE | WS_BORDER, CRect(170, 50, 300, 100), host, 344,
                           MCSpinEdit::kShowSpin | MCSpinEdit::kLargeFont));
  large.SetRange(0, 999);
  large.SetValue(120);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(host->m_hWnd, uitest::Artifact("edit_controls.png").c_str()));
  // The label looks like the bar it sits on until it is clicked; then it is
  // an edit with a shadow frame.
  auto pixel = [&](int x, int y) {
    QImage image = PfGrabWindow(label.m_hWnd).convertToFormat(QImage::Format_RGB32);
    QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  };
  CRect lr;
  label.GetWindowRect(&lr);
  const int right = lr.Width() - 3, mid = lr.Height() / 2;
  EXPECT_EQ(pixel(right, mid), ::GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(pixel(0, mid), ::GetSysColor(COLOR_BTNFACE));
  Click(label, 5, 5);
  EXPECT_EQ(pixel(right, mid), ::GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(pixel(0, mid), ::GetSysColor(COLOR_BTNSHADOW));
  ASSERT_TRUE(PfSaveWindowPng(host->m_hWnd, uitest::Artifact("edit_controls_editing.png").c_str()));
  // The large font is larger.
  LOGFONT small{}, big{};
  ::GetObject((HFONT)spin.SendMessage(WM_GETFONT), sizeof small, &small);
  ::GetObject((HFONT)large.SendMessage(WM_GETFONT), sizeof big, &big);
  EXPECT_GT(std::abs(big.lfHeight), std::abs(small.lfHeight));
}

}  // namespace

}  // namespace edit_controls_test
