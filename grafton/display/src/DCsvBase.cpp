#include "grafton/DCsvBase.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "grafton/DCsvAccent.h"
#include "grafton/DCsvBeam.h"
#include "grafton/MCLayoutMgr.h"

#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"

#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvArpeggio.h"
#include "grafton/DCsvBarline.h"
#include "grafton/DCsvChord.h"
#include "grafton/DCsvChordSymbol.h"
#include "grafton/DCsvClef.h"
#include "grafton/DCsvDynamic.h"
#include "grafton/DCsvFlowControl.h"
#include "grafton/DCsvFrame.h"
#include "grafton/DCsvGlissando.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvMordent.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvOrnament.h"
#include "grafton/DCsvPedal.h"
#include "grafton/DCsvRepeat.h"
#include "grafton/DCsvSlur.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DCsvTempo.h"
#include "grafton/DCsvText.h"
#include "grafton/DCsvTie.h"
#include "grafton/DCsvTranspose.h"
#include "grafton/DCsvTremolo.h"
#include "grafton/DCsvTrill.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCSplitPosition.h"
#include "grafton/MCSystem.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/archive.h"
#include "platform/mapping.h"

IMPLEMENT_SERIAL(DCsvBase, DCBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(DCsvConductor, DCsvBase, VERSIONABLE_SCHEMA | 2)

int DCsvBase::s_bPrintColor = 0;

namespace {

// A copy of a record of kinds 0 to 5 by its own class; null for the others.
MCPosition* CopyRecord(const MCPosition* r) {
  const CRuntimeClass* c = r->GetRuntimeClass();
  if (c == RUNTIME_CLASS(MCPosition)) return new MCPosition(*r);
  if (c == RUNTIME_CLASS(MCPositionAndOffsets)) return new MCPositionAndOffsets(*(const MCPositionAndOffsets*)r);
  if (c == RUNTIME_CLASS(MCMeasurePositionAndWidth))
    return new MCMeasurePositionAndWidth(*(const MCMeasurePositionAndWidth*)r);
  if (c == RUNTIME_CLASS(MCSplitPosition2)) return new MCSplitPosition2(*(const MCSplitPosition2*)r);
  if (c == RUNTIME_CLASS(MCSplitPositionAndOffsets2))
    return new MCSplitPositionAndOffsets2(*(const MCSplitPositionAndOffsets2*)r);
  if (c == RUNTIME_CLASS(MCSplitPosition4)) return new MCSplitPosition4(*(const MCSplitPosition4*)r);
  if (c == RUNTIME_CLASS(MCSplitPositionAndOffsets4))
    return new MCSplitPositionAndOffsets4(*(const MCSplitPositionAndOffsets4*)r);
  return nullptr;
}

CRect Normalised(CRect r) {
  r.NormalizeRect();
  return r;
}

}  // namespace

// The flag bits from first to last, as one mask (a record is made for
// every note of a score: one store, not a call per bit).
namespace {
constexpr UINT BitRange(int first, int last) { return ((2u << last) - 1u) & ~((1u << first) - 1u); }
}  // namespace

DCsvBase::DCsvBase() : m_pPosition(nullptr), m_color(GetSysColor(COLOR_WINDOWTEXT)) {
  const UINT flags = (UINT)m_flags.GetValue() & ~BitRange(kShowHidden, kColorOverride);
  m_flags.SetValue((int)(flags | BitRange(kTime, kAssemble)));
}

DCsvBase::DCsvBase(const DCsvBase& other) : DCBase(), m_pPosition(nullptr), m_color(GetSysColor(COLOR_WINDOWTEXT)) {
  *this = other;
  for (int bit = kTime; bit <= kAssemble; ++bit) SetBit(bit, bit != kStem);
  for (int bit = kShowHidden; bit <= kGrace; ++bit) SetBit(bit, 0);
}

DCsvBase::~DCsvBase() { ReleasePosition(); }

DCsvBase& DCsvBase::operator=(const DCsvBase& other) {
  if (this == &other) return *this;
  DCBase::operator=(other);
  SetBit(kHidden, other.Bit(kHidden));
  SetBit(kColorOverride, other.Bit(kColorOverride));
  SetBit(kCue, other.Bit(kCue));
  if (other.m_pPosition && other.m_pPosition->GetPositionID() <= 5) {
    if (MCPosition* copy = CopyRecord(other.m_pPosition)) SetPositionRecord(copy);
  }
  m_color = other.m_color;
  return *this;
}

void DCsvBase::SetPositionRecord(MCPosition* record) {
  if (record == m_pPosition) return;
  ReleasePosition();
  m_pPosition = record;
}

void DCsvBase::ReleasePosition() {
  if (reinterpret_cast<unsigned char*>(m_pPosition) == m_ownPosition)
    m_pPosition->~MCPosition();
  else
    delete m_pPosition;
  m_pPosition = nullptr;
}

DCBase* DCsvBase::Copy(CObject* other) {
  if (DCsvBase* source = dynamic_cast<DCsvBase*>(other)) *this = *source;
  return this;
}

// ---------------------------------------------------------------------------
// Archive

void DCsvBase::Serialize(CArchive& ar) {
  DCBase::Serialize(ar);
  if (ar.IsStoring()) {
    if (m_pPosition) ar << m_pPosition;
    if (IsColorOverride()) ar << (DWORD)m_color;
    return;
  }
  SetBit(0, 1);
  for (int bit = kFrame; bit <= kAssemble; ++bit) SetBit(bit, 1);
  for (int bit = kShowHidden; bit <= kSelected; ++bit) SetBit(bit, 0);
  // With no performance being read the version is the largest int: the
  // current form, as the writer wrote it.
  const int version = ECPerformance::GetActiveVersion();
  if (version <= 2) {
    if (version <= 1) {
      SetBit(kCue, 0);
      SetBit(kGrace, 0);
    }
    BYTE unused;
    for (int i = 0; i < 8; ++i) ar >> unused;
    short x, y;
    ar >> x >> y;
    SetOffset(x, y, 0, 0, 0);
    return;
  }
  if (m_pPosition) {
    SetPositionRecord(nullptr);
    MCPosition* record = nullptr;
    ar >> record;
    // The record is this data's own: one that another object holds already
    // (named again by a back-reference) means the data is damaged.
    if (record && !ar.ClaimObject(record)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    m_pPosition = record;
  }
  if (IsColorOverride()) {
    DWORD color;
    ar >> color;
    m_color = color;
  }
}

// ---------------------------------------------------------------------------
// Drawing

int DCsvBase::DrawInRect(CDC* dc, CRect* rect) {
  if (!dc || !rect) return 0;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  // Nested selections below replace what the font keeps of dc: the font and
  // alignment dc had are put back at the end.
  CFont* before = dc->GetCurrentFont();
  const HGDIOBJ beforeHandle = before ? before->m_hObject : nullptr;
  const UINT beforeAlign = dc->GetTextAlign();
  LOGFONT lf;
  MCMusicFont::NoteMetrics nm;
  font->SaveLogFont(&lf, &nm);
  font->SetFontHeight(AdjustForFont(rect->top - rect->bottom));
  font->SetFontColor(GetColor(dc));
  font->SetExtentDirty(0, 4);
  font->SelectFont(dc, 0);
  m_frame = font->GetMusicExtent(dc, GetFontFromType());
  SetFrameDirty(0);
  SetAssembleDirty(1);
  CenterPosition(dc, rect);
  Draw(dc, CPoint(0, 0), 0, nullptr);
  font->DeselectFont(dc);
  font->RestoreLogFont(lf, nm);
  if (beforeHandle) ::SelectObject(dc->m_hDC, beforeHandle);
  dc->SetTextAlign(beforeAlign);
  return 1;
}

int DCsvBase::Draw(CDC* dc, CPoint origin, BYTE layout, CRect*) {
  if (IsHiddenNow()) return 128;
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  font->SetFontColor(GetColor(dc));
  font->SelectFont(dc, GetFontSize());
  UpdateFrame(FrameDC(dc), layout);
  Assemble();
  CPoint p = GetPosition(layout, 1, 0, 0) + origin;
  ::PfSnapToDevice(dc->m_hAttribDC, &p, 1);
  const char glyph = (char)(GetFontFromType() & 0xFF);
  if (glyph) dc->TextOut(p.x, p.y, &glyph, 1);
  font->DeselectFont(dc);
  return 1;
}

int DCsvBase::Position(ECBase*, ECStaff*, ECMeasure*, ECBase*, BYTE) { return 1; }

CDC* DCsvBase::FrameDC(CDC* dc) {
  CDC* layout = MCLayoutMgr::GetLayoutDC();
  return layout ? layout : dc;
}

void DCsvBase::UpdateFrame(CDC*, BYTE) {
  const UINT glyph = GetFontFromType();
  if (glyph == 0 || !FrameDirty()) return;
  m_frame = MCMusicFont::GetMusicFont()->GetMusicMetrics(glyph, GetFontSize());
  SetFrameDirty(0);
}

void DCsvBase::GetFrame(BYTE layout, CRect* out, int, int point, int piece) {
  if (!out) return;
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0) {
    out->SetRectEmpty();
    return;
  }
  out->left = GetX(layout, 1, point, piece) + m_frame.GetWidthOffset();
  out->right = out->left + m_frame.GetWidth();
  out->top = GetY(layout, 1, point, piece) + m_frame.GetHeightOffset();
  out->bottom = out->top - m_frame.GetHeight();
}

void DCsvBase::GetVirtualFrame(BYTE layout, CRect* out, int, int point, int piece) {
  if (!out) return;
  if (m_frame.GetWidth() == 0 && m_frame.GetHeight() == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetVirtualPosition(layout, 1, point, piece);
  out->left = p.x + m_frame.GetWidthOffset();
  out->right = out->left + m_frame.GetWidth();
  out->top = p.y + m_frame.GetHeightOffset();
  out->bottom = out->top - m_frame.GetHeight();
}

void DCsvBase::CenterPosition(CDC*, CRect* rect) {
  CRect f;
  GetFrame(0, &f, 0, 0, 0);
  const int x = rect->left - m_frame.GetWidthOffset() + ((rect->right - rect->left) - (f.right - f.left)) / 2;
  const int y = rect->top - m_frame.GetHeightOffset() + ((rect->bottom - rect->top) - (f.bottom - f.top)) / 2;
  SetPosition(x, y, 0, 0);
}

COLORREF DCsvBase::GetColor(CDC* dc) {
  if (!dc) return m_color;
  if (dc->IsPrinting()) return s_bPrintColor ? m_color : GetSysColor(COLOR_WINDOWTEXT);
  if (IsSelected()) return SCSelection::s_color;
  if (IsGhosted() || (IsHidden() && IsShowHidden())) return GetSysColor(COLOR_GRAYTEXT);
  return m_color;
}

void DCsvBase::SetColor(COLORREF color) {
  m_color = color;
  SetColorOverride(color != GetSysColor(COLOR_WINDOWTEXT));
}

// ---------------------------------------------------------------------------
// Hit tests

int DCsvBase::HitTest(CDC*, BYTE layout, CPoint point, CPoint origin, int option) {
  return IsIn(layout, point, origin, 1, option, 0, 0);
}

int DCsvBase::HitTest(CDC*, BYTE layout, CRect* target, CPoint origin, int option) {
  return IsIn(layout, target, origin, 1, option, 0, 0);
}

int DCsvBase::IsIn(BYTE layout, CPoint point, CPoint origin, int, int option, int pointIndex, int piece) {
  if (IsHiddenNow()) return 128;
  if (PositionDirty()) return 64;
  CRect f;
  GetFrame(layout, &f, option, pointIndex, piece);
  f.NormalizeRect();
  f.OffsetRect(origin);
  if (f.IsRectEmpty()) return 64;
  if (f.PtInRect(point)) return 1;
  int r = 2;
  if (f.right < point.x) r |= 16;
  if (f.left > point.x) r |= 32;
  if (f.top > point.y) r |= 4;
  if (f.bottom < point.y) r |= 8;
  return r;
}

int DCsvBase::IsIn(BYTE layout, CRect* target, CPoint origin, int directions, int option, int pointIndex, int piece) {
  if (IsHiddenNow()) return 128;
  if (!target) return 1;
  if (PositionDirty() || FrameDirty()) return 64;
  CRect f;
  GetFrame(layout, &f, option, pointIndex, piece);
  f.OffsetRect(origin);
  f.NormalizeRect();
  if (f.IsRectEmpty()) return 64;
  CRect meet;
  if (meet.IntersectRect(&f, target)) return 1;
  int r = 2;
  if (!directions) return r;
  if (f.right < target->left) r |= 16;
  if (f.left > target->right) r |= 32;
  if (f.top > target->bottom) r |= 4;
  if (f.bottom < target->top) r |= 8;
  return r;
}

int DCsvBase::CollideTest(BYTE layout, DCsvBase* other) {
  if (!other) return 0;
  CRect mine, theirs, meet;
  GetVirtualFrame(layout, &mine, 0, 0, 0);
  other->GetVirtualFrame(0, &theirs, 0, 0, 0);
  const CRect a = Normalised(mine), b = Normalised(theirs);
  return meet.IntersectRect(&a, &b) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Positions and offsets

void DCsvBase::SetPosition(int x, int y, int point, int piece) {
  if (m_pPosition) m_pPosition->SetPosition(x, y, point, piece);
}

void DCsvBase::SetPosition(CPoint p, int point, int piece) { SetPosition(p.x, p.y, point, piece); }

CPoint DCsvBase::GetPosition(BYTE layout, int withOffset, int point, int piece) {
  return m_pPosition ? m_pPosition->GetPosition(layout, withOffset, point, piece) : CPoint(0, 0);
}

namespace {

// Every element above e once, depth first through the parents in list order.
// One met before is not entered again: all above it were met with it (the
// tree has no cycles). Read in place: asked of nearly every element a page
// draws, whose chords, beams and measures lead up to the same few elements.
void CollectAncestors(ECBase* e, std::vector<ECBase*>& met) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (!parent || std::find(met.begin(), met.end(), parent) != met.end()) continue;
    met.push_back(parent);
    CollectAncestors(parent, met);
  }
}

}  // namespace

namespace {

// What one ancestor adds: its position when it positions from its own origin
// (type 0); the envelope kinds are passed through.
CPoint AncestorShare(ECBase* ancestor, BYTE layout, int withOffset, int point, int piece) {
  if (ACBase::BypassedByDefault(ancestor->GetEventId())) return CPoint(0, 0);
  DCsvBase* data = KindCast<DCsvBase>(ancestor->GetData(2, 0));
  return data && data->PositioningType() == 0 ? data->GetPosition(layout, withOffset, point, piece) : CPoint(0, 0);
}

// Every element above e adds its share once.
CPoint AncestorsShare(ECBase* e, BYTE layout, int withOffset, int point, int piece) {
  std::vector<ECBase*> ancestors;
  ancestors.reserve(16);
  CollectAncestors(e, ancestors);
  CPoint sum(0, 0);
  for (ECBase* ancestor : ancestors) sum += AncestorShare(ancestor, layout, withOffset, point, piece);
  return sum;
}

// Whether a stands somewhere above e.
bool StandsAbove(ECBase* a, ECBase* e) {
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent && (parent == a || StandsAbove(a, parent))) return true;
  }
  return false;
}

