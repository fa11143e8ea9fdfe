// Selection order, the shared parse helpers, and the tie commands.
#include <algorithm>
#include <vector>

#include "CCsvHelpers.h"
#include "grafton/CCsvCommands.h"
#include "grafton/CTie.h"
#include "grafton/KindCast.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"

IMPLEMENT_SERIAL(CCsvAddTie, CCBase, 0xFFFF)
IMPLEMENT_SERIAL(CCsvRemoveTie, CCBase, 0xFFFF)

void CollectByVoiceAndTrack(CsvEventList& selection, CsvEventList& out) {
  // The output is emptied before the selection is read, so the two must be different lists.
  out.RemoveAll();
  std::vector<ECBase*> order;
  for (POSITION pos = selection.GetHeadPosition(); pos;)
    if (ECBase* e = selection.GetNext(pos)) order.push_back(e);
  // Sorts by track, then by voice. The sort is stable, so notes of one voice keep their selection
  // order, which the run search relies on to compare neighbours. Track and voice pairs (2,1),
  // (1,2), (1,1) come out as (1,1), (1,2), (2,1).
  std::stable_sort(order.begin(), order.end(), [](ECBase* a, ECBase* b) {
    const int ta = a->GetTrack(), tb = b->GetTrack();
    if (ta != tb) return ta < tb;
    return a->GetVoice() < b->GetVoice();
  });
  for (ECBase* e : order) out.AddTail(e);
}

// Climbs from the element to its staff and takes the sequence from the staff's track data. The
// result is null if any step fails, and the callers in this code accept that.
CSequence* CsvEngineOf(ECBase* element) {
  ECBase* staff = element ? element->GetAncestor(55, -1) : nullptr;
  auto* track = staff ? dynamic_cast<DCsqTrack*>(staff->GetData(0, 0)) : nullptr;
  return track ? track->GetSequence() : nullptr;
}

namespace csv {

DCsvNotate* Notate(ECBase* e) { return e ? KindCast<DCsvNotate>(e->GetData(2, 0)) : nullptr; }

unsigned TickDuration(ECBase* e, int which) {
  DCsvNotate* d = Notate(e);
  return d ? d->GetTickDuration(which) : 0;
}

MCTime Sounding(unsigned ticks) {
  MCTime t;
  // Display ticks and measure times are both counted at a resolution of 256 here, so Follows can
  // add them without converting.
  t.SetTicks((LONG)ticks, 256);
  return ECNote::ScaleDuration(&t, 0);
}

int Follows(ECBase* previous, ECBase* next, int* ok) {
  ECBase* m1 = previous->GetAncestor(32, -1);
  ECBase* m2 = next->GetAncestor(32, -1);
  *ok = m1 && m2;
  if (!*ok) return 0;
  long long start1 = Notate(previous) ? Notate(previous)->GetTickStart(0) : 0;
  long long start2 = Notate(next) ? Notate(next)->GetTickStart(0) : 0;
  // Starts are relative to their measure, so different measures need their own times added. With
  // measures at 0 and 1024, a note at 768 lasting 256 and a next note at 0 give (1024 - 768) - 256
  // = 0, which follows.
  if (m1 != m2) {
    start1 += m1->GetTime()->GetTicks(256);
    start2 += m2->GetTime()->GetTicks(256);
  }
  // Negative when the notes overlap. For a first note at 0 lasting 256, a next start of 250 gives
  // -6 and counts as following, while 264 gives 8 and does not.
  const long long gap = (start2 - start1) - (long long)TickDuration(previous, 0);
  return gap > -8 && gap < 8;
}

void RemoveEngineData(ECBase* note, CSequence* engine) {
  // Without an engine only the note's own data slot is cleared.
  if (engine) {
    ACRemoveData remove(engine);
    remove.Apply(note);
  }
  note->RemoveData(0);
}

void NotifyEdits(CCBase* owner, std::vector<ECBase*> notes) {
  if (notes.empty() || !owner->GetTarget()) return;
  MCCommandList list;
  for (ECBase* note : notes) {
    auto* edit = new CCEdit;
    edit->EditEvent(note);
    edit->SetSynchronous(owner->IsSynchronous());
    // These edits exist only to announce the change, so they must not add undo steps of their own
    // beside the owner's.
    edit->SetCanUndo(0);
    list.AddTail(edit);
  }
  list.Apply(owner->GetTarget());
}

}  // namespace csv

