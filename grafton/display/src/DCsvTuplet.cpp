/*
 * Lays out and draws a tuplet's bracket and number, and converts tick values between the tuplet's
 * own scale and real time in the measure. Position gathers the children, and PositionGroup derives
 * the bracket's two ends and the number's x from their stems, heads and tick starts. Storing these
 * marks the frame dirty, after which UpdateFrame rebuilds the digits and their size for Draw and
 * the hit tests. The tick side rests on m_tickStart, m_base and m_borrowedBase, which are stored
 * in the archive; for versions up to 2 the start is recomputed after loading.
 */
#include <algorithm>

#include <cstdlib>

#include "grafton/DCsvChord.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DrawLine.h"
#include "grafton/MCGeometry.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPitchUtils.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

namespace {

// The constructors and operator= loop from the first of these bits to the last, so the numbers
// must stay consecutive and a new flag must fall inside that range.
const int kTupletBelow = 20, kTupletNumberInGap = 21, kTupletNoBracket = 22, kTupletFigure = 23,
          kTupletLocationOverride = 24;

// Doublings of a borrowed beat count before a divisor that never divides it
// is given up; 2^16 is past any meter a document can hold.
const int kMaxDoublings = 16;

// The tuplet measure parent's time, or null.
ECBase* TupletMeasure(ECBase* owner) {
  if (!owner) return nullptr;
  // Looks at direct parents only and returns the measure itself; callers read the time from it.
  for (POSITION pos = owner->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = owner->GetParents().GetNext(pos);
    if (parent->GetEventId() == 32) return parent;
  }
  return nullptr;
}

// Sets result to beats / group entries of group over the unit.
void SetBorrowed(ECMeter* result, int beats, int group, int unit) {
  // Group and unit are stored as bytes, hence the limit of 255. On any refusal the result keeps
  // its former meter.
  if (!result || group <= 0 || unit <= 0 || unit > 255 || group > 255) return;
  CByteArray numerators, denominators;
  // Integer division drops a remainder: 12 beats in groups of 3 give 3+3+3+3, while 7 beats give
  // only 3+3. Fewer beats than one group give no entry, and the result is left alone.
  for (int n = beats / group; n > 0; --n) numerators.Add((BYTE)group);
  if (numerators.GetSize() == 0) return;
  denominators.Add((BYTE)unit);
  result->SetMeter(numerators, denominators, 1);
}

}  // namespace

DCsvTuplet::DCsvTuplet() {
  SetPositionRecord(new MCPosition);
  for (int bit = kTupletBelow; bit <= kTupletLocationOverride; ++bit) SetBit(bit, 0);
  // The other flags start at 0, so a new tuplet has its bracket above the notes with the number in
  // a gap.
  SetBit(kTupletNumberInGap, 1);
}

DCsvTuplet::DCsvTuplet(const DCsvTuplet& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  for (int bit = kTupletBelow; bit <= kTupletLocationOverride; ++bit) SetBit(bit, other.Bit(bit));
  m_base = other.m_base;
  m_borrowedBase = other.m_borrowedBase;
  m_numberWidth = other.m_numberWidth;
  m_numberHeight = other.m_numberHeight;
}

DCsvTuplet::~DCsvTuplet() = default;

DCsvTuplet& DCsvTuplet::operator=(const DCsvTuplet& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  for (int bit = kTupletBelow; bit <= kTupletLocationOverride; ++bit) SetBit(bit, other.Bit(bit));
  m_base = other.m_base;
  m_borrowedBase = other.m_borrowedBase;
  m_numberWidth = other.m_numberWidth;
  m_numberHeight = other.m_numberHeight;
  // Bracket points belong to the source's layout and are not taken over, so this object must be
  // positioned again before it is drawn.
  m_left = m_right = CPoint(0, 0);
  m_numberX = 0;
  return *this;
}

