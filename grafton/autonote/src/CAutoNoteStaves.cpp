/*
 * Turns a command on the score or its layouts into orders for the notation and paginate passes
 * that follow. A preparation casts the command to the class it handles, compares the live objects
 * with the values the command carries, clears derived notation that no longer holds, marks
 * elements dirty, and leaves ranges and styles in m_notateInfo and areas in m_dirtyRect. Those
 * comparisons need the old values, so a preparation has to run before its command is processed.
 * Extra score changes pass through SetGroups, SetClefType or MoveStaffToVoiceZero into ApplyStep,
 * which asks Replaying whether to record or drop them.
 */
#include <algorithm>
#include <functional>
#include <vector>

#include "AutonoteIds.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/CAutoNote.h"
#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCSystem.h"
#include "interface/document/CCMergeStaves.h"
#include "interface/document/CCTranspose.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditGraph.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/commands/MCUndoItem.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/transfer/CCCopyTracks.h"

// Preparing staves added, copied, removed, grouped, merged and changed in
// kind, staff order and transposition, graph, data, time and duration edits,
// and layout changes.
//
// Whatever a preparation changes in the score beyond the command itself
// (second-hand clefs and keys, clef types, voices, the staff groups, the
// layouts' staff lists) goes in as a synchronous command that joins the undo
// step being recorded, so undo and redo carry it. While an undo or redo
// replays a step those commands are replayed by the step itself, and the
// preparation leaves them out.

namespace {

namespace an = autonote;

// Event ids compared with GetEventId or handed to finders and ClearEvents. They are used side by
// side with the ids of the autonote namespace: PrepareEditData switches over both sets at once, so
// two equal values used there would be duplicate case labels and would not compile.
enum : int {
  kStvAccidentalId = 1,
  kStvBeamId = 7,
  kStvBracId = 8,
  kStvChordSymbolId = 13,
  kStvClefId = 14,
  kStvConductorMeasureId = 16,
  kStvDotId = 20,
  kStvDynamicId = 21,
  kStvKeyId = 29,
  kStvLyricId = 30,
  kStvMirrorId = 35,
  kStvTempoId = 57,
};
// Kinds handed to ACDirty::AddDirtyType. The number given to an ACDirty constructor in this code
// is not below the number of kinds then added: 4 for the four in StvFullDirty, 10 for at most nine
// in PrepareEditTrack. Keep that relation when a kind is added.
enum : int {
  kStvTimeKind = 0,
  kStvChordKind = 1,
  kStvStemKind = 2,
  kStvBeamKind = 3,
  kStvValueKind = 4,
  kStvSpellingKind = 5,
  kStvMultivoiceKind = 6,
  kStvRestKind = 7,
  kStvFrameKind = 8,
  kStvPositionKind = 9,
  kStvCollisionKind = 10,
  kStvAssembleKind = 11,
  kStvDataKind = 12,
};
// Clef types used when a staff changes kind. Clefs of a staff that becomes a drum staff get 8, a
// clef that still has 8 when the staff becomes something else gets 5, and a clef newly made for
// the lower hand gets 3.
enum : unsigned char { kStvPercussionClef = 8, kStvBassClef = 3, kStvBassLowClef = 5 };

// The paginate styles every track operation sets, in this order.
void StvTrackStyles(CNotateInfo& info) {
  // One bit goes in per call. The bits 1, 4, 0x800, 0x2000 and 0x4000, which other preparations
  // set, are not part of this group, so a caller that needs one of them has to add it itself.
  for (unsigned short bits : {1024, 32, 64, 2, 4096, 256, 128, 16, 512}) info.SetPaginateStyle(bits);
}

// A change of the score made by a preparation, as a command of the undo
// step: Process makes it (again on redo), Undo takes it back. The two
// actions hold what they need themselves.
class CCNotationStep : public CCBase {
 public:
  // std::function needs callables that can be copied, while StvHeld cannot be. That is why the
  // lambdas passed in here capture their held elements through a shared_ptr.
  CCNotationStep(std::function<void()> make, std::function<void()> takeBack)
      : m_make(std::move(make)), m_takeBack(std::move(takeBack)) {}
  int GetCommandId() override { return 3099; }
  int Prepare() override { return 1; }
  // The change is made before the base class finishes its own processing, whose result is what the
  // caller gets.
  int Process() override {
    if (m_make) m_make();
    return CCBase::Process();
  }
  // Runs nothing but the stored action, so that action has to take back everything m_make did. An
  // empty action is accepted and leaves the score as it is.
  void Undo() override {
    if (m_takeBack) m_takeBack();
  }

 private:
  // Undo and redo may alternate any number of times, so the two actions must stay exact opposites.
  // Most write values captured when the step was built, which gives the same result on every run;
  // the layout step of PrepareAddTrack inserts and removes instead, and relies on strict
  // alternation.
  std::function<void()> m_make;
  std::function<void()> m_takeBack;
};

// A reference held by a step's actions for as long as the step lives.
struct StvHeld {
  // A null event is allowed and simply holds nothing; the lambdas that may get one test it, or
  // cast it with dynamic_cast, before use.
  explicit StvHeld(ECBase* e) : event(e) {
    if (event) event->Ref();
  }
  ~StvHeld() {
    if (event) event->Unref(1);
  }
  // A copy would call Unref a second time for a single Ref, so copying is ruled out and sharing
  // goes through shared_ptr.
  StvHeld(const StvHeld&) = delete;
  StvHeld& operator=(const StvHeld&) = delete;
  ECBase* event;
};

typedef std::vector<MCGroup::tag_group> StvTable;

// Copies entries that are not in use as well, so that writing the copy back restores each entry at
// its former index.
StvTable StvCopy(MCGroup::GroupTable& table) {
  StvTable out;
  for (INT_PTR i = 0; i < table.GetSize(); ++i) out.push_back(table[i]);
  return out;
}

// Replaces the whole table instead of patching it, so the result does not depend on what the table
// held before.
void StvWrite(MCGroup::GroupTable& table, const StvTable& words) {
  table.RemoveAll();
  for (const MCGroup::tag_group& word : words) table.Add(word);
}

// Both group tables of the conductor staff, as they stand.
struct StvGroups {
  StvTable primary;
  StvTable secondary;
  explicit StvGroups(MCGroup& group)
      : primary(StvCopy(group.GetPrimaryGroup())), secondary(StvCopy(group.GetSecondaryGroup())) {}
  void WriteTo(MCGroup& group) const {
    StvWrite(group.GetPrimaryGroup(), primary);
    StvWrite(group.GetSecondaryGroup(), secondary);
  }
  // Compares raw words index by index. The same groups in another order therefore count as a
  // change, which matters to PrepareOrderTracks, since it may do no more than sort entries.
  bool operator==(const StvGroups& other) const {
    auto same = [](const StvTable& a, const StvTable& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i)
        if (a[i].value != b[i].value) return false;
      return true;
    };
    return same(primary, other.primary) && same(secondary, other.secondary);
  }
};

// Every element of a staff whose voice/track word names voices 0 to 8, 14
// or 15: the elements that the voice-0 rule moves.
void StvVoiceMovers(ECBase* event, std::vector<ECBase*>& out) {
  // Walks the tree downwards and lists a parent before its children. Returning at a clef or key
  // also skips whatever hangs below it.
  if (!event) return;
  // Clefs and keys keep their hands' voices.
  const int id = event->GetEventId();
  if (id == kStvClefId || id == kStvKeyId) return;
  if (MCVoiceTrack* word = event->GetVoiceTrack()) {
    // Voice 0 is already where the rule wants it, so 1 to 8, 14 and 15 are collected while 9 to 13
    // stay untouched. An element without a voice/track word is passed over, but its children are
    // still visited.
    const unsigned voice = word->GetVoice();
    if ((voice <= 8 || voice == 14 || voice == 15) && voice != 0) out.push_back(event);
  }
  if (CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      // Each element once, from its first parent.
      if (child && !child->GetParents().IsEmpty() && child->GetParents().GetHead() == event) StvVoiceMovers(child, out);
    }
}

// The voice sits in the low four bits and the track above it, so only the low four are replaced:
// 0x0053, track 5 and voice 3, becomes 0x0050 for voice 0. The change is made on a copy that is
// then handed to the element.
void StvSetVoice(ECBase* event, unsigned voice) {
  MCVoiceTrack* word = event->GetVoiceTrack();
  if (!word) return;
  MCVoiceTrack changed = *word;
  changed.SetValue((WORD)((word->GetValue() & 0xFFF0) | (voice & 0x0F)));
  event->SetVoiceTrack(&changed);
}

// 2047 stands for "no track" and is what callers test for. It comes back for a null event, for a
// missing word and for a word with its top bit set; otherwise the bits above the voice are the
// track, so 0x0053 gives 5.
int StvTrackOf(ECBase* event) {
  MCVoiceTrack* word = event ? event->GetVoiceTrack() : nullptr;
  if (!word) return 2047;
  return (word->GetValue() & 0x8000) ? 2047 : (word->GetValue() >> 4);
}

// Moves the pointers of an untyped list into the typed list that the stem and ruler calls take.
// Order and duplicates are kept, and the source list is left as it was.
void StvAppend(CTypedPtrList<MCEventList, ECBase*>& out, MCEventList& in) {
  for (POSITION pos = in.GetHeadPosition(); pos;) out.AddTail(static_cast<ECBase*>(in.GetNext(pos)));
}

ECBase* StvAncestor(ECBase* event, int id) { return event ? event->GetAncestor(id, -1) : nullptr; }

// The fonts of two layouts differ; a missing string on either side counts.
int StvFontDiffers(MCLayout* a, MCLayout* b, BYTE kind) {
  const CString* x = a ? a->GetFontString(kind) : nullptr;
  const CString* y = b ? b->GetFontString(kind) : nullptr;
  if (!x || !y) return 1;
  return *x != *y;
}

// Besides the columns and rows this covers orientation and paper size, so a switch from portrait
// to landscape counts even when the tiles are equal.
int StvTilesDiffer(MCLayout* a, MCLayout* b) {
  MCLayout::TILES& x = a->GetTileArrangment();
  MCLayout::TILES& y = b->GetTileArrangment();
  return x.nColumns != y.nColumns || x.nRows != y.nRows ||
         (WORD)a->GetPageOrientation() != (WORD)b->GetPageOrientation() ||
         (WORD)a->GetPaperSize() != (WORD)b->GetPaperSize();
}