using namespace csv;

namespace {

void Hold(ECBase*& field, ECBase* e) {
  // The new element is referenced before the old one is released, so assigning the element already
  // held cannot destroy it. Passing null just releases the field.
  if (e) e->Ref();
  if (field) field->Unref(1);
  field = e;
}

ECNote* AsNote(ECBase* e) { return dynamic_cast<ECNote*>(e); }

// The written-at-sounding ticks of a chain from its head to its tail.
unsigned ChainTicks(ECNote* head) {
  CTie tie;
  unsigned total = TickDuration(head, 0);
  CsvEventList* partners = tie.GetTiePartners(head, 0);
  for (POSITION pos = partners->GetHeadPosition(); pos;) total += TickDuration(partners->GetNext(pos), 0);
  return total;
}

// The ticks from one note along its chain up to and including another.
unsigned ChainTicks(ECNote* from, ECNote* to) {
  CTie tie;
  unsigned total = 0;
  ECNote* n = from;
  // The guard bounds the walk should the links form a loop. If the end note is never met, the sum
  // runs to the end of the chain. For A 256, B 128 and C 64, the sum from A to B is 384.
  for (int guard = 0; n && guard < 1 << 20; ++guard) {
    total += TickDuration(n, 0);
    if (n == to) break;
    n = tie.GetNext(n, 0);
  }
  return total;
}

// Each partner of the chain headed by head: duration zero, no engine data.
void SilencePartners(ECNote* head, CSequence* engine) {
  // The head is left untouched: it alone carries the sounding length and the engine data for the
  // whole chain.
  CTie tie;
  CsvEventList* partners = tie.GetTiePartners(head, 0);
  MCTime zero = MCTime::TimeZero();
  for (POSITION pos = partners->GetHeadPosition(); pos;) {
    ECBase* p = partners->GetNext(pos);
    p->SetDuration(&zero);
    RemoveEngineData(p, engine);
  }
}

}  // namespace

// --- CCAddTieItem

CCAddTieItem::CCAddTieItem() : m_headDuration(MCTime::TimeZero()) {}

CCAddTieItem::CCAddTieItem(CsvEventList& notes) : CCAddTieItem() {
  POSITION pos = notes.GetHeadPosition();
  if (!pos) return;
  SetHead(notes.GetNext(pos));
  while (pos) m_partners.AddTail(notes.GetNext(pos));
  // The new ties will hang under the staff of the first note.
  SetParent(m_pHead->GetAncestor(55, -1));
}

CCAddTieItem::CCAddTieItem(ECTie* tie, CsvEventList& notes, ECBase* parent) : CCAddTieItem() {
  if (notes.IsEmpty()) return;
  SetHead(notes.GetHead());
  // Only the first and last entries are used, so this constructor expects a pair. A single note
  // gives an item with a head and no partner.
  if (notes.GetCount() > 1) m_partners.AddTail(notes.GetTail());
  if (tie) m_ties.AddTail(tie);
  SetParent(parent);
}

CCAddTieItem::~CCAddTieItem() {
  m_partners.RemoveAll();
  m_ties.RemoveAll();
  Hold(m_pHead, nullptr);
  Hold(m_pParent, nullptr);
}

void CCAddTieItem::SetHead(ECBase* head) { Hold(m_pHead, head); }
void CCAddTieItem::SetParent(ECBase* parent) { Hold(m_pParent, parent); }
// Appends to the partners already held; nothing is replaced. SetTies does the same with the ties.
void CCAddTieItem::SetPartners(CsvEventList& notes) { m_partners.AddTail(&notes); }
void CCAddTieItem::SetTies(ECBase* tie) {
  if (tie) m_ties.AddTail(tie);
}
void CCAddTieItem::SetTies(CsvEventList& ties) { m_ties.AddTail(&ties); }

