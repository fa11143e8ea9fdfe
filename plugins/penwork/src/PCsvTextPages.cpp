// The pages of sung and written text: lyrics, lyric blocks and texts. They
// share the text edit (Enter breaks the line), the style toggles, the
// alignment buttons and a preview font built from the font preference.
#include <cstring>

#include "grafton/CCsvEditLayout.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvText.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"

using namespace penwork;

// --- shared

IMPLEMENT_DYNAMIC(PCsvTextStyle, PCsvPage)

BEGIN_MESSAGE_MAP(PCsvTextStyle, PCsvPage)
ON_EN_CHANGE(IDC_TEXT_EDIT, OnText)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TEXT_BOLD, IDC_TEXT_BOX, OnStyle)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TEXT_ALIGNLEFT, IDC_TEXT_ALIGNRIGHT, OnAlignButton)
END_MESSAGE_MAP()

PCsvTextStyle::PCsvTextStyle(UINT templateId, int fields, const int (&alignValues)[3], int styleButtons)
    : PCsvPage(templateId, fields), m_alignTable(alignValues), m_nStyleButtons(styleButtons) {}

PCsvTextStyle::~PCsvTextStyle() {
  // The edit keeps the handle it was given, not a copy: it lets go first.
  if (m_wndText.m_hWnd && ::IsWindow(m_wndText.m_hWnd)) ::SendMessage(m_wndText.m_hWnd, WM_SETFONT, 0, FALSE);
  // The page owns the preview font, and deleting the CFont frees its GDI handle. That is why the
  // edit has to drop the handle first.
  delete m_pFont;
}

// One loop sets up both groups: i from 0 to 3 are the style buttons, 4 to 6 the alignment buttons.
// The control ids must therefore run on without a gap from IDC_TEXT_BOLD, so that i = 4 lands on
// the left alignment button.
BOOL PCsvTextStyle::InitPage() {
  if (!PCsvPage::InitPage()) return FALSE;
  m_wndText.SubclassDlgItem(IDC_TEXT_EDIT, this);
  for (int i = 0; i < 7; ++i) {
    // A page with three style buttons skips slot 3, the box, and still gets its alignment buttons.
    if (i < 4 && i >= m_nStyleButtons) continue;
    MCButton& button = i < 4 ? m_wndStyle[i] : m_wndAlign[i - 4];
    button.AutoLoad(IDC_TEXT_BOLD + (UINT)i, this);
    button.SetTransparentColor(RGB(0, 0, 255));
    button.SetButtonStyle(MCStateButton::kToggle);
    button.SetButtonMode(MCStateButton::kModeEdge);
  }
  return TRUE;
}

BOOL PCsvTextStyle::PreTranslateMessage(MSG* msg) {
  // Enter in the text breaks the line instead of applying the page.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_wndText.m_hWnd && ::GetFocus() == m_wndText.m_hWnd) {
    // An edit control needs the carriage return and line feed pair to break a line. TRUE makes the
    // insertion undoable, and returning TRUE keeps the key from the dialog's own handling of
    // Enter.
    m_wndText.ReplaceSel("\r\n", TRUE);
    return TRUE;
  }
  return PCsvPage::PreTranslateMessage(msg);
}

// Before the first preview has been built this returns a LOGFONT filled with zeros.
LOGFONT PCsvTextStyle::GetPreviewFont() const {
  LOGFONT font{};
  if (m_pFont && m_pFont->GetSafeHandle()) m_pFont->GetLogFont(&font);
  return font;
}

// One font cannot show two weights or slants at once, so a mixed bold, italic or underline blocks
// the preview. The box style is not part of a font and is left out.
BOOL PCsvTextStyle::PreviewMixed() const {
  for (int slot = 0; slot < 3; ++slot)
    if (m_states.Get(kBold + slot) == PFieldStates::kMixed) return TRUE;
  return FALSE;
}

// Derived pages supply face, character set and height here. Weight, italic and underline are set
// by RebuildPreview afterwards and would overwrite values given here.
void PCsvTextStyle::FillPreviewFont(LOGFONT&) {}

