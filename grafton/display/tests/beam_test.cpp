// Beams: the level table of segment words, stem directions, end stems and
// slant, the midway beam of a grand staff, dragging, the beam drawn as one
// filled path (pixels at two resolutions), frame and hit tests under the
// user's offsets, and the stored form.
#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <vector>

#include "archive_support.h"
#include "display_support.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"

namespace {

int BeamH() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(0); }

// One note of a scene: duration in display ticks (a dotted value is given
// by its duration), height in half units above the middle line.
struct Member {
  int duration;
  int step;
  int voice = 0;
  int kind = 37;
  unsigned short base = 256;
};

// A staff with one measure holding one beam over the members; notes 600
// twips apart, y from the staff's top line.
struct BeamScene {
  ECStaff* staff;
  ECMeasure* measure;
  ECBeam* beam;
  DCsvBeam* data;
  DCsvMeasure* measureData;
  std::vector<ECBase*> elements;
  std::vector<DCsvNotate*> notes;

  explicit BeamScene(const std::vector<Member>& members, int staffType = 0) {
    RegisterDisplayData();
    staff = new ECStaff((unsigned char)staffType);
    staff->Ref();
    measure = new ECMeasure;
    staff->AddChild(measure, 1);
    measureData = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
    beam = new ECBeam;
    measure->AddChild(beam, 1);
    data = dynamic_cast<DCsvBeam*>(beam->GetData(2, 1));
    int x = 300;
    for (const Member& m : members) {
      ECBase* e = m.kind == 27   ? (ECBase*)new ECGraceNote
                  : m.kind == 51 ? (ECBase*)new ECRest
                  : m.kind == 12 ? (ECBase*)new ECChord
                                 : (ECBase*)new ECNote;
      e->SetVoiceTrack(m.voice, 1);
      beam->AddChild(e, 0);
      auto* n = dynamic_cast<DCsvNotate*>(e->GetData(2, 1));
      if (m.kind == 12) {
        // Two notes, the second five steps higher; the lower one stands
        // for the chord in the lists below.
        for (int i = 0; i < 2; ++i) {
          ECNote* note = new ECNote;
          note->SetVoiceTrack(m.voice, 1);
          e->AddChild(note, 0);
          auto* d = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
          d->GetSpelling().SetPitch((BYTE)(i ? 74 : 67), 0, 1);
          d->SetValue((unsigned short)m.duration, 0);
          d->SetTickDuration((unsigned short)m.duration);
          d->SetPosition(x, Y(m.step + 5 * i), 0, 0);
          d->SetStemDirection(m.step >= 0 ? 1 : 0, 0);
          d->SetAssembleDirty(0);
          if (i == 0) n = d;
        }
        x += 600;
        elements.push_back(e);
        notes.push_back(n);
        continue;
      }
      int value = 8;
      while (value * 2 <= m.duration) value *= 2;
      n->SetValue((unsigned short)value, 0);
      n->SetTickDuration((unsigned short)m.duration);
      n->SetBase(m.base, m.base);
      n->SetPosition(x, Y(m.step), 0, 0);
      // Stems as automatic notation leaves them: down from the middle line up.
      n->SetStemDirection(m.step >= 0 ? 1 : 0, 0);
      n->SetAssembleDirty(0);
      x += 600;
      elements.push_back(e);
      notes.push_back(n);
    }
  }
  ~BeamScene() {
    staff->RemoveChildren(1);
    staff->Unref(1);
  }
  static int Y(int step) { return -2 * BeamH() + step * BeamH() / 2; }
  int Position() { return data->Position(nullptr, staff, nullptr, nullptr, 0); }
  std::vector<int> Level(int k) {
    std::vector<int> words;
    MCPositionBeam::LevelTable& t = *data->GetLevelTable();
    for (int c = 0; c + 1 < t[k].GetSize(); ++c) words.push_back(t[k][c]);
    return words;
  }
  int Levels() { return data->GetLevelTable()->GetSize(); }
  void StemsDown() {
    for (DCsvNotate* n : notes) n->SetStemDirection(1, 0);
  }
};

class Beam : public ProfileTest {};

}  // namespace

