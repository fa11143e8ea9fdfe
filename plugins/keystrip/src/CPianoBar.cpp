/*
 * Tool bar of the note editor, with a track box, a voice box, two zoom buttons and a button that
 * opens a menu of grid and note formats. Update copies the frame's track and voice into the boxes,
 * and the selection handlers copy the user's choice back; both directions pass through
 * DoDataExchange. The bar holds a pointer to its frame and writes the frame's members directly, so
 * a changed track must be followed by the frame's UpdateViews. Menu choices are sent to the frame,
 * not handled here.
 */
#include <algorithm>

#include "interface/registry/MCUtilities.h"
#include "kernwood/spine/ECBase.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/KeystripIds.h"
#include "sequencer/SCSequence.h"

IMPLEMENT_DYNAMIC(CPianoBar, MCDialogBar)

BEGIN_MESSAGE_MAP(CPianoBar, MCDialogBar)
ON_CBN_SELCHANGE(CPianoBar::IDC_TRACK_BOX, OnTrack)
ON_CBN_SELCHANGE(CPianoBar::IDC_VOICE_BOX, OnVoice)
ON_BN_CLICKED(ID_PIANO_RULER, OnGrid)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CPianoBar::OnEraseBkgnd(CDC* dc) {
  // The whole client area is painted here, and returning TRUE tells Windows that no further
  // erasing is needed.
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

CPianoBar::~CPianoBar() {
  if (m_menu.GetSafeHmenu()) m_menu.DestroyMenu();
}

BOOL CPianoBar::Create(CWnd* parent) {
  if (!MCDialogBar::Create(parent, IDD)) return FALSE;
  // Null when the parent is another kind of window; the methods that use the frame test for that.
  m_pFrame = dynamic_cast<CKeystripWnd*>(parent);
  // The base creates bars hidden; this one is always shown.
  ShowWindow(SW_SHOWNA);
  return TRUE;
}

// Attaches the button and box objects to the dialog's controls and works out the bar's size. The
// plug-in's resource module is selected for the loading and reset afterwards.
void CPianoBar::InitBar() {
  SetResourceModule("PlugIns\\Keystrip.DLL");
  // The table holds references, so the loop sets up the member buttons themselves and not copies.
  struct {
    MCButton& button;
    UINT id;
    int mode;
  } buttons[] = {{m_btnZoomOut, ID_ZOOM_OUT, 5}, {m_btnZoomIn, ID_ZOOM_IN, 5}, {m_btnGrid, ID_PIANO_RULER, 1}};
  for (auto& b : buttons) {
    // A button that fails to load is left out and the rest are still prepared.
    if (!b.button.AutoLoad(b.id, this)) continue;
    b.button.SetTransparentColor(RGB(0, 0, 255));
    b.button.SetButtonStyle(MCStateButton::kPush);
    b.button.SetDisabledState(2);
    b.button.SetButtonMode(b.mode);
  }
  if (m_trackBox.SubclassDlgItem(IDC_TRACK_BOX, this)) {
    m_trackBox.SetDisplayTrackNum(TRUE);
    m_trackBox.SetCurSel(0);
  }
  if (m_voiceBox.SubclassDlgItem(IDC_VOICE_BOX, this)) m_voiceBox.SetCurSel(0);
  ResetResourceModule();
  // The voice box sets the bar's extent, with 5 pixels to spare: a box ending at 300 across and 24
  // down gives 305 by 29. Its screen rectangle must be converted to client coordinates first.
  if (m_voiceBox.m_hWnd) {
    CRect r;
    m_voiceBox.GetWindowRect(&r);
    ScreenToClient(&r);
    m_sizeDefault = CSize(r.right + 5, r.bottom + 5);
  }
}

void CPianoBar::DoDataExchange(CDataExchange* dx) {
  MCDialogBar::DoDataExchange(dx);
  DDX_CBIndex(dx, IDC_TRACK_BOX, m_nTrackIndex);
  if (!m_voiceBox.m_hWnd) return;
  if (!dx->m_bSaveAndValidate) {
    // List entry 0 stands for voice 14, and the others are shifted by one: voice 3 is entry 4.
    m_voiceBox.SetCurSel(m_nVoice == 14 ? 0 : m_nVoice + 1);
    return;
  }
  // The reverse mapping: entry 4 is voice 3, while entry 0 and no selection (-1) both give 14.
  const int index = m_voiceBox.GetCurSel();
  m_nVoice = index < 1 ? 14 : index - 1;
  if (!m_pFrame) return;
  // The box keeps the track event's pointer as item data. The index is checked first because it is
  // -1 when nothing is selected.
  ECBase* track = m_nTrackIndex >= 0 && m_nTrackIndex < m_trackBox.GetCount()
                      ? reinterpret_cast<ECBase*>(m_trackBox.GetItemData(m_nTrackIndex))
                      : nullptr;
  m_pFrame->m_pCurrentTrack = track;
  // Without a track the old number stays until the frame's next UpdateViews sets it to 1.
  if (track) m_pFrame->m_nTrack = track->GetTrack();
}

// The track list is filled before UpdateData selects an entry in it. The frame counts tracks from
// 1 and the box from 0, so track 1 is entry 0.
void CPianoBar::Update() {
  if (!m_pFrame || !m_hWnd) return;
  if (m_trackBox.m_hWnd) m_trackBox.SetDocument(m_pFrame->GetDocument(), TRUE);
  m_nTrackIndex = m_pFrame->m_nTrack - 1;
  m_nVoice = m_pFrame->m_nVoice;
  UpdateData(FALSE);
}

// UpdateData has already put the new track into the frame when the forced refresh starts, so the
// panes are redrawn for that track.
void CPianoBar::OnTrack() {
  UpdateData(TRUE);
  if (!m_pFrame) return;
  m_pFrame->m_bMeasuresDirty = 1;
  m_pFrame->UpdateViews(TRUE);
}

// The choice is kept in the frame even without a performance; with one, it is also applied there
// as a voice state.
void CPianoBar::OnVoice() {
  UpdateData(TRUE);
  if (!m_pFrame) return;
  m_pFrame->m_nVoice = m_nVoice;
  if (!m_pFrame->m_pPerf) return;
  auto* state = new SCVoice(SCVoice::kVoice);
  state->SetVoice(m_nVoice);
  state->Apply(m_pFrame->m_pPerf);
}

// Builds one popup from two menu resources: the grid entries, then a separator and copies of the
// note entries. The caller owns the result and must destroy it. Returns null if the grid menu
// can't be loaded, whatever became of the note menu.
HMENU CPianoBar::MakeGridMenu() {
  HMENU grid = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_GRID_MENU));
  HMENU notes = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_NOTE_MENU));
  HMENU popup = grid ? ::GetSubMenu(grid, 0) : nullptr;
  HMENU notePopup = notes ? ::GetSubMenu(notes, 0) : nullptr;
  // Detached from its parent, as DestroyMenu on the parent would otherwise destroy the popup too.
  // The note popup stays attached, since its entries are copied and it may go with its parent.
  if (popup) ::RemoveMenu(grid, 0, MF_BYPOSITION);
  if (popup && notePopup) {
    ::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
    const int count = ::GetMenuItemCount(notePopup);
    for (int i = 0; i < count; ++i) {
      // Check and grey marks are carried over with the entries; separators have no text or id and
      // are added separately.
      const UINT state = ::GetMenuState(notePopup, (UINT)i, MF_BYPOSITION);
      if (state & MF_SEPARATOR) {
        ::AppendMenu(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      char text[128] = "";
      ::GetMenuString(notePopup, (UINT)i, text, sizeof text, MF_BYPOSITION);
      ::AppendMenu(popup, MF_STRING | (state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)), ::GetMenuItemID(notePopup, i),
                   text);
    }
  }
  if (grid) ::DestroyMenu(grid);
  if (notes) ::DestroyMenu(notes);
  if (!popup) return nullptr;
  // The marks are set anew from the frame each time the menu is built. The clamps keep the marked
  // id inside its group of four.
  if (m_pFrame) {
    ::CheckMenuRadioItem(popup, ID_GRID_FIRST, ID_GRID_FIRST + 3,
                         ID_GRID_FIRST + std::clamp(m_pFrame->m_nGridMode, 0, 3), MF_BYCOMMAND);
    ::CheckMenuItem(popup, ID_SHOW_NOTE_NUMBER,
                    MF_BYCOMMAND | (m_pFrame->m_bShowNoteNumber ? MF_CHECKED : MF_UNCHECKED));
    ::CheckMenuRadioItem(popup, ID_NOTE_FORMAT_FIRST, ID_NOTE_FORMAT_FIRST + 3,
                         ID_NOTE_FORMAT_FIRST + std::clamp(m_pFrame->m_nNoteFormat, 0, 3), MF_BYCOMMAND);
  }
  return popup;
}

void CPianoBar::OnGrid() {
  HMENU popup = MakeGridMenu();
  if (!popup) return;
  CRect r;
  // The menu opens below the grid button, or below the bar's left edge if that button wasn't
  // loaded.
  if (m_btnGrid.m_hWnd) {
    m_btnGrid.SetButtonState(0);
    m_btnGrid.GetWindowRect(&r);
  } else {
    GetWindowRect(&r);
  }
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, r.left, r.bottom, 0,
                   m_pFrame ? m_pFrame->m_hWnd : GetParent()->m_hWnd, nullptr);
  ::DestroyMenu(popup);
}
