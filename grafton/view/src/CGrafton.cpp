/*
 * Shows the selected layout of a score in a scrolling window and turns mouse, keys, menus and
 * notifications into selection, edits and redraws. Bind ties the view to one performance, whose
 * commands reach the auto-notation object in a prepare and a process phase; update 500 then has
 * the paginator lay out what changed. Painting places marked elements, searches the visible area
 * and draws what it finds, shifted by the scroll offset. Zoom and view mode meet in
 * m_nViewportExt, which OnPrepareDC applies to screen contexts. Pagination and drawing hold the
 * performance lock, since they share its display data.
 */
#include "grafton/CGrafton.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "grafton/ACDraw.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/CAutoNote.h"
#include "grafton/CCsvEditLayout.h"
#include "grafton/CMarginView.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CPaginate.h"
#include "grafton/CScoreBar.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPitch.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCGdiObj.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "sequencer/SCSequence.h"

// A percentage read by DurFunc and DurFuncInverse. It is static, so a preference loaded by one
// view changes the durations of the others too.
int CGrafton::s_nDurFuncGate = 95;
// The steps rise in order, because OnZoom moves by index. The negative last entry stands for
// fitting the page, and ZoomIndex matches it with a zoom of 0 or less. Index 4, a factor of 1.0,
// is the starting point for a zoom that is not in the table.
const double CGrafton::s_zoomValues[13] = {0.5, 0.6, 0.75, 0.9, 1.0, 1.1, 1.25, 1.4, 1.6, 2.0, 3.0, 5.0, -1.0};

IMPLEMENT_DYNCREATE(CGrafton, MCScrollView)

BEGIN_MESSAGE_MAP(CGrafton, MCScrollView)
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_WM_PARENTNOTIFY()
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_COMMAND_RANGE(42102, 42103, OnMakeSize)
ON_COMMAND(42121, OnNoteTie)
ON_COMMAND(42122, OnNoteSlur)
ON_COMMAND_RANGE(42123, 42124, OnNoteStem)
ON_COMMAND(42128, OnNoteEnharmonic)
ON_COMMAND_RANGE(42129, 42131, OnNoteGroupCommand)
ON_COMMAND(42132, OnNoteGlissando)
ON_COMMAND(42140, OnFrameSizeToFit)
ON_UPDATE_COMMAND_UI(42140, OnUpdateFrameSizeToFit)
ON_COMMAND_RANGE(42150, 42151, OnAccidentalPosition)
ON_COMMAND(42152, OnAccidentalParentheses)
ON_COMMAND_RANGE(42160, 42161, OnAccentPosition)
ON_COMMAND_RANGE(42170, 42173, OnTextStyle)
ON_COMMAND_RANGE(42174, 42176, OnTextAlignment)
ON_COMMAND_RANGE(42180, 42182, OnLyricStyle)
ON_COMMAND(42183, OnLyricAddVerse)
ON_COMMAND_RANGE(42190, 42193, OnMeasureSelect)
ON_COMMAND_RANGE(CGrafton::ID_PAGE_UP, CGrafton::ID_PAGE_DOWN, OnPageScroll)
ON_COMMAND_RANGE(CGrafton::ID_TRACK_VIEW, CGrafton::ID_PAGE_VIEW, OnViewMode)
ON_UPDATE_COMMAND_UI_RANGE(CGrafton::ID_TRACK_VIEW, CGrafton::ID_PAGE_VIEW, OnUpdateViewMode)
ON_COMMAND_RANGE(CGrafton::ID_ZOOM_IN, CGrafton::ID_ZOOM_OUT, OnZoom)
ON_CBN_SELCHANGE(IDC_SCOREBAR_ZOOM, OnBarZoom)
ON_CBN_SELCHANGE(IDC_SCOREBAR_VOICE, OnVoice)
ON_CBN_SELCHANGE(IDC_SCOREBAR_LAYOUT, OnSelectLayout)
ON_COMMAND(ID_SCOREBAR_LAYOUT_CREATE, OnAddLayout)
ON_UPDATE_COMMAND_UI(ID_SCOREBAR_LAYOUT_CREATE, OnUpdateAddLayout)
ON_COMMAND(ID_SCOREBAR_LAYOUT_EDIT, OnEditLayout)
ON_UPDATE_COMMAND_UI(ID_SCOREBAR_LAYOUT_EDIT, OnUpdateEditLayout)
ON_COMMAND(ID_SCOREBAR_LAYOUT_REMOVE, OnRemoveLayout)
ON_UPDATE_COMMAND_UI(ID_SCOREBAR_LAYOUT_REMOVE, OnUpdateRemoveLayout)
ON_COMMAND(CGrafton::ID_DISPLAY_GUIDELINES, OnXRayMode)
ON_UPDATE_COMMAND_UI(CGrafton::ID_DISPLAY_GUIDELINES, OnUpdateXRayMode)
// The Edit menu's and the context menus' editing commands.
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCut)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_COMMAND(ID_EDIT_PASTE_SPECIAL, OnEditPasteSpecial)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE_SPECIAL, OnUpdateEditPasteSpecial)
ON_COMMAND(CGrafton::ID_INSERT_OBJECT, OnInsertObject)
ON_UPDATE_COMMAND_UI(CGrafton::ID_INSERT_OBJECT, OnUpdateInsertObject)
ON_COMMAND(CGrafton::ID_EDIT_DELETE, OnEditDelete)
ON_UPDATE_COMMAND_UI(CGrafton::ID_EDIT_DELETE, OnUpdateEditDelete)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

namespace {

enum : int {
  kFlagFollow = 0x0001,
  kFlagHighlight = 0x0002,
  kFlagDrawNotes = 0x0100,
};
// Event ids as GetEventId returns them. Further down notes, rests and tuplets appear as the bare
// numbers 37, 51 and 66.
enum : int { kConductorId = 15, kFrameId = 25, kLyricBlockId = 31, kMeasureId = 32, kStaffId = 55 };
const char kSettings[] = "Settings";
// Device pixels that rounding may put an element's ink past its frame.
constexpr int kInkReachPixels = 2;

// Null both for no event and for an event whose data is of another class, so callers test the
// result before using it.
DCsvBase* DisplayOf(ECBase* event) { return event ? dynamic_cast<DCsvBase*>(event->GetData(2, 0)) : nullptr; }

// A client DC passed through the view's preparation.
struct PreparedDC {
  // The mapping is fixed at construction. m_nViewportExt must have its new value before one of
  // these is made, since a later change does not reach the context.
  explicit PreparedDC(CGrafton* view) : dc(view) { view->OnPrepareDC(&dc, nullptr); }
  CClientDC dc;
};

// The notation pane in pDC's device pixels. The window's DC has its origin
// at the pane's corner, right of the track-mode margin; the back buffer the
// paint draws into has it at 0,0, so the window's rectangle there would lie
// a margin's width to the right (and past the pane once the margin is as
// wide as the pane). A printer DC keeps the rectangle as it is.
// The context positions and frames are measured on: the layout's.
CDC* LayoutDC(CDC* dc) {
  // Without a layout context the caller's is used, and that may be null: PositionAllEvents passes
  // none.
  CDC* layout = MCLayoutMgr::GetLayoutDC();
  return layout ? layout : dc;
}

CRect PaneOn(CDC* pDC, const CRect& view) {
  if (pDC->IsPrinting()) return view;
  CRect pane(CPoint(0, 0), view.Size());
  // For a pane 800 wide beside a margin of 60, the window's context with its origin at 60 gives 60
  // to 860, while the back buffer with its origin at 0 gives 0 to 800.
  pane.OffsetRect(pDC->GetViewportOrg());
  return pane;
}

// The staff's pass of the drawing: the staff and the elements it holds.
// While recording in real time its measures are left where they are, as
// the measures' own pass is.
class ACPositionStaff : public ACPosition {
 public:
  explicit ACPositionStaff(int skipMeasures) : m_bSkipMeasures(skipMeasures) {}
  int DoAction(ECBase* event) override {
    if (m_bSkipMeasures && event && event->GetEventId() == kMeasureId) return 1;
    return ACPosition::DoAction(event);
  }

