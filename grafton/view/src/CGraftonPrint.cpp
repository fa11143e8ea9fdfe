// Printing and print preview of the notation view.
//
// The framework runs the loop (prepare, begin, one OnPrint per printer
// page, end). A layout page larger than the paper is printed as tiles: the
// printer page number names the tile's column and row and the layout page,
// and the view draws the whole page with its scroll position at the tile's
// corner moved by the printer's unprintable margin.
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
#include "grafton/MCZoomMgr.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "sequencer/CSequence.h"

namespace {

enum : UINT { IDS_NO_PREVIEW_WHILE_PLAYING = 13322, IDS_NO_PRINT_FROM_TRACK_VIEW = 13323 };
// Playing, recording, or one of their starts.
enum : unsigned { kPlayingOrRecording = 0x10 | 0x40 | 0x80 | 0x10000 };

// Position and frame of every element marked dirty and the frames worked
// out again on the device context.
void RemeasureFrames(ECPerformance* performance, CDC* dc) {
  if (!performance) return;
  ACDirty dirty(0);
  dirty.AddDirtyType(9);
  dirty.AddDirtyType(8);
  dirty.Apply(performance);
  ACCalculateFrame frames;
  frames.SetDC(dc);
  frames.Apply(performance);
}

// The systems' measures put on the DC's pixel steps again, as a zoom does:
// without it a layout kept from the screen prints its measures at the
// screen zoom's steps (30 twips at 50 %), moving barlines and staff ends.
void PlaceMeasures(CPaginate* paginator, MCLayout* layout, BYTE index, CDC* dc) {
  if (!paginator || !layout) return;
  MCTime start = MCTime::TimeZero(), end = MCTime::TimeMax();
  paginator->SetCurrentLayout(layout, index);
  paginator->OnZoomSet(dc, start, end);
}

void MeasureFonts(CDC* dc) {
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  music->SetExtentDirty(1, 4);
  music->UpdateFontMetrics(dc);
  MCLyricFont::GetLyricFont()->UpdateVerseHeight(dc);
}

}  // namespace

// What a print overwrites of the screen's layout: every display datum's
// flags (dirty kinds included), frame, own measured sizes and record points
// (a beam's level table too), in walk order, and the selected layout's
// systems. Kept by the walk that marks the data for the printer, put back
// after the print, the screen is as it was without measuring anything
// again: a later pass would not place things as the opening did.
struct CGrafton::KeptLayout : public ACDirty {
  struct Datum {
    DCsvBase* data;
    ECBase* owner;
    MCMusicFont::MusicFontMetrics frame;
    int flags;
    int firstPoint;  // into points
    int pointCount;
    int levels;     // into levels, -1 none
    int firstSize;  // into sizes
    int sizeCount;  // -1: framed again on the screen
  };
  std::vector<Datum> data;
  std::vector<CPoint> points;
  std::vector<int> sizes;
  std::vector<MCPositionBeam::LevelTable> levels;
  std::vector<std::vector<MCSystem>> systems;
  // The music font's measures the frames were worked out from.
  MCMusicFont::Measured font;
  MCLayout* layout = nullptr;
  // An edit during the print (a preview stays open) makes the copy stale.
  int undoCount = 0;
  int kept = 0;
  int restoring = 0;
  size_t next = 0;

  KeptLayout() : ACDirty(0) {
    AddDirtyType(9);
    AddDirtyType(8);
  }

  static int CountPoints(MCPosition* record) { return record ? record->GetSplitSize() * record->GetControlSize() : 0; }
  static MCPositionBeam* BeamRecord(MCPosition* record) {
    return record && (record->GetPositionID() == 6 || record->GetPositionID() == 7)
               ? static_cast<MCPositionBeam*>(record)
               : nullptr;
  }

