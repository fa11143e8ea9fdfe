// The durational base: value and base conversions, stems under the user's
// overrides, ledger lines against a clef, and the stored form of each
// document version with the duration rebuilt after loading.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"

namespace {

// DCsvNotate's protected conversions.
struct Conversions : DCsvNotate {
  using DCsvNotate::BaseToTicks;
  using DCsvNotate::TicksToBase;
  using DCsvNotate::TicksToValue;
  using DCsvNotate::ValueToTicks;
};

MCPitch NotatePitch(BYTE midi) {
  MCPitch p;
  p.SetPitch(midi, 0, 1);
  return p;
}

}  // namespace

TEST(DCsvNotate, ValueAndBaseConversions) {
  // The packed base byte holds a count in its high four bits and a value code in its low four
  // bits, and stands for count times 2048 >> code. So 0x36 is 3 * (2048 >> 6) = 96, and 0x18 is 1
  // * (2048 >> 8) = 8. The last field is what is left after packing and unpacking; 4096 comes back
  // as 2048 and is not preserved.
  struct Case {
    unsigned short ticks;
    BYTE value;
    BYTE base;
    unsigned short back;
  } cases[] = {
      {0, 9, 0x09, 0},        // no value; no power of two divides 0: count 0
      {8, 8, 0x18, 8},        // one 128th
      {96, 0, 0x36, 96},      // a dotted 16th is no value: breve; three 32nds
      {768, 0, 0x33, 768},    // three quarters
      {2048, 0, 0x10, 2048},  // the breve by falling through
      {4096, 0, 0x10, 2048},  // code 0, count 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, Conversions::TicksToValue(c.ticks)) << c.ticks;
    EXPECT_EQ(c.base, Conversions::TicksToBase(c.ticks)) << c.ticks;
    EXPECT_EQ(c.back, Conversions::BaseToTicks(Conversions::TicksToBase(c.ticks))) << c.ticks;
  }
  // Codes 0 to 8 halve from the breve's 2048 down to 8, so code 3 is 256, a quarter. Code 9 and
  // anything beyond it give 0 ticks.
  for (BYTE code = 0; code <= 9; ++code) EXPECT_EQ(code == 9 ? 0 : 2048 >> code, Conversions::ValueToTicks(code));
  EXPECT_EQ(0, Conversions::ValueToTicks(200));
  EXPECT_EQ(0, Conversions::BaseToTicks(0x3A)) << "a code above 8 counts nothing";
}

TEST(DCsvNotate, StemSettersUnderOverrides) {
  enum Setter { kDirection, kSide, kLength };
  // The three setters share one rule: a call is refused only when the override is set and the call
  // is not the user's. The table runs through the four combinations for each setter.
  struct Case {
    Setter setter;
    int overrideSet, user, accepted;
  } cases[] = {
      {kDirection, 0, 0, 1}, {kDirection, 0, 1, 1}, {kDirection, 1, 0, 0}, {kDirection, 1, 1, 1},
      {kSide, 0, 0, 1},      {kSide, 0, 1, 1},      {kSide, 1, 0, 0},      {kSide, 1, 1, 1},
      {kLength, 0, 0, 1},    {kLength, 0, 1, 1},    {kLength, 1, 0, 0},    {kLength, 1, 1, 1},
  };
  for (const Case& c : cases) {
    DCsvNotate n;
    // Cleared first, so that the flag afterwards tells whether the setter asked for a new
    // assembly. A refused call must leave it clear.
    n.SetAssembleDirty(0);
    int result = 0, value = 0, over = 0;
    switch (c.setter) {
      case kDirection:
        n.SetStemDirectionOverride(c.overrideSet);
        result = n.SetStemDirection(1, c.user);
        // The value asked for differs from the one a new item has, here and in the two cases
        // below. Otherwise a refused call would look like an accepted one.
        value = n.GetStemDirection() == 1;
        over = n.IsStemDirectionOverride();
        break;
      case kSide:
        n.SetStemSideOverride(c.overrideSet);
        result = n.SetStemSide(0, c.user);
        value = n.GetStemSide() == 0;
        over = n.IsStemSideOverride();
        break;
      case kLength:
        n.SetStemLengthOverride(c.overrideSet);
        result = n.SetStemLength(11, 0, c.user);
        value = n.GetStemLength(0) == 11;
        over = n.IsStemLengthOverride();
        break;
    }
    const std::string what =
        std::to_string(c.setter) + " override " + std::to_string(c.overrideSet) + " user " + std::to_string(c.user);
    EXPECT_EQ(c.accepted, result) << what;
    EXPECT_EQ(c.accepted, value) << what;
    EXPECT_EQ(c.accepted, n.AssembleDirty()) << what;
    // An accepted call stores its own user flag as the override; a refused one leaves the override
    // as it was, which is 1.
    EXPECT_EQ(c.accepted ? c.user : c.overrideSet, over) << what;
  }
}

