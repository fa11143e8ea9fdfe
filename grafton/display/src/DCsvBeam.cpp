/*
 * Places, draws and hit-tests the beam joining the stems of a run of notes and chords. Position
 * turns the stems, picks the end stems' lengths, builds a table of beam segments, then lays the
 * inner stem ends on the line between the two ends. Later steps read what earlier ones left: the
 * table's words record stem directions, and the frame needs the finished line. The table sits in
 * the position record; row 0 holds the stems' x values, each further row one flag word per gap
 * between stems. Lengths count in half notehead heights; direction 0 is stem up.
 */
#include "grafton/DCsvBeam.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCPitchUtils.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/mapping.h"

// VERSIONABLE_SCHEMA lets MFC hand over objects stored under another schema number instead of
// refusing them. Serialize itself does not ask for that number; it tells old data by the
// performance's active version.
IMPLEMENT_SERIAL(DCsvBeam, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// The attribute word as a whole, for copies and the archive, through the
// word's own setters; bits 0, 1 and 11 to 15 stay 0.
void BeamSetWord(FCBeam& attr, DWORD w) {
  // The two high bytes are the end stem lengths. A word of 0x05070004, for example, gives
  // direction 1 from bit 2, left length 7 from bits 16 to 23 and right length 5 from bits 24 to
  // 31.
  auto bit = [w](int n) { return (int)((w >> n) & 1u); };
  attr.SetDirection(bit(2));
  attr.SetDirectionOverride(bit(3));
  attr.SetDirectionDirty(bit(4));
  attr.SetBreakSecondary(bit(5));
  attr.SetBeamRests(bit(6));
  attr.SetFlare(bit(7));
  attr.SetFlareDirection(bit(8));
  attr.SetMidway(bit(9));
  attr.SetUser(bit(10));
  attr.SetLeftStemLength((BYTE)(w >> 16));
  attr.SetRightStemLength((BYTE)(w >> 24));
}

// Null comes back for a null element and can come back for data of another kind, so callers test
// the result before using it.
DCsvNotate* BeamDataOf(ECBase* e) { return e ? KindCast<DCsvNotate>(e->GetData(2, 0)) : nullptr; }

// The anchor notes of the chords a beam's placing has asked about, while
// their stems stand turned: each step of the placing asks member by member.
struct KeptAnchors {
  // A chord past the 32nd is looked up afresh at each question. The record only saves repeated
  // look-ups, so the answers do not depend on this limit.
  enum { kMost = 32 };
  struct Entry {
    ECBase* chord;
    ECBase* anchor;
  } entries[kMost];
  // Entries from this index on are uninitialised; FindAnchorNote searches only below it and fills
  // the next one.
  int count = 0;
};
// The initial-exec model reads the pointer at a fixed offset from the thread's base, without a
// call. It needs room in the static TLS block, which a module loaded late with dlopen may not get.
[[gnu::tls_model("initial-exec")]] thread_local KeptAnchors* t_keptAnchors = nullptr;

// Opens a record of anchors for the rest of a beam's placing, from where no
// stem turns and no note is respelled any more.
class KeepAnchors {
 public:
  // The record that was open before is kept and put back by the destructor, so records can nest.
  // The thread's pointer aims into this very object: that is why it cannot be copied, and why it
  // must be closed on the thread that opened it.
  KeepAnchors() : m_before(t_keptAnchors) { t_keptAnchors = &m_kept; }
  ~KeepAnchors() { t_keptAnchors = m_before; }
  KeepAnchors(const KeepAnchors&) = delete;
  KeepAnchors& operator=(const KeepAnchors&) = delete;

 private:
  KeptAnchors m_kept;
  KeptAnchors* m_before;
};

// GetAnchorNote gives the note's display data, but callers compare elements with one another, so
// the anchor is turned back into its owner. Null means that the data is no chord's or that the
// chord has no anchor.
ECBase* ChordAnchor(ECBase* chord) {
  auto* data = KindCast<DCsvChord>(chord->GetData(2, 0));
  DCsvNote* anchor = data ? data->GetAnchorNote(1) : nullptr;
  return anchor ? anchor->GetOwner() : nullptr;
}

DCsvNotate* BeamAnchorData(ECBase* member) { return BeamDataOf(DCsvBeam::FindAnchorNote(member)); }

// A chord is 12 and a single note 37. Rests, 51, answer false, which lets the searches for a
// beam's first and last element step over them.
bool BeamIsNoteOrChord(ECBase* e) {
  const int id = e->GetEventId();
  return id == 12 || id == 27 || id == 37;
}

// Half units in a distance, the nearest, half-way rounding up.
int BeamHalfUnits(int distance, int half) { return half > 0 ? (std::abs(distance) + half / 2) / half : 0; }

// A half of 0 can come from halving a notehead height of 1; the distance then passes unchanged
// instead of being divided by zero.
int BeamRoundedToHalf(int distance, int half) { return half > 0 ? RoundToMultiple(distance, half) : distance; }

// The length is stored in one byte. Clamping keeps a shortening step from wrapping below 0 to a
// huge stem, and a growing one from wrapping past 255 to a tiny one.
void BeamSetLength(DCsvNotate* n, int length, int withFlag) {
  n->SetStemLength((unsigned char)std::clamp(length, 0, 255), withFlag, 0);
}

// F +: t in the tilt tables: the whole stored length grows by t.
void BeamGrow(DCsvNotate* n, int t) { BeamSetLength(n, n->GetStemLength(0) + t, 0); }

// F + t: the length without the flag grows by t, the flag added back.
void BeamGrowKeepFlag(DCsvNotate* n, int t) { BeamSetLength(n, n->GetStemLength(1) + t, 1); }

// A missing element reads as voice 15, the number PostSerialize takes for a voice not yet set.
// Such a member counts among the voices from 4 up.
int BeamVoiceOf(ECBase* e) { return e ? e->GetVoice() : 15; }

// Whether the members reach voices both below 4 and from 4 up: a midway beam.
bool BeamVoicesOnBothSides(DCsvBeam::Members& members) {
  bool low = false, high = false;
  for (POSITION pos = members.GetHeadPosition(); pos && !(low && high);) {
    const int voice = BeamVoiceOf(members.GetNext(pos));
    low = low || voice < 4;
    high = high || voice >= 4;
  }
  return low && high;
}

// The measure that holds the beam: a parent measure, else one above it.
ECMeasure* BeamMeasureOf(ECBase* owner) {
  for (POSITION pos = owner->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = owner->GetParents().GetNext(pos);
    if (parent->GetEventId() == 32) return KindCast<ECMeasure>(parent);
  }
  // A beam nested inside another element has no measure among its direct parents, so the search
  // goes on through the ancestors.
  return KindCast<ECMeasure>(owner->GetAncestor(32, -1));
}

// Whether turning the chord to the direction would change nothing: it and
// its notes already stand that way, placed and assembled, with no override
// that the turn would clear. Placing it again would give what it has.
bool ChordStandsSo(ECBase* chord, DCsvNotate* data, int direction) {
  // Direction 0 goes with side 1 and direction 1 with side 0, the same pairing that
  // SetStemDirection writes. A chord with the right direction on the wrong side still has to be
  // turned.
  const int side = direction == 0 ? 1 : 0;
  auto stands = [&](DCsvNotate* d) {
    return d && !d->PositionDirty() && d->GetStemDirection() == direction && d->GetStemSide() == side &&
           !d->IsStemDirectionOverride() && !d->IsStemSideOverride();
  };
  if (!stands(data) || data->IsDirty()) return false;
  CTypedPtrList<MCEventList, ECBase*>* notes = chord->GetChildren();
  if (!notes) return false;
  for (POSITION pos = notes->GetHeadPosition(); pos;) {
    ECBase* note = notes->GetNext(pos);
    // The turn places only the notes of a chord, so its other children have no say here.
    if (note->GetEventId() != 37) continue;
    if (!stands(KindCast<DCsvNotate>(note->GetData(2, 0)))) return false;
  }
  return true;
}

// The measure holding a chord, as the positioning walk names it to the chord.
ECMeasure* ChordMeasure(ECBase* chord) {
  CTypedPtrList<MCEventList, ECBase*>& parents = chord->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent->GetEventId() == 32) return KindCast<ECMeasure>(parent);
  }
  return nullptr;
}

}  // namespace

DCsvBeam::DCsvBeam() { SetPositionRecord(new MCPositionBeam); }

DCsvBeam::DCsvBeam(const DCsvBeam& other) : DCsvBase(other) {
  // The assignment below puts a copy of the source's record in place of this one. If the source
  // has no beam record, this plain one stays, so there is a level table either way.
  SetPositionRecord(new MCPositionBeam);
  *this = other;
}

DCsvBeam::~DCsvBeam() = default;

DCsvBeam& DCsvBeam::operator=(const DCsvBeam& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  // The kind with offsets is tried before the plain one, so that the user's offsets come across
  // with the copy.
  if (auto* withOffsets = dynamic_cast<const MCPositionBeamAndOffsets*>(other.m_pPosition))
    SetPositionRecord(new MCPositionBeamAndOffsets(*withOffsets));
  else if (auto* plain = dynamic_cast<const MCPositionBeam*>(other.m_pPosition))
    SetPositionRecord(new MCPositionBeam(*plain));
  BeamSetWord(m_attr, other.m_attr.GetWord());
  m_tickStart = other.m_tickStart;
  m_tickEnd = other.m_tickEnd;
  // These are the three slant pairs of SetDirection: the even bit names the slant, the odd bit
  // above it says that the user chose it.
  for (int bit = 20; bit <= 25; ++bit) SetBit(bit, other.Bit(bit));
  return *this;
}

DCBase* DCsvBeam::Copy(CObject* other) {
  if (DCsvBeam* source = KindCast<DCsvBeam>(other)) *this = *source;
  return this;
}