// The layout manager of a conductor staff's display data, looked up when a
// step runs: the display data may have gone with the view since.
MCLayoutMgr* StvLayouts(ECBase* staff0) {
  auto* data = staff0 ? dynamic_cast<DCsvConductorStaff*>(staff0->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr() : nullptr;
}

// These are static members, shared by every measure and staff display, so the layout passed last
// decides for all. The measure number setting becomes 0 when numbers are hidden, 2 when
// GetMeasureNumPos is nonzero and 1 otherwise; the option is 0 for the first system only, else the
// measure count.
void StvRefreshStatics(MCLayout* layout) {
  if (!layout) return;
  DCsvConductorMeasure::s_nMeasureNum = !layout->GetDisplayMeasureNum() ? 0 : layout->GetMeasureNumPos() ? 2 : 1;
  DCsvConductorMeasure::s_nMeasureNumOpt = layout->GetFirstSystemOnly() ? 0 : layout->GetMeasureCount();
  DCsvStaff::s_staffColor = (COLORREF)layout->GetStaffColor();
}

// Used where a change affects the size of everything drawn, such as the staff size or font kind 0:
// frames, positions, assembly and collisions are marked over the whole performance.
void StvFullDirty(ECPerformance* performance) {
  if (!performance) return;
  ACDirty dirty(4);
  for (int kind : {kStvFrameKind, kStvPositionKind, kStvAssembleKind, kStvCollisionKind}) dirty.AddDirtyType(kind);
  dirty.Apply(performance);
}

// Lets SetGroups take a plain function pointer plus a data pointer while callers write lambdas. F
// has to be the exact type of the lambda behind f, which STV_GROUPS ensures with decltype. The
// lambda lives on the caller's stack, which is enough because SetGroups calls it before returning.
// The macro is variadic so that commas inside a lambda do not split its arguments.
template <class F>
void StvCall(MCGroup& group, void* f) {
  (*static_cast<F*>(f))(group);
}

}  // namespace

// Passes a lambda as the group change.
#define STV_GROUPS(outer, staff0, ...)                           \
  do {                                                           \
    auto stvFn = __VA_ARGS__;                                    \
    SetGroups(outer, staff0, &StvCall<decltype(stvFn)>, &stvFn); \
  } while (0)

// ---------------------------------------------------------------------------
// Changes that join the undo step.

int CAutoNote::Replaying() {
  // A replay is recognised by notify mode being on while undo mode is off. With both on a new undo
  // step is being recorded, and with both off there is nothing to replay; either way the answer is
  // 0, as it is without a performance.
  if (!m_pPerformance) return 0;
  MCCommandMgr& mgr = m_pPerformance->GetCommandMgr();
  return !mgr.GetUndoMode() && mgr.GetNotifyMode();
}

// Takes over the step in every case, so a caller must not use its pointer afterwards. With first
// set, the step goes ahead of the outer command in the batch being prepared; without it, or when
// no batch is being prepared, it goes to ApplyAfter.
void CAutoNote::ApplyStep(CCBase* outer, CCBase* step, int first) {
  if (!step) return;
  if (Replaying() || !m_pPerformance) {
    // A step that is not wanted is still taken and given up once, so that the object its caller
    // created with new is released.
    step->Ref();
    step->Unref(1);
    return;
  }
  if (!first || !m_pPreparingBatch) {
    ApplyAfter(outer, step);
    return;
  }
  // Ahead of the command: processed before it, so a redo replays it before
  // the command's own notation, as the first run did.
  step->SetSynchronous(1);
  // The step is initialised by hand because it enters the batch directly and does not pass through
  // ApplyAfter. If the outer command is not found in the batch, the step goes to the head, which
  // still puts it before everything there.
  MCCommandMgr::InitCommand(step, m_pPerformance);
  POSITION at = m_pPreparingBatch->Find(outer);
  if (at)
    m_pPreparingBatch->InsertBefore(at, step);
  else
    m_pPreparingBatch->AddHead(step);
}

// The change is written as an operation on a live MCGroup, so it is tried on the real tables, the
// result is copied, and the old tables are put back. The step then writes the result when it is
// processed. A step stores both tables whole, so if one preparation makes two of them, the one
// processed last decides.
void CAutoNote::SetGroups(CCBase* outer, ECConductorStaff* staff0, void (*change)(MCGroup&, void*), void* data) {
  if (!staff0) return;
  const StvGroups before(staff0->GetGroup());
  change(staff0->GetGroup(), data);
  const StvGroups after(staff0->GetGroup());
  // Has to come before the early return: on a replay the trial change must leave no trace, because
  // the replayed step writes the tables itself.
  before.WriteTo(staff0->GetGroup());
  if (before == after || Replaying()) return;
  auto held = std::make_shared<StvHeld>(staff0);
  ApplyStep(outer, new CCNotationStep(
                       [held, after]() { after.WriteTo(static_cast<ECConductorStaff*>(held->event)->GetGroup()); },
                       [held, before]() { before.WriteTo(static_cast<ECConductorStaff*>(held->event)->GetGroup()); }));
}

// Collects first and changes afterwards, so the walk over the tree is finished before any word is
// altered. A staff with nothing to move gets no step.
void CAutoNote::MoveStaffToVoiceZero(CCBase* outer, ECStaff* staff) {
  if (!staff) return;
  std::vector<ECBase*> movers;
  StvVoiceMovers(staff, movers);
  if (movers.empty()) return;
  // The lower voices a replayed step leaves were given by the notation,
  // which no command records: they go at once.
  if (Replaying()) {
    for (ECBase* e : movers) StvSetVoice(e, 0);
    return;
  }
  // Undo needs the full old word of each element, since voices differ: 0x0023 and 0x0021 both
  // become 0x0020, and only the stored words can tell them apart again. Each element is held, so
  // it outlives a removal from the score while the step exists.
  auto held = std::make_shared<std::vector<std::pair<std::shared_ptr<StvHeld>, WORD>>>();
  for (ECBase* e : movers) held->push_back({std::make_shared<StvHeld>(e), e->GetVoiceTrack()->GetValue()});
  ApplyStep(outer, new CCNotationStep(
                       [held]() {
                         for (auto& entry : *held) StvSetVoice(entry.first->event, 0);
                       },
                       [held]() {
                         for (auto& entry : *held) {
                           MCVoiceTrack word;
                           word.SetValue(entry.second);
                           entry.first->event->SetVoiceTrack(&word);
                         }
                       }));
}

// The order of the tests matters. Without a performance moves are free; an undo item being
// replayed, or the edit that KeepVoiceMoves is applying, forbids them even for new elements. After
// that a new element or a recorded undo step allows the move, and what remains depends on
// m_notatingRecord.
bool CAutoNote::MayMoveVoice(ECBase* element) {
  if (!m_pPerformance) return true;
  if (MCUndoItem::IsReplaying() || m_keepingMoves) return false;
  if (IsNewElement(element) || m_pPerformance->GetCommandMgr().GetUndoMode()) return true;
  return !m_notatingRecord;
}

// The moves were already made on the elements directly. For notes that existed before, this takes
// them back and makes them again through a CCEdit, so that undo knows the old voice. New elements,
// other kinds of element and runs without undo mode keep the move as made.
void CAutoNote::KeepVoiceMoves() {
  std::vector<ANMultivoice::VoiceMove> moves = m_multivoice.TakeVoiceMoves();
  if (moves.empty()) return;
  const bool keep = m_pPerformance && m_pPerformance->GetCommandMgr().GetUndoMode();
  auto kept = [&](ECBase* e) { return keep && e->GetEventId() == an::kNoteId && !IsNewElement(e); };
  // Back to the first voice of a note moved twice, on to the last.
  for (auto m = moves.rbegin(); m != moves.rend(); ++m)
    if (kept(m->element)) {
      MCVoiceTrack word;
      word.SetValue(m->before);
      m->element->SetVoiceTrack(&word);
    }
  CCEdit* edit = nullptr;
  for (const ANMultivoice::VoiceMove& m : moves) {
    if (kept(m.element)) {
      if (!edit) edit = new CCEdit;
      MCVoiceTrack word;
      word.SetValue(m.after);
      edit->EditEvent(m.element)->GetNewEvent()->SetVoiceTrack(&word);
    }
    // Done for kept and dropped moves alike, because each entry taken from m_multivoice comes with
    // a reference to give back. It must follow the use of the element above.
    m.element->Unref(1);
  }
  if (!edit) return;
  edit->SetSynchronous(1);
  // Holds the edit across Apply, so that it still exists when the flag is restored, and releases
  // it below.
  edit->Ref();
  const bool outer = m_keepingMoves;
  // While this is set MayMoveVoice refuses, so the edit being applied cannot set off further voice
  // moves. The former value is restored afterwards, which keeps nested calls right.
  m_keepingMoves = true;
  edit->Apply(m_pPerformance);
  m_keepingMoves = outer;
  edit->Unref(1);
}

// Nothing is recorded when the clef already has the type, which lets PrepareEditTrack call this
// for any clef of a staff without leaving empty steps in the undo.
void CAutoNote::SetClefType(CCBase* outer, ECClef* clef, unsigned char type) {
  if (!clef || clef->GetClefType() == type || Replaying()) return;
  auto held = std::make_shared<StvHeld>(clef);
  const unsigned char old = clef->GetClefType();
  // The conductor staff is held as well, since its caches are rebuilt after the type changes in
  // either direction; otherwise lookups through them could still answer with the old clef. Without
  // a conductor the held pointer is null and the rebuild is skipped.
  auto staff0 = std::make_shared<StvHeld>(m_pConductor ? m_pConductor->GetTrack(1, 0, 0) : nullptr);
  auto rebuild = [staff0]() {
    if (auto* staff = dynamic_cast<ECConductorStaff*>(staff0->event)) staff->RebuildStaffCaches();
  };
  ApplyStep(outer, new CCNotationStep(
                       [held, type, rebuild]() {
                         static_cast<ECClef*>(held->event)->SetClefType(type);
                         rebuild();
                       },
                       [held, old, rebuild]() {
                         static_cast<ECClef*>(held->event)->SetClefType(old);
                         rebuild();
                       }));
}

// ---------------------------------------------------------------------------
// Tracks and staves.

