// Pictures in frames: Insert Picture, Paste Special, Size to Fit, and the
// insertion of a frame holding a picture item.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include "grafton/CFrameCursor.h"
#include "grafton/CGrafton.h"
#include "grafton/CScoreCntrItem.h"
#include "grafton/DCsvFrame.h"
#include "grafton/MCLayout.h"
#include "grafton/MCTextFonts.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"
#include "platform/framework_controls.h"

namespace {

enum : UINT { IDS_CREATE_FAILED = 13314, IDS_INSERT_FRAME = 14103 };

const PfStringEntry kPictureStrings[] = {
    {IDS_CREATE_FAILED, "Failed to create object.  Make sure the object is entered in the system registry."},
    {IDS_INSERT_FRAME, "Insert Frame"},
};

// The static object below registers the string table when it is constructed at program start and
// takes it out again at exit. LoadString and AfxMessageBox in these functions go by the ids alone,
// so they depend on that registration.
struct PictureStrings {
  PictureStrings() { RegisterStringTable("grafton-pictures", kPictureStrings, std::size(kPictureStrings)); }
  ~PictureStrings() { UnregisterStringTable("grafton-pictures"); }
} s_pictureStrings;

// The Paste Special dialog: the clipboard's offered forms in a list, the
// first chosen; OK pastes the chosen one.
enum : UINT { IDD_PASTE_SPECIAL = 14134, IDC_PASTE_AS = 14135 };

// clang-format off
const PfDialogItem kPasteItems[] = {
  {"Static", "&As:", -1, WS_VISIBLE | SS_LEFT, 0, 7, 7, 120, 9},
  {"ListBox", "", IDC_PASTE_AS, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 7, 18, 130, 60},
  {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 145, 7, 48, 14},
  {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 145, 25, 48, 14},
};
const PfDialogTemplate kPasteTemplates[] = {
  {IDD_PASTE_SPECIAL, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 0, 0, 0, 200, 85,
   "Paste Special", "Arial", 8, kPasteItems, std::size(kPasteItems), nullptr, 0},
};
// clang-format on

struct PasteResources {
  PasteResources() { RegisterDialogTable("grafton-paste-special", kPasteTemplates, std::size(kPasteTemplates)); }
  ~PasteResources() { UnregisterDialogTable("grafton-paste-special"); }
} s_pasteResources;

CLIPFORMAT MusicDataFormat() { return (CLIPFORMAT)MCClipFormat("Talvoro Music Data"); }

// A new picture's top-left corner: the tool's point when it lies in the
// score's pane, else a little inside the pane's top-left corner.
CPoint InsertionPoint(CGrafton* view) {
  // The fixed inset is in client pixels: a pane starting at (0, 30) gives (48, 78).
  const CRect& pane = view->GetViewRect();
  if (CMusicCursor* tool = view->GetMusicCursor()) {
    const CPoint p = tool->GetPoint();
    // A tool point of exactly (0, 0) is passed over even when the pane contains it, and the inset
    // corner is used instead.
    if (pane.PtInRect(p) && p != CPoint(0, 0)) return p;
  }
  return CPoint(pane.left + 48, pane.top + 48);
}

// A new frame's size in the view's logical units: the picture's natural size.
CSize FrameSizeLP(CGrafton* view, CDC* dc, CScoreCntrItem* item) {
  // Starts at zero because the result of GetCachedExtent is not tested: a call that fills in
  // nothing leads to a frame size of zero.
  SIZE extent{0, 0};
  item->GetCachedExtent(&extent);
  CSize size(extent);
  // The size goes from HIMETRIC to device pixels and from there to logical units. An axis that
  // points up can turn a length negative, so the absolute values are returned.
  view->HMtoDP(dc, &size);
  view->DPtoLP(dc, &size);
  return CSize(std::abs((int)size.cx), std::abs((int)size.cy));
}

// The top-left corner (virtual points, y up) moved so that a frame of the
// size lies inside the margins of the page under it, below a page number
// printed at the top; a frame larger than the margins starts at their
// top-left. The track layout has no pages: the point stays.
CPoint InsideMargins(CGrafton* view, CDC* dc, CPoint point, CSize size) {
  MCLayout* layout = view->GetSelectedLayout();
  if (!layout || layout->GetLayoutType() != 0 || layout->GetNumberOfPages() < 1) return point;
  int index = 0;
  CPoint probe = point;
  // A point on no page is given one by its height: above zero it takes the first page, otherwise
  // the last.
  if (!layout->GetPage(probe, &index)) index = point.y > 0 ? 0 : layout->GetNumberOfPages() - 1;
  const CRect page = layout->GetPageRect(index, -1, -1);
  CRect m = layout->GetMarginRect(index);
  // The margin rectangle is relative to its page, so it is shifted by the page's corner before the
  // point is compared with it.
  m.OffsetRect(page.left, page.top);
  // The index counts from 0, hence the + 1: with a page start of 2, index 0 keeps its full margin
  // and index 1 makes room for the number.
  if (layout->GetDisplayPageNum() && layout->GetPageNumLocation() == 0 && index + 1 >= layout->GetPageStart()) {
    MCNumberFont* font = MCNumberFont::GetNumberFont();
    font->SelectFont(dc);
    // The text extent depends on the font selected in the DC, so the measuring has to stay between
    // SelectFont and DeselectFont.
    const CSize number = dc->GetTextExtent(layout->GetPageNumberText(index));
    font->DeselectFont(dc);
    m.top -= std::abs((int)number.cy);
  }
  // The outer max lets the left margin win when the frame is too wide. With margins 100 to 500 and
  // x at 450, a width of 150 gives 350, while a width of 600 gives min(450, -100) and then 100.
  // std::clamp would not do here, as its lower bound must not exceed its upper one.
  point.x = std::max((int)m.left, std::min((int)point.x, (int)(m.right - size.cx)));
  // With y up, bottom + height is the lowest place for the top edge. For top -100, bottom -700 and
  // y -650, a height of 200 gives -500; a height of 800 puts that limit at 100, and the outer min
  // brings it back to -100.
  point.y = std::min((int)m.top, std::max((int)point.y, (int)(m.bottom + size.cy)));
  return point;
}

// Whatever matches none of the tests is named as SVG, so a form added to GetPasteSpecialFormats
// needs its own line here.
const char* FormatName(CLIPFORMAT format) {
  if (format == MusicDataFormat()) return "Music Data";
  if (format == COleClientItem::GetPictureFormat(PfPicture::kPng)) return "Picture (PNG)";
  if (format == COleClientItem::GetPictureFormat(PfPicture::kJpeg)) return "Picture (JPEG)";
  return "Picture (SVG)";
}

// The list box has no sort style, so added rows keep their order and row i stands for
// m_formats[i]. The array is not copied: the caller's must live until DoModal returns.
class CPasteSpecialDialog : public CDialog {
 public:
  CPasteSpecialDialog(const CLIPFORMAT* formats, int count, CWnd* parent)
      : CDialog(IDD_PASTE_SPECIAL, parent), m_formats(formats), m_count(count) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The list is a plain window here: it is filled by its messages.
    for (int i = 0; i < m_count; ++i)
      SendDlgItemMessage(IDC_PASTE_AS, LB_ADDSTRING, 0, (LPARAM)FormatName(m_formats[i]));
    SendDlgItemMessage(IDC_PASTE_AS, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  void OnOK() override {
    // Read before the base class ends the dialog. LB_GETCURSEL gives -1 when no row is selected,
    // the same value as for a missing list.
    m_chosen = GetDlgItem(IDC_PASTE_AS) ? (int)SendDlgItemMessage(IDC_PASTE_AS, LB_GETCURSEL, 0, 0) : -1;
    CDialog::OnOK();
  }
  // Row index of the choice; it keeps -1 unless OK is pressed.
  int m_chosen = -1;

 private:
  const CLIPFORMAT* m_formats;
  int m_count;
};

}  // namespace

// Returns an index into formats, not a format; cancelling and confirming without a selection both
// give -1.
int CGrafton::ChoosePasteFormat(const CLIPFORMAT* formats, int count) {
  CPasteSpecialDialog dialog(formats, count, this);
  return dialog.DoModal() == IDOK ? dialog.m_chosen : -1;
}

// Takes over the item: it ends up bound to a frame in the score, or it is disposed of here and 0
// is returned. A caller must not touch the item after a 0.
int CGrafton::InsertFrame(CScoreCntrItem* item, CPoint point) {
  if (!item) return 0;
  if (!m_pPerformance || item->GetItemState() == COleClientItem::emptyState) {
    item->Delete(TRUE);
    AfxMessageBox(IDS_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  auto* frame = new ECFrame;
  // This reference keeps the frame alive across InsertEvent, so its parents can still be examined
  // afterwards; both outcomes below give it back.
  frame->Ref();
  item->Bind(frame);
  // The frame has the picture's natural size before it goes in: the one add
  // command places it whole.
  if (auto* data = dynamic_cast<DCsvFrame*>(frame->GetData(2, 1)); data && m_hWnd) {
    CClientDC dc(this);
    OnPrepareDC(&dc);
    CSize size = FrameSizeLP(this, &dc, item);
    data->SetSizeLP(size);
  }
  // The frame tool places the frame by its top-left corner.
  if (auto* current = dynamic_cast<CFrameCursor*>(m_pCursor)) current->SetSize(CSize(0, 0));
  // A reported success is not enough: the frame must also have gained a parent, otherwise it hangs
  // nowhere in the score and is treated as a failure.
  const int inserted = InsertEvent(frame, point) && !frame->GetParents().IsEmpty();
  if (!inserted) {
    frame->Unref(1);  // the frame takes its item with it
    AfxMessageBox(IDS_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  frame->Unref(0);
  item->OnChange(OLE_CHANGED, 0);
  return 1;
}

int CGrafton::InsertFrame(COleDataObject* data, CPoint point, int) {
  // There are no links: the picture is always copied into the document.
  MCOpusDoc* document = GetDocument();
  // Made before data is looked at, so a null data object and a failed read share one clean-up
  // path.
  auto* item = new CScoreCntrItem(document, this);
  if (!data || !item->CreateFromData(data)) {
    item->Delete(TRUE);
    AfxMessageBox(IDS_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  return InsertFrame(item, point);
}

// Wraps the insertion in one undo step and takes over the item, which is deleted even when there
// is no performance to insert into. No path may return between BeginUndo and EndUndo, or the step
// would stay open.
int CGrafton::InsertPictureStep(CScoreCntrItem* item) {
  MCOpusDoc* document = GetDocument();
  if (!m_pPerformance) {
    if (item) item->Delete(TRUE);
    return 0;
  }
  CString label;
  label.LoadString(IDS_INSERT_FRAME);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  CPoint point = InsertionPoint(this);
  if (m_hWnd) {
    CClientDC dc(this);
    OnPrepareDC(&dc);
    // The insertion point is in client pixels, while InsideMargins and the frame's placement work
    // in virtual points, so the conversion has to come first.
    DPtoVP(&dc, &point, 1);
    point = InsideMargins(this, &dc, point, item ? FrameSizeLP(this, &dc, item) : CSize(0, 0));
  }
  const int inserted = InsertFrame(item, point);
  MCCommandMgr::EndUndo(m_pPerformance);
  // A failed insertion still closes its undo step above but leaves the document's modified flag
  // alone.
  if (inserted && document) document->SetModifiedFlag(TRUE);
  return inserted;
}

// The file is read before InsertPictureStep opens the undo step, so an unreadable picture never
// starts one.
int CGrafton::InsertPictureFile(LPCTSTR path) {
  auto* item = new CScoreCntrItem(GetDocument(), this);
  if (!item->CreateFromFile(path)) {
    item->Delete(TRUE);
    AfxMessageBox(IDS_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  return InsertPictureStep(item);
}

void CGrafton::OnInsertObject() {
  if (!GetDocument() || !m_pPerformance) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST,
                     "Pictures (*.png;*.jpg;*.jpeg;*.svg)|*.png;*.jpg;*.jpeg;*.svg|"
                     "PNG (*.png)|*.png|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|SVG (*.svg)|*.svg||",
                     this);
  if (dialog.DoModal() != IDOK) return;
  InsertPictureFile(dialog.GetPathName());
}

void CGrafton::OnUpdateInsertObject(CCmdUI* ui) { ui->Enable(GetDocument() && m_pPerformance ? TRUE : FALSE); }

// Returns how many formats were written, at most capacity; further ones are left out silently. The
// order matters, since the dialog preselects the first entry: music data comes before the
// pictures.
int CGrafton::GetPasteSpecialFormats(CLIPFORMAT* formats, int capacity) {
  COleDataObject clipboard;
  clipboard.AttachClipboard();
  int count = 0;
  const CLIPFORMAT offered[] = {MusicDataFormat(), COleClientItem::GetPictureFormat(PfPicture::kPng),
                                COleClientItem::GetPictureFormat(PfPicture::kJpeg),
                                COleClientItem::GetPictureFormat(PfPicture::kSvg)};
  for (CLIPFORMAT f : offered)
    if (clipboard.IsDataAvailable(f) && count < capacity) formats[count++] = f;
  return count;
}

// Music data is handed to the ordinary paste command, whose outcome is not examined, so 1 then
// means only that it was passed on. For a picture, 1 means that a frame was inserted.
int CGrafton::PasteSpecial(CLIPFORMAT format) {
  if (!GetDocument() || !m_pPerformance) return 0;
  if (format == MusicDataFormat()) {
    OnEditPaste();
    return 1;
  }
  COleDataObject clipboard;
  clipboard.AttachClipboard();
  // Asked again because the clipboard can change while the dialog is open; a format that has gone
  // ends the command without a message.
  if (!clipboard.IsDataAvailable(format)) return 0;
  // Only the format chosen is read.
  std::unique_ptr<CFile> file(clipboard.GetFileData(format));
  // The length is checked before the buffer is allocated, so an oversized picture costs no memory
  // here.
  if (!file || file->GetLength() > PfPicture::kMaxBytes) {
    AfxMessageBox(IDS_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  auto* item = new CScoreCntrItem(GetDocument(), this);
  std::vector<BYTE> bytes((size_t)file->GetLength());
  const UINT got = bytes.empty() ? 0 : file->Read(bytes.data(), (UINT)bytes.size());
  // The tests run in order and stop at the first failure: a complete read, a recognised kind, a
  // kind that agrees with the chosen format, and only then the item's creation. JPEG bytes offered
  // under the PNG format are therefore refused.
  if (got != bytes.size() || PfPicture::Sniff(bytes.data(), bytes.size()) == PfPicture::kNone ||
      COleClientItem::GetPictureFormat(PfPicture::Sniff(bytes.data(), bytes.size())) != format ||
      !item->CreateFromBytes(bytes.data(), bytes.size())) {
    item->Delete(TRUE);
    AfxMessageBox(IDS_CREATE_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  return InsertPictureStep(item);
}

void CGrafton::OnEditPasteSpecial() {
  // Four slots match the four forms that GetPasteSpecialFormats can offer.
  CLIPFORMAT formats[4];
  const int count = GetPasteSpecialFormats(formats, 4);
  if (!count) return;
  const int chosen = ChoosePasteFormat(formats, count);
  if (chosen >= 0 && chosen < count) PasteSpecial(formats[chosen]);
}

void CGrafton::OnUpdateEditPasteSpecial(CCmdUI* ui) {
  CLIPFORMAT formats[4];
  ui->Enable(GetDocument() && GetPasteSpecialFormats(formats, 4) ? TRUE : FALSE);
}

void CGrafton::OnFrameSizeToFit() {
  MCOpusDoc* document = GetDocument();
  if (!document || !m_pPerformance || !m_hWnd) return;
  CClientDC dc(this);
  OnPrepareDC(&dc);
  const BYTE layout = (BYTE)GetSelectedLayoutIndex();
  // The undo step is opened at the first frame that can be resized, so several frames share one
  // step and a selection without any leaves neither a step nor a modified document.
  bool open = false;
  auto& selection = document->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    auto* frame = dynamic_cast<ECFrame*>(selection.GetNext(pos));
    auto* item = frame ? dynamic_cast<CScoreCntrItem*>(frame->GetClientItem()) : nullptr;
    auto* data = frame ? dynamic_cast<DCsvFrame*>(frame->GetData(2, 0)) : nullptr;
    SIZE natural{0, 0};
    if (!item || !data || !item->GetCachedExtent(&natural)) continue;
    // The frame keeps its top-left corner and takes the picture's size.
    CRect rect;
    data->GetVirtualFrame(layout, &rect, 0, 0, 0);
    VPtoDP(&dc, &rect);
    // After normalizing, top is the smaller pixel y and the new height can be added downwards: a
    // corner at (100, 50) with a 200 by 120 picture gives right 300 and bottom 170.
    rect.NormalizeRect();
    CSize size(natural);
    HMtoDP(&dc, &size);
    rect.right = rect.left + std::abs((int)size.cx);
    rect.bottom = rect.top + std::abs((int)size.cy);
    if (!open) MCCommandMgr::BeginUndo(m_pPerformance, CScoreCntrItem::SizeToFitLabel());
    open = true;
    item->MoveToRect(&dc, rect, CString());
  }
  if (!open) return;
  MCCommandMgr::EndUndo(m_pPerformance);
  document->SetModifiedFlag(TRUE);
}

void CGrafton::OnUpdateFrameSizeToFit(CCmdUI* ui) {
  MCOpusDoc* document = GetDocument();
  BOOL any = FALSE;
  if (document) {
    auto& selection = document->GetSelection();
    // One frame with a non-empty picture is enough, so the walk stops at the first.
    for (POSITION pos = selection.GetHeadPosition(); pos && !any;) {
      auto* frame = dynamic_cast<ECFrame*>(selection.GetNext(pos));
      auto* item = frame ? dynamic_cast<CScoreCntrItem*>(frame->GetClientItem()) : nullptr;
      any = item && !item->GetPicture().IsEmpty();
    }
  }
  ui->Enable(any);
}
