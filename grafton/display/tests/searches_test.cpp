// The tie-chain queries and the searches: hit tests at a point, rectangle
// searches with the band between staves, voices, hidden elements, lyric
// verses, tie chains over a range, and the grouping walk.
#include <gtest/gtest.h>

#include <algorithm>

#include "actions_support.h"
#include "grafton/ACHitTest.h"
#include "grafton/CTie.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/DCsqTrack.h"

using namespace actiontest;

namespace {

// Each search reads positions and frames from the display data attached to elements, so the tests
// give every element that has to be hit a probe with fixed coordinates instead of running a
// layout. The tie members stay null in tests that do not call Chain.
class Searches : public ScoreTest {
 protected:
  // A probe laid out at (x, y) with a 200 x 200 frame reaching 100 above.
  Probe* Place(ECBase* e, int x, int y, const std::string& name = "") {
    Probe* p = AttachProbe(e, name);
    p->SetPosition(x, y, 0, 0);
    p->SetFrame(200, 200, 0, 100);
    // The marks are cleared after the setters, so that the element counts as laid out; the tests
    // that look for marked elements start from this clean state.
    p->SetPositionDirty(0);
    p->SetFrameDirty(0);
    return p;
  }
  // Three notes a, b, c of measure 1 tied a-b-c, at x 100, 400, 700.
  void Chain() {
    // Build comes first because M(1, 1) needs the measure it makes. The notes keep Note's default
    // length of 1, so the chain runs from 0 to 3.
    Build(1, 1);
    a = Note(M(1, 1), 0.0f);
    b = Note(M(1, 1), 1.0f);
    c = Note(M(1, 1), 2.0f);
    ab = Link<ECTie>({a, b});
    bc = Link<ECTie>({b, c});
    Place(a, 100, -1000);
    Place(b, 400, -1000);
    Place(c, 700, -1000);
  }
  std::vector<ECBase*> HitAt(int x, int y, int collect = 1) {
    // A new search for each call, so no result of an earlier point can mix in. With frames 200
    // wide, b covers x 400 to 600; a click at 450 stays clear of a, which ends at 300, and of c,
    // which starts at 700.
    ACHitTest hit;
    hit.SetLayout(&layout, 0);
    hit.SetPoint(CPoint(x, y), CSize(100, 100));
    hit.SetCollectTiePartners(collect);
    hit.Apply(conductor);
    return Listed(hit.GetEvents());
  }

  MCLayout layout;
  ECNote *a = nullptr, *b = nullptr, *c = nullptr;
  ECTie *ab = nullptr, *bc = nullptr;
};

}  // namespace

TEST_F(Searches, TieQueriesFollowTheChain) {
  Chain();
  ECNote* loose = Note(M(1, 1), 3.0f, 0.5f);
  CTie tie;
  // The second argument picks the direction: 0 is the tie that leaves the note, 1 the tie that
  // arrives. So a, the first note, has no parent for 1, while b has one each way.
  EXPECT_EQ(ab, tie.FindTieParent(a, 0));
  EXPECT_EQ(nullptr, tie.FindTieParent(a, 1));
  EXPECT_EQ(ab, tie.FindTieParent(b, 1));
  EXPECT_EQ(bc, tie.FindTieParent(b, 0));
  // For a tie, 0 gives the note it leads to and 1 the note it comes from; GetNext joins both steps
  // and ends with null after c.
  EXPECT_EQ(b, tie.FindNoteChild(ab, 0));
  EXPECT_EQ(a, tie.FindNoteChild(ab, 1));
  EXPECT_EQ(c, tie.GetNext(b, 0));
  EXPECT_EQ(a, tie.GetNext(b, 1));
  EXPECT_EQ(nullptr, tie.GetNext(c, 0));
  // Head and tail come out the same whichever note of the chain the walk starts from.
  for (ECNote* n : {a, b, c}) {
    EXPECT_EQ(a, tie.GetHeadOfTie(n));
    EXPECT_EQ(c, tie.GetTailOfTie(n));
  }
  // An untied note is its own head and its own tail, so callers get a note back here and not null.
  EXPECT_EQ(loose, tie.GetHeadOfTie(loose));
  EXPECT_EQ(loose, tie.GetTailOfTie(loose));
  // Partners are counted from the head, which is itself left out: asking from c still gives b and
  // c. With 1 the ties are listed too, each before the note it leads to. The extra parentheses
  // keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<ECBase*>{b, c}), Listed(*tie.GetTiePartners(c, 0)));
  EXPECT_EQ((std::vector<ECBase*>{ab, b, bc, c}), Listed(*tie.GetTiePartners(a, 1)));
  EXPECT_TRUE(tie.GetTiePartners(loose, 1)->IsEmpty());
  MCTime start, end;
  // The range runs from the head's start to the tail's end: c starts at 2 and lasts 1, hence 3.
  // For the loose note it is the note's own span, 3 to 3.5.
  tie.GetTieRange(b, start, end);
  EXPECT_EQ(0.0f, start.GetSeconds());
  EXPECT_EQ(3.0f, end.GetSeconds());
  tie.GetTieRange(loose, start, end);
  EXPECT_EQ(3.0f, start.GetSeconds());
  EXPECT_EQ(3.5f, end.GetSeconds());
}

