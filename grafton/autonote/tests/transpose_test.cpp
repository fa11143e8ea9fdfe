// Transposed spellings and chord symbols: codes moved by an interval and
// kept to one accidental, codes that name no pitch left alone, grace notes,
// and the accidentals of the measures a selection touches, track by track.
#include "kernwood/kinds/ECChordSymbol.h"
#include "spelling_support.h"

namespace transpose_test {

namespace {

MCPitchUtils::INTERVAL Up(int quality, int size) { return MCPitchUtils::INTERVAL(quality, size, 0); }
MCPitchUtils::INTERVAL Down(int quality, int size) { return MCPitchUtils::INTERVAL(quality, size, 1); }

class TransposeTest : public SpellingTest {
 protected:
  void SetUp() override {
    SpellingTest::SetUp();
    Score(2, 2);
    for (int s : {1, 2})
      for (int m : {1, 2}) Voices(M(s, m), 1);
    Key(M(1, 1), 0, 0);
    Key(M(2, 1), 0, 0);
  }
  void Interval(MCPitchUtils::INTERVAL i) { spell.SetTransposeInterval(i); }
  ECChordSymbol* Symbol(ECMeasure* m, int root, int bass) {
    auto* symbol = new ECChordSymbol;
    symbol->SetTime(m->GetTime());
    symbol->SetVoiceTrack(0, m->GetTrack());
    symbol->SetChordRoot((BYTE)root);
    symbol->SetChordBass((BYTE)bass);
    m->AddChild(symbol, 1);
    return symbol;
  }
  static void Fill(ANBase::EventList& list, std::initializer_list<ECBase*> elements) {
    list.RemoveAll();
    for (ECBase* e : elements) list.AddTail(e);
  }
};

TEST_F(TransposeTest, EveryChordSymbolCodeMoves) {
  // Codes 1 to 21 (C, C#, Db, D, D#, Eb, E, E#, Fb, F, F#, Gb, G, G#, Ab, A,
  // A#, Bb, B, B#, Cb) after the interval; E# up a major second is F double
  // sharp, written G.
  const int upMajorSecond[22] = {0, 4, 5, 6, 7, 8, 10, 11, 13, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1, 2, 4, 3};
  const int downMinorThird[22] = {0, 16, 17, 18, 19, 20, 1, 2, 4, 3, 4, 5, 6, 7, 8, 10, 11, 13, 13, 14, 16, 15};
  const struct {
    const char* name;
    MCPitchUtils::INTERVAL interval;
    const int* codes;
  } cases[] = {{"up a major second", Up(MCPitchUtils::kMajor, 1), upMajorSecond},
               {"down a minor third", Down(MCPitchUtils::kMinor, 2), downMinorThird}};
  MCPitchUtils utils;
  for (const auto& c : cases) {
    Interval(c.interval);
    for (int code = 1; code <= 21; ++code) {
      ECChordSymbol* symbol = Symbol(M(1, 1), code, code);
      spell.TransposeChordSymbol(symbol, utils);
      EXPECT_EQ(c.codes[code], symbol->GetChordRoot()) << c.name << " root " << code;
      EXPECT_EQ(c.codes[code], symbol->GetChordBass()) << c.name << " bass " << code;
    }
  }
  const struct {
    MCPitchUtils::INTERVAL interval;
    int root, expected;
  } worked[] = {{Up(MCPitchUtils::kMajor, 2), 4, 11}, {Up(MCPitchUtils::kMajor, 1), 18, 1}};
  for (const auto& w : worked) {
    Interval(w.interval);
    ECChordSymbol* symbol = Symbol(M(1, 1), w.root, 28);
    spell.TransposeChordSymbol(symbol, utils);
    EXPECT_EQ(w.expected, symbol->GetChordRoot()) << w.root;
    EXPECT_EQ(28, symbol->GetChordBass());
  }
}

// Codes outside 1 to 21 name no pitch: none of them becomes a real root or
// bass (they would go through as MIDI 0, a C).
TEST_F(TransposeTest, CodesThatNameNoPitchStay) {
  Interval(Up(MCPitchUtils::kMajor, 1));
  MCPitchUtils utils;
  for (int code : {0, 22, 25, 28, 255}) {
    ECChordSymbol* symbol = Symbol(M(1, 1), code, code);
    spell.TransposeChordSymbol(symbol, utils);
    EXPECT_EQ(code, symbol->GetChordRoot()) << code;
    EXPECT_EQ(code, symbol->GetChordBass()) << code;
  }
}

TEST_F(TransposeTest, NotesKeepTheWrittenIntervalAndTheFirstGraceMoves) {
  Interval(Up(MCPitchUtils::kMajor, 2));
  ECNote* c = Written(M(1, 1), 0, "C4", kQuarter);
  ECNote* main = Written(M(1, 1), 256, "Bb4", kQuarter);
  ECGraceNote* first = Grace(main, "A4", 64);
  ECGraceNote* second = Grace(main, "G4", 64);
  MCPitchUtils utils;
  spell.TransposeNote(c, utils);
  spell.TransposeNote(main, utils);
  EXPECT_EQ("E4 D5 C#5 G4", Spelled(c) + " " + Spelled(main) + " " + Spelled(first) + " " + Spelled(second));
}

TEST_F(TransposeTest, SelectionsSetTheAccidentalsOfTheirMeasures) {
  const struct {
    const char* name;
    bool endsInSymbol;
    bool strayTrack;  // a note whose track has no staff comes between
  } cases[] = {{"notes of two tracks", false, false},
               {"ending in a chord symbol", true, false},
               {"a track without a staff passed over", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int s : {1, 2}) {
      for (ECBase* e : Listed(M(s, 1)->GetChildren()))
        if (e->GetEventId() == 37) M(s, 1)->RemoveChild(e, 1);
      Data<DCsvMeasure>(M(s, 1))->SetSpellingDirty(1);
    }
    Interval(Up(MCPitchUtils::kMajor, 1));
    ECNote* b = Written(M(1, 1), 0, "B4", kQuarter);
    ECNote* e = Written(M(2, 1), 0, "E4", kQuarter);
    ANBase::EventList list;
    Fill(list, {b, e});
    if (c.strayTrack) {
      ECNote* stray = Written(M(1, 1), 256, "C4", kQuarter);
      stray->SetVoiceTrack(0, 9);
      Fill(list, {b, stray, e});
    }
    if (c.endsInSymbol) list.AddTail(Symbol(M(2, 1), 1, 28));
    spell.TransposeSelection(list);
    EXPECT_EQ("C#5*/4", Text(1, 1).substr(Text(1, 1).find("v0: ") + 4, 6));
    EXPECT_EQ("m1 key:0 meter:4/4 v0: F#4*/4", Text(2, 1));
  }
}

TEST_F(TransposeTest, StavesAndMeasuresAreTransposedWhole) {
  Interval(Down(MCPitchUtils::kMinor, 2));
  Written(M(1, 1), 0, "C5", kQuarter);
  Written(M(1, 2), 0, "G4", kQuarter);
  ECChordSymbol* symbol = Symbol(M(1, 2), 13, 28);
  Written(M(2, 1), 0, "A4", kQuarter);
  ANBase::EventList list;
  Fill(list, {Staff(1), M(2, 1)});
  spell.TransposeSelection(list);
  EXPECT_EQ("m1 key:0 meter:4/4 v0: A4/4 | m2 v0: E4/4", NotationText(M(1, 1), M(1, 2)));
  EXPECT_EQ(7, symbol->GetChordRoot());
  EXPECT_EQ("m1 key:0 meter:4/4 v0: F#4*/4", Text(2, 1));
}

}  // namespace

}  // namespace transpose_test
