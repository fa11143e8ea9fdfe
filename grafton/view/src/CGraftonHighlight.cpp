// Playback highlighting and score following of the notation view.
//
// Two threads meet here: the device layer calls HighlightProc once per
// polling window on its own thread, the user-interface thread drains the
// pending lists every 50 ms. The lists are the view's and are guarded by the
// view's lock alone; the lock is never held while the highlight manager or
// the device layer is called, so it never nests with their locks. Entries of
// the lists hold references, and an element a batch of commands took out of
// the performance leaves them before the batch ends, so nothing is drawn that
// is no longer in the score.
#include <algorithm>

#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CTie.h"
#include "grafton/DCsvBase.h"
#include "grafton/MCLayout.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/states/SCBase.h"
#include "portlane/CPortlane.h"
#include "sequencer/CHighlightMgr.h"
#include "sequencer/CSequence.h"

namespace {

enum : int { kFollowBit = 0x0001, kHighlightBit = 0x0002 };
enum : int { kNoteEventId = 37, kTrackNotChosen = 2047 };

typedef CTypedPtrList<MCEventList, ECBase*> EventList;

// Whether the element still hangs below the root (its first parent is the
// one that holds it in the score). A damaged tree deeper than any score
// counts as not in it.
bool InScore(ECBase* element, ECBase* root) {
  for (int depth = 0; element && depth < 64; ++depth) {
    if (element == root) return true;
    EventList& parents = element->GetParents();
    element = parents.IsEmpty() ? nullptr : parents.GetHead();
  }
  return false;
}

void KeepInScore(EventList& list, ECBase* root) {
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION here = pos;
    if (!InScore(list.GetNext(pos), root)) list.RemoveAt(here);
  }
}

// Moves the entries of from to the end of to; both hold references, so the
// elements stay alive on the way.
void MoveEntries(EventList& from, EventList& to) {
  to.AddTail(&from);
  from.RemoveAll();
}

// Where the elements are drawn, in client pixels, a little larger than
// their frames (measured on the layout's context, while the glyphs and
// stems are drawn at the screen's size and pixels); empty for none.
CRect FramesOnScreen(CGrafton* view, EventList& list, CDC* dc) {
  CRect area;
  const BYTE layout = (BYTE)std::max(0, view->GetSelectedLayoutIndex());
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* data = dynamic_cast<DCsvBase*>(list.GetNext(pos)->GetData(2, 0));
    if (!data) continue;
    CRect r;
    data->GetVirtualFrame(layout, &r, 1, 0, 0);
    view->VPtoDP(dc, &r);
    r.NormalizeRect();
    r.InflateRect(3, 3);
    area.UnionRect(&area, &r);
  }
  return area;
}

}  // namespace

// Drawn plain over its highlight, a note keeps a fringe of the highlight
// where the edges of its shapes are soft: the area of the notes given back
// is drawn again from the page at once.
void CGrafton::RedrawUnhighlighted(EventList& off, CDC* dc) {
  CRect area = FramesOnScreen(this, off, dc);
  area.IntersectRect(&area, &m_rectView);
  if (area.IsRectEmpty()) return;
  // A whole redraw already due covers it.
  if (!m_bNeedsDraw) {
    if (m_rectDirty.IsRectEmpty())
      m_rectDirty = area;
    else
      m_rectDirty.UnionRect(&m_rectDirty, &area);
    SetNeedsDraw(TRUE);
  }
  InvalidateRect(&area, FALSE);
  UpdateWindow();
}

int CGrafton::_HighlightProc(DWORD_PTR user, int code, DWORD from, DWORD to) {
  auto* view = reinterpret_cast<CGrafton*>(user);
  return view ? view->HighlightProc(code, from, to) : 1;
}

int CGrafton::HighlightProc(int, DWORD, DWORD) {
  // Set before the callback is registered and cleared after it is gone.
  CHighlightMgr* manager = m_pHighlightMgr;
  if (!manager) return 1;
  // The manager's lists stay as they are until this thread asks again.
  EventList& on = manager->GetHighlightOnList();
  if (!on.IsEmpty()) {
    CSingleLock hold(&m_highlightLock, TRUE);
    m_highlightOn.AddTail(&on);
  }
  EventList& off = manager->GetHighlightOffList(0);
  if (!off.IsEmpty()) {
    CSingleLock hold(&m_highlightLock, TRUE);
    m_highlightOff.AddTail(&off);
  }
  return 1;
}

void CGrafton::StartHighlighting() {
  if (!m_hWnd || !IsWindowVisible() || m_nHighlightCallback) return;
  MCOpusDoc* document = GetDocument();
  CSequence* sequence = document ? document->GetSequence() : nullptr;
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!sequence || !portlane) return;
  m_pHighlightMgr = sequence->GetHighlightMgr();
  m_nHighlightCallback = portlane->StartPerformance(&CGrafton::_HighlightProc, (DWORD_PTR)this, 0, 0);
  if (!m_bHighlightTimer) m_bHighlightTimer = SetTimer(kHighlightTimer, 50, nullptr) ? 1 : 0;
  m_pHighlightMgr->EnableHighlighting(1);
}