TEST_F(Searches, ACycleOfTiesEndsEveryWalk) {
  Chain();
  // A damaged score in which c ties on to b again: only the first and last
  // tie of a note and note of a tie count, so b leaves by `over` (at 3) to
  // c, and c by `back` (at 1.5) to b (the members kept in this order).
  auto tieAt = [&](float t) {
    ECTie* tie = new ECTie;
    MCTime time(t);
    tie->SetTime(&time);
    M(1, 1)->AddChild(tie, 1);
    return tie;
  };
  ECTie* over = tieAt(3.0f);
  over->AddChild(c, 0);
  ECTie* back = tieAt(1.5f);
  for (ECNote* n : {a, c, b}) back->AddChild(n, 0);
  // b joins `over` only after the loop, so the tie b was added to last is `over`, while for c it
  // is `back`. The order of these calls is what closes the circle.
  over->AddChild(b, 0);
  // These stop the test unless b leads to c and c back to b; without the circle the walks below
  // would end by themselves and show nothing.
  ASSERT_EQ(c, CTie().GetNext(b, 0));
  ASSERT_EQ(b, CTie().GetNext(c, 0));
  CTie tie;
  ECNote* head = tie.GetHeadOfTie(b);
  // A circle has no true head, so either end is accepted; what matters is that the walk stops at a
  // note.
  EXPECT_TRUE(head == a || head == c);
  EXPECT_NE(nullptr, tie.GetTailOfTie(b));
  EXPECT_EQ(2, tie.GetTiePartners(b, 0)->GetCount()) << "each note once";
  MCTime start, end;
  // No value is expected here: the call only has to return.
  tie.GetTieRange(b, start, end);
  EXPECT_EQ(3u, HitAt(450, -1000).size()) << "head and two partners";
  // The range has no length and lies at the start of b, so the search enters the chain inside the
  // circle.
  ACFindTie find(MCTime(1.0f), MCTime(1.0f));
  find.Apply(conductor);
  std::vector<ECBase*> found = Listed(find.GetEvents());
  for (ECBase* t : {(ECBase*)back, (ECBase*)over})  // the ties the walk from the head a takes
    EXPECT_NE(found.end(), std::find(found.begin(), found.end(), t));
}

TEST_F(Searches, AClickOnATiedNoteFindsTheHeadThenThePartners) {
  Chain();
  // The point lies on b alone, yet the head a is listed first. With collecting off, b is returned
  // as it was hit.
  EXPECT_EQ((std::vector<ECBase*>{a, b, c}), HitAt(450, -1000));
  EXPECT_EQ((std::vector<ECBase*>{b}), HitAt(450, -1000, 0));
  // The frames reach from y -900 down to -1100, so -3000 misses them.
  EXPECT_TRUE(HitAt(450, -3000).empty());
  ACHitTest noLayout;
  // Without a layout the search refuses to run and returns -1.
  EXPECT_EQ(-1, noLayout.Apply(conductor));
  ACHitTest first;
  first.SetLayout(&layout, 0);
  // y grows upward, so the bottom is the smaller number. The rectangle covers all three notes,
  // which makes the limit of one event the reason for stopping: Apply then returns 2 and keeps the
  // one it has.
  CRect all(0, 0, 1000, -2000);
  first.SetRect(&all);
  first.SetCollectTiePartners(0);
  first.SetMaxEventCount(1);
  EXPECT_EQ(2, first.Apply(conductor));
  EXPECT_EQ(1, first.GetEventCount());
}

