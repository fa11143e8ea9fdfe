// Dirty marking, positioning, frames, offsets and cue size over a score built
// in code, with probe display data that logs what the walks ask.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "actions_support.h"
#include "grafton/ACDraw.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DisplayDump.h"
#include "interface/controls/MCScrollView.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"

using namespace actiontest;

namespace {

class Positions : public ScoreTest {
 protected:
  // Every flag bit cleared.
  static void Clean(DCsvBase* d) {
    for (int bit = 0; bit < 20; ++bit) static_cast<DCsvTestKind*>(d)->SetBitForTest(bit, 0);
  }
  // A note placed again on its own, in its staff's measure, stands where
  // the walk placed it.
  void ExpectPlacedAloneAsWalked(ECBase* note, int staff, int measure, size_t i) {
    DCsvBase* data = Data(note);
    const CPoint walked = data->GetPosition(0, 0, 0, 0);
    data->SetPosition(0, 0, 0, 0);
    ASSERT_EQ(1, data->Position(conductor, Staff(staff), M(staff, measure), nullptr, 0)) << i;
    EXPECT_EQ(data->GetPosition(0, 0, 0, 0), walked) << "note " << i;
  }
  static int Logged(const std::string& line) {
    for (size_t i = 0; i < Log().size(); ++i)
      if (Log()[i] == line) return (int)i;
    return -1;
  }
  // The music font measured on dc.
  static void MeasureFont(CDC& dc) {
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&dc);
  }
  // Display data for every element, the notes spelled by spell, every
  // ruler fed.
  void MakeDataAndRulers(const std::function<void()>& spell) {
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    spell();
    ACUpdateRuler rulers;
    rulers.Apply(conductor);
  }
  // Every element placed on dc (snapped to its pixels through view when
  // there is one), the deferred kinds last.
  void PlaceAll(CDC& dc, MCScrollView* view = nullptr) {
    ACPosition position;
    position.SetView(view);
    position.SetDC(&dc);
    position.Apply(conductor);
    position.DoLast();
  }
  // Two measures of four beamed eighth-note chords (or single notes) rising a
  // step at a time, with their data, spelled, and rulers; the notes, chords
  // and beams in elements.
  void BeamedChords(std::vector<ECBase*>& elements, bool chords = true) {
    std::vector<std::pair<ECNote*, int>> pitches;
    for (int m = 1; m <= 2; ++m) {
      ECBeam* beam = new ECBeam;
      for (int k = 0; k < 4; ++k) {
        MCTime at((m - 1) * 4.0f + k * 0.5f);
        if (k == 0) {
          beam->SetTime(&at);
          beam->SetVoiceTrack(0, 1);
          M(1, m)->AddChild(beam, 1);
        }
        if (!chords) {  // one note a step
          ECNote* note = Note(M(1, m), at.GetSeconds(), 0.5f);
          pitches.push_back({note, 67 + 2 * k});
          elements.push_back(note);
          beam->AddChild(note, 1);
          continue;
        }
        ECChord* chord = new ECChord;
        chord->SetTime(&at);
        chord->SetVoiceTrack(0, 1);
        M(1, m)->AddChild(chord, 1);
        for (int pitch : {67 + 2 * k, 71 + 2 * k, 74 + 2 * k}) {
          ECNote* note = Note(chord, at.GetSeconds(), 0.5f);
          pitches.push_back({note, pitch});
          elements.push_back(note);
        }
        beam->AddChild(chord, 1);
        elements.push_back(chord);
      }
      elements.push_back(beam);
    }
    MakeDataAndRulers([&] {
      for (const auto& [note, pitch] : pitches) {
        auto* data = dynamic_cast<DCsvNote*>(Data(note));
        data->GetSpelling().SetPitch((BYTE)pitch, 0, 0);
        if (!chords) data->SetValue(512, 0);  // eighths, with stems
      }
    });
  }
  // A clef of the type at the time in staff's first measure.
  void AddClef(int staff, BYTE type, MCTime& at) {
    ECClef* clef = new ECClef(type);
    clef->SetTime(&at);
    clef->SetVoiceTrack(14, staff);
    M(staff, 1)->AddChild(clef, 1);
  }
};

}  // namespace

