#include "AutonoteIds.h"
#include "grafton/ACPosition.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/ACsvBase.h"
#include "grafton/CAutoNote.h"
#include "grafton/DCsvBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECTuplet.h"

// Preparing note additions, removals and edits; beams, stems, barlines,
// brackets; slurs, ties and glissandi.

namespace {

typedef int (CAutoNote::*ElementHandler)(CCBase*, ECBase*, ECBase*);

struct HandlerRow {
  int eventId;
  ElementHandler handler;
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

ElementHandler FindHandler(const HandlerRow* rows, size_t count, int eventId) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].eventId == eventId) return rows[i].handler;
  return nullptr;
}

}  // namespace

int CAutoNote::PrepareAdd(CCBase* command) {
  auto* add = dynamic_cast<CCAdd*>(command);
  if (!add) return 1;
  static const HandlerRow kRows[] = {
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
    if (ElementHandler handler = FindHandler(kRows, std::size(kRows), element->GetEventId()))
      result = (this->*handler)(command, element, item->GetParent());
    else
      m_notateInfo.SetNotateRange(7);
  }
  return result;
}

int CAutoNote::PrepareRemove(CCBase* command) {
  auto* remove = dynamic_cast<CCRemove*>(command);
  if (!remove) return 1;
  static const HandlerRow kRows[] = {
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
  int result = 1;
  MCPtrList& items = remove->GetRemoveList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveItem*>(items.GetNext(pos));
    ECBase* element = item ? item->GetChild() : nullptr;
    if (!element) continue;
    ruler.Apply(element);
    ruler.Reset();
    AddRectsToDirtyList(element, 1);
    if (EventList* children = element->GetChildren()) AddRectsToDirtyList(*children, 1);
    const int id = element->GetEventId();
    if (id == kNtNoteId)
      CollectVoiceTrackRange(element, ranges, 1, nullptr, nullptr);
    else if (ElementHandler handler = FindHandler(kRows, std::size(kRows), id))
      result = (this->*handler)(command, element, nullptr);
    else
      m_notateInfo.SetNotateRange(7);
  }
  if (ranges.GetSize() > 0) PrepareRemoveCollectedNotes(command, ranges);
  EventList& reRuler = ruler.GetReRulerMeasures();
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

int CAutoNote::PrepareEdit(CCBase* command) {
  auto* edit = dynamic_cast<CCEdit*>(command);
  if (!edit) return 1;
  static const HandlerRow kRows[] = {
      {kNtBarlineId, &CAutoNote::PrepareEditBarline}, {kNtBracId, &CAutoNote::PrepareEditBrac},
      {kNtClefId, &CAutoNote::PrepareEditClef},       {kNtConductorStaffId, &CAutoNote::PrepareEditConductorStaff},
      {kNtKeyId, &CAutoNote::PrepareEditKey},         {kNtLyricId, &CAutoNote::PrepareEditLyric},
      {kNtStaffId, &CAutoNote::PrepareEditTrack},     {kNtTextId, &CAutoNote::PrepareEditText},
  };
  VoiceTrackRanges ranges;
  int result = 1;
  MCPtrList& items = edit->GetEditList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCEditItem*>(items.GetNext(pos));
    ECBase* live = item ? item->GetEvent() : nullptr;
    ECBase* changed = item ? item->GetNewEvent() : nullptr;
    if (!live) continue;
    m_dirtyRect.AddEvent(live);
    const int id = live->GetEventId();
    if (id == kNtNoteId) {
      MCVoiceTrack* before = live->GetVoiceTrack();
      MCVoiceTrack* after = changed ? changed->GetVoiceTrack() : nullptr;
      if (before && after && *before != *after) CollectVoiceTrackRange(live, ranges, 0, nullptr, nullptr);
    } else if (id == kNtTupletId) {
      PrepareEditTuplet(live);
    } else if (ElementHandler handler = FindHandler(kRows, std::size(kRows), id)) {
      result = (this->*handler)(command, live, changed);
    } else if (auto* data = dynamic_cast<DCsvBase*>(live->GetData(2, 0))) {
      data->SetPositionDirty(1);
      data->SetFrameDirty(1);
    }
  }
  if (ranges.GetSize() > 0) PrepareRemoveCollectedNotes(command, ranges);
  return result;
}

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
    if (unit > 0 && unit < GetResolution()) {
      m_resolutionReset = 0;
      SetResolution((unsigned short)unit);
    }
  }
  MCTime start, end;
  GetRangeForMeasures(measure, start, end);
  m_notateInfo.SetNotateRange(6);
  m_notateInfo.AddTrack(tuplet->GetTrack(), start, end, start, end);
  m_notateInfo.SetRange(16);
}

// Stubs until built.
int CAutoNote::PrepareAddTie(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveTie(CCBase*) { return 1; }
int CAutoNote::PrepareAddGlissando(CCBase*) { return 1; }
int CAutoNote::PrepareEditStem(CCBase*) { return 1; }
int CAutoNote::PrepareAddNote(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareRemoveNote(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditNoteData(CCBase*, CCEditDataItem*, DCBase*, DCBase*) { return 1; }
int CAutoNote::MergeNote(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::RecordNote(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::GetIntersectRange(ECBase*, ECBase*, MCTime&, MCTime&, unsigned int) { return 0; }
int CAutoNote::EditNotesThatIntersect(CCBase*, ECBase*, EventList&, MCTime&, MCTime&, unsigned int) { return 0; }
int CAutoNote::EditBaseData(CCBase*, CCEditDataItem*, DCBase*, DCBase*) { return 1; }
void CAutoNote::ResizeEvent(ECBase*, ECBase*) {}
void CAutoNote::ResizeNote(ECBase*, ECBase*) {}
void CAutoNote::ResizeAccidental(ECBase*, ECBase*) {}
int CAutoNote::PrepareEditBeamData(CCBase*, CCEditDataItem*, DCBase*, DCBase*) { return 1; }
int CAutoNote::PrepareEditConductorMeasureData(CCBase*, CCEditDataItem*, DCBase*, DCBase*) { return 1; }
int CAutoNote::PrepareEditBrac(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditConductorStaff(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditBarline(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::ChangePitch(CCBase*, ECBase*) { return 1; }
int CAutoNote::PrepareTie(ECBase* first, ECBase* second) { return first && second ? 1 : 0; }
void CAutoNote::CollectVoiceTrackRange(ECBase*, VoiceTrackRanges&, int, MCTime*, MCTime*) {}
void CAutoNote::PrepareRemoveCollectedNotes(CCBase*, VoiceTrackRanges&) {}
int CAutoNote::PrepareAddSlur(CCBase*, ECBase*, ECBase*) { return 1; }