TEST_F(Searches, AVoiceFilterStillFindsVoiceFourteenAndUnassigned) {
  Build(1, 1);
  ECNote* two = Note(M(1, 1), 0.0f, 1.0f, 2);
  ECNote* one = Note(M(1, 1), 1.0f, 1.0f, 1);
  ECNote* every = Note(M(1, 1), 2.0f, 1.0f, 14);
  ECAccent* accent = new ECAccent;  // no voice of its own
  one->AddChild(accent, 1);
  // All four share one place, so the point hits each of them and the voice filter alone decides.
  for (ECBase* e : std::vector<ECBase*>{two, one, every, accent}) Place(e, 100, -1000);
  ACHitTest hit;
  hit.SetLayout(&layout, 0);
  hit.SetVoice(2);
  hit.SetPoint(CPoint(150, -1000), CSize(100, 100));
  hit.Apply(conductor);
  std::vector<ECBase*> found = Listed(hit.GetEvents());
  // The note in voice 1 is dropped, but its accent stays: an element without a voice passes the
  // filter even when its parent does not. Results follow the score's order, so the accent at 1
  // stands before the note at 2.
  EXPECT_EQ((std::vector<ECBase*>{two, accent, every}), found);
}

TEST_F(Searches, AMirrorIsFilteredAsWhatItMirrors) {
  Build(1, 1);
  ECClef* clef = new ECClef(0);
  clef->SetVoiceTrack(14, 1);
  MCTime zero(0.0f);
  clef->SetTime(&zero);
  M(1, 1)->AddChild(clef, 1);
  ECMirror* mirror = new ECMirror;
  mirror->SetTime(&zero);
  M(1, 1)->AddChild(mirror, 1);
  mirror->SetMirrorEvent(clef, 1);
  // The clef is kept at x 2000, far from the point at 150, so a hit can come only from the
  // mirror's own frame.
  Place(clef, 2000, -1000);
  Place(mirror, 100, -1000);
  ACHitTest hit;
  hit.SetLayout(&layout, 0);
  hit.AddEvtType(14);
  hit.SetPoint(CPoint(150, -1000), CSize(100, 100));
  hit.Apply(conductor);
  EXPECT_EQ((std::vector<ECBase*>{mirror}), Listed(hit.GetEvents()));
  // The mirror's own data stays visible; hiding the clef alone is enough to lose the hit. Reset
  // comes before the second Apply so that the earlier hit does not remain in the list.
  Data(clef)->SetHidden(1);
  hit.Reset();
  hit.Apply(conductor);
  EXPECT_TRUE(hit.GetEvents().IsEmpty()) << "the mirrored clef is hidden";
}