TEST_F(Positions, DirtyKindsSetTheirOwnFlagBits) {
  Build(1, 1);
  ECNote* note = Note(M(1, 1), 0.0f);
  Probe* d = AttachProbe(note, "n");
  struct Case {
    std::vector<int> kinds;
    int bits;  // flag bits wanted, bit 0 the data's own dirty mark
  };
  const Case cases[] = {
      {{}, 0x1FFF},
      {{9}, 1 << 10},
      {{0, 1, 2, 3}, (1 << 1) | (1 << 3) | (1 << 2) | (1 << 7)},
      {{4, 5, 6, 7}, (1 << 5) | (1 << 6) | (1 << 4) | (1 << 8)},
      {{8, 10, 11, 12}, (1 << 9) | (1 << 11) | (1 << 12) | 1},
  };
  for (const Case& c : cases) {
    Clean(d);
    ACDirty dirty(0);
    for (int k : c.kinds) dirty.AddDirtyType(k);
    dirty.Apply(conductor);
    EXPECT_EQ(c.bits, d->GetFlagsValue() & 0xFFFFF) << c.kinds.size();
  }
  ACDirty twice(0);
  twice.AddDirtyType(9);
  twice.AddDirtyType(9);
  twice.AddDirtyType(8);
  twice.RemoveDirtyType(8);
  Clean(d);
  twice.Apply(conductor);
  EXPECT_EQ(1 << 10, d->GetFlagsValue() & 0xFFFFF);
}

TEST_F(Positions, DirtyVoiceFilterLeavesOtherVoicesButWalksTheirChildren) {
  Build(1, 2);
  ECNote* two = Note(M(1, 1), 0.0f, 1.0f, 2);
  ECNote* one = Note(M(1, 1), 1.0f, 1.0f, 1);
  ECAccent* accent = new ECAccent;
  one->AddChild(accent, 1);
  ECNote* late = Note(M(1, 2), 4.0f, 1.0f, 2);
  for (ECBase* e : std::vector<ECBase*>{two, one, accent, late}) Clean(AttachProbe(e, ""));
  ACDirty dirty(0);
  dirty.AddDirtyType(9);
  dirty.m_nVoice = 2;
  MCTime s(0.0f), e(3.0f);
  dirty.SetTimeRange(s, e, 0);
  dirty.Apply(conductor);
  EXPECT_EQ(1, Data(two)->PositionDirty());
  EXPECT_EQ(0, Data(one)->PositionDirty()) << "voice 1";
  EXPECT_EQ(1, Data(accent)->PositionDirty()) << "no voice of its own; its note's time decides";
  EXPECT_EQ(0, Data(late)->PositionDirty()) << "out of range";
}

// Measures before the range are passed over unless something in them reaches
// it: a long note (and what hangs on it), a tie or a slur to a note in the
// range; a beam ending before the range does not.
TEST_F(Positions, DirtyRangeMarksWhatReachesItFromEarlierMeasures) {
  Build(1, 4);
  ECNote* shortNote = Note(M(1, 1), 0.0f);
  ECNote* longNote = Note(M(1, 1), 1.0f, 8.0f);
  ECAccent* onShort = new ECAccent;
  shortNote->AddChild(onShort, 1);
  ECAccent* onLong = new ECAccent;
  longNote->AddChild(onLong, 1);
  ECNote* tied = Note(M(1, 2), 4.0f);
  ECNote* tiedTo = Note(M(1, 3), 8.0f);
  ECTie* tie = Link<ECTie>({tied, tiedTo});
  ECNote* beamedA = Note(M(1, 2), 5.0f, 0.5f);
  ECNote* beamedB = Note(M(1, 2), 5.5f, 0.5f);
  ECBeam* beam = Link<ECBeam>({beamedA, beamedB});
  ECNote* slurred = Note(M(1, 2), 6.0f);
  ECNote* slurredTo = Note(M(1, 4), 12.0f);
  ECSlur* slur = Link<ECSlur>({slurred, slurredTo});
  ECNote* late = Note(M(1, 4), 13.0f);
  struct Case {
    ECBase* e;
    int marked;
    const char* name;
  } cases[] = {
      {shortNote, 0, "short note"},
      {longNote, 1, "long note"},
      {onShort, 0, "accent of the short"},
      {onLong, 1, "accent of the long"},
      {tied, 0, "tied note"},
      {tiedTo, 1, "note tied to"},
      {tie, 1, "tie"},
      {beamedA, 0, "beamed"},
      {beamedB, 0, "beamed"},
      {beam, 0, "beam"},
      {slurred, 0, "slurred note"},
      {slur, 1, "slur"},
      {slurredTo, 1, "slur's last note"},
      {late, 0, "after"},
  };
  for (const Case& c : cases) Clean(AttachProbe(c.e, ""));
  ACDirty dirty(1);
  dirty.AddDirtyType(9);
  MCTime s(8.0f), e(12.0f);
  dirty.SetTimeRange(s, e, 0);
  dirty.Apply(conductor);
  for (const Case& c : cases) EXPECT_EQ(c.marked, Data(c.e)->PositionDirty()) << c.name;

  // Walks that share what they found before their ranges: a later start
  // passes those measures over; an earlier one looks inside them again.
  MeasuresBefore before;
  auto walkFrom = [&](float from) {
    for (const Case& c : cases) Clean(Data(c.e));
    ACDirty shared(1);
    shared.AddDirtyType(9);
    shared.RememberBefore(&before);
    MCTime start(from), end(12.0f);
    shared.SetTimeRange(start, end, 0);
    shared.Apply(conductor);
  };
  walkFrom(9.5f);
  EXPECT_EQ(0, Data(longNote)->PositionDirty()) << "ends before 9.5";
  EXPECT_EQ(1, Data(slur)->PositionDirty());
  walkFrom(11.0f);
  EXPECT_EQ(1, Data(slur)->PositionDirty()) << "its measure reaches 11 and is looked into again";
  EXPECT_EQ(0, Data(longNote)->PositionDirty());
  walkFrom(8.0f);
  for (const Case& c : cases) EXPECT_EQ(c.marked, Data(c.e)->PositionDirty()) << c.name << ", from 8 after 11";
}

