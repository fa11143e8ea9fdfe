/*
 * Lets the user type texts straight into the score through an edit box laid over the view. A click
 * first commits any open box, then BeginEdit picks the text under the pointer or a new one, and
 * starts a CTextEdit at its place. Tab, Return and Escape come back from the box to EndEdit, which
 * turns the typed string into an add, an edit or a removal, and ResetEdit then drops the box and
 * the references held. m_textFlags carries the state between these steps: the style bits, whether
 * a box is open, whether its text is new and whether a commit is under way.
 */
#include "grafton/CTextCursor.h"
#include "grafton/CLyricEdit.h"

#include <algorithm>

#include "grafton/ACHitTest.h"
#include "grafton/CGrafton.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvText.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "interface/controls/MCGdiObj.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"

// ---------------------------------------------------------------------------
// CTextEdit

BEGIN_MESSAGE_MAP(CTextEdit, CEdit)
ON_WM_SETCURSOR()
ON_CONTROL_REFLECT(EN_UPDATE, OnUpdate)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CTextEdit::CTextEdit(CWnd* view, CTextCursor* tool) : m_pTool(tool), m_pFont(new CFont) {
  // Created empty and without WS_VISIBLE, so nothing shows until Start has given the box its place
  // and text.
  Create(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0), view, kControlId);
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Text Font", "Arial", -12, 0, 0, 0, 1, lf);
  m_pFont->CreateFontIndirect(&lf);
  SetFont(m_pFont, TRUE);
  // The pointer is left showing: the user may click elsewhere in the score
  // at any time while the box is open.
}

CTextEdit::~CTextEdit() {
  // The window goes before the font, because the control draws with that font for as long as it
  // exists.
  DestroyWindow();
  delete m_pFont;
}

void CTextEdit::Start(ECText* text, const CRect& rect) {
  // One pixel is added on every side and the whole is moved one to the left: left 100 and right
  // 180 become 98 and 180.
  CRect r = rect;
  r.InflateRect(1, 1);
  r.OffsetRect(-1, 0);
  SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  SetWindowText(text ? text->GetText() : CString());
  // The same fitting that EN_UPDATE triggers during typing, run once by hand so the box is fitted
  // before it is shown.
  OnUpdate();
  ShowWindow(SW_SHOW);
  SetFocus();
  // The whole text is selected, so the first character typed replaces it.
  SetSel(0, -1);
  ScrollCaret();
}

// The keys are caught before they are dispatched, so Return ends the edit instead of breaking the
// line in this multi-line control. Returning TRUE marks the message as handled; other keys go on
// to CEdit.
BOOL CTextEdit::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    int mode = 0;
    switch (msg->wParam) {
      case VK_TAB:
      case VK_RETURN: mode = CTextCursor::kCommit; break;
      case VK_ESCAPE: mode = CTextCursor::kAbandon; break;
      default: break;
    }
    // Zero stands for a key of no interest here, so kCommit and kAbandon must both stay nonzero.
    if (mode) {
      // The tool deletes this box: nothing of it is used after.
      if (m_pTool) m_pTool->EndEdit(mode);
      return TRUE;
    }
  }
  return CEdit::PreTranslateMessage(msg);
}

BOOL CTextEdit::OnSetCursor(CWnd*, UINT, UINT) {
  ::SetCursor(CMusicCursor::IBeamCursor());
  return TRUE;
}

void CTextEdit::OnUpdate() { FitEditToText(this, m_pFont); }

HBRUSH CTextEdit::CtlColor(CDC* dc, UINT) { return EditColors(dc); }

// ---------------------------------------------------------------------------
// CTextCursor

namespace {

// The fields of a font description "face,size,bold,italic,underline,...".
CString FontField(const CString& description, int index) {
  int start = 0;
  for (int i = 0; i < index; ++i) {
    start = description.Find(',', start);
    if (start < 0) return CString();
    ++start;
  }
  const int end = description.Find(',', start);
  return end < 0 ? description.Mid(start) : description.Mid(start, end - start);
}

}  // namespace