TEST_F(Searches, ABandBetweenTwoStavesHitsBothAndAHiddenStaffIsSkipped) {
  // These two are static and outlive the test, so the old values are kept here and put back on the
  // last lines.
  const CSize pageOffset = MCLayoutMgr::GetPageOffset(), pageSize = MCLayoutMgr::GetPageSize();
  MCLayoutMgr::SetPageOffset(CSize(0, 0));
  MCLayoutMgr::SetPageSize(CSize(12240, -15840));
  Build(3, 2);
  layout.AddPage(1, 1, 0, 0);
  MCSystem* system = layout.GetPage(0, 0)->GetSystem(0, 1);
  ASSERT_NE(nullptr, system);
  CArray<int, int&> visible;
  for (int i = 0; i < 3; ++i) {
    // Add takes an int& here, so it needs a variable; a literal 1 would not bind.
    int one = 1;
    visible.Add(one);
  }
  system->SetVisibleTracks(visible);
  MCTime zero(0.0f);
  system->SetTime(zero);
  for (int staff = 1; staff <= 3; ++staff) {
    AttachProbe(Staff(staff), "staff");
    for (int m = 1; m <= 2; ++m) {
      // The staves' measures start at y -1000, -3000 and -5000, and the frame set next is 800 high
      // with nothing above. The gap between the first two staves therefore runs from -1800 to
      // -3000.
      Probe* p = Place(M(staff, m), (m - 1) * 3000, -1000 - (staff - 1) * 2000);
      p->SetFrame(3000, 800, 0, 0);
    }
  }
  ECTempo* tempo = new ECTempo;
  tempo->SetTime(&zero);
  tempo->SetAnchorHead(1);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(tempo, 1);
  Place(tempo, 600, -2200);
  // A pedal point on each staff, between the first two staves.
  std::vector<ECBase*> pedals;
  for (int staff = 1; staff <= 3; ++staff) {
    auto* engine = new DCsqStaff;
    Staff(staff)->GetData().SetAtGrow(MCDataArray::ViewCodeToIndex(0), engine);
    engine->SetOwner(Staff(staff));
    CMidiEnvelopeMgr* mgr = engine->GetMidiEnvelopeMgr(0, 1);
    ECControllerEnv* env = mgr ? mgr->GetControllerEnv(64, 1) : nullptr;
    ASSERT_NE(nullptr, env);
    ECControlChange* point = new ECControlChange;
    point->SetTime(&zero);
    point->SetAnchorHead(1);
    env->AddChild(point, 1);
    // The points stand at x 700, 800 and 900, all inside the searched 500 to 1000, and at one
    // height in the gap, even the one that belongs to the third staff.
    Place(point, 600 + 100 * staff, -2300);
    pedals.push_back(point);
  }
  TwipsSurface surface(10, 10, 96);
  // The rectangle is taken by value, which gives SetRect a local copy to point at that lives until
  // Apply is done.
  auto search = [&](CRect r) {
    ACInRect in;
    in.SetRect(&r);
    in.SetLayout(&layout, 0);
    in.m_pDC = &surface.dc;
    in.Apply(perf);
    return Listed(in.GetEvents());
  };
  // The band from -2000 to -2500 touches no measure's frame, yet the measures above and below it
  // are both found. The third staff's measure is not, though its pedal point is, because the point
  // itself lies in the band.
  EXPECT_EQ((std::vector<ECBase*>{tempo, pedals[0], M(1, 1), pedals[1], M(2, 1), pedals[2]}),
            search(CRect(500, -2000, 1000, -2500)));
  // Above the first staff there is only one neighbour, so a single measure is found.
  EXPECT_EQ((std::vector<ECBase*>{M(1, 1)}), search(CRect(500, -500, 1000, -600)));
  Data(Staff(2))->SetHidden(1);
  EXPECT_EQ((std::vector<ECBase*>{tempo, pedals[0], M(1, 1), pedals[2]}), search(CRect(500, -2000, 1000, -2500)))
      << "the hidden staff's measures and points are skipped";
  ACInRect noDC;
  CRect r(0, 0, 1, 1);
  noDC.SetRect(&r);
  noDC.SetLayout(&layout, 0);
  // A rectangle and a layout are not enough: without a device context Apply returns -1.
  EXPECT_EQ(-1, noDC.Apply(perf));
  MCLayoutMgr::SetPageOffset(pageOffset);
  MCLayoutMgr::SetPageSize(pageSize);
}

TEST_F(Searches, VoicesHiddenElementsAndVerses) {
  Build(1, 1);
  ECNote* one = Note(M(1, 1), 0.0f, 1.0f, 1);
  ECNote* two = Note(M(1, 1), 1.0f, 1.0f, 2);
  ECNote* hidden = Note(M(1, 1), 2.0f, 1.0f, 2);
  AttachProbe(one, "");
  AttachProbe(hidden, "")->SetHidden(1);
  struct Case {
    int voice, exclude;
    std::vector<ECBase*> want;
  };
  // Excluding turns the choice round: voice 1 leaves both notes of voice 2. Excluding voice 14
  // leaves nothing, although no note here is in it, since 14 matches each voice.
  const Case cases[] = {{1, 0, {one}}, {1, 1, {two, hidden}}, {14, 1, {}}};
  for (const Case& c : cases) {
    ACExtractVoice extract;
    extract.SetVoice(c.voice);
    extract.m_bExclude = c.exclude;
    extract.Apply(conductor);
    EXPECT_EQ(c.want, Listed(extract.GetEvents())) << c.voice << " " << c.exclude;
  }
  ACFindHiddenEvents hiddenOnes;
  hiddenOnes.Apply(conductor);
  // `one` has visible data and `two` has none at all; neither counts as hidden.
  EXPECT_EQ((std::vector<ECBase*>{hidden}), Listed(hiddenOnes.GetEvents()));

  std::vector<ECLyric*> lyrics;
  for (int i = 0; i < 4; ++i) {
    ECLyric* lyric = new ECLyric(CString("la"));
    // Verses alternate 0, 1, 0, 1, so verse 1 owns the lyrics at index 1 and 3.
    lyric->SetVerse(i % 2);
    MCTime t((float)i);
    lyric->SetTime(&t);
    M(1, 1)->AddChild(lyric, 1);
    lyrics.push_back(lyric);
  }
  ACFindLyricVerse verse;
  verse.SetVerse(1);
  verse.Apply(conductor);
  EXPECT_EQ((std::vector<ECBase*>{lyrics[1], lyrics[3]}), Listed(verse.GetEvents()));
  ACFindLyricVerse first;
  first.SetVerse(1);
  first.SetMaxEventCount(1);
  // A second lyric would match, so the limit of one ends the walk and Apply returns 2, as in the
  // hit test.
  EXPECT_EQ(2, first.Apply(conductor));
  EXPECT_EQ(1, first.GetEventCount());
}

