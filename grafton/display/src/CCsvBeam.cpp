// The beam commands and the glissando command.
#include <algorithm>
#include <vector>

#include "CCsvHelpers.h"
#include "grafton/CCsvCommands.h"
#include "grafton/DCsvBeam.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"

IMPLEMENT_SERIAL(CCsvJoinBeam, CCEditGraph, 0xFFFF)
IMPLEMENT_SERIAL(CCsvBreakBeam, CCEditGraph, 0xFFFF)
IMPLEMENT_SERIAL(CCsvAddGlissando, CCBase, 0xFFFF)

using namespace csv;

namespace {

// A null element gives null, so callers can pass whatever the selection holds. The id 7 is kBeamId
// of ActionShared.h, and the 32 in MeasureOf is kMeasureId.
ECBase* BeamOf(ECBase* e) { return e ? e->GetAncestor(7, 3) : nullptr; }
ECBase* MeasureOf(ECBase* e) { return e ? e->GetAncestor(32, -1) : nullptr; }

// A note inside a chord stands for its chord.
ECBase* ChordOrSelf(ECBase* e) {
  // A beam's child list holds chords, not the notes inside them, so a selected chord note (37)
  // must be traded for its chord (12) before it is compared with beam members. Three notes picked
  // from one chord give the same pointer three times, which AddUnique then reduces to one member.
  if (e && e->GetEventId() == 37)
    if (ECBase* chord = e->GetAncestor(12, 1)) return chord;
  return e;
}

// An element without notation data reads as tick 0, which cannot be told apart from a real start
// at 0.
unsigned WrittenStart(ECBase* e) {
  DCsvNotate* d = Notate(e);
  return d ? d->GetTickStart(1) : 0;
}

// Copies the child list into a vector so that callers can index it and look at neighbours. A null
// element or one without a list gives an empty vector.
std::vector<ECBase*> Children(ECBase* e) {
  std::vector<ECBase*> out;
  if (CsvEventList* c = e ? e->GetChildren() : nullptr)
    for (POSITION pos = c->GetHeadPosition(); pos;) out.push_back(c->GetNext(pos));
  return out;
}

// Keeps the order of first arrival and drops null, so the null that BeamOf returns for an unbeamed
// element can be passed straight in.
void AddUnique(std::vector<ECBase*>& list, ECBase* e) {
  if (e && std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
}

// A new beam over members, user-marked, into the new graph under the first
// member's measure; 0 when that member has no measure.
int AddNewBeam(CCEditGraph& graph, const std::vector<ECBase*>& members) {
  // members must not be empty, because front() is read at once. The measure is looked up before
  // anything is allocated, so a return of 0 leaves the graph untouched.
  ECBase* measure = MeasureOf(members.front());
  if (!measure) return 0;
  auto* beam = new ECBeam;
  beam->SetTime(members.front()->GetTime());
  beam->SetVoiceTrack(members.front()->GetVoiceTrack());
  // The second argument 1 has the display record created if there is none yet, where DataOf in
  // ActionShared.h passes 0 to avoid that.
  if (auto* data = dynamic_cast<DCsvBeam*>(beam->GetData(2, 1))) data->SetUser(1);
  CsvEventList children;
  for (ECBase* m : members) children.AddTail(m);
  auto* item = new CCEditGraphItem(beam, measure, children);
  graph.GetGraphItems(0).AddTail(item);
  return 1;
}

}  // namespace

// Returns 0 for the first member of a beam, 1 for the last, and 2 for one in between. An unbeamed
// element gives 3 when it lasts 256 ticks or more and 2 when it is shorter, so 2 alone does not
// prove that there is a beam. The join parser relies on 3 to refuse long notes.
int GetBeamPlace(ECBase* element) {
  ECBase* beam = BeamOf(element);
  if (!beam) return TickDuration(element, 1) >= 256 ? 3 : 2;
  ECBase* member = ChordOrSelf(element);
  CsvEventList* children = beam->GetChildren();
  if (children && !children->IsEmpty()) {
    if (children->GetHead() == member) return 0;
    if (children->GetTail() == member) return 1;
  }
  return 2;
}

// Returns a bit set: 1 a note or chord starts between the two, 2 second starts where first ends, 4
// neither of these, 8 different measures, 16 different voices, 32 different tracks, 64 same beam,
// 128 same start. At most one of 1, 2, 4 and 128 is set. With first at tick 0 lasting 128, a
// second at 128 gives 2; a second at 256 gives 4 if only a rest lies at 128, and 1 if a note does.
// Both arguments must be non-null.
int CompareForBeam(ECBase* first, ECBase* second) {
  int bits = 0;
  ECBase* measure = MeasureOf(first);
  if (measure != MeasureOf(second)) bits |= 8;
  ECBase* beam = BeamOf(first);
  if (beam && beam == BeamOf(second)) bits |= 64;
  if (first->GetVoice() != second->GetVoice()) bits |= 16;
  if (first->GetTrack() != second->GetTrack()) bits |= 32;
  const unsigned start1 = WrittenStart(first), start2 = WrittenStart(second);
  if (start1 == start2) return bits | 128;
  if (start2 == start1 + TickDuration(first, 1)) return bits | 2;
  if (!measure) return bits;
  MCTime* t1 = first->GetTime();
  MCTime* t2 = second->GetTime();
  bool between = false;
  // The first note, chord or rest at or after second ends the search, so this counts on the
  // measure's children being in time order. Rests take part only in that stop and never count as
  // lying between.
  for (ECBase* e : Children(measure)) {
    const int id = e->GetEventId();
    if (id != 37 && id != 51 && id != 12) continue;
    MCTime* t = e->GetTime();
    if (!t || !(*t > *t1)) continue;
    if (*t >= *t2) break;
    if (id != 51) {
      between = true;
      break;
    }
  }
  return bits | (between ? 1 : 4);
}

// --- join

int CCsvJoinBeam::ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run) {
  // Takes the next run that can be beamed from the selection, starting at pos. On success pos
  // moves to just behind the last element taken, so the caller can call again for the next run; on
  // a return of 0 it stays where it was.
  run.RemoveAll();
  if (list.GetCount() < 2 || !pos) return 0;
  ECBase* previous = nullptr;
  POSITION at = pos, after = pos;
  while (at) {
    POSITION here = at;
    ECBase* e = list.GetNext(at);
    if (!previous) {
      if (GetBeamPlace(e) == 3) continue;
      run.AddTail(e);
      previous = e;
      after = at;
      continue;
    }
    const int bits = CompareForBeam(previous, e);
    // A run ends at a measure change, or at a note in between that was not selected. That gap is
    // forgiven inside one beam, since CalculateNewGraph brings in the beam's remaining members
    // anyway.
    if ((bits & 8) || ((bits & 1) && !(bits & 64))) {
      (void)here;
      break;
    }
    if ((bits & 2) || (bits & 4)) {
      // A quarter or longer that is not beamed yet is never taken.
      if (GetBeamPlace(e) != 3) {
        run.AddTail(e);
        after = at;
      }
    }
    // previous moves on even when e was not taken, so the next element is compared with its direct
    // predecessor in the selection. A second note of a chord (bit 128) is passed over this way
    // without ending the run.
    previous = e;
  }
  if (run.GetCount() < 2) return 0;
  pos = after;
  return 1;
}

