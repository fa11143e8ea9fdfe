// ANNote: cutting an element at a metric boundary, tying the pieces and
// moving elements into and out of tuplets. A piece is held by the pass (one
// reference) until a parent takes it; a piece that no parent takes is
// released and its head keeps its whole length. Nothing is tied before the
// piece's place is known, so no tie ever reaches outside the score.
#include "AutonoteIds.h"
#include "AutonoteTies.h"

#include "AutonoteLock.h"
#include "grafton/ANNote.h"
#include "grafton/CTie.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DirtyRect.h"
#include "grafton/KindCast.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"

namespace an = autonote;

namespace {

enum : int { kSplitBeamId = 7 };

MCTime SplitTicks(int ticks) {
  MCTime t;
  t.SetTicks(ticks, an::kNotationPPQ);
  return t;
}

ECTuplet* SplitTupletParent(ECBase* e) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;)
    if (auto* tuplet = KindCast<ECTuplet>(parents.GetNext(pos))) return tuplet;
  return nullptr;
}

ECBase* SplitParentOfKind(ECBase* e, int id) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* p = parents.GetNext(pos);
    if (p->GetEventId() == id) return p;
  }
  return nullptr;
}

// Keeps the order of the chord's children. DoSplit pairs the notes of two chords by index for
// tying, so both lists must come from here.
std::vector<ECBase*> SplitNotesOf(ECBase* chord) {
  std::vector<ECBase*> notes;
  if (auto* children = chord->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      if (c->GetEventId() == an::kNoteId) notes.push_back(c);
    }
  return notes;
}

// SplitNote refuses to cut a note for which this holds, so an existing tie onward never ends up on
// a shortened head.
bool SplitHasForwardTie(ECBase* note) {
  return an::HasTieParent(note) && CTie().FindTieParent(static_cast<ECNote*>(note), 0) != nullptr;
}

// The time the tuplet really takes up: the normal count of units, not the irregular one. Three
// eighths in the time of two span two eighths.
MCTime SplitTupletSpan(ECTuplet* tuplet) {
  return ECTuplet::GetUnitsAsTime(tuplet->GetUnits()) * (float)tuplet->GetNormal();
}

// A tuplet is listed before those nested in it, so a search that takes the first match finds the
// enclosing one first.
void SplitFindTuplets(ECBase* e, std::vector<ECTuplet*>& out) {
  if (auto* children = e->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      if (auto* tuplet = KindCast<ECTuplet>(c)) out.push_back(tuplet);
      if (c->GetEventId() == an::kTupletId || c->GetEventId() == kSplitBeamId || c->GetEventId() == an::kChordId)
        SplitFindTuplets(c, out);
    }
}

// A new element with the time and voice/track word of the original, held
// by the caller.
template <class E>
E* SplitNewLike(ECBase* original, const MCTime& time) {
  E* e = new E;
  e->Ref();
  MCTime t = time;
  e->SetTime(&t);
  if (MCVoiceTrack* word = original->GetVoiceTrack()) e->SetVoiceTrack(word);
  return e;
}

}  // namespace

// Gives up the pass's reference after emptying the element, which for a chord piece drops its
// notes. Neither the piece nor its owner may be used afterwards. Null is accepted.
void ANNote::ReleasePiece(DCsvNotate* piece) {
  ECBase* e = piece ? piece->GetOwner() : nullptr;
  if (!e) return;
  an::PassLock lock(m_pPerformance);
  e->RemoveChildren(1);
  e->Unref(1);
}

// Reads the piece's length before releasing it; the order matters because the data goes with its
// element.
void ANNote::UndoSplit(DCsvNotate* head, DCsvNotate* piece) {
  if (!piece) return;
  head->SetTickDuration((unsigned short)(head->GetTickDuration(1) + piece->GetTickDuration(1)));
  ReleasePiece(piece);
}