TEST_F(Searches, FindTieWidensTheRangeBackToTheChainsHead) {
  Chain();
  ACFindTie find(MCTime(2.0f), MCTime(2.5f));
  find.Apply(conductor);
  std::vector<ECBase*> found = Listed(find.GetEvents());
  // Only c sounds in the range from 2 to 2.5. The search then goes backwards tie by tie and leaves
  // out the head a, but the time range it reports covers the whole chain, 0 to 3.
  EXPECT_EQ((std::vector<ECBase*>{c, bc, b, ab}), found);
  MCTime start, end;
  find.GetTimeRange(start, end);
  EXPECT_EQ(0.0f, start.GetSeconds());
  EXPECT_EQ(3.0f, end.GetSeconds());
  ACFindTie head(MCTime(0.0f), MCTime(0.5f));
  head.Apply(conductor);
  // Starting on the head, the walk goes forwards instead, so the order is reversed.
  EXPECT_EQ((std::vector<ECBase*>{ab, b, bc, c}), Listed(head.GetEvents())) << "the head itself is not kept";
}

namespace {

// Records what the walk hands to GroupOne, in order, in place of grouping it.
class GroupProbe : public ACGroup {
 public:
  std::vector<ECBase*> grouped;

 protected:
  void GroupOne(ECBase* e, DCsvBase*) override { grouped.push_back(e); }
};

}  // namespace

TEST_F(Searches, GroupingReachesChordsAndNotesOfTheMeasuresInRange) {
  Build(1, 2);
  ECChord* chord = Chord(M(1, 1), 0.0f);
  ECNote* inChord = Note(chord, 0.0f);
  ECNote* later = Note(M(1, 2), 4.0f);
  ECNote* bare = Note(M(1, 1), 1.0f);
  for (ECBase* e : std::vector<ECBase*>{chord, inChord, later}) AttachProbe(e, "");
  GroupProbe group;
  MCTime s(0.0f), e(3.0f);
  // Each left-out note fails for one reason: `later` has data but starts at 4, past the end at 3,
  // and `bare` lies in range but has no data.
  group.SetTimeRange(s, e, 0);
  group.Apply(conductor);
  EXPECT_EQ((std::vector<ECBase*>{chord, inChord}), group.grouped) << "no data on " << bare;
}

// A mark to be placed again is found wherever it lies below the root: a
// staff, a measure of a staff or of the conductor, a note under its beam, a
// tempo point, a frame on the page. The root's own mark, a mark to be
// measured, or none at all is no reason to place anything.
TEST_F(Searches, AMarkToPlaceIsFoundAnywhereBelowTheRoot) {
  Build(2, 2);
  ECNote* a = Note(M(2, 2), 4.0f);
  ECNote* b = Note(M(2, 2), 5.0f);
  Link<ECBeam>({a, b});
  MCTime zero(0.0f);
  ECTempo* tempo = new ECTempo;
  tempo->SetTime(&zero);
  tempo->SetAnchorHead(1);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(tempo, 1);
  ECFrame* frame = new ECFrame;
  perf->AddChild(frame, 1);
  const std::vector<Probe*> probes = {Place(Staff(1), 0, 0), Place(M(1, 1), 0, 0), Place(M(0, 2), 0, 0), Place(a, 0, 0),
                                      Place(b, 0, 0),        Place(tempo, 0, 0),   Place(frame, 0, 0)};
  // The score's probe is kept out of the list because its mark is expected to have no effect when
  // the score is the root.
  Probe* score = Place(perf, 0, 0);
  EXPECT_FALSE(AnyMarkedToPlace(perf));
  EXPECT_FALSE(AnyMarkedToPlace(nullptr));
  // This mark stays set through the loop, so each false result below also shows that the root's
  // own mark is ignored.
  score->SetPositionDirty(1);
  EXPECT_FALSE(AnyMarkedToPlace(perf)) << "the root itself";
  for (size_t i = 0; i < probes.size(); ++i) {
    probes[i]->SetFrameDirty(1);
    EXPECT_FALSE(AnyMarkedToPlace(perf)) << "frame of element " << i;
    probes[i]->SetFrameDirty(0);
    probes[i]->SetPositionDirty(1);
    EXPECT_TRUE(AnyMarkedToPlace(perf)) << "position of element " << i;
    probes[i]->SetPositionDirty(0);
    EXPECT_FALSE(AnyMarkedToPlace(perf)) << "element " << i << " unmarked again";
  }
  // Index 3 is the note a in the second staff, so the first staff, searched as root, must stay
  // false.
  probes[3]->SetPositionDirty(1);
  EXPECT_TRUE(AnyMarkedToPlace(Staff(2))) << "the note below the second staff";
  EXPECT_FALSE(AnyMarkedToPlace(Staff(1)));
  EXPECT_FALSE(AnyMarkedToPlace(a)) << "the note itself";
}

