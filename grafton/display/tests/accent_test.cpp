// Accents: glyphs per side, the side rules, the steps clear of stem ends
// and staff lines under the clef in force (or a treble clef made for the
// placing), the user's fixed side, and the x over notehead or stem.
#include <gtest/gtest.h>

#include "display_support.h"
#include "grafton/DCsvAccent.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"

namespace {

// A note with one accent in a measure of a staff, with or without a clef.
struct AccentScene {
  ECStaff* staff;
  ECMeasure* measure;
  ECNote* note;
  ECAccent* accent;
  DCsvNotate* item;
  DCsvAccent* data;
  DCsvMeasure* measureData;

  AccentScene(BYTE type, BYTE midi, int stemDown, int stemLength, int clefType = 0, int staffType = 0) {
    RegisterDisplayData();
    staff = new ECStaff((unsigned char)staffType);
    staff->Ref();
    measure = new ECMeasure;
    MCTime start = MCTime::TimeZero();
    measure->SetTime(&start);
    staff->AddChild(measure, 1);
    measureData = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
    measureData->SetVoices(0x01, 0);
    if (clefType >= 0) {
      ECClef* clef = new ECClef((BYTE)clefType);
      clef->SetTime(&start);
      measure->AddChild(clef, 1);
      staff->CacheEvent(clef, 0);
    }
    note = new ECNote;
    note->SetTime(&start);
    note->SetVoiceTrack(0, 1);
    measure->AddChild(note, 1);
    accent = new ECAccent(type);
    note->AddChild(accent, 0);
    item = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    item->GetSpelling().SetPitch(midi, 0, 1);
    item->SetStemDirection(stemDown, 0);
    item->SetStemLength((unsigned char)stemLength, 0, 0);
    data = dynamic_cast<DCsvAccent*>(accent->GetData(2, 1));
  }
  ~AccentScene() {
    staff->RemoveChildren(1);
    staff->Unref(1);
  }
  int Position() { return data->Position(nullptr, staff, nullptr, nullptr, 0); }
  // Half-notehead steps above the carrier.
  int Steps() { return data->GetY(0, 0, 0, 0) / (MCMusicFont::GetMusicFont()->GetNoteheadHeight(0) / 2); }
};

class Accent : public ProfileTest {};

}  // namespace

TEST_F(Accent, GlyphPerTypeAndSide) {
  struct {
    BYTE type;
    int below;
    UINT glyph;
  } cases[] = {{0, 0, 107}, {1, 0, 94},   {1, 1, 118},  {4, 1, 39},   {5, 1, 223}, {11, 0, 248}, {11, 1, 60},
               {15, 1, 44}, {30, 0, 178}, {51, 1, 205}, {72, 0, 192}, {16, 0, 0},  {255, 1, 0}};
  for (auto c : cases) EXPECT_EQ(c.glyph, DCsvAccent::GlyphFor(c.type, c.below)) << int(c.type) << "/" << c.below;
  AccentScene s(1, 71, 0, 7);
  ASSERT_EQ(1, s.Position());
  EXPECT_EQ(1, s.data->GetLocation());
  EXPECT_EQ(118u, s.data->GetFontFromType()) << "the glyph follows the side";
}

TEST_F(Accent, SideRules) {
  struct Case {
    const char* what;
    BYTE type;
    int stemDown, voices, staffType, below;
  } cases[] = {
      {"double tongue forced above", 50, 1, 1, 0, 0},
      {"up bow forced above", 30, 0, 1, 0, 0},
      {"sforzando forced below", 12, 0, 1, 0, 1},
      {"several voices, stem up: stem side", 2, 0, 2, 0, 0},
      {"several voices, stem down: stem side", 2, 1, 2, 0, 1},
      {"one voice, stem up: notehead side", 2, 0, 1, 0, 1},
      {"one voice, stem down: notehead side", 2, 1, 1, 0, 0},
      {"one voice on staff type 6", 2, 0, 1, 6, 0},
  };
  for (const Case& c : cases) {
    AccentScene s(c.type, 71, c.stemDown, 7, 0, c.staffType);
    if (c.voices == 2) s.measureData->SetVoices(0x03, 0);
    ASSERT_EQ(1, s.Position()) << c.what;
    EXPECT_EQ(c.below, s.data->GetLocation()) << c.what;
  }
}