// Of the parents of e, one above which all the others stand (a note's beam
// in the measure that holds both), or null when there is none. Above e
// stand then exactly that parent and what stands above it.
ECBase* LowestParent(CTypedPtrList<MCEventList, ECBase*>& parents) {
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* lowest = parents.GetNext(pos);
    if (!lowest) continue;
    bool all = true;
    for (POSITION other = parents.GetHeadPosition(); other && all;) {
      ECBase* parent = parents.GetNext(other);
      all = !parent || parent == lowest || StandsAbove(parent, lowest);
    }
    if (all) return lowest;
  }
  return nullptr;
}

}  // namespace

CPoint DCsvBase::AncestorsPlace(ECBase* e, BYTE layout, int withOffset, int point, int piece) {
  AncestorPlacesKept* kept = AncestorPlacesKept::Current();
  if (!kept) return AncestorsShare(e, layout, withOffset, point, piece);
  kept->Index();
  for (int i = kept->heads[AncestorPlacesKept::Bucket(e)]; i >= 0;) {
    const AncestorPlace& k = kept->entries[(size_t)i];
    if (k.element == e && k.layout == layout && k.withOffset == withOffset && k.point == point && k.piece == piece)
      return k.sum;
    i = k.next;
  }
  CTypedPtrList<MCEventList, ECBase*>& parents = e->GetParents();
  CPoint sum(0, 0);
  // Above an element with one parent, or with one that stands below all its
  // others, stand that parent and what stands above it, which never holds
  // the parent itself.
  ECBase* parent = parents.GetCount() == 1 ? parents.GetHead() : LowestParent(parents);
  if (parent) {
    sum = AncestorShare(parent, layout, withOffset, point, piece);
    if (!parent->GetParents().IsEmpty()) sum += AncestorsPlace(parent, layout, withOffset, point, piece);
  } else if (parents.GetCount() > 1) {
    sum = AncestorsShare(e, layout, withOffset, point, piece);
  }
  kept->entries.push_back({e, layout, withOffset, point, piece, sum});
  return sum;
}