int CAutoNote::PrepareAddTrack(CCBase* command) {
  auto* add = dynamic_cast<CCAddTrack*>(command);
  if (!add) return 1;
  // The recording, copy, merge and transpose flags take precedence. PrepareCopyTracks depends on
  // this: it sets the copy flag and then calls this method, which must not mark the same operation
  // as a plain addition.
  if (!m_notateInfo.IsRealTimeRecording() && !m_notateInfo.IsCopyTrack() && !m_notateInfo.IsMergeTrack() &&
      !m_notateInfo.IsTransposeTrack())
    m_notateInfo.SetAddTrack(1);
  int staves = 0;
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    // The command's list can hold other items; they are passed over, and a command without a
    // single staff leaves before the layouts and the last page are touched.
    if (!item || !item->GetChild() || item->GetChild()->GetEventId() != an::kStaffId) continue;
    ++staves;
    m_notateInfo.SetNotateRange(4);
    m_notateInfo.SetRange(1);
    StvTrackStyles(m_notateInfo);
    m_notateInfo.SetPaginateRange(15);
    ClearReturningRests(command, item->GetChild());
  }
  if (!staves) return 1;
  ECConductorStaff* staff0 = m_pConductor ? dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0)) : nullptr;
  // Staff numbers start at 1, and a position outside the present staves means "at the end". With
  // three staves, 0 and 9 both become 4, which is index 3 in the layouts, where counting starts at
  // 0.
  int position = add->GetInsertPosition();
  const int count = staff0 ? staff0->GetMaxStaffNumber() : 0;
  if (position < 1 || position > count) position = count + 1;
  // Each staff the command inserts takes its place in every layout: as a
  // step of the undo, whose undo takes them out again.
  if (GetLayoutMgr() && !Replaying()) {
    const int index = position - 1;
    const int n = (int)items.GetCount();
    auto held = std::make_shared<StvHeld>(staff0);
    ApplyStep(command, new CCNotationStep(
                           [held, index, n]() {
                             if (MCLayoutMgr* mgr = StvLayouts(held->event)) mgr->AddStaff(index, n);
                           },
                           [held, index, n]() {
                             // The inserted entries go one at a time from the same index, since
                             // the next one slides into the gap: for index 3 and two staves, the
                             // second call removes what stood at 4.
                             if (MCLayoutMgr* mgr = StvLayouts(held->event))
                               for (int i = 0; i < n; ++i) mgr->RemoveStaff(index);
                           }));
  }
  UpdateLastPage();
  DirtyTitleTextEvents(staff0);
  return 1;
}

// A staff that comes back (the redo of its addition) still holds the rests
// notated into its measures while it was out, when its contents were taken
// away; they go, and the rest pass fills the measures anew.
void CAutoNote::ClearReturningRests(CCBase* command, ECBase* staff) {
  // Looks at direct children alone, so a staff that arrives without measures costs nothing and
  // returns early.
  EventList measures;
  if (CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;)
      if (ECBase* child = children->GetNext(pos); child->GetEventId() == an::kMeasureId) measures.AddTail(child);
  if (measures.IsEmpty()) return;
  MCTime zero = MCTime::TimeZero();
  MCTime end = MCTime::TimeMax();
  // Clearing comes before the dirty mark: the rest pass then finds the measures empty and due for
  // new rests.
  ClearRestsInRange(command, measures, zero, end, 14);
  ACDirty dirty(1);
  dirty.AddDirtyType(kStvRestKind);
  dirty.SetDepth(0);
  dirty.Apply(&measures, 1);
}

int CAutoNote::PrepareCopyTracks(CCBase* command) {
  // Must be set before the call below, which reads it to decide whether to set the add flag.
  m_notateInfo.SetCopyTrack(1);
  return PrepareAddTrack(command);
}

int CAutoNote::PrepareRemoveTrack(CCBase* command) {
  auto* remove = dynamic_cast<CCRemove*>(command);
  if (!remove) return 1;
  ECConductorStaff* staff0 = m_pConductor ? dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0)) : nullptr;
  MCPtrList& items = remove->GetRemoveList();
  // The layouts lose the staves from the highest number down, so the
  // numbers of the others still hold.
  std::vector<int> numbers;
  // The staff numbers are read from the conductor staff, so this has to happen while the staves
  // are still in the score. A staff that is not found, or a missing conductor staff, gives a
  // number below 1 and leaves the layouts alone, though the notate ranges are set all the same.
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveItem*>(items.GetNext(pos));
    auto* staff = item ? dynamic_cast<ECStaff*>(item->GetChild()) : nullptr;
    if (!staff || staff->GetEventId() != an::kStaffId) continue;
    m_notateInfo.SetNotateRange(7);
    m_notateInfo.SetRange(1);
    m_notateInfo.SetMeasureStart(MCTime::TimeZero());
    m_notateInfo.SetMeasureEnd(MCTime::TimeMax());
    StvTrackStyles(m_notateInfo);
    m_notateInfo.SetPaginateRange(15);
    const int n = staff0 ? staff0->GetStaffNumber(staff) : -1;
    if (n < 1) continue;
    numbers.push_back(n);
    m_notateInfo.RemoveTrack(n);
  }
  // Sorting through reverse iterators gives descending order. To remove staves 2 and 4, indexes 3
  // and then 1 go. Upwards, removing index 1 first would slide staff 4 to index 2, and index 3
  // would then hit staff 5.
  std::sort(numbers.rbegin(), numbers.rend());
  // Removing staves is no step of any undo; an undo that takes added staves
  // out again is carried by the step that added them.
  if (MCLayoutMgr* mgr = GetLayoutMgr())
    if (!Replaying())
      for (int n : numbers) mgr->RemoveStaff(n - 1);
  UpdateLastPage();
  return 1;
}

int CAutoNote::PrepareGroupStaves(CCBase*) {
  // Changes no group itself; it asks for the brackets to be laid out again over the whole score,
  // with the same four settings that PrepareRemoveGroup uses.
  m_notateInfo.SetNotateRange(7);
  m_notateInfo.SetRange(1);
  m_notateInfo.SetPaginateStyle(16);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

int CAutoNote::PrepareRemoveGroup(CCBase* command, ECBase* bracket, ECBase*) {
  auto* brac = dynamic_cast<ECBrac*>(bracket);
  ECConductorStaff* staff0 = m_pConductor ? dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0)) : nullptr;
  // If the element is not a bracket, or there is no conductor staff, the group tables stay as they
  // are, but the layout request below is still made.
  if (brac && staff0) {
    const int id = brac->GetGroupID();
    STV_GROUPS(command, staff0, [id](MCGroup& group) { group.RemoveGroup(id); });
  }
  m_notateInfo.SetNotateRange(7);
  m_notateInfo.SetRange(1);
  m_notateInfo.SetPaginateStyle(16);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

int CAutoNote::PrepareMergeStaves(CCBase* command) {
  auto* merge = dynamic_cast<CCMergeStaves*>(command);
  ECBase* output = merge ? merge->GetOutputStaff() : nullptr;
  if (!output || !m_pConductor) return 1;
  // The staff's own word is asked first, and the conductor is searched when that word names no
  // track.
  const int track =
      StvTrackOf(output) == 2047 ? m_pConductor->GetTrackNumber(1, dynamic_cast<ECTrack*>(output)) : StvTrackOf(output);
  EventList measures;
  MCTime zero = MCTime::TimeZero();
  MCTime end = MCTime::TimeMax();
  m_pConductor->GetMeasures(track, zero, end, measures);
  // Rests made for the output staff alone would be wrong once other voices join it, so they are
  // cleared over the whole length and the rest pass is asked to fill the measures again.
  ClearRestsInRange(command, measures, zero, end, 14);
  ACDirty dirty(1);
  dirty.AddDirtyType(kStvRestKind);
  dirty.SetDepth(0);
  dirty.Apply(&measures, 1);
  m_notateInfo.SetMergeTrack(1);
  m_notateInfo.SetNotateRange(5);
  return 1;
}

