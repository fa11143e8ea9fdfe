// Editing the event list's cells in place.
#include <stdlib.h>

#include <algorithm>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/DCsqData.h"
#include "tabulon/CTabulonCells.h"
#include "tabulon/CTabulonCtrl.h"
#include "tabulon/TabulonIds.h"

namespace {

// The tempo envelope's limits: a tempo outside them breaks time conversion.
constexpr int kTempoMin = 20;
constexpr int kTempoMax = 400;

// Takes the cell's keys: a key that moves is posted to the list as its
// direction; its character is swallowed.
bool CellKey(CWnd* cell, CTabulonCtrl* owner, UINT message, WPARAM wParam) {
  // Without an owner there is no list to post to, so the key keeps its normal effect in the
  // control.
  if (!owner) return false;
  if (message == WM_KEYDOWN) {
    const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const int direction = CellKeyDirection((UINT)wParam, ctrl);
    // 5 means the key does not leave the cell; returning false hands it on to the edit control.
    if (direction == 5) return false;
    ::PostMessage(owner->m_hWnd, WM_CELL_KEY, (WPARAM)direction, 0);
    // The key is posted rather than acted on here because ending the edit deletes the cell, and
    // the cell's own procedure may still be running at this point.
    return true;
  }
  // When the key went through the window procedure, its character can still arrive as a separate
  // message and would end up in the text or beep. 27 is Escape.
  if (message == WM_CHAR) return wParam == '\t' || wParam == '\r' || wParam == '\n' || wParam == 27 || wParam == '\b';
  (void)cell;
  return false;
}

// IsCellEditable uses this to find the points whose time is locked when they sit at time zero.
bool IsEnvelopePointKind(int kind) {
  switch (kind) {
    case 3:
    case 4:
    case 9:
    case 10:
    case 18:
    case 21:
    case 23:
    case 39:
    case 43:
    case 45:
    case 47:
    case 49:
    case 53:
    case 57: return true;
    default: return false;
  }
}

}  // namespace

// Maps a key to the code that EndEditing takes: 0 up, 1 down, 2 left, 3 right, 4 commit and stop,
// -1 cancel, 5 not a cell key. Plain arrows give 5 so that they still move the caret or reach the
// control; with Ctrl they change cell. Backspace moves left just as Ctrl+Left does.
int CellKeyDirection(UINT key, bool ctrl) {
  switch (key) {
    case VK_TAB: return 3;
    case VK_RETURN: return 4;
    case VK_ESCAPE: return -1;
    case VK_BACK: return 2;
    case VK_UP: return ctrl ? 0 : 5;
    case VK_DOWN: return ctrl ? 1 : 5;
    case VK_LEFT: return ctrl ? 2 : 5;
    case VK_RIGHT: return ctrl ? 3 : 5;
    default: return 5;
  }
}

// Catches the key before accelerators and dialog handling can claim it. Returning TRUE stops the
// dispatch, so WindowProc below does not see the same message and post a second move.
BOOL CTimeCell::PreTranslateMessage(MSG* msg) {
  return msg->hwnd == m_hWnd && CellKey(this, m_pOwner, msg->message, msg->wParam);
}

BOOL CPitchCell::PreTranslateMessage(MSG* msg) {
  return msg->hwnd == m_hWnd && CellKey(this, m_pOwner, msg->message, msg->wParam);
}

BOOL CDataCell::PreTranslateMessage(MSG* msg) {
  return msg->hwnd == m_hWnd && CellKey(this, m_pOwner, msg->message, msg->wParam);
}

// Second catch for keys that are sent directly or come from a message loop that does not call
// PreTranslateMessage.
LRESULT CTimeCell::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CellKey(this, m_pOwner, message, wParam)) return 0;
  return MCTimeEdit::WindowProc(message, wParam, lParam);
}

LRESULT CPitchCell::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CellKey(this, m_pOwner, message, wParam)) return 0;
  return MCNoteEdit::WindowProc(message, wParam, lParam);
}