// The font in use stays in place when a style is mixed or the new font cannot be created, so the
// edit is not left with a dead handle.
void PCsvTextStyle::RebuildPreview() {
  if (PreviewMixed() || !m_wndText.m_hWnd) return;
  LOGFONT font{};
  FillPreviewFont(font);
  font.lfWeight = m_nStyle[0] == 1 ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (BYTE)(m_nStyle[1] == 1);
  font.lfUnderline = (BYTE)(m_nStyle[2] == 1);
  auto* made = new CFont;
  if (!made->CreateFontIndirect(&font)) {
    delete made;
    return;
  }
  // The edit must receive the new font before the old one is deleted, because WM_SETFONT keeps the
  // handle and does not copy the font.
  m_wndText.SetFont(made);
  delete m_pFont;
  m_pFont = made;
  ++m_nBuilds;
}

// Works on the buttons alone, in both directions. The click handlers call it with their own
// CDataExchange, which spares them an exchange of the whole page and its validation.
void PCsvTextStyle::ExchangeStyle(CDataExchange* pDX) {
  for (int slot = 0; slot < m_nStyleButtons; ++slot) {
    MCButton& button = m_wndStyle[slot];
    if (!button.m_hWnd) continue;
    const int field = StyleField(slot);
    if (pDX->m_bSaveAndValidate) {
      // A mixed style the user left alone stays mixed.
      if (m_states.Get(field) != PFieldStates::kMixed) m_nStyle[slot] = button.GetButtonState() ? 1 : 0;
    } else {
      // A toggle has no third state, so a mixed style is shown as not pressed. The field state
      // alone records that it is mixed.
      button.SetButtonState(m_states.Get(field) == PFieldStates::kMixed ? 0 : m_nStyle[slot] == 1);
    }
  }
  if (!m_wndAlign[0].m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // If no alignment button is down, as with a mixed selection, the loop ends without touching
    // m_nAlign.
    for (int i = 0; i < 3; ++i)
      if (m_wndAlign[i].GetButtonState()) {
        m_nAlign = m_alignTable.ValueAt(i);
        break;
      }
  } else {
    // -1 equals none of the three indexes, so a mixed alignment raises all three buttons.
    const int index = m_states.Get(kAlign) == PFieldStates::kMixed ? -1 : m_alignTable.IndexOf(m_nAlign);
    for (int i = 0; i < 3; ++i) m_wndAlign[i].SetButtonState(i == index ? 1 : 0);
  }
}

void PCsvTextStyle::ResetStyleControls() { m_states.Reset(); }

// The flags are reduced to 0 or 1 before merging, so two different nonzero values do not count as
// a difference. The value handed over for mixed is 2, which fails the == 1 tests made elsewhere.
void PCsvTextStyle::LoadStyleFields(int bold, int italic, int underline) {
  const int values[3] = {bold, italic, underline};
  for (int slot = 0; slot < 3; ++slot) m_states.Merge(StyleField(slot), m_nStyle[slot], values[slot] ? 1 : 0, 2);
}

void PCsvTextStyle::OnText() {
  if (!m_bLoading) OnFieldChanged(kText);
}

// The order matters: ExchangeStyle skips a mixed field when saving, so the state has to become
// changed before the button is read. RebuildPreview then sees the new m_nStyle and is no longer
// held back by this style.
void PCsvTextStyle::OnStyle(UINT id) {
  const int slot = (int)(id - IDC_TEXT_BOLD);
  if (slot < 0 || slot >= m_nStyleButtons) return;
  // The clicked style is the user's from now on, no longer mixed.
  m_states.Set(StyleField(slot), PFieldStates::kChanged);
  SetModifiedFlag(TRUE);
  CDataExchange dx(this, TRUE);
  ExchangeStyle(&dx);
  RebuildPreview();
}

void PCsvTextStyle::OnAlignButton(UINT id) {
  // The alignment buttons are independent toggles, so the group behaviour is made here: the
  // clicked one goes down and the others up. ExchangeStyle can then take the first pressed button
  // as the answer.
  CheckMCButtonRadioItem(this, IDC_TEXT_ALIGNLEFT, IDC_TEXT_ALIGNRIGHT, id);
  OnFieldChanged(kAlign);
  CDataExchange dx(this, TRUE);
  ExchangeStyle(&dx);
  RebuildPreview();
}