TEST_F(Beam, SegmentWordsPerLevel) {
  const int T = 86;  // a triplet's borrowed base
  struct Case {
    const char* what;
    std::vector<Member> members;
    int levels;
    std::vector<int> level1, level2;
  } cases[] = {
      {"four eighths", {{128, -4}, {128, -4}, {128, -4}, {128, -4}}, 1, {}, {}},
      {"two sixteenths", {{64, -4}, {64, -4}}, 2, {8}, {}},
      {"eighth, two sixteenths", {{128, -4}, {64, -4}, {64, -4}}, 2, {1, 8}, {}},
      {"two sixteenths, eighth", {{64, -4}, {64, -4}, {128, -4}}, 2, {8, 1}, {}},
      {"dotted eighth, sixteenth", {{192, -4}, {64, -4}}, 2, {4}, {}},
      {"sixteenth, dotted eighth", {{64, -4}, {192, -4}}, 2, {2}, {}},
      {"sixteenth, eighth, sixteenth", {{64, -4}, {128, -4}, {64, -4}}, 2, {2, 4}, {}},
      {"a sixteenth and three eighths", {{64, -4}, {128, -4}, {128, -4}, {128, -4}}, 2, {2, 0, 0}, {}},
      {"a grace note", {{128, -4}, {64, -4, 0, 27}, {128, -4}}, 2, {8, 2}, {}},
      {"a rest inside", {{64, -4}, {64, -4, 0, 51}, {64, -4}}, 2, {8}, {}},
      {"two tuplets", {{64, -4, 0, 37, T}, {64, -4, 0, 37, T}, {64, -4}, {64, -4}}, 2, {8, 0, 8}, {}},
      {"thirty-seconds", {{32, -4}, {64, -4}, {32, -4}}, 3, {8, 8}, {2, 4}},
      {"stems down", {{64, 4}, {64, 4}}, 2, {8 | 0x400 | 0x800}, {}},
  };
  for (const Case& c : cases) {
    BeamScene s(c.members);
    if (c.level1.size() && (c.level1[0] & 0x400)) s.StemsDown();
    ASSERT_EQ(1, s.Position()) << c.what;
    ASSERT_EQ(c.levels, s.Levels()) << c.what;
    if (c.levels > 1) {
      EXPECT_EQ(c.level1, s.Level(1)) << c.what;
    }
    if (c.levels > 2) {
      EXPECT_EQ(c.level2, s.Level(2)) << c.what;
    }
  }
}

TEST_F(Beam, SetBeamDirectionBitsAndFractions) {
  BeamScene s({{64, -4}, {64, -4}, {64, -4}});
  ASSERT_EQ(1, s.Position());
  // Only the levels it writes carry the stem directions of the two members.
  s.data->SetBeam(64, 128, 0, 2, 1, 0);
  s.data->SetBeam(64, 64, 1, 8, 0, 1);
  EXPECT_EQ((std::vector<int>{2 | 0x400, 8 | 0x800}), s.Level(1));
  s.data->RemoveHalfBeams(0);
  EXPECT_EQ(1, s.Level(1)[0]);
  struct {
    short a, b;
    int fraction;
  } fractions[] = {{192, 64, 1}, {64, 192, 1}, {64, 64, 0}, {128, 64, 0}, {96, 32, 1}, {0, 128, 0}};
  for (auto f : fractions) EXPECT_EQ(f.fraction, DCsvBeam::IsFraction(f.a, f.b)) << f.a << "+" << f.b;
  struct {
    int value, beams;
  } counts[] = {{0, 0}, {512, 0}, {256, 0}, {192, 1}, {128, 1}, {64, 2}, {32, 3}, {16, 4}, {8, 5}};
  for (auto c : counts) EXPECT_EQ(c.beams, DCsvBeam::NumberOfBeams(c.value)) << c.value;
}

TEST_F(Beam, MidwaySidesOfSecondaryLevels) {
  // Stems alternate by height in a midway beam: members above the first
  // stem end point down.
  struct Case {
    const char* what;
    std::vector<Member> members;
    int location;
    std::vector<int> level1;
  } cases[] = {
      // Level 1 wholly full: every word takes the side of the location.
      {"full", {{64, -6}, {64, 12}, {64, -6}}, 0, {8 | 0x200, 8 | 0x200}},
      // Not full: runs of full words and half beams by their stems.
      {"halves", {{64, -6}, {128, 12}, {64, -6}}, 0, {2 | 0x200 | 0x800, 4 | 0x400 | 0x200}},
  };
  for (const Case& c : cases) {
    BeamScene s(c.members);
    s.data->SetMidwayBeam(1, 0);
    ASSERT_EQ(1, s.Position()) << c.what;
    EXPECT_EQ(c.location, s.data->GetLocation()) << c.what;
    EXPECT_EQ(1, s.notes[1]->GetStemDirection()) << c.what;
    EXPECT_EQ(c.level1, s.Level(1)) << c.what;
  }
}