 private:
  int m_bSkipMeasures;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and binding.

CGrafton::CGrafton()
    : m_pAutoNote(std::make_unique<CAutoNote>()),
      m_pPaginate(std::make_unique<CPaginate>()),
      m_pMarginView(std::make_unique<CMarginView>()) {
  if (LoadIntPreference(kSettings, "FollowScore", 1)) m_wFlags |= kFlagFollow;
  if (LoadIntPreference(kSettings, "HighlightScore", 1)) m_wFlags |= kFlagHighlight;
  if (LoadIntPreference(kSettings, "DrawNotes", 1)) m_wFlags |= kFlagDrawNotes;
  m_nViewMode = LoadIntPreference(kSettings, "ViewMode", 1) ? 1 : 0;
  m_dZoom = LoadIntPreference(kSettings, "ViewZoom", 100) / 100.0;
  const CSize page = MCLayoutMgr::GetPageSize();
  SetPageScroll(page);
  SetLineScroll(CSize(page.cx / 10, page.cy / 20));
  m_pAutoNote->Attach(this);
  m_pPaginate->Attach(this);
}

CGrafton::~CGrafton() {
  ReleaseHighlighting();
  RevokeDropTarget();
  // The performance still holds the link, so the link is not deleted. With its view cleared,
  // _OnCommand answers by itself and touches nothing of this object.
  if (m_pLink) m_pLink->view = nullptr;
  // Only a view that was shown keeps its mode and zoom for the next one.
  if (m_bBound) {
    SaveIntPreference(kSettings, "ViewMode", m_nViewMode);
    // Adding 0.5 rounds to the nearest percent, so 1.25 is stored as 125. The fit zoom of -1.0
    // comes out negative and is stored as 100, which means it does not come back in the next view.
    int zoom = (int)(m_dZoom * 100 + 0.5);
    SaveIntPreference(kSettings, "ViewZoom", zoom < 0 ? 100 : zoom);
  }
  // OnDestroy has normally deleted the tool and cleared the pointer; this covers a view whose
  // window was never made, and deleting null does nothing.
  delete m_pCursor;
  m_pCursor = nullptr;
  if (m_pMarginView && m_pMarginView->m_hWnd) m_pMarginView->DestroyWindow();
}

MCOpusDoc* CGrafton::GetDocument() const {
  // A document handed over directly goes before the framework's own pointer.
  if (m_pOpusDoc) return m_pOpusDoc;
  return dynamic_cast<MCOpusDoc*>(m_pDocument);
}

void CGrafton::SetDocument(MCOpusDoc* document) {
  m_pOpusDoc = document;
  // A null document leaves the performance as it was.
  if (document) m_pPerformance = document->GetBaseEvent();
}

void CGrafton::SetBaseEvent(ECPerformance* performance) {
  // Binding happens once. A bound view ignores a later performance, and also a null one, because
  // its command handler is already registered and would otherwise be added again.
  if (m_bBound) return;
  if (!performance) {
    m_pPerformance = nullptr;
    m_pConductor = nullptr;
    m_pConductorStaff = nullptr;
    m_pConductorStaffData = nullptr;
    m_pLayoutMgr = nullptr;
    return;
  }
  Bind(performance);
}

void CGrafton::Bind(ECPerformance* performance) {
  m_bBound = 1;
  m_pPerformance = performance;
  m_pConductor = performance->GetConductor();
  m_pConductorStaff = m_pConductor ? m_pConductor->GetConductorStaff() : nullptr;
  m_pConductorStaffData =
      m_pConductorStaff ? dynamic_cast<DCsvConductorStaff*>(m_pConductorStaff->GetData(2, 1)) : nullptr;
  // Each step of this chain from the conductor to its staff's data may be missing. The manager is
  // then null and GetLayoutMgr looks for it again at each call.
  m_pLayoutMgr = m_pConductorStaffData ? m_pConductorStaffData->GetLayoutMgr() : nullptr;
  // The performance keeps its handlers for its whole life: the link outlives
  // the view and stops pointing at it when the view goes.
  static CTypedPtrList<CPtrList, void*>* links = new CTypedPtrList<CPtrList, void*>;
  m_pLink = new Link;
  m_pLink->view = this;
  links->AddTail(m_pLink);
  performance->AddCommandHandler(&CGrafton::_OnCommand, m_pLink);
  if (m_pWizardBar) m_pWizardBar->SetDocument(GetDocument());
  if (m_pMarginView) m_pMarginView->SetDocument(GetDocument());
  m_pAutoNote->SetBaseEvent(performance);
}

void CGrafton::InitView(MCOpusDoc* document) {
  if (!document) return;
  // The own pointer is set only when the framework supplied no document, so the two cannot name
  // different ones here.
  if (!m_pDocument) m_pOpusDoc = document;
  SetBaseEvent(document->GetBaseEvent());
  s_nDurFuncGate = LoadIntPreference("Settings\\Notation", "Duration", s_nDurFuncGate);
  // A missing percussion map is reported and the view carries on; it is already bound by now.
  if (!MCPitch::LoadPercussionMap()) {
    CString text;
    text.LoadString(13338);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  }
}

MCLayoutMgr* CGrafton::GetLayoutMgr() const {
  if (m_pLayoutMgr) return m_pLayoutMgr;
  ECConductor* conductor = GetConductor();
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  // The result is not stored, so a manager that appears after binding is found without binding
  // again.
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr() : nullptr;
}

MCLayout* CGrafton::GetSelectedLayout() const {
  MCLayoutMgr* mgr = GetLayoutMgr();
  return mgr ? mgr->GetSelectedLayout() : nullptr;
}

int CGrafton::GetSelectedLayoutIndex() const {
  MCLayoutMgr* mgr = GetLayoutMgr();
  // Index 0 is also the answer when there is no manager, so it does not prove that a layout
  // exists. Callers that need one test GetSelectedLayout.
  return mgr ? mgr->GetSelectedLayoutIndex() : 0;
}

void CGrafton::SetZoom(int percent) {
  // The percentage is held between 10 and 800, so this path cannot set the fit zoom. 125 gives a
  // factor of 1.25 and an extent of 120. The panes are not tiled again and the margin is not
  // scaled, as OnZoomSet does.
  m_dZoom = std::clamp(percent, 10, 800) / 100.0;
  m_nViewportExt = (int)(96.0 * m_dZoom + 0.5);
  if (m_pWizardBar && m_pWizardBar->m_hWnd) m_pWizardBar->SetZoom(m_dZoom);
  SetNeedsDraw(TRUE);
  if (m_hWnd) Invalidate(FALSE);
}

void CGrafton::UpdateViewSize() {
  MCLayout* layout = GetSelectedLayout();
  if (!layout) return;
  CSize size = layout->GetBackgroundSize();
  // The layout may measure downwards as negative, since y grows upwards on the page; the view size
  // has to be positive.
  SetViewSize(CSize(std::abs(size.cx), std::abs(size.cy)));
}

// ---------------------------------------------------------------------------
// Window, drawing.

BOOL CGrafton::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                      CCreateContext* context) {
  if (!MCScrollView::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  const CRect none(0, 0, 0, 0);
  struct Button {
    MCButton* button;
    const char* name;
    UINT id;
  } buttons[] = {{&m_btnPageUp, "PAGEUP", ID_PAGE_UP}, {&m_btnPageDown, "PAGEDOWN", ID_PAGE_DOWN}};
  for (const Button& b : buttons) {
    if (!b.button->Create(b.name, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, none, this, b.id)) continue;
    b.button->LoadBitmaps(b.name);
    b.button->SetTransparentColor(RGB(0, 0, 255));
    b.button->SetButtonMode(8);
  }
  m_pMarginView->Create(nullptr, "", WS_CHILD | (m_nViewMode == 0 ? WS_VISIBLE : 0), none, this, kMarginId);
  if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
  TileViews(FALSE);
  // Every score view takes drops of music data.
  RegisterDropTarget();
  return TRUE;
}

void CGrafton::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) {
  MCScrollView::OnPrepareDC(pDC, pInfo);
  if (pDC->IsPrinting()) {
    pDC->SetMapMode(MM_TWIPS);
  } else {
    // Windows ignores extents in the fixed mapping modes, so MM_ANISOTROPIC is set before them.
    // 1440 logical units become m_nViewportExt pixels: 96 at a zoom of 1.0 and 120 at 1.25. The
    // negative vertical extent makes y grow upwards, as MM_TWIPS does for the printer, so both
    // kinds of context share the same coordinates.
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowExt(1440, 1440);
    pDC->SetViewportExt(m_nViewportExt, -m_nViewportExt);
  }
  pDC->SetBkMode(TRANSPARENT);
}

void CGrafton::OnInitialUpdate() {
  m_dZoom = LoadIntPreference(kSettings, "ViewZoom", 100) / 100.0;
  m_nViewportExt = ZoomViewportExt();
  if (m_pWizardBar && m_pWizardBar->m_hWnd) {
    m_pWizardBar->SetDocument(GetDocument());
    m_pWizardBar->SetRefill(1);
    m_pWizardBar->SetViewMode(m_nViewMode, 0);
    m_pWizardBar->SetZoom(m_dZoom > 0 ? m_dZoom : -1.0);
    m_pWizardBar->FillTracks();
    m_pWizardBar->FillLayouts();
    m_pWizardBar->SetRefill(0);
    m_pWizardBar->UpdateData(FALSE);
  }
  if (m_hWnd) {
    PreparedDC prepared(this);
    CDC* dc = &prepared.dc;
    MCLayoutMgr::SetPixelsPerInch(dc->GetDeviceCaps(LOGPIXELSX));
    MCLayoutMgr::OnInitialUpdate();
    CDC* layoutDC = MCLayoutMgr::UseLayoutDC();
    MCMusicFont* music = MCMusicFont::GetMusicFont();
    music->SetExtentDirty(1, 4);
    // Each selection is ended by its deselection: that puts the normal size
    // back and releases the font's lock, which another thread (the zoom
    // worker) takes to measure.
    for (BYTE size : {(BYTE)0, (BYTE)2, (BYTE)1}) {
      music->SelectFont(layoutDC, size);
      music->DeselectFont(layoutDC);
    }
    music->UpdateFontMetrics(layoutDC);
    const COLORREF colours[3] = {::GetSysColor(COLOR_WINDOWTEXT), SCSelection::s_color, ::GetSysColor(COLOR_GRAYTEXT)};
    for (COLORREF c : colours) {
      MCGdiObj::GetGdiObj().GetPen(PS_SOLID, 1, c);
      MCGdiObj::GetGdiObj().GetPen(PS_DOT, 1, c);
      MCGdiObj::GetGdiObj().GetSolidBrush(c);
    }
    MCEngraverSettings::GetEngraverSettings().LoadPreferences();
    m_pAutoNote->ProcessFileLoad();
    m_pAutoNote->SetWindowVisible(1);
    // The paginator works on the auto-notation's own info and dirty rectangle, so it needs them
    // before its first Prepare below.
    m_pPaginate->SetNotateInfo(&m_pAutoNote->GetNotateInfo(), &m_pAutoNote->GetDirtyRect());
    if (MCLayoutMgr* mgr = GetLayoutMgr()) {
      // A document without layouts gets the default page and track layouts
      // from the paginator's first preparation.
      MCLayout* prepared = nullptr;
      int preparedIndex = -1;
      if (!mgr->GetSelectedLayout()) {
        m_pPaginate->SetCurrentLayout(nullptr, 0);
        m_pPaginate->Prepare(dc);
        prepared = mgr->GetSelectedLayout();
        preparedIndex = mgr->GetSelectedLayoutIndex();
      }
      const int selected = m_nViewMode ? mgr->SelectLayout(mgr->GetCurrentLayoutIndex())
                                       : mgr->SelectTrackLayout(mgr->GetCurrentTrackLayoutIndex());
      m_pPaginate->SetCurrentLayout(mgr->GetSelectedLayout(), mgr->GetSelectedLayoutIndex());
      // The measure numbers the layout asks for, from the first pagination on
      // (a layout's edit sets them again).
      if (MCLayout* layout = mgr->GetSelectedLayout()) {
        // 0 turns the numbers off, and 1 or 2 gives their position. Both values are static and so
        // hold for the other views as well.
        DCsvConductorMeasure::s_nMeasureNum = !layout->GetDisplayMeasureNum() ? 0 : layout->GetMeasureNumPos() ? 2 : 1;
        DCsvConductorMeasure::s_nMeasureNumOpt = layout->GetFirstSystemOnly() ? 0 : layout->GetMeasureCount();
      }
      // Held to the end of this block, so that preparing and paginating see the same score.
      ECPerformanceLock lock(m_pPerformance);
      // The default layouts were prepared just now: when the selection kept
      // the same one, preparing it again would measure every frame twice.
      if (selected || !prepared || prepared != mgr->GetSelectedLayout() ||
          preparedIndex != mgr->GetSelectedLayoutIndex())
        m_pPaginate->Prepare(dc);
      // A score opened is laid out as it was saved.
      m_pPaginate->SetKeepStoredWidths(1);
      m_pPaginate->BeginPaginate(1);
      // Cleared at once, since later paginations through Repaginate must be free to space the
      // measures anew.
      m_pPaginate->SetKeepStoredWidths(0);
    }
    // The zoom that fits the page needs the layout in place.
    m_nViewportExt = ZoomViewportExt();
    if (m_pMarginView->m_hWnd) {
      m_pMarginView->SetViewMode(m_nViewMode);
      m_pMarginView->SetViewportExtent(m_nViewportExt);
      m_pMarginView->SetWindowExtent(1440);
      m_pMarginView->SetRebuildPending(1);
      m_pMarginView->Rebuild();
      // 5 is the narrowest the pane can be dragged, and a pane left there is not widened.
      // Otherwise it is fitted to the prolog: 1200 logical units at an extent of 96 are 80 pixels,
      // which is then held between 5 and 400.
      if (m_rectMargin.right != 5) {
        CSize prolog(m_pMarginView->GetPrologWidth(), 0);
        LPtoDP(dc, &prolog);
        if (prolog.cx > 0) m_rectMargin.right = m_rectMargin.left + std::clamp((int)std::abs(prolog.cx), 5, 400);
      }
    }
  }
  UpdateResolution();
  UpdateMusicCursor();
  MCScrollView::OnInitialUpdate();
  TileViews(TRUE);
}

void CGrafton::OnPreDraw(CDC* pDC) {
  CRect r = m_rectDraw;
  // Converted while the view's mapping still applies; after MM_TEXT is set the same call would not
  // scale. With y upwards the result may be upside down, hence the normalising before the fill.
  VPtoDP(pDC, &r);
  const int saved = pDC->SaveDC();
  pDC->SetMapMode(MM_TEXT);
  pDC->SetWindowOrg(0, 0);
  pDC->SetViewportOrg(0, 0);
  r.NormalizeRect();
  pDC->FillSolidRect(&r, ::GetSysColor(m_nViewMode ? COLOR_BACKGROUND : COLOR_WINDOW));
  // Also puts back the background colour, which FillSolidRect changes.
  pDC->RestoreDC(saved);
}

void CGrafton::OnDraw(CDC* pDC) {
  ECConductor* conductor = GetConductor();
  MCLayout* layout = GetSelectedLayout();
  if (!m_pPerformance || !conductor || !layout) return;
  // Drawing reads display data that changes only under this lock.
  ECPerformanceLock lock(m_pPerformance);
  // Both rectangles are taken to virtual coordinates and normalised before they are intersected,
  // because IntersectRect finds nothing in a rectangle whose top is greater than its bottom. The
  // result then goes to logical coordinates, where the scroll offset is already taken off.
  CRect area = m_rectDraw;
  area.NormalizeRect();
  CRect visible = PaneOn(pDC, m_rectView);
  DPtoVP(pDC, &visible);
  visible.NormalizeRect();
  area.IntersectRect(&area, &visible);
  VPtoLP(&area);
  area.NormalizeRect();
  const BYTE index = (BYTE)GetSelectedLayoutIndex();
  // Elements keep their positions in the layout, so subtracting the scroll offset puts them where
  // the logical coordinates expect them.
  CPoint origin(-m_ptOffset.x, -m_ptOffset.y);
  if (pDC->IsPrinting() || m_nViewMode) {
    // Whole device pixels, as the notation is snapped.
    CPoint snapped = origin;
    LPtoDP(pDC, &snapped, 1);
    DPtoLP(pDC, &snapped, 1);
    // Normalising put the smaller y in top. The clip wants the upper edge there, and with y
    // growing upwards that is the larger value, so the two are exchanged.
    CRect clip(area.left, area.bottom, area.right, area.top);
    layout->OnDraw(pDC, &clip, snapped);
  }
  CNotateInfo& info = m_pAutoNote->GetNotateInfo();
  // While notation or pagination is under way the positions are not settled, so only the layout
  // behind them is drawn.
  if (info.IsPaginating() || info.IsAutoNotating()) return;
  // A print placed everything before its first page; an edit since (a
  // preview stays open) places again what it changed.
  if (!pDC->IsPrinting() || !m_bPrintPlaced) PositionVisibleEvents(pDC);
  // Ink may reach past an element's frame: a glyph's overhang past its
  // advance and a text's box (growing with the zoom), and rounding to whole
  // device pixels. The search reaches that far around the area; what is
  // drawn stays clipped to it.
  CRect reach = area;
  if (!pDC->IsPrinting()) {
    // At an extent of 96 a pixel is 15 logical units, so two pixels add 30 on each side, besides
    // half the notehead height.
    CSize pixels(kInkReachPixels, kInkReachPixels);
    pDC->DPtoLP(&pixels);
    const int space = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
    reach.InflateRect(std::abs((int)pixels.cx) + space, std::abs((int)pixels.cy) + space);
  }
  ACInRect find;
  find.SetRect(&reach);
  find.SetLayout(layout, index);
  find.SetOrigin(origin);
  find.m_pDC = pDC;
  find.m_pConductor = conductor;
  find.Apply(m_pPerformance);
  CTypedPtrList<MCEventList, ECBase*>& list = find.GetEvents();
  // A selected frame among overlapping frames is drawn last, on top.
  MCOpusDoc* doc = GetDocument();
  if (doc && doc->GetSelection().GetCount() == 1) {
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      POSITION here = pos;
      ECBase* e = list.GetNext(pos);
      // Frames are looked for only at the head of the list; the first event of another kind ends
      // the search. Removing the entry is possible here because pos has already moved on and the
      // loop stops right after.
      if (e->GetEventId() != kFrameId) break;
      DCsvBase* data = DisplayOf(e);
      if (data && data->IsSelected()) {
        list.RemoveAt(here);
        list.AddTail(e);
        break;
      }
    }
  }
  CRect clip(area.left, area.bottom, area.right, area.top);
  ACDraw draw;
  draw.SetDC(pDC);
  draw.SetOrigin(origin.x, origin.y);
  draw.SetClipRect(&clip);
  draw.SetConductor(conductor);
  draw.SetLayoutID(index);
  draw.Apply(&list, 1);
  // Staves are children of the conductor alone: its own list gives them in
  // the order a walk of the whole score would, without meeting every event.
  CTypedPtrList<MCEventList, ECBase*> staves;
  CTypedPtrList<MCEventList, ECBase*>* tracks = conductor->GetChildren();
  for (POSITION pos = tracks ? tracks->GetHeadPosition() : nullptr; pos;) {
    ECBase* track = tracks->GetNext(pos);
    if (track->GetEventId() == kStaffId) staves.AddTail(track);
  }
  // The elements on the staves were drawn from the search above. Depth 0 keeps this pass to the
  // staves themselves, so nothing on them is drawn a second time.
  draw.SetDepth(0);
  draw.Apply(&staves, 1);
}