int CAutoNote::PrepareEditTrack(CCBase* edit, ECBase* liveEvent, ECBase* changedEvent) {
  // liveEvent is the staff in the score, still with its old type, and changedEvent carries the new
  // values. A change that leaves the type alone ends here, as does a staff without a track number
  // of at least 1.
  auto* live = dynamic_cast<ECStaff*>(liveEvent);
  auto* changed = dynamic_cast<ECStaff*>(changedEvent);
  if (!live || !changed || !m_pConductor) return 1;
  const int oldType = live->GetStaffType();
  const int newType = changed->GetStaffType();
  if (oldType == newType) return 1;
  const int track = m_pConductor->GetTrackNumber(1, dynamic_cast<ECTrack*>(liveEvent));
  if (track < 1) return 1;
  const MCTime zero = MCTime::TimeZero();
  const MCTime max = MCTime::TimeMax();
  // Grand and drum staves differ from the rest in hands, clefs, voices or spelling. A change
  // between two other types keeps all of that, so the short branch below is enough: marks above
  // and below the staff, and the track over its full length.
  auto special = [](int type) { return type == an::kGrandStaff || type == an::kDrumStaff; };

  if (!special(oldType) && !special(newType)) {
    DirtyAboveAndBelowStaffEvents(live, zero, max);
    m_notateInfo.AddTrack(track, zero, max, zero, max);
    return 1;
  }
  EventList measures;
  MCTime from = zero;
  MCTime to = max;
  m_pConductor->GetMeasures(track, from, to, measures);
  ACDirty dirty(10);

  // Courtesy clefs and keys at the systems' starts go; they are drawn again.
  {
    ACFindEvents mirrors;
    mirrors.AddEvtType(kStvMirrorId);
    mirrors.SetDepth(2);
    mirrors.Apply(live);
    for (POSITION pos = mirrors.GetEvents().GetHeadPosition(); pos;) {
      auto* mirror = dynamic_cast<ECMirror*>(mirrors.GetEvents().GetNext(pos));
      ECBase* shown = mirror ? mirror->GetMirrorEvent() : nullptr;
      // Discarding goes through the edit command, so the mirrors leave together with the change of
      // type. Mirrors of anything but clefs and keys stay.
      if (shown && (shown->GetEventId() == kStvClefId || shown->GetEventId() == kStvKeyId)) edit->Discard(mirror);
    }
  }

  // The second hand's clefs and keys.
  ACFindEvents signs;
  signs.AddEvtType(kStvClefId);
  signs.AddEvtType(kStvKeyId);
  signs.SetDepth(2);
  signs.Apply(live);
  // The loop works on its own list because it adds and removes clefs and keys of the very staff
  // that was searched.
  EventList found;
  found.AddTail(&signs.GetEvents());
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    ECBase* e = found.GetNext(pos);
    MCTime time = *e->GetTime();
    if (auto* clef = dynamic_cast<ECClef*>(e)) {
      if (newType == an::kGrandStaff) {
        // A lower clef is made just where none is in force for the lower hand at that time, so
        // clefs that are already there are not doubled.
        if (clef->GetHand() == an::kUpper && !live->GetClefAtTime(time, an::kLower)) {
          auto* measure = dynamic_cast<ECMeasure*>(StvAncestor(clef, an::kMeasureId));
          if (measure && !Replaying()) {
            auto* lower = new ECClef(kStvBassClef);
            lower->SetHand(an::kLower);
            MCVoiceTrack word;
            // Track bits come from the upper clef's word, or from the track number when it has
            // none: track 3 gives 0x0030. The lower hand's voice is then put into the low four
            // bits, which the mask or the shift has left free.
            word.SetValue((WORD)((clef->GetVoiceTrack() ? clef->GetVoiceTrack()->GetValue() & 0xFFF0 : track << 4) |
                                 an::kLowerVoice));
            lower->SetVoiceTrack(&word);
            lower->SetTime(&time);
            lower->GetData(2, 1);
            // The new clef's own reference goes with it into the tree.
            auto* add = new CCAddClef(lower, measure);
            // Goes ahead of the staff edit, so that the lower hand has its clef by the time the
            // staff becomes a grand staff, on the first run and on redo.
            ApplyStep(edit, add, 1);
          }
        }
        if (clef->GetClefType() == kStvPercussionClef) SetClefType(edit, clef, kStvBassLowClef);
      } else {
        // The new type has a single hand. Lower clefs are removed; an upper clef becomes
        // percussion on a drum staff, and one that was percussion goes back to a bass low clef on
        // other types. An upper clef of some other type stays when the new staff is no drum staff.
        if (clef->GetHand() == an::kLower) {
          if (!Replaying()) ApplyStep(edit, new CCRemoveClef(clef));
        } else if (newType == an::kDrumStaff) {
          SetClefType(edit, clef, kStvPercussionClef);
        } else if (clef->GetClefType() == kStvPercussionClef) {
          SetClefType(edit, clef, kStvBassLowClef);
        }
      }
    } else if (auto* key = dynamic_cast<ECKey*>(e)) {
      if (newType == an::kGrandStaff) {
        // Same rule as for clefs, with one difference: the lower key is a copy of the upper one,
        // so both hands start with the same signature, and then hand, voice and time are set anew.
        if (key->GetHand() == an::kUpper && !live->GetKeyAtTime(time, an::kLower)) {
          auto* measure = dynamic_cast<ECMeasure*>(key->GetParents().IsEmpty() ? nullptr : key->GetParents().GetHead());
          if (measure && !Replaying()) {
            auto* lower = new ECKey(*key);
            lower->SetHand(an::kLower);
            MCVoiceTrack word;
            word.SetValue((WORD)((key->GetVoiceTrack() ? key->GetVoiceTrack()->GetValue() & 0xFFF0 : track << 4) |
                                 an::kLowerVoice));
            lower->SetVoiceTrack(&word);
            lower->SetTime(&time);
            auto* add = new CCAddKey(lower, measure);
            ApplyStep(edit, add, 1);
          }
        }
      } else if (key->GetHand() == an::kLower && !Replaying()) {
        ApplyStep(edit, new CCRemoveKey(key));
      }
    }
  }

  // Everything the passes made for the staff goes.
  for (int id : {(int)kStvBeamId, (int)an::kRestId, (int)an::kChordId, (int)an::kTupletId, (int)kStvDotId})
    ClearEvents(edit, measures, id, 14, 0);
  // Ties, beams, rests, chords, tuplets and dots all rest on the old division into hands and
  // voices. They have to go before the measures are marked dirty, so that the passes build them
  // from the notes alone.
  ClearTiesInRange(edit, measures, from, to, 14, 0);
  for (POSITION pos = measures.GetHeadPosition(); pos;)
    if (auto* data = dynamic_cast<DCsvMeasure*>(measures.GetNext(pos)->GetData(2, 0)))
      data->GetVoiceTable().RemoveAll();
  for (int kind : {kStvBeamKind, kStvStemKind, kStvChordKind, kStvRestKind, kStvValueKind, kStvTimeKind, kStvFrameKind,
                   kStvMultivoiceKind})
    dirty.AddDirtyType(kind);
  // True as soon as the old or the new type is a drum staff, since notes are then spelled
  // differently. Grand to drum sets both this and repage; grand to an ordinary staff sets just
  // repage; drum to an ordinary staff just this.
  const bool respell = (oldType == an::kGrandStaff && newType == an::kDrumStaff) || oldType == an::kDrumStaff ||
                       newType == an::kDrumStaff;
  const bool repage = oldType == an::kGrandStaff || newType == an::kGrandStaff;
  if (oldType == an::kDrumStaff && newType == an::kGrandStaff) m_multivoice.SetGuessVoice(0);
  if (respell) {
    ClearEvents(edit, measures, kStvAccidentalId, 14, 0);
    dirty.AddDirtyType(kStvSpellingKind);
    // Without two hands or ordinary spelling the old voices mean nothing, so the voice pass starts
    // from voice 0. The branch for a former grand staff tests respell so as not to do this twice.
    MoveStaffToVoiceZero(edit, live);
  }
  if (repage)
    if (MCLayoutMgr* mgr = GetLayoutMgr()) {
      mgr->SetUpdatePages(1);
      mgr->SetUpdateLyricBlocks(1);
    }
  dirty.Apply(&measures, 1);

  ECConductorStaff* staff0 = dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0));
  if (newType == an::kGrandStaff) {
    // A grand staff gets a group of its own that covers this one staff; track is passed as both
    // first and last, and id starts at -1 because GroupTracks takes it by reference.
    m_multivoice.SetGuessVoice(0);
    STV_GROUPS(edit, staff0, [track](MCGroup& group) {
      int id = -1;
      group.GroupTracks(track, track, 1, id);
    });
    // Both passes must divide the hands at the same pitch, or one could put a note in the upper
    // hand and the other in the lower.
    m_multivoice.SetSplit(m_splitPitch);
    m_timeCorrect.SetSplit(m_splitPitch);
  } else if (oldType == an::kGrandStaff) {
    m_multivoice.SetSingleMultivoice(1);
    if (!respell) MoveStaffToVoiceZero(edit, live);
    // The brace the staff had alone goes, with its group; undo brings both
    // back.
    ECBase* first = m_pConductor->GetMeasure(0, 1);
    // Brackets are looked for among the children of the first measure of the conductor staff. One
    // counts as this staff's brace if it is not primary and its group begins and ends at this
    // track, so a bracket over several staves survives.
    CTypedPtrList<MCEventList, ECBase*>* children = first ? first->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos && staff0;) {
      auto* brac = dynamic_cast<ECBrac*>(children->GetNext(pos));
      if (!brac || brac->GetPrimary()) continue;
      int f = 0, l = 0, kind = 0;
      if (!staff0->GetGroup().GetGroupInfo(brac->GetGroupID(), f, l, kind) || f != track || l != track) continue;
      PrepareRemoveGroup(nullptr, brac, nullptr);
      if (!Replaying()) ApplyStep(edit, new CCRemove(brac));
      // Leaving at once also keeps the loop from walking on through a child list that the removal
      // may have changed.
      break;
    }
    // The group itself, whether or not a brace element stands for it.
    STV_GROUPS(edit, staff0, [track](MCGroup& group) {
      for (MCGroup::GroupTable* table : {&group.GetPrimaryGroup(), &group.GetSecondaryGroup()})
        for (INT_PTR i = 0; i < table->GetSize(); ++i) {
          MCGroup::tag_group& g = (*table)[i];
          if (g.IsInUse() && g.GetFirst() == track && g.GetLast() == track) {
            // RemoveGroup may alter the table being walked, so the lambda returns right after it.
            // At most one entry goes per call.
            group.RemoveGroup(g.GetId());
            return;
          }
        }
    });
  }
  // Reached for grand and drum changes alone. The whole track is notated and paginated again,
  // since hands, staves and signs may all have moved.
  m_notateInfo.SetRange(1);
  StvTrackStyles(m_notateInfo);
  m_notateInfo.SetPaginateRange(15);
  m_notateInfo.SetNotateRange(5);
  m_notateInfo.AddTrack(track, zero, max, zero, max);
  return 1;
}

// ---------------------------------------------------------------------------
// Staff order and transposition.

int CAutoNote::PrepareOrderTracks(CCBase* command) {
  auto* order = dynamic_cast<CCOrderTracks*>(command);
  if (!order || !m_pConductor) return 1;
  m_notateInfo.SetRange(1);
  m_notateInfo.SetPaginateStyle(0x20);
  m_notateInfo.SetPaginateStyle(0x10);
  m_notateInfo.SetPaginateRange(15);
  ECConductorStaff* staff0 = dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0));
  const int count = staff0 ? staff0->GetMaxStaffNumber() : 0;
  // Staves the command does not list keep their numbers.
  std::vector<int> newNumber(count + 1, 0);
  // The layouts take the new places counted from 0. With three staves and staff 3 moved to the
  // top, newNumber holds 2, 3, 1 for staves 1 to 3 and this array holds 1, 2, 0.
  CUIntArray array;
  for (int i = 0; i < count; ++i) {
    const int n = order->GetNewTrackNum(i + 1);
    newNumber[i + 1] = n >= 1 && n <= count ? n : i + 1;
    array.Add((UINT)(newNumber[i + 1] - 1));
  }
  if (MCLayoutMgr* mgr = GetLayoutMgr()) {
    mgr->SetUpdatePages(1);
    mgr->SetUpdateLyricBlocks(1);
    // Both sets of layouts are reordered, selected or not, so that a later switch does not show
    // the staves in the old order.
    for (auto* layouts : {&mgr->GetLayouts(), &mgr->GetTrackLayouts()})
      for (INT_PTR i = 0; i < layouts->GetSize(); ++i) (*layouts)[i].OrderStaves(array);
  }
  ECBase* first = m_pConductor->GetMeasure(0, 1);
  if (!first) return 0;
  ACFindEvents find;
  find.AddEvtType(kStvBracId);
  find.Apply(first);
  // With no bracket in the first measure there is no visible group to carry along, and the tables
  // are left alone.
  if (find.GetEvents().IsEmpty() || !staff0) return 1;
  // A group whose staves stay neighbours, in their order, goes to their new
  // numbers with its id and bracket kind, as does every staff's own entry;
  // a group whose staves part is dissolved.
  STV_GROUPS(command, staff0, [&](MCGroup& group) {
    // Ids are gathered first and removed in a loop of their own, because removing while walking
    // the tables would shift entries under the index.
    std::vector<int> broken;
    for (MCGroup::GroupTable* table : {&group.GetPrimaryGroup(), &group.GetSecondaryGroup()})
      for (INT_PTR i = 0; i < table->GetSize(); ++i) {
        const MCGroup::tag_group& g = (*table)[i];
        if (!g.IsInUse() || g.GetFirst() == g.GetLast()) continue;
        int ok = g.GetFirst() >= 1 && g.GetLast() <= count && g.GetFirst() < g.GetLast();
        // Neighbours must stay neighbours, one step up each time. With new numbers 2, 3, 1 the
        // group of staves 1 and 2 passes, since 3 is 2 + 1, while the group of staves 2 and 3
        // breaks, since 1 is not 3 + 1.
        for (int n = g.GetFirst(); ok && n < g.GetLast(); ++n) ok = newNumber[n + 1] == newNumber[n] + 1;
        if (!ok) broken.push_back(g.GetId());
      }
    for (int id : broken) group.RemoveGroup(id);
    for (MCGroup::GroupTable* table : {&group.GetPrimaryGroup(), &group.GetSecondaryGroup()}) {
      std::vector<MCGroup::tag_group> used;
      for (INT_PTR i = 0; i < table->GetSize(); ++i) {
        MCGroup::tag_group g = (*table)[i];
        // Entries not in use are dropped here, so the rebuilt table is compact. Entries with
        // numbers outside the present staves are kept as they are.
        if (!g.IsInUse()) continue;
        if (g.GetFirst() >= 1 && g.GetLast() <= count) {
          const int moved = newNumber[g.GetFirst()];
          // The last number is set before the first because it is computed from the old first. For
          // staves 1 to 2 moving to 2, last becomes 2 + 2 - 1 = 3; had first been set already, the
          // result would be 2 + 2 - 2 = 2.
          g.SetLast(moved + g.GetLast() - g.GetFirst());
          g.SetFirst(moved);
        }
        used.push_back(g);
      }
      // In staff order, an enclosing entry before those inside it.
      std::stable_sort(used.begin(), used.end(), [](const MCGroup::tag_group& a, const MCGroup::tag_group& b) {
        return a.GetFirst() != b.GetFirst() ? a.GetFirst() < b.GetFirst() : a.GetLast() > b.GetLast();
      });
      table->RemoveAll();
      for (MCGroup::tag_group& g : used) table->Add(g);
    }
  });
  return 1;
}

