// The notation text reads hand-built measures back as a musician writes
// them: beams, dots, a tie over the barline, a chord, a triplet, grace
// notes, a shown natural, a whole-measure rest and a key that cancels the
// one before.
#include "notation_support.h"

namespace notation_text_test {

namespace {

enum : int { kWhole = 1024, kHalf = 512, kQuarter = 256, kEighth = 128, kSixteenth = 64 };
enum : int { kNatural = 4 };

class NotationTextTest : public NotationTest {};

TEST_F(NotationTextTest, HandBuiltMeasuresPrintAsWritten) {
  MakeScore(1, 3);
  ECMeasure* m1 = M(1, 1);
  ECMeasure* m2 = M(1, 2);
  ECMeasure* m3 = M(1, 3);
  Clef(m1, 0);
  Key(m1, 2, 0);
  ECNote* g = Written(m1, 0, "G4", kEighth);
  ECNote* a = Written(m1, 128, "A4", kEighth);
  ECNote* b = Written(m1, 256, "B4", kEighth);
  ECNote* c = Written(m1, 384, "C#5", kEighth);
  Beam({g, a, b, c});
  Written(m1, 512, "D5", kQuarter, 1);
  ECNote* f = Written(m1, 896, "F5", kEighth);
  Shown(f, kNatural);
  Written(m1, 0, "C4", kHalf, 0, 1);
  WrittenRest(m1, 512, kHalf, 0, 1);

  ECNote* held = Written(m2, 0, "F5", kQuarter);
  Tie(f, held);
  WrittenChord(m2, 256, {"G5", "C5", "E5"}, kQuarter);
  ECTuplet* triplet = Tuplet(m2, 512, 3, 2, 3);
  std::vector<ECBase*> three;
  for (const char* p : {"A4", "B4", "C#5"}) three.push_back(Written(triplet, 512 + 85 * (int)three.size(), p, kEighth));
  Beam({three[0], three[1], three[2]});
  ECNote* main = Written(m2, 768, "B4", kQuarter);
  Grace(main, "C#5", kSixteenth);
  WholeRest(m2, 1);

  Key(m3, 0, 0, 1);
  WholeRest(m3);
  WrittenRest(m3, 0, kWhole, 0, 1);

  const struct {
    ECMeasure* measure;
    const char* text;
  } cases[] = {
      {m1, "m1 clef:G key:2# meter:4/4 v0: [G4/8 A4/8 B4/8 C#5/8] D5/4. F5*/8~ v1: C4/2 r/2"},
      {m2, "m2 v0: F5/4 <C5 E5 G5>/4 3([A4/8 B4/8 C#5/8]) {C#5/16} B4/4 v1: R"},
      {m3, "m3 key:0(cancels 2#) v0: R v1: r/1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, NotationText(c.measure));
  EXPECT_EQ(std::string(cases[1].text) + " | " + cases[2].text, NotationText(m2, m3));
}

// What the text shows of elements that are not notated yet, and of
// spellings and values at their edges.
TEST_F(NotationTextTest, EdgesOfSpellingValueAndData) {
  MakeScore(1, 1, 6, 8);
  ECMeasure* m = M(1, 1);
  Written(m, 0, "B#3", kEighth, 2);
  Written(m, 224, "Cb4", kSixteenth);
  Written(m, 288, "Fx4", 32);
  Written(m, 320, "Ebb4", 32);
  Played(m, 1.5f, 1.0f, 60);
  WrittenRest(m, 384, 2048, 0, 2);
  EXPECT_EQ("m1 meter:6/8 v0: B#3/8.. Cb4/16 Fx4/32 Ebb4/32 ? v2: r/breve", NotationText(m));
}

}  // namespace

}  // namespace notation_text_test
