/*
 * Prepares commands on a score before they are processed, so that the notation affected by them
 * can be worked out again. The entry points for adding, removing and editing walk a command's
 * items and pick a handler from a table by the element's event id. Removed notes, and notes that
 * change voice or track, are first gathered into ranges and then prepared range by range. A
 * preparation over a range of notes typically widens that range, clears derived elements such as
 * rests, dots and beams through the command, and marks data dirty. The results gather in
 * m_dirtyRect, which takes areas and elements, and in m_notateInfo, which takes tracks, time
 * ranges and pagination settings. Order matters: clearing ties can move the ends of a range, so
 * the measures are fetched again before anything else uses them.
 */
#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include "AutonoteIds.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/CAutoNote.h"
#include "grafton/CCsvCommands.h"
#include "grafton/CCsvEditStem.h"
#include "grafton/CTie.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvSlur.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "sequencer/DCsqData.h"

// Preparing note additions, removals and edits; beams, stems, barlines,
// brackets; slurs, ties and glissandi.

namespace {

// The arguments are the command, the element and a third that depends on the caller: the item's
// parent for an add, null for a removal, the edited copy for an edit. A handler shared between
// tables, such as PrepareFlowControl, therefore gets different third arguments.
typedef int (CAutoNote::*NtElementHandler)(CCBase*, ECBase*, ECBase*);

// One row of a dispatch table, pairing an event id with the member function that prepares elements
// of that kind.
struct NtHandlerRow {
  int eventId;
  NtElementHandler handler;
};

// Event ids of the elements these preparations look at.
enum : int {
  kNtAccentId = 0,
  kNtAccidentalId = 1,
  kNtBarlineId = 5,
  kNtBeamId = 7,
  kNtBracId = 8,
  kNtChordId = 12,
  kNtClefId = 14,
  kNtConductorStaffId = 17,
  kNtDotId = 20,
  kNtFlowControlId = 24,
  kNtGraceNoteId = 27,
  kNtKeyId = 29,
  kNtLyricId = 30,
  kNtLyricBlockId = 31,
  kNtMeasureId = 32,
  kNtMordentId = 36,
  kNtNoteId = 37,
  kNtRestId = 51,
  kNtSlurId = 54,
  kNtStaffId = 55,
  kNtTextId = 59,
  kNtTremoloId = 64,
  kNtTrillId = 65,
  kNtTupletId = 66,
};

// Dirty kinds of ACDirty.
enum : int {
  kNtTimeKind = 0,
  kNtChordKind = 1,
  kNtStemKind = 2,
  kNtBeamKind = 3,
  kNtValueKind = 4,
  kNtSpellingKind = 5,
  kNtMultivoiceKind = 6,
  kNtRestKind = 7,
  kNtFrameKind = 8,
  kNtPositionKind = 9,
  kNtAssembleKind = 11,
};

// Scans from the front, so the first row with the id wins. Null means the kind has no handler, and
// the caller then applies its own default.
NtElementHandler NtFindHandler(const NtHandlerRow* rows, size_t count, int eventId) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].eventId == eventId) return rows[i].handler;
  return nullptr;
}

// Gives the notation data, which is stored under view code 2. A null element, missing data and
// data of another class all give null, so callers need a single test.
DCsvBase* NtData(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

// Track and voice of a voice/track word: 2047 and 15 when unassigned.
int NtWordTrack(const MCVoiceTrack& word) { return word.IsConverted() ? 2047 : (word.GetValue() >> 4) & 0x7FF; }
unsigned NtWordVoice(const MCVoiceTrack& word) { return word.GetVoice(); }

// Looks at direct children in list order and does not descend. An element without a child list
// gives null just as one without a match does.
ECBase* NtFirstChild(ECBase* e, int eventId) {
  if (CAutoNote::EventList* children = e->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() == eventId) return child;
    }
  return nullptr;
}

// An element can have several parents at once, for instance a measure, a chord and a slur. This
// looks at the direct parents alone, where GetAncestor can climb further.
ECBase* NtParentOfKind(ECBase* e, int eventId) {
  for (POSITION pos = e->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = e->GetParents().GetNext(pos);
    if (parent->GetEventId() == eventId) return parent;
  }
  return nullptr;
}

// The marks a note carries, whose place below the staff the lyrics of the
// measure keep clear of.
bool NtIsNoteMark(int eventId) {
  return eventId == kNtAccentId || eventId == kNtMordentId || eventId == kNtTremoloId || eventId == kNtTrillId;
}

// The lyrics of the carrier's measure are placed again.
void NtDirtyLyricsOf(ECBase* carrier) {
  // A measure stands for itself, and other carriers are traced up to theirs. A null carrier, or
  // one outside a measure, ends at the test below with nothing marked.
  ECBase* measure = !carrier                                ? nullptr
                    : carrier->GetEventId() == kNtMeasureId ? carrier
                                                            : carrier->GetAncestor(kNtMeasureId, -1);
  if (!measure) return;
  ACFindEvents lyrics;
  lyrics.AddEvtType(kNtLyricId);
  lyrics.Apply(measure);
  ACDirty dirty(1);
  dirty.AddDirtyType(kNtPositionKind);
  // With depth 0 the mark stays on the lyrics found.
  dirty.SetDepth(0);
  dirty.Apply(&lyrics.GetEvents(), 1);
}

// Group kind drawn for a bracket type: 0 gives 1, 1 gives 0, 2 gives 3,
// anything else 1.
int NtKindForBracType(int type) { return type == 1 ? 0 : type == 2 ? 3 : 1; }

// Keeps a tuplet whose notes a removal takes in the step: the tuplet
// leaves its measure by itself when its last child goes, outside any
// command, and the removal's undo puts the notes back into it only. It
// comes after the removal in the step, so that it is undone first: the
// tuplet goes back where it was in its measure when the removal left it
// without a parent, and the removal's undo then puts the notes back into a
// tuplet the notation sees. A tuplet that kept some notes is left alone.
// Nothing to do when processed: the removal (or its redo) empties the
// tuplet itself.
class CCNtTupletHome : public CCBase {
 public:
  // The command holds its own references to the tuplet, the measure and the later neighbours until
  // it is destroyed. They have to outlive the removal, because Undo uses them long after the
  // tuplet may have left the score.
  CCNtTupletHome(ECBase* tuplet, ECBase* measure) : m_pTuplet(tuplet), m_pMeasure(measure) {
    m_pTuplet->Ref();
    m_pMeasure->Ref();
    // The elements the tuplet stood before, to put it back among those of
    // its time in the same order.
    if (CAutoNote::EventList* children = measure->GetChildren()) {
      // Stepping past the tuplet keeps it out of m_after. If the tuplet is not among the children,
      // Find gives null and the list stays empty.
      POSITION pos = children->Find(tuplet);
      if (pos) children->GetNext(pos);
      while (pos) {
        ECBase* next = children->GetNext(pos);
        next->Ref();
        m_after.push_back(next);
      }
    }
  }
  ~CCNtTupletHome() override {
    for (ECBase* e : m_after) e->Unref(1);
    m_pMeasure->Unref(1);
    m_pTuplet->Unref(1);
  }
  int GetCommandId() override { return 15; }
  void Undo() override {
    // A remaining parent means the tuplet never left, and adding it again would list it twice.
    if (!m_pTuplet->GetParents().IsEmpty()) return;
    CAutoNote::EventList* children = m_pMeasure->GetChildren();
    if (!children) return;
    m_pMeasure->AddChild(m_pTuplet, 1);
    // A sorted add puts it after the others of its time: back before the
    // first of those it stood before.
    POSITION at = children->Find(m_pTuplet);
    // Neighbours no longer in the measure are skipped. The first one still there decides the
    // place, and the break at the end of the body stops after it. With A T B C before the removal
    // and A B C T after the sorted add, B is that neighbour and T moves back in front of it.
    for (ECBase* next : m_after) {
      POSITION before = children->Find(next);
      if (!before) continue;
      if (at && before != at) {
        POSITION scan = before;
        bool later = false;
        // Lists have no index to compare, so the order is found by walking on from the neighbour.
        // Reaching the tuplet means it stands behind and must move; reaching the end means it is
        // already in front.
        while (scan) {
          if (scan == at) {
            later = true;
            break;
          }
          children->GetNext(scan);
        }
        if (later) {
          // The entry is moved within the child list directly, because another AddChild would sort
          // it to the same late place again. Removing one list entry leaves the position of the
          // other valid, so before can still be used.
          children->RemoveAt(at);
          children->InsertBefore(before, m_pTuplet);
        }
      }
      break;
    }
  }

 private:
  ECBase* m_pTuplet;
  ECBase* m_pMeasure;
  std::vector<ECBase*> m_after;
};

