/*
 * Measures, places, hit-tests and draws a single note: its head, stem, flag and ledger lines.
 * Value, style and direction choose the glyphs; UpdateFrame measures these and caches head and
 * flag sizes, from which AssembleWith derives the stem's attachment and the outer frame. Position
 * finds x from the measure's ruler and y from the pitch and the clef in force, and Draw then snaps
 * the points to the device and paints. Dirty bits tie the stages together, so hit tests refuse to
 * answer while the position or the frame is stale. Vertical coordinates grow upwards throughout.
 */
#include <algorithm>

#include "grafton/ACPosition.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DrawLine.h"
#include "grafton/KindCast.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/mapping.h"

IMPLEMENT_SERIAL(DCsvNote, DCsvNotate, VERSIONABLE_SCHEMA | 2)

namespace {

// The numbers carry on where DCsvNotate's flags end at 23. SetBit serves both classes, so the two
// sets must not overlap.
const int kHasFlags = 24, kRestUser = 25, kTieBelow = 26, kCourtesy = 27, kUserSpelled = 28;

}  // namespace

DCsvNote::DCsvNote() {
  m_notehead.SetPosition(0);
  m_notehead.SetStyle(0);
  m_notehead.SetNotehead(0);
  SetBit(kHasFlags, 0);
  SetBit(kRestUser, 0);
  SetBit(kCourtesy, 0);
}

DCsvNote::DCsvNote(const DCsvNote& other) : DCsvNotate(other), m_notehead(other.m_notehead) {}

DCsvNote::~DCsvNote() = default;

DCsvNote& DCsvNote::operator=(const DCsvNote& other) {
  if (this == &other) return *this;
  DCsvNotate::operator=(other);
  m_notehead = other.m_notehead;
  m_flagType = 6;
  return *this;
}

DCBase* DCsvNote::Copy(CObject* other) {
  // A source that is not a note goes to the base copy, which leaves this note's head as it was.
  if (DCsvNote* source = dynamic_cast<DCsvNote*>(other))
    *this = *source;
  else
    DCsvNotate::Copy(other);
  return this;
}

void DCsvNote::Serialize(CArchive& ar) {
  DCsvNotate::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_notehead.GetWord() << m_flagType;
    return;
  }
  DWORD word;
  ar >> word >> m_flagType;
  // Field by field: the word's own setters keep each field apart.
  auto bit = [word](int n) { return (int)((word >> n) & 1u); };
  m_notehead.SetPositionDirty(bit(2));
  m_notehead.SetPositionOverride(bit(3));
  m_notehead.SetNoteheadDirty(bit(4));
  m_notehead.SetNoteheadOverride(bit(5));
  m_notehead.SetStyleDirty(bit(6));
  m_notehead.SetStyleOverride(bit(7));
  // Position and notehead kind take four bits each, 8 to 11 and 12 to 15, and style takes the
  // whole byte from bit 16. The masks stop one field from leaking into the next.
  m_notehead.SetPosition((BYTE)((word >> 8) & 15));
  m_notehead.SetNotehead((BYTE)((word >> 12) & 15));
  m_notehead.SetStyle((BYTE)(word >> 16));
  m_notehead.SetGrace(bit(24));
  // Older documents kept the spelling the user gave.
  if (ECPerformance::GetActiveVersion() <= 2) {
    SetUserSpelled(1);
    SetSpellingDirty(0);
  }
}

// ---------------------------------------------------------------------------
// Value, glyphs and stem

void DCsvNote::SetValue(unsigned short ticks, int user) {
  // The base call stores the value code that everything below reads, so it must come first. As
  // examples, 2048 ticks are code 0 and kind 3, 512 are code 2 and kind 1, and 128 are code 4 and
  // kind 0 with a flag.
  DCsvNotate::SetValue(ticks, user);
  static const BYTE kKinds[10] = {3, 2, 1, 0, 0, 0, 0, 0, 0, 4};
  const BYTE code = GetValueCode() < 10 ? GetValueCode() : 0;
  SetNotehead(kKinds[code]);
  SetFlag(code >= 4 && code <= 8);
  // The length is in half staff spaces and grows with the flags: 16 ticks give 7 + 4 = 11. With
  // user 0, a length the user has set stays.
  SetStemLength(7, 1, 0);
}

