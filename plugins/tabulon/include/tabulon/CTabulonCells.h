// The edit cells of the event list: a time edit for Start and Duration, a
// note edit for Pitch and a number edit for Data1 and Data2. A cell takes the
// keys that move between cells and hands them to its list by a posted
// message, so that it is never destroyed inside its own message handling.
// It takes them before they are dispatched (PreTranslateMessage): the spin
// arrows of the cell's base step on Up and Down before the cell's own window
// procedure would see Ctrl+Up and Ctrl+Down.
#pragma once
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"

class CTabulonCtrl;
class ECBase;

// The direction of a key in a cell; 5 when the key is not the cell's.
int CellKeyDirection(UINT key, bool ctrl);

class CTimeCell : public MCTimeEdit {
 public:
  CTabulonCtrl* m_pOwner = nullptr;
  ECBase* m_pEvent = nullptr;
  int m_bDuration = 0;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CPitchCell : public MCNoteEdit {
 public:
  CTabulonCtrl* m_pOwner = nullptr;
  ECBase* m_pEvent = nullptr;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CDataCell : public MCSpinEdit {
 public:
  CTabulonCtrl* m_pOwner = nullptr;
  ECBase* m_pEvent = nullptr;
  int m_bData2 = 0;
  int m_nMin = 0;
  int m_nMax = 127;
  BOOL PreTranslateMessage(MSG* msg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
