#include "grafton/DCsvConductorMeasure.h"

#include <algorithm>

#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCPage.h"
#include "grafton/MCTextFonts.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/archive.h"

IMPLEMENT_SERIAL(DCsvConductorMeasure, DCsvBase, VERSIONABLE_SCHEMA | 2)

int DCsvConductorMeasure::s_nMeasureNum = 0;
int DCsvConductorMeasure::s_nMeasureNumOpt = 0;

DCsvConductorMeasure::DCsvConductorMeasure()
    : m_measureIndex(-1), m_borrowed{0x4000, 0x4000}, m_headOfSystem(0), m_mediate(1) {
  SetPositionRecord(new MCPosition);
}

DCsvConductorMeasure::DCsvConductorMeasure(const DCsvConductorMeasure& other)
    : DCsvBase(), m_measureIndex(-1), m_borrowed{0x4000, 0x4000}, m_headOfSystem(0), m_mediate(1) {
  *this = other;
}

DCsvConductorMeasure::~DCsvConductorMeasure() = default;

DCsvConductorMeasure& DCsvConductorMeasure::operator=(const DCsvConductorMeasure& other) {
  if (this == &other) return *this;
  DCsvBase::operator=(other);
  if (MCPosition* record = other.GetPositionRecord(); record && record->GetPositionID() == 1)
    SetPositionRecord(new MCMeasurePositionAndWidth(*static_cast<MCMeasurePositionAndWidth*>(record)));
  m_borrowed[0] = other.m_borrowed[0];
  m_borrowed[1] = other.m_borrowed[1];
  m_headOfSystem = other.m_headOfSystem;
  m_mediate = other.m_mediate;
  m_ruler = other.m_ruler;
  return *this;
}

DCBase* DCsvConductorMeasure::Copy(CObject* other) {
  if (auto* source = dynamic_cast<DCsvConductorMeasure*>(other))
    *this = *source;
  else
    DCsvBase::Copy(other);
  return this;
}

void DCsvConductorMeasure::Serialize(CArchive& ar) {
  DCsvBase::Serialize(ar);
  if (ar.IsStoring()) return;
  // Without an active performance the version is unknown: nothing follows.
  ECPerformance* active = ECPerformance::GetActivePerformance();
  if (active && active->GetVersion() < 3) {
    DWORD dropped;
    ar >> dropped;
  }
  m_ruler.Serialize(ar);
}

// ---- position and frame ---------------------------------------------------

CPoint DCsvConductorMeasure::GetPosition(BYTE, int, int, int) { return DCsvBase::GetPosition(0, 0, 0, 0); }

CPoint DCsvConductorMeasure::GetVirtualPosition(BYTE, int, int, int) {
  return DCsvBase::GetVirtualPosition(0, 0, 0, 0);
}

int DCsvConductorMeasure::GetX(BYTE, int, int point, int piece) { return DCsvBase::GetX(0, 0, point, piece); }

int DCsvConductorMeasure::GetY(BYTE, int, int point, int piece) { return DCsvBase::GetY(0, 0, point, piece); }

void DCsvConductorMeasure::UpdateFrame(CDC*, BYTE) {
  m_frame.SetHeight(m_ruler.GetHeight());
  SetFrameDirty(0);
}

void DCsvConductorMeasure::GetFrame(BYTE, CRect* out, int option, int, int) {
  if (!out) return;
  const int w = m_ruler.GetWidth(), h = m_ruler.GetHeight();
  if (w == 0 && h == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetPosition(0, 0, 0, 0);
  *out = CRect(p.x, p.y + h, p.x + w, p.y);
  if (option == 1) out->bottom -= GetSystemHeight();
}

void DCsvConductorMeasure::GetVirtualFrame(BYTE, CRect* out, int, int, int) {
  if (!out) return;
  const int w = m_ruler.GetWidth(), h = m_ruler.GetHeight();
  if (w == 0 && h == 0) {
    out->SetRectEmpty();
    return;
  }
  const CPoint p = GetVirtualPosition(0, 0, 0, 0);
  *out = CRect(p.x, p.y + h, p.x + w, p.y);
}

CPoint DCsvConductorMeasure::GetEndPosition() {
  const CPoint p = GetPosition(0, 0, 0, 0);
  return CPoint(p.x + m_ruler.GetWidth(), p.y);
}

// ---- staff measures -----------------------------------------------------------

int DCsvConductorMeasure::GetNumberOfStaffMeasures() {
  auto* cm = dynamic_cast<ECConductorMeasure*>(GetOwner());
  return cm ? std::max(0, (int)cm->GetMeasures().GetSize() - 1) : 0;
}

ECMeasure* DCsvConductorMeasure::GetStaffMeasure(int track) {
  auto* cm = dynamic_cast<ECConductorMeasure*>(GetOwner());
  return cm && track >= 1 ? cm->GetMeasureOnTrack(track) : nullptr;
}

DCsvMeasure* DCsvConductorMeasure::GetStaffData(int track) {
  ECMeasure* m = GetStaffMeasure(track);
  return m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
}

ECBase* DCsvConductorMeasure::FindStaffParent() {
  ECBase* owner = GetOwner();
  if (!owner) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>& parents = owner->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent && parent->GetEventId() == 17) return parent;
  }
  return nullptr;
}