void DCsvNote::SetFlag(int on) {
  SetBit(kHasFlags, on);
  // A flag can widen the note, so the frame has to be measured again.
  SetFrameDirty(1);
}

void DCsvNote::SetNoteheadPosition(unsigned char p) {
  m_notehead.SetPosition(p);
  // Position shifts x by a head's width for positions 1 and 2, so the old place no longer holds.
  SetPositionDirty(1);
}

void DCsvNote::SetNoteheadStyle(unsigned char style, int override) {
  if (override != 1 && m_notehead.IsStyleOverride()) return;
  m_notehead.SetStyle(style);
  m_notehead.SetStyleOverride(override ? 1 : 0);
}

int DCsvNote::GetFlagFromValue() {
  // Codes 4 (an eighth) to 8 (a 128th): one flag to five.
  const int code = GetValueCode();
  return code >= 4 && code <= 8 ? code - 3 : 0;
}

UINT DCsvNote::FlagGlyph(int count, int up) {
  static const UINT kDown[6] = {0, 74, 136, 137, 138, 139};
  static const UINT kUp[6] = {0, 106, 156, 157, 158, 159};
  // A count of 0 or one out of range gives glyph 0, which Draw takes to mean that there is no flag
  // to paint.
  if (count < 0 || count > 5) return 0;
  return up ? kUp[count] : kDown[count];
}

UINT DCsvNote::GetFontFromFlagType() { return FlagGlyph(GetFlagFromValue(), !GetStemDirection()); }

namespace {

constexpr UINT HeadGlyph(int style, int kind, bool down) {
  // Kinds 1 and 2 are open heads and the rest filled, though styles 0 and 7 have a glyph of their
  // own for kind 3 as well. Style 4 ignores the kind, and style 8 is the one that depends on the
  // stem direction.
  const bool open = kind == 1 || kind == 2;
  switch (style) {
    case 0:
    case 7: return kind == 1 ? 250 : kind == 2 ? 119 : kind == 3 ? 87 : 207;
    case 1: return open ? 218 : 192;
    case 2: return open ? 225 : 226;
    case 3: return open ? 173 : 208;
    case 4: return 243;
    case 5: return open ? 121 : 209;
    case 6: return open ? 239 : 246;
    case 8: return down ? (open ? 231 : 237) : (open ? 241 : 247);
    case 9: return open ? 194 : 242;
    case 10: return open ? 88 : 81;
    case 11: return open ? 198 : 69;
    default: return 207;
  }
}

// Every frame asks for its notehead: the styles that differ, each kind (a
// 4-bit field) and direction, looked up in one step.
constexpr int kHeadStyles = 12;
// The table is filled from HeadGlyph, so a glyph is changed there and not here. Entries are single
// bytes: the highest code now is 250, and one above 255 would be cut short.
struct HeadGlyphs {
  unsigned char glyph[kHeadStyles][16][2];
  constexpr HeadGlyphs() : glyph() {
    for (int style = 0; style < kHeadStyles; ++style)
      for (int kind = 0; kind < 16; ++kind)
        for (int down = 0; down < 2; ++down) glyph[style][kind][down] = (unsigned char)HeadGlyph(style, kind, down);
  }
};
constexpr HeadGlyphs kHeadGlyphs;

}  // namespace

UINT DCsvNote::NoteheadGlyph(int style, int kind, int down) {
  // The unsigned casts also turn negative arguments away from the table. Whatever it does not
  // cover is worked out by HeadGlyph, which gives 207 for an unknown style.
  if ((unsigned)style < kHeadStyles && (unsigned)kind < 16) return kHeadGlyphs.glyph[style][kind][down != 0];
  return HeadGlyph(style, kind, down != 0);
}

