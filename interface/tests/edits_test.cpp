// Time and note texts: the six time formats both ways against a document's
// meters, the groups of each format, and note names, numbers and drum names.
#include <gtest/gtest.h>

#include "document_support.h"
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCProgramTree.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"

namespace {

class TimeText : public ::testing::Test {
 protected:
  void SetUp() override {
    MCTime::SetGlobalPPQ(480);
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, 1, 4, 0);  // a 4/4 meter and a tempo of 120
    MCOpusDoc::SetActiveDoc(doc);
    seq = doc->GetSequence();
  }
  void TearDown() override {
    MCOpusDoc::SetActiveDoc(nullptr);
    delete doc;
  }
  MCTime At(int bar, int beat, int tick) {
    MCTime t(bar, beat, tick, 480);
    seq->NormalizeTime(t);
    return t;
  }
  MCOpusDoc* doc = nullptr;
  CSequence* seq = nullptr;
};

TEST_F(TimeText, FormatsShowBarsBeatsTicksAndFractions) {
  MCTime t = At(2, 1, 240);  // bar 3, beat 2, half a beat on
  struct Case {
    int format;
    const char* text;
  } cases[] = {{0, "003:02"}, {1, "003:02:240"}, {2, "003:02.500"}, {3, "02.500"}};
  for (const Case& c : cases) {
    CString text;
    EXPECT_TRUE(MCTimeEdit::FormatTimeString(text, t, c.format, FALSE, FALSE));
    EXPECT_EQ(text, c.text) << "format " << c.format;
    // And back again to the same place.
    MCTime back = MCTimeEdit::GetTimeFromString(text, seq, c.format, FALSE);
    if (c.format != 0 && c.format != 3) {
      EXPECT_FLOAT_EQ(back.GetSeconds(), t.GetSeconds()) << c.text;
    }
  }
  // The start of the piece.
  MCTime zero = MCTime::TimeZero();
  CString text;
  MCTimeEdit::FormatTimeString(text, zero, 1, FALSE, FALSE);
  EXPECT_EQ(text, "001:01:000");
}

TEST_F(TimeText, ClockTimeAndDurations) {
  struct Case {
    float value;
    const char* text;
  } clock[] = {{3725.5f, "1:02:05.500"}, {0.0f, "0:00:00.000"}, {90.1f, "0:01:30.100"}, {59.9999f, "0:01:00.000"}};
  for (const Case& c : clock) {
    MCTime t(c.value);
    t.SetMode(MCTime::kClock);
    CString text;
    MCTimeEdit::FormatTimeString(text, t, 4, FALSE, FALSE);
    EXPECT_EQ(text, c.text) << c.value;
  }
  MCTime parsed = MCTimeEdit::GetTimeFromString("0:01:30.5", seq, 4, FALSE);
  EXPECT_EQ(parsed.GetMode(), MCTime::kClock);
  EXPECT_FLOAT_EQ(parsed.GetSeconds(), 90.5f);
  parsed = MCTimeEdit::GetTimeFromString("1:02:05.500", seq, 4, FALSE);
  EXPECT_FLOAT_EQ(parsed.GetSeconds(), 3725.5f);

  // Durations need no document; a fraction that rounds to a whole quarter carries.
  MCOpusDoc::SetActiveDoc(nullptr);
  struct Dur {
    float value;
    const char* text;
  } durations[] = {{2.25f, "0002:120"}, {0.0f, "0000:000"}, {1.9999f, "0002:000"}, {12.5f, "0012:240"}};
  for (const Dur& d : durations) {
    MCTime t(d.value);
    CString text;
    MCTimeEdit::FormatTimeString(text, t, 1, TRUE, FALSE);
    EXPECT_EQ(text, d.text) << d.value;
  }
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("0002:120", nullptr, 1, TRUE).GetSeconds(), 2.25f);
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("7", nullptr, 1, TRUE).GetSeconds(), 7.0f);
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("x", nullptr, 1, TRUE).GetSeconds(), 0.0f);
  // Format 5 shows quarters and ticks and reads back what it shows.
  MCOpusDoc::SetActiveDoc(doc);
  MCTime q(2.25f);
  CString text;
  MCTimeEdit::FormatTimeString(text, q, 5, FALSE, FALSE);
  EXPECT_EQ(text, "0002:120");
  MCTime back = MCTimeEdit::GetTimeFromString(text, seq, 5, FALSE);
  EXPECT_EQ(back.GetMode(), MCTime::kNormalized);
  EXPECT_FLOAT_EQ(back.GetSeconds(), 2.25f);
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("17", seq, 5, FALSE).GetSeconds(), 17.0f);
  EXPECT_EQ(MCTimeEdit::GetTimeFromString("0002:120", nullptr, 5, FALSE), MCTime::TimeZero()) << "no engine";
}