// The direction a new slur's preparation gives another slur starting on the
// same chord, as a command of the add's step: processed it sets the
// direction (again on redo), undone it puts back the direction and user mark
// the slur had.
class CCNtSlurDirection : public CCBase {
 public:
  // Reads the old direction and user mark at construction, so the object has to be made before the
  // slur's direction is changed. A slur without notation data leaves the defaults, and Process and
  // Undo then leave its direction alone.
  CCNtSlurDirection(ECBase* slur, int below) : m_pSlur(slur), m_below(below) {
    m_pSlur->Ref();
    if (DCsvSlur* data = Data()) {
      m_oldBelow = data->GetSlurDirection();
      m_oldUser = data->IsSlurDirectionUser();
    }
  }
  ~CCNtSlurDirection() override { m_pSlur->Unref(1); }
  int GetCommandId() override { return 15; }
  int Prepare() override { return 1; }
  int Process() override {
    if (DCsvSlur* data = Data()) data->SetSlurDirection(m_below, 1);
    return CCBase::Process();
  }
  void Undo() override {
    if (DCsvSlur* data = Data()) data->RestoreSlurDirection(m_oldBelow, m_oldUser);
  }

 private:
  DCsvSlur* Data() { return dynamic_cast<DCsvSlur*>(m_pSlur->GetData(2, 0)); }

  ECBase* m_pSlur;
  int m_below;
  int m_oldBelow = 0;
  int m_oldUser = 0;
};

}  // namespace

// The kind of one staff group as an element of the edit it belongs to: an
// edit item holds this element with copies of its kind, so processing,
// undoing and redoing the edit write the kind into the conductor staff's
// group table like any edited value. Only the element made by the
// preparation names a table; copies carry the kind alone.
class ECStaffGroupKind : public ECBase {
  DECLARE_DYNCREATE(ECStaffGroupKind)
 public:
  // DECLARE_DYNCREATE needs a constructor without arguments. An object made this way has no staff,
  // so it carries a kind without touching a group table.
  ECStaffGroupKind() = default;
  // The staff, table and id have to be set before ReadKind, which looks the group up through them.
  // If the group is not found, the kind stays 0.
  ECStaffGroupKind(ECConductorStaff* staff, int primary, int id) : m_pStaff(staff), m_primary(primary), m_id(id) {
    m_pStaff->Ref();
    m_kind = ReadKind();
  }
  ~ECStaffGroupKind() override {
    if (m_pStaff) m_pStaff->Unref(1);
  }
  // This is where the group table gets written. Copying from the element with a staff takes the
  // kind from the table, and copying into that element writes the kind to the table. If the table
  // holds 1 and a copy holds 3, copying that copy into the staff's element sets the table to 3,
  // and copying a saved 1 back restores it.
  ECBase* Copy(CObject* source) override {
    auto* other = dynamic_cast<ECStaffGroupKind*>(source);
    // A source of another class, or the element itself, changes nothing.
    if (!other || other == this) return this;
    // A source with a staff is read from the table again, since the kind there may have changed
    // after the source last stored its own.
    m_kind = other->m_pStaff ? other->ReadKind() : other->m_kind;
    if (m_pStaff) WriteKind();
    return this;
  }
  int GetKind() const { return m_kind; }
  void SetKind(int kind) { m_kind = kind; }
  // Two holders mean the same group when staff, table and id all agree. The id alone is not
  // enough, because the primary and secondary tables are searched separately.
  int Is(ECConductorStaff* staff, int primary, int id) const {
    return m_pStaff == staff && m_primary == primary && m_id == id;
  }

 private:
  // Needs a staff, which the callers check or guarantee. Slots not in use are passed over even if
  // their id matches. The pointer leads into the table itself, so it is used at once and not kept.
  MCGroup::tag_group* Entry() {
    MCGroup::GroupTable& table =
        m_primary ? m_pStaff->GetGroup().GetSecondaryGroup() : m_pStaff->GetGroup().GetPrimaryGroup();
    for (INT_PTR i = 0; i < table.GetSize(); ++i)
      if (table[i].IsInUse() && table[i].GetId() == m_id) return &table[i];
    return nullptr;
  }
  // When the group has gone from the table, the kind last known is kept.
  int ReadKind() {
    MCGroup::tag_group* entry = Entry();
    return entry ? entry->GetKind() : m_kind;
  }
  // Does nothing when the group has gone from the table.
  void WriteKind() {
    if (MCGroup::tag_group* entry = Entry()) entry->SetKind(m_kind);
  }

  ECConductorStaff* m_pStaff = nullptr;
  int m_primary = 0;
  int m_id = 0;
  int m_kind = 0;
};

IMPLEMENT_DYNCREATE(ECStaffGroupKind, ECBase)

int CAutoNote::PrepareAdd(CCBase* command) {
  // A command of another class is answered with 1 and left untouched.
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add) return 1;
  static const NtHandlerRow kRows[] = {
      {kNtAccentId, &CAutoNote::PrepareAddNoteModifier},
      {kNtMordentId, &CAutoNote::PrepareAddNoteModifier},
      {kNtTremoloId, &CAutoNote::PrepareAddNoteModifier},
      {kNtTrillId, &CAutoNote::PrepareAddNoteModifier},
      {kNtAccidentalId, &CAutoNote::PrepareAddAccidental},
      {kNtFlowControlId, &CAutoNote::PrepareFlowControl},
      {kNtGraceNoteId, &CAutoNote::PrepareAddGraceNote},
      {kNtLyricId, &CAutoNote::PrepareAddLyric},
      {kNtLyricBlockId, &CAutoNote::PrepareLyricBlock},
      {kNtNoteId, &CAutoNote::PrepareAddNote},
      {kNtRestId, &CAutoNote::PrepareAddRest},
      {kNtSlurId, &CAutoNote::PrepareAddSlur},
      {kNtTextId, &CAutoNote::PrepareAddText},
      {kNtTupletId, &CAutoNote::PrepareAddTuplet},
  };
  // One creator serves the whole command. It is applied to each element before that element's
  // handler runs, because the handlers look up the data of the element and leave out their marking
  // where it is missing.
  ACCreateData create;
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  create.CreateAll(1);
  int result = 1;
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    ECBase* element = item ? item->GetChild() : nullptr;
    if (!element) continue;
    create.Apply(element);
    create.Reset();
    m_dirtyRect.AddEvent(element);
    // A link of a note into a slur (the slur tool adds its notes so) adds no
    // note: the slur's own item prepares it.
    ECBase* parent = item->GetParent();
    if (parent && parent->GetEventId() == kNtSlurId) continue;
    // The lyrics are reached through the parent named by the item, since the mark need not be
    // linked into the score yet. A removal can start from the mark itself.
    if (NtIsNoteMark(element->GetEventId())) NtDirtyLyricsOf(parent);
    if (NtElementHandler handler = NtFindHandler(kRows, std::size(kRows), element->GetEventId()))
      result = (this->*handler)(command, element, item->GetParent());
    else
      m_notateInfo.SetNotateRange(7);
  }
  return result;
}

// Handlers run item by item, but notes are merely collected in the loop and prepared together
// afterwards. Several notes removed from one voice thus give one range and one pass. The re-ruled
// measures and the discarded beams also wait until the items are done, because they depend on all
// of them.
int CAutoNote::PrepareRemove(CCBase* command) {
  auto* remove = dynamic_cast<CCRemove*>(command);
  if (!remove) return 1;
  static const NtHandlerRow kRows[] = {
      {kNtAccidentalId, &CAutoNote::PrepareRemoveAccidental},
      {kNtBracId, &CAutoNote::PrepareRemoveGroup},
      {kNtFlowControlId, &CAutoNote::PrepareFlowControl},
      {kNtGraceNoteId, &CAutoNote::PrepareRemoveGraceNote},
      {kNtLyricId, &CAutoNote::PrepareRemoveLyric},
      {kNtLyricBlockId, &CAutoNote::PrepareLyricBlock},
      {kNtTextId, &CAutoNote::PrepareRemoveText},
      {kNtTupletId, &CAutoNote::PrepareRemoveTuplet},
  };
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  ruler.SetDepth(0);
  ruler.SetStaffParent(m_pConductor);
  VoiceTrackRanges ranges;
  std::vector<ECBase*> tuplets;
  int result = 1;
  MCPtrList& items = remove->GetRemoveList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveItem*>(items.GetNext(pos));
    ECBase* element = item ? item->GetChild() : nullptr;
    if (!element) continue;
    // Applied to each element while it is still in place. The measures it gathers over all items
    // are read once after the loop.
    ruler.Apply(element);
    ruler.Reset();
    AddRectsToDirtyList(element, 1);
    if (EventList* children = element->GetChildren()) AddRectsToDirtyList(*children, 1);
    const int id = element->GetEventId();
    if (NtIsNoteMark(id)) NtDirtyLyricsOf(element);
    if (id == kNtNoteId) {
      ECBase* tuplet = element->GetAncestor(kNtTupletId, 2);
      // Several notes of one tuplet may go in the same command, and the list keeps that to one
      // entry: removing all three notes of a triplet queues a single CCNtTupletHome.
      if (tuplet && std::find(tuplets.begin(), tuplets.end(), tuplet) == tuplets.end()) {
        tuplets.push_back(tuplet);
        if (ECBase* measure = NtParentOfKind(tuplet, kNtMeasureId))
          ApplyAfter(command, new CCNtTupletHome(tuplet, measure));
      }
      // Collected by voice, so notes of two voices on one track get a range each and clearing one
      // voice leaves the other alone.
      CollectVoiceTrackRange(element, ranges, 1, nullptr, nullptr);
    } else if (NtElementHandler handler = NtFindHandler(kRows, std::size(kRows), id))
      result = (this->*handler)(command, element, nullptr);
    else
      m_notateInfo.SetNotateRange(7);
  }
  if (ranges.GetSize() > 0) PrepareRemoveCollectedNotes(command, ranges);
  EventList& reRuler = ruler.GetReRulerMeasures();
  // Several items can lie in the same measure, so the gathered list is reduced to one entry per
  // measure before the areas are taken from it.
  reRuler.RemoveDuplicates();
  m_dirtyRect.AddMeasures(&reRuler);
  // The notes of discarded beams choose their values again.
  if (MCEventList* discard = command->GetDiscardList()) {
    ACDirty dirty(1);
    dirty.AddDirtyType(kNtValueKind);
    dirty.ClipNone();
    EventList beams;
    for (POSITION pos = discard->GetHeadPosition(); pos;) {
      auto* element = static_cast<ECBase*>(discard->GetNext(pos));
      if (element && element->GetEventId() == kNtBeamId) beams.AddTail(element);
    }
    for (POSITION pos = beams.GetHeadPosition(); pos;) {
      dirty.Apply(beams.GetNext(pos));
      dirty.Reset();
    }
  }
  return result;
}

