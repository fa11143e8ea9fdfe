/*
 * Displays a clef and answers what its staff lines mean in pitch. One table row per clef type
 * supplies the line pitches, the glyph and the staff line, and the pitch queries, placement and
 * drawing all read from it. Position finds the measure and asks its ruler for x, either in the
 * prolog or inside the measure, where the notes' reach to the left is added. UpdateFrame and Draw
 * select the font through the same pair of helpers, so a reduced clef is measured at the size it
 * is drawn.
 */
#include "grafton/DCsvClef.h"

#include <algorithm>
#include <array>
#include <vector>

#include "grafton/DCsvChord.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPitchUtils.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"
#include "platform/mapping.h"

IMPLEMENT_SERIAL(DCsvClef, DCsvBase, VERSIONABLE_SCHEMA | 2)

const DCsvClef::Row& DCsvClef::GetRow() {
  // A row holds the top, middle and bottom line pitches, the staff line, the glyph and the top
  // line's letter counted from C = 0. In the first row 77 is an F, letter 3.
  static const Row kRows[9] = {
      {77, 71, 64, 3, 38, 3}, {89, 83, 76, 3, 160, 3}, {65, 59, 52, 3, 86, 3},
      {57, 50, 44, 1, 63, 5}, {69, 62, 56, 1, 114, 5}, {45, 38, 32, 1, 116, 5},
      {64, 57, 51, 1, 66, 2}, {67, 60, 54, 2, 66, 4},  {29, 23, 16, 2, 214, 0},
  };
  static const Row kEmpty = {0, 0, 0, 3, 0, 0};
  const BYTE type = GetType();
  // An unknown type gets a row with glyph 0, which the drawing code takes as nothing to draw.
  return type < 9 ? kRows[type] : kEmpty;
}

DCsvClef::DCsvClef() {
  SetFullSize(1);
  SetHideCourtesy(0);
  SetPositionRecord(new MCPosition);
}

DCsvClef::DCsvClef(const DCsvClef& other) : DCsvClef() { *this = other; }

DCsvClef::~DCsvClef() = default;

DCsvClef& DCsvClef::operator=(const DCsvClef& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  SetFullSize(other.IsFullSize());
  SetHideCourtesy(other.IsHideCourtesy());
  return *this;
}

