#include "grafton/DCsvMordent.h"

#include "grafton/DCsvChord.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvMordent, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

// The nearest note or chord up the parents, or null.
ECBase* MarkCarrier(ECBase* owner) {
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
  auto* mordent = dynamic_cast<ECMordent*>(m_pOwner);
  switch (mordent ? mordent->GetMordentType() : 0) {
    case 0: return 77;
    case 1: return 151;
    case 2: return 109;
    case 3: return 181;
    default: return 0;
  }
}

int DCsvMordent::Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE layout) {
  ECBase* carrier = MarkCarrier(m_pOwner);
  auto* d = carrier ? dynamic_cast<DCsvNotate*>(carrier->GetData(2, 0)) : nullptr;
  if (!d) return 0;
  UpdateFrame(nullptr, layout);
  const int s3 = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  const int w = GetWidth(), down = d->GetStemDirection();
  int x, y;
  if (carrier->GetEventId() == 37) {
    x = (d->GetWidth() - w) / 2;
    y = down ? 3 * s3 / 2 : d->GetStemPosition(layout).y - d->GetY(layout, 1, 0, 0) + 3 * s3 / 2;
  } else {
    auto* chord = dynamic_cast<DCsvChord*>(d);
    DCsvNote* n = chord ? (down ? chord->GetTopNote(1) : chord->GetBottomNote(1)) : nullptr;
    if (!n) return 0;
    x = chord->GetNoteX(layout) + (n->GetWidth() - w) / 2;
    y = down ? n->GetY(layout, 1, 0, 0) + 3 * s3 / 2 : n->GetStemPosition(layout).y + 3 * s3 / 2;
  }
  SetPosition(x, y, 0, 0);
  return 1;
}