TEST(DCsvNotate, StemLengthFlagsAndLimits) {
  DCsvNotate n;
  n.SetValue(8, 0);  // a 128th: its flag needs 6 half spaces
  EXPECT_EQ(1, n.HasStem());
  EXPECT_EQ(0, n.IsStemHidden());
  // Argument 1 asks for the length without the flag's part: 13 - 6 = 7. With a length of 4 the
  // difference would be -2, and the answer stops at 0.
  n.SetStemLength(13, 0, 1);
  EXPECT_EQ(7, n.GetStemLength(1));
  n.SetStemLength(4, 0, 1);
  EXPECT_EQ(0, n.GetStemLength(1));
  // The flag's extension is held at the longest length the word keeps.
  n.SetStemLength(252, 1, 1);
  // The second argument of 1 has the flag's 6 half spaces added to the given length: 252 + 6 would
  // be 258, and 255 is kept.
  EXPECT_EQ(255, n.GetStemLength(0));
  // A whole note has no stem, and such a stem also counts as hidden.
  n.SetValue(1024, 0);
  EXPECT_EQ(0, n.HasStem());
  EXPECT_EQ(1, n.IsStemHidden());
}

TEST(DCsvNotate, StemHeightEndFrameAndTip) {
  const int s = MCMusicFont::GetMusicFont()->GetNoteheadHeight(0);
  const int half = s / 2;
  // With a half space of 1 the extra unit added below would make an eighth half space instead of a
  // remainder, and the fraction could not be tested.
  ASSERT_GE(half, 2);
  const int stemWidth = MCMusicFont::GetMusicFont()->GetStemWidth(0);
  DCsvNotate n;
  n.SetPosition(1000, -200, 0, 0);
  // The distance from the note to the stem end is split into whole half spaces and a remainder.
  // With a half space of 60 the end lies 421 above the note: 7 * 60 goes into the length and 1
  // into the fraction, so no unit is lost to rounding.
  n.SetStemEnd(-200 + 7 * half + 1);
  EXPECT_EQ(7, n.GetStemLength(0));
  EXPECT_EQ(1, n.GetStem()->GetFraction());
  EXPECT_EQ(7 * half + 1, n.GetStemHeight());
  CRect frame;
  n.GetStemFrame(0, &frame);
  EXPECT_EQ(CRect(1000, -200, 1000 + stemWidth, -200 + 7 * half + 1), frame);
  EXPECT_EQ(CPoint(1000 + stemWidth, -200 + 7 * half + 1), n.GetStemPosition(0)) << "up: the right edge";
  // Only the sign changes: length and fraction are kept, so the height goes from 421 to -421 and
  // the tip in the same example from y 221 to -621.
  n.SetStemDirection(1, 0);
  EXPECT_EQ(-(7 * half + 1), n.GetStemHeight());
  EXPECT_EQ(CPoint(1000, -200 - 7 * half - 1), n.GetStemPosition(0)) << "down: the left edge";
  n.SetStemLengthOverride(1);
  // Far beyond the present tip, so a length recomputed in spite of the override could not come out
  // as 7 again.
  n.SetStemEnd(5000);
  EXPECT_EQ(7, n.GetStemLength(0)) << "the user's length stays";
}

