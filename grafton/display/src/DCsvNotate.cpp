/*
 * Holds what notes and chords share for display: the value and its ticks, the stem, the ledger
 * lines and their archive form. Lengths are kept as a value code and converted to ticks on demand.
 * The stem setters respect a user's override and mark the assembly dirty, and the stem geometry is
 * then read back through GetStemHeight, GetStemFrame and GetStemPosition. Loading takes two
 * passes, since the tick duration is not archived and PostSerialize rebuilds it from the value and
 * the dots.
 */
#include "grafton/DCsvNotate.h"

#include <cstdlib>

#include "grafton/DCsvClef.h"
#include "grafton/DCsvKinds.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPitchUtils.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvNotate, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// The constructor clears the whole run from kHasStem to kLedgerBelow with one mask, so these two
// must stay the lowest and highest of the set.
const int kHasStem = 20, kStemHidden = 21, kHalfStep = 22, kLedgerBelow = 23;

}  // namespace

DCsvNotate::DCsvNotate() {
  m_stem.SetDirection(0);
  m_stem.SetSide(1);
  m_stem.SetLength(7);
  m_stem.SetFraction(0);
  // kHasStem to kLedgerBelow clear, in one store.
  m_flags.SetValue((int)((UINT)m_flags.GetValue() & ~(((2u << kLedgerBelow) - 1u) & ~((1u << kHasStem) - 1u))));
  MakeOwnPosition();
}

DCsvNotate::DCsvNotate(const DCsvNotate& other) : DCsvBase(other), m_stem(other.m_stem) {
  if (!m_pPosition) MakeOwnPosition();
  CopyValues(other);
}

DCsvNotate::~DCsvNotate() = default;

DCsvNotate& DCsvNotate::operator=(const DCsvNotate& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  CopyValues(other);
  return *this;
}

void DCsvNotate::CopyValues(const DCsvNotate& other) {
  m_value = other.m_value;
  m_base = other.m_base;
  m_borrowedBase = other.m_borrowedBase;
  m_stemX = other.m_stemX;
  m_stemY = other.m_stemY;
  m_ledgerCount = other.m_ledgerCount;
  SetBit(kHalfStep, other.Bit(kHalfStep));
  SetBit(kLedgerBelow, other.Bit(kLedgerBelow));
  m_tickStart = other.m_tickStart;
  m_tickDuration = other.m_tickDuration;
  m_spelling = other.m_spelling;
  m_widthLeft = other.m_widthLeft;
  m_widthRight = other.m_widthRight;
  m_widthsSet = other.m_widthsSet;
}