// Grouping a measure meets its chords, notes and beams as a walk limited to
// three levels does, in its order: a chord in a tuplet with its notes, but
// not the notes of a chord two tuplets down, nor a note only a beam holds.
TEST_F(Searches, GroupingMeetsAMeasuresElementsToThreeLevels) {
  Build(1, 1);
  MCTime zero(0.0f);
  auto chordIn = [&](ECBase* parent, float time) {
    ECChord* chord = new ECChord;
    MCTime t(time);
    chord->SetTime(&t);
    parent->AddChild(chord, 1);
    Note(chord, time);
    Note(chord, time);
    return chord;
  };
  auto tupletIn = [&](ECBase* parent, float time) {
    ECTuplet* tuplet = new ECTuplet(3, 2, 3);
    MCTime t(time);
    tuplet->SetTime(&t);
    parent->AddChild(tuplet, 1);
    return tuplet;
  };
  ECMeasure* measure = M(1, 1);
  ECNote* first = Note(measure, 0.0f);
  ECBeam* beam = new ECBeam;
  beam->SetTime(&zero);
  measure->AddChild(beam, 1);
  // `first` now hangs under both the measure and the beam, while the next note hangs under the
  // beam alone.
  beam->AddChild(first, 0);
  ECNote* beamOnly = Note(beam, 0.5f);
  chordIn(measure, 1.0f);
  ECTuplet* tuplet = tupletIn(measure, 2.0f);
  ECChord* inTuplet = chordIn(tuplet, 2.0f);
  Note(tuplet, 2.5f);
  // Counted from the measure: tuplet 1, inner tuplet 2, chord 3, its notes 4. In `inTuplet` the
  // chord is at 2 and its notes at 3, just within the limit.
  ECChord* deep = chordIn(tupletIn(tupletIn(measure, 3.0f), 3.0f), 3.0f);
  ACFindEvents all(1);
  all.Apply(measure);
  // Grouping passes over elements without data, so everything found gets a probe; then depth alone
  // can explain what is missing.
  for (POSITION pos = all.GetEvents().GetHeadPosition(); pos;) AttachProbe(all.GetEvents().GetNext(pos), "");

  // This limited walk supplies the expected order. Its beams are split off because grouping
  // reports them in a list of their own.
  ACFindEvents walk(3);
  walk.AddEvtType(12);
  walk.AddEvtType(37);
  walk.AddEvtType(7);
  walk.SetDepth(3);
  walk.Apply(measure);
  std::vector<ECBase*> met, metBeams;
  for (POSITION pos = walk.GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = walk.GetEvents().GetNext(pos);
    (e->GetEventId() == 7 ? metBeams : met).push_back(e);
  }
  GroupProbe group;
  std::vector<ECBase*> beams;
  group.SetBeamsFound(&beams);
  group.Apply(conductor);
  EXPECT_EQ(met, group.grouped);
  EXPECT_EQ(metBeams, beams);
  EXPECT_EQ(std::vector<ECBase*>{beam}, beams);
  // Exactly one is asked for, so an element met twice fails as well.
  auto has = [&](ECBase* e) { return std::count(group.grouped.begin(), group.grouped.end(), e) == 1; };
  EXPECT_TRUE(has(inTuplet) && has(inTuplet->GetChildren()->GetHead())) << "three levels down";
  EXPECT_TRUE(has(deep));
  EXPECT_FALSE(has(deep->GetChildren()->GetHead())) << "four levels down";
  EXPECT_FALSE(has(beamOnly)) << "a beam's members are met from their measure";
}
