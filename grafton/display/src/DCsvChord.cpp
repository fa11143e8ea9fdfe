#include "grafton/DCsvChord.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/CTie.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "sequencer/DCsqData.h"

IMPLEMENT_SERIAL(DCsvChord, DCsvNotate, VERSIONABLE_SCHEMA | 2)

namespace {

DCsvNote* ChordNoteData(ECBase* note) { return note ? KindCast<DCsvNote>(note->GetData(2, 0)) : nullptr; }

DCsvBase* ChordDataOf(ECBase* e) { return e ? KindCast<DCsvBase>(e->GetData(2, 0)) : nullptr; }

// Calls fn(note data) for each note child of the chord in order, reading the
// children in place (the stem and beam passes set every chord's notes, and a
// list of them costs more than the setting); fn returns false to stop early.
// A note without display data is handed over as null.
template <class Fn>
void ForEachChordNote(ECBase* chord, Fn fn) {
  CTypedPtrList<MCEventList, ECBase*>* children = chord ? chord->GetChildren() : nullptr;
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == 37 && !fn(ChordNoteData(child))) return;
  }
}

// The MIDI key of a note's engine data; -1 when it has none.
int ChordNoteKey(ECBase* note) {
  DCsqMidi* midi = note ? KindCast<DCsqMidi>(note->GetData(0, 0)) : nullptr;
  return midi ? midi->GetMidiData().GetDataByte1() : -1;
}

// The note an accidental or dot belongs to: its parent of event id 37.
ECBase* ChordNoteParent(ECBase* sign) {
  if (!sign) return nullptr;
  for (POSITION pos = sign->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = sign->GetParents().GetNext(pos);
    if (parent->GetEventId() == 37) return parent;
  }
  return nullptr;
}

int ChordDiatonic(DCsvNote* a, DCsvNote* b) {
  MCPitchUtils utils;
  return utils.OrderedDiatonic(a->GetSpelling(), b->GetSpelling());
}

int ChordIsSecond(DCsvNote* a, DCsvNote* b) { return std::abs(ChordDiatonic(a, b)) < 2; }

// A spelling's place in MCPitch's order, read as the left operand's kind
// (percussion or not) reads it.
inline int SpellingOrder(const MCPitch& p, bool percussion) {
  return percussion ? p.GetOctave() * 7 + p.GetDegree() : p.GetMidiPitch() * 8 + p.GetDegree();
}

// Whether d's spelling passes best's upwards (higher) or downwards; against
// a percussion spelling best's counts as percussion too.
inline bool PassesSpelling(DCsvNote* best, DCsvNote* d, int higher) {
  const MCPitch& pitch = d->GetSpelling();
  if (!pitch.IsPercussion()) {
    // best's spelling < (or >) pitch, without the calls.
    const MCPitch& held = best->GetSpelling();
    const bool drum = held.IsPercussion();
    const int a = SpellingOrder(held, drum), b = SpellingOrder(pitch, drum);
    return higher ? a < b : a > b;
  }
  MCPitch held = best->GetSpelling();
  held.SetPercussion(1);
  return higher ? held < pitch : held > pitch;
}

// The top and bottom notes by spelling (GetTopNote(1), GetBottomNote(1)) in
// one reading of the children; both null when a note has no data.
void ExtremesBySpelling(ECBase* chord, DCsvNote*& top, DCsvNote*& bottom) {
  top = bottom = nullptr;
  bool complete = true;
  ForEachChordNote(chord, [&](DCsvNote* d) {
    if (!d) return complete = false;
    if (!top) {
      top = bottom = d;
    } else {
      if (PassesSpelling(top, d, 1)) top = d;
      if (PassesSpelling(bottom, d, 0)) bottom = d;
    }
    return true;
  });
  if (!complete) top = bottom = nullptr;
}

// The kept answer for the chord's top (higher 1) or bottom note by spelling;
// false when none is kept. From the newest: the placing asks about the
// chord it stands at.
bool KeptExtreme(const DCsvChord::SpellingExtremesKept& kept, const DCsvChord* chord, int higher, DCsvNote*& note) {
  for (auto k = kept.entries.rbegin(); k != kept.entries.rend(); ++k)
    if (k->chord == chord && k->higher == higher) {
      note = k->note;
      return true;
    }
  return false;
}

// Both kept answers for the chord in one reading of the record, from the
// newest; false unless both are kept.
bool KeptExtremes(const DCsvChord::SpellingExtremesKept& kept, const DCsvChord* chord, DCsvNote*& top,
                  DCsvNote*& bottom, bool& hasTop, bool& hasBottom) {
  hasTop = hasBottom = false;
  for (auto k = kept.entries.rbegin(); k != kept.entries.rend(); ++k) {
    if (k->chord != chord) continue;
    if (k->higher == 1 && !hasTop) {
      top = k->note;
      hasTop = true;
    } else if (k->higher == 0 && !hasBottom) {
      bottom = k->note;
      hasBottom = true;
    }
    if (hasTop && hasBottom) return true;
  }
  return false;
}

