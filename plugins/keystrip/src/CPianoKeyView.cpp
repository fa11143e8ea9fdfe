/*
 * Draws the piano keyboard beside the note rows and lets the mouse play it. A point becomes a note
 * through NoteAt and VPtoNOTE, which count rows downward from note 127. A press plays the note and
 * remembers it, a drag plays a note when it reaches another key, and a move just names the key in
 * the status line. Voice, track and note format are read from the frame at each use, so they need
 * no copy here.
 */
#include "keystrip/CPianoKeyView.h"

#include <algorithm>

#include "interface/controls/MCNoteEdit.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/SCBase.h"
#include "keystrip/KeystripIds.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

IMPLEMENT_DYNCREATE(CPianoKeyView, CKeystripPane)

BEGIN_MESSAGE_MAP(CPianoKeyView, CKeystripPane)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

CPianoKeyView::CPianoKeyView() {
  SetResourceModule("PlugIns\\Keystrip.DLL");
  m_keys.AttachResource("PIANOKEYS", 0);
  ResetResourceModule();
  // Dragging stays on, so that a held button reports its moves; no rubber
  // band is drawn.
  SetDragSelect(3, FALSE);
}

BOOL CPianoKeyView::Create(LPCTSTR cls, LPCTSTR name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           CCreateContext* context) {
  if (!CKeystripPane::Create(cls, name, style, rect, parent, id, context)) return FALSE;
  // Gives the new window its extent from the row height already set.
  SetRowHeight(m_nRowHeight);
  return TRUE;
}

// A height of zero or less is ignored, which keeps the extent positive. At height 8 the 128 rows
// make a view 1024 high.
void CPianoKeyView::SetRowHeight(int h) {
  if (h <= 0) return;
  m_nRowHeight = h;
  SetViewSize(CSize(98, 128 * h));
}

// With rows 8 high, y = 20 is row 2 and so note 125. The bottom edge, 1024, would be row 128 and
// is held to 127, giving note 0, so a point outside the keyboard still yields a valid note.
int CPianoKeyView::VPtoNOTE(int y) const {
  CRect ext = GetExtent();
  ext.NormalizeRect();
  y = std::clamp(y, (int)ext.top, (int)ext.bottom);
  const int row = std::clamp(y / std::max(1, m_nRowHeight), 0, 127);
  return 127 - row;
}

void CPianoKeyView::OnDraw(CDC* dc) {
  CKeystripPane::OnDraw(dc);
  if (m_keys.IsEmpty()) return;
  const CSize size = m_keys.GetDimensions();
  // Widened by one unit on each side so that rounding in the conversion doesn't leave an undrawn
  // edge. Normalizing is needed because the logical axis may run the other way.
  CRect clip = m_rectDraw;
  clip.InflateRect(1, 1);
  VPtoLP(&clip);
  clip.NormalizeRect();
  CRect src(0, 0, size.cx, size.cy);
  // Each copy of the picture is one octave, B at its top, C at its bottom;
  // the first copy starts four rows above the view so that row 0 is G 127.
  for (int i = 0; i <= 10; ++i) {
    // Copy 0 begins at row -4 and copy 10 at row 116, ending at row 128, so the eleven copies
    // reach exactly to the last row.
    CPoint at(0, i * 12 * m_nRowHeight - 4 * m_nRowHeight);
    VPtoLP(&at, 1);
    CRect target(at.x, at.y, at.x + size.cx, at.y + 12 * m_nRowHeight);
    CRect common;
    // Copies outside the area being repainted are skipped.
    if (common.IntersectRect(&target, &clip)) m_keys.Draw(dc, target, src);
  }
}

// Sends the note directly to the port on the device and channel of the current track's voice. A
// missing track, voice map or port means silence, not an error.
void CPianoKeyView::PlayNote(int note) {
  if (!m_pFrame || !m_pFrame->m_pCurrentTrack) return;
  DCsqTrack* track = DCsqTrack::GetTrackData(m_pFrame->m_pCurrentTrack, 1, m_pFrame->m_pSequence);
  if (!track) return;
  // Voice 14 names no single voice of the track, so voice 0 is sounded for it.
  const int voice = m_pFrame->m_nVoice == 14 ? 0 : m_pFrame->m_nVoice;
  MCVoiceMap* map = track->GetVoiceMap((unsigned)voice);
  if (!map) return;
  // A MIDI short message packed as status, note and velocity from the low byte up. Note 60 on
  // channel value 2 gives 0x7F3C92 for on and 0x003C82 for off, the latter with velocity 0.
  const DWORD on = (0x90u | (map->GetChannel() & 0x0F)) | ((DWORD)(note & 0x7F) << 8) | (127u << 16);
  const DWORD off = (on & 0x00FF00u) | (0x80u | (map->GetChannel() & 0x0F));
  if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->SendMidiNote(map->GetDevice(), on, off, 250, 0);
}