UINT DCsvNote::GetFontFromType() { return NoteheadGlyph(GetNoteheadStyle(), GetNoteheadKind(), GetStemDirection()); }

// The flag hangs from the stem's free end back towards the head, hence upwards when the stem
// points down.
int DCsvNote::GetFlagLength() { return GetStemDirection() ? m_flagHeight : -m_flagHeight; }

void DCsvNote::AttachStem() {
  const CPoint at = StemAttachment(m_noteheadWidth, m_noteheadHeight);
  m_stemX = (short)at.x;
  m_stemY = (short)at.y;
}

namespace {

// Where the stem meets a notehead of a style and kind (stem width sw, on
// the right or left side, up or down), from the note's own place.
[[gnu::always_inline]] inline CPoint StemAt(int style, int kind, int right, int down, int sw, int headWidth,
                                            int headHeight) {
  // On the right side the stem's outer edge lines up with the head's: a head 12 wide and a stem 2
  // wide give x = 10. Styles above 11 are met at the left edge on either side.
  const int x = style <= 11 && right ? headWidth - sw : 0;
  const int hh = headHeight / 2;
  int y = 0;
  // The height at which the stem starts, relative to the note's y. For styles 1 and 4 a head of
  // kind 0 is met half its height up or down, on the side the stem points to; other kinds are met
  // at the centre.
  switch (style) {
    case 0: y = down ? 0 : sw; break;
    case 1:
    case 4: y = kind == 0 ? (down ? -hh : hh) : 0; break;
    case 5: y = -hh; break;
    case 10: y = hh; break;
    case 11: y = headHeight / 4; break;
    default: y = 0;
  }
  return CPoint((short)x, (short)y);
}

}  // namespace

CPoint DCsvNote::StemAttachment(int headWidth, int headHeight) {
  return StemAt(GetNoteheadStyle(), GetNoteheadKind(), GetStemSide(), GetStemDirection(),
                MCMusicFont::GetMusicFont()->GetStemWidth(GetFontSize()), headWidth, headHeight);
}

void DCsvNote::UpdateFrame(CDC* dc, BYTE) {
  // The device serves only as a sign that measuring is wanted, as the sizes come from the font's
  // metrics. Without one the cached sizes and the dirty bit stay.
  if (!dc) return;
  if (FrameDirty()) {
    const MCMusicFont* font = MCMusicFont::GetMusicFont();
    const BYTE size = GetFontSize();
    const MCMusicFont::MusicFontMetrics head = font->GetMusicMetrics(GetFontFromType(), size);
    const MCMusicFont::MusicFontMetrics flag = font->GetMusicMetrics(GetFontFromFlagType(), size);
    m_noteheadWidth = (short)head.GetWidth();
    m_noteheadHeight = (short)head.GetHeight();
    m_flagWidth = (short)flag.GetWidth();
    m_flagHeight = (short)flag.GetHeight();
    // Cleared before assembling, which works from the four sizes just stored and does not measure
    // again.
    SetFrameDirty(0);
    AssembleWith(*font, size);
    return;
  }
  AssembleWith(*MCMusicFont::GetMusicFont(), GetFontSize());
}

void DCsvNote::Assemble() {
  if (AssembleDirty()) AssembleWith(*MCMusicFont::GetMusicFont(), GetFontSize());
}

void DCsvNote::AssembleWith(const MCMusicFont& font, BYTE size) {
  const int down = GetStemDirection();
  const CPoint at = StemAt(GetNoteheadStyle(), GetNoteheadKind(), GetStemSide(), down, font.GetStemWidth(size),
                           m_noteheadWidth, m_noteheadHeight);
  m_stemX = (short)at.x;
  m_stemY = (short)at.y;
  const bool stem = HasStem() && !IsStemHidden();
  int w = m_noteheadWidth;
  // With the stem down the flag starts at the head's left edge, so the two overlap and the wider
  // one counts. With the stem up it starts beyond the head and adds to the width: 12 + 10 = 22.
  if (GetFlag() && stem) w = down ? std::max<int>(m_noteheadWidth, m_flagWidth) : w + m_flagWidth;
  int ht = m_noteheadHeight;
  if (stem && m_stem.GetLength() != 0)
    ht = m_stem.GetLength() * font.GetNoteheadHeight(size) / 2 + m_stem.GetFraction() + m_noteheadHeight / 2;
  m_frame.SetWidth(w);
  m_frame.SetHeight(ht);
  // The offset is the part of the height above the note's y. For a stem of length 7, a font height
  // of 8 and a head 8 high, the frame is 28 + 4 = 32 high; the offset is 4 with the stem down and
  // 28 with it up.
  m_frame.SetHeightOffset(down ? m_noteheadHeight / 2 : ht - m_noteheadHeight / 2);
  SetAssembleDirty(0);
}