CTextCursor::CTextCursor(CGrafton* view, CArray<int, int>* parents)
    : CInsertCursor(view, parents),
      m_textFlags(0),
      m_pEdit(nullptr),
      m_pText(nullptr),
      m_pEditTarget(nullptr),
      m_nTextSize(-1) {
  SetFeedbackMode(1);
  m_hCursor = IBeamCursor();
  CString font;
  MCLayout* layout = m_pLayoutMgr ? m_pLayoutMgr->GetSelectedLayout() : nullptr;
  // The selected layout's own font string comes first; the preference is read only when that is
  // missing or empty.
  if (const CString* own = layout ? layout->GetFontString(3) : nullptr) font = *own;
  if (font.IsEmpty()) font = LoadStringPreference("Settings\\Font", "Text Font", "");
  const int ppi = MCLayoutMgr::GetPixelsPerInch();
  if (!font.IsEmpty() && ppi != 0) {
    // The stored size is a character height in pixels, negative.
    const long height = atol((const char*)FontField(font, 1));
    // Pixels become twentieths of a point, 1440 to the inch, and then points: -16 at 96 pixels per
    // inch gives -240, and so 12. With no font or no resolution the size stays -1, and AddText
    // leaves the text's size alone.
    m_nTextSize = (int)(-((height * 1440) / ppi) / 20);
    if (FontField(font, 2) == "1") m_textFlags |= kBold;
    if (FontField(font, 3) == "1") m_textFlags |= kItalic;
    if (FontField(font, 4) == "1") m_textFlags |= kUnderline;
  }
}

CTextCursor::~CTextCursor() {
  // A tool deleted with its box open loses the typing, as Escape would.
  if (m_pEdit) ResetEdit();
  if (m_pView) m_pView->SetStealFocus(1);
}

int CTextCursor::CanAccept(int type) {
  if (type == -2) return m_pTarget ? 1 : 0;
  return type == 59 && m_pTarget ? 1 : 0;
}

// Hiding the tool keeps the typing, unlike deleting it.
void CTextCursor::Hide() {
  EndEdit(kCommit);
  CInsertCursor::Hide();
}

void CTextCursor::Draw(CDC* dc) {
  if (!(m_textFlags & kEditing)) CInsertCursor::Draw(dc);
}

// The open box is committed first, so a click elsewhere keeps the typing and can open the next box
// in the same step.
int CTextCursor::OnMouseDown(UINT, CPoint* point) {
  EndEdit(kCommit);
  if (m_pTarget && point) {
    BeginEdit(point);
  } else {
    ReturnToSelectionTool();  // the view may delete this tool
  }
  return 1;
}

void CTextCursor::BeginEdit(CPoint* point) {
  EndEdit(kCommit);
  // Must follow the EndEdit call above, which sets this back to 1 even when no box is open.
  m_pView->SetStealFocus(0);
  // The box has to exist before GetEditRect runs, which measures with the box's font.
  m_pEdit = new CTextEdit(m_pView, this);
  m_textFlags |= kEditing;
  CRect rect = GetEditRect(point);
  m_pEditTarget = m_pTarget;
  // The reference keeps the target alive while the box is open; ResetEdit gives it back.
  if (m_pEditTarget) m_pEditTarget->Ref();
  {
    CClientDC dc(m_pView);
    Prepare(&dc);
    // The place is held in view units across the scroll and then turned back into device pixels
    // with a newly prepared context, since the first one still maps by the old scroll position.
    CRect viewRect = rect;
    m_pView->DPtoVP(&dc, &viewRect);
    viewRect.NormalizeRect();
    if (m_pView->ScrollRectToVisible(viewRect, 20)) {
      // Scrolled: the device rectangle moved with the page.
      CClientDC moved(m_pView);
      Prepare(&moved);
      rect = viewRect;
      m_pView->VPtoDP(&moved, &rect);
      rect.NormalizeRect();
    }
    if (m_pMeasure) InvalidateTarget(&dc, m_pMeasure);
  }
  m_pEdit->Start(m_pText, rect);
}