// --- CCsvAddTie

CCsvAddTie::CCsvAddTie(CsvEventList& run) {
  auto* item = new CCAddTieItem(run);
  // A run of n notes needs n - 1 ties, so three notes get two. They are empty until Process gives
  // them their notes.
  for (INT_PTR i = 1; i < run.GetCount(); ++i) item->SetTies(new ECTie);
  m_items.AddTail(item);
}

CCsvAddTie::~CCsvAddTie() {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) delete static_cast<CCAddTieItem*>(m_items.GetNext(pos));
  m_items.RemoveAll();
}

CCAddTieItem* CCsvAddTie::AddTie(ECTie* tie, CsvEventList& notes, ECBase* parent) {
  // The command owns the item and deletes it in its destructor; the returned pointer is only for
  // filling it in further.
  auto* item = new CCAddTieItem(tie, notes, parent);
  m_items.AddTail(item);
  return item;
}

int CCsvAddTie::ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run) {
  run.RemoveAll();
  // Collects the next run of adjoining notes with the same spelling and track, moving pos on for
  // the following call. A result of 0 does not mean the list is used up: for C, D, D the first
  // call finds only C and returns 0 with pos at the first D, and the second call returns the two
  // Ds.
  if (list.GetCount() < 2 || !pos) return 0;
  CTie tie;
  MCPitch pitch;
  ECBase* previous = nullptr;
  POSITION after = nullptr;  // the element after the run's last note
  POSITION at = pos;
  while (at) {
    POSITION here = at;
    ECBase* e = list.GetNext(at);
    DCsvNotate* data = Notate(e);
    ECNote* note = AsNote(e);
    // Elements that are not notes are passed over without ending the run.
    if (!data || !note) continue;
    const bool startsTie = tie.GetNext(note, 0) != nullptr;
    // A note already tied onward cannot open a run, as its next link is taken. It may still close
    // one, see the break below.
    if (startsTie && run.IsEmpty()) continue;
    if (!previous) {
      pitch = data->GetSpelling();
    } else {
      int ok = 0;
      const int follows = Follows(previous, e, &ok);
      if (!ok) return 0;  // a note outside a measure stops the search
      if (data->GetSpelling() != pitch || e->GetTrack() != previous->GetTrack() || !follows) {
        // The note that broke the run has not been used, so the next call must start with it and
        // not with the one after.
        after = here;
        break;
      }
    }
    run.AddTail(e);
    previous = e;
    after = at;
    // Its onward tie already exists, so the run ends here; Prepare counts the rest of that chain
    // into the total.
    if (startsTie) break;
  }
  pos = after;
  return run.GetCount() >= 2 ? 1 : 0;
}

int CCsvAddTie::Prepare() {
  CTie tie;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddTieItem*>(m_items.GetNext(pos));
    ECNote* head = AsNote(item->GetHead());
    if (!head) continue;
    // The sum uses display ticks because tied partners have a sounding duration of zero.
    unsigned total = 0;  // 32 bits: a long chain must not wrap
    // A head that already ends a tie brings in its whole earlier chain, since the result will
    // sound from that chain's first note.
    if (tie.FindTieParent(head, 1))
      total += ChainTicks(tie.GetHeadOfTie(head));
    else
      total += TickDuration(head, 0);
    CsvEventList& partners = item->GetPartners();
    for (POSITION p = partners.GetHeadPosition(); p;) {
      ECNote* partner = AsNote(partners.GetNext(p));
      if (!partner) continue;
      // A partner that starts a chain counts with all of it. A head of 256 joined to a partner of
      // 256 that is tied on to 128 gives 640.
      total += tie.GetNext(partner, 0) ? ChainTicks(partner) : TickDuration(partner, 0);
    }
    MCTime duration = Sounding(total);
    item->SetHeadDuration(&duration);
  }
  return 1;
}

