/*
 * Shows a clef, key or meter a second time, at the mirror's own place, by borrowing the display
 * object of the mirrored event. Position picks a ruler slot by the kind of event, and Draw
 * dispatches on the same kind. The borrowed object is shared with the original event, so the
 * drawing and measuring code changes its position, size flags or clef for a moment and then puts
 * them back. A key also needs the clef in force at the mirror's time, which ClefAtMirror looks up.
 */
#include "grafton/DCsvMirror.h"

#include "ActionShared.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/KindCast.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMirror.h"

using namespace actions;

IMPLEMENT_SERIAL(DCsvMirror, DCsvBase, VERSIONABLE_SCHEMA | 2)

namespace {

enum : int { kLocation = 20, kProlog = 21 };
// Slot numbers differ between the two sides: the prolog starts with the clef, so key and meter are
// 1 and 2 there but 0 and 1 in the postlog.
enum : int { kPrologClef = 0, kPrologKey = 1, kPrologMeter = 2, kPostlogKey = 0, kPostlogMeter = 1 };
const int kPrologXMask = 0x7FFF;
const int kDrewNothing = 256;
// Kept apart from the -1 of ClefAtMirror, which means the key can be drawn with its clef
// unchanged.
const int kNoStaff = -2;
const BYTE kStaffClef = 9;  // a key's clef taken from its staff

}  // namespace

DCsvMirror::DCsvMirror() {
  SetPositionRecord(new MCPosition);
  SetBit(kLocation, 1);
  SetBit(kProlog, 1);
}

DCsvMirror::DCsvMirror(const DCsvMirror& other) : DCsvBase() {
  // The base is default-constructed rather than copied, so the position record is set up here
  // before the assignment runs.
  SetPositionRecord(new MCPosition);
  *this = other;
}

DCsvMirror::~DCsvMirror() = default;

DCsvMirror& DCsvMirror::operator=(const DCsvMirror& other) {
  DCsvBase::operator=(other);
  // Both bits go back to their constructor values instead of being taken from the source.
  SetBit(kLocation, 1);
  SetBit(kProlog, 1);
  return *this;
}

void DCsvMirror::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvMirror::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvMirror*>(other)) *this = *source;
  return this;
}

ECBase* DCsvMirror::GetMirrorEvent() {
  auto* owner = KindCast<ECMirror>(GetOwner());
  return owner ? owner->GetMirrorEvent() : nullptr;
}

DCsvBase* DCsvMirror::GetMirrorData() {
  ECBase* mirrored = GetMirrorEvent();
  return mirrored ? KindCast<DCsvBase>(mirrored->GetData(2, 0)) : nullptr;
}

// ---------------------------------------------------------------------------
// Placing

int DCsvMirror::Place(ECConductor* conductor, MCRuler** ruler, int* offset) {
  // Finds the ruler of the conductor column at the owner's time, plus an offset that the callers
  // use as y. Returns 0 if the column or its display data is not found, and the callers then leave
  // the position alone.
  ECBase* owner = GetOwner();
  ECMeasure* column = conductor->GetMeasure(0, *owner->GetTime(), 0, 1);
  auto* columnData = column ? KindCast<DCsvConductorMeasure>(column->GetData(2, 0)) : nullptr;
  if (!columnData) return 0;
  *ruler = columnData->GetRuler();
  *offset = 0;
  // A nonzero location needs no offset. Otherwise the first parent that is a measure supplies its
  // left-hand offset; with no such parent the offset stays 0 and placing still succeeds.
  if (GetLocation()) return 1;
  ECBase* measure = nullptr;
  CTypedPtrList<MCEventList, ECBase*>& parents = owner->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos && !measure;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent->GetEventId() == kMeasureId) measure = parent;
  }
  if (!measure) return 1;
  auto* measureData = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!measureData) return 0;
  *offset = measureData->GetLeftHandOffset();
  return 1;
}