// True when the record was started afresh (what it held is gone).
bool KeepExtreme(DCsvChord::SpellingExtremesKept& kept, const DCsvChord* chord, int higher, DCsvNote* note) {
  // A long record starts afresh: a measure of many chords is not searched
  // whole at every question.
  enum { kMost = 64 };
  const bool afresh = kept.entries.size() >= kMost;
  if (afresh) kept.entries.clear();
  // A record is opened for each measure: its room is taken once.
  if (kept.entries.capacity() < kMost) kept.entries.reserve(kMost);
  kept.entries.push_back({chord, higher, note});
  return afresh;
}

int ChordWidth() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }
int ChordHeight() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

BYTE ChordSaturate(int v) { return (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

DCsvChord::DCsvChord() = default;

DCsvChord::DCsvChord(const DCsvChord& other) : DCsvNotate(other) {}

DCsvChord::~DCsvChord() = default;

DCsvChord& DCsvChord::operator=(const DCsvChord& other) {
  if (this == &other) return *this;
  DCsvNotate::operator=(other);
  m_unused[0] = m_unused[1] = 0;
  return *this;
}

DCBase* DCsvChord::Copy(CObject* other) {
  if (DCsvChord* source = dynamic_cast<DCsvChord*>(other))
    *this = *source;
  else
    DCsvNotate::Copy(other);
  return this;
}

// ---------------------------------------------------------------------------
// Archive

void DCsvChord::Serialize(CArchive& ar) {
  // With no performance active the version reads as the newest form, so the
  // durational part the writer stored is read back.
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3)
    DCsvNotate::Serialize(ar);
  else
    DCsvBase::Serialize(ar);
}

void DCsvChord::PostSerialize(CArchive& ar) {
  DCsvNotate::PostSerialize(ar);
  if (ar.IsStoring() || !ECPerformance::GetActivePerformance() || ECPerformance::GetActiveVersion() >= 3) return;
  if (DCsvNote* first = ChordNoteData(FindFirstNoteChild())) SetBase(first->GetBase(1), first->GetBase(0));
  if (m_pOwner) {
    if (ECBase* measure = m_pOwner->GetAncestor(32, -1))
      m_pOwner->SetVoiceTrack(m_pOwner->GetVoice(), measure->GetTrack());
  }
  if (DCsvNote* anchor = GetAnchorNote(1)) {
    m_stem.SetSide(anchor->GetStemSide());
    m_stem.SetSideOverride(anchor->IsStemSideOverride());
    m_stem.SetDirection(anchor->GetStemDirection());
    m_stem.SetDirectionOverride(anchor->IsStemDirectionOverride());
    DCsvNotate::SetStemLength((unsigned char)anchor->GetStemLength(0), 0, 1);
    m_stem.SetLengthOverride(0);
    DCsvNotate::SetTickStart(anchor->GetTickStart(1));
  }
  SetValueDirty(0);
  SetTimeDirty(0);
}

// ---------------------------------------------------------------------------
// Notes

int DCsvChord::FindNoteChildren(MCPitchList& notes) {
  notes.RemoveAll();
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return 0;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == 37) notes.AddTail(child);
  }
  return (int)notes.GetCount();
}

ECBase* DCsvChord::FindFirstNoteChild() {
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (children)
    for (POSITION pos = children->GetHeadPosition(); pos;)
      if (ECBase* child = children->GetNext(pos); child->GetEventId() == 37) return child;
  return nullptr;
}

DCsvNote* DCsvChord::GetExtremeNote(int bySpelling, int higher) {
  SpellingExtremesKept* kept = bySpelling ? SpellingExtremesKept::Current() : nullptr;
  if (!kept) return FindExtremeNote(bySpelling, higher);
  DCsvNote* note = nullptr;
  if (KeptExtreme(*kept, this, higher, note)) return note;
  note = FindExtremeNote(bySpelling, higher);
  KeepExtreme(*kept, this, higher, note);
  return note;
}

void DCsvChord::GetSpellingExtremes(DCsvNote*& top, DCsvNote*& bottom) {
  SpellingExtremesKept* kept = SpellingExtremesKept::Current();
  bool hasTop = false, hasBottom = false;
  if (kept && KeptExtremes(*kept, this, top, bottom, hasTop, hasBottom)) return;
  ExtremesBySpelling(m_pOwner, top, bottom);
  if (!kept) return;
  if (!hasTop && KeepExtreme(*kept, this, 1, top)) hasBottom = false;
  if (!hasBottom) KeepExtreme(*kept, this, 0, bottom);
}