int CCsvAddTie::Process() {
  CCBase::Process();
  CTie tie;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddTieItem*>(m_items.GetNext(pos));
    ECNote* head = AsNote(item->GetHead());
    if (!head) continue;
    CSequence* engine = CsvEngineOf(head);
    MCTime zero = MCTime::TimeZero();
    // The existing chain's head takes the combined length and everything after it, including this
    // item's head, falls silent. This happens before the new links go in, while the old chain can
    // still be walked on its own.
    if (tie.FindTieParent(head, 1)) {
      ECNote* chainHead = tie.GetHeadOfTie(head);
      chainHead->SetDuration(item->GetHeadDuration());
      SilencePartners(chainHead, engine);
    } else {
      head->SetDuration(item->GetHeadDuration());
    }
    CsvEventList& partners = item->GetPartners();
    for (POSITION p = partners.GetHeadPosition(); p;) {
      ECNote* partner = AsNote(partners.GetNext(p));
      if (!partner) continue;
      // The partner's own chain is silenced first, and the partner itself next, because
      // SilencePartners spares the note it is given.
      if (tie.GetNext(partner, 0)) SilencePartners(partner, engine);
      partner->SetDuration(&zero);
      RemoveEngineData(partner, engine);
    }
    // Link the neighbours through the item's ties, in order.
    ECBase* earlier = head;
    POSITION t = item->GetTies().GetHeadPosition();
    // Each tie joins two neighbours: for A, B, C the first gets A and B, the second B and C. One
    // tie is needed per partner, since the loop stops when either list runs out.
    for (POSITION p = partners.GetHeadPosition(); p && t;) {
      ECBase* later = partners.GetNext(p);
      ECBase* link = item->GetTies().GetNext(t);
      link->AddChild(earlier, 1);
      link->AddChild(later, 1);
      // The tie is placed at the time, voice and track of its earlier note before it joins the
      // parent.
      link->SetTime(earlier->GetTime());
      link->SetVoiceTrack(earlier->GetVoiceTrack());
      if (item->GetParent()) item->GetParent()->AddChild(link, 1);
      link->GetData(2, 1);
      earlier = later;
    }
  }
  return 1;
}

int CCsvAddTie::Finish() {
  CCBase::Finish();
  std::vector<ECBase*> heads;
  for (POSITION pos = m_items.GetHeadPosition(); pos;)
    if (ECBase* head = static_cast<CCAddTieItem*>(m_items.GetNext(pos))->GetHead()) heads.push_back(head);
  NotifyEdits(this, heads);
  return 1;
}

void CCsvAddTie::Undo() {
  if (m_items.IsEmpty()) return;
  MCCommandList list;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddTieItem*>(m_items.GetNext(pos));
    for (POSITION t = item->GetTies().GetHeadPosition(); t;) {
      auto* link = dynamic_cast<ECTie*>(item->GetTies().GetNext(t));
      // A tie without children has no notes to separate: it was never linked, or has been removed
      // since.
      if (!link || !link->GetChildren() || link->GetChildren()->IsEmpty()) continue;
      auto* remove = new CCsvRemoveTie(link);
      remove->SetSynchronous(IsSynchronous());
      list.AddTail(remove);
    }
  }
  if (!list.IsEmpty()) list.Apply(m_pTarget);
}

// --- CCRemoveTieItem

CCRemoveTieItem::CCRemoveTieItem(ECTie* tie) {
  if (!tie) return;
  CTie query;
  // Staff and both notes are read now, while the tie is still in the tree. Process empties the
  // tie, and Undo needs all three to link it again.
  Hold(m_pStaff, tie->GetAncestor(55, -1));
  SetTie(tie);
  Hold(m_pEarlier, query.FindNoteChild(tie, 1));
  SetLater(query.FindNoteChild(tie, 0));
}

CCRemoveTieItem::~CCRemoveTieItem() {
  Hold(m_pStaff, nullptr);
  Hold(m_pEarlier, nullptr);
  Hold(m_pLater, nullptr);
  if (m_pTie) m_pTie->Unref(1);
}

void CCRemoveTieItem::SetTie(ECTie* tie) {
  // Referenced before the old one is released, so setting the tie already held is harmless.
  if (tie) tie->Ref();
  if (m_pTie) m_pTie->Unref(1);
  m_pTie = tie;
}

void CCRemoveTieItem::SetLater(ECBase* note) { Hold(m_pLater, note); }