void CGrafton::PositionAllEvents() {
  if (!m_pPerformance) return;
  ECPerformanceLock lock(m_pPerformance);
  // The pass places and measures only what is marked for it: a score the
  // last placing left unmarked (as an open or an edit's pagination leaves
  // it) is asked once, not walked as the pass walks it.
  if (!AnythingToPlace()) return;
  MCTime start = MCTime::TimeZero(), end = MCTime::TimeMax();
  // No context is given here, so the measuring relies on the layout context.
  PositionEventsBetween(nullptr, start, end);
}

bool CGrafton::AnythingToPlace() {
  // What PositionEventsBetween reaches lies below the performance, apart
  // from the performance and the conductor themselves. It places what is
  // marked to be placed; a frame or lyric block is measured too.
  CTypedPtrList<MCEventList, ECBase*>* children = m_pPerformance->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    // The conductor's own mark is left out, since PositionEventsBetween does not place the
    // conductor and the mark could otherwise ask for the long walk each time. Its children are
    // still searched below.
    DCsvBase* data = id == kConductorId ? nullptr : DisplayOf(child);
    if (data && (data->PositionDirty() || ((id == kFrameId || id == kLyricBlockId) && data->FrameDirty()))) return true;
    if (AnyMarkedToPlace(child)) return true;
  }
  return false;
}

void CGrafton::PositionVisibleEvents(CDC* pDC) {
  MCLayout* layout = GetSelectedLayout();
  ECConductor* conductor = GetConductor();
  if (!layout || !conductor) return;
  CRect visible = PaneOn(pDC, m_rectView);
  DPtoLP(pDC, &visible);
  visible.NormalizeRect();
  // Adding the scroll offset turns logical coordinates into layout ones: a left edge at 0 in a
  // view scrolled by 3000 is asked for as 3000. The time range found there limits the placing to
  // what the pane shows.
  visible.OffsetRect(m_ptOffset);
  MCTime start, end;
  layout->GetTimeRange(visible, start, end, conductor->GetConductorStaff());
  PositionEventsBetween(pDC, start, end);
}