// Reads the children in place: the stem passes ask this of every chord, and
// a list of the notes would cost more than the search.
DCsvNote* DCsvChord::FindExtremeNote(int bySpelling, int higher) {
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return nullptr;
  auto nextNote = [children](POSITION& pos) -> ECBase* {
    while (pos) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() == 37) return child;
    }
    return nullptr;
  };
  const POSITION start = children->GetHeadPosition();
  DCsvNote* best = nullptr;
  if (bySpelling) {
    for (POSITION pos = start; ECBase* note = nextNote(pos);) {
      DCsvNote* d = ChordNoteData(note);
      if (!d) return nullptr;
      if (!best) {
        best = d;
        continue;
      }
      if (PassesSpelling(best, d, higher)) best = d;
    }
    return best;
  }
  ECBase* root = GetStaffParent();
  ECStaff* staff = root && m_pOwner ? GetStaff(root, m_pOwner->GetTrack()) : nullptr;
  if (!staff) return nullptr;
  const int drum = staff->GetStaffType() == 3;
  int bestKey = 0;
  CTie tie;
  for (POSITION pos = start; ECBase* note = nextNote(pos);) {
    DCsvNote* d = ChordNoteData(note);
    if (!d) return nullptr;
    int key = ChordNoteKey(note);
    if (key < 0) {
      // A note continuing a tie sounds with the chain's head.
      ECNote* head = tie.GetHeadOfTie(KindCast<ECNote>(note));
      if (head && head != note) {
        if (!ChordNoteData(head)) return nullptr;
        key = ChordNoteKey(head);
      }
    }
    // A key that nothing gives leaves the note out: comparing it anyway
    // could answer a note of another chord.
    if (key < 0) continue;
    int better = !best;
    if (!better) {
      if (drum) {
        MCPitch a((BYTE)bestKey, 0), b((BYTE)key, 0);
        a.SetPercussion(1);
        b.SetPercussion(1);
        better = higher ? a < b : a > b;
      } else {
        better = higher ? key > bestKey : key < bestKey;
      }
    }
    if (better) {
      best = d;
      bestKey = key;
    }
  }
  return best;
}

DCsvNote* DCsvChord::GetTopNote(int bySpelling) { return GetExtremeNote(bySpelling, 1); }

DCsvNote* DCsvChord::GetBottomNote(int bySpelling) { return GetExtremeNote(bySpelling, 0); }

DCsvNote* DCsvChord::GetAnchorNote(int bySpelling) {
  DCsvNote* first = ChordNoteData(FindFirstNoteChild());
  if (!first) return nullptr;
  return first->GetStemDirection() ? GetTopNote(bySpelling) : GetBottomNote(bySpelling);
}

DCsvNote* DCsvChord::GetStemEndNote() { return GetStemDirection() ? GetBottomNote(1) : GetTopNote(1); }

int DCsvChord::IsIntervalOfSecond(MCPitchList& sorted) {
  int seconds = 0;
  DCsvNote* previous = nullptr;
  for (POSITION pos = sorted.GetHeadPosition(); pos;) {
    DCsvNote* d = ChordNoteData(sorted.GetNext(pos));
    if (!d) return 0;
    if (previous && ChordIsSecond(previous, d)) ++seconds;
    previous = d;
  }
  return seconds;
}

int DCsvChord::GetSpan() {
  DCsvNote *top, *bottom;
  GetSpellingExtremes(top, bottom);
  return top && bottom ? ChordDiatonic(bottom, top) : 0;
}

int DCsvChord::GetNoteX(unsigned char layout) {
  DCsvNote* first = ChordNoteData(FindFirstNoteChild());
  return first ? first->GetX(layout, 0, 0, 0) : 0;
}

// ---------------------------------------------------------------------------
// Positions

CPoint DCsvChord::GetPosition(BYTE layout, int withOffset, int point, int piece) {
  DCsvNote* note = GetStemEndNote();
  return note ? note->GetPosition(layout, withOffset, point, piece) : CPoint(0, 0);
}

CPoint DCsvChord::GetVirtualPosition(BYTE layout, int withOffset, int point, int piece) {
  DCsvNote* note = GetStemEndNote();
  return note ? note->GetVirtualPosition(layout, withOffset, point, piece) : CPoint(0, 0);
}

int DCsvChord::GetY(BYTE layout, int withOffset, int point, int piece) {
  DCsvNote* note = GetStemEndNote();
  return note ? note->GetY(layout, withOffset, point, piece) : 0;
}

MCPitch& DCsvChord::GetSpelling() {
  DCsvNote* note = GetStemEndNote();
  return note ? note->GetSpelling() : m_spelling;
}

int DCsvChord::Draw(CDC* dc, CPoint, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  UpdateFrame(FrameDC(dc), layout);
  return 64;
}

int DCsvChord::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  if (!m_pOwner) return 0;
  if (!staff) staff = GetStaff(root, m_pOwner->GetTrack());
  const int staffType = staff ? staff->GetStaffType() : 0;
  DCsvMeasure* measureData = nullptr;
  if (!measure) {
    for (POSITION pos = m_pOwner->GetParents().GetHeadPosition(); pos;) {
      ECBase* parent = m_pOwner->GetParents().GetNext(pos);
      if (parent->GetEventId() != 32) continue;
      measureData = KindCast<DCsvMeasure>(parent->GetData(2, 0));
      if (!measureData) return 0;
      break;
    }
  }
  ECClef* clef = nullptr;
  ECClef* temporary = nullptr;
  if (staff && m_pOwner->GetTime()) {
    const int lower = staffType == 1 && m_pOwner->GetVoice() >= 4;
    clef = GetClefAt(staff, *m_pOwner->GetTime(), (unsigned char)lower);
  }
  if (!clef) {
    temporary = clef = new ECClef((BYTE)0);
    temporary->Ref();
  }
  DCsvClef* clefData = KindCast<DCsvClef>(clef->GetData(2, 1));
  int result = 0;
  if (clefData) {
    Assemble(layout);
    _Position(clefData, layout);
    if (measureData) measureData->SetLedgerLines(this, clef);
    result = 1;
  }
  if (temporary) temporary->Unref(1);
  return result;
}

