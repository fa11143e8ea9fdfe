/*
 * Settles stem direction, stem length and tie direction for notes, rests, chords and grace notes
 * whose display record is marked stem dirty. DoMeasure and DoSelection send a list through
 * CalculateStems, which hands elements to StemOne and, once one is settled, goes through
 * StemGraces to the graces below it and back into CalculateStems. StemOne clears the element's
 * mark and DoMeasure the measure's, so a second pass finds little to do. The list form of
 * StemSelection reduces a mixed selection to the measures it touches.
 */
#include "grafton/ANStem.h"

#include "AutonoteIds.h"

#include "grafton/DCsvChord.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"

namespace an = autonote;

namespace {

enum : int { kStemNoTrack = 2047, kByPitchLength = 7, kByVoiceLength = 6 };

DCsvNotate* StemDataOf(ECBase* e) { return e ? KindCast<DCsvNotate>(e->GetData(2, 0)) : nullptr; }

bool IsStemmedKind(int id) {
  return id == an::kNoteId || id == an::kRestId || id == an::kChordId || id == an::kGraceNoteId;
}

bool StemHasGrace(ECBase* e) {
  CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
    if (children->GetNext(pos)->GetEventId() == an::kGraceNoteId) return true;
  return false;
}

// An element without a voice word, or with bit 0x8000 set in it, gives kStemNoTrack in place of
// its own track. StemSelection compares these results to see where a run of notes ends.
int StemTrackOf(ECBase* e) {
  MCVoiceTrack* word = e->GetVoiceTrack();
  if (!word || (word->GetValue() & 0x8000)) return kStemNoTrack;
  return e->GetTrack();
}

}  // namespace

ANStem::ANStem() = default;
ANStem::ANStem(const ANStem& other) = default;
ANStem& ANStem::operator=(const ANStem& other) = default;
ANStem::~ANStem() = default;

void ANStem::DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter*) {
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!data || !data->StemDirty()) return;
  if (measure->GetChildren()) {
    // Setting stems and ties gives no chord a note, takes none and respells
    // none: a chord's outer notes are worked out once for all its settings.
    // The record is this pass's own, emptied for each element (StemOne).
    DCsvChord::SpellingExtremesKept extremes;
    // Turns the flag off on every way out of the block. Declared after extremes, it is destroyed
    // first, so the flag is already off when that record goes.
    struct Keeping {
      bool& on;
      explicit Keeping(bool& flag) : on(flag) { on = true; }
      ~Keeping() { on = false; }
    } keeping(m_keepingExtremes);
    CalculateStems(data->GetNumberOfVoices(), staff, data, *measure->GetChildren());
  }
  data->SetStemDirty(0);
}

// Returns 1 only when the element was settled. Without a staff, a clef or a dirty mark it returns
// 0 and leaves the element as it was, and CalculateStems then skips the graces below it.
int ANStem::StemOne(ECStaff* staff, DCsvMeasure* measure, ECBase* element, int asGrace) {
  DCsvNotate* item = StemDataOf(element);
  if (!item || !item->StemDirty() || !staff) return 0;
  // Only this element's answers are asked for: earlier ones are not searched.
  if (m_keepingExtremes) DCsvChord::SpellingExtremesKept::Current()->entries.clear();
  // On a grand staff voice 3 is read against the upper clef and voice 4 against the lower; on
  // other staves the upper one serves every voice.
  const unsigned char hand = staff->GetStaffType() == an::kGrandStaff && VoiceOf(element) > 3 ? an::kLower : an::kUpper;
  ECClef* clef = staff->GetClefAtTime(*element->GetTime(), hand);
  if (!clef) return 0;
  const int single = measure->IsSingleVoice(hand);
  if (asGrace) {
    if (single)
      item->SetStemDirection(0, 0);
    else
      item->UpdateStemDirectionByVoice();
    measure->SetStemLength(item, kByVoiceLength, clef);
  } else if (single) {
    // With a single voice in this hand the pitch decides the direction and the length is 7. With
    // several, the voice decides and the length is 6, the length graces get in both cases.
    measure->SetStemDirectionByPitch(item, clef);
    measure->SetStemLength(item, kByPitchLength, clef);
  } else {
    item->UpdateStemDirectionByVoice();
    measure->SetStemLength(item, kByVoiceLength, clef);
  }
  measure->SetTieDirectionByPitch(item, clef);
  item->HideStem(0, 0, 1);
  item->SetStemDirty(0);
  return 1;
}

