/*
 * Places, draws and stores accidentals and augmentation dots, both measured in notehead units of
 * the music font. An accidental sits in front of its note or above it, and for the former its
 * final x includes an alignment offset set beforehand. A dot is placed by Position from the note's
 * pitch, voice and stem, while SetAlignPosition and SetVerticalAlign set one axis directly and
 * mark the result as current. Loading also converts data from versions before 3.
 */
#include "grafton/DCsvAccidental.h"

#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/KindCast.h"
#include "grafton/MCEngraverSettings.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvAccidental, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvDot, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// Glyph in front, glyph above, per type.
const BYTE kAccidentalGlyphs[13][2] = {{35, 73},  {98, 105},  {220, 93}, {186, 211}, {110, 233}, {97, 91},  {65, 123},
                                       {129, 93}, {140, 211}, {78, 210}, {36, 36},   {245, 245}, {125, 125}};

int SignIsParenthesised(int type) { return (type >= 5 && type <= 9) || type == 12; }

ECBase* SignFirstParent(ECBase* e) { return e && !e->GetParents().IsEmpty() ? e->GetParents().GetHead() : nullptr; }

ECBase* SignParentOfId(ECBase* e, int id) {
  if (!e) return nullptr;
  for (POSITION pos = e->GetParents().GetHeadPosition(); pos;) {
    ECBase* parent = e->GetParents().GetNext(pos);
    if (parent->GetEventId() == id) return parent;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Accidentals

DCsvAccidental::DCsvAccidental() {
  for (int bit = 21; bit <= 23; ++bit) SetBit(bit, 0);
  SetPositionRecord(new MCPosition);
}

DCsvAccidental::DCsvAccidental(const DCsvAccidental& other) : DCsvBase(other) {
  // The base copy may leave no position record, and placing needs one.
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  m_alignPosition = other.m_alignPosition;
  for (int bit = 21; bit <= 23; ++bit) SetBit(bit, other.Bit(bit));
}

DCsvAccidental::~DCsvAccidental() = default;

DCsvAccidental& DCsvAccidental::operator=(const DCsvAccidental& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  m_alignPosition = other.m_alignPosition;
  for (int bit = 21; bit <= 23; ++bit) SetBit(bit, other.Bit(bit));
  return *this;
}

DCBase* DCsvAccidental::Copy(CObject* other) {
  if (DCsvAccidental* source = dynamic_cast<DCsvAccidental*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvAccidental::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  // Versions before 3 hold one more byte here. It must be read even though its value is dropped,
  // or whatever follows in the archive would be read one byte too early.
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) return;
  SetSpellingDirty(0);
  BYTE unused;
  ar >> unused;
  SetOffset(0, 0, 0, 0, 0);
}

void DCsvAccidental::PostSerialize(CArchive& ar) {
  DCsvBase::PostSerialize(ar);
  if (ar.IsStoring() || ECPerformance::GetActiveVersion() >= 3) return;
  // Done after loading because GetType needs the owner, which Serialize does not consult.
  SetParen(SignIsParenthesised(GetType()), 0);
}

BYTE DCsvAccidental::GetType() {
  ECAccidental* e = KindCast<ECAccidental>(m_pOwner);
  return e ? e->GetAccidentalType() : 0;
}

UINT DCsvAccidental::GetFontFromType() {
  const BYTE type = GetType();
  // The bound matches the 13 rows of the table. Type 0 gives glyph 35 in front and 73 above; types
  // from 13 up give 0.
  return type < 13 ? kAccidentalGlyphs[type][GetLocation() ? 1 : 0] : 0;
}

void DCsvAccidental::SetAlignPosition(int x) {
  // An accidental above the note is centred on the notehead, so a column offset does not apply to
  // it.
  if (!GetLocation()) m_alignPosition = x;
}

// Looks through the parents for event id 37 and gives null for other carriers. The user-spelled
// flag lives on that note, so setting it without one does nothing and reading it gives 0.
DCsvNote* DCsvAccidental::GetNoteData() {
  ECBase* note = SignParentOfId(m_pOwner, 37);
  return note ? KindCast<DCsvNote>(note->GetData(2, 0)) : nullptr;
}

void DCsvAccidental::SetUserSpelled(int on) {
  if (DCsvNote* note = GetNoteData()) note->SetUserSpelled(on);
}

int DCsvAccidental::IsUserSpelled() {
  DCsvNote* note = GetNoteData();
  return note ? note->IsUserSpelled() : 0;
}

int DCsvAccidental::Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE layout) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font->GetNoteheadHeight(GetFontSize());
  const int w = font->GetNoteheadWidth(GetFontSize());
  UpdateFrame(nullptr, layout);
  const int width = m_frame.GetWidth();
  if (GetLocation()) {
    ECBase* note = SignParentOfId(m_pOwner, 37);
    if (!note) return 1;
    DCsvNotate* data = KindCast<DCsvNotate>(note->GetData(2, 0));
    if (!data) return 0;
    // With direction 0 the sign must clear the stem, so it goes half a notehead above the stem's
    // height; otherwise one notehead height above the note is enough.
    const int y = data->GetStemDirection() == 0 ? data->GetStemHeight() + h / 2 : h;
    SetPosition((w - width) / 2, y, 0, 0);
    return 1;
  }
  const int placement = MCEngraverSettings::GetEngraverSettings().GetAccidentalPlacement();
  // The gap is the placement setting in quarters of the notehead height. With h = 8 and placement
  // 2, c is -4.
  int c = -(h * placement) / 4;
  const BYTE type = GetType();
  if (type == 3) c -= width / 2;
  // Parenthesised signs keep a quarter of the gap and move left by their full width: c = -4 and
  // width 10 give -11.
  if (SignIsParenthesised(type)) c = c / 4 - width;
  SetX(c + GetAlignPosition(), 0, 0);
  SetY(0, 0, 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Dots

DCsvDot::DCsvDot() {
  SetBit(20, 0);
  SetBit(21, 0);
  SetPositionRecord(new MCPosition);
}

DCsvDot::DCsvDot(const DCsvDot& other) : DCsvBase(other) {
  // As for accidentals, a missing record is filled in so that the new dot can be placed.
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  SetBit(20, other.Bit(20));
  SetBit(21, other.Bit(21));
}

DCsvDot::~DCsvDot() = default;

DCsvDot& DCsvDot::operator=(const DCsvDot& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  SetBit(20, other.Bit(20));
  SetBit(21, other.Bit(21));
  return *this;
}

DCBase* DCsvDot::Copy(CObject* other) {
  if (DCsvDot* source = dynamic_cast<DCsvDot*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvDot::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  // For data from versions before 3, bit 21 is cleared after the base has loaded, whatever the
  // base read into it.
  if (!ar.IsStoring() && ECPerformance::GetActiveVersion() < 3) SetBit(21, 0);
}

// The type is the number of dots, as Draw uses it for its loop count; without a dot as owner it is
// 1.
BYTE DCsvDot::GetType() {
  ECDot* e = KindCast<ECDot>(m_pOwner);
  return e ? e->GetDotType() : 1;
}

int DCsvDot::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, 0);
  UpdateFrame(FrameDC(dc), layout);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  const char glyph = 107;
  // Dots are half a notehead height apart: with a height of 8, two dots stand at x and x + 4.
  const int step = font->GetNoteheadHeight(3) / 2;
  for (int i = 0; i < GetType(); ++i, p.x += step) dc->TextOut(p.x, p.y, &glyph, 1);
  font->DeselectFont(dc);
  return 1;
}

void DCsvDot::GetFrame(BYTE layout, CRect* out, int option, int point, int piece) {
  DCsvBase::GetFrame(layout, out, option, point, piece);
  // Only option 0 gets the wider frame; other options keep what the base computed.
  if (!out || option != 0) return;
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
  // Not normalised: top is the larger y.
  out->left -= half;
  out->right += half;
  out->top += half;
  out->bottom -= half;
}

int DCsvDot::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  ECBase* carrier = SignFirstParent(m_pOwner);
  if (!carrier) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font->GetNoteheadHeight(3);
  const int w = font->GetNoteheadWidth(3);
  // Gap between the note and its first dot, in quarters of the notehead height.
  const int q = MCEngraverSettings::GetEngraverSettings().GetDotPlacement() * h / 4;
  DCsvNotate* data = KindCast<DCsvNotate>(carrier->GetData(2, 0));
  // Carriers without a spelled pitch to go by get the dot just past their own width, half a
  // notehead height up, with no clef or voice needed.
  if (carrier->GetEventId() != 37) {
    DCsvBase* carrierData = KindCast<DCsvBase>(carrier->GetData(2, 0));
    if (!carrierData) return 0;
    SetPosition(carrierData->GetWidth() + q, h / 2, 0, 0);
    return 1;
  }
  if (!staff) staff = GetStaff(root, carrier->GetTrack());
  const int voice = carrier->GetVoice();
  const int hand = staff && staff->GetStaffType() == 1 && voice >= 4 ? 1 : 0;
  ECClef* clef = staff && carrier->GetTime() ? staff->GetClefAtTime(*carrier->GetTime(), (unsigned char)hand) : nullptr;
  ECClef* temporary = nullptr;
  // The temporary clef is released by hand at the end, so the code from here on must not return
  // early; failures leave result at 0 instead.
  if (!clef) {
    temporary = clef = new ECClef((BYTE)0);
    temporary->Ref();
  }
  int result = 0;
  ECBase* measureElement = measure ? measure : carrier->GetAncestor(32, -1);
  DCsvMeasure* measureData = measureElement ? KindCast<DCsvMeasure>(measureElement->GetData(2, 0)) : nullptr;
  DCsvClef* clefData = KindCast<DCsvClef>(clef->GetData(2, 1));
  if (measureData && data && clefData) {
    // Odd voices count as lower, but just when the measure has more than one voice in this hand.
    const int lower = !measureData->IsSingleVoice(hand) && voice % 2 == 1;
    int y;
    // A dot must sit in a space. A note in a space needs no shift; on a line the dot moves half a
    // notehead height, 4 for h = 8, up or down. A fixed dot follows bit 20, otherwise the voice
    // decides and the choice is stored.
    if (clefData->InSpace(data->GetSpelling())) {
      y = 0;
    } else if (IsFixed()) {
      y = Bit(20) ? h / 2 : -h / 2;
    } else if (lower) {
      y = -h / 2;
      SetLocation(0, 0);
    } else {
      y = h / 2;
      SetLocation(2, 0);
    }
    int x;
    // A flag on an upward stem stands to the right, so the note's full width is used with a
    // smaller gap. Values from 1024 up use their own width instead of the standard notehead's.
    if (data->GetFlag() == 1 && data->GetStemDirection() == 0)
      x = data->GetWidth() + q / 4;
    else
      x = (data->GetValue() >= 1024 ? data->GetWidth() : w) + q;
    SetPosition(x, y, 0, 0);
    result = 1;
  }
  (void)layout;
  if (temporary) temporary->Unref(1);
  return result;
}