// A bar number too large for any place stops at the last bar the edit
// reads: no number typed shows as a negative bar or wraps round.
TEST_F(TimeText, HugeNumbersAreBounded) {
  struct Case {
    int format;
    const char* typed;
    const char* shown;
  } cases[] = {
      {1, "2147483647", "9999:01:000"},
      {1, "2147483648:1:0", "9999:01:000"},
      {1, "99999999999999999999:1:0", "9999:01:000"},
      {0, "-2147483648:1", "001:01"},
      {2, "9999:2147483647.2147483647", "9999:01.000"},  // beats that carry past the last bar
      {1, "9999:4:240", "9999:04:240"},
      {1, "10000:1:0", "9999:01:000"},
  };
  for (const Case& c : cases) {
    MCTime t = MCTimeEdit::GetTimeFromString(c.typed, seq, c.format, FALSE);
    CString text;
    MCTimeEdit::FormatTimeString(text, t, c.format, FALSE, FALSE);
    EXPECT_EQ(text, c.shown) << c.typed;
  }
  // Durations and format 5 stop at the most quarters.
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("4294967296:0", seq, 5, FALSE).GetSeconds(),
                  (float)MCTimeEdit::kMaxQuarters);
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("-3", nullptr, 1, TRUE).GetSeconds(), 0.0f);
  // A time far past any bar is shown with its bar counted up, never negative.
  MCTime far(3.0e9f);
  CString text;
  MCTimeEdit::FormatTimeString(text, far, 1, FALSE, FALSE);
  EXPECT_NE(text[0], '-') << text.c_str();
}

TEST_F(TimeText, PlaceholdersAndEmptyTexts) {
  MCTime null = MCTime::TimeNull();
  const char* placeholders[] = {"---:--", "---:--:---", "---:--.---", "--.---", "-:--:--:--", "---:--"};
  for (int f = 0; f < 6; ++f) {
    CString text;
    EXPECT_TRUE(MCTimeEdit::FormatTimeString(text, null, f, FALSE, FALSE));
    EXPECT_EQ(text, placeholders[f]);
  }
  MCTime t = At(1, 0, 0);
  CString text = "x";
  EXPECT_TRUE(MCTimeEdit::FormatTimeString(text, t, 1, FALSE, TRUE));
  EXPECT_TRUE(text.IsEmpty()) << "indeterminate shows nothing";
  EXPECT_FALSE(MCTimeEdit::FormatTimeString(text, t, 6, FALSE, FALSE));
  EXPECT_TRUE(text.IsEmpty());
  MCOpusDoc::SetActiveDoc(nullptr);
  MCTimeEdit::FormatTimeString(text, t, 2, FALSE, FALSE);
  EXPECT_EQ(text, "---:--.---") << "no open document";
  MCOpusDoc::SetActiveDoc(doc);
}

TEST_F(TimeText, MalformedAndOutOfRangeTextReadsAsAPlace) {
  // Each text in format 1 and the bar/beat/tick it reads as, shown again.
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"5", "005:01:000"},                                     // trailing groups missing
      {"0:0", "001:01:000"},                                   // bar and beat count from 1
      {"-4:-2:-7", "001:01:000"},                              // nothing before the start
      {"abc", "001:01:000"},                                   // unreadable: the start of the piece
      {"", "001:01:000"},         {"2:3x:100", "002:03:000"},  // reading stops at the first stray character
      {"1:5:000", "002:01:000"},                               // a fifth beat of a 4/4 bar is the next bar
      {"1:1:480", "001:02:000"},                               // a whole beat of ticks is the next beat
  };
  for (const Case& c : cases) {
    MCTime t = MCTimeEdit::GetTimeFromString(c.typed, seq, 1, FALSE);
    EXPECT_EQ(t.GetMode(), MCTime::kNormalized) << c.typed;
    CString text;
    MCTimeEdit::FormatTimeString(text, t, 1, FALSE, FALSE);
    EXPECT_EQ(text, c.shown) << c.typed;
  }
  // Without an engine nothing is placed.
  EXPECT_EQ(MCTimeEdit::GetTimeFromString("3:2:1", nullptr, 1, FALSE), MCTime::TimeZero());
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("junk", seq, 4, FALSE).GetSeconds(), 0.0f);
  EXPECT_FLOAT_EQ(MCTimeEdit::GetTimeFromString("-1:-5:-3", seq, 4, FALSE).GetSeconds(), 0.0f);
}