bool ANStem::StemGraces(int voices, ECStaff* staff, DCsvMeasure* measure, ECBase* element) {
  if (element->GetEventId() == an::kChordId) {
    CTypedPtrList<MCEventList, ECBase*>* notes = element->GetChildren();
    // A chord's graces hang below its single notes, not below the chord, so each note is searched
    // by itself.
    for (POSITION pos = notes ? notes->GetHeadPosition() : nullptr; pos;) {
      ECBase* note = notes->GetNext(pos);
      if (StemHasGrace(note)) CalculateStems(voices, staff, measure, *note->GetChildren());
    }
  } else if (element->GetEventId() == an::kNoteId && StemHasGrace(element)) {
    CalculateStems(voices, staff, measure, *element->GetChildren());
  }
  return true;
}

// Walks one level of elements and opens tuplets on the way. A tuplet member or stemmed element
// without a display record ends the whole walk, not just its own step.
void ANStem::CalculateStems(int voices, ECStaff* staff, DCsvMeasure* measure, EventList& elements) {
  if (!measure) return;
  for (POSITION pos = elements.GetHeadPosition(); pos;) {
    ECBase* e = elements.GetNext(pos);
    const int id = e->GetEventId();
    if (id == an::kTupletId) {
      CTypedPtrList<MCEventList, ECBase*>* members = e->GetChildren();
      for (POSITION m = members ? members->GetHeadPosition() : nullptr; m;) {
        ECBase* member = members->GetNext(m);
        if (!StemDataOf(member)) return;
        StemOne(staff, measure, member, 0);
      }
    } else if (IsStemmedKind(id)) {
      if (!StemDataOf(e)) return;
      if (StemOne(staff, measure, e, id == an::kGraceNoteId)) StemGraces(voices, staff, measure, e);
    }
  }
}

void ANStem::DoSelection(ECStaff* staff, EventList& list) {
  if (list.IsEmpty()) return;
  // The head of the list names the measure for the whole list, so the elements must share one. The
  // measure's own dirty mark is neither asked nor cleared here.
  ECBase* measure = list.GetHead()->GetAncestor(an::kMeasureId, -1);
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (data) CalculateStems(data->GetNumberOfVoices(), staff, data, list);
}

void ANStem::StemSelection(ECStaff* staff, ECMeasure* measure, EventList& list) {
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!data) return;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (IsStemmedKind(e->GetEventId())) StemOne(staff, data, e, e->GetEventId() == an::kGraceNoteId);
  }
}

// Neighbouring notes of one track and measure form a run, and a run costs one DoMeasure. Notes
// from measures A, A, B give a call for A when B is met and one for B from the last finish.
void ANStem::StemSelection(EventList& list) {
  int track = kStemNoTrack;
  ECMeasure* measure = nullptr;
  bool open = false;
  // A run's track without a staff is passed over; later runs are still done.
  auto finish = [&]() {
    if (open && measure)
      if (ECStaff* staff = GetStaff(m_pStaffParent, track)) DoMeasure(staff, measure, nullptr);
    open = false;
  };
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    switch (e->GetEventId()) {
      case an::kMeasureId:
        if (auto* staff = static_cast<ECStaff*>(e->GetAncestor(an::kStaffId, -1)))
          DoMeasure(staff, static_cast<ECMeasure*>(e), nullptr);
        break;
      case an::kStaffId: {
        CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
        for (POSITION c = children ? children->GetHeadPosition() : nullptr; c;) {
          ECBase* m = children->GetNext(c);
          if (m->GetEventId() == an::kMeasureId)
            DoMeasure(static_cast<ECStaff*>(e), static_cast<ECMeasure*>(m), nullptr);
        }
        break;
      }
      case an::kNoteId:
      case an::kGraceNoteId: {
        const int own = StemTrackOf(e);
        auto* ownMeasure = static_cast<ECMeasure*>(e->GetAncestor(an::kMeasureId, -1));
        if (open && (own != track || ownMeasure != measure)) finish();
        if (!open) {
          track = own;
          measure = ownMeasure;
          open = true;
        }
        break;
      }
      default: break;
    }
  }
  finish();
}