TEST(DCsvNotate, StemEndKeepsTheStemWithoutFontMetrics) {
  // A cue item of a font whose cue size has no metrics: a staff space below
  // 2 would divide by zero.
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int before = font->GetCuePercent();
  font->SetCuePercent(0);
  MCMusicFont::RebuildForTest();
  DCsvNotate n;
  n.SetCue(1);
  if (font->GetNoteheadHeight(2) >= 2) GTEST_SKIP() << "the cue size has metrics";
  // Length 7 and fraction 0 are what the new item started with: a call that cannot divide by the
  // staff space must leave both alone.
  n.SetStemEnd(3000);
  EXPECT_EQ(7, n.GetStemLength(0));
  EXPECT_EQ(0, n.GetStem()->GetFraction());
  font->SetCuePercent(before);
  MCMusicFont::RebuildForTest();
}

TEST(DCsvNotate, StemDirectionByPitchAndVoice) {
  RegisterDisplayData();
  ECClef* clef = new ECClef;
  // The clef has no parent to hold it, so the test takes a reference and gives it back at the end.
  clef->Ref();
  DCsvClef* treble = dynamic_cast<DCsvClef*>(clef->GetData(2, 1));
  ASSERT_NE(nullptr, treble);
  DCsvNotate n;
  n.GetSpelling() = NotatePitch(71);  // B4, the middle line
  n.UpdateStemDirectionByPitch(treble);
  // The middle line already turns the stem down; only notes below it get a stem up. The side
  // follows the direction: 0 for down, 1 for up.
  EXPECT_EQ(1, n.GetStemDirection());
  EXPECT_EQ(0, n.GetStemSide());
  n.GetSpelling() = NotatePitch(69);  // one step below
  n.UpdateStemDirectionByPitch(treble);
  EXPECT_EQ(0, n.GetStemDirection());
  EXPECT_EQ(1, n.GetStemSide());
  // Under the direction override neither direction nor side changes.
  n.SetStemDirection(0, 1);
  n.UpdateStemDirectionByVoice();  // no owner: voice 15, odd
  EXPECT_EQ(0, n.GetStemDirection());
  EXPECT_EQ(1, n.GetStemSide());
  clef->Unref(1);
}

TEST(DCsvNotate, LedgerLinesAboveAndBelow) {
  RegisterDisplayData();
  ECClef* clef = new ECClef;
  clef->Ref();
  DCsvClef* treble = dynamic_cast<DCsvClef*>(clef->GetData(2, 1));
  ASSERT_NE(nullptr, treble);
  // The count is the number of steps beyond the outer line divided by two, and the half step is
  // the remainder: three steps give one line and a half step, one step gives no line.
  struct Case {
    BYTE midi;
    int count, halfStep, below;
  } cases[] = {
      {79, 0, 0, 0},  // G5: one step above the top line
      {81, 1, 0, 0},  // A5: two steps, on the first ledger line
      {83, 1, 1, 0},  // B5: three steps, above it
      {62, 0, 0, 0},  // D4: one step below the bottom line
      {60, 1, 0, 1},  // C4
      {59, 1, 1, 1},  // B3
  };
  for (const Case& c : cases) {
    DCsvNotate n;
    n.GetSpelling() = NotatePitch(c.midi);
    n.UpdateLedgerLines(treble);
    EXPECT_EQ(c.count, n.GetLedgerLineCount()) << int(c.midi);
    // Without ledger lines the half step and the direction are left unchecked.
    if (!c.count) continue;
    EXPECT_EQ(c.halfStep, n.IsLedgerHalfStep()) << int(c.midi);
    EXPECT_EQ(c.below, n.GetLedgerLineDirection()) << int(c.midi);
  }
  clef->Unref(1);
}

