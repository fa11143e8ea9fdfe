// The play list: order by time and precedence, insertion and removal with the
// engine's positions, the archive of its links, and the check that rebuilds a
// list read back damaged.
#include <algorithm>
#include <memory>
#include <tuple>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "sequencer/DCsqData.h"
#include "support.h"

namespace playlist_test {

namespace {

// A note whose engine data carries an id in its key, so entries can be told apart.
ECNote* MakeNote(int id) {
  ECNote* note = new ECNote;
  DCsqNote* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
  FCMidi on((DWORD)(0x90 | (id << 8) | (100 << 16)));
  data->SetNoteOnData(on);
  return note;
}

int IdOf(DCsqBase* data) {
  DCsqNote* note = dynamic_cast<DCsqNote*>(data);
  return note ? note->GetNoteOnData().GetDataByte1() : -1;
}

}  // namespace

class PlayList : public ScoreTest {
 protected:
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (DCsqBase* d : Order()) ids.push_back(IdOf(d));
    return ids;
  }
  ECNote* Note(int id, float time) { return Add(MakeNote(id), time); }
  // Writes the performance and the engine as a document does and reads them
  // back into a new performance and engine.
  void RoundTrip(ECPerformance*& back, TestSequence& backSeq) {
    const Bytes bytes = StoreBytes([&](CArchive& ar) {
      ar.MapObject(perf);
      perf->Serialize(ar);
      ACPostSerialize post(ar);
      post.Apply(perf);
      seq.Serialize(ar);
    });
    back = new ECPerformance;
    back->Ref();
    back->SetVersion(4);
    ECPerformance* previous = ECPerformance::SetActivePerformance(back);
    const ULONGLONG left = LoadBytes(bytes, [&](CArchive& ar) {
      ar.MapObject(back);
      back->Serialize(ar);
      ACPostSerialize post(ar);
      post.Apply(back);
      backSeq.Serialize(ar);
    });
    ECPerformance::SetActivePerformance(previous);
    EXPECT_EQ(left, 0u);
  }
  static std::vector<int> IdsOf(CSequence& s) {
    std::vector<int> ids;
    int n = 0;
    for (DCsqBase* d = s.GetHead(); d && n++ < 1000; d = d->GetNext()) ids.push_back(IdOf(d));
    return ids;
  }
  static void Dispose(ECPerformance* back, TestSequence& backSeq) {
    backSeq.Detach();
    back->RemoveChildren(1);
    back->Unref(1);
  }
};

TEST_F(PlayList, FirstEntryIsHeadTailAndBothPositions) {
  DCsqBase* data = Data(Note(1, 2.0f));
  seq._InsertData(data);
  EXPECT_EQ(seq.GetHead(), data);
  EXPECT_EQ(seq.GetTail(), data);
  EXPECT_EQ(seq.GetRecordPosition(), data);
  EXPECT_EQ(seq.GetPlayPosition(), data);
  EXPECT_EQ(data->GetPrev(), nullptr);
  EXPECT_EQ(data->GetNext(), nullptr);
  EXPECT_EQ(seq.GetPlayListCount(), 1);
}

TEST_F(PlayList, NothingHappensWithoutDataElementOrTime) {
  seq._InsertData(nullptr);
  DCsqNote orphan;
  seq._InsertData(&orphan);
  ECConductor* conductor = new ECConductor;  // an element without a time
  perf->AddChild(conductor, 0);
  DCsqNote data;
  data.SetOwner(conductor);
  seq._InsertData(&data);
  EXPECT_EQ(seq.GetHead(), nullptr);
  EXPECT_EQ(seq.GetPlayListCount(), 0);
}