// Makes an element of the same kind for the part from at onward. A note at 768 lasting 512, cut at
// 1024, keeps 256 and yields a piece of 256. The cut must lie strictly inside the element. The
// piece comes back without a parent or a tie, and the caller must place or release it.
DCsvNotate* ANNote::SplitNote(DCsvNotate* data, int at, MCTime& measureTime) {
  ECBase* owner = data->GetOwner();
  if (!owner) return nullptr;
  const int start = data->GetTickStart(1), length = data->GetTickDuration(1);
  const int remainder = length - (at - start);
  if (at <= start || remainder <= 0) return nullptr;

  MCTime time;
  if (!data->IsBorrowed()) {
    time = measureTime + SplitTicks(at);
  } else {
    // Inside a tuplet the ticks are borrowed ones, so start and cut are normalized before they
    // become a score time. A cut at or past the tuplet's end is held to that end, so the piece
    // begins where the tuplet stops.
    auto* tuplet = KindCast<ECTuplet>(owner->GetAncestor(an::kTupletId, -1));
    auto* tupletData = tuplet ? KindCast<DCsvTuplet>(tuplet->GetData(2, 0)) : nullptr;
    if (!tupletData || !tuplet->GetTime()) return nullptr;
    const int tupletEnd = (*tuplet->GetTime() - measureTime + SplitTupletSpan(tuplet)).GetTicks(an::kNotationPPQ);
    const int s = tupletData->NormalizeTickStart((unsigned short)start);
    const int a = tupletData->NormalizeTickStart((unsigned short)at);
    const int offset = a >= tupletEnd ? tupletEnd - s : a - s;
    time = measureTime + SplitTicks(s + offset);
  }

  ECBase* made = nullptr;
  switch (owner->GetEventId()) {
    case an::kNoteId: {
      if (SplitHasForwardTie(owner)) return nullptr;
      auto* note = SplitNewLike<ECNote>(owner, time);
      // The piece has no played duration of its own; the head's duration is left untouched and
      // still covers the whole sound.
      MCTime zero;
      zero.SetTicks(0, MCTime::GlobalPPQ);
      note->SetDuration(&zero);
      if (auto* copy = KindCast<DCsvNote>(note->GetData(2, 1)))
        if (auto* from = KindCast<DCsvNote>(data)) *copy = *from;
      made = note;
      break;
    }
    case an::kChordId: {
      // All notes are checked before anything is made, since a single one tied onward rules out
      // cutting the chord.
      const std::vector<ECBase*> notes = SplitNotesOf(owner);
      for (ECBase* n : notes)
        if (SplitHasForwardTie(n)) return nullptr;
      auto* chord = SplitNewLike<ECChord>(owner, time);
      if (auto* copy = KindCast<DCsvChord>(chord->GetData(2, 1)))
        if (auto* from = KindCast<DCsvChord>(data)) *copy = *from;
      an::PassLock lock(m_pPerformance);
      for (ECBase* n : notes) {
        auto* note = SplitNewLike<ECNote>(n, time);
        MCTime zero = MCTime::TimeZero();
        note->SetDuration(&zero);
        if (auto* copy = KindCast<DCsvNotate>(note->GetData(2, 1))) {
          if (auto* from = KindCast<DCsvNote>(n->GetData(2, 0)))
            if (auto* to = KindCast<DCsvNote>(copy)) *to = *from;
          copy->SetTickStart((unsigned short)at);
          copy->SetTickDuration((unsigned short)remainder);
        }
        chord->AddChild(note, 1);
        note->Unref(1);
      }
      made = chord;
      break;
    }
    case an::kRestId: {
      // With an update rectangle set, a rest of the same voice may already stand at the cut. It
      // then serves as the continuation, and no second rest is put on top of it.
      ECBase* parent = owner->GetParents().IsEmpty() ? nullptr : owner->GetParents().GetHead();
      if (m_pUpdateRect && parent && parent->GetChildren()) {
        const unsigned voice = VoiceOf(owner);
        for (POSITION pos = parent->GetChildren()->GetHeadPosition(); pos;) {
          ECBase* c = parent->GetChildren()->GetNext(pos);
          if (c == owner || c->GetEventId() != an::kRestId || !c->GetTime() || *c->GetTime() != time) continue;
          if (VoiceOf(c) != voice) continue;
          // The rest standing there continues this one.
          if (auto* rest = KindCast<DCsvRest>(c->GetData(2, 0))) rest->SetWholeRest(0);
          // The one null return that still shortens the element: its remainder is covered by the
          // rest found. The other null returns leave the length as it was.
          data->SetTickDuration((unsigned short)(at - start));
          return nullptr;
        }
      }
      auto* rest = SplitNewLike<ECRest>(owner, time);
      if (auto* copy = KindCast<DCsvRest>(rest->GetData(2, 1)))
        if (auto* from = KindCast<DCsvRest>(data)) *copy = *from;
      made = rest;
      break;
    }
    default: return nullptr;
  }

  auto* piece = KindCast<DCsvNotate>(made->GetData(2, 0));
  if (!piece) {
    made->RemoveChildren(1);
    made->Unref(1);
    return nullptr;
  }
  piece->SetTickStart((unsigned short)at);
  piece->SetTickDuration((unsigned short)remainder);
  piece->SetTimeDirty(0);
  // Only now that the piece exists is the element shortened.
  data->SetTickDuration((unsigned short)(at - start));
  return piece;
}

