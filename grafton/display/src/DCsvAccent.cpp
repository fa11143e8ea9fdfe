/*
 * Places and selects glyphs for accents attached to notes and chords. Position first decides
 * whether this accent shows at all, then chooses the side, then refreshes the frame, and last
 * computes an offset from the note. That order matters, because the side selects the glyph and the
 * glyph's size enters the offset. Bit 20 holds the side, with nonzero meaning below, bit 21 marks
 * the side as fixed, and bit 22 records that Position itself hid the accent.
 */
#include "grafton/DCsvAccent.h"

#include <cstdlib>

#include "grafton/DCsvChord.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvAccent, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

DCsvNotate* AccentNotateOf(ECBase* e) { return e ? dynamic_cast<DCsvNotate*>(e->GetData(2, 0)) : nullptr; }

// The note of a chord its stem starts from, by spelled pitch.
DCsvNotate* AccentChordAnchor(ECBase* chord) {
  auto* data = dynamic_cast<DCsvChord*>(chord->GetData(2, 0));
  return data ? data->GetAnchorNote(1) : nullptr;
}

bool AccentOneOf(int type, std::initializer_list<int> types) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

}  // namespace

DCsvAccent::DCsvAccent() {
  SetBit(20, 0);
  SetBit(21, 0);
  SetBit(22, 0);
  SetPositionRecord(new MCPosition);
}

DCsvAccent::DCsvAccent(const DCsvAccent& other) : DCsvBase(other) {
  // Position writes through the position record, so one is made if the base copy left none.
  if (!m_pPosition) SetPositionRecord(new MCPosition);
  for (int bit = 20; bit <= 22; ++bit) SetBit(bit, other.Bit(bit));
}

DCsvAccent::~DCsvAccent() = default;

DCsvAccent& DCsvAccent::operator=(const DCsvAccent& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  for (int bit = 20; bit <= 22; ++bit) SetBit(bit, other.Bit(bit));
  return *this;
}

void DCsvAccent::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvAccent::Copy(CObject* other) {
  if (DCsvAccent* source = dynamic_cast<DCsvAccent*>(other)) *this = *source;
  return this;
}

// Once a side is fixed, calls with fixed other than 1 are ignored. Position passes 0, so its
// automatic choice does not override a fixed side.
void DCsvAccent::SetLocation(int location, int fixed) {
  if (Bit(21) && fixed != 1) return;
  SetBit(20, location);
  SetBit(21, fixed == 1);
}

// The fallback 255 has no row in the glyph table, so an accent without a matching owner gets glyph
// 0.
BYTE DCsvAccent::GetType() {
  ECAccent* accent = dynamic_cast<ECAccent*>(m_pOwner);
  return accent ? accent->GetAccentType() : 255;
}

// The types have gaps, so rows are searched rather than indexed. Type 1 gives 94 above and 118
// below; an unlisted type gives 0.
UINT DCsvAccent::GlyphFor(BYTE type, int below) {
  struct Row {
    BYTE type;
    BYTE above, below;
  };
  static const Row kRows[] = {
      {0, 107, 107},  {1, 94, 118},   {2, 62, 62},    {3, 45, 45},    {4, 174, 39},   {5, 249, 223},
      {6, 172, 232},  {7, 144, 145},  {8, 148, 149},  {9, 143, 142},  {10, 146, 147}, {11, 248, 60},
      {12, 83, 83},   {13, 90, 90},   {14, 167, 167}, {15, 44, 44},   {30, 178, 178}, {31, 179, 179},
      {32, 246, 246}, {33, 203, 203}, {34, 182, 182}, {35, 111, 111}, {36, 111, 111}, {37, 203, 203},
      {50, 204, 204}, {51, 205, 205}, {70, 150, 150}, {71, 76, 76},   {72, 192, 192},
  };
  for (const Row& r : kRows)
    if (r.type == type) return below ? r.below : r.above;
  return 0;
}

UINT DCsvAccent::GetFontFromType() { return GlyphFor(GetType(), GetLocation()); }