int CAutoNote::PrepareTranspose(CCBase* command) {
  auto* transpose = dynamic_cast<CCTranspose*>(command);
  if (!transpose || !m_pConductor) return 1;
  const int amount = transpose->GetTransposeAmount();
  MCPitchUtils::INTERVAL interval;
  // Without a named quality the interval is derived from the amount: it is the one between pitch 0
  // and the size of the amount, held to at most 127. An amount of -3 thus gives the interval from
  // 0 to 3, and SetDescending below supplies the direction.
  if (transpose->GetTransposeQuality() == -1) {
    MCPitch from, to;
    from.SetPitch(0, 0, 1);
    to.SetPitch((BYTE)std::min(127, std::abs(amount)), -1, 1);
    MCPitchUtils utils;
    interval = utils.UnorderedInterval(from, to);
  } else {
    interval =
        MCPitchUtils::INTERVAL(transpose->GetTransposeQuality() & 0x0F, transpose->GetTransposeQuantity() & 0x7FF, 0);
  }
  // The sign of the amount decides the direction in both branches, as neither of them keeps it.
  interval.SetDescending(amount < 0);
  m_spell.SetTransposeInterval(interval);
  m_notateInfo.SetTransposeTrack(1);

  // The loop closes a measure when the next event leaves it, so these three carry the open run:
  // its track, with 2047 for none, its measure, and whether a note, measure or staff has turned up
  // so far.
  int currentTrack = 2047;
  ECBase* currentMeasure = nullptr;
  int notesSeen = 0;
  // For chord symbols: sets the time range to be notated again but clears no accidentals and marks
  // nothing dirty, unlike measureVariant.
  auto record = [this](ECBase* measure) {
    MCTime s, e;
    GetRangeForMeasures(measure, s, e);
    m_notateInfo.SetTimeStart(s);
    m_notateInfo.SetTimeEnd(e);
    m_notateInfo.SetMeasureStart(s);
    m_notateInfo.SetMeasureEnd(e);
  };
  auto measureVariant = [this, transpose](ECBase* measure) {
    MCTime s, e;
    GetRangeForMeasures(measure, s, e);
    _PrepareTranspose(transpose, measure, s, e);
  };
  CTypedPtrList<MCEventList, ECBase*>* events = transpose->GetTransposeEvents();
  for (POSITION pos = events ? events->GetHeadPosition() : nullptr; pos;) {
    ECBase* e = events->GetNext(pos);
    if (!e) continue;
    const int id = e->GetEventId();
    if (id == an::kStaffId) {
      // A whole staff is handled at once through the variant that takes a list of measures, and
      // any open run is dropped.
      notesSeen = 1;
      EventList measures;
      MCTime s = MCTime::TimeZero();
      MCTime end = MCTime::TimeMax();
      m_pConductor->GetMeasures(m_pConductor->GetTrackNumber(1, dynamic_cast<ECTrack*>(e)), s, end, measures);
      _PrepareTranspose(transpose, measures, s, end);
      currentTrack = 2047;
      currentMeasure = nullptr;
    } else if (id == an::kMeasureId) {
      notesSeen = 1;
      measureVariant(e);
      currentTrack = 2047;
    } else if (id == an::kNoteId || id == kStvChordSymbolId) {
      const bool note = id == an::kNoteId;
      if (note) notesSeen = 1;
      ECBase* measure = StvAncestor(e, an::kMeasureId);
      auto close = [&](ECBase* m) {
        if (!m) return;
        if (note)
          measureVariant(m);
        else
          record(m);
      };
      const int track = StvTrackOf(e);
      // Events of one measure cause a single call. For three notes of one track, two in measure 1
      // and one in measure 2, the third closes measure 1 and the code after the loop closes
      // measure 2.
      if (currentTrack == 2047) {
        currentTrack = track;
      } else if (track != currentTrack) {
        close(currentMeasure);
        currentTrack = track;
        // Setting the measure here makes the next test find it equal, so the run just closed is
        // not closed a second time.
        currentMeasure = measure;
      }
      if (currentMeasure && measure != currentMeasure) {
        close(currentMeasure);
        currentTrack = track;
      }
      currentMeasure = measure;
    }
  }
  // The last run has no following event to close it, so it is closed here.
  if (currentTrack != 2047 && currentMeasure) {
    if (notesSeen)
      measureVariant(currentMeasure);
    else
      record(currentMeasure);
  }
  return 1;
}

void CAutoNote::TransposeDirty(CCBase* command, EventList& list) {
  // Accidentals belong to the old pitches; with them gone the spelling pass decides afresh which
  // ones are needed. Spelling gets an ACDirty of its own because it is applied with depth 0, while
  // the other kinds keep the default depth.
  ClearEvents(command, list, kStvAccidentalId, 14, 0);
  ACDirty dirty(5);
  for (int kind : {kStvChordKind, kStvStemKind, kStvBeamKind, kStvRestKind, kStvPositionKind}) dirty.AddDirtyType(kind);
  dirty.Apply(&list, 1);
  ACDirty spelling(1);
  spelling.AddDirtyType(kStvSpellingKind);
  spelling.SetDepth(0);
  spelling.Apply(&list, 1);
}

// Variant for the measures of a whole staff. It also sets the notate range and asks for range 1,
// where the single-measure variant below leaves the notate range alone and asks for 16.
int CAutoNote::_PrepareTranspose(CCBase* command, EventList& measures, MCTime& start, MCTime& end) {
  TransposeDirty(command, measures);
  m_notateInfo.SetNotateRange(1);
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureStart(start);
  m_notateInfo.SetMeasureEnd(end);
  m_notateInfo.SetRange(1);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

int CAutoNote::_PrepareTranspose(CCBase* command, ECBase* measure, MCTime& start, MCTime& end) {
  // An event without a measure above it arrives here as null and is left out without stopping the
  // transposition.
  if (!measure) return 1;
  EventList one;
  one.AddTail(measure);
  TransposeDirty(command, one);
  m_notateInfo.SetTimeStart(start);
  m_notateInfo.SetTimeEnd(end);
  m_notateInfo.SetMeasureStart(start);
  m_notateInfo.SetMeasureEnd(end);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// ---------------------------------------------------------------------------
// Graph, data, time and duration edits.

int CAutoNote::PrepareEditGraph(CCBase* command) {
  auto* graph = dynamic_cast<CCEditGraph*>(command);
  if (!graph || !m_pConductor) return 1;
  // The one command id treated as a tie edit. Other graph edits are handled by the kind of event,
  // mainly beams.
  const int ties = command->GetCommandId() == 3000;
  // Argument 1 gives the items that go and 0 those that come. The old ones are handled first, so
  // that their drawn areas are noted before the new notation is set up.
  MCPtrList& oldItems = graph->GetGraphItems(1);
  MCPtrList& newItems = graph->GetGraphItems(0);
  // A negative depth leaves the default of ACDirty in place; the tie branches use that, the beam
  // branches pass 0.
  auto stemDirty = [](MCEventList& list, int depth) {
    ACDirty dirty(1);
    dirty.AddDirtyType(kStvStemKind);
    if (depth >= 0) dirty.SetDepth(depth);
    dirty.Apply(&list, 1);
  };
  auto createData = [this](ECBase* e) {
    ACCreateData create;
    create.CreateAll(1);
    create.SetStaffParent(m_pConductor);
    create.SetResolution(GetResolution());
    create.Apply(e);
    m_dirtyRect.AddEvent(e);
  };
  // The value 2047 is filtered out here, so Staff is not asked for a track that does not exist,
  // and callers skip the stem pass on null.
  auto staffOf = [this](ECBase* e) -> ECStaff* {
    const int track = StvTrackOf(e);
    return track == 2047 ? nullptr : Staff(track);
  };
  for (POSITION pos = oldItems.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditGraphItem*>(oldItems.GetNext(pos));
    ECBase* e = item ? item->GetEvent() : nullptr;
    if (!e) continue;
    AddRectsToDirtyList(e, 1);
    if (ties) {
      stemDirty(item->GetChildren(), -1);
      m_dirtyRect.DirtyBeam(e, nullptr, nullptr, 1);
      m_dirtyRect.DirtyChord(e, nullptr, nullptr, 1);
      continue;
    }
    if (e->GetEventId() == kStvBeamId) {
      EventList children;
      StvAppend(children, item->GetChildren());
      stemDirty(children, 0);
      if (ECStaff* staff = staffOf(e)) m_stem.DoSelection(staff, children);
      ACUpdateRuler ruler;
      ruler.SetStaffParent(m_pConductor);
      ruler.SetRemove(1);
      ruler.SetDepth(0);
      ruler.Apply(&children, 1);
      for (POSITION at = children.GetHeadPosition(); at;) {
        ECBase* c = children.GetNext(at);
        if (c->GetEventId() == an::kNoteId || c->GetEventId() == an::kChordId)
          if (auto* data = dynamic_cast<DCsvNote*>(c->GetData(2, 0))) data->SetFlag(1);
      }
      m_dirtyRect.AddEvents(&children);
      EventList measures;
      measures.AddTail(&ruler.GetReRulerMeasures());
      // Several notes of a beam usually share a measure, so the ruler's list can name it more than
      // once; each is to be redrawn once.
      static_cast<MCEventList&>(measures).RemoveDuplicates();
      m_dirtyRect.AddMeasures(&measures);
    } else if (e->GetEventId() == an::kNoteId) {
      m_dirtyRect.DirtyBeam(e, nullptr, nullptr, 1);
    }
  }
  for (POSITION pos = newItems.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditGraphItem*>(newItems.GetNext(pos));
    ECBase* e = item ? item->GetEvent() : nullptr;
    if (!e) continue;
    // Comes before the rest of the loop body, which reads the element's display data and would
    // otherwise skip a new element that has none yet.
    createData(e);
    if (ties) {
      // Computed once from the element and then given to every chord above it, so a chord shows
      // the same value as its note. It stays 0 if the element has no notation data.
      unsigned short value = 0;
      if (auto* data = dynamic_cast<DCsvNotate*>(e->GetData(2, 0))) {
        data->SetDirty(1);
        value = (unsigned short)data->GetTickDuration(1);
        m_note.SetValue(data, value, 0);
      }
      for (POSITION at = item->GetParents().GetHeadPosition(); at;) {
        auto* parent = static_cast<ECBase*>(item->GetParents().GetNext(at));
        if (!parent) continue;
        if (parent->GetEventId() == an::kChordId) {
          if (auto* data = dynamic_cast<DCsvNotate*>(parent->GetData(2, 0))) {
            data->SetDirty(1);
            m_note.SetValue(data, value, 1);
          }
          ACDirty dirty(2);
          dirty.AddDirtyType(kStvStemKind);
          dirty.AddDirtyType(kStvDataKind);
          dirty.Apply(parent);
          if (ECBase* measure = StvAncestor(parent, an::kMeasureId)) {
            // The measure gets a stem mark as well as the chord, so that the stem pass does not
            // pass over the chord's measure.
            ACDirty stems(1);
            stems.AddDirtyType(kStvStemKind);
            stems.SetDepth(0);
            stems.Apply(measure);
          }
        } else if (parent->GetEventId() == an::kMeasureId) {
          ACDirty stems(1);
          stems.AddDirtyType(kStvStemKind);
          stems.SetDepth(0);
          stems.Apply(parent);
        }
      }
      stemDirty(item->GetChildren(), -1);
      m_dirtyRect.DirtyBeam(e, nullptr, nullptr, 1);
      m_dirtyRect.DirtyChord(e, nullptr, nullptr, 1);
      continue;
    }
    if (e->GetEventId() != kStvBeamId) continue;
    if (auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 0))) {
      data->SetDirty(1);
      data->SetPositionDirty(1);
      data->SetStemDirty(1);
    }
    EventList children;
    StvAppend(children, item->GetChildren());
    stemDirty(children, 0);
    for (POSITION at = children.GetHeadPosition(); at;) {
      ECBase* c = children.GetNext(at);
      const int id = c->GetEventId();
      if (id != an::kChordId && id != an::kNoteId && id != an::kGraceNoteId && id != an::kRestId) continue;
      if (auto* data = dynamic_cast<DCsvNotate*>(c->GetData(2, 0))) {
        // Overrides set on a note would keep its stem from following the new beam. They are
        // cleared before DoSelection, which computes the stems of the beamed notes together.
        data->SetStemLengthOverride(0);
        data->SetStemDirectionOverride(0);
        data->SetStemSideOverride(0);
      }
    }
    if (ECStaff* staff = staffOf(e)) m_stem.DoSelection(staff, children);
    ACUpdateRuler ruler;
    ruler.SetStaffParent(m_pConductor);
    ruler.SetRemove(1);
    ruler.SetDepth(0);
    ruler.Apply(&children, 1);
    m_dirtyRect.AddEvents(&children);
  }
  return 1;
}