DCBase* DCsvTuplet::Copy(CObject* other) {
  if (DCsvTuplet* source = dynamic_cast<DCsvTuplet*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvTuplet::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_base << m_borrowedBase << m_tickStart;
    return;
  }
  ar >> m_base >> m_borrowedBase;
  const int version = ECPerformance::GetActiveVersion();
  if (version <= 2) {
    // A word and two bytes stood where the start is now; it is computed
    // after loading.
    WORD skipped;
    BYTE a, b;
    // These four bytes must be read even though they are dropped, or everything after them in the
    // archive would be read out of step.
    ar >> skipped >> a >> b;
    // Marking the side as overridden keeps CalculateBracketLocation from replacing it.
    if (version == 0) SetBit(kTupletLocationOverride, 1);
  } else {
    ar >> m_tickStart;
  }
}

// Runs after loading because it needs the owner, its measure and both times, and only for archives
// in which Serialize found no start.
void DCsvTuplet::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() > 2) return;
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  ECBase* measure = TupletMeasure(m_pOwner);
  if (!tuplet || !measure || !m_pOwner->GetTime() || !measure->GetTime() || tuplet->GetNormal() == 0) return;
  const long long offset = (long long)m_pOwner->GetTime()->GetTicks(256) - measure->GetTime()->GetTicks(256);
  // Scales the real offset up to the tuplet's own ticks: 256 ticks into the measure in a 3:2
  // tuplet becomes 256 * 3 / 2 = 384. The products are 64-bit, and the result is clamped to what
  // m_tickStart can hold.
  const long long start = offset * tuplet->GetIrregular() / tuplet->GetNormal();
  m_tickStart = (unsigned short)std::clamp<long long>(start, 0, 65535);
}

// A nonzero argument gives the stored start in the tuplet's own ticks; zero computes the real
// distance from the start of the measure, or 0 when a time is missing.
unsigned short DCsvTuplet::GetTickStart(int which) {
  if (which) return m_tickStart;
  ECBase* measure = TupletMeasure(m_pOwner);
  if (!measure) return 0;
  MCTime* own = m_pOwner->GetTime();
  MCTime* at = measure->GetTime();
  if (!own || !at) return 0;
  return (unsigned short)(own->GetTicks(256) - at->GetTicks(256));
}

// Zero asks for the real length, nonzero for the length in the tuplet's own ticks. With a normal
// count of 2, units of 128 ticks, a base of 256 and a borrowed base of 384, these are 256 and 384.
// A zero base gives 0 instead of a division by zero.
unsigned short DCsvTuplet::GetTickDuration(int which) {
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  if (!tuplet) return 0;
  const unsigned d = (unsigned)tuplet->GetNormal() * GetUnitTickDuration(tuplet);
  if (!which) return (unsigned short)d;
  return m_base ? (unsigned short)(d * m_borrowedBase / m_base) : 0;
}

namespace {

// (ticks - start) x base / borrowed + offset, held to an unsigned short.
unsigned short NormalizedTicks(unsigned short ticks, unsigned short start, unsigned short base, unsigned short borrowed,
                               unsigned short offset) {
  if (borrowed == 0) return 0;
  // For ticks 512, start 384, base 256, borrowed 384 and offset 256, this is 128 * 256 / 384 = 85,
  // plus 256, so 341. Ticks before the start give a negative distance, hence the signed 64-bit
  // type and the clamp.
  const long long real = ((long long)ticks - start) * base / borrowed + offset;
  return (unsigned short)std::clamp<long long>(real, 0, 65535);
}

}  // namespace

unsigned short DCsvTuplet::NormalizeTickStart(unsigned short ticks) {
  return NormalizedTicks(ticks, m_tickStart, m_base, m_borrowedBase, GetTickStart(0));
}

unsigned short DCsvTuplet::GetNormalizedTickStart(DCsvNotate* item) {
  if (!item) return 0;
  // Uses the item's own pair of bases, where NormalizeTickStart uses the tuplet's.
  return NormalizedTicks(item->GetTickStart(1), m_tickStart, item->GetBase(0), item->GetBase(1), GetTickStart(0));
}

void DCsvTuplet::TupletMultiplier(ECTuplet* tuplet, unsigned short& v) {
  if (!tuplet) return;
  const int irregular = tuplet->GetIrregular(), normal = tuplet->GetNormal();
  // A zero count never ends the doubling below.
  if (irregular == 0 || normal == 0) return;
  // Halves v for each doubling of normal that stays below irregular: 7 against 2 turns 256 into
  // 128. The next loop does the reverse for a large normal, and at most one of the two runs. An
  // exact double such as 6 against 3 changes nothing, as the test is strict.
  for (int n = normal; 2 * n < irregular; n *= 2) v = (unsigned short)(v / 2);
  for (int i = irregular; 2 * i < normal; i *= 2) v = (unsigned short)(v * 2);
}

