// Tree actions on a small tree:
//
//   staff (55)
//     measure m1 (32, t0): n1 (37, t0), beam (7, t0) over n2 (37, t1) and
//                          n3 (37, t2), envelope (22) with p1 (23, t0) and
//                          p2 (23, t2), clef (14, t0)
//     measure m2 (32, t4): n4 (37, t4), n5 (37, t5)
//
// n2 and n3 are children of m1 as well as of the beam.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../src/commands/CmdShared.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/registry/CPluginData.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "support.h"

namespace actions_test {

namespace {

// Counts the post-serialise calls of an element kind and of per-view data.
class PostKind : public TestKind {
 public:
  explicit PostKind(int id) : TestKind(id) {}
  void PostSerialize(CArchive&) override { ++s_calls; }
  static int s_calls;
};
int PostKind::s_calls = 0;

class PostData : public DCBase {
  DECLARE_DYNCREATE(PostData)
 public:
  void PostSerialize(CArchive&) override { ++s_calls; }
  static int s_calls;
};
IMPLEMENT_DYNCREATE(PostData, DCBase)
int PostData::s_calls = 0;

// Logs the elements it is given and answers with a scripted result.
class Recorder : public ACBase {
 public:
  explicit Recorder(int reverse = 0) : ACBase(reverse) {}
  int BeginAction() override {
    ++begins;
    ACBase::BeginAction();
    return begin;
  }
  int DoAction(ECBase* e) override {
    visited.push_back(e);
    auto it = answers.find(e);
    return it == answers.end() ? 0 : it->second;
  }
  void EndAction() override { ++ends; }

  std::vector<ECBase*> visited;
  std::map<ECBase*, int> answers;
  int begin = 1;
  int begins = 0;
  int ends = 0;
};

class RelativesRecorder : public ACRelativesFirst {
 public:
  int DoAction(ECBase* e) override {
    visited.push_back(e);
    return 0;
  }
  void EndAction() override { ++ends; }
  std::vector<ECBase*> visited;
  int ends = 0;
};

std::vector<ECBase*> Listed(CTypedPtrList<MCEventList, ECBase*>& list) {
  std::vector<ECBase*> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_live = TestKind::s_live;
    staff = new TestKind(55);
    staff->Ref();
    m1 = Add(staff, 32, 0);
    n1 = Add(m1, 37, 0);
    beam = Add(m1, 7, 0);
    n2 = Add(m1, 37, 1);
    n3 = Add(m1, 37, 2);
    beam->AddChild(n2, 0);
    beam->AddChild(n3, 0);
    envelope = Add(m1, 22, -1);
    p1 = Add(envelope, 23, 0);
    p2 = Add(envelope, 23, 2);
    clef = Add(m1, 14, 0);
    m2 = Add(staff, 32, 4);
    n4 = Add(m2, 37, 4);
    n5 = Add(m2, 37, 5);
  }
  void TearDown() override {
    staff->RemoveChildren(1);
    staff->Unref(1);
    EXPECT_EQ(m_live, TestKind::s_live);
  }

  static ECBase* Add(ECBase* parent, int id, float time) {
    TestKind* kid = new TestKind(id, time);
    parent->AddChild(kid, 0);
    return kid;
  }

  ECBase *staff, *m1, *n1, *beam, *n2, *n3, *envelope, *p1, *p2, *clef, *m2, *n4, *n5;
  int m_live = 0;
};

TEST_F(ActionsTest, WalkOrderClippingAndBypassing) {
  Recorder walk;
  EXPECT_EQ(0, walk.Apply(staff));
  // Depth first in list order; the beam's members are met in the measure only,
  // the envelope is passed through without being acted on.
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, n1, beam, n2, n3, p1, p2, clef, m2, n4, n5}), walk.visited);
  EXPECT_EQ(1, walk.begins);

  Recorder open;
  open.ClipNone();
  open.BypassNone();
  open.Apply(m1);
  EXPECT_EQ((std::vector<ECBase*>{m1, n1, beam, n2, n3, n2, n3, envelope, p1, p2, clef}), open.visited);

  Recorder chosen;
  chosen.ClipNone();
  chosen.ClipEvtType(32);  // measures are not entered
  chosen.Apply(staff);
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, m2}), chosen.visited);
  chosen.Reset();
  chosen.visited.clear();
  chosen.ClipEvtType(-1);
  chosen.Apply(m2);
  EXPECT_EQ((std::vector<ECBase*>{m2, n4, n5}), chosen.visited);
}