void DCsvBeam::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (DWORD)m_attr.GetWord();
    return;
  }
  DWORD word;
  ar >> word;
  BeamSetWord(m_attr, word);
  // The override is dropped for data older than version 3, so the next placing with dirty stems
  // works the direction out again instead of obeying the stored one.
  if (ECPerformance::GetActiveVersion() < 3) m_attr.SetDirectionOverride(0);
}

void DCsvBeam::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3 || !m_pOwner) return;
  // One missing value is enough to go on: voice 15 and track 2047 both stand for not set. The
  // first child then supplies voice and track together, which replaces the one that was set too.
  if (m_pOwner->GetVoice() != 15 && m_pOwner->GetTrack() != 2047) return;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  if (children && !children->IsEmpty()) m_pOwner->SetVoiceTrack(children->GetHead()->GetVoiceTrack());
}

// The pointer reaches into the position record. SetOffset and operator= can put another record in
// its place, so fetch the table again after them rather than keeping it. It is null when the
// record is not a beam's.
MCPositionBeam::LevelTable* DCsvBeam::GetLevelTable() {
  auto* record = KindCast<MCPositionBeam>(m_pPosition);
  return record ? &record->GetLevelTable() : nullptr;
}

int DCsvBeam::NoteheadHeight() const { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(GetFontSize()); }

// The rounding applies to the rise alone: a flat line keeps its y exactly.
int DCsvBeam::YOnLine(CPoint s, CPoint e, int x) {
  return s.y + (int)((x - s.x) * LineSlope(s.x, s.y, e.x, e.y) + 0.5);
}

bool DCsvBeam::GetLine(BYTE layout, CPoint& start, CPoint& end) {
  if (!KindCast<MCPositionBeam>(m_pPosition)) return false;
  // Points 0 and 1 are the line's ends at the first and last stem, as InterpolateStemLengths
  // stored them, with the user's offsets applied.
  start = m_pPosition->GetPosition(layout, 1, 0, 0);
  end = m_pPosition->GetPosition(layout, 1, 1, 0);
  return true;
}

// ---------------------------------------------------------------------------
// Attributes

void DCsvBeam::SetLocation(int location, int user) {
  // A direction set by the user yields only to another call with user 1. After SetLocation(1, 1),
  // a call of SetLocation(0, 0) changes nothing.
  if (user != 1 && m_attr.GetDirectionOverride()) return;
  m_attr.SetDirection(location ? 1 : 0);
  m_attr.SetDirectionOverride(user == 1 ? 1 : 0);
}

void DCsvBeam::SetDirection(unsigned char type, int user) {
  if (type > 2) return;
  // Type 0 is flat on bits 20 and 21, type 1 rises to the right on 22 and 23, type 2 falls on 24
  // and 25. At most one pair is left set after the loop.
  const int pair = 20 + 2 * type;
  // Only the pair being asked for is guarded. A user's choice of a different slant would be wiped
  // by the loop below, so automatic callers must first test bits 21, 23 and 25, as GetTilt and
  // FindBeamSlant do.
  if (Bit(pair + 1) && user != 1) return;
  for (int p = 20; p <= 24; p += 2) {
    SetBit(p, p == pair);
    SetBit(p + 1, p == pair && user);
  }
}

unsigned char DCsvBeam::GetDirection() const {
  if (Bit(20)) return 0;
  if (Bit(22)) return 1;
  if (Bit(24)) return 2;
  // With no slant bit set, the beam counts as flat.
  return 0;
}

// ---------------------------------------------------------------------------
// Members

void DCsvBeam::FindBeamChildren(Members& list, int withRests) {
  // The list is emptied before the tests, so a beam without an owner or children gives an empty
  // list, not the caller's old one. Only direct children are taken, in their own order; the notes
  // inside a chord do not appear.
  list.RemoveAll();
  if (!m_pOwner) return;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id == 37 || id == 12 || id == 27 || (withRests == 1 && id == 51)) list.AddTail(child);
  }
}

ECBase* DCsvBeam::FindAnchorNote(ECBase* member) {
  if (!member) return nullptr;
  switch (member->GetEventId()) {
    case 37:
    case 27:
    case 51: return member;
    case 12: {
      // The answer is remembered only while Position holds a record open. Outside it the chord is
      // asked each time, because turning a stem may change which note is the anchor.
      KeptAnchors* kept = t_keptAnchors;
      if (!kept) return ChordAnchor(member);
      for (int i = 0; i < kept->count; ++i)
        if (kept->entries[i].chord == member) return kept->entries[i].anchor;
      ECBase* anchor = ChordAnchor(member);
      // A null anchor is recorded as well, so a chord without one is not asked again.
      if (kept->count < KeptAnchors::kMost) kept->entries[kept->count++] = {member, anchor};
      return anchor;
    }
    default: return nullptr;
  }
}

ECBase* DCsvBeam::GetFirstNoteOrChord(Members& list) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (BeamIsNoteOrChord(e)) return e;
  }
  return nullptr;
}

ECBase* DCsvBeam::GetLastNoteOrChord(Members& list) {
  for (POSITION pos = list.GetTailPosition(); pos;) {
    ECBase* e = list.GetPrev(pos);
    if (BeamIsNoteOrChord(e)) return e;
  }
  return nullptr;
}

void DCsvBeam::RemoveFlags(ECBase* member) {
  if (DCsvNotate* data = BeamDataOf(member)) data->SetFlag(0);
}

void DCsvBeam::GetTickRange(unsigned short* start, unsigned short* end) {
  // Equal values mean that the range is not worked out yet. Once they differ they are returned as
  // they stand, without looking at the children again.
  if (m_tickStart == m_tickEnd) {
    CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
    if (!children || children->IsEmpty()) {
      m_tickStart = 0;
      m_tickEnd = GetTickRange();
    } else if (DCsvNotate* first = BeamDataOf(children->GetHead())) {
      m_tickStart = first->GetTickStart(0);
      m_tickEnd = (unsigned short)(m_tickStart + GetTickRange());
    }
  }
  if (start) *start = m_tickStart;
  if (end) *end = m_tickEnd;
}

unsigned short DCsvBeam::GetTickRange() {
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children || children->IsEmpty()) return 0;
  DCsvNotate* first = BeamDataOf(children->GetHead());
  if (!first) return 0;
  if (children->GetCount() == 1) return first->GetTickDuration(0);
  DCsvNotate* last = BeamDataOf(children->GetTail());
  if (!last) return 0;
  // The range runs from the first start to the last end: a first start of 256 and a last child
  // starting at 448 for 64 ticks give 448 - 256 + 64 = 256. The cast keeps the low 16 bits only.
  return (unsigned short)(last->GetTickStart(0) - first->GetTickStart(0) + last->GetTickDuration(0));
}

// ---------------------------------------------------------------------------
// Beam types

int DCsvBeam::NumberOfBeams(int value) {
  // Counts the doublings that lead from the value up to 256: 128 gives 1, 64 gives 2 and 16 gives
  // 4. A value between powers is first taken down, so 192 counts like 128. Values of 256 and more
  // need no beam, like those of 0 and less.
  if (value <= 0) return 0;
  int p = PowerOfTwoAtMost(std::min(value, 256), 0);
  int n = 0;
  while (p < 256) {
    p *= 2;
    ++n;
  }
  return n;
}

int DCsvBeam::NumberOfBeamGroups(Members& members) {
  // Starting at 256 makes the result 0 when no member is shorter; Position then still allots the
  // one row for the stems.
  int shortest = 256;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    DCsvNotate* data = BeamAnchorData(members.GetNext(pos));
    if (!data) continue;
    const int v = data->GetValue();
    if (v > 0 && v < shortest) shortest = v;
  }
  return NumberOfBeams(shortest);
}

// Finds two unequal durations that together fill a power of two, as a dotted note and its short
// partner do. 192 and 64 share a bit and make 256, so the answer is 1; 128 and 64 make 192, so it
// is 0.
int DCsvBeam::IsFraction(short a, short b) {
  const int sum = a + b;
  return (a & b) != 0 && a != b && sum > 0 && IsPowerOfTwo(sum) ? 1 : 0;
}

// Fills the gap between two neighbouring stems at the secondary levels. Levels that both notes
// have become full segments, 8; levels that only the shorter note has get the type: 1 nothing, 2 a
// stub at the left stem, 4 a stub at the right. For 64 and 32 the counts are 2 and 3, so level 1
// gets 8 and level 2 the type.
int DCsvBeam::SetBeam(int ticksA, int ticksB, int column, unsigned char type, int directionA, int directionB) {
  LevelTable* table = GetLevelTable();
  if (!table) return ticksA + ticksB;
  const int nA = NumberOfBeams(ticksA), nB = NumberOfBeams(ticksB);
  const int n = std::max(nA, nB), m = std::min(nA, nB);
  const int levels = table->GetSize();
  // Bit 0x400 says that the gap's left stem points down, 0x800 the right one. The side of a midway
  // beam's segments is chosen from them later, so stems must be turned before the table is built.
  const WORD dirs = (WORD)((directionA == 1 ? 0x400 : 0) | (directionB == 1 ? 0x800 : 0));
  auto write = [&](int k, WORD w) {
    MCByteSizedArray<WORD>& row = (*table)[k];
    // A column outside the row is dropped silently, so callers need not check the range.
    if (column >= 0 && column < row.GetSize()) row[column] = w;
  };
  if (m > 1)
    for (int k = 1; k < std::min(m, levels); ++k) write(k, (WORD)(8 | dirs));
  // Level 0 is the stem row: the secondary levels start at 1.
  if (nA != nB)
    for (int k = std::max(m, 1); k < std::min(n, levels); ++k) write(k, (WORD)(type | dirs));
  return ticksA + ticksB;
}

namespace {

// A word that matches the mask becomes 1, which draws nothing, and loses its stem direction bits.
// Column -1 is let through to here by callers that clear the gap before the first one, and is
// ignored.
void BeamClearWords(MCPositionBeam::LevelTable* table, int column, WORD mask) {
  if (!table) return;
  for (int k = 1; k < table->GetSize(); ++k) {
    MCByteSizedArray<WORD>& row = (*table)[k];
    if (column < 0 || column >= row.GetSize()) continue;
    if (row[column] & mask) row[column] = (WORD)(1 | (row[column] & 0x100));
  }
}

}  // namespace

