#include "grafton/DirtyRect.h"

#include "grafton/ACPosition.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"

namespace {

enum : int { kBeamId = 7, kChordId = 12, kMeasureId = 32 };
enum : int { kStemDirty = 2 };
// The notehead size of a normal note.
enum : BYTE { kNormalSize = 3 };

BYTE SelectedLayout(CGrafton* view) {
  ECConductor* conductor = view ? view->GetConductor() : nullptr;
  ECBase* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr()->GetSelectedLayoutIndex() : 0;
}

}  // namespace

DirtyRect::DirtyRect() = default;

DirtyRect::~DirtyRect() { Reset(); }

void DirtyRect::AddEvent(ECBase* event) {
  if (!IsEnabled() || !event) return;
  if (event->GetEventId() == kMeasureId)
    m_updateList.AddHead(event);
  else
    m_updateList.AddTail(event);
}

void DirtyRect::AddEvents(CTypedPtrList<MCEventList, ECBase*>* events) {
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) AddEvent(events->GetNext(pos));
}

void DirtyRect::AddMeasure(ECBase* measure) {
  if (!IsEnabled() || !measure) return;
  m_measureList.AddTail(measure);
}

void DirtyRect::AddMeasures(CTypedPtrList<MCEventList, ECBase*>* measures) {
  if (!measures) return;
  for (POSITION pos = measures->GetHeadPosition(); pos;) AddMeasure(measures->GetNext(pos));
}

void DirtyRect::AddRect(int left, int top, int right, int bottom) {
  if (!IsEnabled()) return;
  if (m_nRects >= m_rects.GetSize()) m_rects.SetSize(m_rects.GetSize() + kRectGrowth);
  m_rects[m_nRects++] = CRect(left, top, right, bottom);
}

void DirtyRect::SetRedrawAll(int on) { m_flags = (BYTE)((on & 1) ? (m_flags | kRedrawAll) : (m_flags & ~kRedrawAll)); }

void DirtyRect::Enable(int on) { m_flags = (BYTE)((on & 1) ? (m_flags | kEnabled) : (m_flags & ~kEnabled)); }

CTypedPtrList<MCEventList, ECBase*>& DirtyRect::GetUpdateList() {
  for (POSITION pos = m_updateList.GetHeadPosition(); pos;) {
    POSITION at = pos;
    ECBase* e = m_updateList.GetNext(pos);
    if (e->GetRefCount() <= 1 || e->GetParents().IsEmpty()) m_updateList.RemoveAt(at);  // may free it
  }
  m_measureList.RemoveDuplicates();
  m_updateList.AddTail(&m_measureList);
  return m_updateList;
}

int DirtyRect::InvalidateView(CGrafton* view, CDC* dc) {
  int areas = 0;
  const bool window = view && view->GetSafeHwnd();
  if (IsRedrawAll()) {
    if (window) view->Invalidate(FALSE);
    areas = 1;
  } else {
    const int w = 3 * MCMusicFont::GetMusicFont()->GetNoteheadWidth(kNormalSize);
    auto invalidate = [&](CRect r) {
      r.NormalizeRect();  // y grows upward: top is the larger value
      r.InflateRect(w, w);
      if (window && dc) {
        view->VPtoDP(dc, &r);
        r.NormalizeRect();
        view->InvalidateRect(&r, FALSE);
      }
      ++areas;
    };
    for (int i = 0; i < m_nRects; ++i) invalidate(m_rects[i]);
    const BYTE layout = SelectedLayout(view);
    for (POSITION pos = m_updateList.GetHeadPosition(); pos;) {
      auto* data = dynamic_cast<DCsvBase*>(m_updateList.GetNext(pos)->GetData(2, 0));
      if (!data) continue;
      CRect frame;
      data->GetVirtualFrame(layout, &frame, 1, 0, 0);
      invalidate(frame);
    }
  }
  SetRedrawAll(0);
  Reset();
  return areas;
}

void DirtyRect::Reset() {
  m_rects.RemoveAll();
  m_nRects = 0;
  m_updateList.RemoveAll();
  m_measureList.RemoveAll();
}

ECBase* DirtyRect::DirtyGroup(ECBase* event, ECBase* group, int eventId, CCBase* command, int always) {
  if (!group) group = event ? event->GetAncestor(eventId, -1) : nullptr;
  if (!group) return nullptr;
  if (auto* data = dynamic_cast<DCsvBase*>(group->GetData(2, 0))) {
    if (eventId == kChordId) {
      data->SetDirty(1);
    } else {
      data->SetAssembleDirty(1);
      data->SetPositionDirty(1);
    }
  }
  ACDirty stems;
  stems.AddDirtyType(kStemDirty);
  stems.ClipNone();
  stems.SetDepth(1);
  stems.Apply(group);
  MCEventList* own = command ? command->GetDiscardList() : nullptr;
  if (always == 1 || (own && !own->Find(group))) AddEvent(group);
  return group;
}

ECBase* DirtyRect::DirtyChord(ECBase* event, ECBase* chord, CCBase* command, int always) {
  return DirtyGroup(event, chord, kChordId, command, always);
}

ECBase* DirtyRect::DirtyBeam(ECBase* event, ECBase* beam, CCBase* command, int always) {
  return DirtyGroup(event, beam, kBeamId, command, always);
}

ECBase* DirtyRect::DirtyBeamOfNote(DirtyRect* collector, ECBase* note) {
  return collector ? collector->DirtyBeam(note, nullptr, nullptr, 1) : nullptr;
}