// Entries in any insertion order end up by time, higher precedence first at
// equal times, and earlier insertion first at equal time and precedence.
TEST_F(PlayList, InsertionsInAnyOrderKeepTimeThenPrecedenceThenArrival) {
  struct Item {
    int kind;  // 0 note (400), 1 controller (500), 2 text (600), 3 lyric (200)
    float time;
  };
  const Item items[] = {{0, 1.0f}, {1, 1.0f}, {0, 0.0f}, {3, 1.0f}, {2, 1.0f}, {0, 1.0f},
                        {1, 0.5f}, {0, 2.0f}, {2, 0.0f}, {0, 1.0f}, {3, 0.0f}, {1, 1.0f}};
  const int n = (int)(sizeof(items) / sizeof(items[0]));
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    TestSequence s;
    s.Attach(perf);
    std::vector<DCsqBase*> data(n);
    for (int i = 0; i < n; ++i) {
      ECBase* e = items[i].kind == 0   ? static_cast<ECBase*>(new ECNote)
                  : items[i].kind == 1 ? static_cast<ECBase*>(new ECControlChange(7))
                  : items[i].kind == 2 ? static_cast<ECBase*>(new ECText(0, "t"))
                                       : static_cast<ECBase*>(new ECLyric(CString("l")));
      data[i] = Data(Add(e, items[i].time));
    }
    for (int i : order) s._InsertData(data[i]);
    // What the list must be: a stable sort of the insertion order.
    std::vector<int> expected = order;
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
      if (items[a].time != items[b].time) return items[a].time < items[b].time;
      return CSequence::GetPrecedence(data[a]) > CSequence::GetPrecedence(data[b]);
    });
    std::vector<DCsqBase*> got;
    for (DCsqBase* d = s.GetHead(); d && got.size() <= (size_t)n; d = d->GetNext()) got.push_back(d);
    ASSERT_EQ(got.size(), (size_t)n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[i], data[expected[i]]) << "entry " << i;
    EXPECT_EQ(s.GetTail(), got.back());
    EXPECT_EQ(s.GetPlayListCount(), n);
    EXPECT_EQ(s.GetRecordPosition(), data[order.back()]);
    s.Detach();
    perf->RemoveChildren(1);
    // The next round inserts in another order.
    if (round == 0) std::reverse(order.begin(), order.end());
    if (round == 1) std::rotate(order.begin(), order.begin() + 5, order.end());
    if (round == 2) std::swap_ranges(order.begin(), order.begin() + n / 2, order.begin() + n / 2);
  }
}

TEST_F(PlayList, DeferredInsertsEndWhereOneInsertAfterAnotherPutsThem) {
  struct Item {
    int kind;  // 0 note (400), 1 controller (500), 2 text (600), 3 lyric (200)
    float time;
  };
  // Runs in time order (as a file's tracks come), with ties across them.
  const Item items[] = {{2, 0.0f}, {1, 1.0f}, {0, 2.0f}, {0, 0.0f}, {0, 1.0f}, {0, 1.0f}, {3, 1.0f},
                        {0, 3.0f}, {1, 0.5f}, {0, 1.0f}, {2, 1.0f}, {0, 0.0f}, {3, 0.0f}, {0, 2.0f},
                        {1, 1.0f}, {0, 0.5f}, {0, 1.5f}, {2, 3.0f}, {0, 1.0f}, {0, 0.25f}};
  const int n = (int)(sizeof(items) / sizeof(items[0]));
  std::vector<DCsqBase*> data(n);
  for (int i = 0; i < n; ++i) {
    ECBase* e = items[i].kind == 0   ? static_cast<ECBase*>(new ECNote)
                : items[i].kind == 1 ? static_cast<ECBase*>(new ECControlChange(7))
                : items[i].kind == 2 ? static_cast<ECBase*>(new ECText(0, "t"))
                                     : static_cast<ECBase*>(new ECLyric(CString("l")));
    data[i] = Data(Add(e, items[i].time));
  }
  // The first entries are on the list before the deferral; during it one of
  // them and one deferred entry are removed, and one deferred entry is
  // inserted again (it then counts as the latest).
  auto run = [&](bool defer, int before) {
    for (DCsqBase* d : data) {
      d->SetPrev(nullptr);
      d->SetNext(nullptr);
    }
    TestSequence s;
    s.Attach(perf);
    for (int i = 0; i < before; ++i) s._InsertData(data[i]);
    if (defer) s.DeferInserts(1);
    EXPECT_EQ(s.InsertsDeferred(), defer ? 1 : 0);
    for (int i = before; i < n; ++i) s._InsertData(data[i]);
    s._RemoveData(data[1]);
    s._RemoveData(data[n - 3]);
    s._InsertData(data[before]);
    s.DeferInserts(0);
    std::vector<DCsqBase*> order;
    for (DCsqBase* d = s.GetHead(); d && order.size() <= (size_t)n; d = d->GetNext()) order.push_back(d);
    EXPECT_EQ(s.GetTail(), order.empty() ? nullptr : order.back());
    EXPECT_EQ(s.GetPlayListCount(), (int)order.size());
    EXPECT_EQ(s.GetRecordPosition(), data[before]);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->GetPrev(), i ? order[i - 1] : nullptr);
    // The play position: where the first insert into the empty list put it
    // (when that entry is taken off again, some entry of the list).
    if (before > 0)
      EXPECT_EQ(s.GetPlayPosition(), data[0]);
    else
      EXPECT_NE(std::find(order.begin(), order.end(), s.GetPlayPosition()), order.end());
    s.Detach();
    return order;
  };
  for (int before : {0, 3, 6}) {
    SCOPED_TRACE(before);
    const std::vector<DCsqBase*> one = run(false, before);
    ASSERT_EQ(one.size(), (size_t)(n - 2));
    EXPECT_EQ(run(true, before), one);
  }
  // A detached engine forgets what waited: nothing is linked afterwards.
  for (DCsqBase* d : data) {
    d->SetPrev(nullptr);
    d->SetNext(nullptr);
  }
  TestSequence s;
  s.Attach(perf);
  s.DeferInserts(1);
  for (DCsqBase* d : data) s._InsertData(d);
  s.Detach();
  EXPECT_EQ(s.InsertsDeferred(), 0);
  s.DeferInserts(0);
  EXPECT_EQ(s.GetHead(), nullptr);
  for (DCsqBase* d : data) EXPECT_TRUE(d->GetPrev() == nullptr && d->GetNext() == nullptr);
}

