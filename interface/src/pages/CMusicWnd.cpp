// The music palette window: its sheet of palette pages, the form area below
// it, the event function of insert mode and where it floats.
#include "interface/CMusicWnd.h"

#include <algorithm>
#include <iterator>

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/states/SCBase.h"
#include "platform/dialogs.h"

namespace {

const char kPaletteSection[] = "Components\\Brightmoor";
const char kPaletteModule[] = "interface-palette";
// The id the forms' windows get in the palette.
const UINT kPaletteFormId = 0xE901;

const PfStringEntry kPaletteStrings[] = {
    {IDD_MUSIC_PALETTE, "Music Palette"},
};

const PfDialogTemplate kPaletteTemplates[] = {
    {IDD_MUSIC_PALETTE, WS_CHILD | DS_SETFONT, 0, 0, 0, 200, 100, "Music Palette", "Liberation Sans", 8, nullptr, 0,
     nullptr, 0},
};

struct PaletteRegistration {
  // Runs while the static object below is constructed, so both tables are registered without a
  // call from elsewhere.
  PaletteRegistration() {
    RegisterStringTable(kPaletteModule, kPaletteStrings, std::size(kPaletteStrings));
    RegisterDialogTable(kPaletteModule, kPaletteTemplates, std::size(kPaletteTemplates));
  }
} s_paletteRegistration;

// The sheet of the palette: a child sheet without buttons whose tab control
// holds the largest page; a page's activation (0x3110) goes on to the
// palette window.
class MCMusicSheet : public CPropertySheet {
 public:
  explicit MCMusicSheet(CWnd* parent) : CPropertySheet(AFX_IDS_APP_TITLE, parent, 0) { EnableStackedTabs(FALSE); }

  // Sizes the tab control for the largest page, then the sheet around it. Without window handles
  // it does nothing, so it must follow Create. TCM_ADJUSTRECT with TRUE turns the wanted page area
  // into the tab window's size, adding the labels and borders.
  void FitToPages() {
    if (!m_hWnd || !m_hWndTab) return;
    CSize largest(0, 0);
    for (int i = 0; i < GetPageCount(); ++i) {
      auto* page = static_cast<MCMusicPage*>(GetPage(i));
      const CSize size = page->GetSize();
      largest.cx = std::max(largest.cx, size.cx);
      largest.cy = std::max(largest.cy, size.cy);
    }
    for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP})
      if (HWND button = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(button, SW_HIDE);
    const int dx = 2, dy = 2;
    CRect tab(0, 0, largest.cx, largest.cy);
    ::SendMessage(m_hWndTab, TCM_ADJUSTRECT, TRUE, (LPARAM)&tab);
    ::SetWindowPos(m_hWndTab, nullptr, dx, dy, tab.Width(), tab.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    // The margin counts on both sides: a tab control 204 wide gives a sheet 208 wide.
    SetWindowPos(nullptr, 0, 0, tab.Width() + 2 * dx, tab.Height() + 2 * dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The active page already has a window placed for the old tab size, so it is moved into the
    // new page area.
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd) {
      CRect area = PageRect();
      page->MoveWindow(&area, TRUE);
    }
  }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MCMUSIC_PAGE) {
      if (CWnd* parent = GetParent()) return parent->SendMessage(message, wParam, lParam);
      return 0;
    }
    return CPropertySheet::WindowProc(message, wParam, lParam);
  }

  // The sheet object outlives its window; the palette's destructor deletes it.
  void PostNcDestroy() override {}
};

}  // namespace

IMPLEMENT_DYNCREATE(CMusicWnd, MCToolWnd)

BEGIN_MESSAGE_MAP(CMusicWnd, MCToolWnd)
ON_WM_DESTROY()
ON_MESSAGE(WM_MCMUSIC_PAGE, OnPageActivated)
ON_MESSAGE(WM_MCMUSIC_FORM, OnShowForm)
END_MESSAGE_MAP()