TEST_F(Positions, DeferredKindsArePlacedAfterEveryNoteAndKeepTheirMarkOnFailure) {
  Build(1, 2);
  ECNote* a = Note(M(1, 1), 0.0f);
  ECNote* b = Note(M(1, 2), 4.0f);
  ECSlur* slur = Link<ECSlur>({a, b});
  AttachProbe(a, "a");
  AttachProbe(b, "b");
  AttachProbe(slur, "slur");
  AttachProbe(M(1, 1), "m1");
  Probe* failing = AttachProbe(M(1, 2), "m2");
  failing->positionResult = 0;
  ACPosition position;
  position.Apply(conductor);
  EXPECT_EQ(-1, Logged("P slur")) << "kept back";
  EXPECT_EQ(1, position.GetDeferred().GetCount());
  position.DoLast();
  ASSERT_GE(Logged("P slur"), 0);
  EXPECT_GT(Logged("P slur"), Logged("P b"));
  EXPECT_LT(Logged("P a"), Logged("P m1")) << "children first";
  EXPECT_EQ(0, Data(slur)->PositionDirty());
  EXPECT_EQ(0, Data(a)->PositionDirty());
  EXPECT_EQ(1, Data(M(1, 2))->PositionDirty()) << "Position failed: tried again next pass";
  EXPECT_EQ(0, position.GetDeferred().GetCount());
  EXPECT_EQ(a, static_cast<Probe*>(Data(a))->lastContext) << "the element entered last";
}

TEST_F(Positions, ElementsDeferredWhileTheLastIsWalkedArePlacedOnce) {
  Build(1, 1);
  ECNote* a = Note(M(1, 1), 0.0f);
  ECNote* b = Note(M(1, 1), 1.0f);
  // A tuplet (deferred) holding a slur (deferred again while the tuplet, the
  // last of the list, is walked).
  ECTuplet* tuplet = new ECTuplet;
  tuplet->SetTime(a->GetTime());
  M(1, 1)->AddChild(tuplet, 1);
  ECSlur* inner = new ECSlur;
  inner->SetTime(a->GetTime());
  tuplet->AddChild(inner, 1);
  inner->AddChild(a, 1);
  inner->AddChild(b, 1);
  AttachProbe(tuplet, "tuplet");
  AttachProbe(inner, "inner");
  ACPosition position;
  position.Apply(conductor);
  position.DoLast();
  EXPECT_GE(Logged("P tuplet"), 0);
  EXPECT_GE(Logged("P inner"), 0) << "deferred during the last element";
  EXPECT_EQ(1, std::count(Log().begin(), Log().end(), std::string("P inner")));
  EXPECT_EQ(0, position.GetDeferred().GetCount());
}

// Many elements deferred while the list is walked, and one listed twice,
// all failing to place (so that every walk of one would show): each is tried
// once however long the list grows.
TEST_F(Positions, ManyElementsDeferredDuringTheWalkAndOneListedTwiceArePlacedOnce) {
  Build(1, 1);
  ECNote* a = Note(M(1, 1), 0.0f);
  ECTuplet* tuplet = new ECTuplet;
  tuplet->SetTime(a->GetTime());
  M(1, 1)->AddChild(tuplet, 1);
  AttachProbe(tuplet, "tuplet")->positionResult = 0;
  // Every later slur holds the first, deferring it again once the table of
  // the walked has grown.
  const int kSlurs = 40;
  ECSlur* first = nullptr;
  for (int i = 0; i < kSlurs; ++i) {
    ECSlur* slur = new ECSlur;
    slur->SetTime(a->GetTime());
    tuplet->AddChild(slur, 1);
    slur->AddChild(a, 1);
    if (first) slur->AddChild(first, 1);
    if (!first) first = slur;
    AttachProbe(slur, "slur " + std::to_string(i))->positionResult = 0;
  }
  ACPosition position;
  position.Apply(conductor);
  position.GetDeferred().AddTail(tuplet);
  position.DoLast();
  EXPECT_EQ(1, std::count(Log().begin(), Log().end(), std::string("P tuplet")));
  for (int i = 0; i < kSlurs; ++i)
    EXPECT_EQ(1, std::count(Log().begin(), Log().end(), "P slur " + std::to_string(i))) << i;
  EXPECT_EQ(0, position.GetDeferred().GetCount());
}