CPoint DCsvBase::GetVirtualPosition(BYTE layout, int withOffset, int point, int piece) {
  if (!m_pPosition) return CPoint(0, 0);
  CPoint p = m_pPosition->GetPosition(layout, withOffset, point, piece);
  if (!m_pOwner || m_pOwner->GetParents().IsEmpty()) return p;
  return p + AncestorsPlace(m_pOwner, layout, withOffset, point, piece);
}

void DCsvBase::SetOffset(int x, int y, BYTE layout, int point, int piece) {
  if (!m_pPosition) return;
  if (m_pPosition->GetPositionID() == 0) {
    if (x == 0 && y == 0) return;
    // Only a record of exactly the plain class is replaced.
    if (m_pPosition->GetRuntimeClass() == RUNTIME_CLASS(MCPosition))
      SetPositionRecord(new MCPositionAndOffsets(*m_pPosition));
  }
  m_pPosition->SetOffset(x, y, layout, point, piece);
}

void DCsvBase::SetOffset(CPoint p, BYTE layout, int point, int piece) { SetOffset(p.x, p.y, layout, point, piece); }

CPoint DCsvBase::GetOffset(BYTE layout, int point, int piece) {
  return m_pPosition ? m_pPosition->GetOffset(layout, point, piece) : CPoint(0, 0);
}