// Besides returning the box in device pixels, this chooses m_pText, takes a reference on it and
// sets or clears kNewText, so EndEdit depends on it having run.
CRect CTextCursor::GetEditRect(CPoint* point) {
  // A text under the point is edited; otherwise a new one of the palette's.
  ECText* hit = nullptr;
  if (MCLayout* layout = Layout()) {
    CClientDC dc(m_pView);
    Prepare(&dc);
    // A copy is converted, because the new text's corner needs the caller's point in device
    // pixels.
    CPoint vp = *point;
    m_pView->DPtoVP(&dc, &vp, 1);
    MCEventPtrList visible;
    m_pView->GetVisibleEvents(visible, &dc);
    ACHitTest texts;
    texts.AddEvtType(59);
    texts.SetLayout(layout, LayoutIndex());
    texts.SetPoint(vp, CSize(2, 2));
    texts.SetDC(&dc);
    texts.SetVoice(14);
    texts.Apply(&visible, 0);
    MCEventPtrList found;
    found.AddTail(&texts.GetEvents());
    m_pView->FilterSelection(found);
    for (POSITION pos = found.GetHeadPosition(); pos && !hit;) hit = dynamic_cast<ECText*>(found.GetNext(pos));
  }
  if (m_pText) m_pText->Unref(1);
  m_pText = nullptr;
  CClientDC dc(m_pView);
  Prepare(&dc);
  // Ten capitals of the box's font wide, one line high.
  CSize size(0, 0);
  {
    CClientDC measure(m_pView);
    CFont* old = measure.SelectObject(m_pEdit ? m_pEdit->GetEditFont() : nullptr);
    size = measure.GetTextExtent(CString("XXXXXXXXXX"));
    if (old) measure.SelectObject(old);
  }
  CPoint corner(0, 0);  // device pixels
  if (hit) {
    m_pText = hit;
    m_pText->Ref();
    m_textFlags &= (unsigned char)~kNewText;
    CRect frame(0, 0, 0, 0);
    if (auto* data = dynamic_cast<DCsvBase*>(hit->GetData(2, 0)))
      data->GetVirtualFrame((BYTE)LayoutIndex(), &frame, 0, 0, 0);
    m_pView->VPtoDP(&dc, &frame);
    frame.NormalizeRect();
    corner = frame.TopLeft();
  } else {
    m_pText = dynamic_cast<ECText*>(SCMode::GetEvent());
    if (!m_pText) {
      // A palette element that is not a text: a plain one.
      if (ECBase* other = SCMode::GetEvent()) {
        other->Ref();
        other->Unref(1);
      }
      m_pText = new ECText(0, CString());
    }
    m_pText->Ref();
    // From here the text carries the time of the click, and AddText reads it back when the box is
    // committed.
    MCTime at = m_time;
    m_pText->SetTime(&at);
    // Emptied so that the box opens blank and a commit without typing adds nothing.
    m_pText->SetText(CString());
    ACSetVoiceTrack voiceTrack(m_pTarget ? m_pTarget->GetTrack() : 2047, m_nVoice);
    voiceTrack.Apply(m_pText);
    m_textFlags |= kNewText;
    // At the pointer's x, standing on the staff's top line.
    CRect area = m_pMeasure ? MeasureArea(&dc, m_pMeasure, 0) : CRect(0, 0, 0, 0);
    m_pView->VPtoDP(&dc, &area);
    area.NormalizeRect();
    corner = CPoint(point->x, m_pMeasure ? area.top - size.cy : point->y - size.cy);
  }
  return CRect(corner, size);
}

