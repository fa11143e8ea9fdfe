/*
 * Places two kinds of ornament mark on the note or chord that carries them, and draws the turn. A
 * mark climbs from its owner to the carrier, and PlaceMark then derives the position from the
 * carrier's display data: width, stem direction and stem end. A mordent takes those values as they
 * stand, so its carrier has to be placed beforehand, while a turn first places a carrier whose
 * position is dirty.
 */
#include "grafton/DCsvMordent.h"

#include "grafton/ACPosition.h"
#include "grafton/DCsvChord.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvMordent, DCsvBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvTurn, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// The nearest note or chord up the parents, or null.
ECBase* MarkCarrier(ECBase* owner) {
  // The owner itself is not tested. The climb follows the head of each parent list, so a carrier
  // reached through a later parent is not found.
  for (ECBase* e = owner; e && !e->GetParents().IsEmpty();) {
    e = e->GetParents().GetHead();
    if (e && (e->GetEventId() == 37 || e->GetEventId() == 12)) return e;
  }
  return nullptr;
}

}  // namespace

DCsvMordent::DCsvMordent() { SetPositionRecord(new MCPosition); }

DCsvMordent::DCsvMordent(const DCsvMordent& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvMordent::~DCsvMordent() = default;

UINT DCsvMordent::GetFontFromType() {
  // An owner that is not an ECMordent counts as type 0 and gets glyph 77.
  auto* mordent = dynamic_cast<ECMordent*>(m_pOwner);
  switch (mordent ? mordent->GetMordentType() : 0) {
    case 0: return 77;
    case 1: return 151;
    case 2: return 109;
    case 3: return 181;
    default: return 0;
  }
}

namespace {

// One and a half staff spaces beyond the stem end of the carrier, centred on
// its notehead (on a chord: the note at the stem end's opposite side).
int PlaceMark(DCsvBase* mark, ECBase* carrier, BYTE layout) {
  auto* d = carrier ? dynamic_cast<DCsvNotate*>(carrier->GetData(2, 0)) : nullptr;
  if (!d) return 0;
  // The mark's width must be current before it is centred: a carrier 20 wide and a mark 12 wide
  // give x = 4.
  mark->UpdateFrame(nullptr, layout);
  const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const int w = mark->GetWidth(), down = d->GetStemDirection();
  int x, y;
  if (carrier->GetEventId() == 37) {
    x = (d->GetWidth() - w) / 2;
    // y grows upwards. With the stem down the mark only has to clear the notehead, so s3 = 8 gives
    // 12; with the stem up the stem end's height above the note is added, so 28 gives 40.
    y = down ? 3 * s3 / 2 : d->GetStemPosition(layout).y - d->GetY(layout, 1, 0, 0) + 3 * s3 / 2;
  } else {
    auto* chord = dynamic_cast<DCsvChord*>(d);
    DCsvNote* n = chord ? (down ? chord->GetTopNote(1) : chord->GetBottomNote(1)) : nullptr;
    if (!n) return 0;
    x = chord->GetNoteX(layout) + (n->GetWidth() - w) / 2;
    y = down ? n->GetY(layout, 1, 0, 0) + 3 * s3 / 2 : n->GetStemPosition(layout).y + 3 * s3 / 2;
  }
  mark->SetPosition(x, y, 0, 0);
  return 1;
}

}  // namespace

int DCsvMordent::Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE layout) {
  return PlaceMark(this, MarkCarrier(m_pOwner), layout);
}

DCsvTurn::DCsvTurn() { SetPositionRecord(new MCPosition); }

DCsvTurn::DCsvTurn(const DCsvTurn& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvTurn::~DCsvTurn() = default;

int DCsvTurn::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) {
  ECBase* carrier = MarkCarrier(m_pOwner);
  auto* d = carrier ? dynamic_cast<DCsvNotate*>(carrier->GetData(2, 0)) : nullptr;
  if (!d) return 0;
  if (carrier->GetEventId() == 37) {
    if (d->PositionDirty()) d->Position(root, staff, measure, context, layout);
  } else if (auto* chord = dynamic_cast<DCsvChord*>(d)) {
    // PlaceMark reads this note's y or stem end and the chord's note x, so the outer notes come
    // first, then the chord, then the mark.
    DCsvNote* n = chord->GetStemDirection() ? chord->GetTopNote(1) : chord->GetBottomNote(1);
    if (n && n->PositionDirty()) {
      if (DCsvNote* bottom = chord->GetBottomNote(1))
        ACPosition::PlaceNow(bottom, root, staff, measure, context, layout);
      if (DCsvNote* top = chord->GetTopNote(1)) ACPosition::PlaceNow(top, root, staff, measure, context, layout);
    }
    if (chord->PositionDirty()) chord->Position(root, staff, measure, context, layout);
  }
  return PlaceMark(this, carrier, layout);
}

int DCsvTurn::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  Assemble();
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  // The round trip through device units puts the turn on a whole device pixel, and its accidental
  // is offset from that same point.
  dc->LPtoDP(&p, 1);
  dc->DPtoLP(&p, 1);
  const char turn = 84;
  dc->TextOut(p.x, p.y, &turn, 1);
  auto* element = dynamic_cast<ECTurn*>(m_pOwner);
  const int type = element ? element->GetTurnType() : 0;
  // Types 1 and 2 take glyph 105, 3 and 4 take 73; odd types stand above the turn, even ones
  // below. Type 2 is thus glyph 105, s3 under the turn.
  if (type >= 1 && type <= 4) {
    const char accidental = (char)(type <= 2 ? 105 : 73);
    const int s3 = font->GetNoteheadHeight(3);
    const int width = dc->GetTextExtent(&accidental, 1).cx;
    const int above = type == 1 || type == 3;
    dc->TextOut(p.x + (m_frame.GetWidth() - width) / 2, above ? p.y + s3 : p.y - s3, &accidental, 1);
  }
  font->DeselectFont(dc);
  return 1;
}