void DCsvClef::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvClef::Copy(CObject* other) {
  if (DCsvClef* source = dynamic_cast<DCsvClef*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

BYTE DCsvClef::GetType() {
  ECClef* clef = KindCast<ECClef>(GetOwner());
  // Without a clef owner the type is 0, so the queries answer from the first row.
  return clef ? clef->GetClefType() : 0;
}

BYTE DCsvClef::GetHand() {
  ECClef* clef = KindCast<ECClef>(GetOwner());
  return clef ? clef->GetHand() : 0;
}

UINT DCsvClef::GetFontFromType() { return GetRow().glyph; }
BYTE DCsvClef::GetTopLineMidiPitch() { return GetRow().top; }
BYTE DCsvClef::GetMiddleLineMidiPitch() { return GetRow().middle; }
BYTE DCsvClef::GetBottomLineMidiPitch() { return GetRow().bottom; }
BYTE DCsvClef::GetStaffLine() { return GetRow().staffLine; }

const MCPitch& DCsvClef::LinePitch(BYTE midi) {
  // Made once (also safe when the zoom worker asks first) and only read.
  static const std::array<MCPitch, 256> kLines = [] {
    std::array<MCPitch, 256> lines;
    for (int m = 0; m < 256; ++m) lines[m].SetPitch((BYTE)m, 0, 1);
    return lines;
  }();
  return kLines[midi];
}

int DCsvClef::GetDistanceFromMiddleLine(MCPitch& pitch) {
  // A pitch of the call's own: the queries also run on the zoom worker.
  MCPitch middle = LinePitch(GetMiddleLineMidiPitch());
  MCPitchUtils utils;
  return utils.UnorderedDiatonic(middle, pitch);
}

int DCsvClef::InSpace(MCPitch& pitch) {
  if (GetType() == 8) return 1;
  // Lines lie an even number of steps from the middle line. Test the result for nonzero, since a
  // negative odd distance would give -1.
  return GetDistanceFromMiddleLine(pitch) % 2;
}

// Step 0 is the top line and positive steps go up. The letter's distance from the top line is
// counted in semitones, then the key's change to that letter is added. The notehead matters only
// for type 8.
BYTE DCsvClef::StaffLineToMidiPitch(short step, DCsvKey* key, int notehead) {
  if (GetType() == 8) return MCPitch::StaffDegreeToMidiPitch(step + 17, notehead);
  static const signed char kNatural[7] = {0, 2, 4, 5, 7, 9, 11};
  const signed char* d = key ? key->GetDiatonicVector() : kNatural;
  const signed char* k = key ? key->GetKeyVector() : kNatural;
  const Row& row = GetRow();
  const int r = row.topLetter % 7;
  int pitch;
  if (step >= 0) {
    const int o = step / 7;
    // For type 0, step 4 gives letter (3 + 4) % 7 = 0, a C. Its interval 0 - 5 wraps to 7, so the
    // pitch is 77 + 7 = 84.
    const int i = (r + step % 7) % 7;
    int interval = d[i] - d[r];
    if (interval < 0) interval += 12;
    pitch = row.top + interval + (k[i] - d[i]) + 12 * o;
  } else {
    const int o = -(step / 7);
    // C++ remainders keep the sign, so 7 is added before the modulo. For type 0, step -8 has o = 1
    // and letter (-1 + 3 + 7) % 7 = 2, giving 77 - 1 - 12 = 64, the row's bottom line.
    const int i = (step % 7 + r + 7) % 7;
    int interval = d[r] - d[i];
    if (interval < 0) interval += 12;
    pitch = row.top - interval - 12 * o + (k[i] - d[i]);
  }
  return (BYTE)(pitch < 0 ? 0 : pitch > 127 ? 127 : pitch);
}

// Finds the farthest reach to the left among the notes and chords that start exactly at the given
// time. A null measure gives 0.
int DCsvClef::GetNotesLeftAt(ECBase* measure, const MCTime& at) {
  int widest = 0;
  CTypedPtrList<MCEventList, ECBase*>* children = measure ? measure->GetChildren() : nullptr;
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id == 7 || id == 66) {
      // Beams and tuplets hold their notes and chords.
      widest = std::max(widest, GetNotesLeftAt(child, at));
    } else if ((id == 12 || id == 37) && child->GetTime() && *child->GetTime() == at) {
      auto* data = KindCast<DCsvNotate>(child->GetData(2, 0));
      auto* chord = KindCast<DCsvChord>(data);
      if (data) widest = std::max(widest, data->GetTotalWidthLeft(0) + (chord ? chord->GetTurnReach(0) : 0));
    }
  }
  return widest;
}

int DCsvClef::GetTurnReachBefore(ECBase* measure, const MCTime& at) {
  // The chords that start last before the time.
  std::vector<ECBase*> chords;
  // A null measure is harmless here: it is popped, has no children, and the result is 0.
  std::vector<ECBase*> pending{measure};
  MCTime last;
  bool found = false;
  while (!pending.empty()) {
    ECBase* parent = pending.back();
    pending.pop_back();
    CTypedPtrList<MCEventList, ECBase*>* children = parent ? parent->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* child = children->GetNext(pos);
      const int id = child->GetEventId();
      if (id == 7 || id == 66) pending.push_back(child);
      if (id != 12 || !child->GetTime() || !(*child->GetTime() < at)) continue;
      // A later start discards the chords gathered so far, while an equal one joins them. With
      // starts 0, 256 and 256 before a time of 512, the two at 256 remain.
      if (!found || last < *child->GetTime()) chords.clear();
      if (!found || !(*child->GetTime() < last)) {
        last = *child->GetTime();
        found = true;
        chords.push_back(child);
      }
    }
  }
  int widest = 0;
  for (ECBase* chord : chords)
    if (auto* data = KindCast<DCsvChord>(chord->GetData(2, 0))) widest = std::max(widest, data->GetTurnReach(1));
  return widest;
}

int DCsvClef::GetMidMeasureRoom() {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  // Until a frame has been measured, the width comes from the font's metrics for the glyph.
  const int width = GetWidth() > 0 ? GetWidth() : font->GetMusicMetrics(GetFontFromType(), 3).GetWidth();
  return width + font->GetNoteheadWidth(3);
}