namespace {
// The combo box's index of a value through a table; -1 for none.
void ExchangeList(CDataExchange* pDX, CWnd* page, int id, const PValueTable& table, int& value, BOOL mixed) {
  // The list is reached through its window handle, and a page without that control is passed over.
  // CB_GETCURSEL gives -1 when nothing is selected, so the value is kept; CB_SETCURSEL with -1
  // clears the selection, which is how a mixed field looks.
  HWND list = ::GetDlgItem(page->m_hWnd, id);
  if (!list) return;
  if (pDX->m_bSaveAndValidate) {
    const int index = (int)::SendMessage(list, CB_GETCURSEL, 0, 0);
    if (index >= 0) value = table.ValueAt(index);
  } else {
    ::SendMessage(list, CB_SETCURSEL, (WPARAM)(mixed ? -1 : table.IndexOf(value)), 0);
  }
}
}  // namespace

// --- lyrics

const int PCsvLyric::kAlignValues[3] = {1, 0, 2};
// The position is the row of the combo box, the entry the stored value. Choosing row 1 stores 2,
// and a stored 2 selects row 1. Reordering the rows in the dialog means reordering these too.
const int PCsvLyric::kLocationValues[3] = {0, 2, 1};

IMPLEMENT_DYNCREATE(PCsvLyric, PCsvTextStyle)

BEGIN_MESSAGE_MAP(PCsvLyric, PCsvTextStyle)
ON_CBN_SELCHANGE(IDC_LYRIC_LOCATION, OnLocation)
ON_BN_CLICKED(IDC_LYRIC_SPACING, OnChangeField2)
END_MESSAGE_MAP()

PCsvLyric::PCsvLyric() : PCsvTextStyle(IDD_PCSV_LYRIC, 7, kAlignValues, 3) {}

BOOL PCsvLyric::InitPage() {
  if (!PCsvTextStyle::InitPage()) return FALSE;
  m_wndSpacing.SubclassCheckBox(IDC_LYRIC_SPACING, this);
  return TRUE;
}

// Face and character set follow the user's preference, but the height is fixed at 14, so a
// preferred size does not alter the preview.
void PCsvLyric::FillPreviewFont(LOGFONT& font) {
  LOGFONT pref{};
  LoadFontPreference("Settings\\Font", "Lyric Font", "Arial", -12, 0, 0, 0, 1, pref);
  // At most one byte less than the field is copied and the last byte is then set to 0, so the name
  // ends inside the field however long the preference is.
  std::memcpy(font.lfFaceName, pref.lfFaceName, sizeof font.lfFaceName - 1);
  font.lfFaceName[sizeof font.lfFaceName - 1] = 0;
  font.lfCharSet = pref.lfCharSet;
  font.lfHeight = 14;
}

// The label is empty when nothing was read or the kinds differ. Kind 1 gives "Chorus"; other kinds
// give "Verse 3" for verse 3, or plain "Verse" when the selected verses differ.
CString PCsvLyric::KindLabel() const {
  CString label;
  if (m_kindStates.Get(0) == PFieldStates::kMixed || m_kindStates.Get(0) == PFieldStates::kUnset) return label;
  if (m_nKind == 1) return "Chorus";
  if (m_kindStates.Get(1) == PFieldStates::kMixed) return "Verse";
  label.Format("Verse %d", m_nVerse);
  return label;
}