// ---------------------------------------------------------------------------
// Assembling

void DCsvChord::Assemble(unsigned char layout) {
  if (!IsDirty()) return;
  // The note children and their data, read once: every chord is assembled
  // at each layout, most of them twice.
  struct Held {
    ECBase* note;
    DCsvNote* data;
    DCsvNotate* notate;  // as the pitch order reads it
  };
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  int count = 0;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
    if (children->GetNext(pos)->GetEventId() == 37) ++count;
  if (count < 2) return;
  enum { kLocal = 16 };
  Held local[kLocal];
  std::vector<Held> more;
  if (count > kLocal) more.resize(count);
  Held* notes = count > kLocal ? more.data() : local;
  int n = 0;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() != 37) continue;
    DCBase* data = child->GetData(2, 0);
    notes[n++] = {child, KindCast<DCsvNote>(data), KindCast<DCsvNotate>(data)};
  }
  const int direction = GetStemDirection();
  for (int i = 0; i < n; ++i)
    if (DCsvNote* d = notes[i].data) d->SetStemDirection(direction, 0);
  if (SpellingExtremesKept::Current()) {
    HideStem(0, 0, 1);
  } else {
    // HideStem(0, 0, 1) on the notes read above: only the anchor, the top
    // or bottom note by spelling, shows the stem.
    DCsvNotate::HideStem(0, 0, 1);
    DCsvNote *top = nullptr, *bottom = nullptr;
    for (int i = 0; i < n; ++i) {
      DCsvNote* d = notes[i].data;
      if (!d) {
        top = bottom = nullptr;
        break;
      }
      if (!top) {
        top = bottom = d;
        continue;
      }
      if (PassesSpelling(top, d, 1)) top = d;
      if (PassesSpelling(bottom, d, 0)) bottom = d;
    }
    DCsvNote* anchor = !notes[0].data ? nullptr : notes[0].data->GetStemDirection() ? top : bottom;
    for (int i = 0; i < n; ++i)
      if (DCsvNote* d = notes[i].data; d && d != anchor) d->HideStem(1, 0, 1);
    if (anchor) anchor->HideStem(0, 0, 1);
  }
  SetDirty(0);
  DCsvNote* first = notes[0].data;
  if (!first) return;
  const int down = first->GetStemDirection();
  // By spelling, from the highest when the stem is down, else from the
  // lowest; equal spellings and notes without data keep their order (as
  // MCPitchUtils::Sort inserts them).
  int localOrder[kLocal];
  std::vector<int> moreOrder;
  if (n > kLocal) moreOrder.resize(n);
  int* sorted = n > kLocal ? moreOrder.data() : localOrder;
  for (int i = 0; i < n; ++i) {
    int at = i;
    if (DCsvNotate* notate = notes[i].notate) {
      MCPitch& pitch = notate->GetSpelling();
      for (int k = 0; k < i; ++k) {
        DCsvNotate* other = notes[sorted[k]].notate;
        if (other && (down ? other->GetSpelling() < pitch : other->GetSpelling() > pitch)) {
          at = k;
          break;
        }
      }
    }
    for (int k = i; k > at; --k) sorted[k] = sorted[k - 1];
    sorted[at] = i;
  }

  int flag = !down;
  DCsvNote* previous = nullptr;
  for (int k = 0; k < n; ++k) {
    DCsvNote* d = notes[sorted[k]].data;
    if (!d) break;
    if (!previous) {
      d->SetNoteheadPosition(0);
    } else {
      flag = ChordIsSecond(previous, d) ? !flag : !down;
      d->SetNoteheadPosition((unsigned char)(!down && !flag ? 2 : down && flag ? 1 : 0));
    }
    previous = d;
  }

  MCBorrowedList accidentals;
  for (int k = 0; k < n; ++k) {
    CTypedPtrList<MCEventList, ECBase*>* signs = notes[sorted[k]].note->GetChildren();
    if (!signs) continue;
    for (POSITION c = signs->GetHeadPosition(); c;) {
      ECBase* child = signs->GetNext(c);
      if (child->GetEventId() != 1) continue;
      DCsvBase* data = ChordDataOf(child);
      if (data && !data->IsHidden()) accidentals.AddTail(child);
    }
  }
  // A second in the chord (as IsIntervalOfSecond counts them).
  int second = 0;
  if (down) {
    DCsvNote* below = nullptr;
    for (int k = 0; k < n; ++k) {
      DCsvNote* d = notes[sorted[k]].data;
      if (!d) {
        second = 0;
        break;
      }
      if (below && ChordIsSecond(below, d)) second = 1;
      below = d;
    }
  }
  const int x = second ? -ChordWidth() : 0;
  MCBorrowedList unused;
  AlignAccidentals(accidentals, unused, x, down, layout);
  SetDirty(0);
}