LRESULT CDataCell::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (CellKey(this, m_pOwner, message, wParam)) return 0;
  return MCSpinEdit::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

int CTabulonCtrl::IsCellEditable(int row, int column) {
  // Columns 2 to 6 can be edited: 2 and 3 hold times, 4 the pitch, 5 and 6 the data values.
  // BeginEditing picks the control by the same numbers.
  if (column == 0 || column == 1 || column >= 7 || column < 0) return 0;
  if (row < 0 || row >= GetItemCount()) return 0;
  // A blank cell means that the event has no such value, so there is nothing to edit.
  if (GetItemText(row, column).IsEmpty()) return 0;
  ECBase* e = GetRowEvent(row);
  if (!e) return 0;
  const int kind = e->GetEventId();
  // An envelope point at time zero or earlier keeps its time; its other columns may still be
  // editable.
  if (column == 2 && IsEnvelopePointKind(kind)) {
    MCTime* t = e->GetTime();
    if (!t || *t <= MCTime::TimeZero()) return 0;
  }
  if (column == 5) {
    switch (kind) {
      case 3:
      case 4:
      case 9:
      case 18:
      case 21:
      case 39:
      case 43:
      case 53: return 0;
      default: break;
    }
  }
  if (column == 6 && (kind == 3 || kind == 4 || kind == 49)) return 0;
  return 1;
}

// Gives the limits that the spin control enforces and that CommitCell clamps to. The column
// parameter is unnamed because both data columns share one range. Kind 45 is shown signed around
// zero, although its stored value starts at 0.
void CTabulonCtrl::GetDataRange(ECBase* e, int, int& lower, int& upper) {
  lower = 0;
  upper = 127;
  switch (e->GetEventId()) {
    case 45:
      lower = -8192;
      upper = 8191;
      break;
    case 57:
      lower = kTempoMin;
      upper = kTempoMax;
      break;
    default: break;
  }
}

// Builds the cell from the row's bounds by adding up column widths in index order. The row's left
// edge goes negative when the list is scrolled sideways, which keeps the result in client
// coordinates: with left -30 and widths 40 and 60, column 2 starts at 70. Fails for a row or
// column out of range and leaves rect untouched.
int CTabulonCtrl::GetCellRect(int row, int column, CRect& rect) {
  if (row < 0 || row >= GetItemCount() || column < 0 || column > 7) return 0;
  CRect r;
  if (!GetItemRect(row, &r, LVIR_BOUNDS)) return 0;
  int left = r.left;
  for (int c = 0; c < column; ++c) left += GetColumnWidth(c);
  rect.SetRect(left, r.top, left + GetColumnWidth(column), r.bottom);
  return 1;
}

// Tests the visible rows cell by cell. On a miss it returns 0 and leaves row and column as they
// were.
int CTabulonCtrl::GetCellForPoint(CPoint pt, int& row, int& column, int) {
  const int count = GetItemCount();
  if (!count) return 0;
  const int top = GetTopIndex();
  // The page count covers fully visible rows, so top plus that count also takes in a row cut off
  // at the bottom; the minimum stops at the last item.
  const int last = std::min(count - 1, top + GetCountPerPage());
  for (int r = top; r <= last; ++r)
    for (int c = 0; c < kColumns; ++c) {
      CRect cell;
      if (GetCellRect(r, c, cell) && cell.PtInRect(pt)) {
        row = r;
        column = c;
        return 1;
      }
    }
  return 0;
}

// At most one of the three pointers is set, since BeginEditing destroys the old cell before making
// a new one. With no cell open the result is null.
CWnd* CTabulonCtrl::GetEditCell() const {
  if (m_pTimeCell) return m_pTimeCell;
  if (m_pPitchCell) return m_pPitchCell;
  return m_pDataCell;
}