void DCsvBeam::RemoveHalfBeams(int column) { BeamClearWords(GetLevelTable(), column, 2 | 4); }
void DCsvBeam::RemoveHalfBeamLeft(int column) { BeamClearWords(GetLevelTable(), column, 2); }
void DCsvBeam::RemoveHalfBeamRight(int column) { BeamClearWords(GetLevelTable(), column, 4); }

// Walks neighbouring pairs and chooses a full segment, a stub or a break for each gap. Durations
// of 192, 64, 192, 64 in one tuplet base give level 1 the types 4, 1, 4: the first pair fills 256
// and gets a right stub, the closed group breaks the next gap, and the last pair gets its own
// stub. The members must include the rests, whose time counts.
void DCsvBeam::SetBeamTypes(Members& members, ECMeter*) {
  // The variable leading is the first note's duration plus that of the rests met since, and group
  // is a running total tested for filling a power of two. The flag fullRun tells that the last gap
  // continued a run, halfOpen that a group has just closed or the tuplet has changed.
  short leading = 0, group = 0;
  bool fullRun = false, halfOpen = false;
  DCsvNotate* previous = nullptr;
  int column = 0;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    const bool last = pos == nullptr;
    DCsvNotate* c = BeamAnchorData(member);
    if (!c) return;
    if (member->GetEventId() == 51) {
      // A rest adds its time but takes no column, because the table's columns count notes and
      // chords only.
      if (leading != 0) leading = (short)(leading + c->GetTickDuration(1));
      continue;
    }
    if (!previous) {
      previous = c;
      leading = (short)c->GetTickDuration(1);
      continue;
    }
    DCsvNotate* p = previous;
    const short dP = (short)p->GetTickDuration(1), dC = (short)c->GetTickDuration(1);
    const int dirP = p->GetStemDirection(), dirC = c->GetStemDirection();
    if (member->GetEventId() == 27) {
      // The member's own value is passed for both sides, so its gap is joined at all of its
      // levels, whatever the neighbour's duration.
      SetBeam(c->GetValue(), c->GetValue(), column, 8, dirP, dirC);
      ++column;
      previous = c;
      continue;
    }
    if (p->GetBase(2) != c->GetBase(2)) halfOpen = true;
    // The gap after a closed group, or at a tuplet's edge, breaks at the finest level. Equal
    // durations are doubled to lose one level: two of 32 are written as 64, so level 1 joins and
    // level 2 stays empty. Past this block halfOpen can be true only at the last entry of the
    // list.
    if (halfOpen && !last) {
      if (dP == dC)
        SetBeam(2 * dP, 2 * dC, column, 1, dirP, dirC);
      else
        SetBeam(dP, dC, column, 1, dirP, dirC);
      halfOpen = false;
      ++column;
      previous = c;
      continue;
    }
    if (group == 0 && leading != dP) group = leading;
    if (IsFraction(dP, dC)) {
      // The stub belongs to the shorter note: at the right stem when the first of the pair is
      // longer, at the left when the second is. For 192 then 64, level 1 gets a right stub.
      const unsigned char type = dP > dC ? 4 : (fullRun || halfOpen ? 1 : 2);
      SetBeam(dP, dC, column, type, dirP, dirC);
      group = 0;
      halfOpen = true;
      fullRun = false;
    } else if (dP > dC) {
      if (halfOpen && dP == leading) {
        // The previous gap may hold a stub at its right end, which is this pair's first stem; it
        // is taken away before this gap gets its own.
        RemoveHalfBeamRight(column - 1);
        SetBeam(dP, dC, column, 4, dirP, dirC);
        group = (short)(group + leading + dC);
        halfOpen = false;
      } else if (IsFraction(group, dC) || last) {
        SetBeam(dP, dC, column, 4, dirP, dirC);
        group = 0;
        halfOpen = true;
      } else {
        SetBeam(dP, dC, column, 1, dirP, dirC);
        group = (short)(group + leading + dC);
      }
      fullRun = false;
    } else if (dP < dC) {
      // With no run before it, the short first note has no neighbour to share its finer beams
      // with, so it carries a stub of its own. Within a run it is already joined on its left.
      if (!fullRun && !halfOpen) {
        SetBeam(dP, dC, column, 2, dirP, dirC);
        group = (short)(group + leading + dC);
      } else {
        if (halfOpen && NumberOfBeams(dC) == NumberOfBeams(dP)) RemoveHalfBeamRight(column - 1);
        SetBeam(dP, dC, column, 1, dirP, dirC);
        const short sum = (short)(group + dC);
        // A total that reaches a power of two ends the group: 192 and 64 make 256, so the next gap
        // is broken. Otherwise the total is carried on.
        if (group != 0 && sum > 0 && IsPowerOfTwo(sum)) {
          group = 0;
          halfOpen = true;
          fullRun = false;
        } else {
          group = (short)(group + leading + dC);
          halfOpen = false;
          fullRun = true;
        }
      }
    } else {
      if (halfOpen) {
        // Both notes are joined by full segments now, so a stub left in the gap before would draw
        // the first note's beam a second time.
        RemoveHalfBeams(column - 1);
        halfOpen = false;
      }
      SetBeam(dP, dC, column, 8, dirP, dirC);
      group = (short)(group + leading + dC);
      fullRun = true;
    }
    ++column;
    previous = c;
  }

  // Second pass: the secondary beams break where a tuplet begins or ends.
  LevelTable* table = GetLevelTable();
  // The first pass does without a table, as SetBeam then writes nothing, but this one writes to
  // the rows directly.
  if (!table) return;
  DCsvNotate* before = nullptr;
  column = 0;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    if (member->GetEventId() == 51) continue;
    DCsvNotate* data = BeamAnchorData(member);
    if (!data) return;
    // Only full segments, 8, are broken here, at all secondary levels; the main beam in row 0
    // still runs through. Since before is null for the first member, column - 1 is at least 0.
    if (before && before->GetBase(2) != data->GetBase(2)) {
      for (int k = 1; k < table->GetSize(); ++k) {
        MCByteSizedArray<WORD>& row = (*table)[k];
        if (column - 1 < row.GetSize() && (row[column - 1] & 8))
          row[column - 1] = (WORD)(1 | (row[column - 1] & 0x100));
      }
    }
    before = data;
    ++column;
  }
}

// Breaks the full segments in front of members that start on a multiple of unit ticks. With unit
// 256, a member starting at tick 512 loses the joins to its left from level first on, while
// coarser levels stay whole.
void DCsvBeam::BreakFullBeam(Members& members, int unit, unsigned char value) {
  LevelTable* table = GetLevelTable();
  if (!table || unit <= 0) return;
  int first = 0;
  // The value's size in powers of four gives the first level to break: 4 to 15 give 1, 16 to 63
  // give 2, and 64 to 255 give 3. Smaller values are raised to 1, because row 0 holds x values and
  // not flag words.
  for (int v = value; v > 3; v /= 4) ++first;
  first = std::max(first, 1);
  int column = 0;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    if (member->GetEventId() == 51) continue;
    DCsvNotate* data = BeamAnchorData(member);
    if (column > 0 && data && data->GetTickStart(1) % unit == 0) {
      for (int k = first; k < table->GetSize(); ++k) {
        MCByteSizedArray<WORD>& row = (*table)[k];
        if (column - 1 < row.GetSize() && (row[column - 1] & 8))
          row[column - 1] = (WORD)(1 | (row[column - 1] & 0x100));
      }
    }
    ++column;
  }
}