void DCsvChord::SetAlignPosition(ECBase* note, ECBase* accidental, int x, unsigned char layout) {
  DCsvNote* noteData = ChordNoteData(note);
  DCsvAccidental* data = accidental ? KindCast<DCsvAccidental>(accidental->GetData(2, 0)) : nullptr;
  if (!noteData || !data) return;
  const int w = ChordWidth();
  const int moved = noteData->GetNoteheadPosition();
  data->SetAlignPosition(moved == 2 ? x - w : moved == 1 ? x + w : x);
  data->SetPositionDirty(0);
  ACPosition::PlaceNow(data, nullptr, nullptr, nullptr, nullptr, layout);
}

void DCsvChord::AlignAccidentals(MCPitchList& accidentals, MCPitchList& /*sorted*/, int x, int down,
                                 unsigned char layout) {
  auto advance = [&](ECBase* accidental) {
    DCsvBase* data = ChordDataOf(accidental);
    if (!data) return;
    data->UpdateFrame(nullptr, layout);
    x -= data->GetWidth() + ChordHeight() / 8;
  };
  auto drop = [&](ECBase* accidental) {
    if (POSITION at = accidentals.Find(accidental)) accidentals.RemoveAt(at);
  };
  for (;;) {
    if (accidentals.IsEmpty()) return;
    if (accidentals.GetCount() == 1) {
      ECBase* only = accidentals.GetHead();
      accidentals.RemoveAll();
      SetAlignPosition(ChordNoteParent(only), only, x, layout);
      return;
    }
    // Topmost and the one just below it; the walk runs bottom up.
    ECBase* a = down ? accidentals.GetHead() : accidentals.GetTail();
    POSITION aPos = down ? accidentals.GetHeadPosition() : accidentals.GetTailPosition();
    if (down)
      accidentals.GetNext(aPos);
    else
      accidentals.GetPrev(aPos);
    ECBase* a2 = aPos ? accidentals.GetAt(aPos) : nullptr;
    DCsvNote* aNote = ChordNoteData(ChordNoteParent(a));
    if (!aNote) return;
    ECBase* pending = nullptr;
    int restart = 0;
    for (POSITION pos = down ? accidentals.GetTailPosition() : accidentals.GetHeadPosition(); pos && !restart;) {
      ECBase* b = down ? accidentals.GetPrev(pos) : accidentals.GetNext(pos);
      ECBase* above = pos ? accidentals.GetAt(pos) : nullptr;
      DCsvNote* bNote = ChordNoteData(ChordNoteParent(b));
      if (!ChordDataOf(b) || !bNote) return;
      if (ChordDiatonic(bNote, aNote) >= 6) {
        if (accidentals.GetCount() == 2) {
          SetAlignPosition(ChordNoteParent(b), b, x, layout);
          SetAlignPosition(ChordNoteParent(a), a, x, layout);
          accidentals.RemoveAll();
          return;
        }
        pending = b;
        continue;
      }
      if (pending) {
        SetAlignPosition(ChordNoteParent(pending), pending, x, layout);
        SetAlignPosition(ChordNoteParent(a), a, x, layout);
        advance(pending);
        drop(pending);
        drop(a);
      } else {
        SetAlignPosition(ChordNoteParent(a), a, x, layout);
        advance(a);
        DCsvNote* a2Note = ChordNoteData(ChordNoteParent(a2));
        DCsvNote* aboveNote = above ? ChordNoteData(ChordNoteParent(above)) : nullptr;
        ECBase* next = a2Note && ChordIsSecond(a2Note, aNote)         ? a2
                       : aboveNote && ChordIsSecond(aboveNote, bNote) ? above
                                                                      : b;
        SetAlignPosition(ChordNoteParent(next), next, x, layout);
        advance(next);
        drop(next);
        drop(a);
      }
      restart = 1;
    }
    if (!restart) return;
  }
}

void DCsvChord::_Position(DCsvClef* clef, unsigned char layout) {
  // The notes are read in place; a list of them is made only for the dots.
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  int count = 0, wide = 0;
  // Only dots are aligned by pitch: a chord without any (or without a
  // clef) is not sorted for them.
  bool dotted = false;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() != 37) continue;
    ++count;
    DCsvNote* d = ChordNoteData(child);
    if (d && d->GetNoteheadPosition() == 2) wide = 2;
    if (!dotted) dotted = child->GetDescendant(20, -1) != nullptr;
  }
  if (count < 2) return;
  if (dotted && clef) {
    MCBorrowedList notes;
    FindNoteChildren(notes);
    MCBorrowedList sorted, dots;
    MCPitchUtils utils;
    utils.Sort(notes, sorted, 0, 0);
    for (POSITION pos = sorted.GetHeadPosition(); pos;) {
      if (ECBase* dot = sorted.GetNext(pos)->GetDescendant(20, -1)) dots.AddTail(dot);
    }
    AlignDots(dots, sorted, wide, clef);
  }
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
}