DCBase* DCsvNotate::Copy(CObject* other) {
  if (DCsvNotate* source = dynamic_cast<DCsvNotate*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

// ---------------------------------------------------------------------------
// Values and ticks

BYTE DCsvNotate::TicksToValue(unsigned short ticks) {
  // Codes run from 8 for 8 ticks down to 1 for 1024. A length of 2048, or one that is no such
  // power of two, falls through to 0.
  if (ticks == 0) return 9;
  BYTE code = 8;
  for (unsigned t = 8; t <= 1024; t *= 2, --code)
    if (ticks == t) return code;
  return 0;
}

unsigned short DCsvNotate::ValueToTicks(unsigned char code) { return code > 8 ? 0 : (unsigned short)(2048 >> code); }

unsigned short DCsvNotate::BaseToTicks(VALUE_BASE base) {
  // The high four bits are a count and the low four a value code: 0x33 is 3 x 256 = 768 ticks.
  return (unsigned short)(((base >> 4) & 0xF) * ValueToTicks(base & 0xF));
}

DCsvNotate::VALUE_BASE DCsvNotate::TicksToBase(unsigned short ticks) {
  // 0 has no power of two dividing it: no value, count 0, which reads back
  // as 0 ticks.
  if (ticks == 0) return 9;
  // p ends as the largest power of two that divides the ticks. For 768 it starts at 512, drops to
  // 256, and gives count 3 with code 3, or 0x33. BaseToTicks restores the ticks exactly when p is
  // 8 to 2048 and the count is at most 15.
  unsigned p = 1;
  while (p * 2 <= ticks) p *= 2;
  while (ticks % p) p /= 2;
  const unsigned count = (ticks / p) & 0xF;
  return (VALUE_BASE)((count << 4) | TicksToValue((unsigned short)p));
}

int DCsvNotate::StoreValue(unsigned short ticks) {
  m_value = TicksToValue(ticks);
  // Codes 2 to 8, or 512 down to 8 ticks, carry a stem. The result is 1 for a stemless value, so
  // that SetValue can hand it straight to HideStem.
  const int stemmed = m_value >= 2 && m_value <= 8;
  SetStem(stemmed);
  return stemmed ? 0 : 1;
}

void DCsvNotate::SetValue(unsigned short ticks, int) { HideStem(StoreValue(ticks), 0, 0); }

unsigned short DCsvNotate::BorrowedTickDuration() const {
  if (m_borrowedBase == 0) return 0;
  // Multiplying before dividing keeps the precision: 128 ticks with base 256 and borrowed base 384
  // give 32768 / 384 = 85.
  return (unsigned short)((unsigned)m_tickDuration * m_base / m_borrowedBase);
}

unsigned short DCsvNotate::BorrowedTickStart() {
  ECBase* tuplet = m_pOwner ? m_pOwner->GetAncestor(66, -1) : nullptr;
  // Outside a tuplet the note's own start stands; inside one the tuplet's display data works it
  // out.
  if (!tuplet) return m_tickStart;
  DCsvTuplet* data = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 0));
  return data ? data->GetNormalizedTickStart(this) : 0;
}

// ---------------------------------------------------------------------------
// Stems

int DCsvNotate::StaffSpace() const { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(GetFontSize()); }

unsigned char DCsvNotate::AddToStemLength() const {
  // The result is in half staff spaces, the unit of the stem length: 32 ticks add 2, 16 add 4 and
  // 8 add 6.
  const unsigned t = ValueToTicks(m_value);
  if (t > 32) return 0;
  if (t > 16) return 2;
  if (t > 8) return 4;
  return 6;
}

int DCsvNotate::HideStem(int hide, int, int) {
  SetBit(kStemHidden, hide);
  return 1;
}

int DCsvNotate::SetStemDirection(int direction, int user) {
  // Once the user has set the direction, a call with user other than 1 changes nothing and returns
  // 0. Side and length follow the same rule, and callers use the result to skip changes that
  // depend on it.
  if (user != 1 && m_stem.IsDirectionOverride()) return 0;
  m_stem.SetDirection(direction ? 1 : 0);
  m_stem.SetDirectionOverride(user ? 1 : 0);
  SetAssembleDirty(1);
  return 1;
}

int DCsvNotate::SetStemSide(int side, int user) {
  if (user != 1 && m_stem.IsSideOverride()) return 0;
  m_stem.SetSide(side ? 1 : 0);
  m_stem.SetSideOverride(user ? 1 : 0);
  SetAssembleDirty(1);
  return 1;
}

int DCsvNotate::SetStemLength(unsigned char length, int withFlag, int user) {
  if (user != 1 && m_stem.IsLengthOverride()) return 0;
  // Held at the largest length the word keeps rather than wrapping round to
  // a short stem.
  const int total = length + (withFlag ? AddToStemLength() : 0);
  m_stem.SetLength((BYTE)(total > 255 ? 255 : total));
  m_stem.SetLengthOverride(user ? 1 : 0);
  // A fraction left by SetStemEnd belongs to the old length, so it is cleared with it.
  m_stem.SetFraction(0);
  SetAssembleDirty(1);
  return 1;
}

int DCsvNotate::GetStemLength(int withoutFlag) {
  const int stored = m_stem.GetLength();
  if (withoutFlag != 1) return stored;
  const int flag = AddToStemLength();
  return stored < flag ? 0 : stored - flag;
}