void DCsvTuplet::GetBorrowedMeter(ECMeter* meter, ECMeter* result, int a, int b, int c, int g) {
  if (!meter || !result || c == 0 || g == 0 || meter->GetDenominator() == 0) return;
  int k = 1;
  long long doubled = b;
  // Doubles b until c divides it, counting the factor in k: b 3 and c 4 end with k 4 and q 3. With
  // c 3 and b 1 this never happens, so the loop gives up and the result stays unchanged.
  for (int doublings = 0; doubled % c != 0; ++doublings) {
    if (doublings == kMaxDoublings) return;
    k *= 2;
    doubled *= 2;
  }
  const int q = (int)(doubled / c);
  if (q == 0) return;
  const int perBeat = 1024 / meter->GetDenominator();
  int beats, unit;
  // In the default case, a meter with numerator 4 and denominator 4, a 256, b 384 and c 128 gives
  // q 3 and k 1, so 12 beats over unit 8. Types 3 and 5 leave the beats undivided by k and
  // multiply the unit by it instead.
  switch (meter->GetMeterType()) {
    case 3:
      beats = q * meter->GetStressPulsesPerMeasure();
      unit = 1024 / c * k;
      break;
    case 5:
      beats = meter->GetNumerator() * q;
      unit = 1024 / c * (a / perBeat) * k;
      break;
    default: beats = meter->GetNumerator() * q / k; unit = 1024 / c * (a / perBeat);
  }
  // A g of -1 asks for groups of q; in the example above that makes four groups of 3.
  SetBorrowed(result, beats, g == -1 ? q : g, unit);
}

void DCsvTuplet::GetBorrowedMeter(ECMeter* meter, ECMeter* result) {
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  if (!meter || !result || !tuplet) return;
  const int b0 = m_base, d = GetTickDuration(1), n = tuplet->GetNormal(), i = tuplet->GetIrregular();
  // Each of these values is a divisor below, or leads to one, so a zero leaves the result as it
  // was.
  if (n == 0 || b0 == 0 || d == 0) return;
  const int u = d / n;
  if (u == 0 || i == 0) return;
  int beats, unit;
  switch (meter->GetMeterType()) {
    case 3:
      beats = i * meter->GetStressPulsesPerMeasure();
      unit = 1024 / u;
      break;
    case 5:
      beats = meter->GetNumerator() * i;
      unit = d / b0 * (1024 / u);
      break;
    // With numerator 4, i 3, n 2 and both b0 and d at 256, u is 128, giving 12 beats over unit 8
    // in groups of 3.
    default: beats = meter->GetNumerator() * i * b0 / d; unit = 1024 / u;
  }
  SetBorrowed(result, beats, i, unit);
}

// The setters go through here so that the next UpdateFrame does not return early and the number is
// rebuilt with the new settings.
void DCsvTuplet::MarkChanged() {
  SetDirty(1);
  SetFrameDirty(1);
}

void DCsvTuplet::SetTupletLocation(int below, int override) {
  SetBit(kTupletBelow, below);
  SetBit(kTupletLocationOverride, override);
  MarkChanged();
}

void DCsvTuplet::SetNumberLocation(int inGap) {
  SetBit(kTupletNumberInGap, inGap);
  MarkChanged();
}

void DCsvTuplet::SetBracket(int none, int) {
  SetBit(kTupletNoBracket, none);
  MarkChanged();
}

void DCsvTuplet::SetFigure(int ratio) {
  SetBit(kTupletFigure, ratio);
  MarkChanged();
}

void DCsvTuplet::SetBracketPoints(CPoint left, CPoint right, int numberX) {
  m_left = left;
  m_right = right;
  m_numberX = numberX;
  MarkChanged();
}

// For 3 against 2, a zero figure gives the digit 3 alone, and a nonzero one gives 3, glyph 171 and
// 2.
void DCsvTuplet::ParseTupletNumber(int irregular, int normal, CString& text, int figure) {
  NumberToMusicDigitString(irregular, text);
  if (!figure) return;
  CString second;
  NumberToMusicDigitString(normal, second);
  text += (char)171;
  text += second;
}