int DCsvMirror::PositionKey(ECConductor* conductor, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  MCRuler* ruler = nullptr;
  int offset = 0;
  if (!Place(conductor, &ruler, &offset)) return 0;
  const int x = IsProlog() ? ruler->GetPrologX(kPrologKey) & kPrologXMask : ruler->GetPostlogX(kPostlogKey, 1);
  SetPosition(x, offset, 0, 0);
  return 1;
}

int DCsvMirror::PositionMeter(ECConductor* conductor, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  MCRuler* ruler = nullptr;
  int offset = 0;
  if (!Place(conductor, &ruler, &offset)) return 0;
  const int x = IsProlog() ? ruler->GetPrologX(kPrologMeter) & kPrologXMask : ruler->GetPostlogX(kPostlogMeter, 1);
  SetPosition(x, offset, 0, 0);
  return 1;
}

int DCsvMirror::PositionClef(ECConductor* conductor, ECStaff*, ECMeasure*, ECBase*, BYTE) {
  auto* clef = KindCast<DCsvClef>(GetMirrorData());
  MCRuler* ruler = nullptr;
  int offset = 0;
  if (!clef || !Place(conductor, &ruler, &offset)) return 0;
  const int s = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  SetPosition(ruler->GetPrologX(kPrologClef) & kPrologXMask, offset - s * clef->GetStaffLine(), 0, 0);
  return 1;
}