// Turns borrowed ticks back into normal ones and gives the element to the measure. With base 2 and
// borrowed 3, 192 ticks become 128, then rounded to the resolution. Equal bases mark the element
// as no longer borrowed. It is not taken out of its old tuplet here; DoMove does that afterwards.
int ANNote::LeaveTuplet(DCsvNotate* data, ECBase* measure, int start) {
  const unsigned borrowed = data->GetBase(1), base = data->GetBase(0);
  if (borrowed == 0) return 0;
  ECBase* e = data->GetOwner();
  MCTime time = e->GetTime() ? *e->GetTime() : *measure->GetTime();
  ECMeter* made = nullptr;
  ECMeter* meter =
      GetMeterAtTime(m_pStaffParent ? m_pStaffParent : measure->GetAncestor(an::kConductorId, -1), time, made, 1);
  const unsigned short beat = meter ? GetBase(meter) : (unsigned short)an::kNotationPPQ;
  if (made) made->Unref(1);
  data->SetTickStart((unsigned short)start);
  data->SetTickDuration((unsigned short)ToResolution((int)(data->GetTickDuration(1) * base / borrowed)));
  data->SetBase(beat, beat);
  an::PassLock lock(m_pPerformance);
  measure->AddChild(e, 1);
  return 1;
}

// Asks ahead what DoSplit will decide, so that a hopeless cut is undone before the head is valued
// again. It must stay at least as strict as the refusals in DoSplit: a tuplet without usable
// bases, or a piece that has to leave a tuplet without a borrowed base.
int ANNote::HasPlace(DCsvNotate* head, DCsvNotate* piece, ECBase* measure) {
  ECBase* p = piece->GetOwner();
  if (!p || !p->GetTime() || !head->GetOwner()) return 0;
  ECTuplet* t = SplitTupletParent(head->GetOwner());
  if (!t) {
    ECTuplet* x = FindExistingTuplet(measure, *p->GetTime(), VoiceOf(p), nullptr);
    if (!x) return 1;
    auto* xd = KindCast<DCsvTuplet>(x->GetData(2, 0));
    return xd && xd->GetBase(0) != 0 ? 1 : 0;
  }
  if (FindExistingTuplet(measure, *p->GetTime(), VoiceOf(p), t)) return 1;
  return piece->GetBase(1) != 0 ? 1 : 0;
}