void PCsvLyric::UpdatePage() {
  PCsvTextStyle::UpdatePage();
  if (m_wndSpacing.m_hWnd) m_wndSpacing.SetIndeterminate(0);
  m_states.Reset();
  // Kind and verse have their own states because they feed a label the user cannot edit. Kept in
  // m_states, they would take part in its tests for changed and mixed fields.
  m_kindStates.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // The second test keeps the loop going when the edit fields are all mixed but the kind is not
  // yet settled, since a later lyric can still change the label.
  for (POSITION pos = events->GetHeadPosition(); pos && !(m_states.AllMixed() && m_kindStates.Get(0) == 3);) {
    ECBase* element = events->GetNext(pos);
    if (element->GetEventId() != 30) continue;
    auto* lyric = dynamic_cast<ECLyric*>(element);
    auto* data = dynamic_cast<DCsvLyric*>(NotationData(element));
    // Text, verse and font styles come from the element; kind, position, alignment and spacing
    // come from its notation data. A lyric lacking either is left out entirely, so that the fields
    // describe the same set of lyrics.
    if (!lyric || !data) continue;
    m_states.Merge(kText, m_strText, CString(lyric->GetText()), CString());
    m_kindStates.Merge(0, m_nKind, (int)data->GetLyricType(), -1);
    m_kindStates.Merge(1, m_nVerse, (int)lyric->GetVerse(), -1);
    m_states.Merge(kLocation, m_nLocation, (int)data->GetLyricPosition(), -1);
    LoadStyleFields(lyric->IsBold(), lyric->IsItalic(), lyric->IsUnderline());
    m_states.Merge(kAlign, m_nAlign, (int)data->GetJustify(), -1);
    if (m_states.Merge(kSpacing, m_nSpacing, data->IsSpacing() ? 1 : 0, 2) && m_wndSpacing.m_hWnd)
      m_wndSpacing.SetIndeterminate(1);
  }
}

void PCsvLyric::DoDataExchange(CDataExchange* pDX) {
  PCsvTextStyle::DoDataExchange(pDX);
  // Without the text control the page's controls are taken as not there yet, and neither direction
  // is carried out.
  if (!m_wndText.m_hWnd) return;
  m_bLoading = !pDX->m_bSaveAndValidate;
  DDX_Text(pDX, IDC_TEXT_EDIT, m_strText);
  m_bLoading = FALSE;
  ExchangeStyle(pDX);
  ExchangeCheck(pDX, m_wndSpacing, IDC_LYRIC_SPACING, kSpacing, m_nSpacing);
  const PValueTable locations(kLocationValues);
  ExchangeList(pDX, this, IDC_LYRIC_LOCATION, locations, m_nLocation, m_states.Get(kLocation) == PFieldStates::kMixed);
  if (pDX->m_bSaveAndValidate) return;
  SetDlgItemText(IDC_LYRIC_TYPE, KindLabel());
  // This comes last on load, once the members hold the new selection. On save it is not needed,
  // because the style handlers rebuild the preview themselves.
  RebuildPreview();
}

void PCsvLyric::OnLocation() { OnFieldChanged(kLocation); }

void PCsvLyric::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvTextStyle::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 30) return;
  // The changed fields are tested together before the copy is requested, so a page where only the
  // alignment changed does not put the lyric element itself into the command. Inside, each setter
  // is guarded again to leave mixed, untouched fields alone.
  if (m_states.IsChanged(kText) || m_states.IsChanged(kBold) || m_states.IsChanged(kItalic) ||
      m_states.IsChanged(kUnderline))
    if (auto* copy = dynamic_cast<ECLyric*>(EditedElement(commands, event))) {
      if (m_states.IsChanged(kText)) copy->SetText(m_strText);
      if (m_states.IsChanged(kBold)) copy->SetBold(m_nStyle[0]);
      if (m_states.IsChanged(kItalic)) copy->SetItalic(m_nStyle[1]);
      if (m_states.IsChanged(kUnderline)) copy->SetUnderline(m_nStyle[2]);
    }
  // The remaining three fields belong to the notation data, which gets a copy of its own, again
  // only if one of them changed.
  if (!m_states.IsChanged(kLocation) && !m_states.IsChanged(kAlign) && !m_states.IsChanged(kSpacing)) return;
  DCsvBase* data = NotationData(event);
  auto* copy = data ? dynamic_cast<DCsvLyric*>(EditedData(commands, data)) : nullptr;
  if (!copy) return;
  if (m_states.IsChanged(kLocation)) copy->SetLyricPosition((BYTE)m_nLocation);
  if (m_states.IsChanged(kAlign)) copy->SetJustify((BYTE)m_nAlign, 1);
  if (m_states.IsChanged(kSpacing)) copy->SetSpacing(m_nSpacing == 1);
}

// --- lyric blocks

const int PCsvLyricBlockPage::kAlignValues[3] = {0, 2, 1};

IMPLEMENT_DYNCREATE(PCsvLyricBlockPage, PCsvTextStyle)