TEST_F(Positions, AHiddenTempoPointDoesNotStopThePointsAfterIt) {
  Build(1, 2);
  ECTempoEnv* tempi = conductor->GetConductorStaff()->GetTempoEnv();
  std::vector<ECTempo*> points;
  for (int i = 0; i < 3; ++i) {
    ECTempo* t = new ECTempo;
    MCTime at(1.0f + i);
    t->SetTime(&at);
    t->SetAnchorHead(1);
    tempi->AddChild(t, 1);
    points.push_back(t);
    AttachProbe(t, "t" + std::to_string(i));
  }
  Data(points[0])->SetHidden(1);
  ACPosition position;
  position.Apply(conductor);
  EXPECT_EQ(-1, Logged("P t0"));
  EXPECT_GE(Logged("P t1"), 0);
  EXPECT_GE(Logged("P t2"), 0);
  EXPECT_EQ(1, std::count(Log().begin(), Log().end(), std::string("P t1"))) << "placed once";
  EXPECT_EQ(1, Data(points[0])->PositionDirty());
}

TEST_F(Positions, PositionsSnapToDevicePixelsButBeamsDoNot) {
  Build(1, 1);
  ECNote* note = Note(M(1, 1), 0.0f);
  ECNote* other = Note(M(1, 1), 1.0f);
  ECBeam* beam = Link<ECBeam>({note, other});
  Probe* n = AttachProbe(note, "n");
  Probe* b = AttachProbe(beam, "beam");
  b->type = 2;
  n->SetPosition(1000, -1003, 0, 0);
  b->SetPosition(1000, -1003, 0, 0);
  TwipsSurface surface(100, 100, 96);  // 15 twips a pixel
  MCScrollView view;
  ACPosition position;
  position.SetView(&view);
  position.SetDC(&surface.dc);
  position.Apply(conductor);
  position.Apply(beam);
  EXPECT_EQ(CPoint(1005, -1005), n->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(CPoint(1000, -1003), b->GetPosition(0, 0, 0, 0));
  EXPECT_EQ(0, b->PositionDirty());
}

TEST_F(Positions, NotesPlacedByTheWalkStandWhereEachIsPlacedAlone) {
  // Two staves of two measures, treble clefs; staff 1 turns to a bass clef
  // at beat 3 of its first measure, where a three-note chord stands.
  Build(2, 2);
  TwipsSurface surface(100, 100, 96);
  MeasureFont(surface.dc);
  MCTime zero(0.0f), beat3(2.0f);
  struct Placed {
    ECNote* note;
    int staff, measure, pitch;
  };
  std::vector<Placed> placed;
  for (int staff = 1; staff <= 2; ++staff) {
    AddClef(staff, 0, zero);
    for (int m = 1; m <= 2; ++m)
      for (int beat = 0; beat < 4; ++beat)
        placed.push_back({Note(M(staff, m), (m - 1) * 4.0f + beat), staff, m, 60 + 2 * beat});
  }
  AddClef(1, 3, beat3);
  ECChord* chord = Chord(M(1, 1), 2.0f);
  for (int pitch : {60, 64, 67}) placed.push_back({Note(chord, 2.0f), 1, 1, pitch});

  MakeDataAndRulers([&] {
    for (const Placed& p : placed) dynamic_cast<DCsvNote*>(Data(p.note))->GetSpelling().SetPitch((BYTE)p.pitch, 0, 0);
  });
  PlaceAll(surface.dc);

  auto y = [&](size_t i) { return Data(placed[i].note)->GetPosition(0, 0, 0, 0).y; };
  // Staff 1 is 0-7, staff 2 8-15, the chord 16-18: the same pitches differ
  // only under the bass clef.
  EXPECT_NE(y(0), y(16)) << "the chord's C under the bass clef";
  EXPECT_NE(y(10), y(2)) << "E at beat 3 under the bass clef";
  EXPECT_EQ(y(8), y(0)) << "treble clefs";
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    DCsvBase* data = Data(p.note);
    // The chord marks its notes again as it sets their noteheads.
    if (i < 16) {
      EXPECT_EQ(0, data->PositionDirty()) << i;
    }
    ExpectPlacedAloneAsWalked(p.note, p.staff, p.measure, i);
  }
}