void DCsvChord::AlignDots(MCPitchList& dots, MCPitchList& sorted, int wide, DCsvClef* clef) {
  if (dots.IsEmpty() || !clef) return;
  DCsvNote* top = GetTopNote(1);
  DCsvNote* above = nullptr;
  for (POSITION pos = sorted.GetTailPosition(); pos;) {
    ECBase* note = sorted.GetPrev(pos);
    DCsvNote* d = ChordNoteData(note);
    if (!d) return;
    const int gap = above ? std::abs(ChordDiatonic(d, above)) : 0;
    above = d;
    int column = wide == 2 ? 1 : 0;
    if (d->GetNoteheadPosition() == 1) ++column;
    if (d->GetNoteheadPosition() == 2) --column;
    ECBase* dot = note->GetDescendant(20, -1);
    DCsvDot* dotData = dot ? KindCast<DCsvDot>(dot->GetData(2, 0)) : nullptr;
    if (!dotData) continue;
    if (clef->InSpace(d->GetSpelling())) {
      dotData->SetAlignPosition(column);
      dotData->SetVerticalAlign(1);
    } else {
      dotData->SetVerticalAlign(gap < 2 && d != top ? 0 : 2);
      dotData->SetAlignPosition(column);
    }
  }
}

void DCsvChord::UpdateFrame(CDC*, BYTE layout) {
  if (!FrameDirty()) return;
  m_frame = MCMusicFont::MusicFontMetrics();
  const int w = ChordWidth();
  // The first note, the first one moved and, unless a record holds them,
  // the top and bottom by spelling (as ExtremesBySpelling finds them) in one
  // reading of the notes.
  DCsvNote *first = nullptr, *moved = nullptr, *top = nullptr, *bottom = nullptr;
  // A record of outer notes that holds both answers gives them (as
  // GetSpellingExtremes would).
  SpellingExtremesKept* kept = SpellingExtremesKept::Current();
  DCsvNote *keptTop = nullptr, *keptBottom = nullptr;
  bool hasTop = false, hasBottom = false;
  const bool known = kept && KeptExtremes(*kept, this, keptTop, keptBottom, hasTop, hasBottom);
  bool seen = false, complete = true;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() != 37) continue;
    DCsvNote* d = ChordNoteData(child);
    if (!seen) first = d;
    seen = true;
    if (!moved && d && d->GetNoteheadPosition()) moved = d;
    if (known || !complete) continue;
    if (!d) {
      complete = false;
    } else if (!top) {
      top = bottom = d;
    } else {
      if (PassesSpelling(top, d, 1)) top = d;
      if (PassesSpelling(bottom, d, 0)) bottom = d;
    }
  }
  if (!complete) top = bottom = nullptr;
  m_frame.SetWidth(moved ? 2 * w : w);
  if (known) {
    top = keptTop;
    bottom = keptBottom;
  } else if (kept) {
    if (!hasTop && KeepExtreme(*kept, this, 1, top)) hasBottom = false;
    if (!hasBottom) KeepExtreme(*kept, this, 0, bottom);
  }
  // The anchor is the top or the bottom note (GetAnchorNote(1)).
  DCsvNote* anchor = first ? (first->GetStemDirection() ? top : bottom) : nullptr;
  if (!anchor || !top || !bottom) return;
  const int hh = ChordHeight();
  const int yT = top->GetY(layout, 1, 0, 0), yB = bottom->GetY(layout, 1, 0, 0);
  m_frame.SetHeight(yT + hh - yB);
  m_frame.SetHeightOffset(anchor->GetStemDirection() ? hh / 2 + (yT - yB) : hh / 2);
  // From the chord's own place (its stem-end note's), which the frame is
  // read from: the anchor's x in its measure would set it that far right.
  int widthOffset = anchor->GetX(layout, 1, 0, 0) - GetX(layout, 1, 0, 0);
  if (moved && moved->GetNoteheadPosition() == 1 && anchor->GetNoteheadPosition() == 0) widthOffset -= w;
  m_frame.SetWidthOffset(widthOffset);
  SetFrameDirty(0);
}

// ---------------------------------------------------------------------------
// Settings passed to the notes

void DCsvChord::SetValue(unsigned short ticks, int user) {
  // The chord's HideStem would hide every note's stem but the anchor's; the
  // notes' own SetValue below sets each stem bit again from the same value,
  // and their stem length (when not fixed) marks them for assembling, so
  // with every note taking the value the pass over the notes is left out.
  if (NotesTakeValue())
    DCsvNotate::HideStem(StoreValue(ticks), 0, 0);
  else
    DCsvNotate::SetValue(ticks, user);
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() != 37 && child->GetEventId() != 51) continue;
    DCsvNotate* d = KindCast<DCsvNotate>(child->GetData(2, 0));
    if (!d) return;
    d->SetValue(ticks, user);
  }
}

bool DCsvChord::NotesTakeValue() {
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return false;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id == 37) {
      DCsvNote* d = ChordNoteData(child);
      if (!d || d->IsStemLengthOverride()) return false;
    } else if (id == 51 && !KindCast<DCsvNotate>(child->GetData(2, 0))) {
      return false;
    }
  }
  return true;
}

void DCsvChord::SetTickStart(unsigned short t) {
  DCsvNotate::SetTickStart(t);
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id != 37 && id != 51 && id != 27) continue;
    DCsvNotate* d = KindCast<DCsvNotate>(child->GetData(2, 0));
    if (!d) return;
    d->SetTickStart(t);
  }
}

