// DirtyRect: what the notation view must redraw after a batch of edits is
// notated: rectangles of the score (virtual coordinates, y upward) and the
// elements to reposition and repaint. Measures (event id 32) queue at the
// front of the update list, other elements at the back; the measure list
// joins the update list when that is taken.
//
// Every queued entry holds a reference on its element (the lists are element
// lists), so an element that a command releases while queued stays readable
// until the list is cleaned; the clean-up and Reset give the references back.
// Collecting is off until Enable(1); a disabled collector still answers
// GetUpdateList and InvalidateView with what it holds. Used on the
// user-interface thread only.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"
#include "platform/geometry.h"

class CCBase;
class CDC;
class CGrafton;
class ECBase;

class DirtyRect {
 public:
  enum : BYTE { kRedrawAll = 0x01, kEnabled = 0x02 };
  // Rectangles are kept in a block that grows this many entries at a time.
  enum { kRectGrowth = 10 };

  DirtyRect();
  virtual ~DirtyRect();
  DirtyRect(const DirtyRect&) = delete;
  DirtyRect& operator=(const DirtyRect&) = delete;

  void AddEvent(ECBase* event);
  void AddEvents(CTypedPtrList<MCEventList, ECBase*>* events);
  void AddMeasure(ECBase* measure);
  void AddMeasures(CTypedPtrList<MCEventList, ECBase*>* measures);
  void AddRect(int left, int top, int right, int bottom);
  void SetRedrawAll(int on);
  int IsRedrawAll() const { return (m_flags & kRedrawAll) ? 1 : 0; }
  void Enable(int on);
  int IsEnabled() const { return (m_flags & kEnabled) ? 1 : 0; }

  // The update list without the elements that have left the score (no
  // parents, or held by this collector alone), then the measures once each.
  CTypedPtrList<MCEventList, ECBase*>& GetUpdateList();
  // Invalidates, without erasing, the whole window under redraw-all, else
  // each rectangle and each queued element's frame in the view's selected
  // layout, widened by three notehead widths; then resets. Returns the
  // number of areas invalidated. Defined with the view, in its library.
  int InvalidateView(CGrafton* view, CDC* dc);
  // No rectangles and both lists empty, their references given back.
  void Reset();
  // Gives another collector what this one holds, as if each entry had been
  // added there in the order it was added here; this one is then empty.
  // A collector filled on another thread is handed over so, once that
  // thread is done with it.
  void MoveInto(DirtyRect& other);

  // Marks the chord (ancestor 12) or the beam (ancestor 7) of an element for
  // re-notation and returns it, null without one. It is queued when always
  // is 1, or when the command's discard list exists without it.
  ECBase* DirtyChord(ECBase* event, ECBase* chord, CCBase* command, int always);
  ECBase* DirtyBeam(ECBase* event, ECBase* beam, CCBase* command, int always);
  // The beam holding a note marked and queued, or null: what the cue-size
  // action asks of the view's collector (ACSetCue::s_pfnDirtyBeam).
  static ECBase* DirtyBeamOfNote(DirtyRect* collector, ECBase* note);

  // What was stored, for the view and the tests.
  int GetRectCount() const { return m_nRects; }
  INT_PTR GetRectCapacity() const { return m_rects.GetSize(); }
  const CRect& GetRect(int i) const { return m_rects[i]; }

 private:
  ECBase* DirtyGroup(ECBase* event, ECBase* group, int eventId, CCBase* command, int always);

  CArray<CRect, CRect&> m_rects;
  int m_nRects = 0;
  CTypedPtrList<MCEventList, ECBase*> m_updateList{10};
  CTypedPtrList<MCEventList, ECBase*> m_measureList{10};
  BYTE m_flags = 0;
};
