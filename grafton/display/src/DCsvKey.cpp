/*
 * Turns a key signature's type number into a row of accidentals, draws that row, and works out
 * which pitches the key alters. SetKey stores the type and marks the object dirty, Assemble builds
 * m_row from the type's code list, UpdateFrame measures the row, and Draw writes it glyph by
 * glyph. GetKeyVector reads the same code list but not the row, so pitches do not depend on
 * layout. Counts and vectors can also be pinned from outside, and then win over the type until the
 * next SetKey.
 */
#include "grafton/DCsvKey.h"

#include "grafton/DCsvMeasure.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvKey, DCsvBase, VERSIONABLE_SCHEMA | 2)

const signed char DCsvKey::s_diatonicVector[7] = {0, 2, 4, 5, 7, 9, 11};

namespace {

// Codes 0 to 6 are sharps and 7 to 13 flats, in the order they are written. The code is also the
// index into kHalfSpaces and kDegree, so the tables must change together.
const DCsvKey::tag_accidentals kSharpCodes[7] = {0, 1, 2, 3, 4, 5, 6};
const DCsvKey::tag_accidentals kFlatCodes[7] = {7, 8, 9, 10, 11, 12, 13};
// y of each code for the treble clef, in half staff spaces.
const int kHalfSpaces[14] = {0, -3, 1, -2, -5, -1, -4, -4, -1, -5, -2, -6, -3, -7};
// The degree (C = 0) each code alters.
const int kDegree[14] = {3, 0, 4, 1, 5, 2, 6, 6, 2, 5, 1, 4, 0, 3};
// Tonic letters of types 0 to 30.
const int kTonic[31] = {0, 0, 3, 6, 2, 5, 1, 4, 0, 3, 6, 2, 5, 1, 4, 0, 5, 1, 4, 0, 3, 6, 2, 5, 1, 4, 0, 3, 6, 2, 5};
const int kCancelFlag = 20;
// The staff type of a percussion staff.
const int kKeyPercussionStaff = 3;

}  // namespace

DCsvKey::DCsvKey() {
  SetBit(kCancelFlag, 0);
  SetPositionRecord(new MCPosition);
}

DCsvKey::DCsvKey(const DCsvKey& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  CopyValues(other);
}

DCsvKey::~DCsvKey() = default;

DCsvKey& DCsvKey::operator=(const DCsvKey& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  CopyValues(other);
  return *this;
}

void DCsvKey::CopyValues(const DCsvKey& other) {
  SetBit(kCancelFlag, other.Bit(kCancelFlag));
  m_keyType = other.m_keyType;
  // MFC arrays cannot be assigned, so the row goes through Copy.
  m_row.Copy(other.m_row);
  m_rowSpace = other.m_rowSpace;
  m_clef = other.m_clef;
}