// Opens the cell at row and column, closing any cell still open without committing it; EndEditing
// commits before it comes here. Single selection is switched on with the first cell and stays on
// while the edit moves from cell to cell, until FinishEditing.
int CTabulonCtrl::BeginEditing(int row, int column) {
  DestroyCell();
  if (!m_bEditing) {
    ModifyStyle(0, LVS_SINGLESEL);
    m_bEditing = 1;
  }
  EnsureVisible(row, FALSE);
  // The search resumes after r, so deselecting r does not disturb the walk.
  for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED))
    if (r != row) SetItemState(r, 0, LVIS_SELECTED);
  SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  CRect rect;
  // Leaving here without FinishEditing would keep the list in single selection with no cell open.
  if (!GetCellRect(row, column, rect)) {
    FinishEditing();
    return 0;
  }
  m_cellRect = rect;
  ECBase* e = GetRowEvent(row);
  const DWORD style = 0x40800085;
  MCSpinEdit* edit = nullptr;
  if (column == 2 || column == 3) {
    m_pTimeCell = new CTimeCell;
    m_pTimeCell->m_pOwner = this;
    m_pTimeCell->m_pEvent = e;
    m_pTimeCell->m_bDuration = column == 3;
    // If the window cannot be made, the object stays without a handle: the setup below is skipped,
    // CommitCell returns 0 and DestroyCell still deletes it.
    if (m_pTimeCell->Create(style, rect, this, 100, 0)) {
      MCTime start, duration;
      GetEventTimes(e, start, duration);
      if (column == 3) m_pTimeCell->SetShowDuration(TRUE);
      m_pTimeCell->SetTimeFormat(column == 3 ? 5 : 1);
      m_pTimeCell->SetTimeValue(column == 3 ? duration : start, TRUE);
    }
    edit = m_pTimeCell;
  } else if (column == 4) {
    m_pPitchCell = new CPitchCell;
    m_pPitchCell->m_pOwner = this;
    m_pPitchCell->m_pEvent = e;
    if (m_pPitchCell->Create(style, rect, this, 100, 0)) {
      int d1, d2;
      GetEventData(e, d1, d2);
      m_pPitchCell->SetRange(0, 127);
      // A format outside 0 to 2 leaves the control's own default in place.
      if (m_nPitchFormat >= 0 && m_nPitchFormat <= 2) m_pPitchCell->SetNoteFormat(m_nPitchFormat);
      m_pPitchCell->SetValue(d1);
    }
    edit = m_pPitchCell;
  } else if (column == 5 || column == 6) {
    m_pDataCell = new CDataCell;
    m_pDataCell->m_pOwner = this;
    m_pDataCell->m_pEvent = e;
    m_pDataCell->m_bData2 = column == 6;
    // The limits are kept on the cell because CommitCell needs the same pair later.
    GetDataRange(e, column == 6, m_pDataCell->m_nMin, m_pDataCell->m_nMax);
    if (m_pDataCell->Create(style, rect, this, 100, 0)) {
      int d1, d2;
      GetEventData(e, d1, d2);
      m_pDataCell->SetRange(m_pDataCell->m_nMin, m_pDataCell->m_nMax);
      // The cell shows what the list shows.
      m_pDataCell->SetWindowText(GetItemText(row, column));
      (void)d1;
      (void)d2;
    }
    edit = m_pDataCell;
  }
  if (edit && edit->m_hWnd) {
    edit->SetFont(CFont::FromHandle((HFONT)::GetStockObject(DEFAULT_GUI_FONT)));
    edit->MoveWindow(&rect);
    edit->ShowWindow(SW_SHOW);
    edit->SetFocus();
    edit->SetSel(0, -1);
    // Cleared after the cell has been filled, because CommitCell tests this flag. Passing through
    // a cell without typing therefore makes no command and no undo step.
    edit->SetModify(FALSE);
  }
  m_nEditRow = row;
  m_nEditColumn = column;
  return 1;
}