int DCsvClef::Position(ECBase* root, ECStaff*, ECMeasure* measure, ECBase* context, BYTE) {
  ECBase* m = measure;
  // The measure is the one passed in, else the context, else the owner's first parent with event
  // id 32.
  if (!m && context && context->GetEventId() == 32) m = context;
  if (!m && GetOwner()) {
    CTypedPtrList<MCEventList, ECBase*>& parents = GetOwner()->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos && !m;) {
      ECBase* parent = parents.GetNext(pos);
      if (parent && parent->GetEventId() == 32) m = parent;
    }
  }
  if (!m) return 0;
  MCRulerRuler* ruler = GetRulerMgr(root, m->GetTime());
  if (!ruler) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  int y = 0;
  if (GetHand() == 1) {
    DCsvMeasure* data = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    if (!data) return 0;
    y = data->GetLeftHandOffset();
  }
  y -= font->GetNoteheadHeight(3) * GetStaffLine();
  int x;
  MCTime* at = GetOwner() ? GetOwner()->GetTime() : nullptr;
  // The score's first clef and a change on a measure's first beat stand in
  // the prolog (their rulers keep room there).
  if (at && (*at == MCTime() || (m->GetTime() && *at == *m->GetTime()))) {
    x = ruler->GetPrologX(0);
  } else {
    // The offset from the measure's start is held between 0 and 0x7FFF before it goes to the
    // ruler; a clef without a time ends up at 0.
    const long long ticks = (at ? at->GetTicks(256) : 0) - (m->GetTime() ? m->GetTime()->GetTicks(256) : 0);
    // Inside the measure it stands left of what its notes there reach.
    x = ruler->GetMidClefX((int)(ticks < 0        ? 0
                                 : ticks > 0x7FFF ? 0x7FFF
                                                  : ticks),
                           GetWidth() + font->GetNoteheadWidth(3) / 2 + (at ? GetNotesLeftAt(m, *at) : 0));
  }
  SetPosition(x, y, 0, 0);
  return 1;
}

// A reduced clef uses a temporary font at three quarters of the size, 24 becoming 18. The caller's
// CFont must live until DeselectClefFont, which needs the returned font to put back.
CFont* DCsvClef::SelectClefFont(CDC* dc, CFont& temporary) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  if (IsFullSize()) return font->SelectFont(dc, 0);
  return font->SelectTemporaryPointFont(dc, &temporary, font->GetFontPointSize(1440) * 3 / 4, 1440);
}

void DCsvClef::DeselectClefFont(CDC* dc, CFont* previous) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  if (IsFullSize())
    font->DeselectFont(dc);
  else
    font->DeselectTemporaryFont(dc, previous);
}

void DCsvClef::UpdateFrame(CDC* dc, BYTE) {
  if (!dc || !FrameDirty()) return;
  const UINT glyph = GetFontFromType();
  // The selection measures the font when it changed.
  CFont temporary;
  CFont* previous = SelectClefFont(dc, temporary);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  // The reduced size is measured on the dc while its temporary font is still selected. Glyph 0
  // leaves the frame as it was.
  if (glyph) m_frame = IsFullSize() ? font->GetMusicMetrics(glyph, GetFontSize()) : font->GetMusicExtent(dc, glyph);
  DeselectClefFont(dc, previous);
  SetFrameDirty(0);
}

int DCsvClef::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  // Returns 128 for a hidden clef or courtesy clef, 64 without a dc, and 1 otherwise, even when
  // the type has no glyph.
  if (IsHiddenNow() || IsHideCourtesy()) return 128;
  if (!dc) return 64;
  UpdateFrame(FrameDC(dc), layout);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  CFont temporary;
  CFont* previous = SelectClefFont(dc, temporary);
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  ::PfSnapToDevice(dc->m_hAttribDC, &p, 1);
  const char glyph = (char)(GetFontFromType() & 0xFF);
  if (glyph) dc->TextOut(p.x, p.y, &glyph, 1);
  DeselectClefFont(dc, previous);
  return 1;
}

int DCsvClef::DrawInRect(CDC* dc, CRect*) {
  if (!dc) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  const UINT glyph = GetFontFromType();
  if (glyph) m_frame = font->GetMusicExtent(dc, glyph);
  font->DeselectFont(dc);
  // Marked clean so that Draw keeps the frame just measured.
  SetFrameDirty(0);
  SetAssembleDirty(1);
  // The origin is lowered by the clef's staff line, the same step that Position takes.
  Draw(dc, CPoint(0, -font->GetNoteheadHeight(3) * GetStaffLine()), 0, nullptr);
  return 1;
}