void DCsvBase::RemoveOffset(BYTE layout) {
  if (m_pPosition) m_pPosition->RemoveOffset(layout);
}

void DCsvBase::SetX(int value, int point, int piece) {
  if (!m_pPosition) return;
  const CPoint p = m_pPosition->GetPosition(0, 0, point, piece);
  m_pPosition->SetPosition(value, p.y, point, piece);
}

void DCsvBase::SetY(int value, int point, int piece) {
  if (!m_pPosition) return;
  const CPoint p = m_pPosition->GetPosition(0, 0, point, piece);
  m_pPosition->SetPosition(p.x, value, point, piece);
}

int DCsvBase::GetX(BYTE layout, int withOffset, int point, int piece) {
  return GetPosition(layout, withOffset, point, piece).x;
}

int DCsvBase::GetY(BYTE layout, int withOffset, int point, int piece) {
  return GetPosition(layout, withOffset, point, piece).y;
}

// ---------------------------------------------------------------------------
// Ancestors

ECBase* DCsvBase::GetConductor() { return m_pOwner ? m_pOwner->GetAncestor(15, -1) : nullptr; }

ECBase* DCsvBase::GetBaseEvent() { return m_pOwner ? m_pOwner->GetAncestor(44, -1) : nullptr; }

ECBase* DCsvBase::GetStaffParent() {
  if (ECBase* conductor = GetConductor()) return conductor;
  return m_pOwner ? m_pOwner->GetAncestor(28, -1) : nullptr;
}

