/*
 * Places a tremolo sign beside the note or chord that carries its owner. Position finds the
 * carrier, decides whether this sign is the one to show, and sets its offset from the anchor note.
 * Draw and both HitTest forms pass on to DCsvBase unless the sign is suppressed.
 */
#include "grafton/DCsvTremolo.h"

#include "grafton/DCsvChord.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(DCsvTremolo, DCsvBase, VERSIONABLE_SCHEMA | 2)

DCsvTremolo::DCsvTremolo() { SetPositionRecord(new MCPosition); }

DCsvTremolo::DCsvTremolo(const DCsvTremolo& other) : DCsvBase(other) {
  if (!m_pPosition) SetPositionRecord(new MCPosition);
}

DCsvTremolo::~DCsvTremolo() = default;

UINT DCsvTremolo::GetFontFromType() {
  // A missing owner, or one that is not an ECTremolo, counts as type 0 and yields 33, while an
  // unlisted type yields 0.
  auto* tremolo = dynamic_cast<ECTremolo*>(m_pOwner);
  switch (tremolo ? tremolo->GetTremoloType() : 0) {
    case 0: return 33;
    case 1: return 64;
    case 2: return 190;
    default: return 0;
  }
}

int DCsvTremolo::Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  m_suppressed = 0;
  if (!m_pOwner || m_pOwner->GetParents().IsEmpty()) return 0;
  ECBase* carrier = m_pOwner->GetParents().GetHead();
  const int id = carrier ? carrier->GetEventId() : 0;
  if (id != 37 && id != 12) return 0;
  auto* d = dynamic_cast<DCsvNotate*>(carrier->GetData(2, 0));
  if (!d) return 0;
  ECBase* chord = id == 12 ? carrier : nullptr;
  if (!chord) {
    for (POSITION pos = carrier->GetParents().GetHeadPosition(); pos;) {
      ECBase* parent = carrier->GetParents().GetNext(pos);
      if (parent->GetEventId() == 12) chord = parent;
    }
  }
  int b = 0;
  if (chord) {
    auto* chordData = dynamic_cast<DCsvChord*>(chord->GetData(2, 0));
    if (!chordData) return 0;
    DCsvNote* anchor = chordData->GetAnchorNote(1);
    // d is not null here, so a null anchor also takes this branch and is never dereferenced below.
    if (static_cast<DCsvNotate*>(anchor) != d) {
      // Off the anchor note (or on the chord itself): not shown, not hidden.
      m_suppressed = 1;
      return 1;
    }
    // b is the distance from the anchor to the outermost note on the sign's side, so that the sign
    // clears the whole chord.
    DCsvNote* outer = chordData->GetStemDirection() ? chordData->GetBottomNote(1) : chordData->GetTopNote(1);
    if (outer) b = outer->GetY(0, 0, 0, 0) - anchor->GetY(0, 0, 0, 0);
  }
  // The width and height read from m_frame below depend on this call.
  UpdateFrame(nullptr, 0);
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int s3 = font->GetNoteheadHeight(3), w3 = font->GetNoteheadWidth(3);
  const int w = m_frame.GetWidth(), h = m_frame.GetHeight();
  // With s3 20, h 10 and b 0, a stem down gives y -40 and a stem up gives y 30.
  if (d->GetStemDirection())
    SetPosition(-w / 2, b - 3 * s3 / 2 - h, 0, 0);
  else
    SetPosition(w3 - w / 2, b + 3 * s3 / 2, 0, 0);
  return 1;
}

int DCsvTremolo::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsSuppressedNow()) return 128;
  return DCsvBase::Draw(dc, origin, layout, clip);
}

int DCsvTremolo::HitTest(CDC* dc, BYTE layout, CPoint point, CPoint origin, int option) {
  if (IsSuppressedNow()) return 128;
  return DCsvBase::HitTest(dc, layout, point, origin, option);
}

int DCsvTremolo::HitTest(CDC* dc, BYTE layout, CRect* target, CPoint origin, int option) {
  if (IsSuppressedNow()) return 128;
  return DCsvBase::HitTest(dc, layout, target, origin, option);
}