namespace {

// Midway beam: the side each secondary segment is drawn on.
void BeamFindFullPairs(MCByteSizedArray<WORD>& row, int count) {
  // Collects a run of full segments and puts it on one side as a whole, since a side that changed
  // within the run would tear the beam apart.
  bool allDown = true;
  int start = -1;
  for (int c = 0; c < count && c < row.GetSize(); ++c) {
    const WORD w = row[c];
    if (w & 8) {
      // Both stems of each gap must point down for the run to go above the main line; a single
      // upward stem sends it below.
      if (!(w & 0x400) || !(w & 0x800)) allDown = false;
      if (start < 0) start = c;
      continue;
    }
    // A run is settled at the first word without bit 8. The last column stands for no gap and
    // stays 0, so it closes a run that reaches the final stem.
    if (start < 0) continue;
    for (int i = start; i <= c; ++i) row[i] |= (WORD)(allDown && (row[i] & 0x400) ? 0x100 : 0x200);
    start = -1;
  }
}

void BeamFindHalves(MCByteSizedArray<WORD>& row, int count) {
  for (int c = 0; c + 1 < count && c < row.GetSize(); ++c) {
    // A stub takes the side of the stem it touches: the left one, 0x400, for type 2 and the right
    // one, 0x800, for type 4. A downward stem puts it above the main line, an upward one below.
    if (row[c] & 2)
      row[c] |= (WORD)(row[c] & 0x400 ? 0x100 : 0x200);
    else if (row[c] & 4)
      row[c] |= (WORD)(row[c] & 0x800 ? 0x100 : 0x200);
  }
}

// Leading levels that are joined all the way across go together to one side, by the beam's own
// direction. From the first level with a gap or stub on, each run and stub is placed by its own
// stems.
void BeamSetMidwaySecondaryLocation(MCPositionBeam::LevelTable& table, int count, int location) {
  bool allFullSoFar = true;
  for (int k = 1; k < table.GetSize(); ++k) {
    MCByteSizedArray<WORD>& row = table[k];
    if (allFullSoFar) {
      bool full = true;
      for (int c = 0; c + 1 < count && c < row.GetSize(); ++c) full = full && (row[c] & 8);
      if (full) {
        // Draw takes 0x100 as above the main line and 0x200 as below it. Only the low byte is
        // kept, so the stem direction bits end here for a fully joined level.
        for (int c = 0; c + 1 < count && c < row.GetSize(); ++c)
          row[c] = (WORD)((row[c] & 0xFF) | (location ? 0x100 : 0x200));
        continue;
      }
      allFullSoFar = false;
    }
    BeamFindFullPairs(row, count);
    BeamFindHalves(row, count);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Positioning

int DCsvBeam::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  if (!m_pOwner) return 0;
  // Placing turns stems and sets lengths; no note's spelling changes.
  DCsvChord::KeepSpellingExtremes extremes;
  Members members;
  FindBeamChildren(members, 0);
  if (members.IsEmpty()) return 0;
  if (!staff) staff = GetStaff(root, m_pOwner->GetTrack());
  const unsigned char staffType = staff ? (unsigned char)staff->GetStaffType() : 0;
  if (!measure) measure = BeamMeasureOf(m_pOwner);
  // Without a measure the beam stays unplaced and its dirty marks stay set, so a later call can
  // still do the work.
  if (!measure) return 0;
  const int h = NoteheadHeight();
  // Once the stems are turned, a chord's anchor note stays the same to the
  // end of the placing.
  std::optional<KeepAnchors> anchors;
  if (StemDirty()) {
    // On staff types other than 1 the call leaves between alone, so it must start from a set
    // value.
    int middle = 0, between = 0;
    GetMiddleStaffLine(staffType, measure, members.GetHead(), h, middle, between);
    // The directions come first: BeamAngle2 chooses its extreme note and the tilt by the side the
    // stems are on.
    CalculateStemDirections(members, middle, h / 2);
    anchors.emplace();
    BeamAngle2(staffType, measure, members);
    SetStemDirty(0);
  }
  if (!anchors) anchors.emplace();
  LevelTable* table = GetLevelTable();
  if (!table) return 0;
  if (AssembleDirty()) {
    // The old segments go before any test that can return early. Such a return leaves an empty
    // table with the assembly mark still set, and the next call builds it again.
    for (int k = 0; k < table->GetSize(); ++k) (*table)[k].RemoveAll();
    table->RemoveAll();
    if (!m_pOwner->GetTime()) return 0;
    Members withRests;
    FindBeamChildren(withRests, 1);
    if (withRests.IsEmpty()) return 0;
    // Every member needs its display data before the table is built.
    for (POSITION pos = withRests.GetHeadPosition(); pos;)
      if (!BeamAnchorData(withRests.GetNext(pos))) return 0;
    // Element 0 (the stem row) is there even when no secondary level is.
    const int levels = std::max(1, NumberOfBeamGroups(members));
    // Columns are counted without rests, which matches how SetBeamTypes advances its column.
    const int count = (int)members.GetCount();
    table->SetSize(levels);
    for (int k = 0; k < levels; ++k) {
      (*table)[k].SetSize(count);
      for (int c = 0; c < count; ++c) (*table)[k][c] = 0;
    }
    SetBeamTypes(withRests, nullptr);
    // This reads the segment types and stem directions that SetBeamTypes has just written, so it
    // cannot come earlier.
    if (GetMidwayBeam()) BeamSetMidwaySecondaryLocation(*table, count, GetLocation());
    SetAssembleDirty(0);
  }
  if (!InterpolateStemLengths(members, layout)) return 0;
  // UpdateFrame returns at once while the position is marked dirty, so this mark must be cleared,
  // and the frame's set, before the call. ClearRestsUnderBeam then reads the new frame.
  SetPositionDirty(0);
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);
  ClearRestsUnderBeam(members, layout);
  return 1;
}

void DCsvBeam::ClearRestsUnderBeam(Members& members, BYTE layout) {
  ECBase* first = GetFirstNoteOrChord(members);
  ECBase* last = GetLastNoteOrChord(members);
  ECMeasure* measure = BeamMeasureOf(m_pOwner);
  if (!first || !last || !measure || !first->GetTime() || !last->GetTime()) return;
  CRect beam;
  GetVirtualFrame(layout, &beam, 0, 0, 0);
  // Frames come with top above bottom in a y that grows upward. NormalizeRect swaps them, so from
  // here on top is the lower edge on the page and bottom the upper one.
  beam.NormalizeRect();
  if (beam.IsRectEmpty()) return;
  DCsvNotate* firstData = BeamDataOf(first);
  if (!firstData) return;
  const bool stemsUp = firstData->GetStemDirection() == 0;
  const int voice = BeamVoiceOf(first), h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3), gap = h / 4;
  CTypedPtrList<MCEventList, ECBase*>* children = measure->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    // Only rests of the beam's own voice that start strictly between its first and last element
    // are moved.
    if (child->GetEventId() != 51 || BeamVoiceOf(child) != voice || !child->GetTime() ||
        !(*first->GetTime() < *child->GetTime()) || !(*child->GetTime() < *last->GetTime()))
      continue;
    auto* rest = KindCast<DCsvRest>(child->GetData(2, 0));
    // A rest the user has placed stays put, and one that is not yet placed has no frame to
    // compare.
    if (!rest || rest->GetUserOverride() || rest->PositionDirty()) continue;
    CRect r;
    rest->GetVirtualFrame(layout, &r, 0, 0, 0);
    r.NormalizeRect();
    if (r.left >= beam.right || r.right <= beam.left) continue;
    // Away from the beam, to its notes' side (y grows upward), by whole
    // staff spaces.
    int shift = 0;
    if (stemsUp) {
      // For h 8, gap 2, a rest's upper edge at -10 and the beam's lower edge at -12, the overlap
      // is 4, and (4 + 7) / 8 = 1 moves the rest down by 8. A rest that is already clear gets no
      // shift, so a second pass leaves it there.
      if (r.bottom + gap > beam.top) shift = -((r.bottom + gap - beam.top + h - 1) / h) * h;
    } else if (r.top - gap < beam.bottom) {
      shift = ((beam.bottom - r.top + gap + h - 1) / h) * h;
    }
    if (!shift) continue;
    rest->SetY(rest->GetY(0, 0, 0, 0) + shift, 0, 0);
    rest->SetFrameDirty(1);
  }
}

int DCsvBeam::GetMiddleStaffLine(unsigned char staffType, ECMeasure* measure, ECBase* member, int h, int& middle,
                                 int& between) {
  // The middle line lies two notehead heights below the staff's origin: -16 for h 8. On staff type
  // 1, voices above 3 belong to the lower staff and add its offset. The results are the two
  // references; the return value is 0 in all cases.
  middle = -2 * h;
  if (staffType != 1 || !measure) return 0;
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!data) return 0;
  const int offset = data->GetLeftHandOffset();
  if (BeamVoiceOf(member) > 3) middle += offset;
  between = offset + data->GetLedgersBetweenStaff() * (h / 2);
  return 0;
}

int DCsvBeam::GetDefaultStemLength(ECMeasure* measure, ECBase* owner) {
  auto* data = measure ? KindCast<DCsvMeasure>(measure->GetData(2, 0)) : nullptr;
  if (!data) return 0;
  // The length is in half units, 7 when the voice's half of the measure has a single voice and 5
  // when it shares the space. The argument 1 stands for voices above 3.
  return data->IsSingleVoice(BeamVoiceOf(owner) > 3 ? 1 : 0) ? 7 : 5;
}

// Turns the chords early, but only where a clear majority will decide and no override or midway
// beam comes into play. The stem mark stays set, so Position still makes the full decision. The
// count here must stay in step with the vote in CalculateStemDirections, or chords would be turned
// twice.
void DCsvBeam::TurnChordsAhead(unsigned char layout) {
  if (!m_pOwner || !StemDirty() || m_attr.GetDirectionOverride() || GetMidwayBeam()) return;
  Members members;
  FindBeamChildren(members, 0);
  if (members.IsEmpty()) return;
  // Placing leaves a beam outside a measure alone.
  if (!BeamMeasureOf(m_pOwner) || BeamVoicesOnBothSides(members)) return;
  int up = 0, down = 0;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    DCsvNotate* data = BeamDataOf(member);
    if (!data || data->IsStemDirectionOverride()) return;
    if (BeamIsNoteOrChord(member)) (data->GetStemDirection() ? down : up)++;
  }
  // A tie is left to CalculateStemDirections, which settles it by the notes' distances from the
  // middle line.
  if (up == down || !BeamDataOf(GetFirstNoteOrChord(members)) || !BeamDataOf(GetLastNoteOrChord(members))) return;
  const int direction = up > down ? 0 : 1;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    if (member->GetEventId() != 12) continue;
    // The counting loop has already returned if any member lacked data, so this cannot be null.
    DCsvNotate* data = BeamDataOf(member);
    if (data->GetStemDirection() == direction && data->GetStemSide() == (direction == 0 ? 1 : 0)) continue;
    data->SetStemDirection(direction, 0);
    data->SetStemSide(direction == 0 ? 1 : 0, 0);
    if (auto* chord = KindCast<DCsvChord>(data)) chord->Assemble(layout);
  }
}

// The first rule that applies decides: the beam's own override, voices on both sides, an existing
// midway beam, the first member with a stem override, then the majority of the members' stems.
// Ties go to the note farthest from the middle line, and after that to the sum of the distances.
void DCsvBeam::CalculateStemDirections(Members& members, int middle, int half) {
  if (m_attr.GetDirectionOverride()) {
    SetStemDirection(GetLocation());
    return;
  }
  if (BeamVoicesOnBothSides(members)) {
    // Bit 26 marks a midway beam that comes from the voices. SetStemDirection and SetStemLength
    // use it to take sides by voice and to aim the end stems between the staves.
    SetBit(26, 1);
    m_attr.SetMidway(1);
  }
  if (GetMidwayBeam()) {
    SetStemDirection(0);
    return;
  }
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    DCsvNotate* data = BeamDataOf(members.GetNext(pos));
    if (!data) return;
    if (data->IsStemDirectionOverride()) {
      SetStemDirection(data->GetStemDirection());
      return;
    }
  }
  if (!BeamDataOf(GetFirstNoteOrChord(members)) || !BeamDataOf(GetLastNoteOrChord(members))) return;
  int up = 0, down = 0, largest = 0, smallest = 0, sum = 0;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    DCsvNotate* data = BeamDataOf(member);
    if (!BeamIsNoteOrChord(member) || !data) continue;
    (data->GetStemDirection() ? down : up)++;
    const int d = data->GetY(0, 0, 0, 0) - middle;
    // BeamHalfUnits drops the sign, so it is put back here; notes below the middle line count
    // negative.
    const int p = d >= 0 ? BeamHalfUnits(d, half) : -BeamHalfUnits(d, half);
    largest = std::max(largest, p);
    smallest = std::min(smallest, p);
    sum += p;
  }
  int direction;
  if (up != down)
    direction = up > down ? 0 : 1;
  else if (largest != -smallest)
    direction = largest < -smallest ? 0 : 1;
  else
    direction = sum < 1 ? 0 : 1;
  SetStemDirection(direction);
}