// ---------------------------------------------------------------------------
// Placement

namespace {

DCsvNotate* TupletItemData(ECBase* e) { return e ? dynamic_cast<DCsvNotate*>(e->GetData(2, 0)) : nullptr; }

bool TupletIsNoteOrChord(ECBase* e) { return e && (e->GetEventId() == 37 || e->GetEventId() == 12); }

// A chord's outer note on a side (0 above, 1 below), or the item itself.
DCsvNotate* TupletHeadOn(ECBase* e, DCsvNotate* data, int side) {
  // For a chord the result may be null, so callers check it before use.
  if (e && e->GetEventId() == 12) {
    auto* chord = dynamic_cast<DCsvChord*>(data);
    DCsvNote* n = chord ? (side ? chord->GetBottomNote(1) : chord->GetTopNote(1)) : nullptr;
    return n;
  }
  return data;
}

}  // namespace

CPoint DCsvTuplet::GetLeft(BYTE layout) {
  // The same offset is added to both ends, so moving the tuplet shifts the bracket without
  // changing its slope.
  return m_left + (m_pPosition ? m_pPosition->GetOffset(layout, 0, 0) : CPoint(0, 0));
}

CPoint DCsvTuplet::GetRight(BYTE layout) {
  return m_right + (m_pPosition ? m_pPosition->GetOffset(layout, 0, 0) : CPoint(0, 0));
}

int DCsvTuplet::LineY(int x) const {
  // A bracket of no width counts as flat, which avoids a division by zero. From (0, 10) to (100,
  // 30), x 50 gives 20.
  const double slope = m_right.x == m_left.x ? 0.0 : (double)(m_right.y - m_left.y) / (m_right.x - m_left.x);
  return m_left.y + (int)((x - m_left.x) * slope + 0.5);
}

// Returns 0 when the stems all point up or there are no notes, 1 when all point down, and 2 when
// they are mixed. A note without display data ends the search with 0.
int DCsvTuplet::GetStemDirection(ItemList& items) {
  int up = 0, down = 0;
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    ECBase* e = items.GetNext(pos);
    if (!TupletIsNoteOrChord(e)) continue;
    DCsvNotate* data = TupletItemData(e);
    if (!data) return 0;
    (data->GetStemDirection() ? down : up) = 1;
  }
  return up && down ? 2 : down ? 1 : 0;
}

int DCsvTuplet::GetXPosition(ECBase*, ECBase* element, DCsvNotate* data, BYTE layout) {
  if (!data) return 0;
  if (element && element->GetEventId() == 12)
    if (auto* chord = dynamic_cast<DCsvChord*>(data)) return chord->GetNoteX(layout);
  return data->GetX(layout, 1, 0, 0);
}

int DCsvTuplet::GetYPosition(ECBase* item, DCsvNotate* data, BYTE layout, int side) {
  if (!data) return 0;
  if (TupletIsNoteOrChord(item)) {
    // Stem direction and side share one coding, 0 for up and above, 1 for down and below. Equality
    // therefore means the stem reaches toward the bracket, and its tip is the point to clear;
    // otherwise the outer head is.
    if (data->GetStemDirection() == side) return data->GetStemPosition(layout).y;
    DCsvNotate* head = TupletHeadOn(item, data, side);
    return head ? head->GetY(layout, 1, 0, 0) : data->GetY(layout, 1, 0, 0);
  }
  return data->GetY(layout, 1, 0, 0);
}

void DCsvTuplet::CalculateBracketLocation(ECBase* first, DCsvMeasure* measure) {
  if (!first || !measure) return;
  // Even voices put the bracket above and odd ones below, and an item without a voice track counts
  // as 15, so below. When the measure holds a single voice in that half, the flag keeps its
  // present value.
  const int voice = first->GetVoiceTrack() ? first->GetVoice() : 15;
  if (measure->IsSingleVoice(voice > 3)) return;
  if (!IsTupletLocationOverride()) SetBit(kTupletBelow, voice % 2);
}