// Works through the staves from the highest number down to 0. For each, the measures in the time
// range are placed first and then the staff with its elements. Frames and lyric blocks hang
// directly below the performance, where the staff passes do not reach them, so they follow at the
// end and are taken whatever their time.
void CGrafton::PositionEventsBetween(CDC* pDC, MCTime& start, MCTime& end) {
  MCLayout* layout = GetSelectedLayout();
  ECConductor* conductor = GetConductor();
  ECConductorStaff* cs = conductor ? conductor->GetConductorStaff() : nullptr;
  if (!layout || !cs) return;
  const BYTE index = (BYTE)GetSelectedLayoutIndex();
  const int recording = m_pAutoNote->GetNotateInfo().IsRealTimeRecording();
  CDC* layoutDC = LayoutDC(pDC);
  for (int staff = cs->GetMaxStaffNumber(); staff >= 0; --staff) {
    if (!recording) {
      CTypedPtrList<MCEventList, ECBase*> measures;
      cs->GetMeasures(staff, start, end, measures);
      ACPosition position;
      position.SetView(this);
      position.SetDC(layoutDC);
      position.SetLayoutID(index);
      position.SetStaffParent(conductor);
      position.Apply(&measures, 1);
      position.DoLast();
    }
    if (ECBase* s = cs->GetStaff(staff, 0)) {
      ACPositionStaff position(recording);
      position.SetView(this);
      position.SetDC(layoutDC);
      position.SetLayoutID(index);
      position.SetStaffParent(conductor);
      position.SetDepth(1);
      position.SetTimeRange(start, end, 0);
      position.Apply(s);
      position.DoLast();
    }
  }
  CTypedPtrList<MCEventList, ECBase*>* children = m_pPerformance->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    const int id = child->GetEventId();
    if (id != kFrameId && id != kLyricBlockId) continue;
    DCsvBase* data = DisplayOf(child);
    if (!data) continue;
    if (data->PositionDirty()) {
      const int placed = data->Position(nullptr, nullptr, nullptr, nullptr, index);
      // A result of 1 means a new position, which is rounded to a whole device pixel: at 15 units
      // to a pixel, 100 becomes 7 pixels and comes back as 105. Other nonzero results keep the
      // position as it is. After 0 the mark stays set and the element is tried again next time.
      if (placed == 1) {
        CPoint p = data->GetPosition(index, 0, 0, 0);
        LPtoDP(layoutDC, &p, 1);
        DPtoLP(layoutDC, &p, 1);
        data->SetPosition(p, 0, 0);
      }
      if (placed) data->SetPositionDirty(0);
    }
    if (data->FrameDirty()) data->UpdateFrame(layoutDC, index);
  }
}

void CGrafton::OnPostPaint(CPaintDC* pDC) {
  MCScrollView::OnPostPaint(pDC);
  // Redrawn at once and not with a later paint message, so that the margin does not lag behind the
  // staves it belongs to.
  if (m_nViewMode == 0 && m_pMarginView->m_hWnd)
    m_pMarginView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // Comes last, so the tool's feedback lies on top of the finished picture.
  if (m_pCursor) m_pCursor->DrawFeedback(pDC);
}

void CGrafton::PerformScroll(CPaintDC* pDC) {
  MCScrollView::PerformScroll(pDC);
  if (m_nViewMode != 0 || !m_pMarginView->m_hWnd) return;
  // The time lookup below runs only when the margin answers the new offset with a nonzero result.
  if (!m_pMarginView->SetScrollOffset(m_ptOffset.x, m_ptOffset.y)) return;
  MCLayout* layout = GetSelectedLayout();
  ECConductor* conductor = GetConductor();
  if (!layout || !conductor) return;
  CRect visible = m_rectView;
  DPtoLP(pDC, &visible);
  visible.NormalizeRect();
  visible.OffsetRect(m_ptOffset);
  MCTime start, end;
  layout->GetTimeRange(visible, start, end, conductor->GetConductorStaff());
  // The margin shows the state of the score at the time at the pane's left edge, so it follows
  // horizontal scrolling as well.
  m_pMarginView->UpdateAtTime(conductor, start);
}

void CGrafton::UpdateCursor() {
  if (!m_bCursorInView) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  // Quick scrolling goes before the tool: its pointer shows even while a tool with a cursor of its
  // own is set.
  if (m_bQuickScrollArmed || m_bQuickScrolling) {
    MCScrollView::UpdateCursor();
    return;
  }
  if (m_pCursor) {
    if (HCURSOR c = m_pCursor->GetCursor()) {
      ::SetCursor(c);
      return;
    }
  }
  MCScrollView::UpdateCursor();
}

// ---------------------------------------------------------------------------
// Pane tiling and page buttons.

void CGrafton::CalcRects(CRect& client) {
  if (m_nViewMode == 0) {
    // Only the margin's width survives a new layout of the panes. With a client from 0 to 900 and
    // a width of 80 the margin takes 0 to 80. The caller's rectangle then starts at 80, so the
    // base class must be called after this.
    const int w = m_rectMargin.Width();
    m_rectMargin = client;
    m_rectMargin.right = client.left + w;
    client.left = m_rectMargin.right;
  }
  MCScrollView::CalcRects(client);
  if (m_nViewMode) {
    // The page buttons are squares cut from the lower end of the scroll bar. With a bar 17 wide
    // ending at 600, page down takes 583 to 600, page up 566 to 583, and the bar itself now ends
    // at 566.
    CRect& bar = m_wndVertBar.m_rect;
    const int w = bar.Width(), b = bar.bottom;
    m_rectPageDown.SetRect(bar.left, b - w, bar.right, b);
    m_rectPageUp.SetRect(bar.left, b - 2 * w, bar.right, b - w);
    bar.bottom = b - 2 * w;
  }
}