TEST_F(Positions, NotesOfAnotherTrackInAMeasureTakeTheirOwnStaffsClef) {
  // Staff 1 under a treble clef, staff 2 under a bass clef; staff 1's
  // measure holds middle Cs of both tracks by turns, placed column by column.
  Build(2, 1);
  TwipsSurface surface(100, 100, 96);
  MeasureFont(surface.dc);
  MCTime zero(0.0f);
  AddClef(1, 0, zero);
  AddClef(2, 3, zero);
  std::vector<ECNote*> notes;
  for (int beat = 0; beat < 4; ++beat) {
    notes.push_back(Note(M(1, 1), (float)beat));
    if (beat % 2) notes.back()->SetVoiceTrack(0, 2);
  }
  MakeDataAndRulers([&] {
    for (ECNote* note : notes) dynamic_cast<DCsvNote*>(Data(note))->GetSpelling().SetPitch(60, 0, 0);
  });
  ACPosition position;
  position.SetDC(&surface.dc);
  position.SetStaffParent(conductor);
  ACColumnPasses columns;
  columns.m_pPosition = &position;
  columns.RunColumns(conductor);

  auto y = [&](int i) { return Data(notes[(size_t)i])->GetPosition(0, 0, 0, 0).y; };
  EXPECT_NE(y(0), y(1)) << "the same pitch under the other staff's clef";
  EXPECT_EQ(y(0), y(2));
  EXPECT_EQ(y(1), y(3));
  for (size_t i = 0; i < notes.size(); ++i) ExpectPlacedAloneAsWalked(notes[i], 1 + (int)i % 2, 1, i);
}

TEST_F(Positions, FramesOffsetsAndCue) {
  Build(1, 1);
  ECNote* note = Note(M(1, 1), 0.0f);
  ECNote* clean = Note(M(1, 1), 1.0f);
  Probe* n = AttachProbe(note, "n");
  Probe* c = AttachProbe(clean, "c");
  c->SetFrameDirty(0);
  ACCalculateFrame noDC;
  EXPECT_EQ(-1, noDC.Apply(conductor));
  TwipsSurface surface(10, 10, 96);
  ACCalculateFrame frames;
  frames.SetDC(&surface.dc);
  frames.Apply(conductor);
  EXPECT_GE(Logged("F n"), 0);
  EXPECT_EQ(-1, Logged("F c")) << "frame not dirty";
  EXPECT_EQ(0, n->FrameDirty());

  n->SetOffset(30, 40, 2, 0, 0);
  ACRemoveOffsets offsets(2);
  offsets.Apply(conductor);
  EXPECT_EQ(CPoint(0, 0), n->GetOffset(2, 0, 0));

  ECNote* beamed = Note(M(1, 1), 2.0f);
  ECBeam* beam = Link<ECBeam>({beamed, Note(M(1, 1), 3.0f)});
  AttachProbe(beam, "beam");
  AttachProbe(beamed, "beamed");
  static ECBase* s_beam;
  s_beam = beam;
  ACSetCue::s_pfnDirtyBeam = [](DirtyRect*, ECBase*) { return s_beam; };
  ACSetCue cue;
  cue.SetCue(1);
  cue.Apply(note);
  EXPECT_EQ(1, n->IsCue());
  EXPECT_EQ(0, Data(beam)->IsCue()) << "no collector: beams keep their size";
  cue.SetDirtyRect(reinterpret_cast<DirtyRect*>(this));
  cue.Apply(beamed);
  EXPECT_EQ(1, Data(beamed)->IsCue());
  EXPECT_EQ(1, Data(beam)->IsCue()) << "the collector's beam";
  ACSetCue::s_pfnDirtyBeam = nullptr;
}

// The frame walk skips its range tests when no range is set: with a range
// for every track, with staff 2 given a later one of its own, and with none
// it frames exactly the elements they cover.
TEST_F(Positions, FramesFollowTheTimeAndTrackRanges) {
  Build(2, 2);
  ECNote* early = Note(M(1, 1), 0.0f);
  ECNote* late = Note(M(1, 2), 4.0f);
  ECNote* other = Note(M(2, 1), 0.0f);
  struct Case {
    const char* what;
    float end;          // of the range for every track; 0: no range
    float staff2Start;  // of staff 2's own range; 0: none
    std::vector<std::string> framed;
  };
  const Case cases[] = {
      {"no range", 0, 0, {"F early", "F late", "F other"}},
      {"the first measure", 2.0f, 0, {"F early", "F other"}},
      {"staff 2 from its second measure", 8.0f, 4.0f, {"F early", "F late"}},
  };
  TwipsSurface surface(10, 10, 96);
  for (const Case& c : cases) {
    Log().clear();
    AttachProbe(early, "early");
    AttachProbe(late, "late");
    AttachProbe(other, "other");
    ACCalculateFrame frames;
    frames.SetDC(&surface.dc);
    MCTime start(0.0f), end(c.end), start2(c.staff2Start);
    if (c.end > 0) frames.SetTimeRange(start, end, 0);
    if (c.staff2Start > 0) frames.AddTrack(2, &start2, &end);
    frames.Apply(conductor);
    std::vector<std::string> framed;
    for (const std::string& line : Log())
      if (line.rfind("F ", 0) == 0) framed.push_back(line);
    EXPECT_EQ(c.framed, framed) << c.what;
  }
}