TEST_F(Beam, StemDirectionsLengthsAndSlant) {
  const int h = BeamH();
  {
    // Four eighths on the middle line, stems down: they stay, 7 half units.
    BeamScene s({{128, 0}, {128, 0}, {128, 0}, {128, 0}});
    s.StemsDown();
    ASSERT_EQ(1, s.Position());
    EXPECT_EQ(1, s.data->GetLocation());
    for (DCsvNotate* n : s.notes) {
      EXPECT_EQ(1, n->GetStemDirection());
      EXPECT_EQ(7, n->GetStemLength(0));
    }
    EXPECT_EQ(0, s.data->GetDirection());
    EXPECT_EQ(1, s.data->GetSlantBit(20));
  }
  struct Tilt {
    const char* what;
    std::vector<int> steps;
    int tilt;
  } tilts[] = {
      {"flat", {-4, -4}, 0},
      {"rising a space", {-4, -2}, 2},
      {"rising a step", {-4, -3}, 1},
      {"falling a step", {-3, -4}, -1},
      {"zigzag", {-6, -2, -6, -2}, 0},
      {"not a zigzag", {-6, -2, -2, -6, -2, -2}, 2},
      {"three rising", {-6, -2, -4}, 2},
  };
  for (const Tilt& t : tilts) {
    std::vector<Member> members;
    for (int step : t.steps) members.push_back({128, step});
    BeamScene s(members);
    int lo = 1 << 20, hi = -(1 << 20);
    for (DCsvNotate* n : s.notes) {
      lo = std::min(lo, n->GetY(0, 0, 0, 0));
      hi = std::max(hi, n->GetY(0, 0, 0, 0));
    }
    DCsvBeam::Members list;
    s.data->FindBeamChildren(list, 0);
    EXPECT_EQ(t.tilt, s.data->GetTilt(list, s.notes.front(), s.notes.back(), lo, hi, h / 2)) << t.what;
  }
  {
    // Stems down high above the staff: stretched to the middle line, the
    // tilt held to one step.
    BeamScene s({{128, 10}, {128, 12}});
    s.StemsDown();
    ASSERT_EQ(1, s.Position());
    EXPECT_EQ(1, s.data->GetLocation());
    EXPECT_EQ(10, s.data->GetLeftStemLength());
    EXPECT_EQ(11, s.data->GetRightStemLength());
    EXPECT_EQ(1, s.data->GetDirection());
  }
  // Three beams lengthen every stem by one, four by two.
  for (auto [value, length] : {std::pair{32, 8}, {16, 9}}) {
    BeamScene s({{value, 0}, {value, 0}, {value, 0}});
    s.StemsDown();
    ASSERT_EQ(1, s.Position());
    for (DCsvNotate* n : s.notes) EXPECT_EQ(length, n->GetStemLength(0)) << value;
  }
}

TEST_F(Beam, InnerStemsReachTheLine) {
  BeamScene s({{128, -6}, {128, -5}, {128, -3}, {128, -2}});
  ASSERT_EQ(1, s.Position());
  const CPoint a = s.data->GetPosition(0, 1, 0, 0), b = s.data->GetPosition(0, 1, 1, 0);
  for (DCsvNotate* n : s.notes) {
    const CPoint tip = n->GetStemPosition(0);
    const int onLine = a.y + (int)((tip.x - a.x) * double(b.y - a.y) / (b.x - a.x) + 0.5);
    EXPECT_NEAR(onLine, tip.y, 1) << tip.x;
    EXPECT_EQ(0, n->GetFlag());
  }
  // Element 0 holds the stem x of every member.
  MCPositionBeam::LevelTable& t = *s.data->GetLevelTable();
  for (int c = 0; c < 4; ++c) EXPECT_EQ(s.notes[c]->GetStemPosition(0).x, (short)t[0][c]);
}

TEST_F(Beam, UserDirectionsAndOverrides) {
  {
    // One user stem down among notes that would point up: all go down.
    BeamScene s({{128, -6}, {128, -6}, {128, -6}});
    s.notes[1]->SetStemDirection(1, 1);
    ASSERT_EQ(1, s.Position());
    for (DCsvNotate* n : s.notes) EXPECT_EQ(1, n->GetStemDirection());
    EXPECT_EQ(1, s.data->GetLocation());
  }
  {
    // ... unless the user fixed the beam's location.
    BeamScene s({{128, -6}, {128, -6}});
    s.data->SetLocation(0, 1);
    s.notes[1]->SetStemDirection(1, 1);
    ASSERT_EQ(1, s.Position());
    EXPECT_EQ(0, s.data->GetLocation());
    EXPECT_EQ(0, s.notes[0]->GetStemDirection());
  }
  // Slant and location under the user's bits.
  DCsvBeam b;
  b.SetDirection(2, 1);
  b.SetDirection(2, 0);
  EXPECT_EQ(2, b.GetDirection());
  EXPECT_EQ(1, b.GetSlantBit(25)) << "the user's choice stays";
  b.SetDirection(1, 0);
  EXPECT_EQ(1, b.GetDirection());
  EXPECT_EQ(0, b.GetSlantBit(25));
  b.SetDirection(7, 1);
  EXPECT_EQ(1, b.GetDirection()) << "no such type";
  b.SetLocation(1, 1);
  b.SetLocation(0, 0);
  EXPECT_EQ(1, b.GetLocation());
  b.SetLocation(0, 1);
  EXPECT_EQ(0, b.GetLocation());
}

TEST_F(Beam, GrandStaffMidwayBeam) {
  const int h = BeamH();
  BeamScene s({{128, -2, 1}, {128, -2, 5}, {128, -3, 1}, {128, -20, 5}}, 1);
  s.measureData->SetVoices(0x22, 1);
  s.measureData->SetLeftHandOffset((short)(-8 * h));
  s.measureData->SetLedgersBetweenStaff(4);
  // The lower staff's notes lie below.
  s.notes[1]->SetY(-12 * h, 0, 0);
  s.notes[3]->SetY(-13 * h, 0, 0);
  ASSERT_EQ(1, s.Position());
  EXPECT_EQ(1, s.data->IsCrossStaff());
  EXPECT_EQ(1, s.data->GetMidwayBeam());
  EXPECT_EQ(1, s.data->GetLocationOverride());
  EXPECT_EQ(1, s.notes[0]->GetStemDirection()) << "upper voice towards the lower staff";
  EXPECT_EQ(0, s.notes[1]->GetStemDirection());
  EXPECT_EQ(1, s.notes[2]->GetStemDirection());
  EXPECT_EQ(0, s.notes[3]->GetStemDirection());
  EXPECT_EQ(1, s.data->EnableCrossStaffMidwayBeam());
  // A beam in one staff offers no midway beam.
  BeamScene single({{128, -2, 1}, {128, -2, 5}}, 0);
  EXPECT_EQ(0, single.data->EnableCrossStaffMidwayBeam());
}