TEST_F(ActionsTest, ResultsSteerTheWalk) {
  Recorder skip;
  skip.answers[m1] = 1;  // not its children
  EXPECT_EQ(0, skip.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, m2, n4, n5}), skip.visited);

  Recorder stop;
  stop.answers[n2] = 2;  // the whole walk
  EXPECT_EQ(2, stop.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, n1, beam, n2}), stop.visited);

  Recorder siblings;
  siblings.answers[n2] = 3;  // the rest of m1's children; m2 still walked
  EXPECT_EQ(0, siblings.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, n1, beam, n2, m2, n4, n5}), siblings.visited);

  Recorder abort;
  abort.answers[n4] = -1;
  EXPECT_EQ(-1, abort.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, n1, beam, n2, n3, p1, p2, clef, m2, n4}), abort.visited);

  Recorder refused;
  refused.begin = 0;
  EXPECT_EQ(-1, refused.Apply(staff));
  EXPECT_TRUE(refused.visited.empty());
  EXPECT_EQ(0, refused.ends);
}

TEST_F(ActionsTest, DepthLimitAndEndAction) {
  Recorder shallow;
  shallow.SetDepth(0);
  EXPECT_EQ(1, shallow.Apply(m1));
  EXPECT_EQ((std::vector<ECBase*>{m1}), shallow.visited);

  Recorder one;
  one.SetDepth(1);
  EXPECT_EQ(0, one.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{staff, m1, m2}), one.visited);
  EXPECT_EQ(1, one.ends);  // with a limit the depth is counted: only the start ends the walk

  // Without a limit every element whose walk completes ends it.
  Recorder unlimited;
  unlimited.Apply(m2);
  EXPECT_EQ(3, unlimited.ends);
}

TEST_F(ActionsTest, ListWalk) {
  MCEventList list;
  list.AddTail(m1);
  list.AddTail(n4);
  list.AddTail(m2);
  Recorder stops;
  stops.answers[n1] = 2;
  EXPECT_EQ(2, stops.Apply(&list, 0));
  EXPECT_EQ((std::vector<ECBase*>{m1, n1}), stops.visited);
  EXPECT_EQ(1, stops.ends);

  Recorder goesOn;
  goesOn.answers[n1] = 2;
  goesOn.answers[n4] = 3;
  EXPECT_EQ(0, goesOn.Apply(&list, 1));
  // n4's 3 also ends m2's walk of its children.
  EXPECT_EQ((std::vector<ECBase*>{m1, n1, n4, m2, n4}), goesOn.visited);
  EXPECT_EQ(1, goesOn.ends);
  // Once a list walk, single walks end nothing.
  goesOn.Apply(n5);
  EXPECT_EQ(1, goesOn.ends);
}

TEST_F(ActionsTest, RelativesFirst) {
  RelativesRecorder walk;
  EXPECT_EQ(0, walk.Apply(m2));
  EXPECT_EQ((std::vector<ECBase*>{n4, n5, m2}), walk.visited);
  EXPECT_EQ(3, walk.ends);
  RelativesRecorder beamWalk;
  EXPECT_EQ(1, beamWalk.Apply(beam));  // members first; the clipped beam answers 1
  EXPECT_EQ((std::vector<ECBase*>{n2, n3, beam}), beamWalk.visited);
}