BEGIN_MESSAGE_MAP(PCsvLyricBlockPage, PCsvTextStyle)
ON_CONTROL(MCSpinEdit::kChanged, IDC_LYRIC_BLOCK_SYSTEMS, OnBlocks)
END_MESSAGE_MAP()

PCsvLyricBlockPage::PCsvLyricBlockPage() : PCsvTextStyle(IDD_PCSV_LYRIC_BLOCK, 6, kAlignValues, 3) {}

BOOL PCsvLyricBlockPage::InitPage() {
  if (!PCsvTextStyle::InitPage()) return FALSE;
  m_wndBlocks.SubclassSpinEdit(IDC_LYRIC_BLOCK_SYSTEMS, this, 0);
  // The same limits, 1 to 255, are passed to PExchangeSpin and have to stay in step with it.
  m_wndBlocks.SetRange(1, 255);
  return TRUE;
}

void PCsvLyricBlockPage::FillPreviewFont(LOGFONT& font) {
  LOGFONT pref{};
  LoadFontPreference("Settings\\Font", "Lyric Font", "Arial", -12, 0, 0, 0, 1, pref);
  std::memcpy(font.lfFaceName, pref.lfFaceName, sizeof font.lfFaceName - 1);
  font.lfFaceName[sizeof font.lfFaceName - 1] = 0;
  font.lfCharSet = pref.lfCharSet;
  font.lfHeight = 14;
}

void PCsvLyricBlockPage::UpdatePage() {
  PCsvTextStyle::UpdatePage();
  if (m_wndBlocks.m_hWnd) m_wndBlocks.SetIndeterminate(FALSE);
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  ECPerformance* performance = DocumentPerformance(this);
  LayoutPlace place;
  // The number shown in the spin edit is a property of the layout, so without a layout the page
  // stays empty, with its fields reset.
  if (!events || !FindLayout(performance, place)) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    if (element->GetEventId() != 31) continue;
    auto* block = dynamic_cast<ECLyricBlock*>(element);
    auto* data = dynamic_cast<DCsvText*>(NotationData(element));
    // FindLyricBlockPlace also fills place for this block, and the merge of the measure count
    // below reads place.system. The call therefore has to come before it on each turn of the loop.
    if (!block || !data || !FindLyricBlockPlace(performance, element, place)) continue;
    m_states.Merge(kText, m_strText, CString(block->GetText()), CString());
    LoadStyleFields(block->IsBold(), block->IsItalic(), block->IsUnderline());
    m_states.Merge(kAlign, m_nAlign, (int)data->GetTextAlignment(), -1);
    // MergeKeep is given no value to stand for mixed, so the state and the indeterminate spin edit
    // show the difference, not a special number in m_nBlocks.
    if (m_states.MergeKeep(kBlocks, m_nBlocks, place.system->GetNumberOfMeasures()) && m_wndBlocks.m_hWnd)
      m_wndBlocks.SetIndeterminate(TRUE);
  }
}

void PCsvLyricBlockPage::DoDataExchange(CDataExchange* pDX) {
  PCsvTextStyle::DoDataExchange(pDX);
  if (!m_wndText.m_hWnd) return;
  m_bLoading = !pDX->m_bSaveAndValidate;
  DDX_Text(pDX, IDC_TEXT_EDIT, m_strText);
  ExchangeStyle(pDX);
  // The loading flag is still set here, unlike on the lyrics page, because filling the spin edit
  // can also send a change message, and OnBlocks must ignore that one.
  PExchangeSpin(pDX, m_wndBlocks, IDC_LYRIC_BLOCK_SYSTEMS, m_states.IsChanged(kBlocks), 1, 255, m_nBlocks);
  // The exchange may have put a number into the control, so the mixed display is restored after
  // it.
  if (!pDX->m_bSaveAndValidate && m_states.Get(kBlocks) == PFieldStates::kMixed) m_wndBlocks.SetIndeterminate(TRUE);
  m_bLoading = FALSE;
  if (!pDX->m_bSaveAndValidate) RebuildPreview();
}

void PCsvLyricBlockPage::OnBlocks() {
  if (m_bLoading) return;
  m_wndBlocks.SetIndeterminate(FALSE);
  OnFieldChanged(kBlocks);
}