DCBase* DCsvKey::Copy(CObject* other) {
  if (DCsvKey* source = dynamic_cast<DCsvKey*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

// ---------------------------------------------------------------------------
// Types

int DCsvKey::NumberOfAccidentals(tag_keysignature type) {
  // Sharp types count down and flat types count up: type 1 has 7 accidentals and type 7 has 1,
  // while type 9 has 1 and type 15 has 7. Types 8 and 23 fall through to 0.
  if (type >= 1 && type <= 7) return 8 - type;
  if (type >= 9 && type <= 15) return type - 8;
  if (type >= 16 && type <= 22) return 23 - type;
  if (type >= 24 && type <= 30) return type - 23;
  if (type >= 131 && type <= 137) return type - 130;
  return 0;
}

DCsvKey::tag_keyflavortype DCsvKey::KeyFlavor(tag_keysignature type) {
  if (type == 0) return kNone;
  if ((type >= 1 && type <= 7) || (type >= 16 && type <= 22)) return kSharps;
  if ((type >= 9 && type <= 15) || (type >= 24 && type <= 130)) return kFlats;
  // Types 8 and 23 end up here too, but as their accidental count is 0 their row stays empty.
  return kCustom;
}

int DCsvKey::GetKeyDegree() const { return m_keyType >= 0 && m_keyType <= 30 ? kTonic[m_keyType] : 7; }

const DCsvKey::tag_accidentals* DCsvKey::CodeList() const {
  switch (KeyFlavor(m_keyType)) {
    case kSharps: return kSharpCodes;
    case kFlats: return kFlatCodes;
    case kCustom: return m_pCustom;
    default: return nullptr;
  }
}

// The offset lowers the treble clef's row, with s as one staff space: for s = 8, types 3 to 5 give
// -8, type 6 gives -24 and type 7 gives -4.
int DCsvKey::ClefOffset(int clefType, int s) {
  switch (clefType) {
    case 3:
    case 4:
    case 5: return -s;
    case 6: return -3 * s;
    case 7: return -s / 2;
    default: return 0;
  }
}

int DCsvKey::IsOnPercussionStaff() {
  ECBase* parent = m_pOwner ? GetStaffParent() : nullptr;
  ECStaff* staff = parent ? GetStaff(parent, m_pOwner->GetTrack()) : nullptr;
  return staff && staff->GetStaffType() == kKeyPercussionStaff;
}

int DCsvKey::GetAccidentalCount() {
  if (m_pinned) return m_pinnedCount;
  return IsOnPercussionStaff() ? 0 : NumberOfAccidentals(m_keyType);
}

BYTE DCsvKey::GetHand() {
  ECKey* key = dynamic_cast<ECKey*>(m_pOwner);
  return key ? key->GetHand() : 0;
}

// Sharps are positive and flats negative. Three sharps in major give type 8 - 3 = 5, and two flats
// in minor give 23 + 2 = 25, which NumberOfAccidentals turns back into 3 and 2.
void DCsvKey::SetKey(int accidentals, int minor) { SetKey((minor ? 23 : 8) - accidentals, nullptr); }

void DCsvKey::SetKey(tag_keysignature type, const tag_accidentals* custom) {
  m_keyType = type;
  // Only the pointer is stored, and Assemble and GetKeyVector read through it later, so the
  // caller's list must outlive its use here.
  m_pCustom = custom;
  m_pinned = m_pinnedVector = 0;
  SetAssembleDirty(1);
  SetFrameDirty(1);
  Assemble();
  SetDirty(1);
}

void DCsvKey::SetKeyVector(const signed char key[7]) {
  for (int i = 0; i < 7; ++i) m_keyVector[i] = key[i];
  // Without this mark GetKeyVector would overwrite the values from the key type at its next call.
  m_pinnedVector = 1;
}

void DCsvKey::SetAccidentals(int count, int xOfLast) {
  // Pinning changes what GetAccidentalCount and GetXOfLastAccidental answer; the row that is drawn
  // stays as it is.
  m_pinned = 1;
  m_pinnedCount = count;
  m_pinnedX = xOfLast;
}

int DCsvKey::GetXOfLastAccidental() const {
  if (m_pinned) return m_pinnedX;
  return m_row.GetSize() ? m_row[m_row.GetSize() - 1].x : 0;
}

// ---------------------------------------------------------------------------
// Assembly

void DCsvKey::Assemble() {
  if (!AssembleDirty()) return;
  const int s = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  m_rowSpace = s;
  if (KeyFlavor(m_keyType) == kNone || IsOnPercussionStaff()) {
    ReInitMembers();
    return;
  }
  const tag_accidentals* codes = CodeList();
  // A custom type whose list is not at hand (after loading: the list is not
  // stored) shows nothing rather than reading a list that is not there.
  const int count = codes ? NumberOfAccidentals(m_keyType) : 0;
  int keepDirty = 0;
  int clefOffset = 0;
  // A clef of 9 means the one in force on the staff at the key's own time; other values are used
  // as the clef type directly.
  if (m_clef != 9) {
    clefOffset = ClefOffset(m_clef, s);
  } else if (ECBase* parent = GetStaffParent()) {
    ECStaff* staff = m_pOwner ? GetStaff(parent, m_pOwner->GetTrack()) : nullptr;
    MCTime* time = m_pOwner ? m_pOwner->GetTime() : nullptr;
    ECClef* clef = staff && time ? staff->GetClefAtTime(*time, GetHand()) : nullptr;
    if (clef) clefOffset = ClefOffset(clef->GetClefType(), s);
  } else {
    // With no staff parent yet the clef is unknown, so the row is made without an offset and stays
    // dirty, to be made again later.
    keepDirty = 1;
  }
  m_row.RemoveAll();
  for (int i = 0; i < count; ++i) {
    tag_keyacc acc;
    acc.code = codes[i];
    if (acc.code < 0 || acc.code > 13) {
      // Not an accidental: a copy of the one before it; the first has none
      // before it and is left out.
      if (m_row.GetSize() == 0) continue;
      const tag_keyacc& previous = m_row[m_row.GetSize() - 1];
      acc.y = previous.y;
      acc.glyph = previous.glyph;
    } else {
      acc.y = kHalfSpaces[acc.code] * s / 2 + clefOffset;
      acc.glyph = Bit(kCancelFlag) ? 'n' : acc.code <= 6 ? '#' : 'b';
    }
    // Seven half spaces are an octave on the staff, so a fold keeps the same letter. Each test
    // sees the result of the one before. With s = 8 and clef type 6, code 4 starts at -20 - 24 =
    // -44, lies below -36 and moves up 28 to -16. Naturals meet just the first and last tests.
    const int fold = 7 * s / 2;
    if (acc.y < -9 * s / 2) acc.y += fold;
    if (acc.y < -7 * s / 2 && acc.glyph == '#') acc.y += fold;
    if (acc.y > 0 && acc.glyph == 'b') acc.y -= fold;
    if (acc.y > s) acc.y -= fold;
    // The row's size, not i, sets the x, so a code that was left out leaves no gap.
    acc.x = (int)m_row.GetSize() * s;
    m_row.Add(acc);
  }
  if (!keepDirty) SetAssembleDirty(0);
}

void DCsvKey::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring()) return;
  const tag_accidentals* codes = CodeList();
  m_row.RemoveAll();
  if (!codes) return;
  const int count = NumberOfAccidentals(m_keyType);
  for (int i = 0; i < count; ++i) {
    tag_keyacc acc;
    acc.code = codes[i];
    m_row.Add(acc);
  }
}