void DCsvBeam::SetStemDirection(int direction) {
  Members members;
  FindBeamChildren(members, 1);
  const bool midway = GetMidwayBeam();
  int y0 = 0;
  DCsvNotate* first = members.IsEmpty() ? nullptr : BeamDataOf(members.GetHead());
  // A midway beam ignores the direction passed in. The first stem's end is taken as the beam's
  // height, and members above it turn down, the others up. With bit 26 the first stem must be
  // turned by its voice before its end is read.
  if (midway) {
    if (!first) return;
    if (Bit(26)) first->SetStemDirection(BeamVoiceOf(members.GetHead()) < 4 ? 1 : 0, 0);
    y0 = first->GetStemPosition(0).y;
  }
  ECBase* root = nullptr;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    DCsvNotate* data = BeamDataOf(member);
    if (!data) return;
    const int d = midway ? (y0 < data->GetY(0, 0, 0, 0) ? 1 : 0) : direction;
    // Most chords a beam reaches already stand as it wants them: the walk
    // placed them a moment ago.
    if (member->GetEventId() == 12 && ChordStandsSo(member, data, d)) continue;
    data->SetStemDirection(d, 0);
    data->SetStemSide(d == 0 ? 1 : 0, 0);
    if (member->GetEventId() != 12) continue;
    // The stems and angle worked out after this read the turned chord's
    // heads where its assembly now puts them: the chord is placed now, on
    // its own staff and in its measure as the positioning walk places it
    // (the walk may have passed it already), and so are its notes.
    if (!root) root = GetStaffParent();
    // Placed, they are no longer marked to be: the spacing reads what is
    // placed, and the walk need not place them again.
    if (ACPosition::PlaceNow(data, root, nullptr, ChordMeasure(member), nullptr, 0) == 1) data->SetPositionDirty(0);
    if (CTypedPtrList<MCEventList, ECBase*>* notes = member->GetChildren()) {
      for (POSITION n = notes->GetHeadPosition(); n;) {
        ECBase* note = notes->GetNext(n);
        DCsvBase* noteData = note->GetEventId() == 37 ? KindCast<DCsvBase>(note->GetData(2, 0)) : nullptr;
        if (noteData && noteData->PositionDirty() &&
            ACPosition::PlaceNow(noteData, root, nullptr, nullptr, nullptr, 0) == 1)
          noteData->SetPositionDirty(0);
      }
    }
  }
  // The midway direction is stored as an override so that later automatic calls keep it. A later
  // pass then enters through the override, but SetStemDirection still takes its midway path.
  if (midway && !members.IsEmpty())
    SetLocation(first->GetStemDirection(), 1);
  else if (!midway)
    SetLocation(direction, 0);
}

DCsvNotate* DCsvBeam::GetMaxChild(Members& members, unsigned char& where) {
  ECBase* best = nullptr;
  int bestY = 0, index = 0, bestIndex = 0;
  for (POSITION pos = members.GetHeadPosition(); pos; ++index) {
    ECBase* member = members.GetNext(pos);
    DCsvNotate* data = BeamDataOf(member);
    if (!data) return nullptr;
    const int y = data->GetY(0, 0, 0, 0);
    // The strict comparison keeps the earliest of equal notes. Heights of 10, 4, 10 give where 0,
    // the first member, and not 1, the last.
    if (!best || y > bestY) {
      best = member;
      bestY = y;
      bestIndex = index;
    }
  }
  where = bestIndex == 0 ? 0 : bestIndex == index - 1 ? 1 : 2;
  return BeamDataOf(best);
}

DCsvNotate* DCsvBeam::GetMinChild(Members& members, unsigned char& where) {
  ECBase* best = nullptr;
  int bestY = 0, index = 0, bestIndex = 0;
  for (POSITION pos = members.GetHeadPosition(); pos; ++index) {
    ECBase* member = members.GetNext(pos);
    DCsvNotate* data = BeamDataOf(member);
    if (!data) return nullptr;
    const int y = data->GetY(0, 0, 0, 0);
    // Ties go to the earliest member here as well; where is 0 for the first, 1 for the last and 2
    // for one inside.
    if (!best || y < bestY) {
      best = member;
      bestY = y;
      bestIndex = index;
    }
  }
  where = bestIndex == 0 ? 0 : bestIndex == index - 1 ? 1 : 2;
  return BeamDataOf(best);
}

// Chooses the end stems' lengths: SetStemLength makes a level line clear of the extreme note,
// GetTilt gives the slant, and TiltBeam or TiltMidwayBeam turns it into lengths. The result goes
// into the two length bytes, from which InterpolateStemLengths sets the ends.
void DCsvBeam::BeamAngle2(unsigned char staffType, ECMeasure* measure, Members& members) {
  ECBase* firstElement = GetFirstNoteOrChord(members);
  DCsvNotate* f = BeamDataOf(firstElement);
  DCsvNotate* l = BeamDataOf(GetLastNoteOrChord(members));
  if (!f || !l) return;
  const bool user = f->IsStemLengthOverride() || l->IsStemLengthOverride();
  // 255 in a length byte stands for no recorded length. Lengths that go with a user's stem are
  // kept as they are once recorded.
  const bool none = GetLeftStemLength() == 255 && GetRightStemLength() == 255;
  if (user && !none) return;
  unsigned char hiWhere = 0, loWhere = 0;
  DCsvNotate* hi = GetMaxChild(members, hiWhere);
  DCsvNotate* lo = GetMinChild(members, loWhere);
  if (!hi || !lo) return;
  const int h = NoteheadHeight();
  int middle = 0, between = 0;
  GetMiddleStaffLine(staffType, measure, firstElement, MCMusicFont::GetMusicFont()->GetNoteheadHeight(0), middle,
                     between);
  const int d = GetDefaultStemLength(measure, m_pOwner);
  const int stretched = SetStemLength(f, l, hi, lo, d, middle, between, h / 2);
  int tilt = GetTilt(members, f, l, lo->GetY(0, 0, 0, 0), hi->GetY(0, 0, 0, 0), h / 2);
  // Stems stretched to the middle line are long already, so the tilt is held to one half unit
  // either way.
  if (stretched == 1) tilt = tilt > 0 ? 1 : tilt < 0 ? -1 : 0;
  if (GetMidwayBeam())
    TiltMidwayBeam(f, l, tilt, d);
  else
    TiltBeam(f, l, GetLocation() == 1 ? loWhere : hiWhere, tilt, d);
  // Two beams fit the normal length, and each further one adds a half unit to the stems: a
  // shortest value of 16 has 4 beams and adds 2.
  const int n = NumberOfBeamGroups(members) - 2;
  if (n > 0) {
    for (POSITION pos = members.GetHeadPosition(); pos;) {
      DCsvNotate* data = BeamDataOf(members.GetNext(pos));
      if (!data) return;
      BeamSetLength(data, data->GetStemLength(0) + n, 0);
    }
  }
  DCsvNotate* fa = BeamDataOf(GetFirstNote(members));
  DCsvNotate* la = BeamDataOf(GetLastNote(members));
  if (fa && la) SetEndStemLengths((BYTE)fa->GetStemLength(0), (BYTE)la->GetStemLength(0));
}

int DCsvBeam::SetStemLength(DCsvNotate* f, DCsvNotate* l, DCsvNotate* hi, DCsvNotate* lo, int length, int middle,
                            int between, int half) {
  if (!f || !l || !hi || !lo) return 0;
  const bool user = f->IsStemLengthOverride() || l->IsStemLengthOverride();
  auto y = [](DCsvNotate* n) { return n->GetY(0, 0, 0, 0); };
  if (GetMidwayBeam()) {
    if (user || !Bit(26)) return 0;
    // The end stems reach from their notes to the height between the staves, so both ends meet on
    // one level before any tilt.
    BeamSetLength(f, BeamHalfUnits(y(f) - between, half), 0);
    BeamSetLength(l, BeamHalfUnits(y(l) - between, half), 0);
    return 0;
  }
  if (user) return 0;
  int result = 0, r = length;
  // With stems down the lowest note is nearest to the beam, with stems up the highest; its stem
  // sets the minimum for the others.
  DCsvNotate* extreme = GetLocation() == 1 ? lo : hi;
  const int distance = BeamHalfUnits(y(extreme) - middle, half);
  const bool away = GetLocation() == 1 ? y(extreme) > middle : y(extreme) < middle;
  // When even the extreme note lies more than 7 half units beyond the middle line, its stem is
  // stretched to reach that line. With half 4, a note at 20 and the middle at -16, the distance is
  // 36 / 4 = 9, so the stem is 9 long.
  if (away && distance > 7) {
    r = distance;
    result = 1;
  }
  BeamSetLength(extreme, r, 0);
  for (DCsvNotate* end : {f, l}) {
    // The other ends grow by their distance from the extreme note, which brings them all to the
    // same height.
    if (end != extreme) BeamSetLength(end, r + BeamHalfUnits(y(end) - y(extreme), half), 0);
  }
  return result;
}