// Sets x by column, counted from 0: with q = 3 and w = 10, column 0 gives 13 and column 1 gives
// 23. Without notation data on the carrier nothing changes.
void DCsvDot::SetAlignPosition(int column) {
  ECBase* carrier = SignFirstParent(m_pOwner);
  DCsvNotate* data = carrier ? KindCast<DCsvNotate>(carrier->GetData(2, 0)) : nullptr;
  if (!data) return;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font->GetNoteheadHeight(3);
  const int w = font->GetNoteheadWidth(3);
  const int q = h * MCEngraverSettings::GetEngraverSettings().GetDotPlacement() / 4;
  int x;
  if (data->GetValue() < 1024) {
    x = q + w * (column + 1);
    if (data->GetFlag() == 1 && data->GetStemDirection() == 0) x += q / 4;
  } else {
    x = q + data->GetWidth() * (column + 1);
  }
  SetX(x, 0, 0);
  // Code that calls Position for data marked dirty would otherwise replace this x with the
  // unaligned one.
  SetPositionDirty(0);
}

// Align 1 keeps the dot level with the note, 0 moves it down and 2 moves it up. A fixed dot
// ignores the choice between 0 and 2 and follows bit 20. Other values leave y alone but still
// clear the dirty mark.
void DCsvDot::SetVerticalAlign(int align) {
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  if (align == 1) {
    SetY(0, 0, 0);
  } else if ((align == 0 || align == 2) && IsFixed()) {
    SetY(Bit(20) ? h / 2 : -h / 2, 0, 0);
  } else if (align == 0) {
    SetY(-h / 2, 0, 0);
    SetLocation(0, 0);
  } else if (align == 2) {
    SetY(h / 2, 0, 0);
    SetLocation(2, 0);
  }
  SetPositionDirty(0);
}