void PCsvLyricBlockPage::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvTextStyle::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 31) return;
  LayoutPlace place;
  // The place is needed for the layout change further down, yet it is looked up first: a block
  // that is not found in the layout gets no edit at all, not even of its text.
  if (!FindLyricBlockPlace(DocumentPerformance(this), event, place)) return;
  if (m_states.IsChanged(kText) || m_states.IsChanged(kBold) || m_states.IsChanged(kItalic) ||
      m_states.IsChanged(kUnderline))
    if (auto* copy = dynamic_cast<ECLyricBlock*>(EditedElement(commands, event))) {
      if (m_states.IsChanged(kText)) copy->SetText(m_strText);
      if (m_states.IsChanged(kBold)) copy->SetBold(m_nStyle[0]);
      if (m_states.IsChanged(kItalic)) copy->SetItalic(m_nStyle[1]);
      if (m_states.IsChanged(kUnderline)) copy->SetUnderline(m_nStyle[2]);
    }
  if (m_states.IsChanged(kAlign))
    if (DCsvBase* data = NotationData(event))
      if (auto* copy = dynamic_cast<DCsvText*>(EditedData(commands, data))) copy->SetTextAlignment((BYTE)m_nAlign, 1);
  if (!m_states.IsChanged(kBlocks)) return;
  auto* command = dynamic_cast<CCsvEditLayout*>(commands.GetCommand(3004, RUNTIME_CLASS(CCsvEditLayout)));
  if (!command) return;
  // The block count is not stored in the block but in its system, so it is changed through the
  // layout command, which addresses the system by page and index.
  CCsvEditLayoutItem* item = command->ChangeLayout(place.mgr, place.system, 1, place.pageIndex, place.systemIndex);
  // The command finds an item again by its system's time, which every
  // lyric-block system shares (the end of all times): another system's
  // item is not this one's.
  if (item && (item->GetPageIndex() != place.pageIndex || item->GetIndex() != place.systemIndex)) {
    item = nullptr;
    for (POSITION pos = command->GetEditList().GetHeadPosition(); pos;) {
      auto* each = static_cast<CCsvEditLayoutItem*>(command->GetEditList().GetNext(pos));
      // The type is compared as well, because page and index alone do not say that an item stands
      // for a system.
      if (each->GetType() == CCsvEditLayoutItem::kSystem && each->GetPageIndex() == place.pageIndex &&
          each->GetIndex() == place.systemIndex)
        item = each;
    }
    if (!item) {
      item = new CCsvEditLayoutItem(place.mgr, place.system, 1, place.pageIndex, place.systemIndex);
      // Once in the list the item belongs to the command's edits, and a later search by page and
      // index will find it.
      command->GetEditList().AddTail(item);
    }
  }
  if (auto* copy = item ? static_cast<MCSystem*>(item->GetNewEvent()) : nullptr)
    copy->SetNumberOfMeasures(m_nBlocks, 1);
}

// --- texts

const int PCsvText::kAlignValues[3] = {0, 2, 1};

IMPLEMENT_DYNCREATE(PCsvText, PCsvTextStyle)

BEGIN_MESSAGE_MAP(PCsvText, PCsvTextStyle)
ON_CBN_SELCHANGE(IDC_TEXT_LOCATION, OnLocation)
ON_CONTROL(MCSpinEdit::kChanged, IDC_TEXT_SIZE, OnSize)
ON_CONTROL_RANGE(BN_CLICKED, IDC_TEXT_ALIGNLEFT, IDC_TEXT_ALIGNRIGHT, OnAlignText)
END_MESSAGE_MAP()

PCsvText::PCsvText() : PCsvTextStyle(IDD_PCSV_TEXT, 8, kAlignValues, 4) {}

BOOL PCsvText::InitPage() {
  if (!PCsvTextStyle::InitPage()) return FALSE;
  m_wndKind.SubclassDlgItem(IDC_TEXT_KIND, this);
  m_wndKind.SetWindowText("");
  m_wndSize.SubclassSpinEdit(IDC_TEXT_SIZE, this, 0);
  m_wndSize.SetRange(1, 255);
  return TRUE;
}