TEST(DCsvNotate, BorrowedTicks) {
  DCsvNotate n;
  n.SetTickDuration(384);
  n.SetTickStart(100);
  // The first number is read back as GetBase(1) and the second as GetBase(0). The item counts as
  // borrowed when the two differ. Scaling divides by the first, so a 0 there has to be caught, and
  // the answer is then 0 ticks.
  n.SetBase(0, 256);
  EXPECT_EQ(1, n.IsBorrowed());
  EXPECT_EQ(0, n.GetTickDuration(0)) << "borrowed base 0";
  // Argument 1 asks for the stored ticks, which are returned unscaled whatever the base pair is.
  EXPECT_EQ(384, n.GetTickDuration(1));
  EXPECT_EQ(0, n.GetBase(1));
  EXPECT_EQ(0, n.GetBase(2));
  EXPECT_EQ(256, n.GetBase(0));
  EXPECT_EQ(100, n.GetTickStart(0)) << "no tuplet ancestor";
}

namespace {

// The stored fields after the base part of the document version.
Bytes Form(int version, BYTE value, WORD stem, int dotted) {
  (void)dotted;
  MCPitch spelling = NotatePitch(64);
  ByteWriter w;
  w.cls("DCsvNotate");
  // Old documents: a word before the per-view data part, eight unused bytes
  // and an offset after it.
  if (version <= 2)
    w.u32(0).base(0).u32(0).u32(0).i16(0).i16(0);
  else
    w.base(0);
  if (version > 2) w.cls("MCPosition", 0).u8(1).i32(0).i32(0);
  // In order: the spelling word, the MIDI pitch, the start in ticks, and the value as a code.
  w.u16(spelling.GetWord()).u8(64).u16(128).u32(value);
  // Old documents keep the base pair as packed bytes: 0x33 is 3 * 256 = 768 and 0x12 is 1 * 512 =
  // 512. Both layouts therefore have to load as the same pair.
  if (version <= 2)
    w.u8(0x33).u8(0x12);  // three quarters, one half
  else
    w.u16(768).u16(512);
  // The stem word is followed by the number of ledger lines.
  return w.u32(stem).u8(2).get();
}

}  // namespace

TEST(DCsvNotate, StoredFormsOfEachVersion) {
  RegisterDisplayData();
  const WORD stem = (WORD)((9 << 8) | (1 << 1) | (1 << 6));  // length 9, override, down
  // The duration is the value plus its dots. Code 3 is 256 ticks: one dot makes 256 + 128 = 384,
  // two make 256 + 128 + 64 = 448. Code 2 undotted stays 512, and code 4 with a dot is 128 + 64 =
  // 192.
  struct Case {
    int version, dots;
    BYTE value;
    unsigned short duration;
    int lengthOverride;
  } cases[] = {
      {1, 1, 3, 384, 0},  // a dotted quarter; the override cleared below 3
      {2, 2, 3, 448, 0},  // double dotted
      {4, 0, 2, 512, 1},
      {4, 1, 4, 192, 1},
  };
  for (const Case& c : cases) {
    ActiveVersion version(c.version);
    ECNote* note = new ECNote;
    note->Ref();
    if (c.dots) note->AddChild(new ECDot((BYTE)c.dots), 1);
    DCsvNotate* d = nullptr;
    const ULONGLONG left = LoadBytes(Form(c.version, c.value, stem, c.dots), [&](CArchive& ar) {
      ar >> d;
      // The owner is set between reading and PostSerialize because the duration is rebuilt from
      // the dots among the owner's children; without it the dots could not be counted.
      d->SetOwner(note);
      d->PostSerialize(ar);
    });
    ASSERT_NE(nullptr, d);
    // No bytes may remain: a leftover would mean that the loader and the layout of this version
    // disagree on the length.
    EXPECT_EQ(0u, left) << c.version;
    EXPECT_EQ(64, d->GetSpelling().GetMidiPitch());
    EXPECT_EQ(128, d->GetTickStart(1));
    EXPECT_EQ(768, d->GetBase(0)) << c.version;
    EXPECT_EQ(512, d->GetBase(1)) << c.version;
    EXPECT_EQ(9, d->GetStemLength(0));
    EXPECT_EQ(1, d->GetStemDirection());
    EXPECT_EQ(2, d->GetLedgerLineCount());
    EXPECT_EQ(c.duration, d->GetTickDuration(1)) << c.version << " dots " << c.dots;
    EXPECT_EQ(c.lengthOverride, d->IsStemLengthOverride()) << c.version;
    // The test holds this data itself: it cuts the link to the note, deletes the data, and only
    // then lets the note go.
    d->SetOwner(nullptr);
    delete d;
    note->RemoveChildren(1);
    note->Unref(1);
  }
  // The current form reads back what it wrote.
  DCsvNotate source;
  source.GetSpelling() = NotatePitch(61);
  source.SetValue(64, 0);
  source.SetBase(384, 256);
  source.SetStemLength(12, 0, 1);
  DCsvNotate* copy = nullptr;
  LoadBytes(StoreBytes([&](CArchive& ar) { ar << &source; }), [&](CArchive& ar) { ar >> copy; });
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(61, copy->GetSpelling().GetMidiPitch());
  // The pitch alone is not enough, as C sharp and D flat share MIDI pitch 61; the word tells them
  // apart.
  EXPECT_EQ(source.GetSpelling().GetWord(), copy->GetSpelling().GetWord());
  EXPECT_EQ(64, copy->GetValue());
  EXPECT_EQ(384, copy->GetBase(1));
  EXPECT_EQ(12, copy->GetStemLength(0));
  EXPECT_EQ(1, copy->IsStemLengthOverride());
  delete copy;
}

