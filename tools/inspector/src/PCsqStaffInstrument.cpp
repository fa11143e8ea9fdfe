// The staff instrument page: each voice's MIDI output and patch, chosen by
// name from the instrument file and heard at once, and the editor of the
// staves' program changes over time.
#include "inspector/InspectorIds.h"
#include "inspector/InspectorVoices.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"

namespace {
const char kInstrumentSection[] = "Components\\Inspector\\Staff\\Instrument";
const char kPlayDefaultsSection[] = "Sequencer\\Midi\\Play";

// With this setting on, the page shows the default device whatever the staves hold, and the device
// box stays disabled.
BOOL PlayDefaultDevice() { return PfGetProfileInt(kPlayDefaultsSection, "Play Default Device", 0) != 0; }

// The conductor's staff of that number, or null.
ECBase* TrackElement(CSequence* sequence, int track) {
  ECConductor* conductor = sequence ? sequence->GetConductor() : nullptr;
  // Track numbers start at 1, so 0 and negative numbers, like a missing sequence or conductor,
  // give null.
  return conductor && track >= 1 ? (ECBase*)conductor->GetTrack(1, track, 0) : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// CAuditionWnd

BEGIN_MESSAGE_MAP(CAuditionWnd, MCAuditionWnd)
ON_WM_CLOSE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAuditionWnd::~CAuditionWnd() { Detach(); }

void CAuditionWnd::Attach(CWnd* owner) {
  // The owner is taken over even when the window already exists, so a second call only redirects
  // the close message.
  m_pOwner = owner;
  if (m_hWnd) return;
  // The main window is preferred as parent so that the audition window does not hang on the page;
  // the owner serves only when there is no main window.
  CWnd* parent = AfxGetMainWnd();
  Create(MCAuditionWnd::IDD, parent ? parent : owner);
}

void CAuditionWnd::Detach() {
  // The owner is cleared before the window is destroyed, so OnOK can send it no close message from
  // then on.
  m_pOwner = nullptr;
  if (m_hWnd) DestroyWindow();
}

BOOL CAuditionWnd::OnInitDialog() {
  MCAuditionWnd::OnInitDialog();
  CRect window;
  GetWindowRect(&window);
  const int x = (int)PfGetProfileInt("Settings\\Audition", "x", -1);
  const int y = (int)PfGetProfileInt("Settings\\Audition", "y", -1);
  CPoint at(x, y);
  // A coordinate of -1 means that none was saved. If either is missing both are worked out anew; a
  // saved pair is used as it stands, without the limits below.
  if (x == -1 || y == -1) {
    CRect main(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    if (CWnd* frame = AfxGetMainWnd()) frame->GetWindowRect(&main);
    const int ix = (int)PfGetProfileInt("Components\\Inspector", "x", -1);
    const int iy = (int)PfGetProfileInt("Components\\Inspector", "y", -1);
    // With no saved inspector position either, the window is centred on the main window, or on the
    // screen if there is none.
    if (ix == -1 || iy == -1)
      at = CPoint(main.left + (main.Width() - window.Width()) / 2, main.top + (main.Height() - window.Height()) / 2);
    else
      at = CPoint(ix, iy - window.Height());  // just above the inspector
    // Keeps the window inside the main window: with edges at 0 and 1000 and a width of 300, x ends
    // between 0 and 700. The max is applied last, so a window that is too large keeps its left and
    // top edges in view.
    at.x = std::max((int)main.left, std::min(at.x, (int)main.right - window.Width()));
    at.y = std::max((int)main.top, std::min(at.y, (int)main.bottom - window.Height()));
  }
  SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CAuditionWnd::OnOK() {
  // The base OnOK is not called, since it would end the dialog. The owner is told instead, and its
  // OnAuditionClose hides the window so that it can be shown again.
  if (m_pOwner && m_pOwner->m_hWnd) m_pOwner->SendMessage(kClosed);
}

void CAuditionWnd::OnCancel() { OnOK(); }

void CAuditionWnd::OnDestroy() {
  CRect window;
  // The position must be read here, while the window still has its handle.
  GetWindowRect(&window);
  PfWriteProfileInt("Settings\\Audition", "x", window.left);
  PfWriteProfileInt("Settings\\Audition", "y", window.top);
  MCAuditionWnd::OnDestroy();
}

// ---------------------------------------------------------------------------
// PCsqStaffInstrument

IMPLEMENT_DYNCREATE(PCsqStaffInstrument, MCInspectorPage)

BEGIN_MESSAGE_MAP(PCsqStaffInstrument, MCInspectorPage)
ON_COMMAND(ID_INSTR_AUDITION, OnAudition)
ON_COMMAND(ID_INSTR_DEVICE_PROPS, OnDeviceProps)
ON_COMMAND(ID_INSTR_SHOW_PROG, OnShowProg)
ON_COMMAND(ID_INSTR_SHOW_BANK, OnShowBank)
ON_COMMAND_RANGE(ID_INSTR_BY_TYPE, ID_INSTR_BY_BANK, OnDisplayStyle)
ON_COMMAND(ID_INSTR_EXPAND, OnExpand)
ON_BN_CLICKED(IDC_INSTR_LIST, OnAdvanced)
ON_BN_CLICKED(IDC_INSTR_NEW, OnPatchNew)
ON_BN_CLICKED(IDC_INSTR_DELETE, OnPatchDelete)
ON_CBN_SELCHANGE(IDC_INSTR_DEVICE, OnChangeDevice)
ON_CBN_SELCHANGE(IDC_INSTR_CHANNEL, OnChangeChannel)
ON_CBN_SELCHANGE(IDC_INSTR_VOICE, OnChangeVoice)
ON_EN_CHANGE(IDC_INSTR_FIND, OnUpdateFind)
ON_NOTIFY(TVN_SELCHANGED, IDC_INSTR_TREE, OnChangeProgram)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_INSTR_PATCHES, OnPatchSelect)
ON_CONTROL(MCTimeEdit::kChanged, IDC_INSTR_TIME, OnChangeTime)
ON_WM_INITMENUPOPUP()
ON_WM_DESTROY()
ON_MESSAGE(CAuditionWnd::kClosed, OnAuditionClose)
ON_MESSAGE(PCsqStaffInstrument::kRefillPatches, OnRefillPatches)
END_MESSAGE_MAP()

PCsqStaffInstrument::PCsqStaffInstrument() : MCInspectorPage(IDD_STAFF_INSTRUMENT) {}

PCsqStaffInstrument::~PCsqStaffInstrument() = default;

void PCsqStaffInstrument::PostNcDestroy() {
  // Destroying the menu clears its handle, so InitPage builds a new one if the page's window is
  // created again.
  m_menu.DestroyMenu();
  m_wndTree.ReleaseImages();
  m_wndPatches.ReleaseImages();
  m_wndNew.DeleteBitmaps(1);
  m_wndDelete.DeleteBitmaps(1);
  MCInspectorPage::PostNcDestroy();
}

int PCsqStaffInstrument::DefaultDevice() const {
  return (int)PfGetProfileInt(kPlayDefaultsSection, "Default Device", 0);
}

BOOL PCsqStaffInstrument::InitPage() {
  // These settings are the ones OnDestroy writes, so both places must use the same keys. Missing
  // entries give no audition window, a collapsed tree, program numbers shown and bank numbers
  // hidden.
  m_bAudition = PfGetProfileInt(kInstrumentSection, "Audition", 0) != 0;
  m_bExpandAll = PfGetProfileInt(kInstrumentSection, "Expanded", 0) != 0;
  const int style = (int)PfGetProfileInt(kInstrumentSection, "Style", 0);
  const int showProg = (int)PfGetProfileInt(kInstrumentSection, "ShowProg", 1);
  const int showBank = (int)PfGetProfileInt(kInstrumentSection, "ShowBank", 0);

  if (!m_menu.m_hMenu) {
    // The display menu: one popup.
    m_menu.CreateMenu();
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, ID_INSTR_AUDITION, "&Audition...");
    popup.AppendMenu(MF_STRING, ID_INSTR_DEVICE_PROPS, "&Device Properties...");
    popup.AppendMenu(MF_SEPARATOR, 0, (LPCTSTR) nullptr);
    popup.AppendMenu(MF_STRING, ID_INSTR_SHOW_BANK, "Show Bank &Number");
    popup.AppendMenu(MF_STRING, ID_INSTR_SHOW_PROG, "Show &Program Change");
    popup.AppendMenu(MF_SEPARATOR, 0, (LPCTSTR) nullptr);
    popup.AppendMenu(MF_STRING, ID_INSTR_BY_BANK, "Group by &Bank");
    popup.AppendMenu(MF_STRING, ID_INSTR_BY_TYPE, "Group by &Type");
    popup.AppendMenu(MF_SEPARATOR, 0, (LPCTSTR) nullptr);
    popup.AppendMenu(MF_STRING, ID_INSTR_EXPAND, "&Expand All");
    // Detach hands the popup over to m_menu. Without it the local CMenu would destroy the popup at
    // the end of this block.
    m_menu.AppendMenu(MF_POPUP, (UINT_PTR)popup.Detach(), "Patch");
  }
  m_wndMenuButton.SubclassDlgItem(IDC_INSTR_MENU, this);
  // The button takes the popup's handle, so the menu has to stay alive as long as the page's
  // window does.
  if (CMenu* popup = m_menu.GetSubMenu(0)) m_wndMenuButton.AttachMenu(popup->m_hMenu);
  m_wndTree.SubclassProgramTree(IDC_INSTR_TREE, this);
  m_wndTree.ClearCache();
  m_wndTree.SetDisplayStyle(style);
  m_wndTree.SetShowProg(showProg);
  m_wndTree.SetShowBank(showBank);

  m_wndChannel.SubclassChanBox(IDC_INSTR_CHANNEL, this);
  // The items read 1 to 16 but their indexes, 0 to 15, are what the records hold as channel;
  // OnChangeChannel stores the index directly.
  for (int k = 1; k <= 16; ++k) {
    CString text;
    text.Format("%d", k);
    m_wndChannel.AddString(text);
  }
  m_wndChannel.SetSequence(m_pSequence);
  m_wndVoice.SubclassDlgItem(IDC_INSTR_VOICE, this);
  // "All" takes index 0, so voice v, counted from 0, sits at index v + 1. OnChangeVoice and
  // DoDataExchange rely on this order.
  m_wndVoice.AddString("All");
  for (int v = 1; v <= 8; ++v) {
    CString text;
    text.Format("%d", v);
    m_wndVoice.AddString(text);
  }
  m_wndDevice.SubclassDeviceBox(IDC_INSTR_DEVICE, this, 1, -1);
  m_wndFind.SubclassDlgItem(IDC_INSTR_FIND, this);

  // The audition window is created whether or not it is wanted; the flag only decides if it is
  // shown. OnAudition therefore has just to show or hide it.
  m_wndAudition.Attach(this);
  if (m_bAudition) Audition(TRUE);

  // The full size is taken from the page as created, moved to the origin. The compact size is the
  // same width cut off at the top of the separator line, which hides the patch list below it.
  GetWindowRect(&m_rectFull);
  ScreenToClient(&m_rectFull);
  m_rectFull.OffsetRect(-m_rectFull.left, -m_rectFull.top);
  m_rectCompact = m_rectFull;
  if (CWnd* line = GetDlgItem(IDC_INSTR_SEPARATOR)) {
    CRect separator;
    line->GetWindowRect(&separator);
    ScreenToClient(&separator);
    m_rectCompact.bottom = separator.top;
  }

  for (MCButton* button : {&m_wndNew, &m_wndDelete}) {
    button->AutoLoad(button == &m_wndNew ? IDC_INSTR_NEW : IDC_INSTR_DELETE, this);
    button->SetTransparentColor(0xFF0000);
    button->SetButtonStyle(MCStateButton::kPush);
    button->SetButtonMode(MCStateButton::kModeFrames);
    button->SetDisabledState(2);
  }
  m_wndTime.SubclassTimeEdit(IDC_INSTR_TIME, this, 1, 0);
  m_wndPatches.SubclassPatchList(IDC_INSTR_PATCHES, this, 1);
  m_bAdvanced = TRUE;  // so that the call below takes effect
  SetAdvanced(0);
  return TRUE;
}

void PCsqStaffInstrument::SetDocument(MCOpusDoc* document) {
  MCInspectorPage::SetDocument(document);
  m_pSequence = document ? document->GetSequence() : nullptr;
  m_pPerformance = document ? document->GetBaseEvent() : nullptr;
  // The channel box and the patch list keep what they were given, so they must follow each change
  // of document.
  m_wndChannel.SetSequence(m_pSequence);
  m_wndPatches.SetDocument(document);
}

CSize PCsqStaffInstrument::GetSize() {
  MCInspectorPage::GetSize();
  // An empty rectangle means that InitPage has not measured the page yet, so the template's size
  // has to do.
  if (m_rectFull.IsRectEmpty()) return m_sizeTemplate;
  const CRect& rect = m_bAdvanced ? m_rectFull : m_rectCompact;
  return CSize(rect.Width(), rect.Height());
}

void PCsqStaffInstrument::UpdatePage() {
  // The track is kept only if all selected staves share it. Staves on tracks 3 and 3 give 3;
  // staves on 3 and 5 give kNoTrack, and later staves do not bring a number back.
  m_nTrack = kNoTrack;
  BOOL first = TRUE;
  if (MCInspectorEvents* events = GetEventList())
    for (POSITION pos = events->GetHeadPosition(); pos;) {
      ECBase* event = events->GetNext(pos);
      if (!event || event->GetEventId() != 55) continue;
      const int track = event->GetTrack();
      if (first)
        m_nTrack = track;
      else if (track != m_nTrack)
        m_nTrack = kNoTrack;
      first = FALSE;
    }
  for (int v = 0; v < 8; ++v) {
    m_records[v].SetVoice(v);
    m_records[v].UpdateInfo(GetEventList());
  }
  // A new selection drops an unfinished new change or a picked one, so that UpdateEvent does not
  // apply it to other staves.
  m_bNewPending = m_bSelected = FALSE;
}

void PCsqStaffInstrument::DoDataExchange(CDataExchange* pDX) {
  MCInspectorPage::DoDataExchange(pDX);
  // Until InitPage has subclassed the tree there are no controls to exchange with.
  if (!m_wndTree.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // All voices: what the user changed in record 0 goes to every voice;
    // each voice keeps its other parts.
    if (m_nVoice == kAllVoices)
      for (int v = 1; v < 8; ++v) m_records[v].CopyChanged(m_records[0]);
    return;
  }
  // The old flag is put back at the end rather than cleared. UpdateInstrument does the same when
  // called from here, so the flag stays up through the patch list's filling as well.
  const BOOL loading = m_bLoading;
  m_bLoading = TRUE;
  m_wndVoice.SetCurSel(m_nVoice == kAllVoices ? 0 : m_nVoice + 1);
  CVoiceInfo& current = GetCurrent();
  m_wndDevice.LoadDevices();
  if (PlayDefaultDevice()) {
    CPortlane* portlane = CPortlane::GetPortlane();
    // The default device overrides the record for display only; the record's own device is not
    // changed.
    m_wndDevice.SetSelectedDevice(portlane ? portlane->GetDefaultMidiDevice() : DefaultDevice());
    m_wndDevice.EnableWindow(FALSE);
  } else {
    // A record with device -1 has none to show, and the default device is shown in its place.
    m_wndDevice.SetSelectedDevice(current.GetDevice() == -1 ? DefaultDevice() : current.GetDevice());
    m_wndDevice.EnableWindow(!m_bNewPending && !m_bSelected);
  }
  m_wndChannel.SetVoiceTrack(m_nVoice, m_nTrack);
  m_wndChannel.SetDevChan(current.GetDevice(), current.GetChannel());
  m_wndChannel.SetCurSel(current.GetChannel());
  // This must follow the device and channel settings only in display; it reads the record, not the
  // controls, so it can also be called on its own.
  UpdateInstrument();
  UpdatePatchInfo(m_bAdvanced);
  m_bLoading = loading;
}

void PCsqStaffInstrument::UpdateInstrument() {
  if (!m_wndTree.m_hWnd) return;
  CVoiceInfo& current = GetCurrent();
  const BOOL loading = m_bLoading;
  m_bLoading = TRUE;
  // Drawing is held back while the tree is rebuilt, and the whole tree is repainted once at the
  // end.
  m_wndTree.SetRedraw(FALSE);
  CString file = current.GetInstrumentFile();
  m_wndTree.LoadInstrument(file, current.GetBank(), current.GetProgram());
  // Bank or program -1 means there is no single patch to show, so nothing is sent and the audition
  // window keeps its text.
  if (!file.IsEmpty() && current.GetBank() != -1 && current.GetProgram() != -1) {
    if (HTREEITEM item = m_wndTree.GetSelectedItem()) {
      m_wndTree.EnsureVisible(item);
      CString text = m_wndTree.GetItemText(item);
      const int device = current.GetDevice() == -1 ? DefaultDevice() : current.GetDevice();
      if (m_wndAudition.m_hWnd) {
        m_wndAudition.SetInfo(text);
        m_wndAudition.SetDevChan(device, current.GetChannel());
        m_wndAudition.UpdateData(FALSE);
      }
    }
    current.SendProgram(GetEventList());
  }
  // The expansion is posted, so it happens after the loading is done. The pending flag keeps
  // several reloads from posting it more than once and tells OnExpand not to toggle the setting.
  if (m_bExpandAll && !m_bExpandPending) {
    m_bExpandPending = TRUE;
    PostMessage(WM_COMMAND, ID_INSTR_EXPAND);
  }
  m_wndTree.SetRedraw(TRUE);
  m_wndTree.Invalidate();
  m_bLoading = loading;
}

int PCsqStaffInstrument::SelectedPatch(int& bank, int& program) {
  HTREEITEM item = m_wndTree.m_hWnd ? m_wndTree.GetSelectedItem() : nullptr;
  MCProgramEntry* entry = item ? m_wndTree.GetEntry(item) : nullptr;
  // On failure bank and program are left as the caller set them, so the result must be tested
  // before they are used.
  if (!entry) return 0;
  bank = entry->GetMidiBank();
  program = entry->GetProgram();
  return 1;
}

void PCsqStaffInstrument::OnChangeProgram(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  // The page's own loading selects what the staves hold: that is no choice
  // of the user's, changes no record and is already sent.
  if (m_bLoading || m_bShowingChange) return;
  int bank = 0, program = 0;
  if (!SelectedPatch(bank, program)) return;
  CVoiceInfo& current = GetCurrent();
  current.SetBank(bank);
  current.SetProgram(program);
  // The patch is sent before the change is applied, so the user hears it at once.
  current.SendProgram(GetEventList());
  m_wndTree.SetBank(bank);
  m_wndTree.SetProgram(program);
  if (m_wndAudition.m_hWnd) {
    CString text = m_wndTree.GetItemText(m_wndTree.GetSelectedItem());
    m_wndAudition.SetInfo(text);
    m_wndAudition.UpdateData(FALSE);
  }
  // For a pending new change the patch is only gathered in the record; the flag is not set here,
  // while OnChangeTime does set it.
  if (!m_bNewPending) SetModifiedFlag(TRUE);
}

void PCsqStaffInstrument::OnChangeDevice() {
  if (m_bLoading) return;
  CVoiceInfo& current = GetCurrent();
  current.SetDevice(m_wndDevice.GetSelectedDevice());
  // The patch picked in the tree is stored first, because UpdateData below loads the tree again
  // from the record.
  int bank = 0, program = 0;
  if (SelectedPatch(bank, program)) {
    current.SetBank(bank);
    current.SetProgram(program);
    current.SendProgram(GetEventList());
  }
  UpdateData(FALSE);
  SetModifiedFlag(TRUE);
}

void PCsqStaffInstrument::OnChangeChannel() {
  if (m_bLoading) return;
  GetCurrent().SetChannel(m_wndChannel.GetCurSel());
  m_wndChannel.SetDevChan(GetCurrent().GetDevice(), GetCurrent().GetChannel());
  UpdateInstrument();
  SetModifiedFlag(TRUE);
}

void PCsqStaffInstrument::OnChangeVoice() {
  if (m_bLoading) return;
  const int index = m_wndVoice.GetCurSel();
  // Index 0 is "All", and -1, no selection, is treated the same. Index 3 gives voice 2, which the
  // list shows as "3".
  m_nVoice = index <= 0 ? kAllVoices : index - 1;
  // Only the shown record changes, so the page is not marked as modified.
  UpdateData(FALSE);
}

void PCsqStaffInstrument::OnUpdateFind() {
  if (m_bLoading) return;
  CString text;
  m_wndFind.GetWindowText(text);
  // The search runs on each change of the text; holding Shift makes it go upwards.
  SelectVoice(text, ::GetKeyState(VK_SHIFT) < 0, 0);
}

void PCsqStaffInstrument::SelectVoice(const CString& text, int backward, int exact) {
  if (!m_wndTree.m_hWnd || text.IsEmpty()) return;
  const UINT relation = backward ? TVGN_PREVIOUSVISIBLE : TVGN_NEXTVISIBLE;
  HTREEITEM start = m_wndTree.GetSelectedItem();
  // With nothing selected the search begins at the first item, in either direction.
  if (!start) start = m_wndTree.GetRootItem();
  HTREEITEM found = m_wndTree.GetNextItemWithString(text, start, relation, exact);
  if (!found) {
    // Once more from the first item (the last one going backwards).
    HTREEITEM from = m_wndTree.GetRootItem();
    // The tree is walked to its last visible item, from which a backward search can wrap round.
    if (backward)
      for (HTREEITEM next = from; next; next = m_wndTree.GetNextItem(next, TVGN_NEXTVISIBLE)) from = next;
    if (from) {
      const CString label = m_wndTree.GetItemText(from);
      CString lower = label, wanted = text;
      lower.MakeLower();
      wanted.MakeLower();
      // The wrapped search tests its starting item here, before asking for the next match, so a
      // match on the very first or last item is not missed.
      found = (exact ? label == text : lower.Find(wanted) >= 0)
                  ? from
                  : m_wndTree.GetNextItemWithString(text, from, relation, exact);
    }
  }
  // Selecting the item raises TVN_SELCHANGED, so outside loading a found patch goes through
  // OnChangeProgram like one picked by hand.
  if (found) m_wndTree.SelectItem(found);
}

BOOL PCsqStaffInstrument::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    if (m_wndFind.m_hWnd && msg->hwnd == m_wndFind.m_hWnd) {
      // Return searches; it neither applies nor closes the sheet.
      CString text;
      m_wndFind.GetWindowText(text);
      SelectVoice(text, ::GetKeyState(VK_SHIFT) < 0, 0);
      return TRUE;
    }
    // Return in a child control of the patch list only takes the focus away from that control; it
    // is not passed on to the sheet.
    if (m_wndPatches.m_hWnd && ::GetParent(msg->hwnd) == m_wndPatches.m_hWnd) {
      SetFocus();
      return TRUE;
    }
  }
  return MCInspectorPage::PreTranslateMessage(msg);
}