// Both lists are emptied first, so preparing the command again does not add its items a second
// time. They must be filled before CCEditGraph::Prepare is called.
int CCsvJoinBeam::Prepare() {
  ClearItemList(m_newGraph);
  ClearItemList(m_oldGraph);
  CalculateNewGraph();
  return CCEditGraph::Prepare();
}

// Beams that the selection touches are replaced whole, so their unselected members are carried
// into the new beam as well. With A and B beamed and C loose, selecting B and C puts the old beam
// in m_oldGraph and makes one new beam of three.
void CCsvJoinBeam::CalculateNewGraph() {
  std::vector<ECBase*> beams, members;
  for (POSITION pos = m_events.GetHeadPosition(); pos;)
    AddUnique(beams, BeamOf(static_cast<ECBase*>(m_events.GetNext(pos))));
  for (POSITION pos = m_events.GetHeadPosition(); pos;)
    AddUnique(members, ChordOrSelf(static_cast<ECBase*>(m_events.GetNext(pos))));
  for (ECBase* beam : beams)
    for (ECBase* child : Children(beam)) AddUnique(members, child);
  for (ECBase* beam : beams) m_oldGraph.AddTail(new CCEditGraphItem(beam));
  if (!members.empty()) AddNewBeam(*this, members);
}

// --- break