// Notes are collected if their voice or track changes, tuplets have their own preparation, and the
// listed kinds go to handlers. Other elements get their position and frame marked.
int CAutoNote::PrepareEdit(CCBase* command) {
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit) return 1;
  static const NtHandlerRow kRows[] = {
      {kNtBarlineId, &CAutoNote::PrepareEditBarline}, {kNtBracId, &CAutoNote::PrepareEditBrac},
      {kNtClefId, &CAutoNote::PrepareEditClef},       {kNtConductorStaffId, &CAutoNote::PrepareEditConductorStaff},
      {kNtKeyId, &CAutoNote::PrepareEditKey},         {kNtLyricId, &CAutoNote::PrepareEditLyric},
      {kNtStaffId, &CAutoNote::PrepareEditTrack},     {kNtTextId, &CAutoNote::PrepareEditText},
  };
  VoiceTrackRanges ranges;
  int result = 1;
  // The items the edit came with: those the preparations add are theirs.
  std::vector<CCEditItem*> items;
  MCPtrList& list = edit->GetEditList();
  for (POSITION pos = list.GetHeadPosition(); pos;) items.push_back(static_cast<CCEditItem*>(list.GetNext(pos)));
  for (CCEditItem* item : items) {
    // A holder of a group's kind is not an element of the score and has no area to redraw or
    // notation to prepare. It can turn up here when a command that already holds one is prepared
    // again.
    if (item && dynamic_cast<ECStaffGroupKind*>(item->GetEvent())) continue;
    ECBase* live = item ? item->GetEvent() : nullptr;
    ECBase* changed = item ? item->GetNewEvent() : nullptr;
    if (!live) continue;
    m_dirtyRect.AddEvent(live);
    const int id = live->GetEventId();
    if (id == kNtNoteId) {
      MCVoiceTrack* before = live->GetVoiceTrack();
      MCVoiceTrack* after = changed ? changed->GetVoiceTrack() : nullptr;
      // An edit that keeps voice and track adds no range. Otherwise the range is collected with
      // byVoice 0, which covers all voices of the track, because the note leaves one voice and
      // joins another.
      if (before && after && *before != *after) CollectVoiceTrackRange(live, ranges, 0, nullptr, nullptr);
    } else if (id == kNtTupletId) {
      PrepareEditTuplet(live);
    } else if (NtElementHandler handler = NtFindHandler(kRows, std::size(kRows), id)) {
      result = (this->*handler)(command, live, changed);
    } else if (auto* data = dynamic_cast<DCsvBase*>(live->GetData(2, 0))) {
      // The fallback for kinds without a handler: the element is placed and measured again, with
      // no range of music to notate.
      data->SetPositionDirty(1);
      data->SetFrameDirty(1);
    }
  }
  if (ranges.GetSize() > 0) PrepareRemoveCollectedNotes(command, ranges);
  return result;
}

// Marks the tuplet's times and note values, makes the resolution fine enough for its units, and
// has the whole measure notated again. A tuplet outside a measure gets the marks alone.
void CAutoNote::PrepareEditTuplet(ECBase* tuplet) {
  ACDirty dirty(2);
  dirty.AddDirtyType(kNtTimeKind);
  dirty.AddDirtyType(kNtValueKind);
  dirty.ClipNone();
  dirty.Apply(tuplet);
  ECBase* measure = tuplet->GetAncestor(kNtMeasureId, -1);
  if (!measure) return;
  if (auto* t = dynamic_cast<ECTuplet*>(tuplet)) {
    const LONG unit = ECTuplet::GetUnitsAsTime(t->GetIrregularUnits()).GetTicks(autonote::kNotationPPQ);
    // The resolution is only ever lowered here. With a resolution of 120 ticks, a unit of 60
    // lowers it to 60 and a unit of 240 leaves it at 120. The test for a positive unit keeps a
    // resolution of 0 out.
    if (unit > 0 && unit < GetResolution()) {
      m_resolutionReset = 0;
      SetResolution((unsigned short)unit);
    }
  }
  MCTime start, end;
  GetRangeForMeasures(measure, start, end);
  m_notateInfo.SetNotateRange(6);
  // AddTrack takes the range of the change first and then the range of the measures around it. For
  // a tuplet both are the whole measure.
  m_notateInfo.AddTrack(tuplet->GetTrack(), start, end, start, end);
  m_notateInfo.SetRange(16);
}

// During real-time recording a measure is cleared once and then filled note by note. Otherwise the
// note is fitted in among those already there, clearing just the range around it.
int CAutoNote::PrepareAddNote(CCBase* command, ECBase* note, ECBase* parent) {
  if (m_notateInfo.IsRealTimeRecording())
    RecordNote(command, note, parent);
  else
    MergeNote(command, note, parent);
  return 1;
}

// Widens start and end in place to take in notes, chords and tuplets that cross either edge, and
// returns 1 if it did. With a range of 480 to 960, a chord from 240 to 720 gives 240 to 960. One
// measure is looked at, reached from the parent if there is one and from the event otherwise.
// Voice 14 accepts all voices.
int CAutoNote::GetIntersectRange(ECBase* event, ECBase* parent, MCTime& start, MCTime& end, unsigned int voice) {
  ECBase* measure = nullptr;
  if (parent)
    measure = parent->GetEventId() == kNtMeasureId ? parent : parent->GetAncestor(kNtMeasureId, -1);
  else if (event)
    measure = event->GetAncestor(kNtMeasureId, -1);
  EventList* children = measure ? measure->GetChildren() : nullptr;
  if (!children) return 0;
  int widened = 0;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (!child->GetVoiceTrack() || (id != kNtNoteId && id != kNtChordId && id != kNtTupletId)) continue;
    if (voice != 14 && (unsigned)child->GetVoice() != voice) continue;
    MCTime s, e;
    GetEventRange(child, s, e);
    // The break below relies on the children being in time order: once one starts after the end,
    // the rest are not looked at. Both tests use the range as widened so far.
    if (e < start) continue;
    if (s > end) break;
    // An event that ends exactly at the start, or begins exactly at the end, merely touches the
    // range and does not widen it.
    if (e > start && s < start) {
      start = s;
      widened = 1;
    }
    if (s < end && e > end) {
      end = e;
      widened = 1;
    }
  }
  return widened;
}