TEST(TimeGroups, RangesKeysAndCharacters) {
  int s = 0, e = 0;
  ASSERT_TRUE(MCTimeEdit::GroupRange(2, 2, s, e));
  EXPECT_EQ(s, 7);
  EXPECT_EQ(e, 11);
  EXPECT_FALSE(MCTimeEdit::GroupRange(9, 0, s, e));
  EXPECT_EQ(e, 3) << "an unknown format selects the first bar range";
  // The group under a character of format 1: 0..3 bar, 4..6 beat, 7..10 tick.
  const int atChar[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(MCTimeEdit::GroupAt(1, i), atChar[i]) << i;
  // Format 0's third step lands on the bar again.
  EXPECT_EQ(MCTimeEdit::SpinKind(0, 2), MCTimeEdit::kSpinBar);
  EXPECT_EQ(MCTimeEdit::SpinKind(1, 2), MCTimeEdit::kSpinTick);
  EXPECT_EQ(MCTimeEdit::SpinKind(4, 2), MCTimeEdit::kSpinSeconds);
  // The point is typed only where a fraction is.
  EXPECT_TRUE(MCTimeEdit::IsCharAccepted(2, 2, '.'));
  EXPECT_TRUE(MCTimeEdit::IsCharAccepted(3, 1, '.'));
  EXPECT_TRUE(MCTimeEdit::IsCharAccepted(4, 2, '.'));
  EXPECT_FALSE(MCTimeEdit::IsCharAccepted(1, 2, '.'));
  EXPECT_FALSE(MCTimeEdit::IsCharAccepted(2, 0, '.'));
  EXPECT_FALSE(MCTimeEdit::IsCharAccepted(1, 0, 'a'));
  EXPECT_FALSE(MCTimeEdit::IsCharAccepted(1, 0, '-'));
  EXPECT_TRUE(MCTimeEdit::IsCharAccepted(1, 0, '7'));
  EXPECT_EQ(MCTimeEdit::TextLimit(4), 11);
  EXPECT_EQ(MCTimeEdit::TextLimit(200), 0);
}

TEST(NoteText, NamesNumbersAndDrums) {
  struct Case {
    int note;
    const char* number;
    const char* flats;
    const char* sharps;
  } cases[] = {{60, "60", "C4", "C4"},   {61, "61", "Db4", "C#4"}, {0, "0", "C-1", "C-1"},
               {127, "127", "G9", "G9"}, {70, "70", "Bb4", "A#4"}, {66, "66", "Gb4", "F#4"}};
  for (const Case& c : cases) {
    CString text;
    EXPECT_TRUE(MCNoteEdit::FormatNoteString(text, c.note, 0));
    EXPECT_EQ(text, c.number);
    MCNoteEdit::FormatNoteString(text, c.note, 1);
    EXPECT_EQ(text, c.flats);
    MCNoteEdit::FormatNoteString(text, c.note, 2);
    EXPECT_EQ(text, c.sharps);
  }
  CString text;
  MCNoteEdit::FormatNoteString(text, 38, 3);
  EXPECT_EQ(text, "Snare Drum 1");
  MCNoteEdit::FormatNoteString(text, 27, 3);
  EXPECT_EQ(text, "High Q");
  MCNoteEdit::FormatNoteString(text, 87, 3);
  EXPECT_EQ(text, "Open Surdo");
  // The edit's text and the drums box name a note alike.
  MCNoteEdit::FormatNoteString(text, 36, 3);
  EXPECT_EQ(text, "Kick 1");
  EXPECT_EQ(text, MCDrumsBox::GetDrumName(36));
  MCNoteEdit::FormatNoteString(text, 88, 3);
  EXPECT_EQ(text, "Drum:  88");
  EXPECT_FALSE(MCNoteEdit::FormatNoteString(text, 60, 4));

  struct Typed {
    const char* text;
    int note;
  } typed[] = {{"c#4", 61}, {"  C#4 ", 61}, {"Db4", 61},  {"C", 0},
               {"C4", 60},  {"g9", 127},    {"C-2", 0},   {"200", 127},
               {"-5", 0},   {"", 0},        {"H4", 0},    {"B#4", 72},
               {"Cb4", 59}, {"60x", 60},    {"A", 0},     {"99999999999999999999", 127},
               {"C9", 120}, {"F#9", 126},   {"G#9", 127}, {"B9", 127},
               {"C10", 120}};
  for (const Typed& t : typed) EXPECT_EQ(MCNoteEdit::GetNoteFromString(t.text), t.note) << t.text;
  // Every note survives its own text in the three typed formats.
  for (int n = 0; n < 128; ++n)
    for (int f = 0; f < 3; ++f) {
      MCNoteEdit::FormatNoteString(text, n, f);
      EXPECT_EQ(MCNoteEdit::GetNoteFromString(text), n) << text.c_str();
    }
}

}  // namespace