// An entry added in a measure far from the last insert (the walk may start
// from another entry of that measure) lands where a sorted insert puts it:
// at a tie with the entries at its time, inside a chord, after the last
// entry of its measure, in a measure with no other entry, and in a measure
// whose other elements have entries that are not on the list.
TEST_F(PlayList, EntriesAddedInFarMeasuresLandInOrder) {
  const int kMeasures = 6;
  std::vector<ECMeasure*> measures;
  std::vector<ECChord*> chords(kMeasures, nullptr);
  std::vector<DCsqBase*> arrival;  // entries on the list, in insertion order
  for (int m = 0; m < kMeasures; ++m) {
    const float at = (float)m;
    measures.push_back(Add(new ECMeasure, at));
    if (m == 4) continue;  // empty
    arrival.push_back(Data(Add(new ECNote, at, measures[m])));
    arrival.push_back(Data(Add(new ECControlChange(7), at + 0.25f, measures[m])));
    chords[m] = Add(new ECChord, at + 0.5f, measures[m]);
    for (int k = 0; k < 2; ++k) arrival.push_back(Data(Add(new ECNote, at + 0.5f, chords[m])));
  }
  for (DCsqBase* d : arrival) seq._InsertData(d);
  // Measure 0's elements keep their engine data, off the list.
  for (int i = 0; i < 4; ++i) seq._RemoveData(arrival[i]);
  arrival.erase(arrival.begin(), arrival.begin() + 4);
  auto expected = [&] {
    std::vector<DCsqBase*> out = arrival;
    std::stable_sort(out.begin(), out.end(), [](DCsqBase* a, DCsqBase* b) -> bool {
      const MCTime& ta = *a->GetOwner()->GetTime();
      const MCTime& tb = *b->GetOwner()->GetTime();
      if (MCTime::Compare(ta, tb) != 0) return MCTime::Compare(ta, tb) < 0;
      return CSequence::GetPrecedence(a) > CSequence::GetPrecedence(b);
    });
    return out;
  };
  struct Case {
    const char* what;
    int measure;
    float offset;
    bool inChord;
  };
  const Case cases[] = {{"tie at the start", 1, 0.0f, false},           {"in a chord", 2, 0.5f, true},
                        {"after the last entry", 3, 0.75f, false},      {"in an empty measure", 4, 0.5f, false},
                        {"among entries off the list", 0, 0.5f, false}, {"tie with the controller", 5, 0.25f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last insert far away: at the end, or at the start for the last measure.
    const bool fromStart = c.measure == kMeasures - 1;
    arrival.push_back(Data(Add(new ECNote, fromStart ? 1.0f : 5.9f, measures[fromStart ? 1 : 5])));
    seq._InsertData(arrival.back());
    ECBase* parent = c.inChord ? static_cast<ECBase*>(chords[c.measure]) : measures[c.measure];
    arrival.push_back(Data(Add(new ECNote, (float)c.measure + c.offset, parent)));
    seq._InsertData(arrival.back());
    EXPECT_EQ(Order(), expected());
    EXPECT_TRUE(LinksAgree());
    EXPECT_EQ(seq.GetPlayListCount(), (int)arrival.size());
    EXPECT_EQ(seq.GetRecordPosition(), arrival.back());
  }
}

TEST_F(PlayList, ControllerStandsBeforeTwoNotesAtItsTimeStaffBeforeAllLyricAfter) {
  DCsqBase* noteA = Data(Note(1, 1.0f));
  DCsqBase* noteB = Data(Note(2, 1.0f));
  DCsqBase* controller = Data(Add(new ECControlChange(7), 1.0f));
  DCsqBase* lyric = Data(Add(new ECLyric(CString("la")), 1.0f));
  DCsqBase* staff = Data(Add(new ECStaff, 1.0f));
  for (DCsqBase* d : {noteA, lyric, noteB, controller, staff}) seq._InsertData(d);
  EXPECT_EQ(Order(), (std::vector<DCsqBase*>{staff, controller, noteA, noteB, lyric}));
  EXPECT_TRUE(LinksAgree());
}

TEST_F(PlayList, NegativeTimesMoveToZeroExceptPrestartSystemMessages) {
  const float tick = -1.0f / (float)MCTime::GlobalPPQ;
  ECNote* note = Note(1, tick);
  ECSystemMessage* prestart = Add(new ECSystemMessage, tick);
  unsigned char gm[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  FCMidiSysEx sysEx(gm, sizeof(gm));
  Data<DCsqSysMsg>(prestart)->SetSysExData(sysEx);
  ECSystemMessage* empty = Add(new ECSystemMessage, tick);
  seq._InsertData(Data(note));
  seq._InsertData(Data(prestart));
  seq._InsertData(Data(empty));
  EXPECT_EQ(note->GetTime()->GetSeconds(), 0.0f);
  EXPECT_EQ(empty->GetTime()->GetSeconds(), 0.0f);
  EXPECT_EQ(prestart->GetTime()->GetSeconds(), tick);
  EXPECT_EQ(seq.GetHead(), Data(prestart));
  // The beginning of play is the first entry not before zero.
  EXPECT_EQ(seq.GetBeginning()->GetOwner()->GetTime()->GetSeconds(), 0.0f);
  EXPECT_NE(seq.GetBeginning(), Data(prestart));
}

TEST_F(PlayList, RemovalMovesHeadTailAndPositions) {
  DCsqBase* a = Data(Note(1, 0.0f));
  DCsqBase* b = Data(Note(2, 1.0f));
  DCsqBase* c = Data(Note(3, 2.0f));
  for (DCsqBase* d : {a, b, c}) seq._InsertData(d);

  // The play position on a middle entry moves back to the previous one.
  seq.SetPlayPosition(b);
  seq.SetRecordPosition(b);
  seq._RemoveData(b);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
  EXPECT_EQ(seq.GetPlayPosition(), a);
  EXPECT_EQ(seq.GetRecordPosition(), a);
  EXPECT_EQ(b->GetPrev(), nullptr);
  EXPECT_EQ(b->GetNext(), nullptr);
  EXPECT_TRUE(LinksAgree());

  // At the head it moves on to the next entry, and the head follows.
  seq._RemoveData(a);
  EXPECT_EQ(seq.GetHead(), c);
  EXPECT_EQ(seq.GetPlayPosition(), c);
  EXPECT_EQ(seq.GetPlayListCount(), 1);

  // An entry not on the list is left alone; the last entry empties the list.
  seq._RemoveData(a);
  seq._RemoveData(nullptr);
  EXPECT_EQ(seq.GetPlayListCount(), 1);
  seq._RemoveData(c);
  EXPECT_EQ(seq.GetHead(), nullptr);
  EXPECT_EQ(seq.GetTail(), nullptr);
  EXPECT_EQ(seq.GetPlayPosition(), nullptr);
  EXPECT_EQ(seq.GetPlayListCount(), 0);
}

TEST_F(PlayList, AMovedElementIsPutInPlaceAgainAndAnEntryIsNeverLinkedTwice) {
  ECNote* a = Note(1, 0.0f);
  ECNote* b = Note(2, 1.0f);
  ECNote* c = Note(3, 2.0f);
  for (ECNote* e : {a, b, c}) seq._InsertData(Data(e));
  MCTime later(3.0f);
  a->SetTime(&later);
  seq._CheckEventOrder(a);
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1}));
  seq._InsertData(Data(b));  // inserted again while on the list
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(seq.GetPlayListCount(), 3);
  EXPECT_TRUE(LinksAgree());
}