void DCsvKey::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring())
    ar << m_keyType;
  else
    ar >> m_keyType;
}

// ---------------------------------------------------------------------------
// Frame, drawing, position

void DCsvKey::UpdateFrame(CDC* dc, BYTE) {
  if (!dc) return;
  // A row made in another staff space than the font measures now (before
  // the layout's font size was measured, or before a change of it) is made
  // again, and its frame with it.
  if (m_rowSpace != MCMusicFont::GetMusicFont()->GetNoteheadHeight(3)) {
    SetAssembleDirty(1);
    SetFrameDirty(1);
  }
  // Assembled before the frame test, so that the frame is measured from the current row.
  Assemble();
  if (!FrameDirty()) return;
  if (m_row.GetSize() == 0) {
    // Nothing drawn takes no room.
    m_frame.SetWidth(0);
    m_frame.SetHeight(0);
    SetFrameDirty(0);
    return;
  }
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SelectFont(dc, GetFontSize());
  const MCMusicFont::MusicFontMetrics glyph = font->GetMusicExtent(dc, KeyFlavor(m_keyType) == kFlats ? 'b' : '#');
  font->DeselectFont(dc);
  const int s = font->GetNoteheadHeight(3);
  int low = m_row[0].y, high = m_row[0].y;
  for (INT_PTR i = 0; i < m_row.GetSize(); ++i) {
    m_row[i].x = (int)i * s;
    low = std::min(low, m_row[i].y);
    high = std::max(high, m_row[i].y);
  }
  m_accidentalHeight = glyph.GetHeight();
  m_frame.SetWidth((int)m_row.GetSize() * s);
  // The row is as tall as the spread of its positions plus one glyph: y from -20 to 4 with a glyph
  // 22 tall gives 24 + 22 = 46.
  m_frame.SetHeight(high - low + glyph.GetHeight());
  m_frame.SetWidthOffset(0);
  m_frame.SetHeightOffset(high + glyph.GetHeightOffset());
  SetFrameDirty(0);
}

int DCsvKey::GetMeasuredSizes(int* sizes) {
  const int count = (int)m_row.GetSize();
  // The list is the glyph height, the count, then an x and y for each accidental, so two
  // accidentals take 6 numbers. A row too long for the buffer gives -1 before anything is written.
  if (2 + 2 * count > kMeasuredSizes) return -1;
  sizes[0] = m_accidentalHeight;
  sizes[1] = count;
  for (int i = 0; i < count; ++i) {
    sizes[2 + 2 * i] = m_row[i].x;
    sizes[3 + 2 * i] = m_row[i].y;
  }
  return 2 + 2 * count;
}

int DCsvKey::SetMeasuredSizes(const int* sizes, int count) {
  // The sizes are taken only when they fit the row as it now stands, so the row has to be
  // assembled first. A mismatch returns 0 and changes nothing.
  if (count < 2 || sizes[1] != (int)m_row.GetSize() || count != 2 + 2 * sizes[1]) return 0;
  m_accidentalHeight = sizes[0];
  for (int i = 0; i < sizes[1]; ++i) {
    m_row[i].x = sizes[2 + 2 * i];
    m_row[i].y = sizes[3 + 2 * i];
  }
  return 1;
}