  void Keep(ECBase* event, DCsvBase* datum) {
    MCPosition* record = datum->GetPositionRecord();
    int own[DCsvBase::kMeasuredSizes];
    const int sizeCount = datum->GetMeasuredSizes(own);
    data.push_back({datum, event, datum->GetFrameMetrics(), datum->GetFlagsValue(), (int)points.size(),
                    CountPoints(record), -1, (int)sizes.size(), sizeCount});
    if (sizeCount > 0) sizes.insert(sizes.end(), own, own + sizeCount);
    const int controls = record ? record->GetControlSize() : 0;
    for (int i = 0; i < data.back().pointCount; ++i)
      points.push_back(record->GetPosition(0, 0, i % controls, i / controls));
    if (MCPositionBeam* beam = BeamRecord(record)) {
      data.back().levels = (int)levels.size();
      levels.push_back(beam->GetLevelTable());
    }
  }

  // Into the datum kept at this place of the walk only: one made or
  // replaced during the print is left to be laid out for the screen again.
  void PutBack(ECBase* event, DCsvBase* datum) {
    MCPosition* record = datum->GetPositionRecord();
    const Datum* kept = next < data.size() ? &data[next] : nullptr;
    if (!kept || kept->data != datum || kept->owner != event || kept->pointCount != CountPoints(record) ||
        (kept->levels >= 0) != (BeamRecord(record) != nullptr)) {
      datum->SetFrameDirty(1);
      datum->SetPositionDirty(1);
      return;
    }
    ++next;
    const int controls = record ? record->GetControlSize() : 0;
    for (int i = 0; i < kept->pointCount; ++i) {
      const CPoint& p = points[(size_t)(kept->firstPoint + i)];
      record->SetPosition(p.x, p.y, i % controls, i / controls);
    }
    if (kept->levels >= 0) BeamRecord(record)->GetLevelTable() = levels[(size_t)kept->levels];
    datum->SetFrameMetrics(kept->frame);
    datum->SetFlagsValue(kept->flags);
    if (kept->sizeCount < 0 ||
        (kept->sizeCount > 0 && !datum->SetMeasuredSizes(&sizes[(size_t)kept->firstSize], kept->sizeCount))) {
      datum->SetAssembleDirty(1);
      datum->SetFrameDirty(1);
    }
  }

  int DoAction(ECBase* event) override {
    if (!event) return -1;
    auto* datum = KindCast<DCsvBase>(event->GetData(2, 0));
    if (restoring) {
      if (datum) PutBack(event, datum);
      return 0;
    }
    if (datum) Keep(event, datum);
    return ACDirty::DoAction(event);
  }

  void KeepSystems(MCLayout* selected) {
    layout = selected;
    for (int i = 0; layout && i < layout->GetNumberOfPages(); ++i) {
      MCPage* page = layout->GetPage(i, 0);
      systems.emplace_back();
      for (int j = 0; page && j < page->GetSystemsPerPage(1); ++j) systems.back().push_back(*page->GetSystem(j, 0));
    }
  }