void DCsvChord::SetTickDuration(unsigned short t) {
  DCsvNotate::SetTickDuration(t);
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id != 37 && id != 51 && id != 27) continue;
    DCsvNotate* d = KindCast<DCsvNotate>(child->GetData(2, 0));
    if (!d) return;
    d->SetTickDuration(t);
  }
}

void DCsvChord::SetStemDirectionOverride(int on) {
  DCsvNotate::SetStemDirectionOverride(on);
  ForEachChordNote(m_pOwner, [on](DCsvNote* d) {
    if (d) d->SetStemDirectionOverride(on);
    return true;
  });
}

void DCsvChord::SetStemLengthOverride(int on) {
  DCsvNotate::SetStemLengthOverride(on);
  ForEachChordNote(m_pOwner, [on](DCsvNote* d) {
    if (d) d->SetStemLengthOverride(on);
    return true;
  });
}

void DCsvChord::SetStemSideOverride(int on) {
  DCsvNotate::SetStemSideOverride(on);
  ForEachChordNote(m_pOwner, [on](DCsvNote* d) {
    if (d) d->SetStemSideOverride(on);
    return true;
  });
}

int DCsvChord::SetStemDirection(int direction, int user) {
  DCsvNotate::SetStemDirection(direction, user);
  bool complete = true;
  ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
    if (!d) return complete = false;
    if (d->SetStemDirection(direction, user)) d->SetStemSide(direction == 0 ? 1 : 0, user);
    return true;
  });
  if (!complete) return 0;
  SetPositionDirty(1);
  SetDirty(1);
  return 1;
}

void DCsvChord::UpdateStemDirectionByVoice() {
  if (IsStemDirectionOverride() || !m_pOwner) return;
  SetStemDirection(m_pOwner->GetVoice() % 2, 0);
}

void DCsvChord::UpdateStemDirectionByPitch(DCsvClef* clef) {
  if (!clef || IsStemDirectionOverride()) return;
  MCPitch middle = DCsvClef::LinePitch(clef->GetMiddleLineMidiPitch());
  DCsvNote *high, *low;
  GetSpellingExtremes(high, low);
  if (!high || !low) return;
  MCPitchUtils utils;
  const int dHigh = utils.UnorderedDiatonic(middle, high->GetSpelling());
  const int dLow = utils.UnorderedDiatonic(middle, low->GetSpelling());
  int direction;
  if (dHigh == dLow) {
    int below = 0, others = 0;
    ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
      if (!d) return true;
      if (utils.OrderedDiatonic(middle, d->GetSpelling()) < 0)
        ++below;
      else
        ++others;
      return true;
    });
    direction = below > others ? 0 : 1;
  } else if (dLow < dHigh) {
    direction = utils.OrderedDiatonic(middle, high->GetSpelling()) < 0 ? 0 : 1;
  } else {
    direction = utils.OrderedDiatonic(middle, low->GetSpelling()) < 0 ? 0 : 1;
  }
  SetStemDirection(direction, 0);
}

int DCsvChord::HideStem(int hide, int b, int c) {
  DCsvNotate::HideStem(hide, b, c);
  // Only the anchor shows the stem; it is not hidden on the way (each note's
  // frame follows its stem being hidden or shown). By spelling both
  // extremes come from one reading of the notes.
  DCsvNote* anchor;
  if (c) {
    DCsvNote* first = ChordNoteData(FindFirstNoteChild());
    DCsvNote *top, *bottom;
    GetSpellingExtremes(top, bottom);
    anchor = !first ? nullptr : first->GetStemDirection() ? top : bottom;
  } else {
    anchor = GetAnchorNote(c);
  }
  ForEachChordNote(m_pOwner, [anchor, b, c](DCsvNote* d) {
    if (d && d != anchor) d->HideStem(1, b, c);
    return true;
  });
  return anchor ? anchor->HideStem(hide, b, c) : 0;
}

int DCsvChord::SetStemLength(unsigned char length, int withFlag, int user) {
  DCsvNote *top, *bottom;
  GetSpellingExtremes(top, bottom);
  if (!top || !bottom) return 0;
  const BYTE total = ChordSaturate(length + ChordDiatonic(bottom, top));
  bool complete = true;
  ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
    if (!d) return complete = false;
    d->SetStemLength(total, withFlag, user);
    return true;
  });
  if (!complete) return 0;
  DCsvNotate::SetStemLength(total, withFlag, user);
  return 1;
}

int DCsvChord::GetStemLength(int withoutFlag) { return ChordSaturate(GetTotalStemLength(withoutFlag) - GetSpan()); }

int DCsvChord::SetTotalStemLength(unsigned char length, int withFlag, int user) {
  DCsvNotate::SetStemLength(length, withFlag, user);
  return 1;
}

void DCsvChord::SetStemEnd(int y) {
  DCsvNotate::SetStemEnd(y);
  if (DCsvNote* anchor = GetAnchorNote(1)) anchor->SetStemEnd(y);
}

int DCsvChord::GetStemHeight() {
  DCsvNote* anchor = GetAnchorNote(1);
  return anchor ? anchor->GetStemHeight() : 0;
}

CPoint DCsvChord::GetStemPosition(unsigned char layout) {
  DCsvNote* anchor = GetAnchorNote(1);
  return anchor ? anchor->GetStemPosition(layout) : CPoint(0, 0);
}

