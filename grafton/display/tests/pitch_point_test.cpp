// The pitch under a point of a staff measure and the ledger lines of each
// staff of a grand staff: fragments of a group with a clef and a key in the
// measure, as the note tools meet them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "grafton/DCsvClef.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"

namespace {

struct PercussionFixture : MCPitch {
  using MCPitch::LoadPercussionMapFrom;
};

// A group's staff of a type with one measure at time 0 holding the given
// clefs (type, hand) and, unless keyBalance is 99, a key; the group's ruler
// spans a 4/4 measure.
struct PointFragment {
  ECGroup* group;
  ECStaff* staff;
  ECMeasure* measure;
  DCsvMeasure* data;
  ECMeter* meter;
  PointFragment(int type, std::vector<std::pair<BYTE, BYTE>> clefs, int keyBalance) {
    RegisterDisplayData();
    group = new ECGroup;
    group->Ref();
    auto* groupData = dynamic_cast<DCsvGroup*>(group->GetData(2, 1));
    staff = new ECStaff((unsigned char)type);
    measure = new ECMeasure;
    measure->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
    for (auto [clefType, hand] : clefs) {
      ECClef* clef = new ECClef(clefType);
      clef->SetHand(hand);
      clef->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
      measure->AddChild(clef, 1);
      clef->GetData(2, 1);
    }
    if (keyBalance != 99) {
      ECKey* key = new ECKey;
      key->GetTime()->SetTicks(0, MCTime::GlobalPPQ);
      measure->AddChild(key, 1);
      dynamic_cast<DCsvKey*>(key->GetData(2, 1))->SetKey(keyBalance, 0);
    }
    group->AddChild(staff, 1);
    staff->AddChild(measure, 1);
    staff->GetData(2, 1);
    data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
    data->SetPosition(0, 0, 0, 0);
    data->SetLedgersBetweenStaff(4);
    data->UpdateFrame(nullptr, 0);
    meter = new ECMeter;
    meter->Ref();
    MCRuler ruler;
    ruler.CreateDivMarks(meter, 64);
    *groupData->GetRuler() = ruler;
    groupData->GetRuler()->MediateRulers(ruler);
  }
  ~PointFragment() {
    meter->Unref(1);
    group->RemoveChildren(1);
    group->Unref(1);
  }
};

int PointSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

}  // namespace

TEST(DCsvMeasurePitchAtPoint, ClefKeyAndAccidental) {
  const int m = PointSpace() / 2;
  struct Case {
    int balance, step;
    BYTE accidental, pitch;
  } cases[] = {
      {1, 0, 10, 78},   // F sharp in G major on the top line
      {1, 0, 4, 77},    // with a natural
      {1, -2, 10, 74},  // D
      {1, -2, 1, 73},   // D flat
      {0, 0, 0, 78},    // C major: a sharp on F
      {0, -19, 1, 44},  // A2 two octaves and a sixth down, flat
  };
  for (const Case& c : cases) {
    PointFragment f(0, {{0, 0}}, c.balance);
    unsigned voice = 2;
    EXPECT_EQ(c.pitch, f.data->GetMidiPitchForYPosition(CPoint(200, c.step * m), voice, 0, c.accidental))
        << c.balance << " step " << c.step << " code " << int(c.accidental);
    EXPECT_EQ(2u, voice);
  }
  unsigned voice = 0;
  {
    PointFragment noKey(0, {{0, 0}}, 99);
    EXPECT_EQ(255, noKey.data->GetMidiPitchForYPosition(CPoint(200, 0), voice, 0, 10)) << "no key in force";
  }
  {
    PointFragment noClef(0, {}, 0);
    EXPECT_EQ(255, noClef.data->GetMidiPitchForYPosition(CPoint(200, 0), voice, 0, 10)) << "no clef in force";
  }
  {
    PointFragment bare(0, {{0, 0}}, 0);
    bare.measure->GetDescendant(14, 1)->RemoveData(2);
    EXPECT_EQ(0, bare.data->GetMidiPitchForYPosition(CPoint(200, 0), voice, 0, 10)) << "a clef without data";
  }
  DCsvMeasure alone;
  EXPECT_EQ(0, alone.GetMidiPitchForYPosition(CPoint(200, 0), voice, 0, 10)) << "no staff";
}

namespace {

// Both pitches of one call against two calls, the second with the voice the
// first leaves, as the note tool made them.
void ExpectOneCallAsTwo(DCsvMeasure* data, CPoint p, unsigned voice, int notehead, BYTE accidental, BYTE second) {
  unsigned firstVoice = voice, bothVoice = voice;
  const BYTE first = data->GetMidiPitchForYPosition(p, firstVoice, notehead, accidental);
  unsigned again = firstVoice;
  const BYTE other = data->GetMidiPitchForYPosition(p, again, notehead, second);
  BYTE both = 0;
  EXPECT_EQ(first, data->GetMidiPitchForYPosition(p, bothVoice, notehead, accidental, second, &both))
      << p.y << " voice " << voice << " code " << int(accidental);
  EXPECT_EQ(other, both) << p.y << " voice " << voice << " code " << int(accidental);
  EXPECT_EQ(firstVoice, bothVoice) << p.y << " voice " << voice;
}

}  // namespace