TEST_F(Accent, VerticalStepsUnderTrebleAndBass) {
  struct Case {
    const char* what;
    BYTE type, midi;
    int stemDown, length, voices, clef, steps;
  } cases[] = {
      // Staccato at the stem end inside the staff, never on a line: E4 on
      // the bottom line, stem end in a space (3) or on a line (2).
      {"staccato, stem end in a space", 0, 64, 0, 5, 2, 0, 7},
      {"staccato, stem end on a line", 0, 64, 0, 6, 2, 0, 9},
      {"staccato, stem end above the staff", 0, 67, 0, 7, 2, 0, 8},
      {"staccato below a high stem-down note", 0, 81, 1, 7, 2, 0, -9},
      {"staccato below a stem-down note, end on a line", 0, 81, 1, 6, 2, 0, -9},
      // Notehead side: a space next to a note in a space, else two steps on.
      {"staccato at a note in a space", 0, 72, 0, 7, 1, 0, -2},
      {"staccato at a note on a line", 0, 71, 0, 7, 1, 0, -3},
      {"dash with staccato one step further", 11, 71, 0, 7, 1, 0, -4},
      // Marcato below a stem-up note on the middle line: two steps under
      // the bottom line and two more.
      {"marcato, treble", 1, 71, 0, 7, 1, 0, -8},
      {"marcato, bass", 1, 50, 0, 7, 1, 3, -8},
      {"accent with wedge below", 10, 71, 0, 7, 1, 0, -7},
      {"accent above a stem-down note, bass", 2, 48, 1, 7, 1, 3, 6},
      {"accent above a stem-down note in the staff", 2, 74, 1, 7, 1, 0, 3},
      {"accent below a high stem-down note", 2, 84, 1, 7, 2, 0, -14},
      {"accent below a stem-down note in the staff", 2, 72, 1, 7, 2, 0, -9},
      {"accent above a stem-up note", 2, 64, 0, 7, 2, 0, 9},
      {"accent above a low stem-up note", 2, 60, 0, 7, 2, 0, 11},
  };
  for (const Case& c : cases) {
    AccentScene s(c.type, c.midi, c.stemDown, c.length, c.clef);
    if (c.voices == 2) s.measureData->SetVoices(0x03, 0);
    ASSERT_EQ(1, s.Position()) << c.what;
    const int frame = c.type == 3 ? s.data->GetFrameMetrics().GetHeight() : 0;
    EXPECT_EQ(c.steps, (s.data->GetY(0, 0, 0, 0) + frame) / (MCMusicFont::GetMusicFont()->GetNoteheadHeight(0) / 2))
        << c.what;
  }
}

TEST_F(Accent, TemporaryTrebleClefWithoutOne) {
  // C3 under a bass clef is a step below the middle line; without a clef it
  // is measured against a treble clef made for the placing.
  AccentScene bass(2, 48, 1, 7, 3);
  ASSERT_EQ(1, bass.Position());
  AccentScene none(2, 48, 1, 7, -1);
  ASSERT_EQ(1, none.Position());
  EXPECT_EQ(6, bass.Steps());
  EXPECT_EQ(5 + 13, none.Steps());
}

TEST_F(Accent, UserLocationKeptAndTwinsShareAPlace) {
  AccentScene s(2, 71, 0, 7);
  s.data->SetLocation(0, 1);
  ASSERT_EQ(1, s.Position());
  EXPECT_EQ(0, s.data->GetLocation()) << "the rules would put it below";
  s.data->SetLocation(1, 0);
  EXPECT_EQ(0, s.data->GetLocation()) << "only the user changes it";
  s.data->SetLocation(1, 1);
  EXPECT_EQ(1, s.data->GetLocation());
  // A second accent of the type on the same note lands on the same place.
  ECAccent* twin = new ECAccent(2);
  s.note->AddChild(twin, 0);
  auto* twinData = dynamic_cast<DCsvAccent*>(twin->GetData(2, 1));
  twinData->SetLocation(1, 1);
  ASSERT_EQ(1, twinData->Position(nullptr, s.staff, nullptr, nullptr, 0));
  ASSERT_EQ(1, s.Position());
  EXPECT_EQ(s.data->GetPosition(0, 0, 0, 0), twinData->GetPosition(0, 0, 0, 0));
}

TEST_F(Accent, HorizontalPlaces) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int w = font->GetNoteheadWidth(0);
  struct Case {
    BYTE type;
    int stemDown, voices;
    int onStem;  // 1 centred on the stem's side of the notehead
  } cases[] = {{2, 1, 1, 0}, {1, 0, 2, 1}, {2, 0, 2, 0}, {4, 0, 2, 1}};
  for (const Case& c : cases) {
    AccentScene s(c.type, 71, c.stemDown, 7);
    if (c.voices == 2) s.measureData->SetVoices(0x03, 0);
    ASSERT_EQ(1, s.Position());
    const int W = s.data->GetFrameMetrics().GetWidth();
    EXPECT_EQ(c.onStem ? w - W / 2 : (w - W) / 2, s.data->GetX(0, 0, 0, 0)) << int(c.type);
  }
  // A staccato over a stem: centred on the stem, its offset counted.
  AccentScene s(0, 64, 0, 5);
  s.measureData->SetVoices(0x03, 0);
  ASSERT_EQ(1, s.Position());
  const auto& m = s.data->GetFrameMetrics();
  EXPECT_EQ(w - (m.GetWidth() + 2 * m.GetWidthOffset()) / 2, s.data->GetX(0, 0, 0, 0));
}

