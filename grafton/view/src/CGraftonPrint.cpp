// Printing and print preview of the notation view.
//
// The framework runs the loop (prepare, begin, one OnPrint per printer
// page, end). A layout page larger than the paper is printed as tiles: the
// printer page number names the tile's column and row and the layout page,
// and the view draws the whole page with its scroll position at the tile's
// corner moved by the printer's unprintable margin.
#include <climits>
#include <cstdlib>
#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/CAutoNote.h"
#include "grafton/CCsvEditLayout.h"
#include "grafton/CGrafton.h"
#include "grafton/CLayoutDlg.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvBase.h"
#include "grafton/DrawLine.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "grafton/MCPosition.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "sequencer/CSequence.h"

namespace {

enum : UINT { IDS_NO_PREVIEW_WHILE_PLAYING = 13322, IDS_NO_PRINT_FROM_TRACK_VIEW = 13323 };
// Playing, recording, or one of their starts.
enum : unsigned { kPlayingOrRecording = 0x10 | 0x40 | 0x80 | 0x10000 };

// Whether SetViewSize(size) would leave the view's extent as it is.
bool HasViewSize(MCScrollView* view, CSize size) {
  const int cx = size.cx == INT_MIN ? INT_MAX : std::abs(size.cx);
  const int cy = size.cy == INT_MIN ? INT_MAX : std::abs(size.cy);
  const CRect extent(0, 0, cx, view->IsFlipped(nullptr) ? -cy : cy);
  return view->GetExtent().EqualRect(&extent) != 0;
}

}  // namespace

void CGrafton::OnFilePrintSetup() {
  CWinApp* app = AfxGetApp();
  if (!app) return;
  CPrintDialog dialog(TRUE);
  if (app->DoPrintDialog(&dialog) != IDOK) return;
  PRINTDLG defaults{};
  if (!app->GetPrinterDeviceDefaults(&defaults) || !defaults.hDevMode) return;
  auto* mode = (DEVMODE*)GlobalLock(defaults.hDevMode);
  if (!mode) return;
  const DWORD fields = mode->dmFields;
  const int landscape = mode->dmOrientation == DMORIENT_LANDSCAPE ? 1 : 0;
  const short paper = mode->dmPaperSize;
  GlobalUnlock(defaults.hDevMode);
  // The pages are measured on the printer as now set up: a layout that
  // already asks for this paper finds nothing to push to the printer.
  {
    CDC printer;
    CSize page, offset, print;
    MCLayoutMgr::ReadPrinterMetrics(app->CreatePrinterDC(printer) ? &printer : nullptr, page, offset, print);
    MCLayoutMgr::SetPageSize(page);
    MCLayoutMgr::SetPrintOffset(offset);
    MCLayoutMgr::SetPrintSize(print);
  }
  // The track layout has no paper; a page layout takes the choice.
  MCLayoutMgr* mgr = GetLayoutMgr();
  MCLayout* layout = GetSelectedLayout();
  if (!mgr || !layout || layout->GetLayoutType() != 0 || !m_pPerformance) return;
  const bool turn = (fields & DM_ORIENTATION) && landscape != layout->GetPageOrientation();
  const bool size = (fields & DM_PAPERSIZE) && paper != layout->GetPaperSize();
  if (turn || size) ApplyPaper(mgr, layout, turn ? landscape : -1, size ? paper : (short)0);
  // Laid out again on the new page, the view as large as the pages.
  if (!m_hWnd) return;
  layout = GetSelectedLayout();
  if (!layout) return;
  layout->SetUpdatePages(1);
  {
    CClientDC dc(this);
    OnPrepareDC(&dc, nullptr);
    Repaginate(&dc, 1);
  }
  const CRect all = layout->GetBackgroundRect(-1);
  SetViewSize(CSize(all.Width(), std::abs(all.Height())));
  SetNeedsDraw(TRUE);
  Invalidate(FALSE);
}

void CGrafton::ApplyPaper(MCLayoutMgr* mgr, MCLayout* layout, int landscape, short paper) {
  auto* edit = new CCsvEditLayout;
  CCsvEditLayoutItem* item = edit->ChangeLayout(mgr, layout);
  auto* wanted = item ? static_cast<MCLayout*>(item->GetNewEvent()) : nullptr;
  if (!wanted) {
    delete edit;
    return;
  }
  if (landscape >= 0) wanted->SetPageOrientation(landscape);
  if (paper) wanted->SetPaperSize(paper);
  CString label;
  label.LoadString(CLayoutDlg::IDS_EDIT_LAYOUT);
  MCCommandMgr::BeginUndo(m_pPerformance, label);
  edit->SetSynchronous(1);
  edit->Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (MCOpusDoc* document = GetDocument()) document->SetModifiedFlag(TRUE);
}

void CGrafton::OnFilePrint() {
  MCOpusDoc* document = GetDocument();
  // A document protected against printing asks for its password; a refusal
  // ends the command quietly.
  if (document && !document->GetHeader()->VerifyOperation(4)) return;
  MCLayout* layout = GetSelectedLayout();
  if (!layout) return;
  if (layout->GetLayoutType() == 1) {
    AfxMessageBox(IDS_NO_PRINT_FROM_TRACK_VIEW, MB_OK);
    return;
  }
  CView::OnFilePrint();
}