void DCsvNote::UpdateTieDirectionByPitch(DCsvClef* clef) {
  if (!clef) return;
  MCPitch middle = DCsvClef::LinePitch(clef->GetMiddleLineMidiPitch());
  MCPitchUtils utils;
  // Below the middle line the tie curves below, on or above it above.
  SetTieDirection(utils.OrderedDiatonic(middle, m_spelling) < 0);
}

// ---------------------------------------------------------------------------
// Frames and hit tests

void DCsvNote::GetNoteheadFrame(BYTE layout, CRect* rect) {
  if (!rect) return;
  const int y = GetY(layout, 1, 0, 0);
  rect->left = GetX(layout, 1, 0, 0);
  rect->right = rect->left + m_noteheadWidth;
  // The note's y is the middle of the head. Top is the larger number here, so callers normalise
  // before testing for overlap.
  rect->top = y + m_noteheadHeight / 2;
  rect->bottom = y - m_noteheadHeight / 2;
}

void DCsvNote::GetFlagFrame(BYTE layout, CRect* rect) {
  if (!rect) return;
  rect->left = GetX(layout, 1, 0, 0) + m_stemX;
  rect->right = rect->left + m_flagWidth;
  // The flag starts at the stem's end, taken with the attachment height added to the stem's reach.
  rect->top = GetY(layout, 1, 0, 0) + m_stemY + GetStemHeight();
  rect->bottom = rect->top + GetFlagLength();
}

namespace {

// The outside codes of a frame against a query rectangle, both normalised.
int NoteOutside(CRect f, CRect q) {
  // Bit 2 marks a miss and the others say where the query lies: 16 right of the frame, 32 left of
  // it, 4 at smaller y, 8 at larger y. A frame from x 10 to 20 and a query from 30 to 40 at the
  // same height give 2 + 16 = 18. Edges that merely touch add no side bit.
  int r = 2;
  if (f.right < q.left) r |= 16;
  if (q.right < f.left) r |= 32;
  if (q.bottom < f.top) r |= 4;
  if (f.bottom < q.top) r |= 8;
  return r;
}

// Whether the stem or the flag the note draws meets the query.
int StemOrFlagMeets(DCsvNote* note, BYTE layout, CPoint origin, CRect query) {
  CRect parts[2];
  if (!note->IsStemHidden()) note->GetStemFrame(layout, &parts[0]);
  note->GetFlagFrame(layout, &parts[1]);
  query.NormalizeRect();
  for (CRect& part : parts) {
    part.OffsetRect(origin);
    part.NormalizeRect();
    // A part without height is nothing to hit. One without width is widened to 1, because an empty
    // rectangle intersects nothing and a very thin stem could not be picked.
    if (part.Height() <= 0) continue;
    if (part.Width() <= 0) part.right = part.left + 1;
    CRect meet;
    if (meet.IntersectRect(&part, &query)) return 1;
  }
  return 0;
}

}  // namespace