namespace {
[[gnu::tls_model("initial-exec")]] thread_local DCsvBase::WalkColumn* t_walkColumn = nullptr;

ECStaff* FindStaff(ECBase* root, int n) {
  if (root->GetEventId() == 15) return KindCast<ECStaff>(static_cast<ECConductor*>(root)->GetTrack(1, n, 0));
  if (root->GetEventId() == 28) return KindCast<ECStaff>(root->GetDescendant(55, -1));
  return nullptr;
}
}  // namespace

ECStaff* DCsvBase::GetStaff(ECBase* root, int n) {
  if (!root) return nullptr;
  // Placing adds and takes away no staff: within a measure's walk the staff
  // of a track stays the one found first (its notes ask one after another).
  WalkColumn* column = t_walkColumn;
  if (!column) return FindStaff(root, n);
  if (column->staffRoot != root || column->staffTrack != n) {
    column->staff = FindStaff(root, n);
    column->staffRoot = root;
    column->staffTrack = n;
  }
  return column->staff;
}

namespace {

// Of the elements of a kind under a group, in collection order, the last
// whose time is at or before t, stopping at the first after it.
ECBase* LastAtOrBefore(ECBase* group, int eventId, MCTime& t) {
  ACFindEvents find(1);
  find.BorrowEvents();  // read while the tree stays as it is
  find.AddEvtType(eventId);
  find.Apply(group);
  ECBase* found = nullptr;
  CTypedPtrList<MCEventList, ECBase*>& events = find.GetEvents();
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    ECBase* e = events.GetNext(pos);
    MCTime* time = e->GetTime();
    if (!time) continue;
    if (*time > t) break;
    found = e;
  }
  return found;
}

}  // namespace