int CAutoNote::ProcessEditGraph(CCBase* command) {
  auto* graph = dynamic_cast<CCEditGraph*>(command);
  if (!graph) return 0;
  EventList list;
  ECStaff* staff = nullptr;
  int looked = 0;
  MCPtrList& items = graph->GetGraphItems(0);
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditGraphItem*>(items.GetNext(pos));
    ECBase* e = item ? item->GetEvent() : nullptr;
    if (!e) continue;
    // A note inside a chord has no stem of its own, so its chord goes on the list in its place. A
    // note without a chord parent, or a chord edited directly, goes on the list itself.
    int inChord = 0;
    for (POSITION at = e->GetParents().GetHeadPosition(); at;) {
      ECBase* parent = e->GetParents().GetNext(at);
      if (!parent || parent->GetEventId() != an::kChordId) continue;
      inChord = 1;
      ACDirty dirty(1);
      dirty.AddDirtyType(kStvStemKind);
      dirty.Apply(parent);
      list.AddTail(parent);
    }
    // The staff of the first usable item serves for the whole command. If that item lies under no
    // staff, the method gives up with 0 before any stem is computed.
    if (!looked) {
      looked = 1;
      staff = dynamic_cast<ECStaff*>(StvAncestor(e, an::kStaffId));
      if (!staff) return 0;
    }
    if (e->GetEventId() == an::kChordId || (e->GetEventId() == an::kNoteId && !inChord)) list.AddTail(e);
  }
  if (staff) m_stem.DoSelection(staff, list);
  return 1;
}

int CAutoNote::PrepareEditData(CCBase* command) {
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit) return 1;
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    // The list stores untyped pointers, so the cast goes first to the common item class and then,
    // checked, to the data item; other kinds of edit item give null and are skipped.
    auto* item = dynamic_cast<CCEditDataItem*>(static_cast<CCEditItem*>(items.GetNext(pos)));
    DCBase* live = item ? item->GetData() : nullptr;
    if (!live) continue;
    DCBase* changed = item->GetNewData();
    ECBase* owner = live->GetOwner();
    // The owner of the data decides which preparation runs. Data without an owner gives -1, which
    // no case matches, and lands in the default with the plain data edit.
    switch (owner ? owner->GetEventId() : -1) {
      case kStvAccidentalId: PrepareEditAccidentalData(command, item, live, changed); break;
      case kStvBeamId: PrepareEditBeamData(command, item, live, changed); break;
      case kStvConductorMeasureId: PrepareEditConductorMeasureData(command, item, live, changed); break;
      case an::kGraceNoteId: PrepareEditGraceNoteData(command, item, live, changed); break;
      case kStvLyricId: PrepareEditLyricData(command, item, live, changed); break;
      case an::kMeterId: PrepareEditMeterData(command, item, live, changed); break;
      case an::kNoteId: PrepareEditNoteData(command, item, live, changed); break;
      default: EditBaseData(command, item, live, changed); break;
    }
  }
  return 1;
}

// Joins the span a note leaves with the span it enters when both lie in the same voice and track
// and touch. Old 0 to 4 and moved 2 to 6 become 0 to 6 in old; a moved span from 8 to 10 stays
// apart. Starting exactly at 4 counts as touching.
void CAutoNote::CombineRanges(VoiceTrackRanges& old, VoiceTrackRanges& moved) {
  for (INT_PTR n = 0; n < moved.GetSize(); ++n) {
    VOICETRACKRANGE& b = moved[n];
    if (b.start == MCTime::TimeNull() || b.end == MCTime::TimeNull()) continue;
    for (INT_PTR o = 0; o < old.GetSize(); ++o) {
      VOICETRACKRANGE& a = old[o];
      if (!(a.voiceTrack == b.voiceTrack)) continue;
      // The first old range of the word decides; apart, both stay.
      if (a.end < b.start || a.start > b.end) break;
      if (b.start < a.start) a.start = b.start;
      if (b.end > a.end) a.end = b.end;
      // Marks the moved range as used up, with the same null times that the test at the top of the
      // loop skips, so the shared stretch is not prepared twice.
      b.start = MCTime::TimeNull();
      b.end = MCTime::TimeNull();
      break;
    }
  }
}

// Callers run this last, so that beams put on the command's discard list earlier in the
// preparation are included.
void CAutoNote::DirtyDiscardedBeams(CCBase* command) {
  MCEventList* discards = command->GetDiscardList();
  if (!discards) return;
  ACDirty dirty(1);
  dirty.AddDirtyType(kStvValueKind);
  dirty.ClipNone();
  for (POSITION pos = discards->GetHeadPosition(); pos;) {
    auto* e = static_cast<ECBase*>(discards->GetNext(pos));
    if (e && e->GetEventId() == kStvBeamId) dirty.Apply(e);
  }
}

// A moved mark's display is carried by its anchor head.
void CAutoNote::DirtyMovedMark(ECBase* e) {
  ECBase* shown = e;
  const int id = e->GetEventId();
  // A dynamic or tempo point that is not an anchor head has its display changed through the head,
  // searched in its anchor list. If no head is found, no data is changed and only the area of the
  // event itself is noted.
  if (id == kStvDynamicId || id == kStvTempoId)
    if (auto* point = dynamic_cast<ECEnvPoint*>(e))
      if (!point->IsAnchorHead()) {
        EventList anchors;
        point->GetAnchorList(anchors);
        shown = nullptr;
        for (POSITION pos = anchors.GetHeadPosition(); pos && !shown;) {
          auto* head = dynamic_cast<ECEnvPoint*>(anchors.GetNext(pos));
          if (head && head->IsAnchorHead()) shown = head;
        }
      }
  if (auto* data = shown ? dynamic_cast<DCsvBase*>(shown->GetData(2, 0)) : nullptr) {
    CRect frame;
    // The frame is read before the position is marked dirty, so the area added below is where the
    // mark stood until now.
    data->GetVirtualFrame(SelectedLayout(), &frame, 1, 0, 0);
    data->SetPositionDirty(1);
    data->SetFrameDirty(1);
    m_dirtyRect.AddRect(frame.left, frame.top, frame.right, frame.bottom);
  }
  m_dirtyRect.AddEvent(e);
}

int CAutoNote::PrepareEditTime(CCBase* command) {
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit) return 1;
  ACUpdateRuler ruler;
  ruler.SetStaffParent(m_pConductor);
  ruler.SetRemove(1);
  ruler.SetDepth(0);
  VoiceTrackRanges old, moved;
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CCEditTimeItem*>(static_cast<CCEditItem*>(items.GetNext(pos)));
    ECBase* e = item ? item->GetEvent() : nullptr;
    if (!e || !e->GetTime()) continue;
    MCTime time = item->GetNewTime();
    // An item that does not change the time costs no work; the comparison holds only as long as
    // the command has not been processed.
    if (*e->GetTime() == time) continue;
    switch (e->GetEventId()) {
      case kStvClefId: PrepareEditClef(command, e, e); break;
      case an::kNoteId:
        ruler.Apply(e);
        // The same note is collected twice: with null for the time it has now, and with the new
        // time for the place it will take. Both stretches need new notation, one because it loses
        // the note and one because it gains it.
        CollectVoiceTrackRange(e, old, 1, nullptr, nullptr);
        CollectVoiceTrackRange(e, moved, 1, &time, nullptr);
        break;
      // The tuplet's own move needs no marking here; the notes within the edit bring their ranges
      // with them.
      case an::kTupletId: break;
      default: DirtyMovedMark(e); break;
    }
  }
  if (old.GetSize()) {
    // Joining has to come first, so that overlapping stretches are not cleared once for the old
    // place and again for the new.
    CombineRanges(old, moved);
    PrepareRemoveCollectedNotes(command, old);
    PrepareRemoveCollectedNotes(command, moved);
  }
  EventList measures;
  measures.AddTail(&ruler.GetReRulerMeasures());
  static_cast<MCEventList&>(measures).RemoveDuplicates();
  if (!measures.IsEmpty()) m_dirtyRect.AddMeasures(&measures);
  DirtyDiscardedBeams(command);
  return 1;
}