TEST_F(Accent, WithoutCarrierOrData) {
  RegisterDisplayData();
  ECAccent* loose = new ECAccent(0);
  loose->Ref();
  auto* data = dynamic_cast<DCsvAccent*>(loose->GetData(2, 1));
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(0, data->Position(nullptr, nullptr, nullptr, nullptr, 0));
  loose->Unref(1);
  AccentScene s(0, 71, 0, 7);
  s.note->RemoveData(2);
  EXPECT_EQ(0, s.Position());
}

TEST_F(Accent, BreathCommaOverTheLastDivision) {
  RegisterDisplayData();
  ECGroup* group = new ECGroup;
  group->Ref();
  auto* groupData = dynamic_cast<DCsvGroup*>(group->GetData(2, 1));
  ASSERT_NE(nullptr, groupData);
  ECMeter* meter = new ECMeter;
  meter->Ref();
  MCRuler staffRuler;
  staffRuler.CreateDivMarks(meter, 64);
  MCRulerRuler* ruler = groupData->GetRuler();
  *ruler = staffRuler;
  ruler->MediateRulers(staffRuler);
  ruler->SetOptimumWidth(1);

  AccentScene s(15, 71, 1, 7);
  s.item->SetTickStart(256);
  s.item->SetTickDuration(512);
  ASSERT_EQ(1, s.data->Position(group, s.staff, nullptr, nullptr, 0));
  const int r = ruler->GetResolution2(256, 256);
  ASSERT_GT(r, 0);
  const int x = ruler->GetXPositionForTick2(256 + 512 - r, 256, 256) - ruler->GetXPositionForTick2(256, 256, 256);
  EXPECT_GT(x, 0);
  EXPECT_EQ(x, s.data->GetX(0, 0, 0, 0));
  EXPECT_EQ(0, s.data->GetLocation());
  // Without a ruler there is no place for it.
  AccentScene alone(15, 71, 1, 7);
  EXPECT_EQ(0, alone.Position());
  meter->Unref(1);
  group->Unref(1);
}

TEST_F(Accent, HiddenOffTheAnchorShownAgainOnIt) {
  // B4 with two accents, one hidden by the user, and G4 in a chord. Stems
  // up: the stem starts at G4 and B4's accents stay hidden. Stems down: B4
  // is the anchor, the automatic hide is undone, the user's stays.
  AccentScene s(2, 71, 0, 7);
  ECChord* chord = new ECChord;
  chord->SetTime(s.note->GetTime());
  chord->SetVoiceTrack(0, 1);
  s.measure->AddChild(chord, 1);
  auto* chordData = dynamic_cast<DCsvChord*>(chord->GetData(2, 1));
  ASSERT_NE(nullptr, chordData);
  s.note->Ref();
  s.measure->RemoveChild(s.note, 0);
  chord->AddChild(s.note, 0);
  s.note->Unref(0);
  ECNote* other = new ECNote;
  other->SetTime(s.note->GetTime());
  other->SetVoiceTrack(0, 1);
  chord->AddChild(other, 0);
  auto* otherData = dynamic_cast<DCsvNotate*>(other->GetData(2, 1));
  otherData->GetSpelling().SetPitch(67, 0, 1);
  otherData->SetStemDirection(0, 0);
  ECAccent* userHidden = new ECAccent(2);
  s.note->AddChild(userHidden, 0);
  auto* userData = dynamic_cast<DCsvAccent*>(userHidden->GetData(2, 1));
  userData->SetHidden(1);

  ASSERT_EQ(otherData, chordData->GetAnchorNote(1));
  EXPECT_EQ(1, s.Position());
  EXPECT_EQ(1, s.data->IsHidden());
  EXPECT_EQ(1, s.data->IsHiddenByChord());
  EXPECT_EQ(1, userData->Position(nullptr, s.staff, nullptr, nullptr, 0));
  EXPECT_EQ(0, userData->IsHiddenByChord());

  chordData->SetStemDirection(1, 0);
  ASSERT_EQ(s.item, chordData->GetAnchorNote(1));
  EXPECT_EQ(1, s.Position());
  EXPECT_EQ(0, s.data->IsHidden());
  EXPECT_EQ(0, s.data->IsHiddenByChord());
  EXPECT_EQ(1, userData->Position(nullptr, s.staff, nullptr, nullptr, 0));
  EXPECT_EQ(1, userData->IsHidden()) << "the user's hide stays";

  // An accent on the chord itself never shows.
  ECAccent* onChord = new ECAccent(0);
  chord->AddChild(onChord, 0);
  auto* onChordData = dynamic_cast<DCsvAccent*>(onChord->GetData(2, 1));
  EXPECT_EQ(1, onChordData->Position(nullptr, s.staff, nullptr, nullptr, 0));
  EXPECT_EQ(1, onChordData->IsHidden());
}