void DCsvNotate::UpdateStemDirectionByVoice() {
  // Odd voices get the stem down on the left side, even ones up on the right; without an owner the
  // 15 counts as odd. The side is touched only if the direction was accepted, so a user's
  // direction does not get the side meant for the other one.
  const int voice = m_pOwner ? m_pOwner->GetVoice() : 15;
  if (voice % 2) {
    if (SetStemDirection(1, 0)) SetStemSide(0, 0);
  } else {
    if (SetStemDirection(0, 0)) SetStemSide(1, 0);
  }
}

void DCsvNotate::UpdateStemDirectionByPitch(DCsvClef* clef) {
  if (!clef) return;
  MCPitch middle = DCsvClef::LinePitch(clef->GetMiddleLineMidiPitch());
  MCPitchUtils utils;
  // A note on the middle line counts as above it and gets its stem down.
  if (utils.OrderedDiatonic(middle, m_spelling) >= 0) {
    if (SetStemDirection(1, 0)) SetStemSide(0, 0);
  } else {
    if (SetStemDirection(0, 0)) SetStemSide(1, 0);
  }
}

int DCsvNotate::GetStemHeight() {
  // The half space is truncated before it is multiplied, and SetStemEnd divides by the same
  // truncated value. With a half space of 4, length 7 and fraction 2 give 30, or -30 for a stem
  // down.
  const int height = StaffSpace() / 2 * m_stem.GetLength() + m_stem.GetFraction();
  return m_stem.GetDirection() ? -height : height;
}

void DCsvNotate::SetStemEnd(int y) {
  if (m_stem.IsLengthOverride()) return;
  // Without font metrics a half space is 0: the stem keeps its length.
  const int half = StaffSpace() / 2;
  if (half < 1) return;
  // This reverses GetStemHeight: a distance of 30 with a half space of 4 stores length 7 and
  // fraction 2. The sign is lost, so the stem direction must already point towards y.
  const int d = std::abs(GetY(0, 0, 0, 0) - y);
  m_stem.SetLength((BYTE)(d / half > 255 ? 255 : d / half));
  m_stem.SetFraction((BYTE)(d % half));
  SetAssembleDirty(1);
}

void DCsvNotate::GetStemFrame(unsigned char layout, CRect* rect) {
  if (!rect) return;
  const int y = GetY(layout, 1, 0, 0);
  rect->left = GetX(layout, 1, 0, 0) + m_stemX;
  rect->right = rect->left + MCMusicFont::GetMusicFont()->GetStemWidth(GetFontSize());
  // Top is where the stem meets the notehead and bottom is the stem's free end, whichever is
  // higher, so a caller that tests for overlap has to normalise the rectangle.
  rect->top = y + m_stemY;
  rect->bottom = y + GetStemHeight();
}

CPoint DCsvNotate::GetStemPosition(unsigned char layout) {
  // The frame uses the cached m_stemX and m_stemY, which are stale until the note is assembled
  // again.
  if (AssembleDirty()) Assemble();
  CRect frame;
  GetStemFrame(layout, &frame);
  return CPoint(m_stem.GetDirection() ? frame.left : frame.right, frame.bottom);
}

// ---------------------------------------------------------------------------
// Ledger lines