int DCsvAccent::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase*, BYTE layout) {
  if (!m_pOwner || m_pOwner->GetParents().IsEmpty()) return 0;
  ECBase* carrier = m_pOwner->GetParents().GetHead();
  DCsvNotate* item = AccentNotateOf(carrier);
  if (!item) return 0;

  // Only the anchor note of a chord shows its accents.
  ECBase* chord = carrier->GetEventId() == 12 ? carrier : nullptr;
  for (POSITION pos = carrier->GetParents().GetHeadPosition(); pos && !chord;) {
    ECBase* parent = carrier->GetParents().GetNext(pos);
    if (parent->GetEventId() == 12) chord = parent;
  }
  if (chord) {
    if (!AccentNotateOf(chord)) return 0;
    if (AccentChordAnchor(chord) != item) {
      // Bit 22 is set just when this code does the hiding. An accent that was already hidden for
      // another reason is therefore not revealed when its note later becomes the anchor.
      if (!IsHidden()) {
        SetHidden(1);
        SetBit(22, 1);
      }
      return 1;
    }
  }
  if (Bit(22)) {
    SetHidden(0);
    SetBit(22, 0);
  }

  const int hand = carrier->GetVoice() > 3 ? 1 : 0;
  if (!staff) staff = GetStaff(root, carrier->GetTrack());
  const int staffType = staff ? staff->GetStaffType() : 0;
  if (!measure) measure = dynamic_cast<ECMeasure*>(carrier->GetAncestor(32, -1));
  auto* measureData = measure ? dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0)) : nullptr;
  const int single = measureData ? measureData->IsSingleVoice(hand) : 1;

  const int type = GetType();
  const int stemDown = item->GetStemDirection();
  // Some types have a set side. The rest go to the stem side when voices share the measure,
  // keeping clear of the other voice, and opposite the stem for a single voice, except on staff
  // type 6, where they go above.
  if (AccentOneOf(type, {15, 30, 31, 32, 33, 34, 35, 36, 37, 50, 51, 70, 71, 72}))
    SetLocation(0, 0);
  else if (AccentOneOf(type, {12, 13, 14}))
    SetLocation(1, 0);
  else if (!single)
    SetLocation(stemDown, 0);
  else
    SetLocation(staffType == 6 ? 0 : !stemDown, 0);

  // The clef in force, or a treble clef made for this placing.
  MCTime* time = carrier->GetTime();
  ECClef* clef = staff && time ? staff->GetClefAtTime(*time, (unsigned char)hand) : nullptr;
  ECClef* temporary = nullptr;
  if (!clef) {
    temporary = new ECClef(0);
    temporary->Ref();
    clef = temporary;
  }
  // Drops the reference to the temporary clef on each way out, including the early returns below.
  // It does nothing when the staff supplied the clef.
  struct Release {
    ECClef* clef;
    ~Release() {
      if (clef) clef->Unref(1);
    }
  } release{temporary};
  DCsvClef* clefData = dynamic_cast<DCsvClef*>(clef->GetData(2, 1));
  if (!clefData) return 0;

  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font->GetNoteheadHeight(GetFontSize());
  const int w = font->GetNoteheadWidth(GetFontSize());
  // The side chosen above may have changed the glyph, so the old frame cannot be reused.
  SetFrameDirty(1);
  UpdateFrame(nullptr, layout);

  MCPitch& spelling = item->GetSpelling();
  MCPitch middle;
  middle.SetPitch(clefData->GetMiddleLineMidiPitch(), 0, 1);
  MCPitchUtils utils;
  // Height of the note over the middle line in staff steps, so the outer lines are at 4 and -4.
  // The values of n below count the same steps from the note, upward positive.
  const int d = utils.OrderedDiatonic(middle, spelling);
  const int L = item->GetStemLength(1), L0 = item->GetStemLength(0);
  const int inSpace = clefData->InSpace(spelling);
  // Whether the stem ends in a space: an even length keeps the note's line or space, an odd one
  // swaps it.
  const bool endInSpace = (inSpace && L % 2 == 0) || (!inSpace && L % 2 == 1);
  const int below = GetLocation();
  int y;
  if (AccentOneOf(type, {0, 3, 11})) {
    int n;
    // Inside the staff these types must land in a space. With d = -4 and L = 7 the stem ends at 3,
    // a space, and n = 9 puts the accent at 5; with L = 6 it ends at 2, a line, and n is again 9.
    // From 4 upward one step past the stem is enough.
    if (!below && !stemDown)
      n = d + L >= 4 ? L + 1 : endInSpace ? L + 2 : L + 3;
    else if (below && stemDown)
      n = d - L <= -4 ? -(L + 1) : endInSpace ? -(L + 2) : -(L + 3);
    else {
      n = std::abs(clefData->GetDistanceFromMiddleLine(spelling)) > 3 || inSpace ? 2 : 3;
      if (below) n = type == 11 ? -n - 1 : -n;
    }
    // Half the notehead height is rounded up before multiplying, unlike in the other branch: for h
    // = 7 and n = 3 this gives 12, the other 10.
    y = n * ((h + 1) / 2);
    if (type == 3) y -= m_frame.GetHeight();
  } else {
    int n;
    if (!stemDown && !below) {
      // 5 - d puts the accent at step 5, just over the staff, whatever the note's height; a stem
      // that reaches higher pushes it further.
      n = d + L0 < 4 ? 5 - d : L + 1;
    } else if (!stemDown) {
      // Both cases meet at d = -2, where -6 - d and -4 are equal, so accents don't jump as notes
      // descend.
      n = d > -2 ? -6 - d : -4;
      if (type == 1 || type == 6) n -= 2;
      if (AccentOneOf(type, {5, 7, 8, 10})) n -= 1;
      if (type == 9) n -= 3;
    } else if (below) {
      n = d - L > -4 ? -6 - d : -(L + 2);
    } else {
      n = d >= 2 ? 3 : 5 - d;
    }
    y = n * h / 2;
  }

  const int W = m_frame.GetWidth(), o = m_frame.GetWidthOffset();
  int x;
  if (type == 15) {
    MCRulerRuler* ruler = time ? GetRulerMgr(root, time) : nullptr;
    if (!ruler) return 0;
    const int pulse = item->GetBase(1), borrowed = item->GetBase(0);
    const int r = ruler->GetResolution2(pulse, borrowed);
    // The far end is one ruler step before the note's end. With start 0, duration 256 and r = 64
    // it is tick 192, and x is the distance from the start tick to it.
    const unsigned short start = item->GetTickStart(1);
    const unsigned short last = (unsigned short)(start + item->GetTickDuration(1) - r);
    x = (unsigned short)(ruler->GetXPositionForTick2(last, pulse, borrowed) -
                         ruler->GetXPositionForTick2(start, pulse, borrowed));
  } else if (stemDown) {
    x = (w - W) / 2;
  } else if (type == 0) {
    // Above an upward stem the glyph is centred on the notehead's right edge; below, on the
    // notehead itself.
    x = below ? (w - W - 2 * o) / 2 : w - (W + 2 * o) / 2;
  } else if (AccentOneOf(type, {1, 4, 6, 30, 31, 32})) {
    x = below ? (w - W) / 2 : w - W / 2;
  } else {
    x = (w - W) / 2;
  }
  SetPosition(x, y, 0, 0);
  return 1;
}