TEST_F(ActionsTest, CountAndFind) {
  ACCount notes;
  notes.AddEvtType(37);
  notes.Apply(staff);
  EXPECT_EQ(5, notes.GetEventCount());

  ACFindEvents beams;
  beams.AddEvtType(7);
  beams.Apply(m1);
  EXPECT_EQ((std::vector<ECBase*>{beam}), Listed(beams.GetEvents()));

  ACFindEvents points(2);
  points.AddEvtType(22);
  points.AddEvtType(23);
  points.Apply(m1);
  EXPECT_EQ((std::vector<ECBase*>{p1, p2}), Listed(points.GetEvents()));
  points.Reset();
  points.BypassNone();
  points.Apply(m1);
  EXPECT_EQ((std::vector<ECBase*>{envelope, p1, p2}), Listed(points.GetEvents()));
  points.RemoveEvtType(22);
  points.Reset();
  points.Apply(m1);
  EXPECT_EQ((std::vector<ECBase*>{p1, p2}), Listed(points.GetEvents()));

  ACFindEvents first;
  first.SetMaxEventCount(1);
  first.AddEvtType(37);
  EXPECT_EQ(2, first.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{n1}), Listed(first.GetEvents()));
  EXPECT_EQ(2, n1->GetRefCount());  // the found list holds it
  ACFindEvents borrowing;
  borrowing.BorrowEvents();
  borrowing.SetMaxEventCount(1);
  borrowing.AddEvtType(37);
  EXPECT_EQ(2, borrowing.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{n1}), Listed(borrowing.GetEvents()));
  EXPECT_EQ(2, n1->GetRefCount());  // the borrowing list adds no hold

  // Found lists accumulate over applies until Reset.
  ACFindEvents found;
  found.AddEvtType(37);
  found.Apply(m2);
  found.Apply(m2);
  EXPECT_EQ(4, found.GetEventCount());
  found.RemoveEvtTypes();
  found.Reset();
  found.Apply(m2);
  EXPECT_EQ((std::vector<ECBase*>{m2, n4, n5}), Listed(found.GetEvents()));

  ACFindFirstEvent firstNote;
  firstNote.AddEvtType(37);
  EXPECT_EQ(2, firstNote.Apply(m2));
  EXPECT_EQ(n4, firstNote.GetEvent());
  firstNote.Reset();
  EXPECT_EQ(0, firstNote.Apply(clef));
  EXPECT_EQ(nullptr, firstNote.GetEvent());

  ACFindObjects objects(n5);
  EXPECT_EQ(2, objects.Apply(staff));
  EXPECT_EQ(1, objects.ObjectsFound());
  objects.RemoveObject(n5);
  objects.AddObject(p2);
  objects.Reset();
  EXPECT_EQ(0, objects.Apply(m2));
  EXPECT_EQ(0, objects.ObjectsFound());

  ACFindEvents up;
  up.SetReverse(1);
  up.AddEvtType(32);
  up.Apply(n3);  // up through m1; the beam (its other parent) is clipped
  EXPECT_EQ((std::vector<ECBase*>{m1}), Listed(up.GetEvents()));
}

TEST_F(ActionsTest, TheNearestAncestorOfAKindIsWhatTheUpwardSearchFinds) {
  // Every parent line is searched in order (n2 and n3 have the measure, then
  // the beam); no kinds given matches the element itself.
  const std::vector<std::vector<int>> kinds = {{}, {7}, {32, 7}, {7, 32}, {55}, {22}, {23}, {99}};
  for (ECBase* e : {staff, m1, n1, beam, n2, n3, envelope, p1, p2, clef, m2, n4, n5}) {
    for (const std::vector<int>& ids : kinds) {
      ACFindFirstEvent find((int)ids.size());
      find.SetReverse(1);
      find.ClipNone();
      find.BypassNone();
      for (int id : ids) find.AddEvtType(id);
      find.Apply(e);
      EXPECT_EQ(cmdshared::FindNearestUp(e, ids.data(), (int)ids.size()), find.GetEvent())
          << "element " << e->GetEventId() << ", " << ids.size() << " kinds";
    }
  }
  EXPECT_EQ(cmdshared::FindNearestUp(n2, std::vector<int>{7}.data(), 1), beam);
  EXPECT_EQ(cmdshared::FindNearestUp(nullptr, nullptr, 0), nullptr);
}