// Returns the rise of the line in half units from -2 to 2, positive when it climbs to the right. A
// slant chosen by the user fixes the sign; otherwise the end notes do, and the slant is stored
// with SetDirection.
int DCsvBeam::GetTilt(Members& members, DCsvNotate* f, DCsvNotate* l, int yLo, int yHi, int half) {
  const int yF = f->GetY(0, 0, 0, 0), yL = l->GetY(0, 0, 0, 0);
  if (Bit(21)) return 0;
  if (Bit(23)) return std::abs(yF - yL) > 2 * half ? 2 : 1;
  if (Bit(25)) return std::abs(yF - yL) > 2 * half ? -2 : -1;
  if (yF == yL) {
    SetDirection(0, 0);
    return 0;
  }
  const int count = (int)members.GetCount();
  // Looks for members that alternate between two heights, such as rows 0, 2, 0, 2: two rows used,
  // no neighbours on the same row, and equal counts. Such a beam stays flat although its end notes
  // differ.
  if (count > 2 && count % 2 == 0 && half > 0) {
    const int rows = BeamRoundedToHalf(yHi - yLo, half) / half + 1;
    std::vector<int> counts((size_t)std::max(rows, 1), 0);
    int previousRow = -1, used = 0;
    bool shared = false;
    for (POSITION pos = members.GetHeadPosition(); pos;) {
      DCsvNotate* data = BeamDataOf(members.GetNext(pos));
      if (!data) continue;
      const int row = std::clamp(BeamRoundedToHalf(data->GetY(0, 0, 0, 0) - yLo, half) / half, 0, rows - 1);
      if (row == previousRow) shared = true;
      if (counts[(size_t)row]++ == 0) ++used;
      previousRow = row;
    }
    if (used == 2 && !shared) {
      int a = -1, b = -1;
      for (int c : counts)
        if (c) (a < 0 ? a : b) = c;
      if (a == b) {
        SetDirection(0, 0);
        return 0;
      }
    }
  }
  if (yL < yF) {
    SetDirection(2, 0);
    return BeamRoundedToHalf(yF - yL, half) < 2 * half ? -1 : -2;
  }
  SetDirection(1, 0);
  return BeamRoundedToHalf(yL - yF, half) < 2 * half ? 1 : 2;
}

// Turns the level line by changing one end stem if possible. An end at the extreme note may not
// shrink, so the opposite end grows or shrinks by the tilt. If shrinking would take it below d,
// the extreme end grows instead: with d 7, a last stem of 8 and t -2, 6 is too short and the first
// stem gains 2.
void DCsvBeam::TiltBeam(DCsvNotate* f, DCsvNotate* l, unsigned char where, int t, int d) {
  if (t == 0 || !f || !l) return;
  const int loc = GetLocation();
  if (where == 0) {
    if (loc == 0 && t > 0) {
      BeamGrowKeepFlag(l, t);
    } else if (loc == 0) {
      const int v = l->GetStemLength(1) + t;
      if (v < d)
        BeamGrow(f, -t);
      else
        BeamSetLength(l, v, 1);
    } else if (t > 0) {
      const int v = l->GetStemLength(1) - t;
      if (v < d)
        BeamGrow(f, t);
      else
        BeamSetLength(l, v, 1);
    } else {
      BeamGrowKeepFlag(l, -t);
    }
  } else if (where == 1) {
    if (loc == 0 && t > 0) {
      const int v = f->GetStemLength(1) - t;
      if (v < d)
        BeamGrow(l, t);
      else
        BeamSetLength(f, v, 1);
    } else if (loc == 0) {
      BeamGrowKeepFlag(f, -t);
    } else if (t > 0) {
      BeamGrowKeepFlag(f, t);
    } else {
      const int v = f->GetStemLength(1) + t;
      if (v < d)
        BeamGrow(l, -t);
      else
        BeamSetLength(f, v, 1);
    }
  } else {
    // The extreme lies inside: the end on the rising side grows by one, and
    // for a steep tilt the other end shortens by one.
    DCsvNotate* grows = (loc == 0) == (t > 0) ? l : f;
    DCsvNotate* shrinks = grows == l ? f : l;
    BeamGrow(grows, 1);
    if (t > 1 || t < -1) BeamGrow(shrinks, -1);
  }
}

// The slope is one half unit whatever the size of t. Which end changes depends on both stems: to
// raise the last end, an upward last stem grows, while under a downward one the first stem moves
// its own end lower instead.
void DCsvBeam::TiltMidwayBeam(DCsvNotate* f, DCsvNotate* l, int t, int) {
  if (t == 0 || !f || !l) return;
  const int up = t > 0;
  const int lDown = l->GetStemDirection();
  if (GetLocation() == 0) {
    if (!lDown)
      BeamGrow(up ? l : f, 1);
    else if (up)
      BeamGrow(f, -1);
    else
      BeamGrow(l, 1);
  } else {
    if (!lDown) {
      if (up)
        BeamGrow(l, 1);
      else
        BeamGrow(f, -1);
    } else {
      BeamGrow(up ? f : l, 1);
    }
  }
}

// Fixes the line between the end stems, stores it with the stems' x values in row 0, and ends each
// inner stem on it. Returns 0 before changing anything if an end note or the stem row is missing,
// and Position then stays dirty.
int DCsvBeam::InterpolateStemLengths(Members& members, unsigned char layout) {
  LevelTable* table = GetLevelTable();
  DCsvNotate* f = BeamDataOf(GetFirstNote(members));
  DCsvNotate* l = BeamDataOf(GetLastNote(members));
  if (!f || !l || !table || table->GetSize() == 0) return 0;
  // The recorded lengths are set again on each pass, so the line comes out the same when the stems
  // have been changed in between; 255 leaves the stem's own length.
  if (GetLeftStemLength() != 255) f->SetStemLength(GetLeftStemLength(), 0, 0);
  if (GetRightStemLength() != 255) l->SetStemLength(GetRightStemLength(), 0, 0);
  f->SetFlag(0);
  l->SetFlag(0);
  CPoint s = f->GetStemPosition(layout), e = l->GetStemPosition(layout);
  const int h = NoteheadHeight();
  MCByteSizedArray<WORD>& stems = (*table)[0];
  const int count = stems.GetSize();
  if (GetMidwayBeam() && (f->IsStemLengthOverride() || l->IsStemLengthOverride())) {
    int u = 0;
    if (GetLocation() == 0 && l->GetStemDirection() == 1) u = h / 2;
    if (GetLocation() == 1 && l->GetStemDirection() == 0) u = -h / 2;
    // Column count - 2 is the last gap, the one that ends at the last stem. A count of 1 gives -1,
    // which ExtendMidwayStems skips.
    e.y += ExtendMidwayStems(l, u, *table, count - 2, h);
  }
  m_pPosition->SetPosition(s, 0, 0);
  m_pPosition->SetPosition(e, 1, 0);
  if (count > 0) {
    stems[0] = (WORD)s.x;
    stems[count - 1] = (WORD)e.x;
  }
  // The user's offsets move the line the stems reach, the end stems too.
  const CPoint sLine = m_pPosition->GetPosition(layout, 1, 0, 0), eLine = m_pPosition->GetPosition(layout, 1, 1, 0);
  if (sLine.y != s.y) f->SetStemEnd(sLine.y);
  if (eLine.y != e.y) l->SetStemEnd(eLine.y);
  ECBase* firstNote = GetFirstNote(members);
  ECBase* lastNote = GetLastNote(members);
  // Index 0 belongs to the first stem, so inner stems start at 1. They must come in list order, as
  // the same index names the column of the segments to their right.
  int i = 1;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* anchor = FindAnchorNote(members.GetNext(pos));
    if (anchor == firstNote || anchor == lastNote) continue;
    DCsvNotate* data = BeamDataOf(anchor);
    if (!data) break;
    data->SetFlag(0);
    const int x = data->GetStemPosition(layout).x;
    int y = YOnLine(sLine, eLine, x);
    if (GetMidwayBeam()) y = ExtendMidwayStems(data, y, *table, i, h);
    data->SetStemEnd(y);
    // Only the low 16 bits of x fit into the word; Draw reads them back as a signed number.
    if (i < count) stems[i] = (WORD)x;
    ++i;
  }
  if (GetMidwayBeam()) ExtendMidwayStems(f, l, *table, h);
  return 1;
}

int DCsvBeam::ExtendMidwayStems(DCsvNotate* member, int y, LevelTable& table, int column, int h) {
  // These match Draw: q is the step between levels, hh a beam's thickness and r both together. For
  // h 8 they are 6, 4 and 10.
  const int q = 3 * h / 4, r = 5 * h / 4, hh = h / 2;
  const int loc = GetLocation();
  const int down = member->GetStemDirection();
  for (int k = 1; k < table.GetSize(); ++k) {
    const MCByteSizedArray<WORD>& row = table[k];
    if (column < 0 || column >= row.GetSize()) continue;
    const WORD w = row[column];
    // The column is the gap to the stem's right, so only a full segment or a left stub touches
    // this stem; a stub of type 4 belongs to the next one.
    const bool segment = (w & 8) || (w & 2);
    if (loc == 0 && !down) {
      if ((w & 0x100) && segment) y += q;
    } else if (loc == 0) {
      if ((w & 0x200) && segment)
        y -= k == 1 ? r : q;
      else if ((w & 0x100) && k == 1)
        y -= hh;
    } else if (!down) {
      if ((w & 0x100) && segment)
        y += k == 1 ? r : q;
      else if ((w & 0x200) && k == 1)
        y += hh;
    } else {
      if ((w & 0x200) && segment) y -= q;
    }
  }
  return y;
}