int DCsvTuplet::CalculateNumberPosition(ItemList& items, int xl, int xr, BYTE layout, int w) {
  if (items.GetCount() < 3) return xl + (xr - xl) / 2;
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  int i = tuplet ? tuplet->GetIrregular() : 0, n = tuplet ? tuplet->GetNormal() : 0;
  int u = tuplet ? GetUnitTickDuration(tuplet) : 128;
  int t = i;
  // A count of 0 (a damaged document) would never end these.
  if (i > 0 && n > 0) {
    // Brings the two counts within a factor of two, adjusting the unit to match: 6 against 2 with
    // a unit of 128 becomes 6 against 4 with a unit of 64.
    while (i >= 2 * n) {
      n *= 2;
      u /= 2;
    }
    while (n >= 2 * t) {
      t *= 2;
      u *= 2;
    }
  }
  // m is the tick where the middle item starts. Three units of 128 give 128, the start of the
  // second. Four give 192, halfway between the second at 128 and the third at 256, so no item
  // matches and the number falls between two.
  const int m = m_tickStart + (t % 2 ? u * (t - 1) / 2 : u * t / 2 - u / 2);
  ECBase* previous = nullptr;
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    ECBase* e = items.GetNext(pos);
    DCsvNotate* data = TupletItemData(e);
    if (!data) continue;
    // Read in the tuplet's own ticks, the scale m_tickStart uses, so the two can be compared.
    const int start = data->GetTickStart(1);
    if (start < m) {
      previous = e;
      continue;
    }
    const int x = GetXPosition(e, e, data, layout);
    if (start == m) return x + w / 2;
    if (!previous) return 0;
    // No item starts at the middle, so the number goes halfway between the items on either side of
    // it.
    return (GetXPosition(previous, previous, TupletItemData(previous), layout) + x) / 2 + w / 2;
  }
  if (items.GetCount() < 2) return 0;
  // Reached when every item with data starts before the middle; the number then goes between the
  // last two.
  ECBase* last = items.GetTail();
  POSITION before = items.GetTailPosition();
  items.GetPrev(before);
  ECBase* beforeLast = before ? items.GetAt(before) : nullptr;
  DCsvNotate* a = TupletItemData(beforeLast);
  DCsvNotate* b = TupletItemData(last);
  if (!a || !b) return 0;
  return (GetXPosition(beforeLast, beforeLast, a, layout) + GetXPosition(last, last, b, layout)) / 2 + w / 2;
}

int DCsvTuplet::Position(ECBase*, ECStaff*, ECMeasure* measure, ECBase*, BYTE layout) {
  SetPosition(0, 0, 0, 0);
  if (!m_pOwner) return 0;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  // An empty tuplet counts as positioned. The test also guarantees PositionGroup a list that is
  // not empty, as it takes the head and tail without checking.
  if (!children || children->IsEmpty()) return 1;
  ECBase* m = measure && measure->GetEventId() == 32 ? measure : m_pOwner->GetAncestor(32, -1);
  auto* measureData = m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
  if (!measureData) return 0;
  ItemList items;
  items.AddTail(children);
  PositionGroup(layout, items, measureData);
  return 1;
}