void DCsvKey::GetFrame(BYTE layout, CRect* out, int, int, int) {
  if (!out) return;
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetPosition(layout, 1, 0, 0);
  out->left = p.x;
  out->right = p.x + m_frame.GetWidth();
  out->top = p.y + m_frame.GetHeightOffset();
  out->bottom = out->top - m_frame.GetHeight();
}

int DCsvKey::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  if (!dc) return 0;
  UpdateFrame(FrameDC(dc), layout);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  // Selected after UpdateFrame, which selects and deselects the same shared font while measuring.
  font->SelectFont(dc, GetFontSize());
  Assemble();
  const CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  for (INT_PTR i = 0; i < m_row.GetSize(); ++i) {
    const char glyph = (char)m_row[i].glyph;
    dc->TextOut(p.x + m_row[i].x, p.y + m_row[i].y, &glyph, 1);
  }
  font->DeselectFont(dc);
  return 1;
}

int DCsvKey::DrawInRect(CDC* dc, CRect*) {
  SetFrameDirty(1);
  SetAssembleDirty(1);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  return 1;
}

int DCsvKey::Position(ECBase* root, ECStaff*, ECMeasure* measure, ECBase* context, BYTE layout) {
  if (!root) return 0;
  Assemble();
  int offset = 0;
  // Only hand 1 is moved down to its own staff by the measure's left hand offset. The measure
  // comes from the argument, else the context, else the owner's first parent with event id 32;
  // without one the offset is 0.
  if (GetHand() == 1) {
    ECBase* m = measure;
    if (!m && context && context->GetEventId() == 32) m = context;
    if (!m && m_pOwner) {
      for (POSITION pos = m_pOwner->GetParents().GetHeadPosition(); pos && !m;) {
        ECBase* parent = m_pOwner->GetParents().GetNext(pos);
        if (parent->GetEventId() == 32) m = parent;
      }
    }
    DCsvMeasure* data = m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
    offset = data ? data->GetLeftHandOffset() : 0;
  }
  MCRulerRuler* ruler = GetRulerMgr(root, m_pOwner ? m_pOwner->GetTime() : nullptr);
  if (!ruler) return 0;
  (void)layout;
  SetPosition(ruler->GetPrologX(1) & 0x7FFF, offset, 0, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Pitches

const signed char* DCsvKey::GetKeyVector() {
  // The result points into the object and is rewritten by later calls, so it should be read or
  // copied at once. With two sharps, codes 0 and 1 raise degrees 3 and 0, which gives {1, 2, 4, 6,
  // 7, 9, 11}.
  if (m_pinnedVector) return m_keyVector;
  for (int i = 0; i < 7; ++i) m_keyVector[i] = s_diatonicVector[i];
  const tag_accidentals* codes = CodeList();
  if (codes && !Bit(kCancelFlag)) {
    // The codes the row is made of; ones that are no accidental alter nothing.
    for (int i = 0; i < NumberOfAccidentals(m_keyType); ++i) {
      const int code = codes[i];
      if (code < 0 || code > 13) continue;
      m_keyVector[kDegree[code]] += code <= 6 ? 1 : -1;
    }
  }
  return m_keyVector;
}

int DCsvKey::IsMidiPitchInIntervalVector(BYTE pitch, int& alteration) {
  const signed char* key = GetKeyVector();
  for (int d = 0; d < 7; ++d) {
    int v = key[d];
    // A lowered C is -1 and a raised B is 12, so both are brought into 0 to 11 for the comparison.
    // The alteration is taken from the unwrapped value, or it would come out an octave off.
    if (v < 0) v += 12;
    if (v > 11) v %= 12;
    if (v == pitch % 12) {
      alteration = key[d] - s_diatonicVector[d];
      return 1;
    }
  }
  return 0;
}

BYTE DCsvKey::AdjustMidiPitchForAccidental(BYTE pitch, BYTE accidental) {
  // Codes 5 to 9 repeat the shifts of 0 to 4; higher codes leave the pitch unchanged.
  static const int kTarget[5] = {1, -1, 2, -2, 0};
  if (accidental > 9) return pitch;
  const int target = kTarget[accidental % 5];
  int current = target;
  if (!IsMidiPitchInIntervalVector(pitch, current)) current = target;
  // Kept to the MIDI range: an 8-bit sum would wrap a flat on 0 to 255, the
  // value that means no pitch.
  const int result = pitch + target - current;
  return (BYTE)(result < 0 ? 0 : result > 127 ? 127 : result);
}