int DCsvNote::HitTest(CDC*, BYTE layout, CRect* target, CPoint origin, int option) {
  if (IsHiddenNow()) return 128;
  // Stale geometry answers 64 rather than a hit or a miss. Option 0 tests the head, option 2 the
  // stem and flag, and other values the whole frame.
  if (PositionDirty() || FrameDirty()) return 64;
  if (option == 2) return target && StemOrFlagMeets(this, layout, origin, *target) ? 1 : 2;
  CRect f;
  if (option)
    GetFrame(layout, &f, 0, 0, 0);
  else
    GetNoteheadFrame(layout, &f);
  f.OffsetRect(origin);
  f.NormalizeRect();
  if (f.IsRectEmpty()) return 64;
  // Without a target the question is merely whether the note has a frame at all; option 2 has
  // already answered a null target with a miss.
  if (!target) return 1;
  CRect q = *target;
  q.NormalizeRect();
  CRect meet;
  if (meet.IntersectRect(&f, &q)) return 1;
  return NoteOutside(f, q);
}

int DCsvNote::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) {
  if (IsHiddenNow()) return 128;
  if (PositionDirty() || FrameDirty()) return 64;
  // The point becomes a one-unit square so that the rectangle test can serve it.
  if (option == 2) return StemOrFlagMeets(this, layout, origin, CRect(point, CSize(1, 1))) ? 1 : 2;
  CRect f;
  if (option)
    GetFrame(layout, &f, 0, 0, 0);
  else
    GetNoteheadFrame(layout, &f);
  f.OffsetRect(origin);
  f.NormalizeRect();
  if (f.IsRectEmpty()) return 64;
  // PtInRect leaves out the right and bottom edges. A point at x = 20 on a frame from 10 to 20 is
  // therefore a miss, yet lies strictly on no side and gets a plain 2.
  if (f.PtInRect(point)) return 1;
  (void)dc;
  return NoteOutside(f, CRect(point.x, point.y, point.x, point.y));
}

// ---------------------------------------------------------------------------
// Placing and drawing

int DCsvNote::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE) {
  // A MIDI pitch of 0 stands for a note without a pitch, which has no height on the staff; Draw
  // passes over it too.
  if (!root || !m_pOwner || m_spelling.GetMidiPitch() == 0) return 0;
  MCVoiceTrack* voiceTrack = m_pOwner->GetVoiceTrack();
  if (!voiceTrack) return 0;
  if (!measure) measure = KindCast<ECMeasure>(m_pOwner->GetAncestor(32, -1));
  if (!measure) return 0;
  MCRulerRuler* ruler = GetMeasureRuler(root, measure);
  int x = 0;
  if (ruler) {
    x = ruler->GetXPositionForTick2(GetTickStart(1), GetBase(1), GetBase(0));
    // A notehead moved across the stem (a second in a chord) by its width.
    if (const int moved = GetNoteheadPosition(); moved == 1 || moved == 2) {
      // Position 1 moves the head left and 2 moves it right. The width is measured at size 3, not
      // at the note's own font size.
      const int w = MCMusicFont::GetMusicFont()->GetMusicMetrics(GetFontFromType(), 3).GetWidth();
      x += moved == 2 ? w : -w;
    }
    x += GetVoiceSecondShift();
  }
  if (!staff) staff = GetStaff(root, m_pOwner->GetTrack());
  const int voice = (int)voiceTrack->GetVoice();
  ECClef* clef = nullptr;
  if (staff) {
    // The clef at the note, or at the measure's start for a note before it.
    MCTime* own = m_pOwner->GetTime();
    // The later of the two times is used, so a note that starts ahead of its measure still gets
    // the clef that holds in that measure.
    MCTime& t = own && *measure->GetTime() < *own ? *own : *measure->GetTime();
    // On a staff of type 1, voices from 4 up belong to the lower hand and look up the other clef.
    clef = GetClefAt(staff, t, (unsigned char)(staff->GetStaffType() == 1 && voice >= 4));
  }
  ECClef* temporary = nullptr;
  if (!clef) {
    temporary = clef = new ECClef((BYTE)0);
    temporary->Ref();
    clef->GetData(2, 1);
  }
  int result = 0;
  if (auto* measureData = KindCast<DCsvMeasure>(measure->GetData(2, 0))) {
    const int y = measureData->GetYPositionForPitch(m_spelling, voice, clef->GetClefType());
    // With both coordinates the point is written at once.
    if (!ruler)
      SetY(y, 0, 0);
    else if (m_pPosition)
      m_pPosition->SetPosition(x, y, 0, 0);
    // The ledger lines depend on the same clef as y, so they are renewed together with it.
    measureData->SetLedgerLines(this, clef);
    result = 1;
  } else if (ruler) {
    SetX(x, 0, 0);
  }
  if (temporary) temporary->Unref(1);
  return result;
}