void CGrafton::TileViews(BOOL redraw) {
  if (!m_bCreated || !m_hWnd) return;
  MCScrollView::TileViews(redraw);
  HDWP dwp = ::BeginDeferWindowPos(3);
  auto place = [&](CWnd& wnd, const CRect& r, bool show) {
    // DeferWindowPos returns null when it fails, and the batch is then lost. The remaining windows
    // are skipped and EndDeferWindowPos is not called.
    if (!wnd.m_hWnd || !dwp) return;
    dwp = ::DeferWindowPos(dwp, wnd.m_hWnd, nullptr, r.left, r.top, std::max(0, (int)r.Width()),
                           std::max(0, (int)r.Height()),
                           SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  };
  place(*m_pMarginView, m_rectMargin, m_nViewMode == 0);
  place(m_btnPageUp, m_rectPageUp, m_nViewMode != 0);
  place(m_btnPageDown, m_rectPageDown, m_nViewMode != 0);
  if (dwp) ::EndDeferWindowPos(dwp);
  if (redraw) {
    Invalidate(FALSE);
    // A hidden view is painted whole when it is shown; painting what is left
    // of an earlier update region now draws what nobody sees.
    if (IsWindowVisible()) UpdateWindow();
    if (m_nViewMode == 0 && m_pMarginView->m_hWnd) m_pMarginView->RedrawWindow();
  }
}

void CGrafton::OnSize(UINT type, int cx, int cy) {
  MCScrollView::OnSize(type, cx, cy);
  TileViews(FALSE);
}

void CGrafton::OnPageScroll(UINT id) {
  if (id == ID_PAGE_UP)
    OnVScroll(SB_PAGEUP, 0, nullptr);
  else if (id == ID_PAGE_DOWN)
    OnVScroll(SB_PAGEDOWN, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Mouse, keys, timers and menus.

void CGrafton::OnLButtonDown(UINT flags, CPoint pt) { MCScrollView::OnLButtonDown(flags, pt); }

void CGrafton::OnMouseDragBegin(UINT flags, CPoint& pt) {
  // A tool that takes the press gets the moves through OnMouseMove and no
  // release; one that declines gets the rubber band's drag and release.
  if (m_pCursor && m_pCursor->OnMouseDown(flags, &pt)) return;
  MCScrollView::OnMouseDragBegin(flags, pt);
}

void CGrafton::OnMouseDragContinue(UINT flags, CPoint& pt) {
  // A tool that returns nonzero has moved the band itself, as CGlissandoCursor does. Otherwise the
  // view moves it here.
  if (m_pCursor && m_pCursor->OnMouseDrag(flags, &pt)) return;
  UpdateDragRect(pt, TRUE);
}

void CGrafton::OnMouseDragEnd(UINT flags, CPoint& pt) {
  if (m_pCursor && m_pCursor->OnMouseUp(flags, &pt)) return;
  MCScrollView::OnMouseDragEnd(flags, pt);
}

void CGrafton::OnMouseMove(UINT flags, CPoint pt) {
  // During a drag the tool hears of the moves through OnMouseDragContinue, so it must not also get
  // them as plain moves below.
  if (IsQuickScrolling() || IsDragging()) {
    MCScrollView::OnMouseMove(flags, pt);
    return;
  }
  if (m_wFlags & kFlagSizingMargin) {
    // The margin pane is 5 to 400 pixels wide; the panes move only when the
    // width changes.
    const int width = std::clamp((int)pt.x, 5, 400);
    // The width is compared with the right edge, which is the same thing because the pane starts
    // at 0.
    if (width != m_rectMargin.right) {
      m_rectMargin.right = width;
      TileViews(TRUE);
      UpdateScrollBars();
    }
    return;
  }
  if (m_pCursor) m_pCursor->OnMouseMove(&pt);
  MCScrollView::OnMouseMove(flags, pt);
}

void CGrafton::OnLButtonUp(UINT flags, CPoint pt) {
  if (m_wFlags & kFlagSizingMargin) {
    m_wFlags &= ~kFlagSizingMargin;
    // The capture is released only if this window still holds it, since another window may have
    // taken it during the drag.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    return;
  }
  MCScrollView::OnLButtonUp(flags, pt);
}

// Goes straight to Windows, so neither the tool nor the base class sees the press and the
// selection stays for the context menu.
void CGrafton::OnRButtonDown(UINT, CPoint) { Default(); }

void CGrafton::OnParentNotify(UINT message, LPARAM lParam) {
  // The margin is a child window and takes its own presses; the view learns of them here, with the
  // point in its own client coordinates. The capture then brings the moves and the release to the
  // view, where OnMouseMove sizes the pane and OnLButtonUp ends it.
  if (LOWORD(message) == WM_LBUTTONDOWN && m_pMarginView && m_pMarginView->m_hWnd) {
    CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (m_pMarginView->IsOnSizer(point)) {
      m_wFlags |= kFlagSizingMargin;
      SetCapture();
    }
  }
  Default();
}

void CGrafton::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN, so one range covers them.
  // A negative key state means the key is down now.
  if (key >= VK_LEFT && key <= VK_DOWN && ::GetAsyncKeyState(VK_CONTROL) < 0) {
    OnArrowKey(key);
    return;
  }
  if (key == VK_DELETE) {
    OnEditDelete();
    return;
  }
  MCScrollView::OnKeyDown(key, repeat, flags);
}

void CGrafton::OnTimer(UINT_PTR id) {
  // The view's own timers are not used up here: they still go to the tool, which can stop them,
  // and then to the base class.
  if (id == kHighlightTimer)
    OnHighlightTimer();
  else if (id == kFollowTimer)
    FollowScore();
  if (m_pCursor && m_pCursor->OnTimer((UINT)id)) return;
  MCScrollView::OnTimer(id);
}

int CGrafton::IsSingleSelect() {
  MCOpusDoc* document = GetDocument();
  if (!document) return 0;
  auto& selection = document->GetSelection();
  if (selection.GetCount() != 1) return 0;
  ECBase* only = selection.GetHead();
  // Despite the name, a single selected event counts only if it is a frame; one selected note
  // gives 0.
  return only && only->GetEventId() == kFrameId ? 1 : 0;
}

void CGrafton::OnLButtonDblClk(UINT, CPoint) {
  MCOpusDoc* document = GetDocument();
  if (!document) return;
  // A frame holds a picture without verbs: a double click opens nothing and
  // no program is ever started from the document's data.
  if (IsSingleSelect()) return;
  auto& selection = document->GetSelection();
  if (selection.IsEmpty()) return;
  if (selection.GetEventType() == kMeasureId) OnMeasureSelect(42193);
  if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->SendMessage(WM_COMMAND, 38611, 0);
}

UINT CGrafton::ContextMenuFor(int eventId) {
  // Maps the selection's event type to a menu resource. Types without an entry share 14000, while
  // -1 gives 0, on which OnContextMenu shows no menu and leaves the message to Windows.
  switch (eventId) {
    case -1: return 0;
    case 2:
    case 7:
    case 21:
    case 26:
    case 36:
    case 40:
    case 43:
    case 50:
    case 51:
    case 62:
    case 64:
    case 65:
    case 66:
    case 67: return 14001;
    case 37: return 14002;
    case kFrameId: return 14003;
    case 1: return 14004;
    case 0: return 14005;
    case 59: return 14006;
    case 30: return 14007;
    case kMeasureId: return 14008;
    default: return 14000;
  }
}

void CGrafton::OnContextMenu(CWnd*, CPoint point) {
  MCOpusDoc* document = GetDocument();
  const UINT id = document ? ContextMenuFor(document->GetSelection().GetEventType()) : 0;
  if (!id) {
    Default();
    return;
  }
  CMenu menu;
  if (!menu.LoadMenu(id)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  SendMessage(WM_INITMENUPOPUP, (WPARAM)popup->m_hMenu, 0);
  // The frame routes the items' update and commands back to this view.
  CWnd* owner = GetTopLevelFrame();
  if (!owner) owner = this;
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, owner);
  // The popup is a part of this menu and is destroyed with it, so it is not destroyed separately.
  menu.DestroyMenu();
}

void CGrafton::SetMusicCursor(CMusicCursor* tool) {
  // The view owns its tool. Setting the current one again must do nothing, or it would be deleted
  // while still in use.
  if (tool == m_pCursor) return;
  if (m_pCursor) {
    m_pCursor->Hide();
    delete m_pCursor;
  }
  m_pCursor = tool;
}

void CGrafton::OnDestroy() {
  if (m_pCursor) {
    // The tool is hidden and deleted while the window still exists, as it works on that window.
    // The cleared pointer keeps the destructor from deleting it twice.
    m_pCursor->Hide();
    delete m_pCursor;
    m_pCursor = nullptr;
  }
  MCScrollView::OnDestroy();
}

// ---------------------------------------------------------------------------
// Commands and updates.

int CGrafton::_OnCommand(ECBase*, int phase, void* commands, void* user) {
  auto* link = static_cast<Link*>(user);
  CGrafton* view = link ? link->view : nullptr;
  auto* list = static_cast<MCCommandList*>(commands);
  // The view is gone but the performance still calls: both phases get 1, the answer a view gives
  // when it has nothing to do.
  if (!view) return phase == 0 || phase == 1 ? 1 : -1;
  if (phase == 0) return view->OnPrepareCommands(list);
  if (phase == 1) return view->OnProcessCommands(list);
  return -1;
}

int CGrafton::OnPrepareCommands(MCCommandList* commands) {
  // Coming commands may move elements, so the placing done for a print no longer counts and OnDraw
  // places again.
  m_bPrintPlaced = false;
  m_pAutoNote->SetWindowVisible(m_hWnd && IsWindowVisible() ? 1 : 0);
  if (!commands) return 1;
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    // The first group redraws the margin's contents, and the layout list in the bar only when the
    // edit changes that list. 11 and 42 always refill the bar. The two copy commands only get
    // extra data attached and never reach the auto-notation. The rest concern the auto-notation
    // alone.
    switch (command->GetCommandId()) {
      case 1:
      case 4:
      case 6:
      case 18:
      case 21:
      case 32:
      case 37:
      case 39:
      case 3004:
        SetUpdateMargin(1);
        if (auto* edit = dynamic_cast<CCsvEditLayout*>(command); edit && edit->ChangesLayoutList()) {
          // Kept in the view as well as in the bar, because update 500 refills the bar if either
          // one asks for it.
          m_bRefillBar = 1;
          if (m_pWizardBar) m_pWizardBar->SetRefill(1);
        }
        m_pAutoNote->OnPrepareCommands(commands, command);
        break;
      case 11:
      case 42:
        SetUpdateMargin(1);
        m_bRefillBar = 1;
        if (m_pWizardBar) m_pWizardBar->SetRefill(1);
        m_pAutoNote->OnPrepareCommands(commands, command);
        break;
      case 16:
      case 19: AddCopyInfo(command); break;
      default: m_pAutoNote->OnPrepareCommands(commands, command); break;
    }
  }
  return 1;
}

int CGrafton::OnProcessCommands(MCCommandList* commands) {
  const int result = m_pAutoNote->OnProcessCommands(commands);
  // Runs after the auto-notation has handled the batch and does not affect the result passed back.
  ForgetRemovedHighlights();
  return result;
}

void CGrafton::AddCopyInfo(CCBase* command) {
  auto* copy = dynamic_cast<CCCopy*>(command);
  if (!copy) return;
  MCEventList& events = copy->GetEvents();
  const int kind = copy->GetDataInfo().GetEventType();
  if (kind == kFrameId) {
    if (!m_hWnd) return;
    PreparedDC prepared(this);
    const BYTE index = (BYTE)GetSelectedLayoutIndex();
    CRect bounds(0, 0, 0, 0);
    for (POSITION pos = events.GetHeadPosition(); pos;) {
      auto* e = static_cast<ECBase*>(events.GetNext(pos));
      DCsvBase* data = e && e->GetEventId() == kFrameId ? DisplayOf(e) : nullptr;
      if (!data) continue;
      data->SetFrameDirty(1);
      CRect r;
      data->GetFrame(index, &r, 0, 0, 0);
      VPtoDP(&prepared.dc, &r);
      r.NormalizeRect();
      if (bounds.IsRectEmpty())
        bounds = r;
      else
        bounds.UnionRect(&bounds, &r);
    }
    CPoint mouse(0, 0);
    if (::GetCursorPos(&mouse)) {
      ScreenToClient(&mouse);
      // The mouse is stored relative to the corner of the rectangle around the copied frames, so
      // it may be negative when the pointer is above or to the left of them.
      mouse.Offset(-bounds.left, -bounds.top);
    } else {
      mouse = CPoint(0, 0);
    }
    // Width, height and mouse offset, each as four bytes with the lowest first. Frames covering
    // 200 by 80 pixels from 100, 50 with the mouse at 130, 60 give 200, 80, 30 and 10, and the
    // first number is written as C8 00 00 00. Shifting the unsigned value keeps negative offsets
    // well defined.
    int32_t info[4] = {(int32_t)bounds.Width(), (int32_t)bounds.Height(), (int32_t)mouse.x, (int32_t)mouse.y};
    BYTE bytes[16];
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = (BYTE)(((uint32_t)info[i] >> (8 * b)) & 0xFF);
    copy->CopyInfo(2, bytes, 16);
  } else if (kind == 66) {
    auto* tuplet = events.IsEmpty() ? nullptr : dynamic_cast<ECTuplet*>(static_cast<ECBase*>(events.GetHead()));
    if (!tuplet) return;
    // Three 32-bit little-endian ints: irregular, normal, units.
    const uint32_t values[3] = {tuplet->GetIrregular(), tuplet->GetNormal(), tuplet->GetUnits()};
    BYTE bytes[12];
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = (BYTE)((values[i] >> (8 * b)) & 0xFF);
    copy->CopyInfo(2, bytes, 12);
  }
}

void CGrafton::Repaginate(CDC* dc, int all) {
  MCLayoutMgr* mgr = GetLayoutMgr();
  if (!mgr || !m_pPerformance) return;
  // Layout, notation info and the request for the whole score are set before Prepare, which works
  // from them. Nothing is drawn here: callers mark the view for drawing themselves.
  m_pPaginate->SetCurrentLayout(mgr->GetSelectedLayout(), mgr->GetSelectedLayoutIndex());
  m_pPaginate->SetNotateInfo(&m_pAutoNote->GetNotateInfo(), &m_pAutoNote->GetDirtyRect());
  if (all) m_pPaginate->SetRepaginateAll(1);
  ECPerformanceLock lock(m_pPerformance);
  m_pPaginate->Prepare(dc);
  m_pPaginate->BeginPaginate(1);
}

void CGrafton::ReadPreferences() {
  m_pAutoNote->UpdatePreferences();
  DCsvStaff::s_staffColor =
      (COLORREF)LoadIntPreference("\\PlugIns\\Views\\Music Score", "StaffColor", (int)::GetSysColor(COLOR_BTNSHADOW));
  // Only the follow and draw-notes bits are read again. The highlight bit and a margin drag in
  // progress must survive, so the other bits are carried over.
  m_wFlags = (WORD)((m_wFlags & ~(kFlagFollow | kFlagDrawNotes)) |
                    (LoadIntPreference(kSettings, "FollowScore", 1) ? kFlagFollow : 0) |
                    (LoadIntPreference(kSettings, "DrawNotes", 1) ? kFlagDrawNotes : 0));
  s_nDurFuncGate = LoadIntPreference("Settings\\Notation", "Duration", s_nDurFuncGate);
}

void CGrafton::OnUpdate(CView*, LPARAM hint, CObject* object) {
  // The document hands its state through the framework's object pointer.
  auto* state = reinterpret_cast<SCBase*>(object);
  CNotateInfo& info = m_pAutoNote->GetNotateInfo();
  const bool visible = m_hWnd && IsWindowVisible();
  // Comes before the switch, so playback sees each hint, including those the switch below leaves
  // out.
  OnPlaybackUpdate((int)hint, state);
  switch ((int)hint) {
    case 500: {
      // A hidden view drops the pending notation instead of laying out a score that nobody sees.
      if (!visible) {
        info.Reset();
        break;
      }
      // With note drawing off, nothing is laid out while recording runs; update 3300 lays out the
      // whole score afterwards.
      if (info.IsRealTimeRecording() && !(m_wFlags & kFlagDrawNotes)) break;
      SendMessage(WM_SETREDRAW, 1, 0);
      SetNeedsDraw(TRUE);
      {
        PreparedDC prepared(this);
        if (GetLayoutMgr()) {
          // The auto-notation has to finish its work before the paginator reads the same info and
          // dirty rectangle.
          m_pAutoNote->Finish(nullptr);
          Repaginate(&prepared.dc, 0);
        }
      }
      if (m_pMarginView->m_hWnd && m_pMarginView->IsRebuildPending()) {
        m_pMarginView->Rebuild();
        m_pMarginView->SetRebuildPending(0);
      }
      if (m_pWizardBar && m_pWizardBar->m_hWnd && (m_bRefillBar || m_pWizardBar->NeedsRefill())) {
        m_pWizardBar->FillTracks();
        m_pWizardBar->FillLayouts();
        m_pWizardBar->UpdateData(FALSE);
        m_pWizardBar->SetRefill(0);
      }
      m_bRefillBar = 0;
      if (m_pCursor) {
        CPoint pt;
        // The layout may have shifted under a mouse that has not moved, so the tool is given the
        // position again to find its target anew.
        if (::GetCursorPos(&pt)) {
          ScreenToClient(&pt);
          m_pCursor->OnMouseMove(&pt);
        }
      }
      break;
    }
    case 1500:
    case 1501:
    case 1502:
    case 1503:
      // 1502 is the case here that also works out the resolution again, and 1501 is the one that
      // switches quick scrolling off.
      if (hint == 1502) UpdateResolution();
      EnableQuickScroll(hint != 1501);
      HideCursor(1);
      UpdateMusicCursor();
      ShowCursor();
      break;
    case 1600: {
      // The preferences are read even by a hidden view; the new layout below is made only by a
      // visible one.
      ReadPreferences();
      MCLayout* layout = GetSelectedLayout();
      if (!visible || !layout) break;
      layout->PrepareFonts();
      ACDirty dirty(0);
      for (int kind : {8, 9, 11, 10}) dirty.AddDirtyType(kind);
      dirty.Apply(m_pPerformance);
      {
        PreparedDC prepared(this);
        Repaginate(&prepared.dc, 1);
      }
      SetNeedsDraw(TRUE);
      Invalidate(FALSE);
      break;
    }
    case 1700:
    case 1701:
    case 1702:
    case 1703:
    case 1704: {
      auto* selection = dynamic_cast<SCSelection*>(state);
      if (!selection || !m_hWnd) break;
      CTypedPtrList<MCEventList, ECBase*>* added = selection->GetEvents(2);
      CTypedPtrList<MCEventList, ECBase*>* removed = selection->GetEvents(3);
      const bool none = (!added || added->IsEmpty()) && (!removed || removed->IsEmpty());
      if (none) break;
      PreparedDC prepared(this);
      // State 1 takes the selection off and 0 puts it on. The removed events go first, so that
      // where the two overlap the newly selected ones are drawn on top.
      if (removed) HighlightEvents(*removed, &prepared.dc, 1);
      if (added) HighlightEvents(*added, &prepared.dc, 0);
      // Drawn plain over the selection colour, soft edges keep a rim of it.
      if (removed && !removed->IsEmpty()) RedrawUnhighlighted(*removed, &prepared.dc);
      UpdateWindow();
      break;
    }
    case 1705: {
      if (MCLayout* layout = GetSelectedLayout()) {
        layout->UpdateFonts(1);
        layout->PrepareFonts();
      }
      MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
      if (m_hWnd) {
        PreparedDC prepared(this);
        // The extents were marked as outdated above, so the metrics are taken again before the
        // picture is drawn.
        MCMusicFont::GetMusicFont()->UpdateFontMetrics(LayoutDC(&prepared.dc));
        MCLyricFont::GetLyricFont()->UpdateVerseHeight(LayoutDC(&prepared.dc));
        SetNeedsDraw(TRUE);
        Invalidate(FALSE);
      }
      break;
    }
    case 3006: {
      if (!m_hWnd || !m_pPerformance) break;
      PreparedDC prepared(this);
      ACDirty dirty(0);
      dirty.AddDirtyType(8);
      dirty.Apply(m_pPerformance);
      ACCalculateFrame frames;
      frames.SetDC(LayoutDC(&prepared.dc));
      frames.Apply(m_pPerformance);
      break;
    }
    case 3007:
      if (m_hWnd) {
        PreparedDC prepared(this);
        MCMusicFont::GetMusicFont()->UpdateFontMetrics(LayoutDC(&prepared.dc));
      }
      break;
    case 3300:
      if (info.IsRealTimeRecording()) {
        // Cleared before the work after recording and before Repaginate, because
        // PositionEventsBetween leaves the measures alone as long as real-time recording is set.
        info.SetRealTimeRecording(0);
        info.SetStepRecording(0);
        m_pAutoNote->PrepareAfterRecord();
        m_pAutoNote->ProcessAfterRecord();
        if (visible) {
          // Update 3304 switched the dirty rectangle off for the recording; it has to be on again
          // before the score is paginated.
          m_pAutoNote->GetDirtyRect().Enable(1);
          PreparedDC prepared(this);
          m_pPaginate->SetRepaginateAfterRecord(1);
          Repaginate(&prepared.dc, 1);
          SetNeedsDraw(TRUE);
          Invalidate(FALSE);
          UpdateWindow();
        } else {
          info.Reset();
        }
      }
      info.ResetRecordInfo();
      break;
    case 3303: info.SetStepRecording(1); break;
    case 3304:
      info.SetRealTimeRecording(1);
      if (info.IsRealTimeRecording()) m_pAutoNote->GetDirtyRect().Enable(0);
      break;
    case 5200: {
      auto* request = dynamic_cast<SCNotationInfo*>(state);
      if (!request) break;
      const int code = request->GetInfoCode();
      CTypedPtrList<MCEventList, ECBase*>& events = request->GetEvents();
      for (POSITION pos = events.GetHeadPosition(); pos;) {
        ECBase* e = events.GetNext(pos);
        const int id = e ? e->GetEventId() : -1;
        if (id != 12 && id != 27 && id != 37 && id != 51) continue;
        auto* data = dynamic_cast<DCsvNotate*>(e->GetData(2, 0));
        if (!data) continue;
        // The request's code is a set of bits: 1 asks for the start, 2 for the length and 3 for
        // both. The answers are written back into the request, event by event.
        if (code & 1) {
          MCTime start;
          start.SetTicks(data->GetTickStart(0), 256);
          // The stored start counts from the measure, so the measure's own time is added. An event
          // outside a measure keeps the bare value.
          if (ECBase* measure = e->GetAncestor(kMeasureId, -1)) start += *measure->GetTime();
          request->SetInfo(e, 1, start);
        }
        if (code & 2) {
          MCTime length;
          length.SetTicks(data->GetTickDuration(0), 256);
          request->SetInfo(e, 2, length);
        }
      }
      break;
    }
    default: break;
  }
}

void CGrafton::UpdateResolution() {
  ECBase* prototype = SCMode::GetEvent();
  if (!prototype) return;
  prototype->Ref();
  MCTime duration = MCTime::TimeNull();
  bool has = false;
  auto durationOf = [](ECBase* e, MCTime& out) {
    if (!e) return false;
    if (e->GetEventId() == 37) {
      out = *e->GetDuration();
      return true;
    }
    if (e->GetEventId() == 51) {
      auto* rest = static_cast<ECRest*>(e);
      out = ECRest::GetRestDuration(rest->GetRestType(), 0);
      return true;
    }
    return false;
  };
  // A tuplet takes the duration of its first note, and of its first rest only if it holds no note.
  if (prototype->GetEventId() == 66) {
    ACFindEvents notes;
    notes.AddEvtType(37);
    notes.Apply(prototype);
    if (!notes.GetEvents().IsEmpty()) {
      has = durationOf(notes.GetEvents().GetHead(), duration);
    } else {
      ACFindEvents rests;
      rests.AddEvtType(51);
      rests.Apply(prototype);
      if (!rests.GetEvents().IsEmpty()) has = durationOf(rests.GetEvents().GetHead(), duration);
    }
  } else {
    has = durationOf(prototype, duration);
  }
  // -1 tells ResolutionFor that no duration was found. The cast through unsigned short keeps a
  // real duration from ever looking like that.
  m_pAutoNote->SetResolution(ResolutionFor(has ? (int)(unsigned short)duration.GetTicks(256) : -1));
  prototype->RemoveChildren(1);
  // Balances the Ref at the start. The children are removed first, as the prototype may go with
  // its last reference.
  prototype->Unref(1);
}

int CGrafton::ResolutionFor(int ticks) {
  if (ticks < 0) return 64;
  int t = ticks;
  // More than one bit set means the length is not a plain power of two. b becomes the largest
  // power of two within it, and a length with one or two dots is recognised by its halves: 96 is
  // 64 + 32 and gives 32, and 112 is 64 + 32 + 16 and gives 16. Both divide the length evenly. 8
  // is the floor, so 12 gives 8.
  if (t > 0 && (t & (t - 1)) != 0) {
    int b = 1;
    while (b * 2 <= t) b *= 2;
    if (t == b + b / 2)
      t = std::max(b / 2, 8);
    else if (t == b + b / 2 + b / 4)
      t = std::max(b / 4, 8);
  }
  // Other results fall back to 64: a plain 128 does, and so does an undotted odd length such as
  // 100.
  return t == 8 || t == 16 || t == 32 || t == 64 ? t : 64;
}

void CGrafton::SetUpdateMargin(int flag) {
  if (m_pMarginView) m_pMarginView->SetRebuildPending(flag);
}

void CGrafton::EnableNotation(int showCommand) {
  if (showCommand != SW_SHOW) return;
  CNotateInfo& info = m_pAutoNote->GetNotateInfo();
  // A pagination already running must not be started a second time from here.
  if (info.GetPaginateRange() == 4 || info.IsPaginating() || info.IsAutoNotating()) return;
  m_pAutoNote->SetWindowVisible(1);
  if (!m_hWnd) return;
  PreparedDC prepared(this);
  Repaginate(&prepared.dc, 0);
}

// ---------------------------------------------------------------------------
// View mode, zoom, voices, tracks.

void CGrafton::SetViewMode(int mode) {
  // Switches between track view, 0, and page view, 1. Bar, scroll position and margin are set
  // first, then the layout is changed through a command, and the zoom is worked out at the end
  // because fitting the page needs the new layout.
  mode = mode ? 1 : 0;
  if (m_pWizardBar && m_pWizardBar->m_hWnd) {
    m_pWizardBar->SetViewMode(mode, 0);
    m_pWizardBar->SetZoom(m_dZoom > 0 ? m_dZoom : -1.0);
    m_pWizardBar->UpdateData(FALSE);
  }
  // The old scroll offset belongs to the other layout and would point at an unrelated place in the
  // new one.
  m_ptOffset = CPoint(0, 0);
  if (m_hWnd) ScrollTo(CPoint(0, 0));
  if (m_pMarginView) {
    m_pMarginView->SetViewMode(mode);
    m_pMarginView->SetRebuildPending(1);
  }
  m_nViewMode = mode;
  if (mode == 0 && m_pMarginView) m_pMarginView->SetScrollOffset(0, 0);
  MCLayoutMgr* mgr = m_bBound ? GetLayoutMgr() : nullptr;
  if (!mgr || !m_pPerformance) {
    TileViews(TRUE);
    return;
  }
  MCCommandMgr::BeginNotify(m_pPerformance);
  auto* edit = new CCsvEditLayout;
  edit->ChangeLayout((unsigned char)mode, (unsigned char)255);
  edit->SetSynchronous(1);
  edit->Apply(m_pPerformance);
  MCCommandMgr::EndNotify(m_pPerformance);
  // The mode's layouts are selected here when the batch did not.
  MCLayout* selected = mgr->GetSelectedLayout();
  const bool isTrack = selected && selected->GetLayoutType() == 1;
  // Layout type 1 is a track layout. In page mode a track layout gives true against false, so the
  // page layout is selected here; when the command already chose the right kind, this whole block
  // is skipped.
  if (!selected || isTrack != (mode == 0)) {
    if (mode)
      mgr->SelectLayout(mgr->GetCurrentLayoutIndex());
    else
      mgr->SelectTrackLayout(mgr->GetCurrentTrackLayoutIndex());
    if (MCLayout* now = mgr->GetSelectedLayout()) now->SetUpdatePages(1);
    // The whole score is laid out again in the mode's layout.
    m_pAutoNote->GetNotateInfo().SetPaginateRange(0);
    if (m_hWnd) {
      PreparedDC prepared(this);
      Repaginate(&prepared.dc, 1);
    }
    SetNeedsDraw(TRUE);
  }
  m_nViewportExt = ZoomViewportExt();
  // The visible page's frames at the viewport of the new mode, the panes
  // tiled, the scroll position clamped and the window drawn again.
  OnZoomSet();
  // The margin's miniature score from the laid-out staves.
  if (mode == 0 && m_pMarginView && m_pMarginView->m_hWnd) {
    m_pMarginView->SetViewportExtent(m_nViewportExt);
    m_pMarginView->Rebuild();
    m_pMarginView->SetRebuildPending(0);
    m_pMarginView->RefreshAfterZoom();
    m_pMarginView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void CGrafton::OnViewMode(UINT id) {
  if (id == ID_TRACK_VIEW)
    SetViewMode(0);
  else if (id == ID_PAGE_VIEW)
    SetViewMode(1);
}

void CGrafton::OnUpdateViewMode(CCmdUI* ui) {
  if (ui->m_nID == ID_TRACK_VIEW) ui->SetCheck(m_nViewMode == 0);
  if (ui->m_nID == ID_PAGE_VIEW) ui->SetCheck(m_nViewMode == 1);
}

int CGrafton::ZoomViewportExt() {
  // 96 is the extent at a zoom of 1.0, so 1.25 gives 120. The fit zoom is computed only in page
  // view and with a window; in track view it stays at 96. Without a layout there is nothing to
  // fit, and the zoom itself is set back to 1.0.
  double v = 96.0;
  if (m_dZoom > 0) {
    v = 96.0 * m_dZoom;
  } else if (m_nViewMode) {
    MCLayoutMgr* mgr = GetLayoutMgr();
    MCLayout* layout = mgr ? mgr->GetSelectedLayout() : nullptr;
    if (!layout) {
      m_dZoom = 1.0;
    } else if (m_hWnd) {
      // Set before the context is prepared, so the client area is measured at a zoom of 1.0 and
      // not at the old one. The member is left at 96, and callers have to store the returned
      // value.
      m_nViewportExt = 96;
      PreparedDC prepared(this);
      CRect client;
      GetClientRect(&client);
      // Takes the margin and scroll bars off the client area, since the page must fit into the
      // score pane alone.
      CalcRects(client);
      DPtoLP(&prepared.dc, &client);
      client.NormalizeRect();
      CSize size(1, 1);
      layout->CalculateExtentForFitToPage(client, size);
      // The layout answers with a ratio: 3 to 4 gives 96 * 3 / 4, an extent of 72.
      if (size.cx > 0 && size.cy > 0) v = 96.0 * size.cx / size.cy;
    }
  }
  return (int)(v + 0.5);
}

int CGrafton::ZoomIndex() const {
  for (int i = 0; i < 13; ++i)
    if (s_zoomValues[i] == m_dZoom || (m_dZoom <= 0 && s_zoomValues[i] < 0)) return i;
  return -1;
}

void CGrafton::OnZoom(UINT id) {
  if (m_pWizardBar && m_pWizardBar->m_hWnd) {
    m_pWizardBar->SetZoom(m_dZoom > 0 ? m_dZoom : -1.0);
    if (id == ID_ZOOM_IN)
      m_pWizardBar->ZoomIn();
    else if (id == ID_ZOOM_OUT)
      m_pWizardBar->ZoomOut();
    // With a bar present, its own steps decide and the table below is not used.
    m_dZoom = m_pWizardBar->GetZoom();
    OnZoomSet();
    return;
  }
  int index = ZoomIndex();
  // A zoom outside the table steps from 1.0, so zooming in from 1.3 gives 1.1. The ends hold:
  // zooming in from 5.0 reaches the fit entry and stays there.
  if (index < 0) index = 4;
  if (id == ID_ZOOM_IN)
    index = std::min(index + 1, 12);
  else if (id == ID_ZOOM_OUT)
    index = std::max(index - 1, 0);
  m_dZoom = s_zoomValues[index];
  OnZoomSet();
}

void CGrafton::OnZoomSet() {
  HideCursor(1);
  m_nViewportExt = ZoomViewportExt();
  // The score is laid out on the layout's context: a zoom only draws it at
  // the new size.
  if (m_hWnd && m_pPerformance && GetSelectedLayout()) {
    PreparedDC prepared(this);
    if (m_pMarginView->m_hWnd) {
      m_pMarginView->SetWindowExtent(1440);
      m_pMarginView->SetViewportExtent(m_nViewportExt);
      {
        ECPerformanceLock lock(m_pPerformance);
        m_pMarginView->RefreshAfterZoom();
      }
      if (m_nViewMode == 0 && m_rectMargin.Width() != 5) {
        CSize prolog(m_pMarginView->GetPrologWidth(), 0);
        LPtoDP(&prepared.dc, &prolog);
        if (prolog.cx > 0) m_rectMargin.right = m_rectMargin.left + std::clamp((int)std::abs(prolog.cx), 5, 400);
        m_pMarginView->SetRebuildPending(1);
        m_pMarginView->Invalidate();
      }
    }
  }
  // The panes get their new sizes before ScrollTo is given the old offset, so that the offset is
  // checked against what is now visible.
  TileViews(FALSE);
  if (m_hWnd) {
    ScrollTo(m_ptOffset);
    // The margin pane scrolls vertically with the score.
    if (m_nViewMode == 0 && m_pMarginView->m_hWnd) {
      m_pMarginView->SetScrollOffset(m_ptOffset.x, m_ptOffset.y);
      m_pMarginView->Invalidate();
    }
    SetNeedsDraw(TRUE);
    Invalidate(FALSE);
    UpdateWindow();
  }
  ShowCursor();
}

void CGrafton::OnBarZoom() {
  if (m_pWizardBar && m_pWizardBar->m_hWnd) m_dZoom = m_pWizardBar->GetZoom();
  OnZoomSet();
}

void CGrafton::OnVoice() {
  if (m_pWizardBar && m_pWizardBar->m_hWnd) SelectVoice(m_pWizardBar->GetVoice());
}

// 8 and 14 are not single voices but mean every voice; 8 also brings out the hidden events.
// Setting the current voice again returns early and sends no state.
void CGrafton::SelectVoice(int voice) {
  if (voice == m_nVoice) return;
  const int old = m_nVoice;
  // Stored before the calls below, because GhostVoices reads the voice from the member.
  m_nVoice = voice;
  if (voice == 8) {
    if (old == 14) GhostVoices(0);
    ShowHiddenEvents(1);
  } else {
    if (old == 8) ShowHiddenEvents(0);
    // The first call ghosts the events outside the new voice and the second restores those inside
    // it, which may still be ghosted from before. For 14 the first call does nothing.
    GhostVoices(1);
    GhostVoices(0);
  }
  if (m_pPerformance) {
    auto* state = new SCVoice(3600);
    // The performance knows no number for every voice, so 8 and 14 are both sent as 0.
    state->SetVoice(voice == 8 || voice == 14 ? 0 : voice);
    state->Apply(m_pPerformance);
  }
  SetNeedsDraw(TRUE);
  if (m_hWnd) {
    Invalidate(FALSE);
    UpdateWindow();
  }
}

void CGrafton::GhostVoices(int ghost) {
  if (!m_pPerformance) return;
  if (m_nVoice == 14 && ghost) return;
  ACExtractVoice extract;
  extract.SetVoice(m_nVoice);
  // Set, it finds the events outside the voice, and clear, those inside it. The same flag is
  // therefore both the search and the new ghost state.
  extract.m_bExclude = ghost;
  if (m_nVoice < 8)
    for (int id : {37, 7, 51, 60}) extract.AddEvtType(id);
  extract.Apply(m_pPerformance);
  CTypedPtrList<MCEventList, ECBase*>& found = extract.GetEvents();
  for (POSITION pos = found.GetHeadPosition(); pos;)
    if (DCsvBase* data = DisplayOf(found.GetNext(pos))) data->SetGhosted(ghost);
}

void CGrafton::ShowHiddenEvents(int show) {
  if (!m_pPerformance) return;
  ACFindHiddenEvents find;
  find.Apply(m_pPerformance);
  CTypedPtrList<MCEventList, ECBase*>& found = find.GetEvents();
  for (POSITION pos = found.GetHeadPosition(); pos;)
    if (DCsvBase* data = DisplayOf(found.GetNext(pos))) data->SetShowHidden(show);
}

void CGrafton::OnTrack() {
  if (!m_pWizardBar || !m_pWizardBar->m_hWnd) return;
  CWordArray tracks;
  m_pWizardBar->GetTracks(tracks);
  ShowTracks(tracks);
}

void CGrafton::ShowTracks(CWordArray& tracks) {
  // The tracks shown are about to change, so the vertical position goes back to the top while the
  // place in time is kept. The margin gets the same offset to stay level with the staves.
  if (m_hWnd) ScrollTo(CPoint(m_ptOffset.x, 0));
  if (m_pMarginView) {
    m_pMarginView->SetScrollOffset(m_ptOffset.x, m_ptOffset.y);
    m_pMarginView->SetRebuildPending(1);
  }
  if (!m_pPerformance) return;
  MCCommandMgr::BeginNotify(m_pPerformance);
  auto* edit = new CCsvEditLayout;
  edit->ChangeVisibleTracks(tracks);
  edit->SetSynchronous(1);
  edit->Apply(m_pPerformance);
  MCCommandMgr::EndNotify(m_pPerformance);
}

// ---------------------------------------------------------------------------
// Visible elements, highlighting, selection.

int CGrafton::GetVisibleEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC* pDC) {
  // Emptied first, so a view without a window, layout or performance gives an empty list and 0
  // instead of old entries.
  list.RemoveAll();
  MCLayout* layout = GetSelectedLayout();
  if (!m_pPerformance || !layout || !m_hWnd) return 0;
  PreparedDC prepared(this);
  CDC* dc = pDC ? pDC : &prepared.dc;
  CRect visible = m_rectView;
  DPtoLP(dc, &visible);
  visible.NormalizeRect();
  ACInRect find;
  find.SetRect(&visible);
  find.SetLayout(layout, (unsigned char)GetSelectedLayoutIndex());
  // The same shift by the scroll offset as in OnDraw, so that the search finds what the paint
  // showed.
  find.SetOrigin(CPoint(-m_ptOffset.x, -m_ptOffset.y));
  find.m_pDC = dc;
  find.m_pConductor = GetConductor();
  find.Apply(m_pPerformance);
  list.AddTail(&find.GetEvents());
  return (int)list.GetCount();
}

void CGrafton::ScrollEventToVisible(ECBase* event) {
  if (!event) return;
  auto* data = dynamic_cast<DCsvBase*>(event->GetData(2, 1));
  if (!data) return;
  CRect r;
  data->GetFrame((BYTE)GetSelectedLayoutIndex(), &r, 0, 0, 0);
  r.NormalizeRect();
  ScrollRectToVisible(r, 0);
}

void CGrafton::HighlightEvent(ECBase* event, CDC* pDC, int state) {
  if (!event) return;
  CTypedPtrList<MCEventList, ECBase*> one;
  one.AddTail(event);
  HighlightEvents(one, pDC, state);
}

// Draws the listed events into the back buffer in their new state, so no full repaint is needed.
// State 0 selects and 1 deselects; before the first paint only these two are kept, as marks on the
// events.
void CGrafton::HighlightEvents(CTypedPtrList<MCEventList, ECBase*>& list, CDC*, int state) {
  if (list.IsEmpty()) return;
  if (!m_hWnd || !GetImage()) {
    // Nothing painted yet to draw into: the state is kept for the first
    // paint.
    if (state != 0 && state != 1) return;
    for (POSITION pos = list.GetHeadPosition(); pos;)
      if (DCsvBase* data = DisplayOf(list.GetNext(pos))) data->SetSelected(state == 0);
    if (m_hWnd) Invalidate(FALSE);
    return;
  }
  CClientDC dc(this);
  OnPrepareDC(&dc);
  // The hit test meets the elements' normalised frames with the clip: a
  // clip left with y upwards meets nothing and nothing was repainted.
  CRect clip = m_rectView;
  DPtoLP(&dc, &clip);
  clip.NormalizeRect();
  {
    // The back buffer is selected into one action's DC at a time.
    ACDisplayState show(state);
    show.SetView(this);
    show.SetBitmap(GetImage());
    show.SetConductor(GetConductor());
    show.SetLayoutID((BYTE)GetSelectedLayoutIndex());
    show.SetClipRect(&clip);
    show.SetOrigin(-m_ptOffset.x, -m_ptOffset.y);
    // The listed elements only: a selected measure leaves its notes alone.
    show.SetDepth(0);
    for (POSITION pos = list.GetHeadPosition(); pos;) show.Apply(list.GetNext(pos));
  }
  // A selected frame draws a tracker when it is selected alone and its
  // picture inverted among others: the frames still selected are drawn again.
  MCOpusDoc* document = GetDocument();
  if (!document) return;
  ACDisplayState again(0);
  again.SetView(this);
  again.SetBitmap(GetImage());
  again.SetConductor(GetConductor());
  again.SetLayoutID((BYTE)GetSelectedLayoutIndex());
  again.SetClipRect(&clip);
  again.SetOrigin(-m_ptOffset.x, -m_ptOffset.y);
  CTypedPtrList<MCEventList, ECBase*>& selection = document->GetSelection();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* e = selection.GetNext(pos);
    // Frames in the list were drawn above already, and those would otherwise be drawn twice.
    if (e && e->GetEventId() == kFrameId && !list.Find(e)) again.Apply(e);
  }
}

void CGrafton::FilterSelection(CTypedPtrList<MCEventList, ECBase*>& list) {
  ECConductor* conductor = GetConductor();
  const bool everyVoice = m_nVoice == 8 || m_nVoice == 14;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    POSITION here = pos;
    ECBase* e = list.GetNext(pos);
    const int voice = e->GetVoice();
    // Events of voices 14 and 15 are kept whatever voice is chosen. With voice 2 selected, an
    // event of voice 3 goes and one of voice 15 stays.
    bool drop = !everyVoice && voice != 14 && voice != 15 && voice != m_nVoice;
    // Events without a track above 0 have no staff to ask, so a hidden staff cannot remove them.
    if (!drop && conductor && e->GetTrack() > 0) {
      DCsvBase* staff = DisplayOf(conductor->GetTrack(1, e->GetTrack(), 0));
      drop = staff && staff->IsHidden();
    }
    if (drop) list.RemoveAt(here);
  }
}