// Marks values, times and stems of the notes and chords that overlap the given note, and widens
// start and end to cover them. The test is against the note's own range, not the widening one, so
// an overlap does not pull in further notes in a chain. A result of 1 tells the caller that the
// range may have moved and the measures should be fetched again.
int CAutoNote::EditNotesThatIntersect(CCBase*, ECBase* note, EventList& measures, MCTime& start, MCTime& end,
                                      unsigned int voice) {
  auto* prepared = dynamic_cast<ECNote*>(note);
  if (!prepared) return 0;
  ACDirty dirty(3);
  dirty.AddDirtyType(kNtValueKind);
  dirty.AddDirtyType(kNtTimeKind);
  dirty.AddDirtyType(kNtStemKind);
  MCTime ns, ne;
  GetNoteRange(prepared, ns, ne);
  // Intersecting: not wholly at or before the note's start, nor wholly at or
  // after its end.
  auto intersects = [&](ECNote* other, MCTime& cs, MCTime& ce) {
    GetNoteRange(other, cs, ce);
    // With the note at 480 to 960, one at 240 to 480 or at 960 to 1200 touches it and does not
    // count. One at 720 to 1200 counts and moves end to 1200.
    return !((cs <= ns && ce <= ns) || (cs >= ne && ce >= ne));
  };
  int found = 0;
  for (POSITION mpos = measures.GetHeadPosition(); mpos;) {
    EventList* children = measures.GetNext(mpos)->GetChildren();
    if (!children) continue;
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      const int id = child->GetEventId();
      if (id != kNtNoteId && id != kNtChordId) continue;
      if (voice != 14 && (unsigned)child->GetVoice() != voice) continue;
      MCTime cs, ce;
      if (id == kNtNoteId) {
        // During a removal the note is still among the children and must not count as overlapping
        // itself.
        if (child == note || !intersects(static_cast<ECNote*>(child), cs, ce)) continue;
        found = 1;
        dirty.Apply(child);
        dirty.Reset();
        if (cs < start) start = cs;
        if (ce > end) end = ce;
        continue;
      }
      EventList* notes = child->GetChildren();
      // The marks go to the chord as a whole, so one overlapping member settles it and the break
      // moves on to the next child.
      for (POSITION npos = notes ? notes->GetHeadPosition() : nullptr; npos;) {
        auto* member = dynamic_cast<ECNote*>(notes->GetNext(npos));
        if (!member || member->GetEventId() != kNtNoteId || !intersects(member, cs, ce)) continue;
        found = 1;
        dirty.Apply(child);
        dirty.Reset();
        if (cs < start) start = cs;
        if (ce > end) end = ce;
        break;
      }
    }
  }
  return found;
}

// Fits one note in among those already there. The range starts as the note's own and grows with
// crossing events, cleared ties and overlapping notes; measures are fetched anew whenever a step
// reports a change. Only when the range has settled are the derived elements cleared and the marks
// set, so that everything touched lies within the range handed to m_notateInfo.
int CAutoNote::MergeNote(CCBase* command, ECBase* event, ECBase* parent) {
  auto* note = dynamic_cast<ECNote*>(event);
  if (!note || !parent || !m_pConductor) return 1;
  m_multivoice.SetInput(2);
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);
  const unsigned voice = (unsigned)note->GetVoice();
  const int track = note->GetTrack();
  MCTime start, end;
  GetNoteRange(note, start, end);
  GetIntersectRange(note, parent, start, end, voice);
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  // Clearing ties can move start and end, since a tie may lead to a note outside the range. The
  // list of measures would then be too short for the steps below.
  if (ClearTiesInRange(command, measures, start, end, voice, 0) == 1) {
    measures.RemoveAll();
    m_pConductor->GetMeasures(track, start, end, measures);
  }
  if (EditNotesThatIntersect(command, note, measures, start, end, voice) == 1) {
    measures.RemoveAll();
    m_pConductor->GetMeasures(track, start, end, measures);
  }
  MCTime mStart, mEnd;
  GetRangeForMeasures(measures, mStart, mEnd);
  // Spelling is marked up to the end of the measures and not of the note, because an accidental
  // holds until the barline. A sharp on the first beat changes what a note of that name needs on
  // the third.
  DirtySpellingInRange(measures, start, mEnd, voice);
  DirtyStemsInRange(measures, start, end, voice);
  ClearEventsInRange(command, measures, start, end, kNtDotId, voice, 0);
  ClearRestsInRange(command, measures, start, mEnd, voice);
  // A courtesy kind of accidental shows in parentheses; note and accidental
  // count as spelled by the user.
  if (ECBase* accidental = NtFirstChild(note, kNtAccidentalId))
    if (auto* data = dynamic_cast<DCsvAccidental*>(accidental->GetData(2, 0))) {
      const int type = static_cast<ECAccidental*>(accidental)->GetAccidentalType();
      if ((type >= 5 && type <= 9) || type == 12) {
        data->SetCourtesy(1, 0);
        data->SetParen(1, 0);
      }
      data->SetUserSpelled(1);
    }
  if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0))) {
    data->SetUserSpelled(1);
    data->SetTimeDirty(1);
    data->SetValueDirty(1);
    data->SetStemDirty(1);
    data->SetSpellingDirty(1);
  }
  AddRectsToDirtyList(measures, 0);
  DirtyMeasuresForNotation(measures);
  // A new voice changes the stems and beams of the voices already there.
  ECBase* receiving = parent->GetEventId() == kNtMeasureId ? parent : parent->GetAncestor(kNtMeasureId, -1);
  // The receiving measure alone is asked about the voice, but when the voice is new there, the
  // marks go to all measures of the range.
  auto* measureData = receiving ? dynamic_cast<DCsvMeasure*>(receiving->GetData(2, 0)) : nullptr;
  if (measureData && !measureData->IsVoiceInMeasure(voice)) {
    ACDirty dirty(2);
    dirty.AddDirtyType(kNtStemKind);
    dirty.AddDirtyType(kNtBeamKind);
    dirty.Apply(&measures, 1);
    m_dirtyRect.AddEvents(&measures);
  }
  m_notateInfo.SetNotateRange(6);
  // The first pair of times is the widened range of the note, the second the full extent of its
  // measures.
  m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
  StandardPaginate();
  return 1;
}

// Takes a note during recording. For each track a record keeps the start of the measures that last
// received a note, and the derived notation is cleared when that start changes. Later notes in the
// same place mark just themselves and leave the cleared measures as they are.
int CAutoNote::RecordNote(CCBase* command, ECBase* event, ECBase*) {
  auto* note = dynamic_cast<ECNote*>(event);
  if (!note || !m_pConductor) return 1;
  m_multivoice.SetInput(2);
  m_multivoice.SetGuessVoice(0);
  // Recording splits by m_splitPitch, where the other preparations set a fixed 255.
  m_multivoice.SetSplit(m_splitPitch);
  const int track = note->GetTrack();
  MCTime start, end;
  GetNoteRange(note, start, end);
  // A note still sounding has no length yet: nothing to notate.
  if (!note->GetDuration() || *note->GetDuration() == MCTime(0.0f)) return 1;
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  MCTime mStart, mEnd;
  GetRangeForMeasures(measures, mStart, mEnd);
  // Stays 1 when the track has no record yet or its record holds another start. Two notes in one
  // measure clear it once; a note in the next measure moves the record on and clears that one.
  int newMeasure = 1;
  CNotateInfo::StaffInfoArray& records = m_notateInfo.GetRecordTracks();
  INT_PTR found = -1;
  for (INT_PTR i = 0; i < records.GetSize(); ++i)
    if (records[i].track == track) {
      found = i;
      break;
    }
  if (found < 0)
    m_notateInfo.AddRecordTrack(track, mStart);
  else if (records[found].timeStart == mStart)
    newMeasure = 0;
  else
    records[found].timeStart = mStart;
  if (newMeasure) {
    // Copies, because clearing the ties may move them. Comparing them with mStart and mEnd
    // afterwards shows whether more measures have to be fetched.
    MCTime s = mStart, e = mEnd;
    if (ClearTiesInRange(command, measures, s, e, 14, 1) == 1 && (s != mStart || e != mEnd)) {
      measures.RemoveAll();
      m_pConductor->GetMeasures(track, s, e, measures);
      GetRangeForMeasures(measures, mStart, mEnd);
    }
    ACDirty dirty(3);
    dirty.SetTimeRange(s, e, 1);
    dirty.AddDirtyType(kNtValueKind);
    dirty.AddDirtyType(kNtTimeKind);
    dirty.AddDirtyType(kNtRestKind);
    dirty.Apply(&measures, 1);
    // Voice 14 covers all voices here. Chords and dots go within the range, while tuplets and
    // rests go from the whole of the measures.
    ClearEventsInRange(command, measures, s, e, kNtChordId, 14, 0);
    ClearEventsInRange(command, measures, s, e, kNtDotId, 14, 0);
    ClearEvents(command, measures, kNtTupletId, 14, 0);
    ClearEvents(command, measures, kNtRestId, 14, 1);
  }
  if (DCsvBase* data = NtData(note)) {
    data->SetTimeDirty(1);
    data->SetValueDirty(1);
  }
  DirtyMeasuresForNotation(measures);
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(2);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// The pagination settings shared by the ordinary preparations. Recording, bracket and conductor
// edits set values of their own instead.
void CAutoNote::StandardPaginate() {
  m_notateInfo.SetRange(16);
  m_notateInfo.SetPaginateStyle(1);
  m_notateInfo.SetPaginateRange(15);
}

// Prepares the removal of a single note while it is still in its measure. Beyond what MergeNote
// clears, chords and beams in the range go too, since they may have been built around the note.
// PrepareRemoveCollectedNotes follows the same course for merged ranges.
int CAutoNote::PrepareRemoveNote(CCBase* command, ECBase* event, ECBase* parent) {
  auto* note = dynamic_cast<ECNote*>(event);
  if (!note || !m_pConductor) return 1;
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);
  const unsigned voice = (unsigned)note->GetVoice();
  const int track = note->GetTrack();
  MCTime start, end;
  GetNoteRange(note, start, end);
  GetIntersectRange(note, parent, start, end, voice);
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  // Captures start and end by reference, so each call uses the range as the step before it left
  // it.
  auto refetch = [&]() {
    measures.RemoveAll();
    m_pConductor->GetMeasures(track, start, end, measures);
  };
  if (ClearTies(command, note, start, end, voice) == 1) refetch();
  if (ClearTiesInRange(command, measures, start, end, voice, 0) == 1) refetch();
  if (EditNotesThatIntersect(command, note, measures, start, end, voice) == 1) refetch();
  MCTime mStart, mEnd;
  GetRangeForMeasures(measures, mStart, mEnd);
  ClearEventsInRange(command, measures, start, end, kNtChordId, voice, 0);
  ClearEventsInRange(command, measures, start, end, kNtDotId, voice, 0);
  ClearBeamsInRange(command, measures, start, end, voice);
  // Rests of the voice go from the whole measures and not just the range, so that the silence can
  // be divided anew.
  ClearEvents(command, measures, kNtRestId, voice, 0);
  m_dirtyRect.DirtyBeam(note, nullptr, command, 0);
  m_dirtyRect.DirtyChord(note, nullptr, command, 0);
  DirtySpellingInRange(measures, start, mEnd, voice);
  AddRectsToDirtyList(measures, 0);
  DirtyMeasuresForNotation(measures);
  if (DCsvBase* data = NtData(note)) {
    data->SetValueDirty(1);
    data->SetTimeDirty(1);
  }
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
  StandardPaginate();
  return 1;
}