TEST_F(Beam, MoveBeamTurnsACrossedStemAndClearOverrides) {
  const int h = BeamH();
  // The first stem is the shorter: only it is crossed.
  BeamScene s({{128, 0}, {128, -6}});
  ASSERT_EQ(1, s.Position());
  ASSERT_EQ(0, s.notes[0]->GetStemDirection());
  // Carry the line below the first notehead but not below the second.
  const int tipF = s.notes[0]->GetStemPosition(0).y;
  const int dy = s.notes[0]->GetY(0, 0, 0, 0) - tipF - h;
  s.data->MoveBeam(dy, 0);
  EXPECT_EQ(1, s.notes[0]->GetStemDirection());
  EXPECT_EQ(1, s.notes[0]->IsStemDirectionOverride());
  EXPECT_EQ(0, s.notes[1]->GetStemDirection());
  EXPECT_EQ(1, s.notes[1]->IsStemLengthOverride());
  EXPECT_EQ(1, s.data->GetMidwayBeam()) << "the ends point both ways";
  EXPECT_NEAR(s.notes[0]->GetY(0, 0, 0, 0) - h, s.notes[0]->GetStemPosition(0).y, h / 2);
  s.data->ClearChildOverrides();
  for (DCsvNotate* n : s.notes) {
    EXPECT_EQ(0, n->IsStemDirectionOverride());
    EXPECT_EQ(0, n->IsStemLengthOverride());
    EXPECT_EQ(0, n->IsStemSideOverride());
  }
}

TEST_F(Beam, MembersWithoutDataOrTimeEndPositioning) {
  {
    BeamScene s({{128, -4}, {64, -4}, {128, -4}});
    s.elements[1]->RemoveData(2);
    EXPECT_EQ(0, s.Position());
    EXPECT_EQ(1, s.data->PositionDirty());
  }
  BeamScene empty({});
  EXPECT_EQ(0, empty.Position());
  DCsvBeam loose;
  EXPECT_EQ(0, loose.Position(nullptr, nullptr, nullptr, nullptr, 0));
}

namespace {

// Ink runs down one pixel column: (start, length) pairs.
std::vector<std::pair<int, int>> Runs(const QImage& img, int x) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < img.height(); ++y) {
    if (!Inked(img, x, y)) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.push_back({y, 1});
  }
  return runs;
}

}  // namespace

TEST_F(Beam, DrawnThicknessLevelsAndHalfBeams) {
  for (int dpi : {96, 300}) {
    const double px = dpi / 1440.0;
    const int h = BeamH();
    // Sixteenth, dotted eighth at one height: a full primary beam and a
    // half beam on the first stem.
    BeamScene s({{64, -6}, {192, -6}});
    ASSERT_EQ(1, s.Position());
    TwipsSurface surface(int(2000 * px), int(3000 * px), dpi, 100, QPoint(0, int(200 * px)));
    s.data->SetColor(RGB(0, 0, 0));
    EXPECT_EQ(128, s.data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr));
    const QImage& img = surface.Image();
    const int x0 = s.notes[0]->GetStemPosition(0).x, x1 = s.notes[1]->GetStemPosition(0).x;
    const int w = MCMusicFont::GetMusicFont()->GetNoteheadWidth(0);
    // Two levels near the first stem: h/2 thick, 3h/4 apart.
    auto near = Runs(img, int((x0 + w / 3) * px));
    ASSERT_EQ(2u, near.size()) << dpi;
    EXPECT_NEAR(h / 2 * px, near[0].second, 1.5) << dpi;
    EXPECT_NEAR(h * 3 / 4 * px, near[1].first - near[0].first, 1.5) << dpi;
    // The half beam is one notehead wide; the primary beam runs on.
    EXPECT_EQ(1u, Runs(img, int((x0 + w + w / 3) * px)).size()) << dpi;
    EXPECT_EQ(1u, Runs(img, int((x1 - w / 3) * px)).size()) << dpi;
    img.save(QString::fromStdString(ArtifactPath("beam-half-" + std::to_string(dpi) + ".png")));
  }
}

TEST_F(Beam, QuarterBeamDrawsItsPrimaryBeam) {
  BeamScene s({{256, -4}, {256, -4}});
  ASSERT_EQ(1, s.Position());
  EXPECT_EQ(1, s.Levels());
  TwipsSurface surface(200, 300, 96, 100, QPoint(0, 20));
  s.data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
  const int x = (s.notes[0]->GetStemPosition(0).x + s.notes[1]->GetStemPosition(0).x) / 2;
  EXPECT_EQ(1u, Runs(surface.Image(), x * 96 / 1440).size());
}