// Chooses the place, ties head and piece, then hands the piece to its parent. Returns -1 if the
// piece was joined back, 1 if the caller's walk should stop, otherwise 0. In each case the pass's
// reference is used up. The piece must have an owner with a time, which HasPlace has checked.
int ANNote::DoSplit(DCsvNotate* head, DCsvNotate* piece, ECBase* measure, ECMeter* meter, ECStaff* staff,
                    int intoNextMeasure) {
  ECBase* o = head->GetOwner();
  ECBase* p = piece->GetOwner();
  const MCTime time = *p->GetTime();
  const MCTime measureTime = *measure->GetTime();
  ECTuplet* t = SplitTupletParent(o);

  // Where the piece goes, decided before anything is tied.
  enum { kMeasure, kIntoFound, kIntoLike, kLeave, kNewTuplet } where = kMeasure;
  ECTuplet* x = nullptr;
  ECTuplet* y = nullptr;
  if (!t) {
    x = FindExistingTuplet(measure, time, VoiceOf(p), nullptr);
    if (x) {
      auto* xd = KindCast<DCsvTuplet>(x->GetData(2, 0));
      if (!xd || xd->GetBase(0) == 0) {
        UndoSplit(head, piece);
        return -1;
      }
      where = kIntoFound;
    }
  } else {
    x = FindExistingTuplet(measure, time, VoiceOf(p), t);
    if (x) {
      where = kIntoLike;
    } else {
      auto* td = KindCast<DCsvTuplet>(t->GetData(2, 0));
      // The piece goes to the measure itself if a copy of the tuplet would cover other notes
      // there, if it is a rest, or if it would fill the tuplet or more. Otherwise a copy is tried
      // at the piece's time and kept only if IsValid returns 0.
      bool leave = IsEventsInNextTupletRange(measure, time, t) || p->GetEventId() == an::kRestId ||
                   (td && piece->GetTickDuration(1) >= td->GetTickDuration(1));
      if (!leave) {
        y = new ECTuplet(*t);
        y->Ref();
        MCTime at = time;
        y->SetTime(&at);
        if (y->IsValid(measure, meter) != 0) {
          y->Unref(1);
          y = nullptr;
          leave = true;
        }
      }
      where = leave ? kLeave : kNewTuplet;
      if (leave && piece->GetBase(1) == 0) {
        UndoSplit(head, piece);
        return -1;
      }
    }
  }

  // Ties: a chord's notes pair in order.
  if (o->GetEventId() == an::kChordId) {
    const std::vector<ECBase*> first = SplitNotesOf(o), second = SplitNotesOf(p);
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) TieNotes(first[i], second[i], staff);
  } else {
    TieNotes(o, p, staff);
  }

  int result = 0;
  switch (where) {
    case kMeasure: {
      // Equal bases mark the piece as not borrowed, so its ticks count as the meter's own.
      const unsigned short beat = GetBase(meter);
      piece->SetBase(beat, beat);
      if (intoNextMeasure == 1) piece->SetTickStart(0);
      an::PassLock lock(m_pPerformance);
      measure->AddChild(p, 1);
      break;
    }
    case kIntoFound: {
      // The reverse of the conversion in LeaveTuplet: with b 3 and n 2, 128 normal ticks become
      // 192 borrowed ones. n cannot be 0 here, as that case was turned away above. Result 1 ends
      // the caller's walk, which counts in the measure's normal ticks.
      auto* xd = KindCast<DCsvTuplet>(x->GetData(2, 0));
      const unsigned n = xd->GetBase(0), b = xd->GetBase(1);
      MCTime start, end;
      if (intoNextMeasure == 1)
        piece->SetTickStart(0);
      else if (x->GetTupletRange(measure, meter, start, end, 1))
        piece->SetTickStart((unsigned short)start.GetTicks(an::kNotationPPQ));
      piece->SetTickDuration((unsigned short)ToResolution((int)(piece->GetTickDuration(1) * b / n)));
      piece->SetBase((unsigned short)b, (unsigned short)n);
      an::PassLock lock(m_pPerformance);
      x->AddChild(p, 1);
      result = 1;
      break;
    }
    case kIntoLike: {
      if (intoNextMeasure == 1) piece->SetTickStart(0);
      an::PassLock lock(m_pPerformance);
      x->AddChild(p, 1);
      break;
    }
    case kLeave: {
      const int start = intoNextMeasure == 1 ? 0 : (time - measureTime).GetTicks(an::kNotationPPQ);
      LeaveTuplet(piece, measure, start);
      // In the same measure the piece is walked right here with the real meter, because the caller
      // may be walking with a tuplet's borrowed one. Result 1 keeps the caller from walking it a
      // second time.
      if (intoNextMeasure == 0) {
        ECMeter* made = nullptr;
        MCTime at = time;
        ECMeter* there =
            GetMeterAtTime(m_pStaffParent ? m_pStaffParent : measure->GetAncestor(an::kConductorId, -1), at, made, 1);
        MCTime mt = measureTime;
        DCsvNotate* walked = piece;
        DoMeasureDivisions(walked, there ? there : meter, measure, mt, 0, nullptr, nullptr);
        if (made) made->Unref(1);
        result = 1;
      }
      break;
    }
    case kNewTuplet: {
      auto* yd = KindCast<DCsvTuplet>(y->GetData(2, 1));
      auto* td = KindCast<DCsvTuplet>(t->GetData(2, 0));
      // The copy takes over the bases of the original, so the piece's borrowed length keeps its
      // meaning without conversion.
      if (yd && td) yd->SetBase(td->GetBase(1), td->GetBase(0));
      MCTime start, end;
      if (intoNextMeasure == 1) {
        piece->SetTickStart(0);
        if (yd) yd->SetTickStart(0);
      } else if (yd && y->GetTupletRange(measure, meter, start, end, 1)) {
        yd->SetTickStart((unsigned short)start.GetTicks(an::kNotationPPQ));
      }
      {
        an::PassLock lock(m_pPerformance);
        y->AddChild(p, 1);
        measure->AddChild(y, 1);
        if (auto* md = KindCast<DCsvMeasure>(measure->GetData(2, 0)))
          if (md->GetRuler()) md->GetRuler()->AddBorrowedDivMarks2(meter, y);
      }
      if (yd && intoNextMeasure == 0) yd->SetTimeDirty(0);
      y->Unref(1);
      break;
    }
  }
  Report(p);
  p->Unref(1);  // the parent holds it now
  return result;
}

