#include "grafton/CLyricCursor.h"

#include "grafton/CGrafton.h"
#include "grafton/CLyricEdit.h"

CLyricCursor::CLyricCursor(CGrafton* view)
    : CInsertCursor(view, nullptr), m_lyricFlags(0), m_nVerse(0), m_nVerseCount(0), m_pEdit(nullptr) {
  m_targetTypes.RemoveAll();
  m_targetTypes.Add(32);  // staff measures
  m_hCursor = IBeamCursor();
  SetSnap(1);
}

CLyricCursor::~CLyricCursor() { delete m_pEdit; }

int CLyricCursor::CanAccept(int type) { return type == 30 && m_pMeasure ? 1 : 0; }

void CLyricCursor::EndLyricEdit(int code) {
  if (!m_pEdit) return;
  SetFlag(kChanged, 1);  // the next hit test recounts the verses
  if (code == kEscape) CloseLyricEdit();
}

void CLyricCursor::CloseLyricEdit() {
  if (m_pView) m_pView->SetStealFocus(1);
  m_lyricFlags &= (unsigned char)~kEditing;
  m_editRuler.ResetRuler();
  // The edit may be the caller (a key it took): it goes once the key is done.
  CLyricEdit* edit = m_pEdit;
  m_pEdit = nullptr;
  delete edit;
}