int DCsvNote::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow() || m_spelling.GetMidiPitch() == 0) return 128;
  UpdateFrame(FrameDC(dc), layout);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const COLORREF color = GetColor(dc);
  font->SetFontColor(color);
  font->SelectFont(dc, GetFontSize());
  const int s = font->GetNoteheadHeight(GetFontSize());
  const int sw = font->GetStemWidth(GetFontSize());
  const CPoint at = GetPosition(layout, 1, 0, 0);
  // The head, and the stem's ends, on whole device pixels.
  POINT snaps[3] = {at + origin, {0, 0}, {0, 0}};
  // The points are snapped in one call, with the stem's two ends included only if a stem is drawn;
  // the unused entries are left out by the count.
  int count = 1;
  const int stem = HasStem() && !IsStemHidden();
  if (stem) {
    // The stem meets the notehead as this device draws it; what the note
    // keeps stays what the layout measured.
    const MCMusicFont::MusicFontMetrics head = font->GetMusicExtent(dc, GetFontFromType());
    const CPoint stemAt = StemAttachment(head.GetWidth(), head.GetHeight());
    snaps[1] = at + stemAt + origin;
    // The end takes its x from the attachment but its y from the note itself, as GetStemHeight
    // already measures from there.
    snaps[2] = at + CPoint(stemAt.x, GetStemHeight()) + origin;
    count = 3;
  }
  ::PfSnapToDevice(dc->m_hAttribDC, snaps, count);
  const CPoint P = snaps[0];

  if (stem) {
    const CPoint S = snaps[1];
    const CPoint E = snaps[2];
    const int down = GetStemDirection();
    DrawLine line;
    if (down)
      line.Draw(dc, CPoint(S.x, S.y - sw), E, sw, color, 1, 1);
    else
      line.Draw(dc, S, E, sw, color, 1, 1);
    if (GetFlag()) {
      // The flag glyph is set back from the stem's end by the length added for extra flags. For 16
      // ticks and s = 8 that is 4 x 8 / 2 = 16, upwards with the stem down and downwards with it
      // up.
      int a = AddToStemLength() * s / 2;
      if (!down) a = -a;
      const char flag = (char)(GetFontFromFlagType() & 0xFF);
      if (flag) dc->TextOut(down ? P.x : E.x, E.y + a, &flag, 1);
    }
  }

  if (GetLedgerLineCount() > 0) {
    // Ledger lines do not follow the note's own colour: they are grey on a ghosted note and
    // otherwise permanent colour. The text colour is put back afterwards because the head is still
    // to be drawn.
    const COLORREF previous = dc->SetTextColor(IsGhosted() ? GetSysColor(COLOR_GRAYTEXT) : GetPermanentColor());
    const int below = GetLedgerLineDirection();
    const int step = below ? s : -s;
    int y = P.y;
    if (IsLedgerHalfStep()) y += below ? s / 2 : -s / 2;
    const unsigned ticks = GetValue();
    // The longest values, 1024 and 2048 ticks, take a ledger glyph of their own.
    const char ledger = (char)(ticks == 1024 || ticks == 2048 ? 96 : 95);
    for (int i = 0; i < GetLedgerLineCount(); ++i, y += step) dc->TextOut(P.x, y, &ledger, 1);
    dc->SetTextColor(previous);
  }

  // Style 7 leaves out the head, although it is measured with style 0's glyphs, so the note keeps
  // its width and its stem.
  if (GetNoteheadStyle() != 7) {
    const char head = (char)(GetFontFromType() & 0xFF);
    dc->TextOut(P.x, P.y, &head, 1);
  }
  font->DeselectFont(dc);
  return 1;
}