void DCsvNotate::UpdateLedgerLines(DCsvClef* clef) {
  if (!clef) return;
  const MCPitch& middle = DCsvClef::LinePitch(clef->GetMiddleLineMidiPitch());
  MCPitch edge;
  MCPitchUtils utils;
  if (middle < m_spelling) {
    edge = DCsvClef::LinePitch(clef->GetTopLineMidiPitch());
    const int d = utils.OrderedDiatonic(edge, m_spelling);
    // One step past the edge line is the space beside the staff and needs no ledger line. Two
    // steps give one line; three give one line and the half-step bit, since the note lies in the
    // space beyond it. A count of 0 leaves the bit and the direction as they were, so readers must
    // check the count first.
    if (d > 1) {
      m_ledgerCount = (BYTE)(d / 2);
      SetBit(kHalfStep, d % 2);
      SetLedgerLineDirection(0);
    } else {
      m_ledgerCount = 0;
    }
    return;
  }
  edge = DCsvClef::LinePitch(clef->GetBottomLineMidiPitch());
  const int d = utils.OrderedDiatonic(m_spelling, edge);
  if (d > 1) {
    m_ledgerCount = (BYTE)(d / 2);
    SetBit(kHalfStep, d % 2);
    SetLedgerLineDirection(1);
  } else {
    m_ledgerCount = 0;
  }
}

// ---------------------------------------------------------------------------
// Archive

void DCsvNotate::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) {
    // Loading reads the fields in this same order and with the same widths, so a change here needs
    // its counterpart below.
    ar << m_spelling.GetWord() << m_spelling.GetMidiPitch() << m_tickStart << (DWORD)m_value << m_base << m_borrowedBase
       << m_stem.GetWord() << m_ledgerCount;
    return;
  }
  WORD word;
  BYTE midi;
  ar >> word >> midi;
  m_spelling.SetWord(word, midi);
  ar >> m_tickStart;
  DWORD value;
  ar >> value;
  m_value = (BYTE)(value & 0xFF);
  // Documents up to version 2 hold each base packed in one byte; reading them at full width would
  // shift every field that follows.
  if (ECPerformance::GetActiveVersion() <= 2) {
    BYTE base, borrowed;
    ar >> base >> borrowed;
    m_base = BaseToTicks(base);
    m_borrowedBase = BaseToTicks(borrowed);
  } else {
    ar >> m_base >> m_borrowedBase;
  }
  DWORD stem;
  ar >> stem;
  // Bit by bit: the word's own setters keep each field apart.
  auto bit = [stem](int n) { return (int)((stem >> n) & 1u); };
  m_stem.SetLengthDirty(bit(0));
  m_stem.SetLengthOverride(bit(1));
  m_stem.SetDirectionDirty(bit(2));
  m_stem.SetDirectionOverride(bit(3));
  m_stem.SetSideDirty(bit(4));
  m_stem.SetSideOverride(bit(5));
  m_stem.SetDirection(bit(6));
  m_stem.SetSide(bit(7));
  // Each cast keeps one byte: the length from bits 8 to 15, the fraction from bits 16 to 23.
  m_stem.SetLength((BYTE)(stem >> 8));
  m_stem.SetFraction((BYTE)(stem >> 16));
  m_stem.SetLock(bit(24));
  ar >> m_ledgerCount;
}

void DCsvNotate::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring()) return;
  const unsigned ticks = ValueToTicks(m_value);
  unsigned duration = ticks;
  if (m_pOwner) {
    if (ECDot* dot = dynamic_cast<ECDot*>(m_pOwner->GetDescendant(20, 1))) {
      // Each dot adds half of what the one before it added: 256 ticks with two dots give 256 + 128
      // + 64 = 448.
      for (int i = 1; i <= dot->GetDotType(); ++i) duration += ticks >> i;
    }
  }
  m_tickDuration = (unsigned short)duration;
  if (m_pOwner && m_pOwner->GetEventId() == 37) {
    // The first chord among the parents takes over the note's duration, dots included.
    for (POSITION pos = m_pOwner->GetParents().GetHeadPosition(); pos;) {
      ECBase* parent = m_pOwner->GetParents().GetNext(pos);
      if (parent->GetEventId() != 12) continue;
      if (DCsvNotate* chord = dynamic_cast<DCsvNotate*>(parent->GetData(2, 0))) chord->SetTickDuration(m_tickDuration);
      break;
    }
  }
  if (ECPerformance::GetActiveVersion() <= 2) {
    m_stem.SetLengthOverride(0);
    SetStemDirty(0);
  }
}