TEST_F(Beam, MidwaySecondaryDrawnOnTheFarSide) {
  const double px = 300 / 1440.0;
  BeamScene s({{64, -6}, {64, 12}, {64, -6}});
  s.data->SetMidwayBeam(1, 0);
  ASSERT_EQ(1, s.Position());
  ASSERT_EQ(0, s.data->GetLocation());
  // Mark the secondary level as drawn on the stem-down side.
  MCPositionBeam::LevelTable& t = *s.data->GetLevelTable();
  for (int c = 0; c < 2; ++c) t[1][c] = (WORD)(8 | 0x100);
  TwipsSurface surface(int(2000 * px), int(3000 * px), 300, 100, QPoint(0, int(200 * px)));
  s.data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
  const int x = (s.notes[0]->GetStemPosition(0).x + s.notes[1]->GetStemPosition(0).x) / 2;
  const int lineY = s.data->GetPosition(0, 1, 0, 0).y +
                    (s.data->GetPosition(0, 1, 1, 0).y - s.data->GetPosition(0, 1, 0, 0).y) * (x - 300) / 1200;
  auto runs = Runs(surface.Image(), int(x * px));
  ASSERT_EQ(2u, runs.size());
  // Device y grows downward: the secondary lies above the primary line.
  const int lineDevice = int(200 * px) - int(lineY * px);
  EXPECT_LT(runs[0].first, lineDevice - 2);
  surface.Image().save(QString::fromStdString(ArtifactPath("beam-midway-300.png")));
}

TEST_F(Beam, MovedBeamDrawnHitAndFramedOnOneLine) {
  const int h = BeamH();
  BeamScene s({{128, -6}, {128, -6}, {128, -6}});
  ASSERT_EQ(1, s.Position());
  const CPoint before = s.data->GetPosition(0, 1, 0, 0);
  s.data->SetOffset(0, 2 * h, 0, 0, 0);
  s.data->SetOffset(0, 2 * h, 0, 1, 0);
  EXPECT_EQ(1, s.data->PositionDirty());
  ASSERT_EQ(1, s.Position());
  const CPoint start = s.data->GetPosition(0, 1, 0, 0);
  EXPECT_EQ(before.y + 2 * h, start.y);
  for (DCsvNotate* n : s.notes) EXPECT_NEAR(start.y, n->GetStemPosition(0).y, 1) << "stems reach the moved line";
  CRect frame;
  s.data->GetFrame(0, &frame, 0, 0, 0);
  EXPECT_EQ(start.y, frame.top);
  EXPECT_EQ(start.y - h / 2, frame.bottom);
  const CPoint onLine(start.x + 500, start.y - h / 4);
  EXPECT_EQ(1, s.data->HitTest(nullptr, 0, onLine, CPoint(0, 0), 0));
  EXPECT_NE(1, s.data->HitTest(nullptr, 0, CPoint(onLine.x, before.y - h / 4), CPoint(0, 0), 0)) << "the old place";
  // Drawn where it is hit.
  const double px = 96 / 1440.0;
  TwipsSurface surface(200, 400, 96, 100, QPoint(0, 100));
  s.data->Draw(&surface.dc, CPoint(0, 0), 0, nullptr);
  EXPECT_TRUE(Inked(surface.Image(), int(onLine.x * px), 100 - int(onLine.y * px)));
}

TEST_F(Beam, HitByPointAlongATwoLevelBeam) {
  const int h = BeamH();
  BeamScene s({{64, -6}, {64, -6}});
  ASSERT_EQ(1, s.Position());
  const CPoint a = s.data->GetPosition(0, 1, 0, 0);
  const int x = a.x + 300;
  EXPECT_EQ(1, s.data->HitTest(nullptr, 0, CPoint(x, a.y - h * 3 / 2), CPoint(0, 0), 0));
  EXPECT_EQ(2, s.data->HitTest(nullptr, 0, CPoint(x, a.y - h * 3 / 2 - h / 5), CPoint(0, 0), 0))
      << "inside the frame, beyond the tolerance";
  EXPECT_EQ(1, s.data->HitTest(nullptr, 0, CPoint(x, a.y - h * 3 / 2 - h / 5), CPoint(0, 0), 1)) << "frame asked";
  CRect box(x - 20, a.y - 20, x + 20, a.y + 20);
  EXPECT_EQ(1, s.data->HitTest(nullptr, 0, &box, CPoint(0, 0), 0));
}