void CGrafton::KillDragScrollTimer() {
  if (m_nScrollTimer && m_hWnd) KillTimer(m_nScrollTimer);
  // Cleared even without a window, since a timer goes with its window and the old id must not be
  // used again.
  m_nScrollTimer = 0;
}

// ---------------------------------------------------------------------------
// Duration functions.

MCTime CGrafton::DurFunc(MCTime* duration, void*) {
  MCTime out(0.0f);
  const long q = MCTime::GlobalPPQ;
  if (!duration || q <= 0) return out;
  const long t = duration->GetTicks(q);
  // Nothing written plays for nothing.
  if (t <= 0) return out;
  const long g = s_nDurFuncGate;
  // Splits the length into whole quarters b and a rest r, because only the last part is shortened.
  const long r = t % q, b = t / q * q;
  // With 480 ticks and a gate of 95, 720 is 480 + 240 and becomes 480 + 228 = 708. A length of
  // whole quarters has no rest, so its last quarter is shortened instead: 960 becomes 480 + 456 =
  // 936.
  out.SetTicks(r ? b + r * g / 100 : t - q + q * g / 100, q);
  return out;
}

MCTime CGrafton::DurFuncInverse(MCTime* duration, void*) {
  MCTime out(0.0f);
  const long q = MCTime::GlobalPPQ;
  const long g = s_nDurFuncGate;
  // A gate of 0 would divide by zero below, so it gives a zero duration here.
  if (!duration || q <= 0 || g <= 0) return out;
  const long t = duration->GetTicks(q);
  if (t <= 0) return out;
  const long r = t % q, b = t / q * q;
  // Undoes DurFunc: with 480 ticks and a gate of 95, 708 is 480 + 228 and gives 720, and 936 gives
  // 960. Whole division drops fractions both ways, so very short lengths may not return exactly: 5
  // is played as 4, and 4 comes back as 4.
  out.SetTicks(r ? b + r * 100 / g : t + q * 100 / g - q, q);
  return out;
}
