/*
 * Places and draws grace notes, the small notes that hang under a parent note. Position works on
 * one grace note and sets its y, measured from the parent note, while DCsvNote::Group sets the x
 * of a note's grace notes, running leftwards. Draw adds the slash to what the base class draws.
 * Slash and slur each carry an override mark, which shuts out later changes that do not claim the
 * override themselves.
 */
#include "grafton/DCsvGraceNote.h"

#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DrawLine.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvGraceNote, DCsvNote, VERSIONABLE_SCHEMA | 2)

namespace {

const int kGraceSlash = 29, kGraceSlashOverride = 30;

// The nearest ancestor note of a grace note.
ECBase* GraceParentNote(ECBase* owner) { return owner ? owner->GetAncestor(37, -1) : nullptr; }

}  // namespace

int DCsvNote::GraceNoteGap() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3) / 2; }

DCsvGraceNote::DCsvGraceNote() {
  SetGrace(1);
  SetBit(kGraceSlash, 1);
  SetBit(kGraceSlashOverride, 0);
  m_slur = 1;
}

DCsvGraceNote::DCsvGraceNote(const DCsvGraceNote& other) : DCsvNote(other), m_slur(other.m_slur) {
  SetGrace(1);
  SetBit(kGraceSlash, other.Bit(kGraceSlash));
  SetBit(kGraceSlashOverride, other.Bit(kGraceSlashOverride));
}

DCsvGraceNote::~DCsvGraceNote() = default;

DCsvGraceNote& DCsvGraceNote::operator=(const DCsvGraceNote& other) {
  if (this == &other) return *this;
  DCsvNote::operator=(other);
  SetBit(kGraceSlash, other.Bit(kGraceSlash));
  SetBit(kGraceSlashOverride, other.Bit(kGraceSlashOverride));
  m_slur = other.m_slur;
  SetGrace(1);
  return *this;
}

DCBase* DCsvGraceNote::Copy(CObject* other) {
  if (DCsvGraceNote* source = dynamic_cast<DCsvGraceNote*>(other))
    *this = *source;
  else
    DCsvNote::Copy(other);
  return this;
}

void DCsvGraceNote::Serialize(CArchive& ar) {
  DCsvNote::Serialize(ar);
  if (ar.IsStoring())
    ar << m_slur;
  else
    ar >> m_slur;
}

// Once an override of 1 has been given, calls without it return early: after SetSlash(0, 1),
// SetSlash(1, 0) changes nothing, while SetSlash(1, 1) brings the slash back.
void DCsvGraceNote::SetSlash(int slash, int override) {
  if (override != 1 && Bit(kGraceSlashOverride)) return;
  SetBit(kGraceSlash, slash);
  SetBit(kGraceSlashOverride, override == 1);
}

// Bit 0 of m_slur is the slur and bit 1 the override mark. SetSlur(1, 1) stores 3, and a later
// SetSlur(0, 0) is then ignored; the constructor's 1 is a slur that may still be changed.
void DCsvGraceNote::SetSlur(int slur, int override) {
  if (override != 1 && (m_slur & 2)) return;
  m_slur = (BYTE)((slur ? 1 : 0) | (override == 1 ? 2 : 0));
}

int DCsvGraceNote::Position(ECBase*, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE) {
  ECBase* parent = GraceParentNote(m_pOwner);
  auto* parentData = parent ? dynamic_cast<DCsvNote*>(parent->GetData(2, 0)) : nullptr;
  if (!parentData) return 0;
  if (!measure) measure = dynamic_cast<ECMeasure*>(parent->GetAncestor(32, -1));
  if (!measure) return 0;
  const int assigned = parent->GetVoiceTrack() != nullptr;
  if (!staff) staff = GetStaff(context ? context : parent->GetAncestor(15, -1), assigned ? parent->GetTrack() : 2047);
  if (!staff) staff = dynamic_cast<ECStaff*>(measure->GetAncestor(55, -1));
  const int staffType = staff ? staff->GetStaffType() : 0;
  const int voice = assigned ? parent->GetVoice() : 15;
  ECClef* clef = nullptr;
  if (staff && parent->GetTime())
    clef = staff->GetClefAtTime(*parent->GetTime(), (unsigned char)(staffType == 1 && voice >= 4));
  ECClef* temporary = nullptr;
  if (!clef) {
    // With no clef in force, a temporary one serves as type 0. The reference taken here is given
    // back at the end, after SetLedgerLines has used the clef.
    temporary = clef = new ECClef((BYTE)0);
    temporary->Ref();
    clef->GetData(2, 1);
  }
  int result = 0;
  if (auto* measureData = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0))) {
    const BYTE type = temporary ? 0 : clef->GetClefType();
    // Both heights are taken with the same voice and clef type, so the difference is the step from
    // the parent's pitch to this one, which is what a position relative to the parent needs.
    const int y = measureData->GetYPositionForPitch(m_spelling, voice, type) -
                  measureData->GetYPositionForPitch(parentData->GetSpelling(), voice, type);
    SetY(y, 0, 0);
    measureData->SetLedgerLines(this, clef);
    result = 1;
  }
  if (temporary) temporary->Unref(1);
  return result;
}