void DCsvTuplet::PositionGroup(BYTE layout, ItemList& items, DCsvMeasure* measure) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int s3 = font->GetNoteheadHeight(3), w3 = font->GetNoteheadWidth(3);
  ECBase* first = items.GetHead();
  ECBase* last = items.GetTail();
  int xl = GetXPosition(first, first, TupletItemData(first), layout);
  // The left end starts at the first item's x, the right end one notehead width beyond the last
  // item's x.
  int xr = GetXPosition(last, last, TupletItemData(last), layout) + w3;
  const int dir = GetStemDirection(items);
  // May change the side, so it has to run before GetTupletLocation is read below.
  CalculateBracketLocation(first, measure);
  const int numberX = CalculateNumberPosition(items, xl, xr, layout, w3);
  ECBase* F = nullptr;
  ECBase* L = nullptr;
  // F and L are the outermost notes or chords, and the bracket's heights come from them. The x
  // values still come from the first and last items of whatever kind.
  for (POSITION pos = items.GetHeadPosition(); pos && !F;) {
    ECBase* e = items.GetNext(pos);
    if (TupletIsNoteOrChord(e)) F = e;
  }
  for (POSITION pos = items.GetTailPosition(); pos && !L;) {
    ECBase* e = items.GetPrev(pos);
    if (TupletIsNoteOrChord(e)) L = e;
  }
  const int below = GetTupletLocation();
  // y grows upward, so away points from the notes toward the bracket.
  const int away = below ? -1 : 1;
  int yl, yr;
  if (!F || !L) {
    DCsvNotate* a = TupletItemData(first);
    DCsvNotate* b = TupletItemData(last);
    // Without a note or chord there is no stem or head to clear, so the bracket stands four
    // noteheads from the items.
    yl = (a ? a->GetY(layout, 1, 0, 0) : 0) + away * 4 * s3;
    yr = (b ? b->GetY(layout, 1, 0, 0) : 0) + away * 4 * s3;
  } else {
    DCsvNotate* f = TupletItemData(F);
    DCsvNotate* l = TupletItemData(L);
    if (!f || !l) return;
    const int side = below;
    if (dir == 2) {
      yl = GetYPosition(F, f, layout, side);
      yr = GetYPosition(L, l, layout, side);
      const bool firstNotAbove = f->GetY(layout, 1, 0, 0) <= l->GetY(layout, 1, 0, 0);
      // The end whose item lies farther toward the bracket takes the outermost of the two heights,
      // and the other keeps its own. Above the notes, with items at 10 and 30, yl 40 and yr 35,
      // the right end rises to 40.
      const int end = side ? std::min(yl, yr) : std::max(yl, yr);
      if (side ? !firstNotAbove : firstNotAbove)
        yr = end;
      else
        yl = end;
    } else if (dir == side) {
      // Stems pointing to the bracket's side: from tip to tip.
      yl = f->GetStemPosition(layout).y;
      yr = l->GetStemPosition(layout).y;
    } else {
      // Stems away from it: from head to head, the line moved to clear the
      // outermost item.
      DCsvNotate* fh = TupletHeadOn(F, f, side);
      DCsvNotate* lh = TupletHeadOn(L, l, side);
      yl = fh ? fh->GetY(layout, 1, 0, 0) : f->GetY(layout, 1, 0, 0);
      yr = lh ? lh->GetY(layout, 1, 0, 0) : l->GetY(layout, 1, 0, 0);
      MCPitchUtils utils;
      ECBase* extreme = utils.GetExtreme(items, 1, side, 0);
      DCsvNotate* e = TupletItemData(extreme);
      if (!e) return;
      DCsvNotate* eh = TupletHeadOn(extreme, e, side);
      if (!eh) return;
      const int ex = GetXPosition(extreme, extreme, e, layout);
      const double slope = xr == xl ? 0.0 : (double)(yr - yl) / (xr - xl);
      // The height of the line between the two heads at the x of the outermost item.
      const int lineY = yl + (int)((ex - xl) * slope + 0.5);
      const int c = side ? lineY - eh->GetY(layout, 1, 0, 0) : eh->GetY(layout, 1, 0, 0) - lineY;
      // Moves both ends equally, so the slope stays and the line passes through the outermost
      // head. Above the notes, a line at 20 and a head at 35 raise both ends by 15.
      yl += away * c;
      yr += away * c;
    }
    // Adds two noteheads of clearance, for groups that contain notes or chords only.
    yl += away * 2 * s3;
    yr += away * 2 * s3;
  }
  SetBracketPoints(CPoint(xl, yl), CPoint(xr, yr), numberX);
}

// ---------------------------------------------------------------------------
// Frame, drawing and hits