// Data of a class that is not the view's (the record of DCBase itself) is
// passed over by every walk, before and after the view's own kinds were met:
// none of them may mark, place or frame it as if it were.
TEST_F(Positions, DataOfAnotherClassIsPassedOver) {
  struct Foreign : DCBase {
    unsigned char payload[256] = {};
  };
  Build(1, 1);
  Probe* before = AttachProbe(Note(M(1, 1), 0.0f), "before");
  Foreign* foreign = Attach(Note(M(1, 1), 1.0f), new Foreign);
  Probe* after = AttachProbe(Note(M(1, 1), 2.0f), "after");
  TwipsSurface surface(10, 10, 96);
  for (int round = 0; round < 2; ++round) {
    Clean(before);
    Clean(after);
    ACDirty dirty;
    dirty.Apply(conductor);
    EXPECT_TRUE(before->PositionDirty() && before->FrameDirty());
    EXPECT_TRUE(after->PositionDirty() && after->FrameDirty());
    ACPosition position;
    position.Apply(conductor);
    position.DoLast();
    ACCalculateFrame frames;
    frames.SetDC(&surface.dc);
    frames.Apply(conductor);
    EXPECT_EQ(0, after->PositionDirty() | after->FrameDirty());
  }
  EXPECT_GE(Logged("F after"), 0);
  for (unsigned char b : foreign->payload) ASSERT_EQ(0, b) << "written through as display data";
}

// The measures of every staff, column by column: a staff's other children
// are passed over, and a measure a staff holds beyond the last column
// comes after the columns.
TEST_F(Positions, MeasuresComeColumnByColumn) {
  Build(2, 3);
  ECText* text = new ECText(0, "beside the measures");
  MCTime zero(0.0f);
  text->SetTime(&zero);
  Staff(1)->AddChild(text, 1);
  ECMeasure* beyond = new ECMeasure;
  MCTime later(12.0f);
  beyond->SetTime(&later);
  Staff(2)->AddChild(beyond, 1);
  std::vector<std::pair<ECBase*, int>> met;
  ForEachMeasureByColumn(conductor->GetConductorStaff(), [&](ECBase* m, int staff) { met.emplace_back(m, staff); });
  std::vector<std::pair<ECBase*, int>> wanted;
  for (int m = 1; m <= 3; ++m)
    for (int staff = 0; staff <= 2; ++staff) wanted.emplace_back(M(staff, m), staff);
  wanted.emplace_back(beyond, 2);
  EXPECT_EQ(wanted, met);
}