CMusicWnd::CMusicWnd() = default;

CMusicWnd::CMusicWnd(CFrameWnd* frame, CWnd* workspace) : MCToolWnd(workspace) {
  InitToolLayout(frame, IDD_MUSIC_PALETTE);
}

// The two registrations are cleared only if they still point to this window, so those of another
// palette stay in place.
CMusicWnd::~CMusicWnd() {
  if (MCMusicPage::GetMusicWnd() == this) MCMusicPage::SetMusicWnd(nullptr);
  if (SCMode::s_pEventFunc == &CMusicWnd::SymbolEvent && SCMode::s_pEventFuncData == this)
    SCMode::SetEventFunc(nullptr, nullptr);
  if (m_pSheet) {
    // The pages belong to the registry: they leave the sheet before it goes.
    for (int i = m_pSheet->GetPageCount() - 1; i >= 0; --i) m_pSheet->RemovePage(i);
    delete m_pSheet;
  }
}

// The order matters: the pages are added before Create builds the tabs, FitToPages needs the
// created windows, and Relayout measures the fitted sheet. The saved preferences are loaded last,
// once the window has its size.
BOOL CMusicWnd::InitToolLayout(CWnd* frame, UINT id) {
  if (!MCToolWnd::InitToolLayout(frame, id)) return FALSE;
  MCMusicPage::SetMusicWnd(this);
  SCMode::SetEventFunc(&CMusicWnd::SymbolEvent, this);

  auto* sheet = new MCMusicSheet(this);
  m_pSheet = sheet;
  MCPluginList& records = CPluginMusic::GetPlugins();
  // GetNext moves pos on before the tests, so skipping a record can't stall the loop. A null
  // record, or one whose page is not an MCMusicPage, adds no tab.
  for (POSITION pos = records.GetHeadPosition(); pos;) {
    auto* record = static_cast<CPluginMusic*>(records.GetNext(pos));
    auto* page = dynamic_cast<MCMusicPage*>(record ? record->GetMusicPage() : nullptr);
    if (!page) continue;
    page->m_strCaption = page->GetTitle();
    sheet->AddPage(page);
  }
  if (!sheet->Create(this, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0)) return FALSE;
  sheet->FitToPages();
  m_pActive = dynamic_cast<MCMusicPage*>(sheet->GetActivePage());
  Relayout();
  LoadPrefs(kPaletteSection);
  return TRUE;
}

// The preferences are saved first, while the window still exists.
void CMusicWnd::OnDestroy() {
  SavePrefs(kPaletteSection);
  // A form's window goes with ours; the form object stays with its page.
  if (MCMusicForm::GetMusicForm() && MCMusicPage::GetMusicWnd() == this) MCMusicForm::SetMusicForm(nullptr);
  MCToolWnd::OnDestroy();
}

int CMusicWnd::GetPageCount() const { return m_pSheet ? m_pSheet->GetPageCount() : 0; }

// The static cast holds because InitToolLayout adds only MCMusicPage objects to the sheet.
MCMusicPage* CMusicWnd::GetPage(int index) const {
  if (!m_pSheet || index < 0 || index >= m_pSheet->GetPageCount()) return nullptr;
  return static_cast<MCMusicPage*>(m_pSheet->GetPage(index));
}

BOOL CMusicWnd::SelectPage(int index) {
  if (!m_pSheet || !m_pSheet->m_hWnd || index < 0 || index >= m_pSheet->GetPageCount()) return FALSE;
  return m_pSheet->SetActivePage(index);
}

// Gives -1 when there is no sheet or it has no pages.
int CMusicWnd::GetActivePage() const {
  if (!m_pSheet || m_pSheet->GetPageCount() == 0) return -1;
  return m_pSheet->GetActiveIndex();
}

// The symbol page is looked up at each call, so the event follows the current choice; the data
// argument is not used. Null means there is no event to offer.
ECBase* CMusicWnd::SymbolEvent(void*) {
  MCMusicPage* page = MCMusicPage::GetSymbolPage();
  return page ? page->GetEvent() : nullptr;
}