void CGrafton::StopHighlighting() {
  if (m_bHighlightTimer) {
    if (m_hWnd) KillTimer(kHighlightTimer);
    m_bHighlightTimer = 0;
  }
  if (!m_pHighlightMgr) return;
  // The callback goes first: once StopPerformance returns it neither runs
  // nor starts again, so the manager's handed-out lists are this thread's.
  if (m_nHighlightCallback) {
    if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->StopPerformance(m_nHighlightCallback);
    m_nHighlightCallback = 0;
  }
  EventList off;
  {
    CSingleLock hold(&m_highlightLock, TRUE);
    MoveEntries(m_highlightOff, off);
    EventList dropped;
    MoveEntries(m_highlightOn, dropped);
    hold.Unlock();
  }
  // The ends that fell due; enabling off drops the rest.
  off.AddTail(&m_pHighlightMgr->GetHighlightOffList(0));
  m_pHighlightMgr->EnableHighlighting(0);
  m_pHighlightMgr = nullptr;
  KeepInScore(off, m_pPerformance);
  AddTiePartners(off);
  if (m_hWnd && !off.IsEmpty()) {
    CClientDC dc(this);
    OnPrepareDC(&dc, nullptr);
    HighlightEvents(off, &dc, 1);
    RedrawUnhighlighted(off, &dc);
  }
}

void CGrafton::ReleaseHighlighting() {
  if (m_nHighlightCallback) {
    if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->StopPerformance(m_nHighlightCallback);
    m_nHighlightCallback = 0;
  }
  // The manager's waiting records hold elements: they go while the document
  // that owns both is still there.
  if (m_pHighlightMgr) m_pHighlightMgr->EnableHighlighting(0);
  m_pHighlightMgr = nullptr;
  EventList dropped;
  CSingleLock hold(&m_highlightLock, TRUE);
  MoveEntries(m_highlightOn, dropped);
  MoveEntries(m_highlightOff, dropped);
}

void CGrafton::OnHighlightTimer() {
  EventList on, off;
  {
    CSingleLock hold(&m_highlightLock, TRUE);
    MoveEntries(m_highlightOff, off);
    MoveEntries(m_highlightOn, on);
  }
  KeepInScore(off, m_pPerformance);
  KeepInScore(on, m_pPerformance);
  if (on.IsEmpty() && off.IsEmpty()) return;
  // A note that starts and ends within one tick (a short one, or a late
  // device window) would be lit and put out before anything is shown: its
  // end waits for the next tick, ahead of what has come in meanwhile.
  if (!on.IsEmpty() && !off.IsEmpty()) {
    EventList later;
    for (POSITION pos = off.GetHeadPosition(); pos;) {
      POSITION here = pos;
      ECBase* e = off.GetNext(pos);
      if (!on.Find(e)) continue;
      later.AddTail(e);
      off.RemoveAt(here);
    }
    if (!later.IsEmpty()) {
      CSingleLock hold(&m_highlightLock, TRUE);
      MoveEntries(m_highlightOff, later);
      MoveEntries(later, m_highlightOff);
    }
  }
  AddTiePartners(off);
  AddTiePartners(on);
  if (!m_hWnd) return;
  CClientDC dc(this);
  OnPrepareDC(&dc, nullptr);
  HighlightEvents(on, &dc, 0);
  HighlightEvents(off, &dc, 1);
  if (!off.IsEmpty()) RedrawUnhighlighted(off, &dc);
}

void CGrafton::ForgetRemovedHighlights() {
  EventList on, off;
  {
    CSingleLock hold(&m_highlightLock, TRUE);
    if (m_highlightOn.IsEmpty() && m_highlightOff.IsEmpty()) return;
    MoveEntries(m_highlightOn, on);
    MoveEntries(m_highlightOff, off);
  }
  KeepInScore(on, m_pPerformance);
  KeepInScore(off, m_pPerformance);
  // What the device thread appended meanwhile comes after the kept entries.
  CSingleLock hold(&m_highlightLock, TRUE);
  EventList later;
  MoveEntries(m_highlightOn, later);
  MoveEntries(on, m_highlightOn);
  MoveEntries(later, m_highlightOn);
  MoveEntries(m_highlightOff, later);
  MoveEntries(off, m_highlightOff);
  MoveEntries(later, m_highlightOff);
}

int CGrafton::GetPendingHighlights(int off) {
  CSingleLock hold(&m_highlightLock, TRUE);
  return (int)(off ? m_highlightOff.GetCount() : m_highlightOn.GetCount());
}