// Two kinds of data arrive here, told apart by view code: 2 is the notation data, with position,
// spelling and cue state, and 0 is the MIDI data, where a change of pitch matters. The parts of a
// notation edit are tested one by one, so a single edit can trigger several of them.
int CAutoNote::PrepareEditNoteData(CCBase* command, CCEditDataItem* item, DCBase* live, DCBase* changed) {
  if (!item || !live || !changed) return 1;
  auto* note = dynamic_cast<ECNote*>(live->GetOwner());
  if (!note) return 1;
  if (item->GetViewCode() == 2) {
    auto* before = dynamic_cast<DCsvNote*>(live);
    auto* after = dynamic_cast<DCsvNote*>(changed);
    if (!before || !after) return 1;
    const BYTE layout = SelectedLayout();
    // Positions are compared for the selected layout. A moved note takes its beam, chord, slurs
    // and ties with it, so all of them are marked.
    if (before->GetPosition(layout, 1, 0, 0) != after->GetPosition(layout, 1, 0, 0)) {
      m_dirtyRect.DirtyBeam(note, nullptr, command, 1);
      m_dirtyRect.DirtyChord(note, nullptr, command, 1);
      DirtySlurParent(command, note);
      DirtyTieParent(command, note);
      ACDirty dirty(1);
      dirty.AddDirtyType(kNtPositionKind);
      dirty.Apply(note);
    }
    if (before->GetSpelling() != after->GetSpelling()) {
      m_spell.DoEnharmonic(note, after->GetSpelling());
      ECBase* staff = note->GetAncestor(kNtStaffId, -1);
      if (!staff || !m_pConductor) return 0;
      const int track = m_pConductor->GetTrackNumber(1, static_cast<ECTrack*>(staff));
      MCTime start, end, mStart, mEnd;
      GetNoteRange(note, start, end);
      EventList measures;
      m_pConductor->GetMeasures(track, start, end, measures);
      GetRangeForMeasures(measures, mStart, mEnd);
      ACDirty dirty(1);
      dirty.AddDirtyType(kNtSpellingKind);
      dirty.SetDepth(0);
      dirty.Apply(&measures, 1);
      // The changed spelling can alter which accidentals are needed on later notes, so hidden ones
      // are shown again in all voices up to the end of the measures.
      UnhideAccidentalsInRange(measures, start, mEnd, 14);
      m_notateInfo.SetNotateRange(6);
      m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
      StandardPaginate();
    }
    if (before->IsCue() != after->IsCue()) {
      ACSetCue cue;
      // The edit itself carries the note's own cue state, and the beam gets it separately below,
      // so the pass over the note leaves both kinds out.
      cue.BypassEvtType(kNtNoteId);
      cue.BypassEvtType(kNtGraceNoteId);
      cue.BypassEvtType(kNtBeamId);
      cue.SetDirtyRect(&m_dirtyRect);
      cue.SetCue(after->IsCue());
      cue.Apply(note);
      ResizeEvent(note, nullptr);
      if (ECBase* beam = m_dirtyRect.DirtyBeam(note, nullptr, command, 1))
        if (DCsvBase* beamData = NtData(beam)) beamData->SetCue(after->IsCue());
    }
    return 1;
  }
  if (item->GetViewCode() != 0) return 1;
  auto* before = dynamic_cast<DCsqMidi*>(live);
  auto* after = dynamic_cast<DCsqMidi*>(changed);
  // The first data byte of a MIDI note message is the key number. A change of velocity alone is in
  // the second byte and needs no new notation.
  if (!before || !after || before->GetMidiData().GetDataByte1() == after->GetMidiData().GetDataByte1()) return 1;
  // For a note in a chord, beams and slurs are looked up from the chord.
  ECBase* target = NtParentOfKind(note, kNtChordId);
  if (!target) target = note;
  DirtyBeamParent(command, target);
  DirtySlurParent(command, target);
  if (ECBase* chord = m_dirtyRect.DirtyChord(target, nullptr, nullptr, 1)) ResizeEvent(chord, nullptr);
  // A note without notation data has nothing of its own to mark; its range
  // is still notated again below.
  if (auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0))) {
    CRect frame;
    data->GetVirtualFrame(SelectedLayout(), &frame, 1, 0, 0);
    m_dirtyRect.AddRect(frame.left, frame.top, frame.right, frame.bottom);
    m_dirtyRect.AddEvent(note);
    // The notation data joins the same edit as a further item, and its new copy is marked as well.
    // Marks on the live data alone could be lost when the edit puts the copy in place.
    if (auto* editData = dynamic_cast<CCEditData*>(command))
      if (CCEditDataItem* extra = editData->EditData(data, 2))
        if (auto* copy = dynamic_cast<DCsvBase*>(extra->GetNewData())) {
          copy->SetSpellingDirty(1);
          copy->SetPositionDirty(1);
          copy->SetFrameDirty(1);
        }
    data->SetSpellingDirty(1);
    data->SetStemDirty(1);
  }
  CTie ties;
  // A tie joins notes of the same pitch, so the partners are spelled again too. Their accidentals
  // are cleared because they belong to the old pitch.
  if (EventList* partners = ties.GetTiePartners(note, 0))
    for (POSITION pos = partners->GetHeadPosition(); pos;) {
      ECBase* partner = partners->GetNext(pos);
      if (DCsvBase* data = NtData(partner)) {
        data->SetSpellingDirty(1);
        data->SetStemDirty(1);
      }
      ClearEvents(command, partner, kNtAccidentalId, 14, 0);
    }
  ChangePitch(command, note);
  return 1;
}

// The general preparation for notation data: it marks position and frame, takes the area for
// redrawing and passes on a changed cue state. Data under other view codes is left alone.
int CAutoNote::EditBaseData(CCBase*, CCEditDataItem* item, DCBase* live, DCBase* changed) {
  if (!item || item->GetViewCode() != 2) return 1;
  auto* before = dynamic_cast<DCsvBase*>(live);
  auto* after = dynamic_cast<DCsvBase*>(changed);
  if (!before || !after) return 1;
  before->SetPositionDirty(1);
  before->SetFrameDirty(1);
  CRect frame;
  // The frame comes from the live data, so it is the area the element covers before the edit. It
  // has to be redrawn even if the element moves away from it.
  before->GetVirtualFrame(SelectedLayout(), &frame, 1, 0, 0);
  m_dirtyRect.AddRect(frame.left, frame.top, frame.right, frame.bottom);
  ECBase* owner = before->GetOwner();
  if (owner) m_dirtyRect.AddEvent(owner);
  if (owner && before->IsCue() != after->IsCue()) {
    ACSetCue cue;
    // The owner's cue state is part of the edit, so its own kind is bypassed and the pass deals
    // with what belongs to it.
    cue.BypassEvtType(owner->GetEventId());
    cue.BypassEvtType(kNtGraceNoteId);
    cue.SetDirtyRect(&m_dirtyRect);
    cue.SetCue(after->IsCue());
    cue.Apply(owner);
    ResizeEvent(owner, nullptr);
  }
  return 1;
}