// --- CCsvRemoveTie

CCsvRemoveTie::CCsvRemoveTie(ECTie* tie) { RemoveTie(tie); }

CCsvRemoveTie::~CCsvRemoveTie() {
  for (POSITION pos = m_items.GetHeadPosition(); pos;) delete static_cast<CCRemoveTieItem*>(m_items.GetNext(pos));
  m_items.RemoveAll();
}

CCRemoveTieItem* CCsvRemoveTie::RemoveTie(ECTie* tie) {
  // A null tie still makes an item, but one without notes, and Process then refuses the whole
  // batch.
  auto* item = new CCRemoveTieItem(tie);
  m_items.AddTail(item);
  return item;
}

int CCsvRemoveTie::Process() {
  CCBase::Process();
  CTie query;
  // Every item is checked before anything changes, so a failing batch
  // leaves the document as it was.
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveTieItem*>(m_items.GetNext(pos));
    ECNote* a = AsNote(item->GetEarlier());
    if (!a || !item->GetLater() || !item->GetTie()) return 0;
    ECTie* link = item->GetTie();
    if (!link->GetChildren() || link->GetChildren()->IsEmpty()) {
      // The tie was replaced since the item was made: follow the tree.
      if (ECTie* now = query.FindTieParent(a, 0); now && now != link) item->SetTie(now);
      if (ECNote* next = query.GetNext(a, 0); next && next != item->GetLater()) item->SetLater(next);
    }
    ECNote* head = query.GetHeadOfTie(a);
    // The head's MIDI message is what the note after the cut will sound with, so a chain whose
    // head has none cannot be split.
    if (!head || !dynamic_cast<DCsqMidi*>(head->GetData(0, 0))) return 0;
  }
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveTieItem*>(m_items.GetNext(pos));
    ECNote* a = AsNote(item->GetEarlier());
    ECNote* b = AsNote(item->GetLater());
    // Looked up again and not carried over from the check, because an earlier cut in this loop may
    // have given the note a new head.
    ECNote* head = query.GetHeadOfTie(a);
    auto* midi = head ? dynamic_cast<DCsqMidi*>(head->GetData(0, 0)) : nullptr;
    if (!b || !midi) continue;  // met by the check above
    FCMidi message = midi->GetMidiData();
    // The chain's length is divided at the cut. For A 256, B 128, C 64 and D 64 cut between B and
    // C, A gets 256 + 128 = 384 and C gets 64 + 64 = 128.
    MCTime front = Sounding(head == a ? TickDuration(a, 0) : ChainTicks(head, a));
    head->SetDuration(&front);
    ECNote* tail = query.GetTailOfTie(b);
    MCTime back = Sounding(tail == b ? TickDuration(b, 0) : ChainTicks(b, tail));
    b->SetDuration(&back);
    // The later note was silent while tied and has no engine data, so it is added with a copy of
    // the head's message. A note that already has data keeps it.
    if (CSequence* engine = CsvEngineOf(b); engine && !b->GetData(0, 0))
      engine->GetMidiScoreMgr()->AddEventData(b, message);
    // Cut at once, so that a later item of the batch on the same chain
    // finds its own head.
    ECTie* link = item->GetTie();
    // The reference keeps the tie alive through both removals. Afterwards the item still holds the
    // emptied tie, which Undo hands to CCsvAddTie.
    link->Ref();
    link->RemoveFromParents();
    link->RemoveChildren(0);
    link->Unref(1);
  }
  return 1;
}

int CCsvRemoveTie::Finish() {
  CCBase::Finish();
  std::vector<ECBase*> notes;
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveTieItem*>(m_items.GetNext(pos));
    if (item->GetEarlier()) notes.push_back(item->GetEarlier());
    if (item->GetLater()) notes.push_back(item->GetLater());
  }
  NotifyEdits(this, notes);
  return 1;
}