TEST(DCsvMeasurePitchAtPoint, OneCallGivesBothAccidentalsPitches) {
  const int m = PointSpace() / 2;
  PointFragment plain(0, {{0, 0}}, 2);
  PointFragment grand(1, {{0, 0}, {3, 1}}, -3);
  PointFragment noKey(0, {{0, 0}}, 99);
  const int offset = grand.data->GetLeftHandOffset();
  for (DCsvMeasure* data : {plain.data, grand.data, noKey.data})
    for (int y : {0, -3 * m, -9 * m, 4 * m, offset - 2 * m, offset - 12 * m})
      for (unsigned voice : {0u, 2u, 5u, 14u})
        for (BYTE accidental : {0, 1, 4, 10}) ExpectOneCallAsTwo(data, CPoint(200, y), voice, 0, accidental, 4);
  DCsvMeasure alone;
  BYTE other = 7;
  unsigned voice = 0;
  EXPECT_EQ(0, alone.GetMidiPitchForYPosition(CPoint(200, 0), voice, 0, 10, 4, &other));
  EXPECT_EQ(0, other) << "no staff";
}

TEST(DCsvMeasurePitchAtPoint, DrumVoiceFromThePercussionMap) {
  MCPitch::PercussionMap saved[128];
  std::memcpy(saved, MCPitch::s_percussionMap, sizeof saved);
  char pattern[] = "/tmp/pitch-point-map-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(pattern));
  std::ofstream(std::string(pattern) + "/PercussionMap.INI") << "[PercussionMap]\n38=9,20,0\n50=9,17,1\n";
  ASSERT_EQ(1, PercussionFixture::LoadPercussionMapFrom(pattern));
  const int m = PointSpace() / 2;
  PointFragment drums(3, {{8, 0}}, 0);
  unsigned voice = 0;
  EXPECT_EQ(50, drums.data->GetMidiPitchForYPosition(CPoint(200, 0), voice, 9, 10));
  EXPECT_EQ(1u, voice) << "the map's voice of the drum";
  voice = 3;
  EXPECT_EQ(38, drums.data->GetMidiPitchForYPosition(CPoint(200, 3 * m), voice, 9, 10));
  EXPECT_EQ(0u, voice);
  voice = 3;
  EXPECT_EQ(255, drums.data->GetMidiPitchForYPosition(CPoint(200, 0), voice, 14, 10)) << "no drum has that notehead";
  EXPECT_EQ(3u, voice);
  // One call for both accidentals, on one staff and on a drum staff of two,
  // where a drum found on the lower staff has a voice of the upper one.
  PointFragment twoStaves(3, {{8, 0}, {8, 1}}, 0);
  twoStaves.data->SetVoices(0x03, 1);
  const int lower = twoStaves.data->GetLeftHandOffset();
  for (DCsvMeasure* data : {drums.data, twoStaves.data})
    for (int y : {0, 3 * m, -2 * m, -lower, 3 * m - lower})
      for (unsigned v : {0u, 3u, 5u, 14u}) ExpectOneCallAsTwo(data, CPoint(200, y), v, 9, 10, 4);
  std::memcpy(MCPitch::s_percussionMap, saved, sizeof saved);
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
}

TEST(DCsvMeasurePitchAtPoint, LedgerLinesOfEachStaff) {
  const int h = PointSpace();
  PointFragment plain(0, {{0, 0}}, 0);
  PointFragment grand(1, {{0, 0}, {3, 1}}, 0);
  const int offset = grand.data->GetLeftHandOffset();  // negative
  const int frame = grand.data->GetHeight();
  MCTime zero;
  zero.SetTicks(0, MCTime::GlobalPPQ);
  struct Case {
    PointFragment* f;
    int voice;
    BYTE midi;
    int count, firstY;
  } cases[] = {
      {&plain, 0, 84, 2, h},           // C6 above the treble staff
      {&plain, 0, 57, 2, -5 * h},      // A3 below it
      {&plain, 0, 79, 0, 0},           // G5: no line
      {&grand, 0, 60, 1, -5 * h},      // upper staff, middle C below
      {&grand, 0, 81, 1, h},           // upper staff, A5 above
      {&grand, 4, 60, 1, offset + h},  // lower (bass) staff, middle C above
      {&grand, 4, 40, 1, -frame - h},  // lower staff, E2 below
  };
  for (const Case& c : cases) {
    CArray<MCLine, MCLine&> lines;
    c.f->data->GetLedgerLines(lines, c.midi, c.voice, zero);
    ASSERT_EQ(c.count, lines.GetSize()) << int(c.midi) << " voice " << c.voice;
    if (c.count) {
      EXPECT_EQ(c.firstY, lines[0].Top().y) << int(c.midi) << " voice " << c.voice;
    }
  }
}
