// The text tool and its edit box. A click on a text opens the box over it;
// a click elsewhere in a staff opens it for a new text at the pointer's
// time; a click outside every staff goes back to the selection tool. Tab
// or Enter (or another click, or another tool) commits: a new text is
// added ("Add Text"), an existing one changed ("Edit Text") or, emptied,
// removed ("Remove Text"); an empty new text adds nothing. Escape leaves
// the score as it was.
#pragma once

#include "grafton/CInsertCursor.h"
#include "platform/framework.h"

class CTextCursor;
class ECText;

class CTextEdit : public CEdit {
 public:
  enum : UINT { kControlId = 100 };
  // A hidden multi-line child of the view in the "Text Font" of the
  // preferences. The mouse pointer stays visible.
  CTextEdit(CWnd* view, CTextCursor* tool);
  ~CTextEdit() override;
  CTextEdit(const CTextEdit&) = delete;
  CTextEdit& operator=(const CTextEdit&) = delete;

  // Shows the box over the device rectangle (grown by one pixel each side
  // and moved one left) with the text's string (none: empty), all selected
  // and with the focus.
  void Start(ECText* text, const CRect& rect);
  // Tab and Enter commit, Escape abandons; those keys go no further.
  BOOL PreTranslateMessage(MSG* msg) override;
  CFont* GetEditFont() const { return m_pFont; }

 protected:
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnUpdate();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CTextCursor* m_pTool;  // not owned
  CFont* m_pFont;        // owned
};

class CTextCursor : public CInsertCursor {
 public:
  enum : unsigned char {
    kEditing = 0x01,
    kCommitting = 0x02,
    kNewText = 0x04,
    kBold = 0x08,
    kUnderline = 0x10,
    kItalic = 0x20,
  };
  enum { kCommit = 1, kAbandon = 2 };

  // The font of new texts: the selected layout's text font, or failing
  // that the preference "Settings\Font" "Text Font".
  CTextCursor(CGrafton* view, CArray<int, int>* parents);
  ~CTextCursor() override;

  // Texts (59) while there is a target.
  int CanAccept(int type) override;
  // Commits an open edit first.
  void Hide() override;
  void Draw(CDC* dc) override;
  // Commits an open edit, then opens one here; outside every staff the
  // selection tool is chosen. The press is always consumed.
  int OnMouseDown(UINT flags, CPoint* point) override;

  void BeginEdit(CPoint* point);
  // Where the box goes for a client point (device rectangle); chooses the
  // text edited: the one under the point or a new one.
  CRect GetEditRect(CPoint* point);
  // kCommit or kAbandon; a commit runs once at a time.
  void EndEdit(int mode);
  void ResetEdit();
  // Nothing for an empty string; the size is kept to 1..255 points.
  void AddText(ECText* text, const CString& string);
  // An empty string removes the text.
  void EditText(ECText* text, const CString& string);
  void RemoveText(ECText* text);

  unsigned char GetTextFlags() const { return m_textFlags; }
  int GetTextSize() const { return m_nTextSize; }
  CTextEdit* GetTextEdit() const { return m_pEdit; }
  ECText* GetEditedText() const { return m_pText; }

 protected:
  unsigned char m_textFlags;
  CTextEdit* m_pEdit;     // owned
  ECText* m_pText;        // one reference held
  ECBase* m_pEditTarget;  // the staff the edit was opened in; one reference held
  int m_nTextSize;        // points, -1 when the font gives none
};