ECMeasure* DCsvBase::GetMeasure(ECBase* root, int n, MCTime& t) {
  if (!root) return nullptr;
  if (root->GetEventId() == 15) return static_cast<ECConductor*>(root)->GetMeasure(n, t, 0, 1);
  if (root->GetEventId() == 28) return KindCast<ECMeasure>(LastAtOrBefore(root, 32, t));
  return nullptr;
}

// A group of measures keeps one measure ruler in its display data; the
// measure columns of the conductor keep theirs once they land.
MCRulerRuler* DCsvBase::GetRulerMgr(ECBase* root, MCTime* t) {
  if (!root) return nullptr;
  // A conductor root: the ruler of the measure column at the time.
  if (root->GetEventId() == 15 || root->GetEventId() == 17) {
    ECConductorStaff* staff = root->GetEventId() == 15 ? static_cast<ECConductor*>(root)->GetConductorStaff()
                                                       : static_cast<ECConductorStaff*>(root);
    ECMeasure* column = staff && t ? staff->GetMeasure(0, *t, 0, 1) : nullptr;
    auto* data = column ? KindCast<DCsvConductorMeasure>(column->GetData(2, 0)) : nullptr;
    return data ? data->GetRuler() : nullptr;
  }
  if (root->GetEventId() != 28) return nullptr;
  DCsvGroup* group = KindCast<DCsvGroup>(root->GetData(2, 0));
  return group ? group->GetRuler() : nullptr;
}

DCsvBase::WalkColumn* DCsvBase::SetWalkColumn(WalkColumn* column) {
  WalkColumn* before = t_walkColumn;
  t_walkColumn = column;
  return before;
}

MCRulerRuler* DCsvBase::GetMeasureRuler(ECBase* root, ECMeasure* measure) {
  WalkColumn* column = t_walkColumn;
  if (column && column->rulerFound && column->measure == measure && column->root == root) return column->ruler;
  // Apart, so that the kept answer costs no saved registers.
  struct Find {
    [[gnu::noinline]] static MCRulerRuler* Ruler(DCsvBase* self, WalkColumn* column, ECBase* root, ECMeasure* measure) {
      if (!column || column->measure != measure || column->root != root)
        return self->GetRulerMgr(root, measure->GetTime());
      column->ruler = self->GetRulerMgr(root, measure->GetTime());
      column->rulerFound = true;
      return column->ruler;
    }
  };
  return Find::Ruler(this, column, root, measure);
}