// Clears the members before destroying the windows, so that a call coming back in through focus
// messages finds no cell to delete a second time.
void CTabulonCtrl::DestroyCell() {
  CWnd* cells[3] = {m_pTimeCell, m_pPitchCell, m_pDataCell};
  m_pTimeCell = nullptr;
  m_pPitchCell = nullptr;
  m_pDataCell = nullptr;
  for (CWnd* cell : cells) {
    if (!cell) continue;
    if (cell->m_hWnd) cell->DestroyWindow();
    delete cell;
  }
  if (m_hWnd && !m_cellRect.IsRectEmpty()) InvalidateRect(&m_cellRect, FALSE);
}

// Reads the open cell and applies its value as one undo step. Returns 0 without changing anything
// if the cell is unmodified or a needed object or command cannot be had. The cell must still
// exist, so this runs before DestroyCell.
int CTabulonCtrl::CommitCell() {
  CWnd* cell = GetEditCell();
  auto* edit = dynamic_cast<CEdit*>(cell);
  if (!edit || !edit->m_hWnd || !edit->GetModify() || !m_pPerformance) return 0;
  ECBase* e = nullptr;
  MCCommandList commands;
  CString label;
  if (m_pTimeCell) {
    e = m_pTimeCell->m_pEvent;
    MCTime value = m_pTimeCell->GetTimeValue();
    if (m_pTimeCell->m_bDuration) {
      auto* command = static_cast<CCEditDuration*>(commands.GetCommand(24, RUNTIME_CLASS(CCEditDuration)));
      if (command) command->EditDuration(e, &value);
    } else {
      auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
      if (command) command->EditTime(e, &value);
    }
    label.Format("Edit %s", (const char*)GetEventString(e->GetEventId()));
  } else if (m_pPitchCell) {
    e = m_pPitchCell->m_pEvent;
    auto* data = dynamic_cast<DCsqNote*>(e->GetData(0, 0));
    if (!data) return 0;
    const int pitch = std::clamp(m_pPitchCell->GetValue(), 0, 127);
    auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    CCEditDataItem* item = command ? command->EditData(data, 0) : nullptr;
    // The new pitch goes into the item's new data before Apply runs; Apply below is what carries
    // it out.
    if (auto* copy = item ? dynamic_cast<DCsqNote*>(item->GetNewData()) : nullptr) copy->ChangeMidiPitch(pitch);
    label = "Edit Pitch";
  } else if (m_pDataCell) {
    e = m_pDataCell->m_pEvent;
    CString text;
    m_pDataCell->GetWindowText(text);
    // Hexadecimal when the list shows it so; no number reads as 0.
    const long parsed = strtol((const char*)text, nullptr, 0);
    // With limits 0 to 127, typing 300 gives 127; an emptied tempo cell parses as 0 and becomes
    // 20.
    const int value = (int)std::clamp<long>(parsed, m_pDataCell->m_nMin, m_pDataCell->m_nMax);
    const int kind = e->GetEventId();
    label.Format("Edit %s", (const char*)GetEventString(kind));
    if (kind == 37) {
      auto* data = dynamic_cast<DCsqNote*>(e->GetData(0, 0));
      if (!data) return 0;
      auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
      CCEditDataItem* item = command ? command->EditData(data, 0) : nullptr;
      auto* copy = item ? dynamic_cast<DCsqNote*>(item->GetNewData()) : nullptr;
      if (!copy) return 0;
      // For a note, column 6 is the second byte of its note-on and column 5 its pitch.
      if (m_pDataCell->m_bData2)
        copy->GetNoteOnData().SetDataByte2((unsigned char)value);
      else
        copy->ChangeMidiPitch(value);
    } else if (kind == 49) {
      ECBase* staff = e->GetAncestor(55, -1);
      MCTime* t = e->GetTime();
      auto* point = dynamic_cast<ECEnvPoint*>(e);
      if (!staff || !t || !point) return 0;
      const float v = point->GetValue();
      // The user types just the program number, so the bank is taken from the point's present
      // value and passed on unchanged. MSB 1 and LSB 2 make bank 130.
      const int bank = (int)(ECPatchEnv::GetBankMSB(v) * 128 + ECPatchEnv::GetBankLSB(v));
      auto* command = static_cast<CCEditPatch*>(commands.GetCommand(38144, RUNTIME_CLASS(CCEditPatch)));
      CCEditPatchItem* item = command ? command->EditPatch((ECStaff*)staff, e->GetVoice(), *t) : nullptr;
      if (!item) return 0;
      item->SetPatch(value, bank);
    } else {
      auto* command = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
      CCEditItem* item = command ? command->EditEvent(e) : nullptr;
      ECBase* copy = item ? item->GetNewEvent() : nullptr;
      if (!copy) return 0;
      if (kind == 57) {
        if (auto* tempo = dynamic_cast<ECTempo*>(copy)) tempo->SetTempo((float)value, 1.0f);
      } else if (auto* point = dynamic_cast<ECEnvPoint*>(copy)) {
        // Kind 45 is typed around zero and stored from zero up: -8192 becomes 0, 0 becomes 8192
        // and 8191 becomes 16383.
        point->SetValue(kind == 45 ? (float)(value + 8192) : (float)value);
      }
    }
  }
  // Stops before BeginUndo, so that an empty list leaves no empty undo entry.
  if (commands.IsEmpty()) return 0;
  commands.SetSynchronous(1);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  commands.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  return 1;
}