void CCsvRemoveTie::Undo() {
  if (m_items.IsEmpty()) return;
  auto* add = new CCsvAddTie;
  add->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveTieItem*>(m_items.GetNext(pos));
    // The earlier note must go in first: the item made from this pair takes the first entry as
    // head and the last as partner.
    CsvEventList pair;
    if (item->GetEarlier()) pair.AddTail(item->GetEarlier());
    if (item->GetLater()) pair.AddTail(item->GetLater());
    add->AddTie(item->GetTie(), pair, item->GetStaff());
  }
  add->Ref();
  add->Apply(m_pTarget);
  add->Unref(1);
}

// --- CCsvConsolidateTies

IMPLEMENT_SERIAL(CCsvConsolidateTies, CCEditGraph, 0xFFFF)

int CCsvConsolidateTies::ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& chain) {
  chain.RemoveAll();
  if (list.GetCount() < 2 || !pos) return 0;
  // The position moves on by one element, whatever the outcome. A result of 1 with an empty chain
  // means that this element does not qualify but the search can go on, so callers must look at the
  // chain as well as the result.
  ECBase* e = list.GetNext(pos);
  if (!e) return 0;
  ECBase* measure = e->GetAncestor(32, 3);
  if (!measure) return 0;
  ECNote* note = AsNote(e);
  CTie tie;
  // Partners lose their engine data when they are tied, so asking for it together with an onward
  // tie picks out the head of a chain.
  if (!note || !e->GetData(0, 0) || !tie.GetNext(note, 0)) return 1;
  ECBase* tuplet = e->GetAncestor(66, 2);
  CsvEventList* partners = tie.GetTiePartners(note, 0);
  for (POSITION p = partners->GetHeadPosition(); p;) {
    ECBase* partner = partners->GetNext(p);
    ECBase* m = partner->GetAncestor(32, 3);
    // One note can replace the chain only within a single measure and the same tuplet, or outside
    // any tuplet throughout.
    if ((m && m != measure) || partner->GetAncestor(66, 2) != tuplet) return 1;
  }
  chain.AddTail(e);
  chain.AddTail(partners);
  return 1;
}

int CCsvConsolidateTies::Prepare() {
  if (!CCBase::Prepare()) return 0;
  // The old graph is collected anew on each run. The new graph is left alone, because a redo takes
  // its note from there.
  ClearItemList(m_oldGraph);
  CalculateNewGraph();
  return 1;
}