int CCsvBreakBeam::ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run) {
  // Skips to the first beamed element and collects what follows from the same beam. A chord counts
  // once however many of its notes are selected, so two notes of one chord give a run of one and a
  // return of 0.
  run.RemoveAll();
  if (list.GetCount() < 2 || !pos) return 0;
  POSITION at = pos;
  ECBase* beam = nullptr;
  POSITION start = nullptr;
  while (at) {
    POSITION here = at;
    if ((beam = BeamOf(list.GetNext(at)))) {
      start = here;
      break;
    }
  }
  if (!beam) return 0;
  std::vector<ECBase*> chords;
  at = start;
  while (at) {
    POSITION here = at;
    ECBase* e = list.GetNext(at);
    // The element that ends the run is not consumed: pos is set to it, so the next call begins
    // there and can find another beam. When the list runs out instead, pos becomes null.
    if (BeamOf(e) != beam) {
      if (run.GetCount() < 2) return 0;
      pos = here;
      return 1;
    }
    ECBase* member = ChordOrSelf(e);
    if (member != e) {  // only the first note of a chord
      if (std::find(chords.begin(), chords.end(), member) != chords.end()) continue;
      chords.push_back(member);
    }
    run.AddTail(e);
  }
  if (run.GetCount() < 2) return 0;
  pos = nullptr;
  return 1;
}

int CCsvBreakBeam::Prepare() {
  ClearItemList(m_newGraph);
  ClearItemList(m_oldGraph);
  CalculateNewGraph();
  return CCEditGraph::Prepare();
}

void CCsvBreakBeam::CalculateNewGraph() {
  if (m_events.IsEmpty()) return;
  ECBase* beam = BeamOf(static_cast<ECBase*>(m_events.GetHead()));
  if (!beam) return;
  // The old beam is listed before the early return below, because listing it without any new beam
  // is what dissolves it.
  m_oldGraph.AddTail(new CCEditGraphItem(beam));
  std::vector<ECBase*> chosen;  // run elements as beam members
  for (POSITION pos = m_events.GetHeadPosition(); pos;)
    AddUnique(chosen, ChordOrSelf(static_cast<ECBase*>(m_events.GetNext(pos))));
  const std::vector<ECBase*> children = Children(beam);
  const size_t n = children.size();
  size_t count = 0;
  std::vector<char> marked(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const bool inRun = std::find(chosen.begin(), chosen.end(), children[i]) != chosen.end();
    marked[i] = inRun;
    // Rests count as chosen here, so a beam whose notes and chords were all selected is dissolved
    // even if its rests were not.
    if (inRun || children[i]->GetEventId() == 51) ++count;
  }
  if (n < count + 1) return;  // every member chosen: the beam is dissolved
  std::vector<char> keep(marked);
  for (size_t i = 0; i < n; ++i)
    if (marked[i] && !(i > 0 && marked[i - 1]) && !(i + 1 < n && marked[i + 1])) keep[i] = 0;
  std::vector<ECBase*> group;
  // A group of fewer than two members gets no beam and its element is left loose. False comes back
  // only when AddNewBeam found no measure, and the loop then stops.
  auto flush = [&]() -> bool {
    const bool ok = group.size() < 2 || AddNewBeam(*this, group);
    group.clear();
    return ok;
  };
  for (size_t i = 0; i < n; ++i) {
    // The beam is cut between two neighbouring chosen members. With children A B C D E, choosing B
    // and C gives the beams A B and C D E; choosing A and B leaves A loose and beams B to E.
    if (i > 0 && keep[i] && keep[i - 1] && !flush()) return;
    group.push_back(children[i]);
  }
  flush();
}

// --- glissando

CCAddGlissandoItem::CCAddGlissandoItem(CsvEventList& notes) {
  // An empty list leaves head, tail and parent unset, and Process passes over such an item. The
  // parent is the staff (55) that holds the head note.
  if (notes.IsEmpty()) return;
  SetHead(notes.GetHead());
  SetTail(notes.GetTail());
  SetParent(m_pHead->GetAncestor(55, -1));
}

CCAddGlissandoItem::CCAddGlissandoItem(ECBase* head, ECBase* tail) {
  SetHead(head);
  SetTail(tail);
  if (head) SetParent(head->GetAncestor(55, -1));
}