void DCsvChord::UpdateTieDirectionByPitch(DCsvClef* clef) {
  // The notes' data from the lowest spelling up, equal spellings in their
  // order among the children; nothing changes past two notes when one has
  // none. Held in an array of this thread: the stem pass asks this of every
  // chord.
  [[gnu::tls_model("initial-exec")]] thread_local std::vector<DCsvNote*> held;
  std::vector<DCsvNote*>& sorted = held;
  sorted.clear();
  int notes = 0;
  bool complete = true;
  ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
    ++notes;
    if (!d) complete = false;
    if (!complete) return true;
    auto at = sorted.begin();
    while (at != sorted.end() && !((*at)->GetSpelling() > d->GetSpelling())) ++at;
    sorted.insert(at, d);
    return true;
  });
  if (notes < 2) return;
  const BYTE n = (BYTE)notes;
  if (n == 2) {
    DCsvNote* top = GetTopNote(1);
    DCsvNote* bottom = GetBottomNote(1);
    if (top && bottom) {
      top->SetTieDirection(0);
      bottom->SetTieDirection(1);
    }
    return;
  }
  if (!complete) return;
  int seconds = 0;
  for (size_t i = 1; i < sorted.size(); ++i)
    if (ChordIsSecond(sorted[i - 1], sorted[i])) ++seconds;
  MCPitchUtils utils;
  MCPitch middle;
  if (clef) middle.SetPitch(clef->GetMiddleLineMidiPitch(), 0, 1);
  if (seconds == 1) {
    int flag = 1;
    DCsvNote* previous = nullptr;
    for (DCsvNote* d : sorted) {
      if (previous && ChordIsSecond(previous, d)) flag = !flag;
      d->SetTieDirection(flag);
      previous = d;
    }
    return;
  }
  if (seconds >= 2) {
    if (!clef) return;
    DCsvNote* pivot = nullptr;
    int pivotDistance = -1;
    DCsvNote* previous = nullptr;
    for (DCsvNote* d : sorted) {
      if (previous && ChordIsSecond(previous, d)) {
        const int distance = utils.UnorderedDiatonic(middle, d->GetSpelling());
        if (distance >= pivotDistance) {
          pivot = d;
          pivotDistance = distance;
        }
      }
      previous = d;
    }
    if (!pivot) return;
    int below = 1;
    for (DCsvNote* d : sorted) {
      if (d == pivot) below = 0;
      d->SetTieDirection(below);
    }
    return;
  }
  int index = 0;
  for (DCsvNote* d : sorted) {
    if (n % 2 == 0) {
      d->SetTieDirection(index < n / 2 ? 1 : 0);
    } else if (index == 0) {
      d->SetTieDirection(1);
    } else if (index == n - 1) {
      d->SetTieDirection(0);
    } else {
      d->SetTieDirection(clef && utils.OrderedDiatonic(middle, d->GetSpelling()) < 0 ? 1 : 0);
    }
    ++index;
  }
}

void DCsvChord::UpdateLedgerLines(DCsvClef* clef) {
  ForEachChordNote(m_pOwner, [clef](DCsvNote* d) {
    if (d) d->UpdateLedgerLines(clef);
    return d != nullptr;
  });
}

void DCsvChord::SetFlag(int on) {
  ForEachChordNote(m_pOwner, [on](DCsvNote* d) {
    if (d) d->SetFlag(on);
    return d != nullptr;
  });
}

int DCsvChord::GetFlag() {
  int flag = 0;
  ForEachChordNote(m_pOwner, [&flag](DCsvNote* d) {
    if (d && d->GetFlag() == 1) flag = 1;
    return d && !flag;
  });
  return flag;
}

short DCsvChord::GetTotalWidthLeft(BYTE layout) {
  int left = 0;
  ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
    if (!d) return true;
    int reach = d->GetTotalWidthLeft(layout);
    if (d->GetNoteheadPosition() == 1) reach += ChordWidth();
    if (reach > left) left = reach;
    return true;
  });
  return (short)left;
}

int DCsvChord::GetTurnReach(int side) {
  std::vector<DCsvNote*> heads;
  bool moved = false;
  ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
    if (d) heads.push_back(d);
    if (d && d->GetNoteheadPosition() == (side ? 2 : 1)) moved = true;
    return true;
  });
  // A head already on that side of the stem is counted in the reach; else
  // a second may put one there when the stem turns.
  if (moved) return 0;
  for (size_t i = 0; i < heads.size(); ++i)
    for (size_t j = i + 1; j < heads.size(); ++j)
      if (ChordIsSecond(heads[i], heads[j])) return ChordWidth();
  return 0;
}

short DCsvChord::GetTotalWidthRight(BYTE layout) {
  int right = ChordWidth();
  ForEachChordNote(m_pOwner, [&](DCsvNote* d) {
    if (!d || d->GetNoteheadPosition() == 1) return true;
    if (d->GetNoteheadPosition() == 2) {
      const int reach = d->GetTotalWidthRight(layout) + ChordWidth();
      if (reach > right) right = reach;
      return false;
    }
    if (d->GetTotalWidthRight(layout) > right) right = d->GetTotalWidthRight(layout);
    return true;
  });
  return (short)right;
}