namespace {

// GetClefAt where the fast test of the walk's kept clef did not answer.
[[gnu::noinline]] ECClef* FindClefAt(DCsvBase::WalkColumn* column, ECStaff* staff, MCTime& t, unsigned char hand) {
  // Bar/pulse/tick times are left to the cache: their order against plain
  // times is not one the spans could rely on.
  if (!column || !column->clefs || hand > 1 || t.GetMode() == MCTime::kBarPulseTick || t < MCTime::TimeZero())
    return staff->GetClefAtTime(t, hand);
  DCsvBase::WalkClef& known = column->clefs[hand];
  if (known.clef && known.staff == staff && t >= known.from && !(t >= known.to)) return known.clef;
  known.staff = staff;
  known.clef = staff->GetClefAtTime(t, hand);
  // The cache answers a time with the last change at or before it: one clef
  // from the change that made it to the next change of the hand's clef.
  if (known.clef) {
    staff->GetClefScope(known.clef, known.from, known.to, hand);
    if (known.from == MCTime::TimeNull() || known.to == MCTime::TimeNull() ||
        known.from.GetMode() == MCTime::kBarPulseTick || known.to.GetMode() == MCTime::kBarPulseTick) {
      ECClef* clef = known.clef;
      known.clef = nullptr;
      return clef;
    }
  }
  return known.clef;
}

}  // namespace

ECClef* DCsvBase::GetClefAt(ECStaff* staff, MCTime& t, unsigned char hand) {
  WalkColumn* column = t_walkColumn;
  // The kept clef answers a plain time from 0 on inside its span, tested on
  // the numbers (a NaN anywhere is left to the whole test).
  if (column && column->clefs && hand <= 1) {
    const WalkClef& known = column->clefs[hand];
    if (known.clef && known.staff == staff && t.GetMode() != MCTime::kBarPulseTick &&
        known.from.GetMode() != MCTime::kBarPulseTick && known.to.GetMode() != MCTime::kBarPulseTick) {
      const float at = t.GetSeconds();
      if (at >= 0.0f && at >= known.from.GetSeconds() && at < known.to.GetSeconds()) return known.clef;
    }
  }
  return FindClefAt(column, staff, t, hand);
}

ECMeter* DCsvBase::GetMeterAtTime(ECBase* root, MCTime& t) {
  if (!root) return nullptr;
  if (root->GetEventId() == 15) return static_cast<ECConductor*>(root)->GetMeterAtTime(t);
  if (root->GetEventId() == 28) return KindCast<ECMeter>(LastAtOrBefore(root, 33, t));
  return nullptr;
}

// ---------------------------------------------------------------------------
// DCsvConductor

DCsvConductor::~DCsvConductor() = default;

void DCsvConductor::Serialize(CArchive& ar) { DCsvBase::Serialize(ar); }

DCBase* DCsvConductor::Copy(CObject* other) { return DCsvBase::Copy(other); }

int DCsvConductor::Draw(CDC*, CPoint, BYTE, CRect*) { return IsHiddenNow() ? 128 : 64; }

// ---------------------------------------------------------------------------
// Registration

namespace {

// The staff height of a measure, from its display data; -1 without any.
int MeasureStaffHeight(ECMeasure* measure) {
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  return data ? data->GetHeight() : -1;
}

int MeasureLedgers(ECMeasure* measure, BYTE above, BYTE below, BYTE between, int updateFrame) {
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
  if (!data) return -1;
  data->SetLedgersAboveStaff(above);
  data->SetLedgersBelowStaff(below);
  if (data->GetLedgersBetweenStaff() == between) return 0;
  data->SetLedgersBetweenStaff(between);
  data->SetFrameDirty(1);
  if (updateFrame == 1) data->UpdateFrame(nullptr, 0);
  return 1;
}

// Whether a conductor measure counts as a measure of its system.
int ColumnCounts(ECBase* conductorMeasure) {
  auto* data = KindCast<DCsvConductorMeasure>(conductorMeasure->GetData(2, 0));
  if (!data) return -1;
  MCRulerRuler* ruler = data->GetRuler();
  return !ruler->IsCollapsed() || ruler->IsCollapsedHead() ? 1 : 0;
}

// The x and width of a measure column from its display data.
int ColumnGeometry(ECBase* conductorMeasure, int* x, int* width) {
  auto* data = KindCast<DCsvConductorMeasure>(conductorMeasure->GetData(2, 0));
  if (!data) return 0;
  *x = data->GetX(0, 0, 0, 0);
  *width = data->GetWidth();
  return 1;
}

}  // namespace