// Takes a tuplet member that starts beyond its division to where its time belongs: a like tuplet
// there, the measure itself, or a new copy of its tuplet. Rests and elements outside a tuplet stay
// put. If no new parent takes the element, it stays in its tuplet.
void ANNote::DoMove(DCsvNotate* data, ECBase* measure, ECMeter* meter, int intoNextMeasure) {
  ECBase* e = data->GetOwner();
  if (!e || (e->GetEventId() != an::kNoteId && e->GetEventId() != an::kChordId)) return;
  ECTuplet* t = SplitTupletParent(e);
  if (!t) return;
  m_traceCut = true;
  // An extra reference keeps the element alive while it changes parents, beginning with the beam
  // it leaves before a new place is sought.
  ECBase* hold = e;
  hold->Ref();
  if (ECBase* beam = SplitParentOfKind(e, kSplitBeamId)) {
    an::PassLock lock(m_pPerformance);
    beam->RemoveChild(e, 0);
  }
  // The element's place in the score: its own measure's time plus its normal
  // start; the searches below compare score times.
  ECBase* own = e->GetAncestor(an::kMeasureId, -1);
  const MCTime ownTime = own && own->GetTime() ? *own->GetTime() : *measure->GetTime();
  const MCTime time = ownTime + SplitTicks(data->GetTickStart(0));
  const int start = std::max(0, (time - *measure->GetTime()).GetTicks(an::kNotationPPQ));

  ECTuplet* x = FindExistingTuplet(measure, time, VoiceOf(e), t);
  bool moved = false;
  if (x && x != t) {
    if (intoNextMeasure == 1) data->SetTickStart(0);
    an::PassLock lock(m_pPerformance);
    moved = x->AddChild(e, 1) != 0;
  } else if (!x && IsEventsInNextTupletRange(measure, time, t)) {
    moved = LeaveTuplet(data, measure, intoNextMeasure ? 0 : start) != 0;
  } else if (!x) {
    auto* y = new ECTuplet(*t);
    y->Ref();
    MCTime at = time;
    y->SetTime(&at);
    if (y->IsValid(measure, meter) == 0) {
      auto* yd = KindCast<DCsvTuplet>(y->GetData(2, 1));
      auto* td = KindCast<DCsvTuplet>(t->GetData(2, 0));
      MCTime from, to;
      if (yd && td) yd->SetBase(td->GetBase(1), td->GetBase(0));
      if (yd && y->GetTupletRange(measure, meter, from, to, 1))
        yd->SetTickStart((unsigned short)from.GetTicks(an::kNotationPPQ));
      // Brings the start back by one measure, never below 0: with 1024 ticks to the measure, 1088
      // becomes 64.
      if (intoNextMeasure)
        data->SetTickStart(
            (unsigned short)std::max(0, data->GetTickStart(1) - (int)meter->GetTicksPerMeasure(an::kNotationPPQ)));
      an::PassLock lock(m_pPerformance);
      y->AddChild(e, 1);
      measure->AddChild(y, 1);
      if (auto* md = KindCast<DCsvMeasure>(measure->GetData(2, 0)))
        if (md->GetRuler()) md->GetRuler()->AddBorrowedDivMarks2(meter, y);
      moved = true;
    } else {
      moved = LeaveTuplet(data, measure, intoNextMeasure ? 0 : start) != 0;
    }
    y->Unref(1);
  }
  if (moved) {
    // One parent at a time: the element leaves the tuplet it was in.
    an::PassLock lock(m_pPerformance);
    t->RemoveChild(e, 0);
  }
  hold->Unref(1);
}