TEST_F(PlayList, AssignmentNeverCopiesLinks) {
  DCsqBase* a = Data(Note(1, 0.0f));
  DCsqBase* b = Data(Note(2, 1.0f));
  DCsqBase* c = Data(Note(3, 2.0f));
  for (DCsqBase* d : {a, b, c}) seq._InsertData(d);
  *static_cast<DCsqNote*>(a) = *static_cast<DCsqNote*>(b);
  EXPECT_EQ(a->GetNext(), b);
  EXPECT_EQ(a->GetPrev(), nullptr);
  EXPECT_EQ(IdOf(a), 2);
  DCsqNote copy(*static_cast<DCsqNote*>(b));
  EXPECT_EQ(copy.GetPrev(), nullptr);
  EXPECT_EQ(copy.GetNext(), nullptr);
  a->Copy(c);
  EXPECT_EQ(a->GetNext(), b);
}

TEST_F(PlayList, SaveAndReloadKeepTheOrderWithoutSorting) {
  // Equal times and precedences in the reverse of the tree's order: a rebuilt
  // list would put them the other way round.
  std::vector<ECNote*> notes;
  for (int id = 1; id <= 4; ++id) notes.push_back(Note(id, id <= 3 ? 1.0f : 0.5f));
  for (int i = 3; i >= 0; --i) seq._InsertData(Data(notes[i]));
  ASSERT_EQ(Ids(), (std::vector<int>{4, 3, 2, 1}));
  ASSERT_EQ(seq.CheckPlayList(), 1);

  ECPerformance* back = nullptr;
  TestSequence backSeq;
  RoundTrip(back, backSeq);
  EXPECT_EQ(IdsOf(backSeq), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(backSeq.GetPerformance(), back);
  EXPECT_EQ(backSeq.GetPlayPosition(), backSeq.GetHead());
  EXPECT_EQ(backSeq.GetRecordPosition(), backSeq.GetHead());
  EXPECT_EQ(backSeq.GetPlayListCount(), 4);
  EXPECT_EQ(backSeq.OnFileInit(), 1);
  Dispose(back, backSeq);
}

// A document whose saved links are damaged: the list read back is not
// trusted but rebuilt from the tree, so it holds every entry once in order.
TEST_F(PlayList, DamagedLinksReadBackAreRebuiltFromTheTree) {
  struct Damage {
    const char* what;
    std::function<void(std::vector<DCsqBase*>&, DCsqBase* stranger)> apply;
  };
  const Damage damages[] = {
      {"cycle from the tail to the head", [](auto& d, DCsqBase*) { d[3]->SetNext(d[0]); }},
      {"cycle with agreeing back link",
       [](auto& d, DCsqBase*) {
         d[3]->SetNext(d[1]);
         d[1]->SetPrev(d[3]);
       }},
      {"a self link", [](auto& d, DCsqBase*) { d[1]->SetNext(d[1]); }},
      {"a link to data outside the performance", [](auto& d, DCsqBase* s) { d[1]->SetNext(s); }},
      {"a head outside the performance", [this](auto&, DCsqBase* s) { seq.SetHead(s); }},
      {"a back link that disagrees", [](auto& d, DCsqBase*) { d[2]->SetPrev(d[0]); }},
      {"entries cut off", [](auto& d, DCsqBase*) { d[1]->SetNext(nullptr); }},
      {"the order reversed",
       [](auto& d, DCsqBase*) {
         for (int i = 0; i < 4; ++i) {
           d[i]->SetNext(i > 0 ? d[i - 1] : nullptr);
           d[i]->SetPrev(i < 3 ? d[i + 1] : nullptr);
         }
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<ECNote*> notes;
    std::vector<DCsqBase*> data;
    for (int id = 1; id <= 4; ++id) {
      notes.push_back(Note(id, (float)id));
      data.push_back(Data(notes.back()));
      seq._InsertData(data.back());
    }
    ECNote* outsider = MakeNote(9);
    outsider->Ref();
    damage.apply(data, Data(outsider));
    if (damage.what[4] == 'o') {  // reversed: head and tail swapped as well
      seq.SetHead(data[3]);
      seq.SetTail(data[0]);
    }
    EXPECT_EQ(seq.CheckPlayList(), 0);

    ECPerformance* back = nullptr;
    TestSequence backSeq;
    RoundTrip(back, backSeq);
    EXPECT_EQ(IdsOf(backSeq), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(backSeq.CheckPlayList(), 1);
    EXPECT_EQ(backSeq.GetPlayListCount(), 4);
    // The outsider's note, read with its data through the link, is kept aside
    // to be freed rather than lost.
    if (std::string(damage.what).find("outside") != std::string::npos) {
      EXPECT_EQ(DCsqBase::GetDiscardedObjectCount(), 1);
    }
    Dispose(back, backSeq);
    DCsqBase::FreeDiscardedObjects();
    outsider->Unref(1);
    seq.Detach();
    seq.Attach(perf);
    perf->RemoveChildren(1);
  }
}

TEST_F(PlayList, WalksStopAfterTheEntryCountOnACycle) {
  // Entries all before zero: finding the beginning walks the whole list.
  std::vector<DCsqBase*> data;
  unsigned char gm[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  FCMidiSysEx sysEx(gm, sizeof(gm));
  for (int i = 0; i < 3; ++i) {
    ECSystemMessage* m = Add(new ECSystemMessage, -1.0f + 0.1f * (float)i);
    Data<DCsqSysMsg>(m)->SetSysExData(sysEx);
    data.push_back(Data(m));
    seq._InsertData(data.back());
  }
  data[2]->SetNext(data[0]);
  data[0]->SetPrev(data[2]);
  EXPECT_EQ(seq.GetBeginning(), nullptr);

  // Inserting after the end of a cycle finds no end: the list is rebuilt.
  seq.SetRecordPosition(data[0]);
  DCsqBase* late = Data(Note(7, 5.0f));
  seq._InsertData(late);
  EXPECT_EQ(seq.CheckPlayList(), 1);
  EXPECT_EQ(Order(), (std::vector<DCsqBase*>{data[0], data[1], data[2], late}));
}

TEST_F(PlayList, RebuildLinksEveryPlayableEntryOnceInTreeOrder) {
  ECNote* chordNote = MakeNote(5);
  ECNote* a = Note(1, 1.0f);
  Add(chordNote, 0.5f, a);  // a note below another element, found once
  Note(2, 0.0f);
  Add(new ECTempo, 0.0f);  // tempo data is rendered by its envelope, never listed
  for (POSITION pos = perf->GetChildren()->GetHeadPosition(); pos;) perf->GetChildren()->GetNext(pos)->GetData(0, 1);
  seq.CheckDataIntegrity();
  EXPECT_EQ(Ids(), (std::vector<int>{2, 5, 1}));
  EXPECT_EQ(seq.GetPlayListCount(), 3);
  EXPECT_EQ(seq.CheckPlayList(), 1);
}

// Every single damaged byte of a small document either fails as an archive
// error or reads back a play list that checks out.
TEST_F(PlayList, ADocumentWithAnyByteDamagedLoadsSafely) {
  for (int id = 1; id <= 3; ++id) seq._InsertData(Data(Note(id, (float)(id % 2))));
  const Bytes good = StoreBytes([&](CArchive& ar) {
    ar.MapObject(perf);
    perf->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(perf);
    seq.Serialize(ar);
  });
  int loaded = 0, refused = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    for (BYTE value : {0x00, 0x01, 0x02, 0x7F, 0xFF}) {
      if (good[at] == value) continue;
      Bytes bad = good;
      bad[at] = value;
      ECPerformance* back = new ECPerformance;
      back->Ref();
      back->SetVersion(4);
      ECPerformance* previous = ECPerformance::SetActivePerformance(back);
      TestSequence backSeq;
      const int cause = ArchiveFailure([&] {
        LoadBytes(bad, [&](CArchive& ar) {
          ar.MapObject(back);
          back->Serialize(ar);
          ACPostSerialize post(ar);
          post.Apply(back);
          backSeq.Serialize(ar);
        });
      });
      ECPerformance::SetActivePerformance(previous);
      if (cause < 0) {
        ++loaded;
        EXPECT_EQ(backSeq.CheckPlayList(), 1) << "byte " << at << " = " << (int)value;
      } else {
        ++refused;
      }
      backSeq.Detach();
      back->RemoveChildren(1);
      back->Unref(1);
      DCsqBase::FreeDiscardedObjects();
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace playlist_test