MCSystem* DCsvConductorMeasure::FindSystem() {
  ECBase* staff = FindStaffParent();
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  MCLayout* layout = data ? data->GetLayoutMgr()->GetSelectedLayout() : nullptr;
  ECBase* owner = GetOwner();
  if (!layout || !owner || !owner->GetTime()) return nullptr;
  MCTime time = *owner->GetTime();
  MCPage* page = layout->GetPage(time, nullptr);
  return page ? page->GetSystem(time, nullptr) : nullptr;
}

int DCsvConductorMeasure::GetSystemHeight() {
  MCSystem* system = FindSystem();
  return system ? -system->GetSystemSize().cy : 0;
}

// ---- rulers and widths ------------------------------------------------------

void DCsvConductorMeasure::MediateRulers(CArray<int, int>& tracks, BYTE, int) {
  if (!m_mediate) return;
  m_ruler.ResetRuler(nullptr);
  bool first = true;
  for (int i = 0; i < tracks.GetSize(); ++i) {
    if (tracks[i] != 1) continue;
    ECMeasure* m = GetStaffMeasure(i + 1);
    if (!m) continue;
    auto* data = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    if (!data) return;
    if (first) {
      m_ruler = *data->GetRuler();
      first = false;
    } else {
      m_ruler.MediateRulers(*data->GetRuler());
    }
  }
  m_ruler.MediateCommonDivs();
  m_mediate = 0;
}

void DCsvConductorMeasure::MediateProlog(CArray<int, int>& tracks) {
  for (int i = 0; i < tracks.GetSize(); ++i) {
    if (tracks[i] != 1 || !GetStaffMeasure(i + 1)) continue;
    DCsvMeasure* data = GetStaffData(i + 1);
    if (!data) return;
    m_ruler.MediateProlog(*data->GetRuler());
  }
}

void DCsvConductorMeasure::MediatePostlog(CArray<int, int>& tracks) {
  for (int i = 0; i < tracks.GetSize(); ++i) {
    if (tracks[i] != 1 || !GetStaffMeasure(i + 1)) continue;
    DCsvMeasure* data = GetStaffData(i + 1);
    if (!data) return;
    m_ruler.MediatePostlog(*data->GetRuler());
  }
}

void DCsvConductorMeasure::SetRulersDirty(int on) {
  for (int t = 1; t <= GetNumberOfStaffMeasures(); ++t)
    if (DCsvMeasure* data = GetStaffData(t)) data->GetRuler()->SetDirty(on);
}

int DCsvConductorMeasure::GetRulersDirty() {
  for (int t = 1; t <= GetNumberOfStaffMeasures(); ++t)
    if (DCsvMeasure* data = GetStaffData(t); data && data->GetRuler()->IsDirty()) return 1;
  return 0;
}

int DCsvConductorMeasure::SetWidth(int width, BYTE layout, int) {
  const int r = m_ruler.SetWidth(width, 0);
  m_frame.SetWidth(m_ruler.GetWidth());
  SetWidthForLayout(width, layout);
  if (r) UpdateWidth();
  return r;
}

void DCsvConductorMeasure::UpdateWidth() {
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    if (!GetStaffMeasure(t)) continue;
    DCsvMeasure* data = GetStaffData(t);
    if (!data) break;
    data->SetWidth(m_ruler.GetWidth());
    data->GetRuler()->ResetEdit();
  }
  m_ruler.ResetEdit();
}

void DCsvConductorMeasure::MakeWidthRecord() {
  MCPosition* record = GetPositionRecord();
  if (record && record->GetPositionID() == 0) SetPositionRecord(new MCMeasurePositionAndWidth(*record));
}

void DCsvConductorMeasure::SetWidthForLayout(int width, BYTE layout) {
  if (!GetPositionRecord()) return;
  MakeWidthRecord();
  GetPositionRecord()->SetOffset(width, 0, layout, 0, 0);
}

int DCsvConductorMeasure::GetWidthForLayout(BYTE layout) {
  MCPosition* record = GetPositionRecord();
  if (record && record->GetPositionID() != 0) {
    const int x = record->GetOffset(layout, 0, 0).x;
    if (x != 0) return x;
  }
  return m_ruler.GetWidth();
}

void DCsvConductorMeasure::SetWidthOverride(BYTE layout, int on) {
  if (!GetPositionRecord()) return;
  MakeWidthRecord();
  GetPositionRecord()->SetOverride(layout, on);
}

int DCsvConductorMeasure::IsWidthOverride(BYTE layout) {
  MCPosition* record = GetPositionRecord();
  return record ? record->IsOverride(layout) : 0;
}

// ---- collapsing -------------------------------------------------------------