TEST_F(ActionsTest, FindByTimeData) {
  ACFindTime early(MCTime(0.0f), MCTime(1.5f), 0);
  early.AddEvtType(37);
  // n3 (t2) ends m1's walk; m2 is still walked (and ends at once).
  EXPECT_EQ(0, early.Apply(staff));
  EXPECT_EQ((std::vector<ECBase*>{n1, n2}), Listed(early.GetEvents()));

  ACFindTime halfOpen(MCTime(0.0f), MCTime(4.0f), 3);
  halfOpen.AddEvtType(32);
  halfOpen.Apply(staff);
  EXPECT_EQ((std::vector<ECBase*>{m1}), Listed(halfOpen.GetEvents()));
  for (int mode : {0, 1, 2, 3, 4}) {
    ACFindTime range(MCTime(0.0f), MCTime(4.0f), mode);
    range.AddEvtType(32);
    range.Apply(staff);
    const bool at0 = mode == 0 || mode == 3, at4 = mode == 0 || mode == 2;
    std::vector<ECBase*> expected;
    if (at0) expected.push_back(m1);
    if (at4) expected.push_back(m2);
    EXPECT_EQ(expected, Listed(range.GetEvents())) << mode;
  }

  CPluginData record(RUNTIME_CLASS(PostData), 0, 37);
  CRuntimeClass* saved = CPluginData::GetDataClass(0, 37);
  CPluginData::AddPlugin(&record);
  ASSERT_NE(nullptr, n4->GetData(0, 1));
  ACFindData data(0);
  data.Apply(staff);
  EXPECT_EQ((std::vector<ECBase*>{n4}), Listed(data.GetEvents()));

  // Notes count by voice and track only with engine data.
  n4->SetVoiceTrack(2, 7);
  n5->SetVoiceTrack(2, 7);
  m2->SetVoiceTrack(2, 7);
  ACFindVoiceTrack onTrack;
  onTrack.SetTrack(7);
  onTrack.Apply(staff);
  EXPECT_EQ((std::vector<ECBase*>{m2, n4}), Listed(onTrack.GetEvents()));
  ACFindVoiceTrack otherVoice;
  otherVoice.SetVoice(3);
  otherVoice.SetTrack(7);
  otherVoice.Apply(staff);
  EXPECT_TRUE(otherVoice.GetEvents().IsEmpty());
  n4->RemoveData(-1);
  CPluginData::GetDataClass(0, 37) = saved;
}

TEST_F(ActionsTest, VoicesAndTracks) {
  ECWithChild* plain = new ECWithChild;  // no word of its own
  n5->AddChild(plain, 0);
  n5->SetVoiceTrack(3, 9);
  ACGetVoiceTrack get;
  EXPECT_EQ(2, get.Apply(plain));
  EXPECT_EQ(MCVoiceTrack(3, 9).GetValue(), get.GetVoiceTrack().GetValue());

  n1->SetVoiceTrack(4, 3);
  n2->SetVoiceTrack(4, 2046);
  n3->GetVoiceTrack()->SetValue(MCVoiceTrack(9, 12).GetValue());
  n4->SetVoiceTrack(14, 1);
  ACSetVoiceTrack toTrack5(5, 15);
  toTrack5.Apply(m1);
  EXPECT_EQ(MCVoiceTrack(4, 5).GetValue(), n1->GetVoiceTrack()->GetValue());     // voice kept
  EXPECT_EQ(MCVoiceTrack(4, 2046).GetValue(), n2->GetVoiceTrack()->GetValue());  // all staves: left
  ACSetVoiceTrack toVoice2(2047, 2);
  toVoice2.Apply(staff);
  EXPECT_EQ(MCVoiceTrack(2, 5).GetValue(), n1->GetVoiceTrack()->GetValue());
  EXPECT_EQ(MCVoiceTrack(9, 5).GetValue(), n3->GetVoiceTrack()->GetValue());  // voice 9 is outside 0-8
  EXPECT_EQ(MCVoiceTrack(2, 1).GetValue(), n4->GetVoiceTrack()->GetValue());  // any voice (14) takes it
  ACSetVoiceTrack narrow(8, 15);
  narrow.SetTrackRange(1, 4);
  narrow.Apply(m2);
  EXPECT_EQ(MCVoiceTrack(2, 8).GetValue(), n4->GetVoiceTrack()->GetValue());
  EXPECT_EQ(MCVoiceTrack(2, 9).GetValue(), n5->GetVoiceTrack()->GetValue());  // track 9 outside 1-4
}