// With no box open only the focus setting is restored, so callers need not check first. An abandon
// skips straight to ResetEdit and applies nothing.
void CTextCursor::EndEdit(int mode) {
  m_pView->SetStealFocus(1);
  if (!m_pEdit) return;
  if (mode != kAbandon) {
    // Hiding the box and running the command can lead back here; the flag makes such a nested
    // commit return at once, so the text is not applied twice.
    if (m_textFlags & kCommitting) return;
    m_textFlags |= kCommitting;
    CString string;
    m_pEdit->GetWindowText(string);
    m_pEdit->ShowWindow(SW_HIDE);
    if (m_pText) {
      if (m_textFlags & kNewText) {
        AddText(m_pText, string);
        m_textFlags &= (unsigned char)~kNewText;
      } else {
        EditText(m_pText, string);
      }
    }
    m_textFlags &= (unsigned char)~kCommitting;
  }
  ResetEdit();
}

// Each member is cleared before its object is released, so a call back into the tool during the
// release finds nothing left to release. The style bits stay for the next text.
void CTextCursor::ResetEdit() {
  m_textFlags &= (unsigned char)~(kEditing | kCommitting | kNewText);
  if (m_pText) {
    ECText* text = m_pText;
    m_pText = nullptr;
    text->Unref(1);
  }
  if (m_pEditTarget) {
    ECBase* target = m_pEditTarget;
    m_pEditTarget = nullptr;
    target->Unref(0);
  }
  CTextEdit* edit = m_pEdit;
  m_pEdit = nullptr;
  delete edit;
}

void CTextCursor::AddText(ECText* text, const CString& string) {
  if (!text || string.IsEmpty()) return;
  // The size has eight bits in the style word.
  if (m_nTextSize != -1) text->SetPointSize(std::clamp(m_nTextSize, 1, 255));
  text->SetBold((m_textFlags & kBold) ? 1 : 0);
  text->SetUnderline((m_textFlags & kUnderline) ? 1 : 0);
  text->SetItalic((m_textFlags & kItalic) ? 1 : 0);
  text->SetText(string);
  const int placement = GetStaffPart();
  // Staff parts 1 to 3 become locations 0 to 2; any other value leaves the location as it is.
  if (placement >= 1 && placement <= 3)
    if (auto* data = dynamic_cast<DCsvText*>(text->GetData(2, 1))) data->SetLocation((BYTE)(placement - 1));
  // The text goes where the box was opened, at its own time, whatever is
  // under the pointer now.
  const MCTime kept = m_time;
  ECBase* keptTarget = m_pTarget;
  if (text->GetTime()) m_time = *text->GetTime();
  if (m_pEditTarget) m_pTarget = m_pEditTarget;
  Apply(text, nullptr);
  m_time = kept;
  m_pTarget = keptTarget;
}

// The string is set on the command item's new event, not on the text itself, and the change is
// applied as one undo step. An emptied text is removed instead.
void CTextCursor::EditText(ECText* text, const CString& string) {
  if (!text) return;
  if (string.IsEmpty()) {
    RemoveText(text);
    return;
  }
  auto* edit = new CCEdit;
  if (CCEditItem* item = edit->EditEvent(text))
    if (auto* copy = dynamic_cast<ECText*>(item->GetNewEvent())) copy->SetText(string);
  MCCommandMgr::BeginUndo(m_pPerformance, "Edit Text");
  edit->SetSynchronous(1);
  edit->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
}

// m_pText still holds its reference during the removal, so the text outlives the command until
// ResetEdit.
void CTextCursor::RemoveText(ECText* text) {
  if (!text) return;
  auto* remove = new CCRemove;
  remove->Remove(text);
  MCCommandMgr::BeginUndo(m_pPerformance, "Remove Text");
  remove->SetSynchronous(1);
  remove->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* doc = m_pView->GetDocument()) doc->SetModifiedFlag(1);
}