// Format 0 gives the formatted name alone even when numbers are switched on; with other formats
// note 60 gets "(60)" after its name.
CString CPianoKeyView::StatusText(int note) const {
  const int format = m_pFrame ? m_pFrame->m_nNoteFormat : 0;
  CString name, text;
  MCNoteEdit::FormatNoteString(name, note, format);
  if (m_pFrame && m_pFrame->m_bShowNoteNumber && format != 0)
    text.Format("%s (%d)", (const char*)name, note);
  else
    text.Format("%s", (const char*)name);
  return text;
}

void CPianoKeyView::UpdateStatus(int note) {
  if (!m_pFrame || !m_pFrame->m_pPerf) return;
  (new SCStatus(1800, StatusText(note)))->Apply(m_pFrame->m_pPerf);
}

// OnPrepareDC sets up the device context for the scrolled view, so the converted point refers to
// the whole keyboard and not to its visible part.
int CPianoKeyView::NoteAt(CPoint pt) {
  CClientDC dc(this);
  OnPrepareDC(&dc);
  DPtoVP(&dc, &pt, 1);
  return VPtoNOTE(pt.y);
}

void CPianoKeyView::OnLButtonDown(UINT flags, CPoint pt) {
  const int note = NoteAt(pt);
  ShowNote(note);
  PlayNote(note);
  // Remembered before dragging can begin, so a first small move on the same key doesn't sound it
  // again.
  m_nLastNote = note;
  MCScrollView::OnLButtonDown(flags, pt);
}

void CPianoKeyView::OnMouseDragContinue(UINT flags, CPoint& pt) {
  // Notes come from reported mouse positions: keys passed between two reports stay silent.
  const int note = NoteAt(pt);
  // A glissando: each key entered sounds once, also one left and entered
  // again.
  if (note != m_nLastNote) {
    ShowNote(m_nLastNote);
    ShowNote(note);
    PlayNote(note);
    m_nLastNote = note;
  }
  // Refreshed on every drag report, also when the key hasn't changed.
  UpdateStatus(note);
  CKeystripPane::OnMouseDragContinue(flags, pt);
}

void CPianoKeyView::OnMouseMove(UINT flags, CPoint pt) {
  UpdateStatus(NoteAt(pt));
  MCScrollView::OnMouseMove(flags, pt);
}

void CPianoKeyView::UpdateCursor() {
  HCURSOR cursor = ::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_INSERT_NOTE));
  if (cursor) ::SetCursor(cursor);
}

// Returns a popup that the caller must destroy, or null if the resource has none.
HMENU CPianoKeyView::MakeNoteMenu() const {
  HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(IDR_NOTE_MENU));
  if (!menu) return nullptr;
  // The popup is taken out of the loaded menu before that menu is destroyed, or it would be
  // destroyed along with it.
  HMENU popup = ::GetSubMenu(menu, 0);
  ::RemoveMenu(menu, 0, MF_BYPOSITION);
  ::DestroyMenu(menu);
  if (!popup) return nullptr;
  // A format outside 0 to 3 would put the mark on an id outside the group.
  const int format = m_pFrame ? std::clamp(m_pFrame->m_nNoteFormat, 0, 3) : 0;
  ::CheckMenuItem(popup, ID_SHOW_NOTE_NUMBER,
                  MF_BYCOMMAND | (m_pFrame && m_pFrame->m_bShowNoteNumber ? MF_CHECKED : MF_UNCHECKED));
  ::CheckMenuRadioItem(popup, ID_NOTE_FORMAT_FIRST, ID_NOTE_FORMAT_FIRST + 3, ID_NOTE_FORMAT_FIRST + format,
                       MF_BYCOMMAND);
  return popup;
}

void CPianoKeyView::OnContextMenu(CWnd*, CPoint pt) {
  HMENU popup = MakeNoteMenu();
  if (!popup) return;
  // The frame's note-format handler carries out the choice.
  ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0,
                   m_pFrame ? m_pFrame->m_hWnd : GetParentFrame()->m_hWnd, nullptr);
  ::DestroyMenu(popup);
}