// The tie starts at the first note's time, takes the notes in playing order and belongs to the
// staff. Nothing is tied if either end is a rest or there is no staff. Once the staff holds the
// tie, the reference from its creation is dropped.
void ANNote::TieNotes(ECBase* first, ECBase* second, ECBase* staff) {
  if (first->GetEventId() == an::kRestId || second->GetEventId() == an::kRestId || !staff) return;
  auto* tie = SplitNewLike<ECTie>(first, *first->GetTime());
  tie->GetData(2, 1);
  {
    an::PassLock lock(m_pPerformance);
    tie->AddChild(first, 1);
    tie->AddChild(second, 1);
    staff->AddChild(tie, 1);
  }
  Report(second);
  Report(tie);
  tie->Unref(1);
}

// The span is half open: a tuplet covering ticks 0 to 256 does not match a time at 256. If like is
// given, the match must have the same counts, units and voice as like, and the voice argument is
// not used; otherwise voice alone decides.
ECTuplet* ANNote::FindExistingTuplet(ECBase* measure, MCTime time, unsigned voice, ECTuplet* like) {
  std::vector<ECTuplet*> tuplets;
  SplitFindTuplets(measure, tuplets);
  for (ECTuplet* tuplet : tuplets) {
    if (!tuplet->GetTime()) continue;
    const MCTime from = *tuplet->GetTime();
    if (time < from || !(time < from + SplitTupletSpan(tuplet))) continue;
    if (like) {
      if (tuplet->GetIrregular() != like->GetIrregular() || tuplet->GetNormal() != like->GetNormal() ||
          tuplet->GetUnits() != like->GetUnits() || VoiceOf(tuplet) != VoiceOf(like))
        continue;
    } else if (VoiceOf(tuplet) != voice) {
      continue;
    }
    return tuplet;
  }
  return nullptr;
}

// Checks the notes and chords directly in the measure, in any voice, from time up to but not
// including the end of a tuplet shaped like the given one. Members of other tuplets and beams are
// not looked at.
int ANNote::IsEventsInNextTupletRange(ECBase* measure, MCTime time, ECTuplet* like) {
  const MCTime end = time + SplitTupletSpan(like);
  if (auto* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* c = children->GetNext(pos);
      if (c->GetEventId() != an::kNoteId && c->GetEventId() != an::kChordId) continue;
      if (c->GetTime() && *c->GetTime() >= time && *c->GetTime() < end) return 1;
    }
  return 0;
}