// The size determines the height of the preview font, so a mixed size blocks the preview just as a
// mixed style does.
BOOL PCsvText::PreviewMixed() const {
  return PCsvTextStyle::PreviewMixed() || m_states.Get(kSize) == PFieldStates::kMixed;
}

void PCsvText::FillPreviewFont(LOGFONT& font) {
  LOGFONT pref{};
  LoadFontPreference("Settings\\Font", "Text Font", "Arial", -12, 0, 0, 0, 1, pref);
  std::memcpy(font.lfFaceName, pref.lfFaceName, sizeof font.lfFaceName - 1);
  font.lfFaceName[sizeof font.lfFaceName - 1] = 0;
  font.lfCharSet = pref.lfCharSet;
  CClientDC screen(nullptr);
  const int ppi = screen.GetDeviceCaps(LOGPIXELSY);
  // Converts points to pixels: 12 points at 96 pixels per inch give 12 * 96 / 72 = 16, passed as
  // -16. The minus sign asks Windows for a character height, without the internal leading a
  // positive value would include.
  font.lfHeight = -MulDiv(m_nSize, ppi > 0 ? ppi : 96, 72);
  // The edit shows the text aligned as it will be.
  if (!m_wndText.m_hWnd) return;
  const DWORD align = m_nAlign == 1 ? ES_RIGHT : m_nAlign == 2 ? ES_CENTER : ES_LEFT;
  // Both alignment bits are removed before the new one is added, as centred and right must not be
  // set together. ES_LEFT is 0, so left alignment is simply the absence of both.
  m_wndText.ModifyStyle(ES_CENTER | ES_RIGHT, align);
  m_wndText.Invalidate();
}

void PCsvText::UpdatePage() {
  PCsvTextStyle::UpdatePage();
  if (m_wndSize.m_hWnd) m_wndSize.SetIndeterminate(FALSE);
  m_states.Reset();
  m_nKind = -1;
  // A flag of its own is needed because -1 in m_nKind also means that the kinds differ. With kinds
  // 4, 7, 7 the second text sets -1 and the third leaves it so; if -1 were read as not yet set,
  // the third would wrongly put 7 there.
  BOOL kindSet = FALSE;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* element = events->GetNext(pos);
    if (element->GetEventId() != 59) continue;
    auto* text = dynamic_cast<ECText*>(element);
    auto* data = dynamic_cast<DCsvText*>(NotationData(element));
    if (!text || !data) continue;
    m_states.Merge(kText, m_strText, CString(text->GetText()), CString());
    if (!kindSet) {
      m_nKind = text->GetTextType();
      kindSet = TRUE;
    } else if (m_nKind != text->GetTextType()) {
      m_nKind = -1;
    }
    m_states.Merge(kLocation, m_nLocation, (int)data->GetLocation(), -1);
    LoadStyleFields(text->IsBold(), text->IsItalic(), text->IsUnderline());
    // The box shares the m_nStyle array with the font styles as slot 3, but it is read from the
    // notation data, so LoadStyleFields does not cover it.
    m_states.Merge(kFrame, m_nStyle[3], data->GetBoxText() ? 1 : 0, 2);
    m_states.Merge(kAlign, m_nAlign, (int)data->GetTextAlignment(), -1);
    if (m_states.MergeKeep(kSize, m_nSize, text->GetPointSize()) && m_wndSize.m_hWnd) m_wndSize.SetIndeterminate(TRUE);
  }
}