void CCsvConsolidateTies::CalculateNewGraph() {
  if (m_events.IsEmpty()) return;
  ECNote* head = AsNote(static_cast<ECBase*>(m_events.GetHead()));
  if (!head) return;
  // Emptying the event list may release the last reference to the head, so it is held until it is
  // back in the list.
  head->Ref();
  m_events.RemoveAll();
  CTie tie;
  // The list is rebuilt from the head, so it holds the chain as it stands now and not as it was
  // when selected.
  m_events.AddTail(head);
  m_events.AddTail(tie.GetTiePartners(head, 0));
  head->Unref(1);
  unsigned total = 0;
  for (POSITION pos = m_events.GetHeadPosition(); pos;)
    total += TickDuration(static_cast<ECBase*>(m_events.GetNext(pos)), 1);
  // Finds the largest power of two that fits the written total, then tests for it plain, with a
  // half added, or with a half and a quarter. A total of 384 is 256 + 128, one dot; 448 is 256 +
  // 128 + 64, two dots; 320 fits none of them.
  unsigned power = 1;
  while (power * 2 <= total) power *= 2;
  int dots = -1;
  if (total == power)
    dots = 0;
  else if (total == power + power / 2)
    dots = 1;
  else if (total == power + power / 2 + power / 4)
    dots = 2;
  if (total == 0 || dots < 0) return;  // no plain or dotted value: nothing changes
  // Beams over the chain are dissolved.
  std::vector<ECBase*> beams;
  for (POSITION pos = m_events.GetHeadPosition(); pos;)
    if (ECBase* beam = static_cast<ECBase*>(m_events.GetNext(pos))->GetAncestor(7, 3))
      if (std::find(beams.begin(), beams.end(), beam) == beams.end()) beams.push_back(beam);
  for (ECBase* beam : beams) m_oldGraph.AddTail(new CCEditGraphItem(beam));
  // The chain's ties, then its notes.
  for (ECNote* n = head; n;) {
    // The last note has no onward tie, which ends the walk; the test against the head below stops
    // a chain that loops back.
    ECTie* link = tie.FindTieParent(n, 0);
    if (!link) break;
    m_oldGraph.AddTail(new CCEditGraphItem(link));
    ECNote* next = tie.GetNext(n, 0);
    if (next == head) break;
    n = next;
  }
  for (POSITION pos = m_events.GetHeadPosition(); pos;)
    m_oldGraph.AddTail(new CCEditGraphItem(static_cast<ECBase*>(m_events.GetNext(pos))));
  ECNote* made = nullptr;
  if (!m_newGraph.IsEmpty()) {
    // A redo uses the note made the first time and not another copy. It is referenced before the
    // list is cleared, since the item there may hold the last reference.
    made = AsNote(static_cast<CCEditGraphItem*>(m_newGraph.GetHead())->GetEvent());
    if (made) made->Ref();
    ClearItemList(m_newGraph);
  } else {
    made = new ECNote(*head);
    made->Ref();
  }
  if (!made) return;
  MCTime length = Sounding(total);
  made->SetDuration(&length);
  if (auto* source = dynamic_cast<DCsqMidi*>(head->GetData(0, 0)))
    if (auto* data = dynamic_cast<DCsqMidi*>(made->GetData(0, 1))) data->GetMidiData() = source->GetMidiData();
  if (auto* from = dynamic_cast<DCsvNote*>(head->GetData(2, 0)))
    if (auto* to = dynamic_cast<DCsvNote*>(made->GetData(2, 1))) {
      *to = *from;
      // Must follow the copy above, which brings in the head's own tick duration. The field is 16
      // bits wide, so the total is capped at 65535 and cannot wrap.
      to->SetTickDuration((unsigned short)std::min(total, 65535u));
    }
  CsvEventList parents, children;
  for (POSITION pos = head->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = head->GetParents().GetNext(pos);
    // The beams (kind 7) are being dissolved, so the new note must not be attached to them.
    if (parent->GetEventId() != 60 && parent->GetEventId() != 7) parents.AddTail(parent);
  }
  if (CsvEventList* c = head->GetChildren())
    for (POSITION pos = c->GetHeadPosition(); pos;) {
      ECBase* child = c->GetNext(pos);
      // The head's dots belong to its old length. A dotted 192 tied to 64 makes a plain 256, which
      // must not inherit the dot.
      if (child->GetEventId() != 20) children.AddTail(child);
    }
  CsvEventList* kept = made->GetChildren();
  for (POSITION pos = kept ? kept->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = kept->GetNext(pos);
    if (child->GetEventId() == 20 && !children.Find(child)) children.AddTail(child);  // a redo's own dot
  }
  if (dots > 0 && !children.GetCount()) {
    auto* dot = new ECDot((BYTE)dots);
    children.AddTail(dot);
  } else if (dots > 0) {
    // A dot kept from an earlier run is already among the children; a second one is added only if
    // none is found.
    bool hasDot = false;
    for (POSITION pos = children.GetHeadPosition(); pos;)
      if (children.GetNext(pos)->GetEventId() == 20) hasDot = true;
    if (!hasDot) children.AddTail(new ECDot((BYTE)dots));
  }
  m_newGraph.AddTail(new CCEditGraphItem(made, parents, children));
  made->Unref(1);
}

int CCsvConsolidateTies::Finish() {
  CCBase::Finish();
  // The new graph is empty when the chain's total had no plain or dotted value, and the document
  // is then left as it is.
  if (m_newGraph.IsEmpty() || !m_pTarget) return 1;
  auto* edit = new CCEditGraph;
  edit->SetSynchronous(IsSynchronous());
  // The inner edit is not recorded, so the change does not gain a second undo step besides this
  // command's own.
  edit->SetCanUndo(0);
  edit->SetGraphItems(0, m_newGraph);
  edit->SetGraphItems(1, m_oldGraph);
  edit->Ref();
  edit->Apply(m_pTarget);
  edit->Unref(1);
  return 1;
}