void CGrafton::AddTiePartners(EventList& list) {
  if (list.IsEmpty()) return;
  CTie tie;
  EventList partners;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    ECBase* e = list.GetNext(pos);
    if (!e || e->GetEventId() != kNoteEventId) continue;
    if (EventList* found = tie.GetTiePartners(static_cast<ECNote*>(e), 0)) partners.AddTail(found);
  }
  list.AddTail(&partners);
}

// ---------------------------------------------------------------------------
// Following.

void CGrafton::StartFollowingScore() {
  if (!m_hWnd || !IsWindowVisible()) return;
  if (!m_bFollowTimer) m_bFollowTimer = SetTimer(kFollowTimer, 500, nullptr) ? 1 : 0;
  m_nLastFollowedMeasure = -1;
  m_nFollowedTrack = kTrackNotChosen;
  FollowScore();
}

void CGrafton::StopFollowingScore() {
  if (!m_bFollowTimer) return;
  if (m_hWnd) KillTimer(kFollowTimer);
  m_bFollowTimer = 0;
}

void CGrafton::FollowScore() {
  if (!m_hWnd || !IsWindowVisible() || !(m_wFlags & kFollowBit)) return;
  ECConductor* conductor = GetConductor();
  if (!conductor || conductor->GetMaxTrackNumber(1) < 1) return;
  const int last = conductor->GetMaxMeasureNumber();
  if (last < 1) return;
  // A time before the score counts as its first measure: taken as the last
  // (and then shown from the top), a locate after the end would find that
  // measure already followed and leave the window at the start.
  int m = conductor->GetMeasureNumberAtTime(m_followedTime);
  if (m_followedTime < MCTime::TimeZero())
    m = 1;
  else if (!(m_followedTime < conductor->GetMaxMeasureEndTime()))
    m = last;
  m = std::clamp(m, 1, last);
  if (m == m_nLastFollowedMeasure) return;
  m_nLastFollowedMeasure = m;
  MCLayout* layout = GetSelectedLayout();
  if (!layout) return;
  const BYTE index = (BYTE)GetSelectedLayoutIndex();
  CClientDC dc(this);
  OnPrepareDC(&dc, nullptr);
  CRect visible = m_rectView;
  DPtoVP(&dc, &visible);
  visible.NormalizeRect();
  auto frameOf = [&](int track, CRect& out) {
    ECMeasure* measure = conductor->GetMeasure(track, m);
    auto* data = measure ? dynamic_cast<DCsvBase*>(measure->GetData(2, 0)) : nullptr;
    if (!data) return false;
    data->GetVirtualFrame(index, &out, 0, 0, 0);
    out.NormalizeRect();
    return true;
  };
  if (m_nFollowedTrack == kTrackNotChosen) {
    // The first shown track whose measure is on screen; else the last shown.
    CArray<int, int&>& shown = layout->GetVisibleTracks();
    for (int i = 0; i < shown.GetSize(); ++i) {
      if (!shown[i]) continue;
      m_nFollowedTrack = i + 1;
      CRect r, common;
      if (frameOf(i + 1, r) && common.IntersectRect(&r, &visible)) break;
    }
  }
  CRect r;
  if (!frameOf(m_nFollowedTrack, r)) return;
  if (m_nViewMode == 0) {
    // Track mode scrolls only sideways.
    r.top = visible.top;
    r.bottom = visible.bottom;
  }
  CRect common;
  if (common.IntersectRect(&r, &visible) && common == r) return;
  ScrollTo(MCTime::TimeZero() < m_followedTime ? CPoint(r.left, r.bottom) : CPoint(0, 0));
  UpdateScrollBars();
}

void CGrafton::OnPlaybackUpdate(int hint, SCBase* state) {
  switch (hint) {
    case 1303:
    case 3309:
      StopHighlighting();
      StopFollowingScore();
      break;
    case 1900:
      if (auto* time = dynamic_cast<SCTime*>(state)) m_followedTime = time->GetTime();
      break;
    case 1901:
    case 1910:
      if (!(m_wFlags & kFollowBit)) break;
      if (auto* time = dynamic_cast<SCTime*>(state)) m_followedTime = time->GetTime();
      // Only while following runs (playing or recording): a locate by a
      // click while stopped must not move the page under the mouse, whose
      // tool keeps the click's window point.
      if (m_bFollowTimer) FollowScore();
      break;
    case 3302:
    case 3304:
      if ((m_wFlags & kHighlightBit) && (hint == 3302 || !m_pAutoNote->GetNotateInfo().IsStepRecording()))
        StartHighlighting();
      if (m_wFlags & kFollowBit) StartFollowingScore();
      break;
    case 3308:
      if (!(m_wFlags & kFollowBit)) break;
      if (MCOpusDoc* document = GetDocument()) m_followedTime = document->GetSequence()->GetLocation();
      if (m_bFollowTimer) FollowScore();
      break;
    default: break;
  }
}