// Closes the open cell, committing it unless direction is -1, then opens the next editable cell in
// that direction. Returns 0 when nothing was being edited or on cancel, otherwise 1.
int CTabulonCtrl::EndEditing(int direction) {
  if (!m_bEditing) return 0;
  if (direction != -1) CommitCell();
  DestroyCell();
  if (direction == -1) {
    FinishEditing();
    return 0;
  }
  int row = m_nEditRow, column = m_nEditColumn;
  const int count = GetItemCount();
  bool found = false;
  if (direction == 0 || direction == 1) {
    // Wraps at both ends: with 5 rows, up from row 0 goes to row 4. After count steps the search
    // is back at its starting row, so a lone editable cell is opened again.
    for (int i = 0; i < count && !found; ++i) {
      row = direction == 0 ? (row <= 0 ? count - 1 : row - 1) : (row >= count - 1 ? 0 : row + 1);
      found = IsCellEditable(row, column);
    }
  } else if (direction == 2 || direction == 3) {
    // Stays in the same row and wraps over the 8 columns: right from column 6 tries 7, 0 and 1,
    // which are refused, then 2.
    for (int i = 0; i < 8 && !found; ++i) {
      column = direction == 2 ? (column <= 0 ? 7 : column - 1) : (column >= 7 ? 0 : column + 1);
      found = IsCellEditable(row, column);
    }
  }
  // Direction 4 enters neither search and so ends up here, as does a search without a hit.
  if (!found) {
    FinishEditing();
    return 1;
  }
  BeginEditing(row, column);
  return 1;
}

// Resets the editing state and gives multiple selection back. It does not delete a cell, so
// DestroyCell must come first; that call also needs m_cellRect for its repaint, which is emptied
// here.
void CTabulonCtrl::FinishEditing() {
  if (!m_bEditing) return;
  m_bEditing = 0;
  m_cellRect.SetRectEmpty();
  m_nEditRow = m_nEditColumn = -1;
  if (m_hWnd) ModifyStyle(LVS_SINGLESEL, 0);
}

LRESULT CTabulonCtrl::OnCellKey(WPARAM direction, LPARAM) {
  // Going through INT_PTR keeps the sign, so a posted -1 arrives as -1 and still means cancel.
  EndEditing((int)(INT_PTR)direction);
  return 0;
}