// Has an element measured, placed and assembled again, then has its measure notated from the
// element's time on. The second argument is unnamed and not used.
void CAutoNote::ResizeEvent(ECBase* event, ECBase*) {
  if (!event) return;
  ACDirty dirty(3);
  dirty.AddDirtyType(kNtFrameKind);
  dirty.AddDirtyType(kNtPositionKind);
  dirty.AddDirtyType(kNtAssembleKind);
  dirty.Apply(event);
  m_dirtyRect.AddEvent(event);
  // Notes, accidentals, chords and lyrics go on to the measure range below. Other kinds are done
  // once they are marked.
  switch (event->GetEventId()) {
    case kNtNoteId: ResizeNote(event, nullptr); break;
    case kNtAccidentalId: ResizeAccidental(event, nullptr); break;
    case kNtChordId: {
      ACUpdateRuler ruler;
      ruler.SetRemove(1);
      if (DCBase* data = event->GetData(2, 0)) data->SetDirty(1);
      m_dirtyRect.AddEvent(event);
      ruler.Apply(event);
      break;
    }
    case kNtLyricId: break;
    default: return;
  }
  const int track = event->GetTrack();
  // 2047 is the track number of an element not assigned to a track, for which no measure could be
  // looked up.
  if (track == 2047 || !m_pConductor || !event->GetTime()) return;
  if (ECBase* measure = m_pConductor->GetMeasure(track, *event->GetTime(), 0, 1)) {
    MCTime start, end;
    GetRangeForMeasures(measure, start, end);
    m_notateInfo.AddTrack(track, *event->GetTime(), end, start, end);
    StandardPaginate();
  }
}

// A note in a chord is measured through the chord, because the chord's data and its room on the
// ruler cover all its notes together. A note on its own is measured directly.
void CAutoNote::ResizeNote(ECBase* note, ECBase*) {
  if (!note) return;
  ACUpdateRuler ruler;
  ruler.SetRemove(1);
  if (ECBase* chord = NtParentOfKind(note, kNtChordId)) {
    if (DCBase* data = chord->GetData(2, 0)) data->SetDirty(1);
    m_dirtyRect.AddEvent(chord);
    ruler.Apply(chord);
  } else {
    m_dirtyRect.AddEvent(note);
    ruler.Apply(note);
  }
}

// An accidental takes room beside its note, so the note is measured again and then the whole
// measure is put down for notation. If the caller does not name the note, it is looked up among
// the accidental's parents.
void CAutoNote::ResizeAccidental(ECBase* accidental, ECBase* note) {
  if (!accidental) return;
  if (!note) note = NtParentOfKind(accidental, kNtNoteId);
  if (!note) return;
  ResizeNote(note, nullptr);
  if (ECBase* measure = accidental->GetAncestor(kNtMeasureId, -1)) {
    // The measure's voice/track word gives the track when there is one; otherwise the measure is
    // asked for it.
    MCVoiceTrack* word = measure->GetVoiceTrack();
    const int track = word ? NtWordTrack(*word) : measure->GetTrack();
    MCTime start, end;
    GetRangeForMeasures(measure, start, end);
    m_notateInfo.AddTrack(track, start, end, start, end);
    StandardPaginate();
  }
}

// Acts when the beam's location, midway setting, direction or the offset of either end has
// changed. The marks then spread from the beam to its measure, and to the slurs, ties and tuplets
// of the notes under it, since these follow the stems.
int CAutoNote::PrepareEditBeamData(CCBase* command, CCEditDataItem*, DCBase* live, DCBase* changed) {
  auto* before = dynamic_cast<DCsvBeam*>(live);
  auto* after = dynamic_cast<DCsvBeam*>(changed);
  if (!before || !after) return 1;
  const CPoint before0 = before->GetOffset(0, 0, 0), before1 = before->GetOffset(0, 1, 0);
  const CPoint after0 = after->GetOffset(0, 0, 0), after1 = after->GetOffset(0, 1, 0);
  const bool endsMoved = before0 != after0 || before1 != after1;
  if (before->GetLocation() == after->GetLocation() && before->GetMidwayBeam() == after->GetMidwayBeam() &&
      before->GetDirection() == after->GetDirection() && !endsMoved)
    return 1;
  before->ClearChildOverrides();
  const BYTE layout = SelectedLayout();
  if (endsMoved) {
    // The shift is taken from the first end alone: an offset going from -10 to -14 moves the beam
    // by -4.
    before->MoveBeam(after0.y - before0.y, layout);
    // Copied after MoveBeam, so that the edited copy carries the setting the live beam has now and
    // does not bring back an earlier one.
    after->SetMidwayBeam(before->GetMidwayBeam(), 0);
  }
  before->SetPositionDirty(1);
  before->SetFrameDirty(1);
  before->SetStemDirty(1);
  before->SetAssembleDirty(1);
  CRect frame;
  before->GetVirtualFrame(layout, &frame, 1, 0, 0);
  m_dirtyRect.AddRect(frame.left, frame.top, frame.right, frame.bottom);
  ECBase* beam = before->GetOwner();
  if (!beam) return 1;
  m_dirtyRect.AddEvent(beam);
  ACDirty dirty(2);
  dirty.AddDirtyType(kNtStemKind);
  dirty.ClipNone();
  dirty.Apply(beam);
  dirty.Reset();
  if (ECBase* measure = beam->GetAncestor(kNtMeasureId, -1)) {
    // Depth 0 marks the measure itself without going down to the stems of its other notes.
    dirty.SetDepth(0);
    dirty.Apply(measure);
    dirty.Reset();
    MCTime start, end;
    GetRangeForMeasures(measure, start, end);
    m_notateInfo.SetNotateRange(6);
    m_notateInfo.AddTrack(beam->GetTrack(), start, end, start, end);
  }
  // The same marker is reused for the tuplets over the beam, which need a new position but no new
  // stems. The kinds are swapped and the depth widened to 1 before the loop.
  dirty.AddDirtyType(kNtPositionKind);
  dirty.RemoveDirtyType(kNtStemKind);
  dirty.SetDepth(1);
  if (EventList* children = beam->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      DirtySlurParent(command, child);
      if (child->GetEventId() == kNtNoteId) DirtyTieParent(command, child);
      if (ECBase* tuplet = child->GetAncestor(kNtTupletId, 1)) {
        dirty.Apply(tuplet);
        dirty.Reset();
      }
    }
  return 1;
}

// A width belongs to a layout, so only the selected layout's is compared. A change has the measure
// laid out again without notating its content, and no track range is added.
int CAutoNote::PrepareEditConductorMeasureData(CCBase*, CCEditDataItem*, DCBase* live, DCBase* changed) {
  auto* before = dynamic_cast<DCsvConductorMeasure*>(live);
  auto* after = dynamic_cast<DCsvConductorMeasure*>(changed);
  if (!before || !after) return 1;
  const BYTE layout = SelectedLayout();
  if (before->GetWidthForLayout(layout) == after->GetWidthForLayout(layout)) return 1;
  ECBase* measure = before->GetOwner();
  if (!measure) return 1;
  MCTime start, end;
  GetRangeForMeasures(measure, start, end);
  m_notateInfo.SetMeasureStart(start);
  m_notateInfo.SetMeasureEnd(end);
  m_notateInfo.SetPaginateRange(7);
  MCLayoutMgr* mgr = GetLayoutMgr();
  MCLayout* selected = mgr ? mgr->GetSelectedLayout() : nullptr;
  // The system is found through the page that holds the measure's start. With no layout, page or
  // system there, no override is set.
  if (MCPage* page = selected ? selected->GetPage(start, nullptr) : nullptr)
    if (MCSystem* system = page->GetSystem(start, nullptr)) system->SetMeasureWidthOverride(1);
  return 1;
}

int CAutoNote::PrepareEditBrac(CCBase* command, ECBase* live, ECBase* changed) {
  auto* before = dynamic_cast<ECBrac*>(live);
  auto* after = dynamic_cast<ECBrac*>(changed);
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!before || !after || !edit) return 1;
  // With the type unchanged the groups stay as they are, and drawing everything again is enough.
  if (before->GetBracType() == after->GetBracType()) {
    m_dirtyRect.SetRedrawAll(1);
    return 1;
  }
  // The kind goes into the group table when the edit is processed, through
  // an item of the edit, so that undo and redo carry it. An edit that holds
  // the group's kind already (a redo, or the undo of an edit, which goes
  // back to the kind saved) keeps it.
  auto* staff = m_pConductor ? dynamic_cast<ECConductorStaff*>(m_pConductor->GetTrack(1, 0, 0)) : nullptr;
  if (staff) {
    const int primary = before->GetPrimary(), id = before->GetGroupID();
    bool held = false;
    MCPtrList& items = edit->GetEditList();
    for (POSITION pos = items.GetHeadPosition(); pos && !held;) {
      auto* holder = dynamic_cast<ECStaffGroupKind*>(static_cast<CCEditItem*>(items.GetNext(pos))->GetEvent());
      held = holder && holder->Is(staff, primary, id);
    }
    if (!held) {
      auto* holder = new ECStaffGroupKind(staff, primary, id);
      // The reference keeps the holder alive through EditEvent. Releasing it afterwards leaves the
      // holder to the edit item, or frees it if no item took it.
      holder->Ref();
      // The new kind goes into the item's copy, not into the holder. For bracket type 2 the copy
      // holds 3, while the table keeps its old kind until the edit is processed.
      if (CCEditItem* item = edit->EditEvent(holder))
        if (auto* copy = dynamic_cast<ECStaffGroupKind*>(item->GetNewEvent()))
          copy->SetKind(NtKindForBracType(after->GetBracType()));
      holder->Unref(1);
    }
  }
  m_notateInfo.SetNotateRange(7);
  m_notateInfo.SetRange(1);
  m_notateInfo.SetPaginateStyle(16);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