void PCsvText::DoDataExchange(CDataExchange* pDX) {
  PCsvTextStyle::DoDataExchange(pDX);
  if (!m_wndText.m_hWnd) return;
  m_bLoading = !pDX->m_bSaveAndValidate;
  DDX_Text(pDX, IDC_TEXT_EDIT, m_strText);
  ExchangeStyle(pDX);
  PExchangeSpin(pDX, m_wndSize, IDC_TEXT_SIZE, m_states.IsChanged(kSize), 1, 255, m_nSize);
  if (!pDX->m_bSaveAndValidate && m_states.Get(kSize) == PFieldStates::kMixed) m_wndSize.SetIndeterminate(TRUE);
  // Here row and stored value are the same; the table is there because ExchangeList works through
  // one.
  static const int kLocations[3] = {0, 1, 2};
  const PValueTable locations(kLocations);
  ExchangeList(pDX, this, IDC_TEXT_LOCATION, locations, m_nLocation, m_states.Get(kLocation) == PFieldStates::kMixed);
  m_bLoading = FALSE;
  if (pDX->m_bSaveAndValidate) return;
  // Kind 0 and the -1 of differing kinds both leave the label blank; a kind above 0 shows its
  // name.
  m_wndKind.SetWindowText(m_nKind > 0 ? (const char*)GetTextString((BYTE)m_nKind) : "");
  RebuildPreview();
  // The location can be chosen for kind 0 alone. For other kinds, and for a selection of differing
  // kinds, the combo box and its label are hidden and disabled.
  const BOOL plain = m_nKind == 0;
  for (int id : {IDC_TEXT_LOCATION_LABEL, IDC_TEXT_LOCATION})
    if (CWnd* control = GetDlgItem(id)) {
      control->ShowWindow(plain ? SW_SHOW : SW_HIDE);
      control->EnableWindow(plain);
    }
}

void PCsvText::OnLocation() { OnFieldChanged(kLocation); }

void PCsvText::OnSize() {
  if (m_bLoading) return;
  m_wndSize.SetIndeterminate(FALSE);
  // Marking the size as changed ends its mixed state, which must happen before RebuildPreview,
  // since PreviewMixed would otherwise stop it.
  OnFieldChanged(kSize);
  // The preview follows a size in range; the range is checked on Apply.
  CString typed;
  m_wndSize.GetWindowText(typed);
  int size = 0;
  // While the typed text is empty, not a number or outside 1 to 255, m_nSize and with it the
  // preview keep the last usable size.
  if (ParseWhole(typed, 1, 255, size)) m_nSize = size;
  CDataExchange dx(this, TRUE);
  ExchangeStyle(&dx);
  RebuildPreview();
}

// MFC looks in the derived class's message map first, so on this page these clicks come here and
// not to OnAlignButton. The save turns the pressed button into m_nAlign, the load sets the buttons
// from that value again, and the rebuild carries the alignment over to the edit.
void PCsvText::OnAlignText(UINT id) {
  CheckMCButtonRadioItem(this, IDC_TEXT_ALIGNLEFT, IDC_TEXT_ALIGNRIGHT, id);
  OnFieldChanged(kAlign);
  CDataExchange save(this, TRUE);
  ExchangeStyle(&save);
  CDataExchange load(this, FALSE);
  ExchangeStyle(&load);
  RebuildPreview();
}

void PCsvText::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  PCsvTextStyle::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 59) return;
  // The point size is a property of the text element, so it joins the text and the font styles in
  // this group.
  if (m_states.IsChanged(kText) || m_states.IsChanged(kBold) || m_states.IsChanged(kItalic) ||
      m_states.IsChanged(kUnderline) || m_states.IsChanged(kSize))
    if (auto* copy = dynamic_cast<ECText*>(EditedElement(commands, event))) {
      if (m_states.IsChanged(kText)) copy->SetText(m_strText);
      if (m_states.IsChanged(kBold)) copy->SetBold(m_nStyle[0]);
      if (m_states.IsChanged(kItalic)) copy->SetItalic(m_nStyle[1]);
      if (m_states.IsChanged(kUnderline)) copy->SetUnderline(m_nStyle[2]);
      if (m_states.IsChanged(kSize)) copy->SetPointSize(m_nSize);
    }
  // Location, box and alignment are kept in the notation data. If none of them changed, no copy of
  // that data is requested.
  if (!m_states.IsChanged(kLocation) && !m_states.IsChanged(kFrame) && !m_states.IsChanged(kAlign)) return;
  DCsvBase* data = NotationData(event);
  auto* copy = data ? dynamic_cast<DCsvText*>(EditedData(commands, data)) : nullptr;
  if (!copy) return;
  if (m_states.IsChanged(kLocation)) copy->SetLocation((BYTE)m_nLocation);
  // The comparison with 1 turns the mixed value 2 into off.
  if (m_states.IsChanged(kFrame)) copy->SetBoxText(m_nStyle[3] == 1);
  if (m_states.IsChanged(kAlign)) copy->SetTextAlignment((BYTE)m_nAlign, 1);
}