TEST_F(ActionsTest, SortAndShiftTimes) {
  MCTime late(9.0f);
  n4->SetTime(&late);
  ACSortChildren sort;
  sort.AddEvtType(32);
  sort.Apply(staff);
  EXPECT_EQ((std::vector<ECBase*>{n5, n4}), Listed(*m2->GetChildren()));

  ACDeltaTime shift(MCTime(-1.5f), MCTime(0.0f), MCTime(5.0f), 3);
  shift.Apply(m1);
  EXPECT_EQ(MCTime(0.0f), *n2->GetTime());  // 1 - 1.5, raised to 0
  EXPECT_EQ(MCTime(0.5f), *n3->GetTime());
  EXPECT_EQ(MCTime(0.0f), *clef->GetTime());  // stays at the start
  EXPECT_EQ(MCTime(0.0f), *p1->GetTime());
  EXPECT_EQ(MCTime(0.5f), *p2->GetTime());
  ACDeltaTime later(MCTime(1.0f), MCTime(0.0f), MCTime(5.0f), 3);
  EXPECT_EQ(0, later.Apply(m2));  // n5 (t5) is outside [0, 5); n4 (t9) ends the walk
  EXPECT_EQ(MCTime(5.0f), *m2->GetTime());
  EXPECT_EQ(MCTime(5.0f), *n5->GetTime());
  EXPECT_EQ(MCTime(9.0f), *n4->GetTime());
}