// Changes to the conductor staff affect the layout as a whole, so no track or time range is added.
int CAutoNote::PrepareEditConductorStaff(CCBase*, ECBase*, ECBase*) {
  m_notateInfo.SetRange(1);
  m_notateInfo.SetPaginateStyle(16);
  m_notateInfo.SetPaginateRange(15);
  return 1;
}

int CAutoNote::PrepareEditBarline(CCBase* command, ECBase* live, ECBase* changed) {
  auto* before = dynamic_cast<ECBarline*>(live);
  auto* after = dynamic_cast<ECBarline*>(changed);
  if (!before || !after) return 1;
  if (DCsvBase* data = NtData(live)) {
    data->SetPositionDirty(1);
    data->SetFrameDirty(1);
  }
  const int from = before->GetBarlineType(), to = after->GetBarlineType();
  // Other barlines are concerned only if the type changes from or to 4. A change between two other
  // types stays with this barline.
  if (from == to || (from != 4 && to != 4)) return 1;
  ECBase* staff = m_pConductor ? m_pConductor->GetTrack(1, 0, 0) : nullptr;
  if (from == 4 && !staff) return 0;
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit || !staff) return 1;
  // Type 4 is shared by the whole score: when a barline of that type takes
  // another, the other barlines of type 4 take it with this edit, as items
  // of it, so that undo and redo carry them. A barline that becomes type 4
  // pins the others (items that keep their type), so that its undo, which
  // turns it back from type 4, leaves them as they are. Barlines the edit
  // holds already keep what it sets.
  ACFindEvents find;
  find.AddEvtType(kNtBarlineId);
  find.SetDepth(2);
  find.Apply(staff);
  EventList& found = find.GetEvents();
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = found.GetHeadPosition(); pos;) {
    auto* other = dynamic_cast<ECBarline*>(found.GetNext(pos));
    // With three barlines of type 4 and one edited to type 1, the other two pass this test and
    // join the edit with type 1. The edited barline is skipped because it has its item already.
    if (!other || other == live || other->GetBarlineType() != 4) continue;
    bool held = false;
    for (POSITION ipos = items.GetHeadPosition(); ipos && !held;)
      held = static_cast<CCEditItem*>(items.GetNext(ipos))->GetEvent() == other;
    if (held) continue;
    CCEditItem* item = edit->EditEvent(other);
    auto* copy = item ? dynamic_cast<ECBarline*>(item->GetNewEvent()) : nullptr;
    if (!copy || from != 4) continue;
    copy->SetBarlineType((BYTE)to);
    m_dirtyRect.AddEvent(other);
    if (DCsvBase* data = NtData(other)) {
      data->SetPositionDirty(1);
      data->SetFrameDirty(1);
    }
  }
  return 1;
}

// Goes through the notes and grace notes of each stem item. The beam, chord, slurs and ties of a
// note are marked first, as they depend on its stem; then its measure is put down for notation.
int CAutoNote::PrepareEditStem(CCBase* command) {
  auto* edit = dynamic_cast<CCsvEditStem*>(command);
  if (!edit) return 1;
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CCsvEditStemItem*>(static_cast<CCEditItem*>(items.GetNext(pos)));
    if (!item) continue;
    EventList& stems = item->GetEvents();
    for (POSITION spos = stems.GetHeadPosition(); spos;) {
      ECBase* note = stems.GetNext(spos);
      const int id = note->GetEventId();
      if (id != kNtNoteId && id != kNtGraceNoteId) continue;
      m_dirtyRect.DirtyBeam(note, nullptr, command, 1);
      if (ECBase* chord = m_dirtyRect.DirtyChord(note, nullptr, command, 1)) {
        // Accents and tremolos of the chord are shown and placed again, since their place can
        // depend on the stem.
        ACFindEvents marks(2);
        marks.AddEvtType(kNtAccentId);
        marks.AddEvtType(kNtTremoloId);
        marks.Apply(chord);
        EventList& found = marks.GetEvents();
        for (POSITION mpos = found.GetHeadPosition(); mpos;)
          if (DCsvBase* data = NtData(found.GetNext(mpos))) {
            data->SetHidden(0);
            data->SetPositionDirty(1);
          }
        if (item->IsChangeDirection()) ResizeEvent(chord, nullptr);
      }
      DirtySlurParent(command, note);
      DirtyTieParent(command, note);
      ACDirty dirty(1);
      dirty.AddDirtyType(kNtPositionKind);
      dirty.Apply(note);
      // A note outside every measure has no range to notate again; the
      // other notes of the command are still prepared.
      ECBase* measure = note->GetAncestor(kNtMeasureId, -1);
      if (!measure) continue;
      if (DCsvBase* data = NtData(measure)) data->SetStemDirty(1);
      MCTime start, end;
      GetRangeForMeasures(measure, start, end);
      m_notateInfo.SetNotateRange(6);
      // A note without a time of its own counts from the start of its measure.
      m_notateInfo.AddTrack(note->GetTrack(), note->GetTime() ? *note->GetTime() : start, end, start, end);
    }
  }
  return 1;
}

// Clears the note's accidental, which belonged to the old pitch, and has spelling, chords, stems
// and beams of its measures worked out again. PrepareEditNoteData ends with this after a change of
// MIDI pitch.
int CAutoNote::ChangePitch(CCBase* command, ECBase* event) {
  auto* note = dynamic_cast<ECNote*>(event);
  if (!note || !m_pConductor) return 1;
  ClearEvents(command, note, kNtAccidentalId, 14, 0);
  MCTime start, end, mStart, mEnd;
  GetNoteRange(note, start, end);
  MCVoiceTrack* word = note->GetVoiceTrack();
  const int track = word ? NtWordTrack(*word) : note->GetTrack();
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  ACDirty dirty(4);
  dirty.AddDirtyType(kNtSpellingKind);
  dirty.AddDirtyType(kNtChordKind);
  dirty.AddDirtyType(kNtStemKind);
  dirty.AddDirtyType(kNtBeamKind);
  dirty.SetDepth(0);
  dirty.Apply(&measures, 1);
  GetRangeForMeasures(measures, mStart, mEnd);
  // The old pitch may have made a later accidental unnecessary, or the new one may make it needed,
  // so hidden accidentals are shown again up to the end of the measures.
  UnhideAccidentalsInRange(measures, start, mEnd, 14);
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
  StandardPaginate();
  return 1;
}

// Serves both adding and removing a tie. The range runs from the start of the first note to the
// end of the second, so the earlier note has to come first. The other two ends go into unused and
// are dropped. Spelling is marked because a tied note need not repeat its accidental, and a new or
// broken tie changes that.
int CAutoNote::PrepareTie(ECBase* firstEvent, ECBase* secondEvent) {
  auto* first = dynamic_cast<ECNote*>(firstEvent);
  auto* second = dynamic_cast<ECNote*>(secondEvent);
  if (!first || !second || !m_pConductor) return 0;
  MCTime start, end, unused, mStart, mEnd;
  GetNoteRange(first, start, unused);
  GetNoteRange(second, unused, end);
  const int track = first->GetTrack();
  EventList measures;
  m_pConductor->GetMeasures(track, start, end, measures);
  GetRangeForMeasures(measures, mStart, mEnd);
  UnhideAccidentalsInRange(measures, start, mEnd, (unsigned)first->GetVoice());
  ACDirty dirty(1);
  dirty.AddDirtyType(kNtSpellingKind);
  dirty.SetDepth(0);
  dirty.Apply(&measures, 1);
  m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
  StandardPaginate();
  return 1;
}