void PCsqStaffInstrument::Audition(int show) {
  if (!m_wndAudition.m_hWnd) return;
  // SW_SHOWNA shows the window without activating it, so the focus stays in the inspector.
  m_wndAudition.ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void PCsqStaffInstrument::OnAudition() {
  m_bAudition = !m_bAudition;
  Audition(m_bAudition);
}

LRESULT PCsqStaffInstrument::OnAuditionClose(WPARAM, LPARAM) {
  m_bAudition = FALSE;
  Audition(FALSE);
  return 0;
}

void PCsqStaffInstrument::Expand(int expand) {
  if (m_wndTree.m_hWnd) m_wndTree.ExpandAll(expand);
}

void PCsqStaffInstrument::OnExpand() {
  // This call was posted by UpdateInstrument to expand a reloaded tree. It is no choice of the
  // user's, so m_bExpandAll stays as it is.
  if (m_bExpandPending) {
    m_bExpandPending = FALSE;
    Expand(TRUE);
    return;
  }
  m_bExpandAll = !m_bExpandAll;
  Expand(m_bExpandAll);
}

void PCsqStaffInstrument::OnShowProg() {
  m_wndTree.SetShowProg(!m_wndTree.GetShowProg());
  m_wndTree.Refresh();
  // Loading the page again restores the tree's selection from the current record after the
  // refresh.
  UpdateData(FALSE);
}

void PCsqStaffInstrument::OnShowBank() {
  m_wndTree.SetShowBank(!m_wndTree.GetShowBank());
  m_wndTree.Refresh();
  UpdateData(FALSE);
}

void PCsqStaffInstrument::OnDisplayStyle(UINT id) {
  m_wndTree.SetDisplayStyle(id == ID_INSTR_BY_BANK ? 1 : 0);
  m_wndTree.Refresh();
  UpdateData(FALSE);
}

void PCsqStaffInstrument::OnDeviceProps() {
  MCDeviceProperties dialog(this);
  if (dialog.DoDevice(m_wndDevice.GetSelectedDevice()) == IDOK) SetModified(TRUE);
}

void PCsqStaffInstrument::OnInitMenuPopup(CMenu* menu, UINT, BOOL system) {
  // The window's system menu raises the same message and holds none of these commands.
  if (system || !menu) return;
  menu->CheckMenuItem(ID_INSTR_AUDITION, m_bAudition ? MF_CHECKED : MF_UNCHECKED);
  menu->CheckMenuItem(ID_INSTR_SHOW_BANK, m_wndTree.GetShowBank() ? MF_CHECKED : MF_UNCHECKED);
  menu->CheckMenuItem(ID_INSTR_SHOW_PROG, m_wndTree.GetShowProg() ? MF_CHECKED : MF_UNCHECKED);
  // The two grouping commands exclude each other. Their ids must stay next to each other, type
  // first, since the range here and in the message map spans both.
  menu->CheckMenuRadioItem(ID_INSTR_BY_TYPE, ID_INSTR_BY_BANK,
                           m_wndTree.GetDisplayStyle() ? ID_INSTR_BY_BANK : ID_INSTR_BY_TYPE, MF_BYCOMMAND);
  menu->CheckMenuItem(ID_INSTR_EXPAND, m_bExpandAll ? MF_CHECKED : MF_UNCHECKED);
}

void PCsqStaffInstrument::EnableVoiceControls(BOOL enable) {
  // Enabling the voice controls must not open the device box while the default device is in force.
  m_wndDevice.EnableWindow(enable && !PlayDefaultDevice());
  m_wndChannel.EnableWindow(enable);
  m_wndVoice.EnableWindow(enable);
}

void PCsqStaffInstrument::SetAdvanced(int on) {
  // Any nonzero value becomes TRUE, so that the comparison with m_bAdvanced is sound.
  on = on ? TRUE : FALSE;
  if (on == m_bAdvanced) return;
  m_bAdvanced = on;
  if (on) {
    m_wndPatches.Fill(GetEventList(), m_nVoice, GetCurrent().GetInstrumentFile());
    m_wndTime.EnableWindow(FALSE);
    m_wndDelete.EnableWindow(FALSE);
    m_wndNew.EnableWindow(TRUE);
    SetWindowPos(nullptr, 0, 0, m_rectFull.Width(), m_rectFull.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    SetDlgItemText(IDC_INSTR_LIST, "List  <<");
    UpdatePatchInfo(TRUE);
  } else {
    SetWindowPos(nullptr, 0, 0, m_rectCompact.Width(), m_rectCompact.Height(), SWP_NOMOVE | SWP_NOZORDER);
    SetDlgItemText(IDC_INSTR_LIST, "List  >>");
    // Closing the list gives up a new or picked change, so the controls that were locked for it
    // are released.
    EnableVoiceControls(TRUE);
    m_bNewPending = m_bSelected = FALSE;
  }
  // The sheet is told after the flag and the size are set, so a call to GetSize already gives the
  // new mode's size.
  if (CWnd* sheet = GetParent()) sheet->SendMessage(WM_MCINSPECTOR_PAGE, 0, (LPARAM)this);
}

void PCsqStaffInstrument::OnAdvanced() { SetAdvanced(!m_bAdvanced); }

void PCsqStaffInstrument::UpdatePatchInfo(int show) {
  m_pPatchEnv = nullptr;
  CVoiceInfo& current = GetCurrent();
  if (m_nTrack != kNoTrack && m_pDocument)
    m_pPatchEnv = CVoiceInfo::PatchEnv(TrackElement(m_pSequence, m_nTrack), std::max(current.GetVoice(), 0), 0);
  if (!show) return;
  // A new change needs a single staff; its envelope is made by the edit.
  m_wndNew.EnableWindow(m_nTrack != kNoTrack && m_pDocument != nullptr);
  m_wndDelete.EnableWindow(FALSE);
  m_wndPatches.Fill(GetEventList(), m_nVoice, current.GetInstrumentFile());
}

void PCsqStaffInstrument::OnPatchNew() {
  m_bSelected = FALSE;
  // The new change and the picked one exclude each other, and UpdateEvent chooses its work by
  // these two flags.
  m_bNewPending = TRUE;
  m_wndTime.EnableWindow(TRUE);
  m_wndDelete.EnableWindow(FALSE);
  m_wndNew.EnableWindow(FALSE);
  EnableVoiceControls(FALSE);
  // If clearing raises a notification, OnPatchSelect finds nothing selected and returns before it
  // would reset m_bNewPending.
  m_wndPatches.ClearSelection();
  MCTime zero(0.0f);
  m_wndTime.SetTimeValue(zero, TRUE);
}

void PCsqStaffInstrument::OnPatchSelect(NMHDR*, LRESULT* result) {
  if (result) *result = 0;
  if (m_bLoading) return;
  CTypedPtrList<MCEventList, ECBase*> changes;
  m_bSelected = m_wndPatches.GetSelectedPatches(changes) > 0;
  // An empty selection returns here, so a pending new change survives it.
  if (!m_bSelected) return;
  m_bNewPending = FALSE;
  // With several changes picked, the first one alone sets the time, the shown patch and what may
  // be deleted.
  ECBase* change = changes.GetHead();
  MCTime at = change->GetTime() ? *change->GetTime() : MCTime(0.0f);
  m_wndTime.SetTimeValue(at, TRUE);
  if (at == MCTime::TimeZero()) {
    // A change at zero is the voice's starting patch, so its time cannot be edited.
    m_wndTime.EnableWindow(FALSE);
    // A change at zero goes only with its voice's last note on the staff,
    // and voice 1's never.
    BOOL deletable = FALSE;
    // A change without a voice track of its own is given the number 15, which is none of the eight
    // voices in the list.
    const int voice = change->GetVoiceTrack() ? change->GetVoice() : 15;
    if (voice != 0) {
      ECBase* staff = TrackElement(m_pSequence, m_nTrack);
      if (!staff) return;
      ACFindVoiceTrack notes;
      notes.AddEvtType(37);
      notes.AddEvtType(27);
      notes.SetVoice((UINT)voice);
      notes.SetTrack((UINT)m_nTrack);
      // One note is enough to forbid the deletion, so the search may stop at the first.
      notes.SetMaxEventCount(1);
      notes.Apply(staff);
      deletable = notes.GetEventCount() == 0;
    }
    m_wndDelete.EnableWindow(deletable);
  } else {
    m_wndTime.EnableWindow(TRUE);
    m_wndDelete.EnableWindow(TRUE);
  }
  EnableVoiceControls(FALSE);
  ShowInstrument(change);
}

void PCsqStaffInstrument::ShowInstrument(ECBase* change) {
  auto* point = dynamic_cast<ECEnvPoint*>(change);
  if (!point || !m_wndTree.m_hWnd) return;
  // While the flag is up OnChangeProgram ignores the tree's notifications; otherwise showing a
  // change would write its patch into the voice record and send it.
  m_bShowingChange = TRUE;
  const float value = point->GetValue();
  // Bank is put together from two 7-bit parts: high part 1 and low part 2 give 130. UpdateEvent
  // takes it apart the same way.
  const int bank = (int)(ECPatchEnv::GetBankMSB(value) * 128 + ECPatchEnv::GetBankLSB(value));
  const int program = (int)ECPatchEnv::GetProgram(value);
  CString file = GetCurrent().GetInstrumentFile();
  m_wndTree.SetRedraw(FALSE);
  m_wndTree.LoadInstrument(file, bank, program);
  if (!file.IsEmpty())
    if (HTREEITEM item = m_wndTree.GetSelectedItem()) m_wndTree.EnsureVisible(item);
  m_wndTree.SetRedraw(TRUE);
  m_wndTree.Invalidate();
  m_bShowingChange = FALSE;
}

void PCsqStaffInstrument::OnChangeTime() {
  if (m_bLoading) return;
  SetModifiedFlag(TRUE);
}

void PCsqStaffInstrument::OnPatchDelete() {
  CTypedPtrList<MCEventList, ECBase*> changes;
  if (!m_wndPatches.GetSelectedPatches(changes) || !m_pPerformance) return;
  ECBase* first = changes.GetHead();
  const int voice = first->GetVoiceTrack() ? first->GetVoice() : 15;
  ECBase* staff = TrackElement(m_pSequence, m_nTrack);
  // All checks come before BeginUndo, so no return leaves an undo step open.
  if (!staff || !staff->GetData(0, 0)) return;
  MCCommandMgr::BeginUndo(m_pPerformance, "Delete Patches");
  MCCommandList commands;
  ConfigureRemove(&changes, commands);
  // The voice's last change goes with its envelope, in the same step.
  ECPatchEnv* envelope = CVoiceInfo::PatchEnv(staff, voice, 0);
  // The count is taken before the commands are applied, so the change about to be removed is still
  // in it and a count of 1 means the last.
  if (envelope && envelope->GetPointCount() <= 1) commands.AddTail(new CCRemove(envelope));
  if (!commands.IsEmpty()) commands.Apply(m_pPerformance);
  MCCommandMgr::EndUndo(m_pPerformance);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
  m_wndTime.EnableWindow(FALSE);
  EnableVoiceControls(TRUE);
  m_bNewPending = m_bSelected = FALSE;
  // The list never keeps a point that left the staff: filled again once
  // the commands are done.
  PostMessage(kRefillPatches);
}

LRESULT PCsqStaffInstrument::OnRefillPatches(WPARAM, LPARAM) {
  // The message is posted, so the list's window may be gone by the time it arrives.
  if (m_wndPatches.m_hWnd) UpdatePatchInfo(m_bAdvanced);
  return 0;
}

BOOL PCsqStaffInstrument::OnQueryCancel() {
  m_bNewPending = m_bSelected = FALSE;
  return MCInspectorPage::OnQueryCancel();
}

BOOL PCsqStaffInstrument::OnApply() {
  // The flag is read before the base class applies the page, so that it tells of the edits about
  // to be stored.
  const BOOL modified = IsModified();
  const BOOL result = MCInspectorPage::OnApply();
  if (result && modified) {
    // The change has been stored by now; leaving a flag up would make the next apply handle it
    // again.
    m_bNewPending = m_bSelected = FALSE;
    if (m_wndTime.m_hWnd) m_wndTime.EnableWindow(FALSE);
    PostMessage(kRefillPatches);
  }
  return result;
}

void PCsqStaffInstrument::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  MCInspectorPage::UpdateEvent(event, commands);
  if (!event || event->GetEventId() != 55) return;
  CVoiceInfo& current = GetCurrent();
  auto patchEdit = [&commands]() {
    return static_cast<CCEditPatch*>(commands.GetCommand(CCEditPatch::kCommandId, RUNTIME_CLASS(CCEditPatch)));
  };
  // Exactly one of three jobs is done for a staff: add a new change, edit the picked one, or store
  // the voice records.
  if (m_bNewPending) {
    // A new change needs a known bank and program.
    MCTime at = m_wndTime.GetTimeValue();
    const int voice = std::max(current.GetVoice(), 0);
    // The last argument is 1 here and 0 for plain lookups, as a new change needs an envelope to go
    // into.
    ECPatchEnv* envelope = CVoiceInfo::PatchEnv(event, voice, 1);
    if (envelope && current.GetBank() >= 0 && current.GetProgram() >= 0) {
      // If the envelope already has a point at this time, its patch is edited instead of adding a
      // second point there.
      if (ECEnvPoint* existing = envelope->GetPointAt(at)) {
        if (CCEditPatch* edit = patchEdit())
          if (CCEditPatchItem* item = edit->EditPatch(static_cast<ECStaff*>(event), existing->GetVoice(), at))
            item->SetPatch(current.GetProgram(), current.GetBank());
      } else {
        auto* change = new ECProgramChange;
        change->SetTime(&at);
        // Bank 130 is split into 130 / 128 = 1 and 130 % 128 = 2, the two 7-bit parts of a MIDI
        // bank number.
        change->SetValue(ECPatchEnv::MakePatchValue((BYTE)((current.GetBank() / 128) % 128),
                                                    (BYTE)(current.GetBank() % 128), (BYTE)current.GetProgram()));
        change->SetVoiceTrack(voice, m_nTrack);
        auto* add = static_cast<CCAddEnvPoint*>(commands.GetCommand(3, RUNTIME_CLASS(CCAddEnvPoint)));
        if (add)
          add->Add(change, envelope, FCMidi::MidiNull());
        else
          change->Unref(1);
      }
    }
  } else if (m_bSelected) {
    CTypedPtrList<MCEventList, ECBase*> changes;
    if (m_wndPatches.GetSelectedPatches(changes)) {
      auto* change = dynamic_cast<ECEnvPoint*>(changes.GetHead());
      int bank = 0, program = 0;
      MCTime at = change && change->GetTime() ? *change->GetTime() : MCTime(0.0f);
      // The patch is edited only if the packed value really differs, so moving a change in time
      // adds no needless patch edit.
      if (change && SelectedPatch(bank, program) &&
          ECPatchEnv::MakePatchValue((BYTE)((bank / 128) % 128), (BYTE)(bank % 128), (BYTE)program) !=
              change->GetValue())
        if (CCEditPatch* edit = patchEdit()) {
          // The edit goes to the staff on the change's own track; the event passed in serves only
          // if that staff is not found.
          ECBase* owner = TrackElement(m_pSequence, change->GetTrack());
          if (auto* staff = dynamic_cast<ECStaff*>(owner ? owner : event))
            if (CCEditPatchItem* item = edit->EditPatch(staff, change->GetVoice(), at)) item->SetPatch(program, bank);
        }
      MCTime edited = m_wndTime.GetTimeValue();
      // The patch edit above names the change by its old time, so the move is a separate command,
      // added after it.
      if (change && edited != at) {
        auto* move = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
        if (move) move->EditTime(change, &edited);
      }
    }
  } else {
    // Each of the eight records is asked; with "All" chosen, DoDataExchange has already copied the
    // changed parts of record 0 to the others.
    for (CVoiceInfo& record : m_records) record.UpdateEvent(event, commands);
  }
}

void PCsqStaffInstrument::OnDestroy() {
  // The audition window belongs to the main window, not to the page, so it would outlive the page
  // if it were not destroyed here.
  m_wndAudition.Detach();
  PfWriteProfileInt(kInstrumentSection, "Audition", m_bAudition ? 1 : 0);
  PfWriteProfileInt(kInstrumentSection, "Expanded", m_bExpandAll ? 1 : 0);
  PfWriteProfileInt(kInstrumentSection, "Style", m_wndTree.GetDisplayStyle());
  PfWriteProfileInt(kInstrumentSection, "ShowProg", m_wndTree.GetShowProg());
  PfWriteProfileInt(kInstrumentSection, "ShowBank", m_wndTree.GetShowBank());
  MCInspectorPage::OnDestroy();
}