// A score of three staves with what reaches across a column's end (a slur
// and a tie over the barline), a clef change under a chord, a tempo in the
// conductor staff and a text beside the measures: run column by column,
// the passes leave every element's display data, place and frame as the
// passes walking the whole score one after another.
TEST_F(Positions, ColumnPassesLeaveWhatTheWholePassesLeave) {
  Build(3, 3);
  TwipsSurface surface(100, 100, 96);
  MeasureFont(surface.dc);
  MCTime zero(0.0f), beat3(2.0f);
  std::vector<std::vector<ECNote*>> notes(4);
  for (int staff = 1; staff <= 3; ++staff) {
    AddClef(staff, 0, zero);
    for (int m = 1; m <= 3; ++m)
      for (int beat = 0; beat < 4; ++beat) notes[staff].push_back(Note(M(staff, m), (m - 1) * 4.0f + beat));
  }
  AddClef(1, 3, beat3);
  ECChord* chord = Chord(M(1, 1), 2.0f);
  for (int k = 0; k < 3; ++k) Note(chord, 2.0f);
  Link<ECSlur>({notes[1][1], notes[1][5]});
  Link<ECTie>({notes[2][3], notes[2][4]});
  Link<ECSlur>({notes[3][8], notes[3][9], notes[3][10]});
  ECTempo* tempo = new ECTempo;
  MCTime at(4.0f);
  tempo->SetTime(&at);
  tempo->SetAnchorHead(1);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(tempo, 1);
  ECText* text = new ECText(0, "beside");
  text->SetTime(&zero);
  Staff(2)->AddChild(text, 1);
  auto spell = [&](ECBase* measure) {
    int n = 0;
    auto walk = [&](auto& self, ECBase* e) -> void {
      // Each note counts, made yet or not: the pitches do not depend on
      // which measures have their data.
      const int k = dynamic_cast<ECNote*>(e) ? n++ : -1;
      if (auto* data = k >= 0 ? dynamic_cast<DCsvNote*>(e->GetData(2, 0)) : nullptr)
        data->GetSpelling().SetPitch((BYTE)(55 + (k * 5) % 24), 0, 0);
      if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
        for (POSITION pos = children->GetHeadPosition(); pos;) self(self, children->GetNext(pos));
    };
    walk(walk, measure);
  };
  auto strip = [&]() {
    struct Strip : ACBase {
      int DoAction(ECBase* e) override {
        e->RemoveData(2);
        return 0;
      }
    } strip;
    strip.ClipNone();
    strip.Apply(conductor);
  };

  MakeDataAndRulers([&] {
    for (int m = 1; m <= 3; ++m)
      for (int staff = 0; staff <= 3; ++staff) spell(M(staff, m));
  });
  PlaceAll(surface.dc);
  ACCalculateFrame frames;
  frames.SetDC(&surface.dc);
  frames.Apply(conductor);
  // The display data, then every column's and staff measure's ruler (the
  // dump leaves rulers out).
  auto state = [&]() {
    std::string text = DumpDisplayData(conductor, 0);
    auto add = [&](MCRuler* ruler) {
      ASSERT_TRUE(ruler);
      auto put = [&](long v) { text += std::to_string(v) + " "; };
      put(ruler->GetWidth());
      put(ruler->GetMinWidthLeft());
      put(ruler->GetDivWidth());
      put((long)ruler->GetScale());
      for (int e = 0; e < 5; ++e) put(ruler->GetPrologX(e));
      MCByteSizedArray<MCRuler::RulerGroup>& groups = ruler->GetRulerGroup();
      for (int g = 0; g < groups.GetSize(); ++g) {
        const MCRuler::RulerGroup& group = groups[g];
        text += "| ";
        for (long v : {(long)group.m_pulse, (long)group.m_borrowed, (long)group.m_codes, (long)group.m_endX}) put(v);
        for (INT_PTR d = 0; d < group.m_divs.GetSize(); ++d)
          for (long v : {(long)group.m_divs[d].m_x, (long)group.m_divs[d].m_tick, (long)group.m_divs[d].m_bits}) put(v);
      }
      text += "\n";
    };
    for (int m = 1; m <= 3; ++m) {
      add(dynamic_cast<DCsvConductorMeasure*>(Data(M(0, m)))->GetRuler());
      for (int staff = 1; staff <= 3; ++staff) add(dynamic_cast<DCsvMeasure*>(Data(M(staff, m)))->GetRuler());
    }
    return text;
  };
  const std::string whole = state();
  ASSERT_NE(std::string::npos, whole.find("DCsvSlur")) << whole;

  strip();
  ACCreateData create2;
  create2.CreateAll(1);
  ACUpdateRuler rulers2;
  ACPosition position2;
  position2.SetDC(&surface.dc);
  ACCalculateFrame frames2;
  frames2.SetDC(&surface.dc);
  ACColumnPasses columns;
  columns.m_pCreate = &create2;
  columns.m_afterCreate = [&](const std::vector<ECBase*>& measures) {
    for (ECBase* m : measures) spell(m);
  };
  columns.m_pRulers = &rulers2;
  columns.m_pPosition = &position2;
  columns.m_pFrames = &frames2;
  columns.Run(conductor);
  EXPECT_EQ(whole, state());
  EXPECT_EQ(0, position2.GetDeferred().GetCount());
}

// A beam turns its chords' stems in the middle of its own placing and places
// them again there: they are snapped to the pixels as the walk snaps what it
// places itself, so that a second pass over the score (the stems settled)
// leaves every element where the first one put it.
TEST_F(Positions, ASecondPassLeavesWhatTheFirstPlaced) {
  Build(1, 2);
  TwipsSurface surface(100, 100, 100);  // 14.4 twips a pixel: places fall between
  MeasureFont(surface.dc);
  MCTime zero(0.0f);
  AddClef(1, 0, zero);
  std::vector<ECBase*> elements;
  BeamedChords(elements);
  MCScrollView view;
  auto pass = [&] {
    PlaceAll(surface.dc, &view);
    std::vector<CPoint> at;
    for (ECBase* e : elements) at.push_back(Data(e)->GetPosition(0, 0, 0, 0));
    return at;
  };
  const std::vector<CPoint> first = pass();
  ACDirty dirty(1);
  dirty.AddDirtyType(9);
  dirty.Apply(conductor);
  const std::vector<CPoint> second = pass();
  for (size_t i = 0; i < elements.size(); ++i)
    EXPECT_EQ(first[i], second[i]) << "element " << i << ", kind " << elements[i]->GetEventId();
}