int CAutoNote::PrepareEditDuration(CCBase* command) {
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit) return 1;
  VoiceTrackRanges old, changed;
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CCEditDurItem*>(static_cast<CCEditItem*>(items.GetNext(pos)));
    ECBase* e = item ? item->GetEvent() : nullptr;
    if (!e || !e->GetDuration()) continue;
    // Works like PrepareEditTime with the length in place of the time. A note keeps its start, so
    // the two ranges share their beginning; they are not joined, and each is prepared on its own.
    MCTime length = item->GetNewDuration();
    if (*e->GetDuration() == length) continue;
    m_dirtyRect.AddEvent(e);
    if (e->GetEventId() == an::kNoteId) {
      CollectVoiceTrackRange(e, old, 1, nullptr, nullptr);
      CollectVoiceTrackRange(e, changed, 1, nullptr, &length);
    } else if (auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 0))) {
      data->SetPositionDirty(1);
      data->SetFrameDirty(1);
    }
  }
  if (old.GetSize()) PrepareRemoveCollectedNotes(command, old);
  if (changed.GetSize()) PrepareRemoveCollectedNotes(command, changed);
  DirtyDiscardedBeams(command);
  return 1;
}

// ---------------------------------------------------------------------------
// Layout changes.

void CAutoNote::AfterLayoutSwitch(MCLayout* before, MCLayout* after) {
  if (!after) return;
  StvRefreshStatics(after);
  // With nothing selected before, the new layout is compared with itself, so no setting differs;
  // just a missing font string still counts as a difference.
  if (!before) before = after;
  if ((BYTE)before->GetStaffSize() != (BYTE)after->GetStaffSize()) {
    StvFullDirty(m_pPerformance);
    m_notateInfo.SetPaginateStyle(0x4000);
  }
  if (StvTilesDiffer(before, after)) m_notateInfo.SetPaginateStyle(0x2000);
  if (before->GetMeasureOffset() != after->GetMeasureOffset()) m_notateInfo.SetUpdateNumbers(1);
  m_notateInfo.SetMeasureStart(MCTime::TimeZero());
  m_notateInfo.SetMeasureEnd(MCTime::TimeMax());
  for (BYTE k = 0; k <= 5; ++k) {
    if (!StvFontDiffers(before, after, k)) continue;
    // Font kind 0 affects everything that is drawn, so the whole performance is marked and the
    // pages and lyric blocks are built again. The other kinds mark just that font, with additions
    // for 2, the lyrics, and 5, the numbers.
    if (k == 0) {
      StvFullDirty(m_pPerformance);
      m_notateInfo.SetPaginateStyle(0x4000);
      m_notateInfo.SetPaginateStyle(0x800);
      after->SetUpdatePages(1);
      after->SetUpdateLyricBlocks(1);
      continue;
    }
    after->DirtyFont(k, 1);
    m_notateInfo.SetPaginateStyle(0x800);
    if (k == 2) DirtyLyricEvents(nullptr, MCTime::TimeZero(), MCTime::TimeMax());
    if (k == 5) m_notateInfo.SetUpdateNumbers(1);
  }
}

int CAutoNote::PrepareChangeLayout(CCBase* command) {
  auto* edit = dynamic_cast<CCsvEditLayout*>(command);
  MCLayoutMgr* mgr = GetLayoutMgr();
  if (!edit || !mgr || !m_pConductor) return 1;
  ECConductorStaff* staff0 = dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0));
  const int count = staff0 ? staff0->GetMaxStaffNumber() : 0;
  const MCTime zero = MCTime::TimeZero();
  const MCTime max = MCTime::TimeMax();
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditLayoutItem*>(items.GetNext(pos));
    if (!item) continue;
    const int kind = item->GetType();
    if (kind == 0 || kind == 1) {
      m_notateInfo.SetRange(1);
      const BYTE mode = item->GetNewLayoutMode();
      const BYTE index = item->GetNewLayout();
      // Both values at 255 mean that no layout is switched and the list of visible staves changes
      // instead.
      if (mode == 255 && index == 255) {
        CArray<int, int&> flags;
        flags.SetSize(count);
        for (int i = 0; i < count; ++i) flags[i] = 0;
        CWordArray tracks;
        item->GetTracks(tracks);
        // An empty list means all staves. With four staves and a list of 1 and 3, the flags become
        // 1, 0, 1, 0; numbers outside the staves are ignored.
        if (tracks.IsEmpty())
          for (int i = 0; i < count; ++i) flags[i] = 1;
        for (INT_PTR i = 0; i < tracks.GetSize(); ++i) {
          const int n = (int)tracks[i] - 1;
          if (n >= 0 && n < count) flags[n] = 1;
        }
        MCLayout* selected = mgr->GetSelectedLayout();
        // The staves' display data is touched only if the layout answers 1. A hidden staff is just
        // flagged, while a shown one also gets new positions and is notated over its full length.
        if (selected && selected->SetVisibleTracks(flags) == 1) {
          ACDirty dirty(1);
          dirty.AddDirtyType(kStvPositionKind);
          dirty.SetDepth(1);
          for (int n = 1; n <= count; ++n) {
            ECStaff* staff = staff0->GetStaff(n, 0);
            auto* data = staff ? dynamic_cast<DCsvBase*>(staff->GetData(2, 0)) : nullptr;
            if (!data) continue;
            if (flags[n - 1]) {
              data->SetHidden(0);
              dirty.Apply(staff);
              m_notateInfo.AddTrack(n, zero, max, zero, max);
            } else {
              data->SetHidden(1);
            }
          }
          dirty.Apply(staff0);
        }
        m_notateInfo.SetPaginateRange(16);
        continue;
      }
      // A switch of layout keeps the undo history: it changes how the score
      // is shown, not the score.
      MCLayout* before = mgr->GetSelectedLayout();
      // A copy by value, because AfterLayoutSwitch compares the settings before and after the
      // selection and must not depend on what selecting does to the old object.
      MCLayout kept;
      if (before) kept = *before;
      int selected = 0;
      // Index 255 with a real mode returns to the layout last current in that mode: a track layout
      // for mode 0, a page layout otherwise. Any other index names the layout to select.
      if (index == 255) {
        m_dirtyRect.SetRedrawAll(1);
        selected = mode == 0 ? mgr->SelectTrackLayout(mgr->GetCurrentTrackLayoutIndex())
                             : mgr->SelectLayout(mgr->GetCurrentLayoutIndex());
        if (selected == 1) {
          MCLayout* now = mgr->GetSelectedLayout();
          m_notateInfo.SetPaginateRange(now && now->IsPaginate() == 1 ? 6 : 0);
        }
      } else {
        selected = mgr->SelectLayout(index);
        if (selected == 1) {
          MCLayout* now = mgr->GetSelectedLayout();
          m_notateInfo.SetPaginateRange(now && now->IsPaginate() == 1 ? 5 : 0);
        }
      }
      AfterLayoutSwitch(before ? &kept : nullptr, mgr->GetSelectedLayout());
      continue;
    }
    if (kind == 2) {
      PrepareLayoutSettings(item, count);
    } else if (kind == 3) {
      MCLayout* selected = mgr->GetSelectedLayout();
      auto* page = static_cast<MCPage*>(item->GetNewEvent());
      auto* live = static_cast<MCPage*>(item->GetEvent());
      // Page settings matter only to the selected layout, and a layout of type 1 is left out.
      if (!selected || !page || !live || item->GetLayout() != selected || selected->GetLayoutType() == 1) continue;
      const MCTime start = *page->GetTime();
      // What comes before the changed page keeps its place, so the range runs from the start of
      // this page to the end of the score.
      auto repage = [&]() {
        selected->SetUpdatePages(1);
        selected->SetUpdateTracks(1);
        selected->SetUpdateLyricBlocks(1);
        m_notateInfo.SetPaginateRange(9);
        m_notateInfo.SetRange(8);
        m_notateInfo.SetMeasureStart(start);
        m_notateInfo.SetMeasureEnd(max);
      };
      if (page->GetSystemsPerPage(1) != live->GetSystemsPerPage(1)) repage();
      if ((BYTE)page->GetJustify() != (BYTE)live->GetJustify()) repage();
    } else if (kind == 4) {
      // A 0 stops the whole command here, and items after this one are not prepared.
      if (PrepareSystemSettings(item) == 0) return 1;
    }
  }
  return 1;
}