TEST_F(Beam, SheetOfBeams) {
  for (int dpi : {96, 300}) {
    const double px = dpi / 1440.0;
    const int h = BeamH();
    TwipsSurface surface(int(3000 * px), int(90 * h * px), dpi, 100, QPoint(0, int(6 * h * px)));
    struct Row {
      std::vector<Member> members;
      int midway, grand;
    } rows[] = {
        {{{128, -6}, {128, -4}, {128, -3}, {128, -2}}, 0, 0},  // one level, rising
        {{{64, 4}, {64, 6}, {64, 5}, {64, 8}}, 0, 0},          // two levels, stems down
        {{{32, -6}, {32, -5}, {64, -4}, {32, -3}}, 0, 0},      // three levels, half beams
        {{{16, -6}, {16, -6}, {16, -5}, {16, -5}}, 0, 0},      // four levels
        {{{192, -6}, {64, -5}, {64, -4}, {192, -3}}, 0, 0},    // dotted: half beams
        {{{64, -6, 0, 37, 86}, {64, -6, 0, 37, 86}, {64, -5, 0, 37, 86}, {64, -4}, {64, -4}}, 0, 0},  // tuplet
        {{{64, -6}, {64, 6}, {128, -6}, {64, 6}}, 1, 0},                                              // midway
        {{{64, 0, 1}, {64, -2, 5}, {64, -1, 1}, {64, -3, 5}}, 0, 1},                                  // cross-staff
    };
    int originY = 0;
    for (const Row& r : rows) {
      BeamScene s(r.members, r.grand);
      if (r.grand) {
        s.measureData->SetVoices(0x22, 1);
        s.measureData->SetLeftHandOffset((short)(-8 * h));
        s.measureData->SetLedgersBetweenStaff(4);
        for (size_t i = 0; i < s.notes.size(); ++i)
          if (r.members[i].voice > 3) s.notes[i]->SetY(s.notes[i]->GetY(0, 0, 0, 0) - 8 * h, 0, 0);
      }
      if (r.midway) s.data->SetMidwayBeam(1, 0);
      ASSERT_EQ(1, s.Position());
      s.data->Draw(&surface.dc, CPoint(0, originY), 0, nullptr);
      // Noteheads and stems by hand: the beam draws neither.
      for (DCsvNotate* n : s.notes) {
        const CPoint tip = n->GetStemPosition(0);
        const int nx = n->GetX(0, 0, 0, 0), ny = n->GetY(0, 0, 0, 0) + originY;
        const int w = MCMusicFont::GetMusicFont()->GetNoteheadWidth(0);
        surface.dc.MoveTo(tip.x, ny);
        surface.dc.LineTo(tip.x, tip.y + originY);
        surface.dc.Ellipse(tip.x == nx ? nx - w : nx, ny + h / 2, tip.x == nx ? nx : nx + w, ny - h / 2);
      }
      originY -= 10 * h;
    }
    const QImage& img = surface.Image();
    EXPECT_GT(InkIn(img, img.rect()), 100);
    img.save(QString::fromStdString(ArtifactPath("beam-sheet-" + std::to_string(dpi) + ".png")));
  }
}

TEST_F(Beam, StoredFormAndOldDocuments) {
  // Location below, user-fixed, midway, stem lengths 9 and 11.
  const DWORD word = (1u << 2) | (1u << 3) | (1u << 9) | (9u << 16) | (11u << 24);
  {
    ActiveVersion version(4);
    const Bytes form =
        ByteWriter().cls("DCsvBeam").base(0).cls("MCPositionBeam", 0).u8(1).i32(40).i32(-70).u32(word).get();
    DCsvBeam* d = nullptr;
    EXPECT_EQ(0u, LoadBytes(form, [&](CArchive& ar) { ar >> d; }));
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(word, d->GetAttributeWord());
    EXPECT_EQ(1, d->GetLocationOverride());
    EXPECT_EQ(9, d->GetLeftStemLength());
    EXPECT_EQ(11, d->GetRightStemLength());
    EXPECT_EQ(CPoint(40, -70), d->GetPosition(0, 0, 0, 0));
    // Stored and read again; a copy takes the word.
    const Bytes again = StoreBytes([&](CArchive& ar) { ar << d; });
    DCsvBeam* back = nullptr;
    EXPECT_EQ(0u, LoadBytes(again, [&](CArchive& ar) { ar >> back; }));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(word, back->GetAttributeWord());
    delete back;
    DCsvBeam copy(*d);
    EXPECT_EQ(word, copy.GetAttributeWord());
    delete d;
  }
  ActiveVersion version(2);
  const Bytes old = ByteWriter().cls("DCsvBeam").u32(0).base(0).u32(0).u32(0).i16(0).i16(0).u32(word).get();
  DCsvBeam* d = nullptr;
  EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) { ar >> d; }));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(0, d->GetLocationOverride()) << "cleared in old documents";
  EXPECT_EQ(1, d->GetLocation());
  delete d;
}