// The kind tests at the edges of the kinds the walk knows by number: a root
// (1000) over kinds 0, 63, 64, 127, 128, -5 and 7, each with a leaf (5).
TEST(ActionKinds, ClipBypassAndWantedKindsAtEveryId) {
  TestKind* root = new TestKind(1000);
  root->Ref();
  std::map<ECBase*, std::string> names{{root, "root"}};
  for (int id : {0, 63, 64, 127, 128, -5, 7}) {
    TestKind* kind = new TestKind(id);
    TestKind* leaf = new TestKind(5);
    root->AddChild(kind, 0);
    kind->AddChild(leaf, 0);
    names[kind] = "k" + std::to_string(id);
    names[leaf] = "l" + std::to_string(id);
  }
  // Logs what it acts on, then finds as ACFindEvents does.
  struct Log : ACFindEvents {
    std::map<ECBase*, std::string>* names = nullptr;
    std::string visited;
    int DoAction(ECBase* e) override {
      visited += (visited.empty() ? "" : " ") + (*names)[e];
      return ACFindEvents::DoAction(e);
    }
  };
  struct RelativesLog : ACRelativesFirst {
    std::map<ECBase*, std::string>* names = nullptr;
    std::string visited;
    int DoAction(ECBase* e) override {
      visited += (visited.empty() ? "" : " ") + (*names)[e];
      return 0;
    }
  };
  // Steps: 'c' ClipEvtType, 'b' BypassEvtType, 'C' ClipNone, 'B' BypassNone,
  // 'w' a wanted kind (AddEvtType). The relatives-first walk has depth 1, so
  // a leaf is reached only under a bypassed (uncounted) kind or root.
  struct Case {
    const char* name;
    std::vector<std::pair<char, int>> steps;
    const char* walk;
    const char* found;
    const char* relativesFirst;
  };
  const Case cases[] = {
      {"defaults (63 bypassed, 7 clipped)",
       {},
       "root k0 l0 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7",
       "root k0 l0 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7",
       "k0 l63 k63 k64 k127 k128 k-5 k7 root"},
      {"none",
       {{'C', 0}, {'B', 0}},
       "root k0 l0 k63 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7 l7",
       "root k0 l0 k63 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7 l7",
       "k0 k63 k64 k127 k128 k-5 k7 root"},
      {"at the word and width edges",
       {{'C', 0}, {'B', 0}, {'c', 0}, {'c', 64}, {'c', 128}, {'b', 63}, {'b', 127}, {'b', -5}},
       "root k0 l63 k64 l127 k128 l-5 k7 l7",
       "root k0 l63 k64 l127 k128 l-5 k7 l7",
       "k0 l63 k63 k64 l127 k127 k128 l-5 k-5 k7 root"},
      {"-1 clears the clip list; a wide bypass kind",
       {{'c', 128}, {'c', -1}, {'b', 1000}},
       "k0 l0 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7 l7",
       "k0 l0 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7 l7",
       "l0 k0 l63 k63 l64 k64 l127 k127 l128 k128 l-5 k-5 l7 k7 root"},
      {"bypassed and clipped: the children are walked",
       {{'B', 0}, {'b', 128}, {'c', 128}, {'b', 64}, {'B', 0}, {'b', 128}},
       "root k0 l0 k63 l63 k64 l64 k127 l127 l128 k-5 l-5 k7",
       "root k0 l0 k63 l63 k64 l64 k127 l127 l128 k-5 l-5 k7",
       "k0 k63 k64 k127 l128 k128 k-5 k7 root"},
      {"wanted kinds",
       {{'w', 63}, {'w', 128}, {'w', -5}, {'w', 0}, {'w', 5000}},
       "root k0 l0 l63 k64 l64 k127 l127 k128 l128 k-5 l-5 k7",
       "k0 k128 k-5",
       "k0 l63 k63 k64 k127 k128 k-5 k7 root"},
  };
  for (const Case& c : cases) {
    Log walk;
    RelativesLog relatives;
    walk.names = relatives.names = &names;
    relatives.SetDepth(1);
    for (const auto& [step, id] : c.steps) {
      for (ACBase* action : {(ACBase*)&walk, (ACBase*)&relatives}) {
        switch (step) {
          case 'c': action->ClipEvtType(id); break;
          case 'b': action->BypassEvtType(id); break;
          case 'C': action->ClipNone(); break;
          case 'B': action->BypassNone(); break;
          default: break;
        }
      }
      if (step == 'w') walk.AddEvtType(id);
    }
    walk.Apply(root);
    relatives.Apply(root);
    std::string found;
    for (ECBase* e : Listed(walk.GetEvents())) found += (found.empty() ? "" : " ") + names[e];
    EXPECT_EQ(c.walk, walk.visited) << c.name;
    EXPECT_EQ(c.found, found) << c.name;
    EXPECT_EQ(c.relativesFirst, relatives.visited) << c.name;
  }
  root->RemoveChildren(1);
  root->Unref(1);
}

TEST(PostSerializeAction, ReachesElementsAndDataOnce) {
  PostKind::s_calls = 0;
  PostData::s_calls = 0;
  PostKind* measure = new PostKind(32);
  measure->Ref();
  PostKind* note = new PostKind(37);
  PostKind* tie = new PostKind(60);
  measure->AddChild(note, 0);
  measure->AddChild(tie, 0);
  tie->AddChild(note, 0);
  note->GetData().SetAtGrow(1, new PostData);
  CMemFile file;
  CArchive ar(&file, CArchive::load);
  ACPostSerialize post(ar);
  EXPECT_EQ(0, post.Apply(measure));
  EXPECT_EQ(3, PostKind::s_calls);  // the tie does not pass it on to the note again
  EXPECT_EQ(1, PostData::s_calls);
  ar.Close();
  measure->RemoveChildren(1);
  measure->Unref(1);
}

}  // namespace

}  // namespace actions_test