void DCsvTuplet::UpdateFrame(CDC* dc, BYTE layout) {
  if (!FrameDirty()) return;
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  if (!tuplet) return;
  // Rebuilt whole at every update: the digits are appended, and an update
  // of the frame alone would repeat them.
  m_number.Empty();
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  ParseTupletNumber(tuplet->GetIrregular(), tuplet->GetNormal(), m_number, GetFigure());
  if (!m_number.IsEmpty()) m_numberHeight = (short)font->GetMusicMetrics((BYTE)m_number[0], 3).GetHeight();
  // Measuring needs a device context; without one the previous width stays in use.
  if (dc) m_numberWidth = (short)dc->GetTextExtent(m_number, m_number.GetLength()).cx;
  const int s3 = font->GetNoteheadHeight(3), w3 = font->GetNoteheadWidth(3);
  const CPoint L = GetLeft(layout), R = GetRight(layout);
  // GetBracket reports the flag for no bracket, so this branch frames the number alone.
  if (GetBracket()) {
    m_frame.SetHeight(m_numberHeight);
    m_frame.SetWidth(m_numberWidth);
    m_frame.SetWidthOffset(m_numberX - m_numberWidth / 2);
    m_frame.SetHeightOffset(LineY(m_numberX - m_numberWidth / 2) + m_numberHeight / 2);
  } else {
    m_frame.SetHeight(std::abs(L.y - R.y) + s3 + m_numberHeight);
    m_frame.SetWidth(R.x + w3 / 2 - L.x);
    // The offset is the frame's top edge: below the notes the hooks rise one notehead height above
    // the line, and above the notes the number is allowed for instead.
    m_frame.SetHeightOffset(std::max(L.y, R.y) + (GetTupletLocation() ? s3 : m_numberHeight));
    m_frame.SetWidthOffset(L.x - w3 / 4);
  }
  SetFrameDirty(0);
}

int DCsvTuplet::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow() || !dc) return 1;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc, GetFontSize());
  // Must come before m_number and its sizes are used, since it is what rebuilds them.
  UpdateFrame(FrameDC(dc), layout);
  const int s3 = font->GetNoteheadHeight(3), w3 = font->GetNoteheadWidth(3);
  CPoint L = GetLeft(layout) + origin, R = GetRight(layout) + origin;
  // Keeps the right end within a signed 16-bit coordinate.
  R.x = std::min(R.x, 32767);
  const int h = GetTupletLocation() ? -1 : 1;
  const int width = font->GetBarlineWidth(3);
  // The line's y at an x of the drawn bracket.
  auto lineAt = [&](int x) {
    // Works from the shifted ends L and R, whereas LineY uses the stored ones without offset or
    // origin.
    const double slope = R.x == L.x ? 0.0 : (double)(R.y - L.y) / (R.x - L.x);
    return L.y + (int)((x - L.x) * slope + 0.5);
  };
  DrawLine line;
  if (!GetBracket()) {
    // The hooks point back toward the notes: down when the bracket is above, up when it is below.
    line.Draw(dc, L, CPoint(L.x, L.y - s3 * h), width, color, 1, 0);
    if (GetNumberLocation()) {
      // The gap is half a notehead wider than the number on each side: numberX 100, number width
      // 20 and w3 12 leave it open from 84 to 116.
      const int xa = origin.x + m_numberX - m_numberWidth / 2 - w3 / 2;
      const int xb = origin.x + m_numberX + m_numberWidth / 2 + w3 / 2;
      line.Draw(dc, L, CPoint(xa, lineAt(xa)), width, color, 1, 0);
      line.Draw(dc, CPoint(xb, lineAt(xb)), R, width, color, 1, 0);
    } else {
      line.Draw(dc, L, R, width, color, 1, 0);
    }
    line.Draw(dc, R, CPoint(R.x, R.y - s3 * h), width, color, 1, 0);
  }
  // The digits stand on their baseline: centred on the line in its gap or
  // without a bracket, else beside it on the side away from the notes.
  const int x = origin.x + m_numberX - m_numberWidth / 2;
  int y;
  // With the line at 100 and digits 30 high, a centred number has its baseline at 85. Beside the
  // line it is 115 above, or 55 below, which leaves 15 clear either way.
  if (GetNumberLocation() || GetBracket())
    y = lineAt(x) - m_numberHeight / 2;
  else
    y = lineAt(x) + (h > 0 ? m_numberHeight / 2 : -(m_numberHeight * 3) / 2);
  dc->TextOut(x, y, m_number, m_number.GetLength());
  font->DeselectFont(dc);
  return 1;
}