namespace {

// Every rest below an element (rests may sit in chords and tuplets).
void CollapseRests(ECBase* parent, int on, int depth = 0) {
  CTypedPtrList<MCEventList, ECBase*>* children = parent ? parent->GetChildren() : nullptr;
  if (!children || depth > 8) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == 51) {
      if (auto* rest = dynamic_cast<DCsvRest*>(child->GetData(2, 0))) rest->SetCollapsed(on);
    } else {
      CollapseRests(child, on, depth + 1);
    }
  }
}

}  // namespace

void DCsvConductorMeasure::HideMeasures(int mode) {
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    if (!m) break;
    auto* data = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    if (!data) continue;
    data->SetHidden(mode == 1);
    if (mode != 1) data->SetCollapsedMeasure(mode == 2 && m_ruler.GetCollapseCount() != 0);
    CollapseRests(m, mode != 0);
  }
}

// ---- mirrors ------------------------------------------------------------------

int DCsvConductorMeasure::AddMirror(ECBase* element, int prolog, CDC* dc) {
  // The score's own performance, whichever document is active.
  auto* perf = dynamic_cast<ECPerformance*>(GetBaseEvent());
  if (!perf || !element) return 0;
  perf->Lock();
  int all = 1;
  const int n = GetNumberOfStaffMeasures();
  for (int t = 1; t <= n; ++t) {
    ECMeasure* m = GetStaffMeasure(t);
    if (!m) break;
    ECStaff* staff = nullptr;
    CTypedPtrList<MCEventList, ECBase*>& parents = m->GetParents();
    for (POSITION pos = parents.GetHeadPosition(); pos && !staff;) {
      ECBase* parent = parents.GetNext(pos);
      if (parent && parent->GetEventId() == 55) staff = dynamic_cast<ECStaff*>(parent);
    }
    auto* ruler = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    if (!staff || !ruler) {
      all = 0;
      break;
    }
    ECMirror* first = nullptr;
    for (int copy = 0; copy < (staff->GetStaffType() == 1 ? 2 : 1); ++copy) {
      auto* mirror = new ECMirror;
      mirror->SetMirrorEvent(element, 1);
      mirror->SetTime(m->GetTime());
      mirror->SetVoiceTrack(m->GetVoiceTrack());
      m->AddChild(mirror, 1);
      auto* data = dynamic_cast<DCsvMirror*>(mirror->GetData(2, 1));
      if (!data) {
        all = 0;
        break;
      }
      data->SetProlog(prolog);
      if (copy == 1) data->SetLocation(0);
      data->UpdateFrame(dc, 0);
      if (!first) first = mirror;
    }
    if (!all) break;
    ruler->GetRuler()->UpdateRuler(first, 0, 0);
  }
  perf->Unlock();
  return all;
}

// ---- measure number -----------------------------------------------------------

CString DCsvConductorMeasure::GetMeasureNumberText(int option) {
  CString text;
  if (m_measureIndex == -1) return text;
  const bool drawn = option == 0 ? m_headOfSystem == 1 : option == 1 ? true : m_measureIndex % option == 0;
  if (!drawn) return text;
  if (m_ruler.IsCollapsedHead())
    text.Format("%d - %d", m_measureIndex - m_ruler.GetCollapseCount() + 1, m_measureIndex);
  else
    text.Format("%d", m_measureIndex);
  return text;
}

int DCsvConductorMeasure::Draw(CDC* dc, CPoint origin, BYTE, CRect*) {
  if (IsHiddenNow()) return 128;
  if (m_ruler.IsCollapsed() && !m_ruler.IsCollapsedHead()) return 128;
  UpdateFrame(dc, 0);
  if (s_nMeasureNum == 0 || !dc) return 1;
  const CString text = GetMeasureNumberText(s_nMeasureNumOpt);
  if (text.IsEmpty()) return 1;
  CPoint p = GetPosition(0, 0, 0, 0) + origin;
  MCNumberFont::GetNumberFont()->SelectFont(dc);
  const UINT align = dc->SetTextAlign(TA_LEFT | TA_TOP);
  const COLORREF color = dc->SetTextColor(GetColor(dc));
  const CSize size = dc->GetTextExtent(text);
  int dx = -size.cx / 2;
  const int h = MCMusicFont::GetMusicFont()->GetNoteheadHeight(0);
  // The staves' own place is kept by the layout's system; the column's y
  // stands for the first staff here.
  const int y = p.y + (s_nMeasureNum == 1 ? size.cy + h / 2 : -h / 2 - GetHeight());
  if (m_ruler.GetPrologX(0) != m_ruler.GetPrologX(1))
    dx = s_nMeasureNum == 1 ? dx + m_ruler.GetPrologX(2) : m_ruler.GetPrologX(1);
  CPoint at(p.x + dx, y);
  dc->LPtoDP(&at);
  dc->DPtoLP(&at);
  dc->TextOut(at.x, at.y, text);
  dc->SetTextColor(color);
  dc->SetTextAlign(align);
  MCNumberFont::GetNumberFont()->DeselectFont(dc);
  return 1;
}