int RegisterDisplayData() {
  MCLayout::s_pfnColumnGeometry = &ColumnGeometry;
  MCLayout::s_pfnColumnCounts = &ColumnCounts;
  // Systems measure their staves through the measures' display data.
  MCSystem::s_pfnStaffHeight = &MeasureStaffHeight;
  MCSystem::s_pfnMeasureLedgers = &MeasureLedgers;
  struct Kind {
    CRuntimeClass* dataClass;
    int eventId;
  };
  // By element kind, in the order of their element classes' names; an
  // element of the base kind (6) gets the plain display data.
  static const Kind kKinds[] = {
      {RUNTIME_CLASS(DCsvAccent), 0},
      {RUNTIME_CLASS(DCsvAccidental), 1},
      {RUNTIME_CLASS(DCsvArpeggio), 2},
      {RUNTIME_CLASS(DCsvBarline), 5},
      {RUNTIME_CLASS(DCsvBase), 6},
      {RUNTIME_CLASS(DCsvBeam), 7},
      {RUNTIME_CLASS(DCsvBrac), 8},
      {RUNTIME_CLASS(DCsvChord), 12},
      {RUNTIME_CLASS(DCsvChordSymbol), 13},
      {RUNTIME_CLASS(DCsvClef), 14},
      {RUNTIME_CLASS(DCsvConductor), 15},
      {RUNTIME_CLASS(DCsvConductorMeasure), 16},
      {RUNTIME_CLASS(DCsvConductorStaff), 17},
      {RUNTIME_CLASS(DCsvDot), 20},
      {RUNTIME_CLASS(DCsvDynamic), 21},
      {RUNTIME_CLASS(DCsvFlowControl), 24},
      {RUNTIME_CLASS(DCsvFrame), 25},
      {RUNTIME_CLASS(DCsvGraceNote), 27},
      {RUNTIME_CLASS(DCsvGlissando), 26},
      {RUNTIME_CLASS(DCsvGroup), 28},
      {RUNTIME_CLASS(DCsvKey), 29},
      {RUNTIME_CLASS(DCsvLyric), 30},
      {RUNTIME_CLASS(DCsvLyricBlock), 31},
      {RUNTIME_CLASS(DCsvMeasure), 32},
      {RUNTIME_CLASS(DCsvMeter), 33},
      {RUNTIME_CLASS(DCsvMirror), 35},
      {RUNTIME_CLASS(DCsvMordent), 36},
      {RUNTIME_CLASS(DCsvNote), 37},
      {RUNTIME_CLASS(DCsvOrnament), 40},
      {RUNTIME_CLASS(DCsvPedal), 43},
      {RUNTIME_CLASS(DCsvPerformance), 44},
      {RUNTIME_CLASS(DCsvRepeat), 50},
      {RUNTIME_CLASS(DCsvRest), 51},
      {RUNTIME_CLASS(DCsvSlur), 54},
      {RUNTIME_CLASS(DCsvStaff), 55},
      {RUNTIME_CLASS(DCsvTempo), 57},
      {RUNTIME_CLASS(DCsvText), 59},
      {RUNTIME_CLASS(DCsvTie), 60},
      {RUNTIME_CLASS(DCsvTranspose), 62},
      {RUNTIME_CLASS(DCsvTremolo), 64},
      {RUNTIME_CLASS(DCsvTrill), 65},
      {RUNTIME_CLASS(DCsvTuplet), 66},
      {RUNTIME_CLASS(DCsvTurn), 67},
  };

  for (const Kind& k : kKinds) {
    CPluginData record(k.dataClass, 2, k.eventId);
    CPluginData::AddPlugin(&record);
  }
  return (int)(sizeof kKinds / sizeof kKinds[0]);
}