LRESULT CMusicWnd::OnPageActivated(WPARAM, LPARAM lParam) {
  m_pActive = reinterpret_cast<MCMusicPage*>(lParam);
  return 0;
}

// A null form hides the one on show and leaves no form area, as Relayout then counts the sheet
// alone.
LRESULT CMusicWnd::OnShowForm(WPARAM, LPARAM lParam) {
  auto* form = reinterpret_cast<MCMusicForm*>(lParam);
  if (m_pForm && m_pForm != form && m_pForm->m_hWnd) m_pForm->ShowWindow(SW_HIDE);
  m_pForm = form;
  if (form && m_hWnd) {
    if (!form->m_hWnd) {
      // Made the first time it is shown; Create runs InitForm once.
      CRect rect(0, 0, 0, 0);
      // If the window can't be made, the form is dropped again so that the layout reserves nothing
      // for it.
      if (!form->Create(WS_CHILD, rect, this, kPaletteFormId)) {
        m_pForm = nullptr;
        Relayout();
        return 0;
      }
    }
    // SW_SHOWNA shows the form without activating it.
    form->ShowWindow(SW_SHOWNA);
  }
  Relayout();
  return 0;
}

// Stacks the sheet above the form and fits the window around both. The width is the larger of the
// two and the height is their sum: a 208 by 150 sheet over a 220 by 60 form gives 220 by 210.
void CMusicWnd::Relayout() {
  if (!m_hWnd) return;
  CSize area(0, 0);
  if (m_pSheet && m_pSheet->m_hWnd) {
    CRect sheet;
    m_pSheet->GetWindowRect(&sheet);
    m_pSheet->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    area = sheet.Size();
  }
  if (m_pForm && m_pForm->m_hWnd) {
    CRect form;
    m_pForm->GetWindowRect(&form);
    m_pForm->SetWindowPos(nullptr, 0, area.cy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    area.cx = std::max(area.cx, (LONG)form.Width());
    area.cy += form.Height();
  }
  // With neither a sheet nor a form to measure, a small fixed area keeps the window from
  // collapsing to nothing.
  if (area.cx <= 0 || area.cy <= 0) area = CSize(100, 40);
  CRect rect(CPoint(0, 0), area);
  // The area so far is client size; this adds the window's borders, so m_sizeDefault holds the
  // outer size.
  CalcWindowRect(&rect, 0);
  m_sizeDefault = rect.Size();
  SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A floating frame has to lay itself out again around the new size.
  if (CWnd* frame = FloatingFrame())
    if (frame->IsKindOf(RUNTIME_CLASS(CFrameWnd))) static_cast<CFrameWnd*>(frame)->RecalcLayout();
}

// Pages without a window are skipped, as they have no controls to refresh; a property page gets
// its window only when it is first needed.
void CMusicWnd::RefreshPages(BOOL clear) {
  for (int i = 0; i < GetPageCount(); ++i) {
    MCMusicPage* page = GetPage(i);
    if (!page || !page->m_hWnd) continue;
    if (clear)
      page->ClearPage();
    else
      page->UpdatePage();
  }
}

// Each page hears of the update, but the pages are refreshed only when the active document differs
// from the last one seen, or on code 1303 with none active. Going from one document to another
// updates them; going to none clears them.
void CMusicWnd::OnUpdate(long code, SCBase* state) {
  for (int i = 0; i < GetPageCount(); ++i)
    if (MCMusicPage* page = GetPage(i)) page->OnUpdate(code, reinterpret_cast<CObject*>(state));
  // The buttons are enabled exactly while a document is active.
  MCOpusDoc* doc = MCOpusDoc::GetActiveDoc();
  if (doc != m_pLastDoc || (code == 1303 && !doc)) {
    m_pLastDoc = doc;
    RefreshPages(doc == nullptr);
  }
}
