/*
 * Opens the chord dialog on a click over a target and adds the symbol it returns; without a target
 * the click goes back to the selection tool.
 */
#include "grafton/CChordCursor.h"

#include "grafton/CChordDialog.h"
#include "grafton/ToolCursors.h"
#include "kernwood/kinds/ECChordSymbol.h"

CChordCursor::CChordCursor(CGrafton* view, CArray<int, int>* parents) : CInsertCursor(view, parents) {
  m_hCursor = LoadToolCursor(IDC_TOOL_CHORD);
  SetSnap(1);
}

CChordCursor::~CChordCursor() = default;

int CChordCursor::CanAccept(int type) {
  if (type == -2) return CInsertCursor::CanAccept(type);
  return type == 13 && m_pTarget ? 1 : 0;
}

int CChordCursor::OnMouseDown(UINT, CPoint*) {
  if (!m_pTarget) {
    ReturnToSelectionTool();
    return 1;
  }
  CChordDialog dialog(nullptr);
  // Cancel gives null, and then nothing is added.
  if (ECChordSymbol* symbol = dialog.RunChordDialog()) {
    symbol->Ref();  // the add holds it, or it goes with this reference
    Apply(symbol, nullptr);
    symbol->Unref(1);
  }
  return 1;
}