TEST_F(Beam, AlternativeSlantRules) {
  struct {
    int value, adjust;
  } adjusts[] = {{8, 5}, {16, 4}, {32, 3}, {64, 2}, {128, 0}, {0, 0}};
  for (auto a : adjusts) EXPECT_EQ(a.adjust, DCsvBeam::AdjustForSecondary(a.value)) << a.value;
  EXPECT_EQ(1, DCsvBeam::UseDistanceFromMiddleLine(1, 3, 3));
  EXPECT_EQ(0, DCsvBeam::UseDistanceFromMiddleLine(0, 3, 3));
  EXPECT_EQ(1, DCsvBeam::UseDistanceFromMiddleLine(0, 2, 3));
  struct Case {
    const char* what;
    std::vector<int> steps;
    std::vector<int> midi;
    int userBit, slant, direction;
  } cases[] = {
      {"level", {-4, -2, -4}, {60, 64, 60}, 0, 1, 0},
      {"rising", {-4, -2}, {60, 64}, 0, 2, 1},
      {"falling", {-2, -4}, {64, 60}, 0, 4, 2},
      {"falling, one pitch for most", {-2, -3, -3, -4}, {64, 62, 62, 60}, 0, 5, 2},
      {"rising, no pitch for half", {-4, -3, -2}, {60, 62, 64}, 0, 2, 1},
      {"user flat", {-4, -2}, {60, 64}, 21, 1, 0},
      {"user down", {-4, -2}, {60, 64}, 25, 4, 2},
  };
  for (const Case& c : cases) {
    std::vector<Member> members;
    for (int step : c.steps) members.push_back({128, step});
    BeamScene s(members);
    for (size_t i = 0; i < s.notes.size(); ++i) s.notes[i]->GetSpelling().SetPitch((BYTE)c.midi[i], 0, 1);
    if (c.userBit) s.data->SetDirection((unsigned char)((c.userBit - 21) / 2), 1);
    DCsvBeam::Members list;
    s.data->FindBeamChildren(list, 0);
    EXPECT_EQ(c.slant, s.data->FindBeamSlant(list)) << c.what;
    EXPECT_EQ(c.direction, s.data->GetDirection()) << c.what;
  }
  // The farthest member beyond the other end, searched from the first.
  BeamScene s({{128, -4}, {128, 2}, {128, 1}, {128, -2}});
  DCsvBeam::Members list;
  s.data->FindBeamChildren(list, 0);
  short distance = 0;
  EXPECT_EQ(s.notes[1], s.data->FindExtremeInterval(0, 2, BeamScene::Y(-4), BeamScene::Y(-2), list, distance));
  EXPECT_EQ(6, distance);
  EXPECT_EQ(nullptr, s.data->FindExtremeInterval(1, 2, BeamScene::Y(-4), BeamScene::Y(-2), list, distance));
  EXPECT_EQ(0, distance);
}

TEST_F(Beam, TickRangeAndOldVoiceWords) {
  BeamScene s({{128, -4}, {64, -4}, {192, -4}});
  unsigned short t = 0;
  for (DCsvNotate* n : s.notes) {
    n->SetTickStart(t);
    t = (unsigned short)(t + n->GetTickDuration(1));
  }
  s.notes[0]->SetTickStart(64);
  unsigned short start = 1, end = 1;
  s.data->GetTickRange(&start, &end);
  EXPECT_EQ(64, start);
  EXPECT_EQ(64 + (192 - 64) + 192, end) << "from the first start to the end of the last";
  s.data->SetTickRange(10, 20);
  s.data->GetTickRange(&start, &end);
  EXPECT_EQ(10, start);
  EXPECT_EQ(20, end);
  // An old document's beam without a voice takes its first member's.
  s.elements[0]->SetVoiceTrack(3, 9);
  ActiveVersion version(2);
  LoadBytes(Bytes(), [&](CArchive& ar) { s.data->PostSerialize(ar); });
  EXPECT_EQ(3, s.beam->GetVoice());
  EXPECT_EQ(9, s.beam->GetTrack());
}

TEST_F(Beam, ChordsUnderABeam) {
  // A chord between two notes: its lower note is the anchor of stems up.
  BeamScene s({{64, -6}, {64, -5, 0, 12}, {64, -4}});
  auto* chord = dynamic_cast<DCsvChord*>(s.elements[1]->GetData(2, 0));
  ASSERT_NE(nullptr, chord);
  ASSERT_EQ(s.notes[1], chord->GetAnchorNote(1));
  ASSERT_EQ(1, s.Position());
  EXPECT_EQ((std::vector<int>{8, 8}), s.Level(1));
  EXPECT_EQ(0, s.data->GetLocation());
  const CPoint a = s.data->GetPosition(0, 1, 0, 0), b = s.data->GetPosition(0, 1, 1, 0);
  const CPoint tip = s.notes[1]->GetStemPosition(0);
  EXPECT_NEAR(a.y + (tip.x - a.x) * double(b.y - a.y) / (b.x - a.x), tip.y, 1) << "the anchor's stem reaches the line";
  EXPECT_EQ(tip.x, (short)(*s.data->GetLevelTable())[0][1]);
  EXPECT_EQ(s.elements[1]->GetChildren()->GetHead(), DCsvBeam::FindAnchorNote(s.elements[1]));
}