int DCsvTuplet::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  // The font handle, text alignment and shared font settings are all changed below, so they are
  // saved first and every later return calls restore.
  CFont* before = dc->GetCurrentFont();
  const HGDIOBJ beforeHandle = before ? before->m_hObject : nullptr;
  const UINT beforeAlign = dc->GetTextAlign();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForSmallFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  m_number.Empty();
  auto restore = [&]() {
    font->DeselectFont(dc);
    font->RestoreLogFont(lf, nm);
    if (beforeHandle) ::SelectObject(dc->m_hDC, beforeHandle);
    dc->SetTextAlign(beforeAlign);
  };
  auto* tuplet = dynamic_cast<ECTuplet*>(m_pOwner);
  if (!tuplet) {
    restore();
    return 256;
  }
  ParseTupletNumber(tuplet->GetIrregular(), tuplet->GetNormal(), m_number, GetFigure());
  const int s3 = font->GetNoteheadHeight(3), w3 = font->GetNoteheadWidth(3);
  const int width = rect->right - rect->left;
  m_frame.SetHeight(s3);
  m_frame.SetWidth(width - 2 * w3);
  m_numberHeight = (short)font->GetMusicExtent(dc, (BYTE)m_number[0]).GetHeight();
  m_numberWidth = (short)dc->GetTextExtent(m_number, m_number.GetLength()).cx;
  const int ym = rect->top + (rect->bottom - rect->top) / 2;
  // The bracket from one notehead in from the left to one in from the right,
  // the number halfway.
  SetBracketPoints(CPoint(rect->left + w3, ym), CPoint(rect->right - w3, ym), rect->left + width / 2);
  if (m_pPosition) m_pPosition->SetPosition(0, 0, 0, 0);
  // SetBracketPoints has just marked the frame dirty. Clearing the flag makes Draw keep the digits
  // and sizes measured here for the rectangle instead of replacing them in UpdateFrame.
  SetFrameDirty(0);
  SetAssembleDirty(1);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  restore();
  return 1;
}

namespace {

// 1 when the query meets the box (a point inside it), else 2 with the sides
// on which the box lies wholly outside the query. Both normalised first.
int TupletBoxHit(CRect box, CRect query, bool point) {
  // The hit tests build their box with top greater than bottom because y grows upward, and the
  // comparisons below need the edges in order.
  box.NormalizeRect();
  query.NormalizeRect();
  const bool hit =
      point
          ? (query.left >= box.left && query.left < box.right && query.top >= box.top && query.top < box.bottom)
          : (query.left <= box.right && query.right >= box.left && query.top <= box.bottom && query.bottom >= box.top);
  if (hit) return 1;
  int result = 2;
  // 16 means the box ends left of the query and 32 that it begins right of it; 4 and 8 do the same
  // for y. A box from 0 to 10 and a query from 20 to 30 at the same height give 18. A point
  // exactly on the right edge gives plain 2.
  if (box.right < query.left) result |= 16;
  if (query.right < box.left) result |= 32;
  if (query.bottom < box.top) result |= 4;
  if (box.bottom < query.top) result |= 8;
  return result;
}

}  // namespace

int DCsvTuplet::HitTest(CDC*, BYTE, CPoint point, CPoint origin, int) {
  if (IsHiddenNow()) return 2;
  // 64 reports that the layout is not current, so no hit can be decided yet.
  if (PositionDirty() || FrameDirty()) return 64;
  const int left = m_numberX - m_numberWidth / 2, top = LineY(left) + m_numberHeight / 2;
  CRect box(left, top, left + m_numberWidth, top - m_numberHeight);
  // An empty box means the number has not been measured, which is answered like a stale layout.
  if (m_numberWidth <= 0 || m_numberHeight <= 0) return 64;
  box.OffsetRect(origin);
  return TupletBoxHit(box, CRect(point, point), true);
}

int DCsvTuplet::HitTest(CDC*, BYTE, CRect* target, CPoint origin, int) {
  if (IsHiddenNow()) return 2;
  // No target rectangle counts as a hit, even before the layout is known to be current.
  if (!target) return 1;
  if (PositionDirty() || FrameDirty()) return 64;
  const int left = m_numberX - m_numberWidth / 2, top = LineY(left) + m_numberHeight / 2;
  CRect box(left, top, left + m_numberWidth, top - m_numberHeight);
  if (m_numberWidth <= 0 || m_numberHeight <= 0) return 64;
  box.OffsetRect(origin);
  return TupletBoxHit(box, *target, false);
}