int DCsvMirror::Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) {
  // This check is what makes the static_cast to ECConductor below valid.
  if (!root || root->GetEventId() != kConductorId) return 0;
  ECBase* mirrored = GetMirrorEvent();
  if (!mirrored) return 0;
  auto* conductor = static_cast<ECConductor*>(root);
  switch (mirrored->GetEventId()) {
    case kClefId: return PositionClef(conductor, staff, measure, context, layout);
    case kKeyId: return PositionKey(conductor, staff, measure, context, layout);
    case kMeterId: return PositionMeter(conductor, staff, measure, context, layout);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Frames, assembly, collisions

void DCsvMirror::UpdateFrame(CDC* dc, BYTE layout) {
  DCsvBase* data = GetMirrorData();
  if (!data) return;
  if (auto* clef = KindCast<DCsvClef>(data)) {
    // The mirror's frame is taken with the clef at full size. The clef's own setting is then
    // restored and its frame measured again, or the original would keep full-size metrics.
    const int fullSize = clef->IsFullSize();
    clef->SetFullSize(1);
    clef->SetFrameDirty(1);
    clef->UpdateFrame(FrameDC(dc), layout);
    m_frame = clef->GetFrameMetrics();
    clef->SetFullSize(fullSize);
    clef->SetFrameDirty(1);
    clef->UpdateFrame(FrameDC(dc), layout);
  } else if (auto* key = KindCast<DCsvKey>(data)) {
    const int clef = ClefAtMirror(GetMirrorEvent());
    // Without a staff the old frame is kept and stays dirty, so a later call tries again.
    if (clef == kNoStaff) return;
    if (clef >= 0) SetKeyClef(key, clef, dc, layout);
    m_frame = key->GetFrameMetrics();
    // Lays the key out again under its staff's clef, so the original does not keep the mirror's
    // layout.
    if (clef >= 0) SetKeyClef(key, kStaffClef, dc, layout);
  } else {
    m_frame = data->GetFrameMetrics();
  }
  SetFrameDirty(0);
}

void DCsvMirror::Assemble() {
  if (DCsvBase* data = GetMirrorData()) data->Assemble();
}

int DCsvMirror::CollideTest(BYTE layout, DCsvBase* other) {
  DCsvBase* data = GetMirrorData();
  return data ? data->CollideTest(layout, other) : 0;
}

// ---------------------------------------------------------------------------
// Drawing

void DCsvMirror::DrawBorrowed(DCsvBase* data, CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  // Lends the mirror's position and offset to the borrowed object for one Draw, then restores
  // both. The saved values must be read before the first SetPosition, or the original event would
  // end up at the mirror's place.
  const CPoint position = data->GetPosition(layout, 0, 0, 0);
  const CPoint offset = data->GetOffset(layout, 0, 0);
  const CPoint myOffset = GetOffset(layout, 0, 0);
  data->SetPosition(GetPosition(layout, 0, 0, 0), 0, 0);
  if (myOffset != offset) data->SetOffset(myOffset, layout, 0, 0);
  data->Draw(dc, origin, layout, clip);
  data->SetPosition(position, 0, 0);
  if (myOffset != offset) data->SetOffset(offset, layout, 0, 0);
}

int DCsvMirror::DrawClef(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  auto* clef = KindCast<DCsvClef>(GetMirrorData());
  if (!clef) return kDrewNothing;
  // Tested before any flag is changed, so this early return has nothing to restore.
  if (clef->IsHidden() && !clef->IsShowHidden()) return 128;
  const int hideCourtesy = clef->IsHideCourtesy();
  const int fullSize = clef->IsFullSize();
  // A clef hidden as a courtesy, or drawn small, at its own place still appears here in full.
  clef->SetHideCourtesy(0);
  clef->SetFullSize(1);
  DrawBorrowed(clef, dc, origin, layout, clip);
  clef->SetHideCourtesy(hideCourtesy);
  clef->SetFullSize(fullSize);
  return 0;
}

int DCsvMirror::DrawKey(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  auto* key = KindCast<DCsvKey>(GetMirrorData());
  if (!key) return kDrewNothing;
  if (key->IsHidden() && !key->IsShowHidden()) return 128;
  const int clef = ClefAtMirror(GetMirrorEvent());
  if (clef == kNoStaff) return 0;
  if (clef >= 0) {
    key->SetClef((BYTE)clef);
    key->SetAssembleDirty(1);
  }
  DrawBorrowed(key, dc, origin, layout, clip);
  if (clef >= 0) {
    // Goes back to the staff's clef, with the assembly marked dirty again so the layout made for
    // the mirror is not reused.
    key->SetClef(kStaffClef);
    key->SetAssembleDirty(1);
  }
  return 0;
}

// Returns the type of the clef in force at the mirror if it is a different clef event from the one
// at the key's time, -1 if it is the same or there is none, and kNoStaff without a staff. Events
// are compared, not types, so a restated clef of the same type still returns its type. The
// argument must be an ECKey, as it is cast unchecked.
int DCsvMirror::ClefAtMirror(ECBase* key) {
  auto* conductor = static_cast<ECConductor*>(key->GetAncestor(kConductorId, -1));
  auto* staff = conductor ? KindCast<ECStaff>(conductor->GetTrack(1, key->GetTrack(), 0)) : nullptr;
  if (!staff) return kNoStaff;
  const BYTE hand = static_cast<ECKey*>(key)->GetHand();
  ECClef* atKey = staff->GetClefAtTime(*key->GetTime(), hand);
  ECClef* atMirror = staff->GetClefAtTime(*GetOwner()->GetTime(), hand);
  return atMirror && atMirror != atKey ? atMirror->GetClefType() : -1;
}

void DCsvMirror::SetKeyClef(DCsvKey* key, int clef, CDC* dc, BYTE layout) {
  key->SetClef((BYTE)clef);
  key->SetAssembleDirty(1);
  // Assembly comes before measuring so that the frame reflects the new clef.
  static_cast<DCsvBase*>(key)->Assemble();
  key->SetFrameDirty(1);
  key->UpdateFrame(FrameDC(dc), layout);
}

int DCsvMirror::DrawMeter(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  DCsvBase* meter = GetMirrorData();
  if (!meter) return kDrewNothing;
  if (meter->IsHidden() && !meter->IsShowHidden()) return 128;
  DrawBorrowed(meter, dc, origin, layout, clip);
  return 0;
}

int DCsvMirror::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  // The mirror's own hidden state is tested first; the Draw helpers then test that of the borrowed
  // object, so either can suppress the drawing.
  if (IsHiddenNow()) return 128;
  ECBase* mirrored = GetMirrorEvent();
  switch (mirrored ? mirrored->GetEventId() : -1) {
    case kClefId: return DrawClef(dc, origin, layout, clip);
    case kKeyId: return DrawKey(dc, origin, layout, clip);
    case kMeterId: return DrawMeter(dc, origin, layout, clip);
    default: return kDrewNothing;
  }
}
