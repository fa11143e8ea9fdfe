// The selection tool and the erase tool built on it. A click selects what
// lies under the mouse (a measure: its staff's measures of the system), a
// press on a selected element hands it to the view's drag, a press on empty
// paper starts the view's rubber band that selects live as it grows; a
// release on empty paper leaves a blinking caret (timer 666) and, with Ctrl,
// moves the play position there. The erase tool selects the same way among
// the erasable kinds and deletes on release, one undo step "Delete %s".
#pragma once

#include "grafton/CMusicCursor.h"

class CSelectCursor : public CMusicCursor {
 public:
  enum : UINT { kCaretTimerId = 666 };

  explicit CSelectCursor(CGrafton* view);
  ~CSelectCursor() override;

  void Show() override;
  void Hide() override;
  int OnMouseMove(CPoint* point) override;
  void Draw(CDC* dc) override;
  HCURSOR GetCursor() override { return m_hCursor; }
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  int OnTimer(UINT id) override;
  void UpdateStatus() override;
  // No embedded editor is ever made here: BeginEdit only ends an edit.
  virtual int BeginEdit(ECBase* element, int flag);
  virtual int EndEdit();

  UINT_PTR GetCaretTimer() const { return m_nCaretTimer; }
  int IsCaretOn() const { return m_bCaretOn; }
  MCLine GetCaretLine() const { return m_caretLine; }

 protected:
  // The last of the frames under a client point; null without one.
  ECBase* LastFrameAt(CPoint* point);
  void StartCaret(CPoint* point);
  void StopCaret();
  void ToggleCaret();
  // A selection state applied at once, with the view as its focus window.
  void Select(int code, MCEventPtrList* elements, int dynamic);

  MCLine m_caretLine;
  int m_bCaretOn;
  UINT_PTR m_nCaretTimer;
};

class CEraseCursor : public CSelectCursor {
 public:
  explicit CEraseCursor(CGrafton* view);
  int CanAccept(int) override { return 0; }
  // Selects as the selection tool does, then deletes the selection; 0, so
  // the view ends its rubber band.
  int OnMouseUp(UINT flags, CPoint* point) override;
};