// ---------------------------------------------------------------------------
// Spacing reach

namespace {

DCsvBase* NoteChildData(ECBase* child) { return child ? KindCast<DCsvBase>(child->GetData(2, 0)) : nullptr; }

// The first child of an event id with display data, or null.
DCsvBase* NoteFirstChildData(ECBase* owner, int id) {
  CTypedPtrList<MCEventList, ECBase*>* children = owner ? owner->GetChildren() : nullptr;
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    // A matching child without display data does not end the search; the next one is tried.
    if (child->GetEventId() != id) continue;
    if (DCsvBase* data = NoteChildData(child)) return data;
  }
  return nullptr;
}

}  // namespace

namespace {

// Whether a note of another voice in the same hand, among the measure's
// elements (beams, tuplets and chords held), sounds at the time and stands
// one diatonic step above the spelling.
bool OtherVoiceSecondAbove(ECBase* parent, const MCTime& at, int voice, int lowerHand, const MCPitch& spelling) {
  CTypedPtrList<MCEventList, ECBase*>* children = parent ? parent->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    // Notes can be nested in beams, tuplets and chords, so these are searched to any depth before
    // their siblings.
    if (id == 7 || id == 66 || id == 12) {
      if (OtherVoiceSecondAbove(child, at, voice, lowerHand, spelling)) return true;
      continue;
    }
    if (id != 37 || !child->GetTime() || !(*child->GetTime() == at)) continue;
    const int other = child->GetVoice();
    // A lowerHand of -1 means that the staff does not separate hands, and notes of any other voice
    // count. Otherwise voices 0 to 3 and those from 4 up are kept apart.
    if (other == voice || (lowerHand >= 0 && (other >= 4) != (lowerHand == 1))) continue;
    auto* note = KindCast<DCsvNote>(child->GetData(2, 0));
    if (!note || note->IsHidden() || note->GetSpelling().GetMidiPitch() == 0) continue;
    MCPitch low = spelling, high = note->GetSpelling();
    MCPitchUtils utils;
    // Steps are counted by spelling, not in semitones, so a note on the same step with another
    // accidental does not count as a second.
    if (utils.OrderedDiatonic(low, high) == 1) return true;
  }
  return false;
}

}  // namespace

int DCsvNote::GetVoiceSecondShift() {
  // The lower note of the pair is the one that gives way, and only with its stem down. The search
  // looks upwards, so the note above does not move in answer.
  if (!m_pOwner || m_pOwner->GetEventId() != 37 || !GetStemDirection() || m_spelling.GetMidiPitch() == 0) return 0;
  MCTime* at = m_pOwner->GetTime();
  // A chord's notes keep the chord's own columns (asked first: most notes
  // stand in chords).
  if (!at || m_pOwner->GetAncestor(12, -1)) return 0;
  ECBase* measure = m_pOwner->GetAncestor(32, -1);
  if (!measure) return 0;
  auto* staff = KindCast<ECStaff>(measure->GetAncestor(55, -1));
  const int voice = m_pOwner->GetVoice();
  // The hand is worked out with the same limit as the clef in Position, voice 4, and only for a
  // staff of type 1.
  const int lowerHand = staff && staff->GetStaffType() == 1 ? (voice >= 4 ? 1 : 0) : -1;
  if (!OtherVoiceSecondAbove(measure, *at, voice, lowerHand, m_spelling)) return 0;
  // The shift is one head's width to the right. It enters both x and the right-hand reach, so
  // spacing and placement agree.
  return MCMusicFont::GetMusicFont()->GetMusicMetrics(GetFontFromType(), 3).GetWidth();
}