// The placing turns a chord against the notation's stem: the stem reaches
// the beam from the anchor of the turned chord, and once placed the anchor
// follows the chord's stem again.
TEST_F(Beam, ATurnedChordsStemStandsOnItsNewAnchor) {
  BeamScene s({{128, -6, 0, 12}, {128, -6, 0, 12}, {128, 3, 0, 12}});
  std::vector<DCsvChord*> chords;
  for (ECBase* e : s.elements) chords.push_back(KindCast<DCsvChord>(e->GetData(2, 0)));
  for (int i = 0; i < 3; ++i) chords[(size_t)i]->SetStemDirection(i == 2, 0);
  auto bottom = [&](int i) { return s.elements[(size_t)i]->GetChildren()->GetHead(); };
  ECBase* top = s.elements[2]->GetChildren()->GetTail();
  ASSERT_EQ(top, DCsvBeam::FindAnchorNote(s.elements[2])) << "down as the notation leaves it";
  ASSERT_EQ(1, s.Position());
  ASSERT_EQ(0, chords[2]->GetStemDirection()) << "turned up with the other two";
  const CPoint a = s.data->GetPosition(0, 1, 0, 0), b = s.data->GetPosition(0, 1, 1, 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(bottom(i), DCsvBeam::FindAnchorNote(s.elements[(size_t)i])) << i;
    const CPoint tip = KindCast<DCsvNotate>(bottom(i)->GetData(2, 0))->GetStemPosition(0);
    EXPECT_EQ(tip.x, (short)(*s.data->GetLevelTable())[0][i]) << i;
    EXPECT_NEAR(a.y + (tip.x - a.x) * double(b.y - a.y) / (b.x - a.x), tip.y, 1) << "stem " << i << " reaches the line";
  }
  chords[2]->SetStemDirection(1, 0);
  EXPECT_EQ(top, DCsvBeam::FindAnchorNote(s.elements[2])) << "turned back down by hand";
}

// Turning ahead (before the layout's placing) turns a chord only as the
// beam's placing would, and leaves the placing with the same stems; where
// the count of stems does not decide (a tie, an override, a midway beam) it
// turns nothing.
TEST_F(Beam, ChordsTurnedAheadEndAsThePlacingTurnsThem) {
  struct Case {
    const char* what;
    std::vector<Member> members;
    bool turns;
    int overrideNote = -1;
    bool fixedLocation = false;
  } cases[] = {
      {"two notes up, a chord down", {{128, -6}, {128, -6}, {128, 3, 0, 12}}, true},
      {"two chords up, one down", {{128, 3, 0, 12}, {128, -6, 0, 12}, {128, -5, 0, 12}}, true},
      {"as many up as down", {{128, -6}, {128, 3, 0, 12}}, false},
      {"a note's stem fixed by the user", {{128, 3}, {128, 3}, {128, 3}, {128, 3}, {128, -6, 0, 12}}, false, 0},
      {"the beam's location fixed", {{128, -6}, {128, -6}, {128, 3, 0, 12}}, false, -1, true},
      {"voices on both sides", {{128, -6, 1}, {128, -6, 1}, {128, 3, 5, 12}}, false},
  };
  // Stem direction and side of every member and chord note, and the beam's
  // location, as a scene leaves them.
  auto stems = [](BeamScene& s) {
    std::vector<int> out{s.data->GetLocation()};
    for (ECBase* e : s.elements) {
      auto* d = KindCast<DCsvNotate>(e->GetData(2, 0));
      out.push_back(d->GetStemDirection());
      out.push_back(d->GetStemSide());
      if (e->GetEventId() != 12) continue;
      for (POSITION pos = e->GetChildren()->GetHeadPosition(); pos;) {
        auto* n = KindCast<DCsvNotate>(e->GetChildren()->GetNext(pos)->GetData(2, 0));
        out.push_back(n->GetStemDirection());
        out.push_back(n->GetStemSide());
        out.push_back(n->GetStemLength(0));
      }
    }
    return out;
  };
  auto scene = [](const Case& c) {
    auto s = std::make_unique<BeamScene>(c.members);
    // Chords stand as the notation leaves them: down from the middle line up.
    for (size_t i = 0; i < c.members.size(); ++i)
      if (c.members[i].kind == 12) {
        auto* chord = KindCast<DCsvChord>(s->elements[i]->GetData(2, 0));
        const int down = c.members[i].step >= 0 ? 1 : 0;
        chord->SetStemDirection(down, 0);
        chord->SetStemSide(down ? 0 : 1, 0);
      }
    // The user's stem points against the notation's, and against the count.
    if (c.overrideNote >= 0) {
      const size_t i = (size_t)c.overrideNote;
      s->notes[i]->SetStemDirection(c.members[i].step >= 0 ? 0 : 1, 1);
    }
    if (c.fixedLocation) s->data->SetLocation(1, 1);
    return s;
  };
  for (const Case& c : cases) {
    auto placed = scene(c);
    const std::vector<int> before = stems(*placed);
    ASSERT_EQ(1, placed->Position()) << c.what;
    const std::vector<int> expected = stems(*placed);
    auto ahead = scene(c);
    ahead->data->TurnChordsAhead(0);
    const std::vector<int> turned = stems(*ahead);
    if (c.turns) {
      EXPECT_NE(before, turned) << c.what;
      // The chords stand as the placing leaves them.
      for (size_t i = 0; i < c.members.size(); ++i)
        if (c.members[i].kind == 12) {
          EXPECT_EQ(KindCast<DCsvNotate>(placed->elements[i]->GetData(2, 0))->GetStemDirection(),
                    KindCast<DCsvNotate>(ahead->elements[i]->GetData(2, 0))->GetStemDirection())
              << c.what;
        }
    } else {
      EXPECT_EQ(before, turned) << c.what;
    }
    ASSERT_EQ(1, ahead->Position()) << c.what;
    EXPECT_EQ(expected, stems(*ahead)) << c.what;
  }
}