// The ends are set off from the stem point T, and a value between 1 and 127 gets a steeper line.
// With T at (0, 0), s = 8, w = 10 and stem direction 0, the line runs from (-5, -16) to (8, -4),
// or to (8, 4) for the shorter value.
void DCsvGraceNote::GetSlashLine(BYTE layout, CPoint* from, CPoint* to) {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int s = font->GetNoteheadHeight(1), w = font->GetNoteheadWidth(1);
  const CPoint T = GetPosition(layout, 1, 0, 0) + CPoint(m_stemX, GetStemHeight());
  const int shorter = GetValue() < 128 && GetValue() > 0;
  if (!GetStemDirection()) {
    *from = CPoint(T.x - w / 2, T.y - 2 * s);
    *to = CPoint(T.x + s, T.y - s / 2 + (shorter ? s : 0));
  } else {
    *from = CPoint(T.x + 3 * w / 2, T.y + 2 * s);
    *to = CPoint(T.x - s / 2, T.y + s - (shorter ? s : 0));
  }
}

int DCsvGraceNote::Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) {
  if (IsHiddenNow()) return 128;
  const int drawn = DCsvNote::Draw(dc, origin, layout, clip);
  if (drawn != 1 || !GetSlash()) return drawn;
  CPoint from, to;
  GetSlashLine(layout, &from, &to);
  DrawLine line;
  line.Draw(dc, from + origin, to + origin, MCMusicFont::GetMusicFont()->GetStemWidth(1), GetColor(dc), 0, 0);
  return 1;
}

int DCsvGraceNote::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  // Under a parent note the grace note is drawn as it stands; without one, a single glyph is
  // centred in the rectangle as a sample.
  if (GraceParentNote(m_pOwner)) {
    SetFrameDirty(1);
    SetAssembleDirty(1);
    Draw(dc, CPoint(0, 0), 0, nullptr);
    SetPositionDirty(0);
    SetFrameDirty(0);
    return 1;
  }
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  CFont* before = dc->GetCurrentFont();
  // The handle is kept and not the CFont pointer, since MFC may hand out a temporary object for
  // it.
  const HGDIOBJ beforeHandle = before ? before->m_hObject : nullptr;
  const UINT beforeAlign = dc->GetTextAlign();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, 201);
  CenterPosition(dc, rect);
  const char glyph = (char)(GetStemDirection() ? 71 : 201);
  const CPoint p = GetPosition(0, 1, 0, 0);
  dc->TextOut(p.x, p.y, &glyph, 1);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  if (beforeHandle) ::SelectObject(dc->m_hDC, beforeHandle);
  dc->SetTextAlign(beforeAlign);
  return 1;
}

// ---------------------------------------------------------------------------
// The note's grace notes

void DCsvNote::Group() {
  if (!m_pOwner) return;
  CTypedPtrList<MCEventList, ECBase*>* children = m_pOwner->GetChildren();
  if (!children) return;
  std::vector<ECBase*> graces;
  ECBase* beam = nullptr;
  ECBase* accidental = nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (!child) continue;
    const int id = child->GetEventId();
    if (id == 27) graces.push_back(child);
    if (id == 7 && !beam) beam = child;
    if (id == 1 && !accidental) accidental = child;
  }
  if (graces.empty()) return;
  // The beam is marked as a grace beam before it groups. If it has no data, the grace notes are
  // not moved at all.
  if (beam) {
    auto* beamData = dynamic_cast<DCsvBeam*>(beam->GetData(2, 0));
    if (!beamData) return;
    beamData->SetGrace(1);
    beamData->Group();
  }
  // The row starts at the accidental if one shows, which has to be placed first for its x to be
  // current.
  int x = 0;
  if (accidental) {
    auto* a = dynamic_cast<DCsvBase*>(accidental->GetData(2, 0));
    if (a && !a->IsHidden()) {
      ACPosition::PlaceNow(a, nullptr, nullptr, nullptr, nullptr, 0);
      x = a->GetX(0, 1, 0, 0);
    }
  }
  const int hw = MCMusicFont::GetMusicFont()->GetNoteheadWidth(1) / 2;
  // The first grace note in the list stands nearest the note and the last farthest left. With hw =
  // 5, a gap of 5, width 8 and a left extent of 3, the first gets x = 0 - 8 - 5 - 5 = -18, the
  // next starts from -21 and gets -34.
  for (size_t i = 0; i < graces.size(); ++i) {
    auto* grace = dynamic_cast<DCsvGraceNote*>(graces[i]->GetData(2, 0));
    if (!grace) break;
    // Only the last one may keep its slash. The override of 1 makes the removal win over an
    // earlier override.
    if (i + 1 < graces.size()) grace->SetSlash(0, 1);
    // Grace notes stand close to each other, and apart from their note.
    x = x - grace->GetWidth() - hw - (i == 0 ? GraceNoteGap() : 0);
    grace->SetX(x, 0, 0);
    x -= grace->GetTotalWidthLeft(0);
  }
}