int DCsvBeam::ExtendMidwayStems(DCsvNotate*, DCsvNotate* last, LevelTable& table, int h) {
  // Only a last stem that comes from the other side than the first needs extending. The result is
  // written with SetStemEnd; the return value is 0 in all cases.
  if (!last || last->GetStemDirection() == GetLocation()) return 0;
  const int y = last->GetStemPosition(0).y;
  const int down = last->GetStemDirection();
  if (table.GetSize() >= 2 && table[1].GetSize() >= 2) {
    const WORD w = table[1][table[1].GetSize() - 2];
    if ((w & 0x100) && down) {
      last->SetStemEnd(y - h / 2);
      return 0;
    }
    if ((w & 0x200) && !down) {
      last->SetStemEnd(y + h / 2);
      return 0;
    }
  }
  // The sums follow the steps of the other overload. With h 8, a is 4 and b is 2: value 128 gives
  // 4, the main beam's thickness, 64 gives 10, 32 gives 16, 16 gives 22 and 8 gives 28, so each
  // further level adds 6.
  const int sign = down ? -1 : 1, a = h / 2, b = h / 4;
  int e;
  switch (last->GetValue()) {
    case 8: e = 5 * a + 4 * b; break;
    case 16: e = 3 * b + 4 * a; break;
    case 32: e = 3 * a + 2 * b; break;
    case 64: e = b + 2 * a; break;
    case 128: e = a; break;
    default: return 0;
  }
  last->SetStemEnd(y + sign * e);
  return 0;
}

// Moves both ends by dy as a user's act: the end stems get length overrides, and a stem whose end
// passes its note is turned over. Inner stems follow at the next Position, which the dirty marks
// call for.
void DCsvBeam::MoveBeam(int dy, unsigned char layout) {
  Members members;
  FindBeamChildren(members, 0);
  if (members.IsEmpty()) return;
  DCsvNotate* f = BeamDataOf(GetFirstNoteOrChord(members));
  DCsvNotate* l = BeamDataOf(GetLastNoteOrChord(members));
  if (!f || !l) return;
  // Both new ends are read before either stem is touched, since turning a stem changes where it
  // stands.
  const CPoint s = f->GetStemPosition(layout) + CPoint(0, dy);
  const CPoint e = l->GetStemPosition(layout) + CPoint(0, dy);
  for (auto [data, end] : {std::pair<DCsvNotate*, CPoint>{f, s}, {l, e}}) {
    data->SetStemLengthOverride(0);
    const int y = data->GetY(0, 0, 0, 0);
    if (y > end.y && data->GetStemDirection() == 0) {
      data->SetStemDirection(1, 1);
      data->SetStemSide(0, 1);
    } else if (y <= end.y && data->GetStemDirection() == 1) {
      data->SetStemDirection(0, 1);
      data->SetStemSide(1, 1);
    }
    data->SetStemEnd(end.y);
    data->SetStemLengthOverride(1);
  }
  SetPositionDirty(1);
  SetFrameDirty(1);
  // With both end stems on the same side, the beam stays midway only if some note lies on the far
  // side of it. End stems on opposite sides make it midway below.
  if (GetMidwayBeam() && f->GetStemDirection() == l->GetStemDirection()) {
    const int y0 = f->GetStemPosition(0).y;
    bool beyond = false;
    for (POSITION pos = members.GetHeadPosition(); pos;) {
      DCsvNotate* data = BeamDataOf(members.GetNext(pos));
      if (!data) return;
      const int y = data->GetY(0, 0, 0, 0);
      if ((f->GetStemDirection() == 0 && y > y0) || (f->GetStemDirection() == 1 && y < y0)) beyond = true;
    }
    SetMidwayBeam(beyond ? 1 : 0, 0);
  } else if (!GetMidwayBeam() && f->GetStemDirection() != l->GetStemDirection()) {
    SetMidwayBeam(1, 0);
  }
}

// Only answers whether the beam's voices reach both staves of a staff of type 1; it changes
// nothing on the beam itself.
int DCsvBeam::EnableCrossStaffMidwayBeam() {
  ECStaff* staff = m_pOwner ? KindCast<ECStaff>(m_pOwner->GetAncestor(55, -1)) : nullptr;
  if (!staff || staff->GetStaffType() != 1) return 0;
  Members members;
  FindBeamChildren(members, 0);
  bool low = false, high = false;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    const int voice = BeamVoiceOf(members.GetNext(pos));
    (voice < 4 ? low : high) = true;
  }
  return low && high ? 1 : 0;
}

namespace {

void BeamClearOverridesBelow(ECBase* e) {
  CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id == 37 || id == 27 || id == 12 || id == 51) {
      if (DCsvNotate* data = BeamDataOf(child)) {
        data->SetStemLengthOverride(0);
        data->SetStemDirectionOverride(0);
        data->SetStemSideOverride(0);
      }
    }
    // The walk goes down to the last level, so notes inside chords lose their overrides along with
    // the chords.
    BeamClearOverridesBelow(child);
  }
}

}  // namespace

void DCsvBeam::ClearChildOverrides() {
  if (m_pOwner) BeamClearOverridesBelow(m_pOwner);
}

// ---------------------------------------------------------------------------
// Drawing, frame, hit tests, offsets

int DCsvBeam::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 128;
  UpdateFrame(FrameDC(dc), layout);
  LevelTable* table = GetLevelTable();
  CPoint s, e;
  if (!table || table->GetSize() == 0 || !GetLine(layout, s, e)) return 128;
  const MCByteSizedArray<WORD>& stems = (*table)[0];
  const int count = stems.GetSize();
  if (count < 1) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SelectFont(dc, GetFontSize());
  MCGdiObj::GetGdiObj().SelectSolidBrush(dc, GetColor(dc));
  const int h = font->GetNoteheadHeight(GetFontSize());
  const int w = font->GetNoteheadWidth(GetFontSize());
  // Levels are one and a half thicknesses apart: for h 8, t is 4 and gap 6, which leaves 2 between
  // two beams.
  const int t = h / 2, gap = t * 3 / 2;
  // The line is the beam's outer edge, away from the notes. Thickness and further levels grow back
  // towards them: downward with stems up, upward with stems down.
  const int dir = GetLocation() == 1 ? 1 : -1;
  const int loc = GetLocation();
  auto segment = [&](int x1, int x2, int shift) {
    // Both ends on whole device pixels.
    POINT ends[2] = {origin + CPoint(x1, YOnLine(s, e, x1) + shift), origin + CPoint(x2, YOnLine(s, e, x2) + shift)};
    ::PfSnapToDevice(dc->m_hAttribDC, ends, 2);
    const POINT p1 = ends[0], p2 = ends[1];
    const POINT outline[5] = {p1, p2, {p2.x, p2.y + dir * t}, {p1.x, p1.y + dir * t}, p1};
    dc->Polygon(outline, 5);
  };
  // The words hold signed 16-bit x values.
  auto stemX = [&](int c) { return (int)(short)stems[c]; };
  // The polygons are gathered in one path and filled once, so they get the brush colour and no pen
  // outline.
  dc->BeginPath();
  segment(stemX(0), stemX(count - 1), 0);
  for (int k = 1; k < table->GetSize(); ++k) {
    const MCByteSizedArray<WORD>& row = (*table)[k];
    for (int c = 0; c + 1 < count && c < row.GetSize(); ++c) {
      const WORD word = row[c];
      const int x1 = stemX(c), x2 = stemX(c + 1);
      int shift = dir * k * gap;
      // A midway segment marked for the side opposite to the beam's normal one is mirrored across
      // the line.
      if (GetMidwayBeam() && (((word & 0x100) && loc == 0) || ((word & 0x200) && loc == 1))) shift = -shift;
      if (word & 8)
        segment(x1, x2, shift);
      else if (word & 2)
        segment(x1, x1 + w, shift);
      else if (word & 4)
        segment(x2 - w, x2, shift);
    }
  }
  dc->EndPath();
  dc->FillPath();
  MCGdiObj::GetGdiObj().DeselectBrush(dc);
  font->DeselectFont(dc);
  return 128;
}

void DCsvBeam::UpdateFrame(CDC*, BYTE layout) {
  LevelTable* table = GetLevelTable();
  // Returning early leaves the frame mark set, so a later call can still work the frame out once
  // the beam is placed.
  if (PositionDirty() || !table || table->GetSize() == 0 || !FrameDirty()) return;
  CPoint s, e;
  if (!GetLine(layout, s, e)) return;
  const int h = NoteheadHeight();
  const int t = h / 2, gap = t * 3 / 2;
  const int n = table->GetSize();
  // With h 8 and 3 rows the depth is 4 * 3 + 6 * 2 = 24, measured from the line towards the notes.
  const int depth = t * n + gap * (n - 1);
  const int toward = GetLocation() == 0 ? -depth : depth;
  const int top = std::max({s.y, e.y, s.y + toward, e.y + toward});
  const int bottom = std::min({s.y, e.y, s.y + toward, e.y + toward});
  int heightOffset = top - m_pPosition->GetPosition(layout, 0, 0, 0).y;
  if (GetMidwayBeam()) {
    const int count = (*table)[0].GetSize();
    int i = 0, j = 0;
    for (int k = 1; k < n; ++k) {
      const MCByteSizedArray<WORD>& row = (*table)[k];
      for (int c = 0; c + 1 < count && c < row.GetSize(); ++c) {
        if (!(row[c] & 0x300)) continue;
        (row[c] & 0x100 ? i : j)++;
        break;
      }
    }
    if ((GetLocation() == 1 && i < j) || (GetLocation() == 0 && j < i)) heightOffset += (i - j) * (t + gap);
  }
  m_frame.SetWidth(e.x - s.x);
  m_frame.SetHeight(top - bottom);
  m_frame.SetWidthOffset(0);
  m_frame.SetHeightOffset(heightOffset);
  SetFrameDirty(0);
}

void DCsvBeam::GetFrame(BYTE layout, CRect* out, int, int point, int piece) {
  if (!out) return;
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0) {
    out->SetRectEmpty();
    return;
  }
  out->left = GetX(layout, 0, point, piece) + m_frame.GetWidthOffset();
  out->right = out->left + m_frame.GetWidth();
  out->top = GetY(layout, 0, point, piece) + m_frame.GetHeightOffset();
  // The top is the greater y, so callers that need an ordinary rectangle must normalise it.
  out->bottom = out->top - m_frame.GetHeight();
}

