// The notation view as the layout engine and the editing tools see it: a
// scrolling view that shows one performance's conductor in page view (1) or
// track view (0), in twips with y upward at a zoom. A stand-in until the
// score view is built: it draws the pages' measures, answers what the tools
// ask of it (document, voice, layout, visible elements, highlighting, the
// selection's filter and deletion, the duration function) and owns the
// automatic notation controller's stand-in.
#pragma once

#include <memory>

#include "interface/controls/MCScrollView.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCTime.h"

class CAutoNote;
class MCLayout;
class MCLayoutMgr;
class MCOpusDoc;

class CGrafton : public MCScrollView {
 public:
  CGrafton();
  ~CGrafton() override;
  ECPerformance* GetBaseEvent() const { return m_pPerformance; }
  ECConductor* GetConductor() const { return m_pPerformance ? m_pPerformance->GetConductor() : nullptr; }
  int GetViewMode() const { return m_nViewMode; }
  void SetPerformance(ECPerformance* performance) { m_pPerformance = performance; }
  void SetViewMode(int mode) { m_nViewMode = mode ? 1 : 0; }

  // The document shown; its performance becomes the view's.
  MCOpusDoc* GetDocument() const { return m_pDocument; }
  void SetDocument(MCOpusDoc* document);
  // The voice chosen for editing: 0 to 7; 8 and 14 mean every voice.
  int GetVoice() const { return m_nVoice; }
  void SetVoice(int voice) { m_nVoice = voice; }
  CAutoNote* GetAutoNote() { return m_pAutoNote.get(); }
  // The layout manager of the conductor staff's display data; null without.
  MCLayoutMgr* GetLayoutMgr() const;
  MCLayout* GetSelectedLayout() const;
  int GetSelectedLayoutIndex() const;
  // Zoom in percent (10 to 800) and the screen's pixels per inch.
  int GetZoom() const { return m_nZoom; }
  void SetZoom(int percent);
  // The view size from the selected layout's pages, in twips.
  void UpdateViewSize();

  // Twips, y upward, at the zoom; the scroll base's clip and origin.
  void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
  // The measures of the pages that meet the area being drawn.
  void OnDraw(CDC* pDC) override;

  // The elements whose frames meet the visible part of the selected layout.
  void GetVisibleEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC* pDC);
  // Redraws elements in a display state (0 selected, 1 plain, 2/3 ghosted
  // on/off, 4/5 shown-hidden on/off) into the off-screen image; the changed
  // areas are repainted.
  void HighlightEvent(ECBase* event, CDC* pDC, int state);
  void HighlightEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC* pDC, int state);
  // Drops elements of other voices (unless every voice is chosen) and those
  // on staves hidden in the selected layout.
  void FilterSelection(CTypedPtrList<MCEventList, ECBase*>& list);
  // Deletes the document's selection in one step labelled "Delete %s".
  void OnEditDelete();
  BOOL UpdateDragRect(CPoint& pt, BOOL draw) override { return MCScrollView::UpdateDragRect(pt, draw); }
  // Dragging the selection out of the view: nothing until the view's output
  // is built; 0, not dragged.
  int DoDrag(CPoint point);
  // Stops the rubber band's scroll timer and forgets it (a tool that took
  // the tick repeats the drag itself).
  void KillDragScrollTimer();

  // The performed length of a written one at MCTime::GlobalPPQ: whole beats
  // stay, the last part (or the last beat) is scaled by s_nDurFuncGate %.
  static MCTime DurFunc(MCTime* duration, void* data);
  static int s_nDurFuncGate;

 private:
  ECPerformance* m_pPerformance = nullptr;
  MCOpusDoc* m_pDocument = nullptr;
  std::unique_ptr<CAutoNote> m_pAutoNote;
  int m_nViewMode = 1;
  int m_nVoice = 0;
  int m_nZoom = 100;
};