  // The systems go back to a layout with the pages and systems it had.
  void PutBackSystems(MCLayout* selected) {
    if (selected != layout || !layout || layout->GetNumberOfPages() != (int)systems.size()) return;
    for (int i = 0; i < (int)systems.size(); ++i) {
      MCPage* page = layout->GetPage(i, 0);
      if (!page || page->GetSystemsPerPage(1) != (int)systems[(size_t)i].size()) continue;
      for (int j = 0; j < (int)systems[(size_t)i].size(); ++j) *page->GetSystem(j, 0) = systems[(size_t)i][(size_t)j];
    }
  }
};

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
  // The zoom worker lays pages out for the screen with the shared music
  // font between the pages printed here: it stops first.
  // Stopped before its last page, it leaves the screen's layout unfinished:
  // that one is not kept.
  const int zoomUnfinished = m_pZoomMgr && m_pZoomMgr->IsRunning();
  if (m_pZoomMgr) m_pZoomMgr->Stop();
  if (pInfo && pInfo->m_bPreview) DrawLine::SetPrintPreview(1);
  m_wFlags |= kFlagPrintFonts;
  m_pKeptLayout.reset();
  const CSize lastPage = GetSelectedLayout() ? GetSelectedLayout()->GetPageSize() : CSize();
  // Laid out again only for a page geometry other than the last one; kept
  // for the screen otherwise.
  if (MCLayoutMgr::CalculateMargins(pDC) == 1) {
    if (m_hWnd && m_pPerformance && !zoomUnfinished) {
      ECPerformanceLock lock(m_pPerformance);
      m_pKeptLayout = std::make_shared<KeptLayout>();
      m_pKeptLayout->undoCount = m_pPerformance->GetUndoCount();
      m_pKeptLayout->KeepSystems(GetSelectedLayout());
      MCMusicFont::GetMusicFont()->KeepMeasured(&m_pKeptLayout->font);
    }
  } else {
    MCLayout* layout = GetSelectedLayout();
    if (layout && m_pPerformance) {
      // Measured in the mapping the pages print in: the printer's own
      // (pixels, y downward) turns every glyph's frame upside down.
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
  DCsvBase::SetPrintColor(pDC->GetDeviceCaps(NUMCOLORS) >= 3);
}

void CGrafton::UpdateFontsForPrinting(CDC* pDC) {
  ECPerformanceLock lock(m_pPerformance);
  MeasureFonts(pDC);
  if (m_pKeptLayout && m_pPerformance && !m_pKeptLayout->kept) {
    // The screen's layout is kept by the walk that marks it for the printer.
    m_pKeptLayout->kept = 1;
    m_pKeptLayout->Apply(m_pPerformance);
    ACCalculateFrame frames;
    frames.SetDC(pDC);
    frames.Apply(m_pPerformance);
  } else {
    RemeasureFrames(m_pPerformance, pDC);
  }
  PlaceMeasures(m_pPaginate.get(), GetSelectedLayout(), (BYTE)GetSelectedLayoutIndex(), pDC);
  m_wFlags &= ~kFlagPrintFonts;
}

void CGrafton::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  MCLayout* layout = GetSelectedLayout();
  if (!layout || !pInfo) return;
  if (m_wFlags & kFlagPrintFonts) UpdateFontsForPrinting(pDC);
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
  // The music font's extents stay those measured on this printer before the
  // first page: marked dirty after each page, every change of glyph size on
  // the next one would measure every glyph again.
}

void CGrafton::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) {
  if (m_hWnd) {
    CClientDC dc(this);
    OnPrepareDC(&dc, nullptr);
    ECPerformanceLock lock(m_pPerformance);
    MeasureFonts(&dc);
    if (pInfo && pInfo->m_bPreview) DrawLine::SetPrintPreview(0);
    m_pPaginate->SetPrinting(0);
    if (m_pKeptLayout && m_pPerformance && m_pKeptLayout->undoCount == m_pPerformance->GetUndoCount()) {
      // Nothing printed (cancelled before the first page): only the fonts
      // were measured again.
      if (m_pKeptLayout->kept) {
        m_pKeptLayout->restoring = 1;
        m_pKeptLayout->Apply(m_pPerformance);
        m_pKeptLayout->PutBackSystems(GetSelectedLayout());
      }
      // Selected on the screen again first, then as it was.
      MCMusicFont::GetMusicFont()->PutBackMeasured(m_pKeptLayout->font);
    } else {
      RemeasureFrames(m_pPerformance, &dc);
      PlaceMeasures(m_pPaginate.get(), GetSelectedLayout(), (BYTE)GetSelectedLayoutIndex(), &dc);
    }
  } else {
    if (pInfo && pInfo->m_bPreview) DrawLine::SetPrintPreview(0);
    m_pPaginate->SetPrinting(0);
  }
  m_pKeptLayout.reset();
  MCScrollView::OnEndPrinting(pDC, pInfo);
  // The size of every page, as the paginator sets it.
  if (MCLayout* layout = GetSelectedLayout()) {
    const CRect all = layout->GetBackgroundRect(-1);
    SetViewSize(CSize(all.Width(), std::abs(all.Height())));
  }
  SetNeedsDraw(TRUE);
  if (m_hWnd) Invalidate(FALSE);
}