int DCsvBeam::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) {
  const int r = DCsvBase::HitTest(dc, layout, point, origin, option);
  if (option != 0 || !(r & 1)) return r;
  LevelTable* table = GetLevelTable();
  CPoint s, e;
  if (!table || table->GetSize() == 0 || !GetLine(layout, s, e)) return 2;
  s += origin;
  e += origin;
  const int tolerance = NoteheadHeight() * 3 / 2 * table->GetSize();
  // The frame of a slanted beam has empty corners, so a hit there must also be near the line. With
  // h 8 and 2 rows the limit is 24 / 2 = 12; farther away the answer is 2.
  return PointLineDistance(s, e, point) <= std::max(1, tolerance / 2) ? 1 : 2;
}

int DCsvBeam::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) {
  const int r = DCsvBase::HitTest(dc, layout, target, origin, option);
  if (option != 0 || !(r & 1) || !target) return r;
  LevelTable* table = GetLevelTable();
  CPoint s, e;
  if (!table || table->GetSize() == 0 || !GetLine(layout, s, e)) return 2;
  const CSize halfSize(target->Width() / 2, target->Height() / 2);
  // The line is lengthened by half the target at each end, and its height widens the limit, so a
  // target that only grazes the beam with an edge still counts.
  s += origin - halfSize;
  e += origin + halfSize;
  const int tolerance = NoteheadHeight() * 3 / 2 * table->GetSize() + std::abs(target->bottom - target->top);
  return PointLineDistance(s, e, target->CenterPoint()) <= std::max(1, tolerance / 2) ? 1 : 2;
}

void DCsvBeam::SetOffset(int x, int y, BYTE layout, int point, int piece) {
  if (!m_pPosition) return;
  // A record with id 6 has no room for offsets, so the first vertical move replaces it by one that
  // has, built from the old one. A purely horizontal move leaves the plain record as it is.
  if (m_pPosition->GetPositionID() == 6) {
    if (y == 0) return;
    auto* plain = KindCast<MCPositionBeam>(m_pPosition);
    if (!plain) return;
    SetPositionRecord(new MCPositionBeamAndOffsets(*plain));
  }
  m_pPosition->SetOffset(x, y, layout, point, piece);
  // The stems are re-interpolated under the moved line at the next pass.
  SetPositionDirty(1);
  SetFrameDirty(1);
}

void DCsvBeam::SetOffset(CPoint p, BYTE layout, int point, int piece) { SetOffset(p.x, p.y, layout, point, piece); }

// ---------------------------------------------------------------------------
// The alternative slant procedure

int DCsvBeam::FindBeamSlant(Members& members) {
  // The result is 1 for flat, 2 for rising and 4 for falling. One is added to the last two when a
  // single pitch makes up at least half of more than two notes, so 3 and 5 also occur; BeamAngle
  // tests bit 2 for rising.
  if (Bit(21)) return 1;
  if (Bit(23)) return 2;
  if (Bit(25)) return 4;
  DCsvNotate* f = BeamDataOf(GetFirstNoteOrChord(members));
  DCsvNotate* l = BeamDataOf(GetLastNoteOrChord(members));
  if (!f || !l) return 0;
  const int yF = f->GetY(0, 0, 0, 0), yL = l->GetY(0, 0, 0, 0);
  if (yF == yL) {
    SetDirection(0, 0);
    return 1;
  }
  int result;
  if (yL < yF) {
    SetDirection(2, 0);
    result = 4;
  } else {
    SetDirection(1, 0);
    result = 2;
  }
  int counts[128] = {0};
  int notes = 0, most = 0;
  for (POSITION pos = members.GetHeadPosition(); pos;) {
    ECBase* member = members.GetNext(pos);
    DCsvNotate* data = BeamDataOf(member);
    if (!BeamIsNoteOrChord(member) || !data) continue;
    ++notes;
    most = std::max(most, ++counts[data->GetSpelling().GetMidiPitch() & 0x7F]);
  }
  if (notes > 2 && 2 * most >= notes) result += 1;
  return result;
}

DCsvNotate* DCsvBeam::FindExtremeInterval(int direction, int mode, int yFirst, int yLast, Members& members,
                                          short& distance) {
  distance = 0;
  const int half = NoteheadHeight() / 2;
  // Distances are measured from the first note in mode 2 and from the last otherwise, and the walk
  // starts at that same end. As equal distances replace the earlier find, ties go to the member
  // farthest from the reference.
  const int reference = mode == 2 ? yFirst : yLast;
  const int other = mode == 2 ? yLast : yFirst;
  DCsvNotate* best = nullptr;
  int bestDistance = -1;
  auto visit = [&](DCsvNotate* data) {
    const int y = data->GetY(0, 0, 0, 0);
    const int d = direction == 0 ? y - reference : reference - y;
    const int units = d > 0 ? BeamHalfUnits(d, half) : 0;
    if (units >= bestDistance) {
      bestDistance = units;
      best = data;
    }
  };
  if (mode == 2) {
    for (POSITION pos = members.GetHeadPosition(); pos;)
      if (DCsvNotate* d = BeamDataOf(members.GetNext(pos))) visit(d);
  } else {
    for (POSITION pos = members.GetTailPosition(); pos;)
      if (DCsvNotate* d = BeamDataOf(members.GetPrev(pos))) visit(d);
  }
  if (!best) return nullptr;
  const int y = best->GetY(0, 0, 0, 0);
  // The note found counts only if it also goes past the other end note; otherwise the caller gets
  // null and a distance of 0.
  const bool beyond = direction == 0 ? y > other : y < other;
  if (!beyond) return nullptr;
  distance = (short)bestDistance;
  return best;
}

int DCsvBeam::AdjustForSecondary(int value) {
  switch (value) {
    case 8: return 5;
    case 16: return 4;
    case 32: return 3;
    case 64: return 2;
    default: return 0;
  }
}

int DCsvBeam::UseDistanceFromMiddleLine(DCsvNotate* note, DCsvClef* clef) {
  if (!note || !clef) return 0;
  MCPitch middle;
  middle.SetPitch(clef->GetMiddleLineMidiPitch(), 0, 1);
  MCPitchUtils utils;
  const int d = utils.OrderedDiatonic(middle, note->GetSpelling());
  // The test turns round with the stem, so a difference of 0 answers yes for a stem pointing down
  // and no for one pointing up.
  return note->GetStemDirection() ? d >= 0 : d < 0;
}

void DCsvBeam::AdjustStems(DCsvNotate* a, DCsvNotate* b, DCsvNotate* interval, int, int distance, int shortest,
                           int middle) {
  if (!a || !b) return;
  const int half = NoteheadHeight() / 2;
  const int value = std::min(shortest, interval ? (int)interval->GetValue() : shortest);
  // The shortest stem allowed grows with the number of beams: a value of 64 gives 4 + 2 = 6. It is
  // applied after the cue or grace scaling, so small notes keep it in full.
  const int floor = 4 + AdjustForSecondary(value);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int percent = IsCue() ? font->GetCuePercent() : IsGrace() ? font->GetGracePercent() : 100;
  for (DCsvNotate* n : {a, b}) {
    int length = BeamHalfUnits(n->GetY(0, 0, 0, 0) - middle, half);
    // Only an end note that is itself the extreme gains the distance; an extreme inside the beam
    // acts through its value alone.
    if (n == interval) length += distance;
    length = length * percent / 100;
    BeamSetLength(n, std::max(length, floor), 0);
  }
}

void DCsvBeam::BeamAngle(ECStaff*, Members& members) {
  DCsvNotate* f = BeamDataOf(GetFirstNoteOrChord(members));
  DCsvNotate* l = BeamDataOf(GetLastNoteOrChord(members));
  if (!f || !l || f->IsStemLengthOverride() || l->IsStemLengthOverride()) return;
  const int shortestBeams = NumberOfBeamGroups(members);
  if (shortestBeams >= 3) {
    for (POSITION pos = members.GetHeadPosition(); pos;) {
      DCsvNotate* data = BeamDataOf(members.GetNext(pos));
      if (!data) return;
      const int own = NumberOfBeams(data->GetValue());
      // This comes to shortestBeams minus the member's own beams: with 4 beams at most, a member
      // with 2 gains 2 and one with 4 gains nothing.
      BeamSetLength(data, data->GetStemLength(0) + (shortestBeams - 2) - (own - 2), 0);
    }
  }
  const int h = NoteheadHeight();
  if (GetMidwayBeam()) {
    // Both ends aim at one fixed height, seven notehead heights below the origin. Voices below 4
    // hang their stems down to it, the others point up.
    const int target = -7 * h;
    for (auto [element, data] :
         {std::pair<ECBase*, DCsvNotate*>{GetFirstNoteOrChord(members), f}, {GetLastNoteOrChord(members), l}}) {
      const int down = BeamVoiceOf(element) < 4 ? 1 : 0;
      data->SetStemDirection(down, 0);
      data->SetStemSide(down ? 0 : 1, 0);
      int length = BeamHalfUnits(data->GetY(0, 0, 0, 0) - target, h / 2);
      if (Bit(22) && data == l) length -= 1;
      BeamSetLength(data, length, 0);
    }
  } else {
    const int slant = FindBeamSlant(members);
    const int direction = f->GetStemDirection();
    short distance = 0;
    DCsvNotate* interval =
        FindExtremeInterval(direction, slant & 2 ? 2 : 1, f->GetY(0, 0, 0, 0), l->GetY(0, 0, 0, 0), members, distance);
    // The shift turns the beam count back into a value: 2 beams give 256 >> 2 = 64. The limit of 8
    // keeps the result at 1 or more.
    AdjustStems(f, l, interval, slant, distance, 256 >> std::min(shortestBeams, 8), -2 * h);
  }
  SetEndStemLengths((BYTE)f->GetStemLength(0), (BYTE)l->GetStemLength(0));
}