short DCsvNote::GetTotalWidthLeft(BYTE layout) {
  // Widths that have been set outright win over measuring.
  if (m_widthsSet) return m_widthLeft;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner ? m_pOwner->GetChildren() : nullptr;
  if (!children) return 0;
  int left = 0;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id == 1) {
      DCsvBase* accidental = NoteChildData(child);
      if (!accidental || accidental->IsHidden()) continue;
      ACPosition::PlaceNow(accidental, nullptr, nullptr, nullptr, nullptr, layout);
      // Places left of the note are negative, so an accidental at x = -12 reaches 12. The children
      // do not add up: the furthest one decides.
      left = std::max(left, -accidental->GetX(layout, 1, 0, 0));
    } else if (id == 27) {
      auto* grace = KindCast<DCsvNotate>(NoteChildData(child));
      if (!grace) return 0;
      // With room before the grace notes too, apart from the barline or
      // the note before.
      left = std::max(left, grace->GetTotalWidthLeft(layout) - grace->GetX(layout, 1, 0, 0) + GraceNoteGap());
    }
  }
  // The reach is kept within a short, so an extreme offset ends at the limit instead of wrapping
  // round to the other sign.
  return (short)std::clamp(left, -32768, 32767);
}

short DCsvNote::GetTotalWidthRight(BYTE) {
  if (m_widthsSet) return m_widthRight;
  if (DCsvBase* dot = NoteFirstChildData(m_pOwner, 20)) {
    const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
    // With the stem up, a flag stands where the dot would go, so the dot follows the whole frame.
    // For s3 = 8, a head of 12, a dot of 4 and a frame of 22, the reach is 24 without a flag in
    // the way and 22 + 4 + 4 = 30 with one.
    const int right = GetStemDirection() || !GetFlag() ? s3 + m_noteheadWidth + dot->GetWidth()
                                                       : GetWidth() + dot->GetWidth() + s3 / 2;
    return (short)std::clamp(right + GetVoiceSecondShift(), -32768, 32767);
  }
  return (short)(GetWidth() + GetVoiceSecondShift());
}

// ---------------------------------------------------------------------------
// A note drawn alone

int DCsvNote::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  // A note inside a measure keeps its own place and the rectangle is ignored. Marking it dirty
  // first makes Draw measure it afresh.
  if (m_pOwner && m_pOwner->GetAncestor(32, -1)) {
    SetFrameDirty(1);
    SetAssembleDirty(1);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    SetPositionDirty(0);
    SetFrameDirty(0);
    return 1;
  }
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  CFont* before = dc->GetCurrentFont();
  // The handle is kept rather than the CFont pointer, which may be a temporary object.
  const HGDIOBJ beforeHandle = before ? before->m_hObject : nullptr;
  const UINT beforeAlign = dc->GetTextAlign();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  // The music font is shared, so its settings are saved before it is resized to the rectangle and
  // restored once the note is drawn.
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  const MCMusicFont::MusicFontMetrics head = font->GetMusicExtent(dc, GetFontFromType());
  const MCMusicFont::MusicFontMetrics flag = font->GetMusicExtent(dc, GetFontFromFlagType());
  m_noteheadWidth = (short)head.GetWidth();
  m_noteheadHeight = (short)head.GetHeight();
  m_flagWidth = (short)flag.GetWidth();
  m_flagHeight = (short)flag.GetHeight();
  m_stemX = m_noteheadWidth;
  m_stemY = 0;
  SetAssembleDirty(1);
  Assemble();
  // With the frame clean, the UpdateFrame calls below and in Draw reuse the sizes just measured on
  // the device instead of replacing them with the stored metrics.
  SetFrameDirty(0);
  SetAssembleDirty(0);
  UpdateFrame(FrameDC(dc), 0);
  CenterPosition(dc, rect);
  // Draw passes over a note with MIDI pitch 0, so one is given here. It replaces whatever spelling
  // the note had and stays after the call.
  m_spelling.SetPitch(60, 0, 1);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->DeselectFont(dc);
  // The settings go back after the font is deselected, and the device then gets its earlier font
  // and text alignment.
  font->RestoreLogFont(lf, nm);
  if (beforeHandle) ::SelectObject(dc->m_hDC, beforeHandle);
  dc->SetTextAlign(beforeAlign);
  return 1;
}