void CAutoNote::PrepareLayoutSettings(CCsvEditLayoutItem* item, int count) {
  MCLayoutMgr* mgr = GetLayoutMgr();
  auto* current = static_cast<MCLayout*>(item->GetEvent());
  auto* wanted = static_cast<MCLayout*>(item->GetNewEvent());
  // The live layout still holds the old settings, and wanted the new ones. Changes to a layout
  // that is not selected need no work now, since AfterLayoutSwitch compares settings when a layout
  // is chosen.
  if (!mgr || !current || !wanted || current != mgr->GetSelectedLayout()) return;
  ECConductorStaff* staff0 = dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0));
  MCTime zero = MCTime::TimeZero();
  MCTime max = MCTime::TimeMax();
  // The track flag is set when measures per system, systems per page or the visible staves change;
  // sizes, margins, tiles and ledger space leave it alone.
  auto pages = [current](int tracks) {
    current->SetUpdatePages(1);
    if (tracks) current->SetUpdateTracks(1);
    current->SetUpdateLyricBlocks(1);
  };
  auto styles = [this](std::initializer_list<unsigned short> bits) {
    for (unsigned short b : bits) m_notateInfo.SetPaginateStyle(b);
  };
  m_notateInfo.SetRange(1);
  if (current->GetMeasuresPerSystem() != wanted->GetMeasuresPerSystem()) {
    pages(1);
    m_notateInfo.SetPaginateRange(10);
  }
  if (current->GetSystemsPerPage() != wanted->GetSystemsPerPage()) {
    pages(1);
    DirtyTitleTextEvents(staff0);
    m_notateInfo.SetPaginateRange(9);
    for (int n = 1; n <= count; ++n) m_notateInfo.AddTrack(n, zero, max, zero, max);
    m_notateInfo.SetMeasureStart(zero);
    m_notateInfo.SetMeasureEnd(max);
  }
  if ((BYTE)current->GetStaffSize() != (BYTE)wanted->GetStaffSize()) {
    StvFullDirty(m_pPerformance);
    m_notateInfo.SetPaginateRange(12);
    pages(0);
  }
  if (StvTilesDiffer(current, wanted)) {
    pages(0);
    DirtyTitleTextEvents(staff0);
    m_notateInfo.SetPaginateRange(11);
  }
  if (current->GetMultiRests() != wanted->GetMultiRests()) {
    styles({0x20, 0x100, 0x80, 0x10, 0x1, 0x200});
    m_notateInfo.SetPaginateRange(15);
    UpdateLastPage();
  }
  const bool margins = current->GetMarginOffsets(0) != wanted->GetMarginOffsets(0) ||
                       current->GetMarginOffsets(1) != wanted->GetMarginOffsets(1);
  if (margins || current->GetFirstSystemIndent() != wanted->GetFirstSystemIndent()) {
    pages(0);
    styles({0x40, 0x20, 0x4});
    m_notateInfo.SetPaginateRange(15);
    DirtyTitleTextEvents(staff0);
  }
  CArray<int, int&>& a = current->GetVisibleTracks();
  CArray<int, int&>& b = wanted->GetVisibleTracks();
  bool visible = a.GetSize() != b.GetSize();
  // Lists of different length count as changed without a look at their entries, which also keeps
  // the index within both lists.
  for (INT_PTR i = 0; !visible && i < a.GetSize(); ++i) visible = a[i] != b[i];
  if (visible) {
    pages(1);
    styles({0x40, 0x20, 0x4, 0x80, 0x10});
    m_notateInfo.SetPaginateRange(15);
  }
  if (current->GetDisplayMeasureNum() != wanted->GetDisplayMeasureNum() ||
      current->GetMeasureNumPos() != wanted->GetMeasureNumPos() ||
      current->GetFirstSystemOnly() != wanted->GetFirstSystemOnly() ||
      current->GetMeasureCount() != wanted->GetMeasureCount() ||
      current->GetDisplayPageNum() != wanted->GetDisplayPageNum() ||
      current->GetFlipPages() != wanted->GetFlipPages() || current->GetPageOffset() != wanted->GetPageOffset() ||
      current->GetPageStart() != wanted->GetPageStart())
    m_dirtyRect.SetRedrawAll(1);
  if (current->GetFlipPages() != wanted->GetFlipPages()) DirtyTitleTextEvents(staff0);
  if (current->GetMeasureOffset() != wanted->GetMeasureOffset()) {
    m_dirtyRect.SetRedrawAll(1);
    m_notateInfo.SetUpdateNumbers(1);
  }
  const bool between = (BYTE)current->GetLedgerSpaceBetween() != (BYTE)wanted->GetLedgerSpaceBetween();
  if ((BYTE)current->GetLedgerSpaceAbove() != (BYTE)wanted->GetLedgerSpaceAbove() ||
      (BYTE)current->GetLedgerSpaceBelow() != (BYTE)wanted->GetLedgerSpaceBelow() || between) {
    m_notateInfo.SetPaginateRange(8);
    m_notateInfo.SetMeasureStart(zero);
    m_notateInfo.SetMeasureEnd(max);
    pages(0);
    // Each measure's display data keeps its own ledger space between the two hands, so the new
    // value is written into every measure and the frames, which depend on it, are marked.
    if (between)
      for (int n = 1; n <= count; ++n) {
        m_notateInfo.AddTrack(n, zero, max, zero, max);
        EventList measures;
        m_pConductor->GetMeasures(n, zero, max, measures);
        for (POSITION pos = measures.GetHeadPosition(); pos;)
          if (auto* data = dynamic_cast<DCsvMeasure*>(measures.GetNext(pos)->GetData(2, 0)))
            data->SetLedgersBetweenStaff(wanted->GetLedgerSpaceBetween());
        ACDirty frames(1);
        frames.AddDirtyType(kStvFrameKind);
        frames.Apply(&measures, 1);
      }
  }
  if (current->GetSpaceAbove() != wanted->GetSpaceAbove() || current->GetSpaceBelow() != wanted->GetSpaceBelow())
    DirtyAboveAndBelowStaffEvents(nullptr, zero, max);
  if (current->GetLyricBelow() != wanted->GetLyricBelow() || current->GetLyricAbove() != wanted->GetLyricAbove())
    DirtyLyricEvents(nullptr, zero, max);
  // Takes the wanted settings, since the redraw that follows reads the static members and has to
  // see the new values.
  StvRefreshStatics(wanted);
  if (current->GetTitlePageStyle() != wanted->GetTitlePageStyle()) DirtyTitleTextEvents(staff0);
  // Same division of font kinds as in AfterLayoutSwitch, here with pagination requested through
  // the range as well.
  for (BYTE k = 0; k <= 5; ++k) {
    if (!StvFontDiffers(current, wanted, k)) continue;
    m_notateInfo.SetPaginateStyle(0x800);
    if (k == 0) {
      StvFullDirty(m_pPerformance);
      m_notateInfo.SetPaginateRange(12);
      pages(0);
      continue;
    }
    current->DirtyFont(k, 1);
    if (k == 2) DirtyLyricEvents(nullptr, zero, max);
    if (k == 5) m_notateInfo.SetUpdateNumbers(1);
  }
  if (current->GetDisplayKeysClefs() != wanted->GetDisplayKeysClefs() ||
      current->GetDisplayCourtesyKeysClefs() != wanted->GetDisplayCourtesyKeysClefs()) {
    styles({0x80, 0x200, 0x1});
    m_notateInfo.SetPaginateRange(15);
  }
  if (current->GetDisplaySingleStaffSystemBarlines() != wanted->GetDisplaySingleStaffSystemBarlines()) {
    m_notateInfo.SetPaginateStyle(0x10);
    m_notateInfo.SetPaginateRange(15);
  }
}

int CAutoNote::PrepareSystemSettings(CCsvEditLayoutItem* item) {
  MCLayoutMgr* mgr = GetLayoutMgr();
  MCLayout* selected = mgr ? mgr->GetSelectedLayout() : nullptr;
  auto* live = static_cast<MCSystem*>(item->GetEvent());
  auto* wanted = static_cast<MCSystem*>(item->GetNewEvent());
  if (!selected || !live || !wanted || item->GetLayout() != selected) return 1;
  MCTime start = *live->GetTime();
  const MCTime max = MCTime::TimeMax();
  const int track = selected->GetLayoutType() == 1;
  // The measure count of a system matters just to page layouts. A change moves all the music after
  // it, so the range runs from this system to the end.
  if (!track && live->GetNumberOfMeasures() != wanted->GetNumberOfMeasures()) {
    selected->SetUpdatePages(1);
    selected->SetUpdateTracks(1);
    selected->SetUpdateLyricBlocks(1);
    m_notateInfo.SetRange(4);
    m_notateInfo.SetPaginateRange(10);
    m_notateInfo.SetMeasureStart(start);
    m_notateInfo.SetMeasureEnd(max);
  }
  // Withdraws the requests made just above too: the update flags go back to 0 and the range starts
  // at the end of time, which leaves nothing to do. The 0 tells PrepareChangeLayout to stop.
  if (wanted->GetSystemType() == 1) {
    selected->SetUpdatePages(0);
    selected->SetUpdateTracks(0);
    selected->SetUpdateLyricBlocks(0);
    m_notateInfo.SetMeasureStart(max);
    return 0;
  }
  // Scope 1: up to the next system of the page, else the next page.
  MCTime end = max;
  if (item->GetCount() == 1) {
    int pageIndex = -1;
    MCPage* page = selected->GetPage(start, &pageIndex);
    int systemIndex = -1;
    // On a page with three systems, the system at index 1 ends where index 2 begins. For index 2
    // the test 3 < 3 fails, so the start of the next page is taken, and on the last page the end
    // stays at the maximum.
    if (page && page->GetSystem(start, &systemIndex) && systemIndex + 1 < page->GetSystemsPerPage(1)) {
      end = *page->GetSystem(systemIndex + 1, 0)->GetTime();
    } else if (page && pageIndex + 1 < selected->GetPages().GetSize()) {
      end = *selected->GetPages()[pageIndex + 1].GetTime();
    }
  }
  ECBase* measure = m_pConductor->GetMeasure(0, start, 0, 1);
  auto* conductorMeasure = dynamic_cast<ECConductorMeasure*>(measure);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int notehead = font ? font->GetNoteheadHeight(3) : 0;
  // Running distance from the top of the system. Each staff gets the sum of those above it before
  // its own height is added. With a height of 100, ledgers 2 and 3 and a notehead of 10, the first
  // staff is at 0 and the second at 150.
  UINT offset = 0;
  CArray<int, int&> visible;
  wanted->GetVisibleTracks(visible);
  for (INT_PTR i = 0; i < visible.GetSize(); ++i) {
    const int n = (int)i + 1;
    const int t = (int)i;
    live->SetStaffOffset(t, offset);
    const bool between = (BYTE)live->GetLedgersBetweenStaff(t) != (BYTE)wanted->GetLedgersBetweenStaff(t);
    if ((BYTE)live->GetLedgersAboveStaff(t) != (BYTE)wanted->GetLedgersAboveStaff(t) ||
        (BYTE)live->GetLedgersBelowStaff(t) != (BYTE)wanted->GetLedgersBelowStaff(t) || between) {
      // Ledger space changes the height of what follows, so the scope is widened to the end of the
      // score. The variable lives outside the loop, so the staves after this one use the wider
      // range as well.
      end = max;
      m_notateInfo.AddTrack(n, start, end, start, end);
      m_notateInfo.SetPaginateRange(8);
      m_notateInfo.SetRange(track ? 1 : 8);
      m_notateInfo.SetMeasureStart(start);
      m_notateInfo.SetMeasureEnd(end);
      selected->SetUpdatePages(1);
      selected->SetUpdateLyricBlocks(1);
      if (between) {
        EventList measures;
        m_pConductor->GetMeasures(n, start, end, measures);
        for (POSITION pos = measures.GetHeadPosition(); pos;)
          if (auto* data = dynamic_cast<DCsvMeasure*>(measures.GetNext(pos)->GetData(2, 0)))
            data->SetLedgersBetweenStaff(wanted->GetLedgersBetweenStaff(t));
        ACDirty frames(1);
        frames.AddDirtyType(kStvFrameKind);
        frames.Apply(&measures, 1);
      }
    }
    ECStaff* staff = Staff(n);
    if (live->GetLyricDeltaBelow(t) != wanted->GetLyricDeltaBelow(t) ||
        live->GetLyricDeltaAbove(t) != wanted->GetLyricDeltaAbove(t)) {
      m_notateInfo.AddTrack(n, start, end, start, end);
      DirtyLyricEvents(staff, start, end);
    }
    if (live->GetAboveStaffDelta(t) != wanted->GetAboveStaffDelta(t) ||
        live->GetBelowStaffDelta(t) != wanted->GetBelowStaffDelta(t)) {
      m_notateInfo.AddTrack(n, start, end, start, end);
      DirtyAboveAndBelowStaffEvents(staff, start, end);
    }
    ECBase* onTrack = conductorMeasure ? conductorMeasure->GetMeasureOnTrack(n) : nullptr;
    auto* data = onTrack ? dynamic_cast<DCsvBase*>(onTrack->GetData(2, 0)) : nullptr;
    // A staff without a measure here, or without display data, adds just its ledger space; without
    // a music font that part is 0 too.
    offset += (UINT)((data ? data->GetHeight() : 0) +
                     (wanted->GetLedgersAboveStaff(t) + wanted->GetLedgersBelowStaff(t)) * notehead);
  }
  return 1;
}