void CGrafton::OnFilePrintPreview() {
  MCOpusDoc* document = GetDocument();
  CSequence* sequence = document ? document->GetSequence() : nullptr;
  if (sequence && sequence->TestState(kPlayingOrRecording)) {
    AfxMessageBox(IDS_NO_PREVIEW_WHILE_PLAYING, MB_OK);
    return;
  }
  MCLayout* layout = GetSelectedLayout();
  if (!layout) return;
  if (layout->GetLayoutType() == 1) {
    AfxMessageBox(IDS_NO_PRINT_FROM_TRACK_VIEW, MB_OK);
    return;
  }
  CView::OnFilePrintPreview();
}

BOOL CGrafton::OnPreparePrinting(CPrintInfo* pInfo) {
  MCLayout* layout = GetSelectedLayout();
  const int pages = layout ? layout->GetNumberOfPages() : 0;
  if (pages < 1) return FALSE;
  pInfo->SetMinPage(1);
  pInfo->SetMaxPage((UINT)pages);
  return DoPreparePrinting(pInfo);
}

void CGrafton::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  MCScrollView::OnBeginPrinting(pDC, pInfo);
  if (pInfo && pInfo->m_bPreview) DrawLine::SetPrintPreview(1);
  const CSize lastPage = GetSelectedLayout() ? GetSelectedLayout()->GetPageSize() : CSize();
  // Paginated again only for a page geometry other than the last one; the
  // positions and frames are the layout's on any device.
  if (MCLayoutMgr::CalculateMargins(pDC) != 1) {
    MCLayout* layout = GetSelectedLayout();
    if (layout && m_pPerformance) {
      const int saved = pDC->SaveDC();
      OnPrepareDC(pDC, pInfo);
      m_pPaginate->SetPrinting(1);
      m_pPaginate->SetRepaginateAll(1);
      m_pPaginate->SetCurrentLayout(layout, (unsigned char)GetSelectedLayoutIndex());
      m_pPaginate->Prepare(pDC);
      // On a page of another size each page holds the systems it has room
      // for, not the last page's number.
      layout = GetSelectedLayout();
      ECConductor* conductor = GetConductor();
      if (layout && conductor && layout->GetPageSize() != lastPage) {
        ECPerformanceLock lock(m_pPerformance);
        layout->UpdatePages(conductor->GetConductorStaff(), 0, -1, nullptr, 0);
      }
      m_pPaginate->SetDirtyRect(nullptr);
      m_pPaginate->BeginPaginate(1);
      // The collector goes back for the edits that follow.
      m_pPaginate->SetDirtyRect(&m_pAutoNote->GetDirtyRect());
      pDC->RestoreDC(saved);
      // Every page of the new layout is printed, not only as many as the
      // last one had.
      layout = GetSelectedLayout();
      if (pInfo && layout && layout->GetNumberOfPages() > 0) pInfo->SetMaxPage((UINT)layout->GetNumberOfPages());
    }
  }
  PositionAllEvents();
  m_bPrintPlaced = true;
  DCsvBase::SetPrintColor(pDC->GetDeviceCaps(NUMCOLORS) >= 3);
}

void CGrafton::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  MCLayout* layout = GetSelectedLayout();
  if (!layout || !pInfo) return;
  layout->SetCurrentColumnRowByPhysicalPageNumber((int)pInfo->m_nCurPage);
  const int page = layout->GetCurrentPageIndex();
  const CRect savedDraw = m_rectDraw, savedView = m_rectView;
  const CPoint savedOffset = m_ptOffset;
  m_rectDraw = layout->GetPageRect(page, -1, -1);
  // The sheet's printable area in the DC's pixels: the printer's, or the
  // page's on the preview's screen.
  const CSize printable = MCLayoutMgr::GetPrintSize();
  m_rectView.SetRect(0, 0, printable.cx, printable.cy);
  pDC->LPtoDP(&m_rectView);
  m_rectView.NormalizeRect();
  const CRect tile = layout->GetPageRect(page, layout->GetCurrentColumn(), layout->GetCurrentRow());
  const CSize margin = MCLayoutMgr::GetPrintOffset();
  m_ptOffset = CPoint(tile.left + margin.cx, tile.top + margin.cy);
  OnDraw(pDC);
  m_ptOffset = savedOffset;
  m_rectView = savedView;
  m_rectDraw = savedDraw;
  PrintPageHeader(pDC, pInfo);
  PrintPageFooter(pDC, pInfo);
}

void CGrafton::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
  if (pInfo && pInfo->m_bPreview) DrawLine::SetPrintPreview(0);
  m_pPaginate->SetPrinting(0);
  m_bPrintPlaced = false;
  MCScrollView::OnEndPrinting(pDC, pInfo);
  // The size of every page, as the paginator sets it. The same size lays
  // out and paints nothing anew: the repaint below shows the screen.
  if (MCLayout* layout = GetSelectedLayout()) {
    const CRect all = layout->GetBackgroundRect(-1);
    const CSize size(all.Width(), std::abs(all.Height()));
    if (!HasViewSize(this, size)) SetViewSize(size);
  }
  SetNeedsDraw(TRUE);
  if (m_hWnd) Invalidate(FALSE);
}