TEST(DCsvNotate, ChordTakesTheDurationOfItsNote) {
  RegisterDisplayData();
  ActiveVersion version(4);
  ECChord* chord = new ECChord;
  chord->Ref();
  ECNote* note = new ECNote;
  chord->AddChild(note, 1);
  note->AddChild(new ECDot(1), 1);
  auto* chordData = dynamic_cast<DCsvNotate*>(chord->GetData(2, 1));
  auto* noteData = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
  ASSERT_TRUE(chordData && noteData);
  noteData->SetValue(512, 0);
  // PostSerialize takes nothing from the archive here, so an empty one will do. It rebuilds the
  // note's duration as 512 + 256 = 768 and hands the same duration to the chord above it.
  LoadBytes(Bytes{}, [&](CArchive& ar) { noteData->PostSerialize(ar); });
  EXPECT_EQ(768, noteData->GetTickDuration(1));
  EXPECT_EQ(768, chordData->GetTickDuration(1));
  chord->RemoveChildren(1);
  chord->Unref(1);
}

TEST(DCsvNotate, StartInsideATuplet) {
  RegisterDisplayData();
  ECMeasure* measure = new ECMeasure;
  measure->Ref();
  measure->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
  ECTuplet* tuplet = new ECTuplet(3, 2, 3);
  // Two quarters after the start of the measure, which is 512 in the display's ticks at 256 to a
  // quarter.
  tuplet->GetTime()->SetTicks(2 * MCTime::GlobalPPQ, MCTime::GlobalPPQ);  // beat 3
  measure->AddChild(tuplet, 1);
  ECNote* note = new ECNote;
  tuplet->AddChild(note, 1);
  auto* item = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
  ASSERT_NE(nullptr, item);
  item->SetTickStart(600);
  item->SetBase(384, 256);  // three in the time of two
  // The scaling needs the tuplet's own start, which comes from its display data. Until that has
  // been created the answer is 0.
  EXPECT_EQ(0, item->GetTickStart(0)) << "a tuplet without display data";
  auto* group = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1));
  ASSERT_NE(nullptr, group);
  group->SetTickStart(512);
  EXPECT_EQ(512, group->GetTickStart(0)) << "its offset in the measure";
  // Only the distance from the tuplet's start is scaled: 600 - 512 = 88, then 88 * 256 / 384 = 58
  // in whole ticks, and 58 + 512 = 570.
  EXPECT_EQ((600 - 512) * 256 / 384 + 512, item->GetTickStart(0));
  EXPECT_EQ(600, item->GetTickStart(1));
  item->SetBase(0, 256);
  EXPECT_EQ(0, item->GetTickStart(0)) << "borrowed base 0";
  // With equal bases there is nothing to scale, so the stored start comes back although the note
  // is still inside the tuplet.
  item->SetBase(256, 256);
  EXPECT_EQ(600, item->GetTickStart(0)) << "not borrowed";
  measure->RemoveChildren(1);
  measure->Unref(1);
}