CCAddGlissandoItem::CCAddGlissandoItem(ECGlissando* glissando, ECBase* head, ECBase* tail, ECBase* parent) {
  SetGlissando(glissando);
  SetHead(head);
  SetTail(tail);
  SetParent(parent);
}

CCAddGlissandoItem::~CCAddGlissandoItem() {
  SetHead(nullptr);
  SetTail(nullptr);
  SetParent(nullptr);
  SetGlissando(nullptr);
}

namespace {
// The new element is referenced before the old one is released. In the other order, setting a
// field to the element it already holds could drop the last reference and leave a dead pointer.
template <class T>
void Take(T*& field, T* e) {
  if (e) e->Ref();
  if (field) field->Unref(1);
  field = e;
}
}  // namespace

void CCAddGlissandoItem::SetHead(ECBase* e) { Take(m_pHead, e); }
void CCAddGlissandoItem::SetTail(ECBase* e) { Take(m_pTail, e); }
void CCAddGlissandoItem::SetParent(ECBase* e) { Take(m_pParent, e); }
void CCAddGlissandoItem::SetGlissando(ECGlissando* e) { Take(m_pGlissando, e); }

CCsvAddGlissando::CCsvAddGlissando(CsvEventList& run) {
  auto* item = new CCAddGlissandoItem(run);
  item->SetGlissando(new ECGlissando);
  m_items.AddTail(item);
}

CCsvAddGlissando::~CCsvAddGlissando() {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) delete static_cast<CCAddGlissandoItem*>(m_items.GetNext(pos));
  m_items.RemoveAll();
}

// The returned item stays owned by m_items and is deleted with the command, so the caller must not
// delete it.
CCAddGlissandoItem* CCsvAddGlissando::AddGlissando(ECGlissando* glissando, CsvEventList& notes, ECBase* parent) {
  if (notes.IsEmpty()) return nullptr;
  auto* item = new CCAddGlissandoItem(glissando, notes.GetHead(), notes.GetTail(), parent);
  m_items.AddTail(item);
  return item;
}

int CCsvAddGlissando::ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run) {
  // Looks for two notated elements on one track, the second following the first; elements without
  // notation data are skipped. A failed pair returns 0 but still moves pos past its first element,
  // so the next call tries from the second. Only when Follows clears ok does pos stay unchanged.
  run.RemoveAll();
  if (list.GetCount() < 2 || !pos) return 0;
  ECBase* previous = nullptr;
  POSITION at = pos, after = pos;
  while (at) {
    ECBase* e = list.GetNext(at);
    if (!Notate(e)) continue;
    if (previous) {
      int ok = 0;
      const int follows = Follows(previous, e, &ok);
      if (!ok) return 0;
      if (e->GetTrack() != previous->GetTrack() || !follows) break;
    }
    run.AddTail(e);
    previous = e;
    after = at;
    if (run.GetCount() == 2) break;
  }
  pos = after;
  return run.GetCount() == 2 ? 1 : 0;
}

int CCsvAddGlissando::Process() {
  CCBase::Process();
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddGlissandoItem*>(m_items.GetNext(pos));
    ECGlissando* g = item->GetGlissando();
    if (!g || !item->GetHead() || !item->GetTail() || !item->GetParent()) continue;
    // The glissando gets its two notes, time and voice before it is added to the staff, so it is
    // complete when it enters the tree.
    g->AddChild(item->GetHead(), 1);
    g->AddChild(item->GetTail(), 1);
    g->SetTime(item->GetHead()->GetTime());
    g->SetVoiceTrack(item->GetHead()->GetVoiceTrack());
    item->GetParent()->AddChild(g, 1);
  }
  return 1;
}

void CCsvAddGlissando::Undo() {
  if (m_items.IsEmpty()) return;
  // Undo is a command of its own that removes the glissandos again. The reference taken around
  // Apply keeps that command alive until the Unref after it.
  auto* remove = new CCRemove;
  remove->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_items.GetHeadPosition(); pos;)
    if (ECGlissando* g = static_cast<CCAddGlissandoItem*>(m_items.GetNext(pos))->GetGlissando()) remove->Remove(g);
  remove->Ref();
  remove->Apply(m_pTarget);
  remove->Unref(1);
}