// A beam sets its notes' stems while it is placed: each note's frame takes
// its stem at once, not when the note is next drawn; and drawing on a device
// of another resolution, twice, leaves every note's frame as the layout
// measured it.
TEST_F(Positions, ANoteFrameHoldsItsStemAndDrawingLeavesIt) {
  Build(1, 2);
  TwipsSurface surface(100, 100, 100);
  MeasureFont(surface.dc);
  MCTime zero(0.0f);
  AddClef(1, 0, zero);
  std::vector<ECBase*> elements;
  BeamedChords(elements, false);
  ACCalculateFrame frames;
  frames.SetDC(&surface.dc);
  frames.Apply(conductor);
  MCScrollView view;
  PlaceAll(surface.dc, &view);
  // The frame as it stands, checked to hold the stem's end.
  const auto stemmed = [](DCsvNote* note) {
    CRect f;
    note->GetFrame(0, &f, 1, 0, 0);
    f.NormalizeRect();
    const int end = note->GetY(0, 0, 0, 0) + note->GetStemHeight();
    EXPECT_TRUE(f.top <= end && end <= f.bottom)
        << "the stem's end " << end << " outside " << f.top << ".." << f.bottom;
    return f;
  };
  std::vector<std::pair<ECBase*, CRect>> placed;
  for (ECBase* e : elements) {
    auto* note = dynamic_cast<DCsvNote*>(Data(e));
    if (!note || !note->HasStem() || note->IsStemHidden()) continue;
    placed.push_back({e, stemmed(note)});
  }
  ASSERT_FALSE(placed.empty());
  TwipsSurface fine(400, 400, 300);
  for (int round = 0; round < 2; ++round) {
    ACDraw draw;
    draw.SetDC(&fine.dc);
    draw.SetConductor(conductor);
    draw.Apply(conductor);
  }
  for (const auto& [e, before] : placed) {
    CRect f;
    Data(e)->GetFrame(0, &f, 1, 0, 0);
    f.NormalizeRect();
    EXPECT_EQ(before, f) << "a note's frame after drawing";
  }
  // A stem an edit lengthens, then turns, then a chord hides and shows
  // again: the frame follows each at once.
  for (const auto& [e, before] : placed) {
    auto* note = static_cast<DCsvNote*>(Data(e));
    note->SetStemLength((unsigned char)(note->GetStemLength(0) + 4), 0, 1);
    EXPECT_NE(before, stemmed(note));
    note->SetStemDirection(!note->GetStemDirection(), 1);
    stemmed(note);
    note->HideStem(1, 0, 0);
    CRect bare;
    note->GetFrame(0, &bare, 1, 0, 0);
    bare.NormalizeRect();
    EXPECT_EQ(note->GetNoteheadHeight(), bare.Height()) << "a hidden stem left in the frame";
    note->HideStem(0, 0, 0);
    stemmed(note);
  }
}

namespace {

// A walk that logs what it acts on and each end, answering from a table.
template <class Walk>
struct LoggedWalk : Walk {
  std::vector<std::string> log;
  std::map<ECBase*, int> answers;  // 0 for an element not listed
  int begin = 1;
  int BeginAction() override {
    Walk::BeginAction();
    return begin;
  }
  int DoAction(ECBase* event) override {
    log.push_back(std::to_string(event->GetEventId()) + "@" + std::to_string((uintptr_t)event));
    const auto it = answers.find(event);
    return it == answers.end() ? 0 : it->second;
  }
  void EndAction() override { log.push_back("end"); }
};

}  // namespace

TEST_F(Positions, TheWalkAnswersAsTheRelativesFirstWalkForElementsWithNothingBelow) {
  // A measure with a chord of two notes and a note after it; a loose chord
  // of one note walked upwards from its note.
  Build(1, 1);
  ECChord* chord = Chord(M(1, 1), 0.0f);
  ECNote* first = Note(chord, 0.0f);
  Note(chord, 0.0f);
  ECNote* after = Note(M(1, 1), 1.0f);
  ECChord* loose = new ECChord;
  loose->Ref();
  ECNote* upward = new ECNote(MCTime(0.0f), MCTime(1.0f));
  loose->AddChild(upward, 1);
  struct Case {
    const char* name;
    ECBase* from;
    int reverse, clipNotes, begin;
    std::map<ECBase*, int> answers;
  } cases[] = {
      {"plain", M(1, 1), 0, 0, 1, {}},
      {"notes clipped", M(1, 1), 0, 1, 1, {}},
      {"a note stops the walk", M(1, 1), 0, 0, 1, {{first, 2}}},
      {"a note answers 3", M(1, 1), 0, 0, 1, {{first, 3}, {after, 1}}},
      {"refused", M(1, 1), 0, 0, 0, {}},
      {"a lone note", after, 0, 1, 1, {}},
      {"upwards", upward, 1, 1, 1, {}},
  };
  for (const Case& c : cases) {
    LoggedWalk<ACPosition> position;
    LoggedWalk<ACRelativesFirst> relatives;
    auto set = [&](ACBase& walk, int& begin, std::map<ECBase*, int>& answers) {
      walk.SetReverse(c.reverse);
      if (c.clipNotes) walk.ClipEvtType(after->GetEventId());
      begin = c.begin;
      answers = c.answers;
    };
    set(position, position.begin, position.answers);
    set(relatives, relatives.begin, relatives.answers);
    EXPECT_EQ(relatives.Apply(c.from), position.Apply(c.from)) << c.name;
    EXPECT_EQ(relatives.log, position.log) << c.name;
  }
  loose->RemoveChildren(1);
  loose->Unref(1);
}