// Merges the event's range into the entry for its voice and track, or for its track alone when
// byVoice is 0, and adds an entry if there is none. Gaps are included: notes at 0 to 480 and 960
// to 1440 give a single range of 0 to 1440.
void CAutoNote::CollectVoiceTrackRange(ECBase* event, VoiceTrackRanges& ranges, int byVoice, MCTime* newStart,
                                       MCTime* newLength) {
  MCVoiceTrack* word = event ? event->GetVoiceTrack() : nullptr;
  if (!word) return;
  MCTime s, e;
  GetEventRange(event, s, e);
  // A new start moves the range and keeps its length; a new length keeps the start. With an event
  // at 480 to 960, a new start of 1440 gives 1440 to 1920. If both are given, the start wins and
  // the length is ignored.
  if (newStart) {
    const MCTime length = e - s;
    s = *newStart;
    e = *newStart + length;
  } else if (newLength) {
    e = s + *newLength;
  }
  for (INT_PTR i = 0; i < ranges.GetSize(); ++i) {
    VOICETRACKRANGE& entry = ranges[i];
    const bool match = byVoice ? entry.voiceTrack == *word : NtWordTrack(entry.voiceTrack) == NtWordTrack(*word);
    if (!match) continue;
    if (s < entry.start) entry.start = s;
    if (e > entry.end) entry.end = e;
    return;
  }
  VOICETRACKRANGE entry;
  entry.voiceTrack = *word;
  // The track lies in bits 4 to 14 and the voice in the low four bits. The mask keeps the track,
  // and voice 14 then stands for all voices: track 3 with voice 2 is 0x32 and becomes 0x3E.
  if (!byVoice) entry.voiceTrack.SetValue((word->GetValue() & 0x7FF0) | 14);
  entry.start = s;
  entry.end = e;
  ranges.Add(entry);
}

// Prepares each merged range on its own: the range is widened, ties are cleared, the derived
// elements go, and what remains is marked for new notation. The notes themselves are left to the
// command.
void CAutoNote::PrepareRemoveCollectedNotes(CCBase* command, VoiceTrackRanges& ranges) {
  if (!m_pConductor) return;
  m_multivoice.SetGuessVoice(0);
  m_multivoice.SetSplit(255);
  for (INT_PTR i = 0; i < ranges.GetSize(); ++i) {
    VOICETRACKRANGE& entry = ranges[i];
    // A range with a null time at either end is passed over.
    if (entry.start == MCTime::TimeNull() || entry.end == MCTime::TimeNull()) continue;
    const int track = NtWordTrack(entry.voiceTrack);
    const unsigned voice = NtWordVoice(entry.voiceTrack);
    // References, so widening the range also updates the entry.
    MCTime& start = entry.start;
    MCTime& end = entry.end;
    EventList measures;
    m_pConductor->GetMeasures(track, start, end, measures);
    if (!measures.IsEmpty()) {
      // GetIntersectRange looks at one measure. Events that cross the start are sought in the
      // first and those that cross the end in the last. The measures are fetched again afterwards
      // in any case, since either call may have moved an end.
      GetIntersectRange(nullptr, measures.GetHead(), start, end, voice);
      GetIntersectRange(nullptr, measures.GetTail(), start, end, voice);
    }
    measures.RemoveAll();
    m_pConductor->GetMeasures(track, start, end, measures);
    if (ClearTiesInRange(command, measures, start, end, voice, 0) == 1) {
      measures.RemoveAll();
      m_pConductor->GetMeasures(track, start, end, measures);
    }
    MCTime mStart, mEnd;
    GetRangeForMeasures(measures, mStart, mEnd);
    ClearEventsInRange(command, measures, start, end, kNtChordId, voice, 0);
    ClearEventsInRange(command, measures, start, end, kNtDotId, voice, 0);
    ClearBeamsInRange(command, measures, start, end, voice);
    ClearEvents(command, measures, kNtRestId, voice, 0);
    ACDirty dirty(3);
    dirty.AddDirtyType(kNtTimeKind);
    dirty.AddDirtyType(kNtValueKind);
    dirty.AddDirtyType(kNtStemKind);
    // Voice and time range both limit the marks, so that notes of other voices and those outside
    // the range keep their values.
    dirty.m_nVoice = (int)voice;
    dirty.SetTimeRange(start, end, 1);
    dirty.Apply(&measures, 1);
    DirtySpellingInRange(measures, start, mEnd, voice);
    AddRectsToDirtyList(measures, 0);
    DirtyMeasuresForNotation(measures);
    m_notateInfo.SetNotateRange(6);
    m_notateInfo.AddTrack(track, start, end, mStart, mEnd);
    StandardPaginate();
  }
}

// When another slur starts on the same chord at the same time, the new slur is given the opposite
// direction and the other one is fixed in its present direction. Otherwise no direction is set
// here.
int CAutoNote::PrepareAddSlur(CCBase* command, ECBase* slur, ECBase*) {
  if (!slur) return 1;
  // Its notes: those linked already, or those the add links in its items
  // (the first by place).
  EventList* children = slur->GetChildren();
  INT_PTR count = children ? children->GetCount() : 0;
  ECBase* first = count ? children->GetHead() : nullptr;
  if (auto* add = dynamic_cast<CCAdd*>(command)) {
    int firstPlace = INT_MAX;
    for (POSITION pos = add->GetAddList().GetHeadPosition(); pos;) {
      auto* item = static_cast<CCAddItem*>(add->GetAddList().GetNext(pos));
      if (!item || item->GetParent() != slur || !item->GetChild()) continue;
      ++count;
      // A negative index means the note has no stated place, so it ranks after the placed ones but
      // below the starting INT_MAX. With indices -1 and 0, the note at 0 becomes the first.
      const int place = item->GetChildIndex() < 0 ? INT_MAX - 1 : item->GetChildIndex();
      // Notes already linked decide the first note; the items then add to the count alone.
      if (!children || children->IsEmpty()) {
        if (!first || place < firstPlace) {
          first = item->GetChild();
          firstPlace = place;
        }
      }
    }
  }
  // Undo and redo replay the step, which carries the directions.
  if (count < 2 || !first || Replaying()) return 1;
  ECBase* chord = first->GetAncestor(kNtChordId, 1);
  EventList* notes = chord ? chord->GetChildren() : nullptr;
  if (!notes) return 1;
  for (POSITION pos = notes->GetHeadPosition(); pos;) {
    ECBase* note = notes->GetNext(pos);
    if (note->GetEventId() != kNtNoteId) continue;
    ECBase* other = note->GetAncestor(kNtSlurId, 1);
    // Slurs that pass through or end on this chord start at another time and do not matter here.
    if (!other || other == slur || !other->GetTime() || !slur->GetTime() || *other->GetTime() != *slur->GetTime())
      continue;
    auto* otherData = dynamic_cast<DCsvSlur*>(other->GetData(2, 0));
    if (!otherData) continue;
    const int direction = otherData->GetSlurDirection();
    // The other slur keeps its direction as the user's choice, in the step:
    // an undo gives back its mark, a redo replays the command.
    auto* keep = new CCNtSlurDirection(other, direction);
    // While a batch is being prepared, the command joins it and is processed, undone and redone
    // with the add. It comes after the direction was read, so the old state it holds is that from
    // before the step.
    if (m_pPreparingBatch && m_pPerformance) {
      keep->SetSynchronous(1);
      MCCommandMgr::InitCommand(keep, m_pPerformance);
      m_pPreparingBatch->AddTail(keep);
    } else {
      // Without a batch the direction is set at once, and the temporary reference releases the
      // command right after.
      keep->Ref();
      keep->Process();
      keep->Unref(1);
    }
    // The new slur takes the other side: 0 becomes 1, and any other direction becomes 0.
    if (auto* data = dynamic_cast<DCsvSlur*>(slur->GetData(2, 1))) data->SetSlurDirection(direction == 0 ? 1 : 0, 1);
  }
  return 1;
}

// Each item is prepared from its head to its last partner, so a chain of three tied notes is one
// range from the start of the first to the end of the third.
int CAutoNote::PrepareAddTie(CCBase* command) {
  auto* add = dynamic_cast<CCsvAddTie*>(command);
  if (!add) return 1;
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddTieItem*>(items.GetNext(pos));
    if (item && !item->GetPartners().IsEmpty()) PrepareTie(item->GetHead(), item->GetPartners().GetTail());
  }
  return 1;
}

// A broken tie is prepared over the same kind of range as a new one, from the earlier note to the
// later, because either can need its accidental again.
int CAutoNote::PrepareRemoveTie(CCBase* command) {
  auto* remove = dynamic_cast<CCsvRemoveTie*>(command);
  if (!remove) return 1;
  MCPtrList& items = remove->GetRemoveList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveTieItem*>(items.GetNext(pos));
    if (item) PrepareTie(item->GetEarlier(), item->GetLater());
  }
  return 1;
}

// A glissando gets its data created and its area put down for redrawing. It changes no notes or
// values, so no range is added for notation.
int CAutoNote::PrepareAddGlissando(CCBase* command) {
  auto* add = dynamic_cast<CCsvAddGlissando*>(command);
  if (!add) return 1;
  ACCreateData create;
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  create.CreateAll(1);
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddGlissandoItem*>(items.GetNext(pos));
    ECBase* glissando = item ? item->GetGlissando() : nullptr;
    if (!glissando) continue;
    create.Apply(glissando);
    create.Reset();
    m_dirtyRect.AddEvent(glissando);
  }
  return 1;
}
