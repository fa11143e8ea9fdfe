/*
 * Keeps a page of notation settings, whose dialog template and strings are built here as tables
 * and registered by a static object. The members hold the settings: LoadPrefs fills them from the
 * stored preferences, the Show methods copy them into the controls, and SavePrefs writes them
 * back. A control's handler typically changes its member, calls the matching Show method and marks
 * the page modified. The live recording check box differs: its value passes through
 * DoDataExchange. OnInitDialog has to attach the controls before LoadPrefs shows anything in them.
 */
#include "grafton/CPrefsPgNotation.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "grafton/CPrefsPgDrum.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/states/Preferences.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"

namespace {

const char kNotationPrefs[] = "Settings\\Notation";
// Only DrawNotes is stored in this section; the other settings go under the notation section
// above.
const char kGeneralPrefs[] = "Settings";

// Resolutions of slider positions 0 to 5, and the preview note's length
// (a quarter is 1) for each.
const int kNotationResolutions[6] = {256, 128, 64, 32, 16, 8};
// Both arrays are indexed by slider position and must stay in step with the strings at
// IDS_RESOLUTION_FIRST. A quarter counts 256, so position 2 pairs 64 with 64 / 256 = 0.25, a 16th.
const float kNotationLengths[6] = {1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
// These two counts must match the combo box entries in kNotationInit, because LoadPrefs uses them
// to reject stored indices.
const int kNotationTupletTypes = 10;
const int kNotationTupletNotes = 7;

#define PN CPrefsPgNotation
// clang-format off
const PfStringEntry kNotationStrings[] = {
  {PN::IDS_RESOLUTION_FIRST + 0, "Quarter Note"},
  {PN::IDS_RESOLUTION_FIRST + 1, "8th Note"},
  {PN::IDS_RESOLUTION_FIRST + 2, "16th Note"},
  {PN::IDS_RESOLUTION_FIRST + 3, "32nd Note"},
  {PN::IDS_RESOLUTION_FIRST + 4, "64th Note"},
  {PN::IDS_RESOLUTION_FIRST + 5, "128th Note"},
};

// There is no CBS_SORT here: the list index is the value that gets saved, so entries must stay in
// the order they were inserted.
const DWORD kNotationCombo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
const PfDialogItem kNotationItems[] = {
  {"Button", "Resolution", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 236, 44},
  {TRACKBAR_CLASS, nullptr, PN::IDC_RESOLUTION, WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, 0, 13, 17, 110, 20},
  {"Button", "", PN::IDC_PREVIEW, WS_VISIBLE | BS_OWNERDRAW, 0, 130, 13, 32, 32},
  {"Static", "Quarter Note", PN::IDC_RESOLUTION_LABEL, WS_VISIBLE, 0, 168, 24, 70, 9},
  {"Button", "Tuplets", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 52, 236, 48},
  {"Button", "Look For &Tuplets:", PN::IDC_TUPLETS, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 13, 65, 80, 10},
  {"Static", "Type", -1, WS_VISIBLE, 0, 100, 66, 22, 9},
  {"ComboBox", nullptr, PN::IDC_TUPLET_TYPE, kNotationCombo, 0, 124, 64, 112, 120},
  {"Static", "Note", -1, WS_VISIBLE, 0, 100, 83, 22, 9},
  {"ComboBox", nullptr, PN::IDC_TUPLET_NOTE, kNotationCombo, 0, 124, 81, 112, 100},
  {"Button", "Note Duration", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 104, 236, 30},
  {"ScrollBar", nullptr, PN::IDC_DURATION_BAR, WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 0, 13, 117, 110, 10},
  {"Edit", "", PN::IDC_DURATION, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 130, 115, 28, 13},
  {"Static", "% of max value", -1, WS_VISIBLE, 0, 162, 117, 76, 9},
  {"Button", "Notate during live recording", PN::IDC_DRAW_NOTES, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 140, 200, 10},
};

// The order is part of the stored format. Triplets is entry 1 and is saved as 1, so inserting or
// moving an entry changes what existing preferences mean.
const PfDialogInit kNotationInit[] = {
  {PN::IDC_TUPLET_TYPE, "Duplets"},      {PN::IDC_TUPLET_TYPE, "Triplets"},   {PN::IDC_TUPLET_TYPE, "Quadruplets"},
  {PN::IDC_TUPLET_TYPE, "Quintuplets"},  {PN::IDC_TUPLET_TYPE, "Sextuplets"}, {PN::IDC_TUPLET_TYPE, "Septuplets"},
  {PN::IDC_TUPLET_TYPE, "Octuplets"},    {PN::IDC_TUPLET_TYPE, "Nonuplets"},  {PN::IDC_TUPLET_TYPE, "Decuplets"},
  {PN::IDC_TUPLET_TYPE, "Group of Eleven"},
  {PN::IDC_TUPLET_NOTE, "Whole Note"},   {PN::IDC_TUPLET_NOTE, "Half Note"},  {PN::IDC_TUPLET_NOTE, "Quarter Note"},
  {PN::IDC_TUPLET_NOTE, "8th Note"},     {PN::IDC_TUPLET_NOTE, "16th Note"},  {PN::IDC_TUPLET_NOTE, "32nd Note"},
  {PN::IDC_TUPLET_NOTE, "64th Note"},
};

const PfDialogTemplate kNotationTemplates[] = {
  {PN::IDD, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 250, 155, "Notation", "Liberation Sans", 8,
   kNotationItems, std::size(kNotationItems), kNotationInit, std::size(kNotationInit)},
};
// clang-format on
#undef PN

// The constructor registers the tables during static initialisation, and the destructor removes
// them in reverse order under the same name.
struct NotationResources {
  NotationResources() {
    RegisterStringTable("grafton-prefs-notation", kNotationStrings, std::size(kNotationStrings));
    RegisterDialogTable("grafton-prefs-notation", kNotationTemplates, std::size(kNotationTemplates));
  }
  ~NotationResources() {
    UnregisterDialogTable("grafton-prefs-notation");
    UnregisterStringTable("grafton-prefs-notation");
  }
} s_notationResources;

// Static storage keeps the addresses handed to AddPlugin valid for the rest of the run.
CPluginPrefs s_notationRecords[] = {
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgNotation), 3, 120),
    CPluginPrefs(RUNTIME_CLASS(CPrefsPgDrum), 3, 120),
};

}  // namespace

// Adds the records on the first call only, but returns their number, 2, on later calls too.
int AddNotationPrefsPages() {
  static bool added = false;
  if (!added) {
    added = true;
    for (CPluginPrefs& record : s_notationRecords) CPluginPrefs::AddPlugin(&record);
  }
  return (int)std::size(s_notationRecords);
}

IMPLEMENT_DYNCREATE(CPrefsPgNotation, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgNotation, MCPrefsPage)
// The scrolling control arrives as its window: the slider is no scroll bar.
ON_MESSAGE(WM_HSCROLL, OnHScrollMessage)
ON_BN_CLICKED(IDC_TUPLETS, OnTupletsClicked)
ON_CBN_SELCHANGE(IDC_TUPLET_TYPE, OnTupletType)
ON_CBN_SELCHANGE(IDC_TUPLET_NOTE, OnTupletNote)
ON_EN_KILLFOCUS(IDC_DURATION, OnDurationKillFocus)
ON_BN_CLICKED(IDC_DRAW_NOTES, OnDrawNotes)
END_MESSAGE_MAP()

CPrefsPgNotation::CPrefsPgNotation() : MCPrefsPage(IDD) {}

CPrefsPgNotation::~CPrefsPgNotation() {
  // The button holds a reference of its own.
  m_preview.SetEvent(nullptr, 0);
  // The pointer is still null if the dialog was never opened, since OnInitDialog creates the note.
  if (m_pPreview) m_pPreview->Unref(1);
}

// Finds the slider position for a stored resolution: 32 gives 3, while a value missing from the
// table, such as 100, gives -1.
int CPrefsPgNotation::PositionOfResolution(int resolution) {
  for (int i = 0; i < (int)std::size(kNotationResolutions); ++i)
    if (kNotationResolutions[i] == resolution) return i;
  return -1;
}

BOOL CPrefsPgNotation::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_slider.SubclassDlgItem(IDC_RESOLUTION, this);
  m_slider.SetRange(0, 5, TRUE);
  m_label.SubclassDlgItem(IDC_RESOLUTION_LABEL, this);
  // The note is made once and kept if the dialog is initialised again. This reference is released
  // in the destructor; ShowResolution replaces the length of 1 given here.
  if (!m_pPreview) {
    m_pPreview = new ECNote(MCTime(0.0f), MCTime(1.0f));
    m_pPreview->Ref();
  }
  m_preview.SubclassMusicButton(IDC_PREVIEW, this, m_pPreview);
  m_preview.SetButtonStyle(MCStateButton::kStatic);
  m_preview.SetButtonMode(0);
  m_tuplets.SubclassDlgItem(IDC_TUPLETS, this);
  m_tupletType.SubclassDlgItem(IDC_TUPLET_TYPE, this);
  m_tupletNote.SubclassDlgItem(IDC_TUPLET_NOTE, this);
  m_durationBar.SubclassDlgItem(IDC_DURATION_BAR, this);
  ::SetScrollRange(m_durationBar.m_hWnd, SB_CTL, 1, 100, TRUE);
  m_durationEdit.SubclassDlgItem(IDC_DURATION, this);
  // Must be set before UpdateData below, or DoDataExchange would return early and leave the check
  // box unfilled.
  m_bInitialized = TRUE;
  LoadPrefs();
  // LoadPrefs has already shown the other settings; this call brings m_bDrawNotes to its check
  // box.
  UpdateData(FALSE);
  return TRUE;
}

void CPrefsPgNotation::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  if (!m_bInitialized) return;
  DDX_Check(pDX, IDC_DRAW_NOTES, m_bDrawNotes);
}

// Also works without a window: the members are then filled and the controls left alone.
void CPrefsPgNotation::LoadPrefs() {
  MCPrefsPage::LoadPrefs();
  m_nResolution = LoadIntPreference(kNotationPrefs, "Resolution", 64);
  // Values edited by hand outside their lists read as their defaults.
  m_nTuplets = LoadIntPreference(kNotationPrefs, "Tuplets", -1);
  // -1 means tuplets are off, and 0 to 9 select an entry of the type list.
  if (m_nTuplets < -1 || m_nTuplets >= kNotationTupletTypes) m_nTuplets = -1;
  m_nTupletUnit = LoadIntPreference(kNotationPrefs, "TupletUnit", 3);
  if (m_nTupletUnit < 0 || m_nTupletUnit >= kNotationTupletNotes) m_nTupletUnit = 3;
  m_nDuration = std::clamp(LoadIntPreference(kNotationPrefs, "Duration", 95), 1, 100);
  m_bDrawNotes = LoadIntPreference(kGeneralPrefs, "DrawNotes", 1) ? 1 : 0;
  if (!m_hWnd) return;
  ShowResolution();
  ShowTuplets();
  ShowDuration();
}

void CPrefsPgNotation::SavePrefs() {
  MCPrefsPage::SavePrefs();
  if (m_hWnd) {
    // Fetches m_bDrawNotes, which no click handler stores.
    UpdateData(TRUE);
    // A number typed but not yet left counts as well.
    m_nDuration = ReadDurationEdit();
  }
  SaveIntPreference(kNotationPrefs, "Resolution", m_nResolution);
  SaveIntPreference(kNotationPrefs, "Tuplets", m_nTuplets);
  SaveIntPreference(kNotationPrefs, "TupletUnit", m_nTupletUnit);
  SaveIntPreference(kNotationPrefs, "Duration", m_nDuration);
  SaveIntPreference(kGeneralPrefs, "DrawNotes", m_bDrawNotes);
}

// Moves the slider, label and preview note together: 32 gives position 3, the text "32nd Note" and
// a length of 0.125. A resolution outside the table changes none of them and stays in the member.
void CPrefsPgNotation::ShowResolution() {
  const int position = PositionOfResolution(m_nResolution);
  if (position < 0) return;
  m_slider.SetPos(position);
  CString text;
  text.LoadString((UINT)(IDS_RESOLUTION_FIRST + position));
  m_label.SetWindowText(text);
  MCTime length(kNotationLengths[position]);
  if (m_pPreview) m_pPreview->SetDuration(&length);
  if (m_preview.m_hWnd) {
    m_preview.DeleteBitmaps(1);
    for (int i = 0; i < 3; ++i) m_preview.AddBitmap((CBitmap*)nullptr, -1);
    // RDW_UPDATENOW paints before returning, so the preview keeps up while the slider is being
    // dragged.
    m_preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

// Switching off clears and disables both lists, but m_nTupletUnit keeps its value and is shown
// again when tuplets are switched back on.
void CPrefsPgNotation::ShowTuplets() {
  const BOOL on = m_nTuplets >= 0;
  m_tuplets.SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
  m_tupletType.SetCurSel(on ? m_nTuplets : -1);
  m_tupletNote.SetCurSel(on ? m_nTupletUnit : -1);
  m_tupletType.EnableWindow(on);
  m_tupletNote.EnableWindow(on);
}

// Setting the position and text from code does not re-enter the handlers, as the map listens only
// for user scrolling and for the edit losing focus.
void CPrefsPgNotation::ShowDuration() {
  ::SetScrollPos(m_durationBar.m_hWnd, SB_CTL, m_nDuration, TRUE);
  CString text;
  text.Format("%d", m_nDuration);
  m_durationEdit.SetWindowText(text);
}

int CPrefsPgNotation::ReadDurationEdit() const {
  CString text;
  m_durationEdit.GetWindowText(text);
  // Digits only (the edit takes no others); a long run saturates.
  const long value = std::strtol(text, nullptr, 10);
  // An empty edit parses as 0 and becomes 1; 250 becomes 100.
  return (int)std::clamp(value, 1L, 100L);
}

// Unpacks the message: the code is in the low word, the thumb position in the high word, and the
// sending control's window in lParam.
LRESULT CPrefsPgNotation::OnHScrollMessage(WPARAM wParam, LPARAM lParam) {
  OnHScroll(LOWORD(wParam), (short)HIWORD(wParam), (HWND)lParam);
  return 0;
}

void CPrefsPgNotation::OnHScroll(UINT code, UINT pos, HWND from) {
  const bool thumb = code == SB_THUMBTRACK || code == SB_THUMBPOSITION;
  if (from && from == m_slider.m_hWnd) {
    if (code == SB_ENDSCROLL) return;
    // A trackbar has already moved itself when it reports, so outside thumb messages its own
    // position is read.
    const int position = std::clamp(thumb ? (int)pos : m_slider.GetPos(), 0, 5);
    m_nResolution = kNotationResolutions[position];
    ShowResolution();
    SetModified();
    return;
  }
  if (!from || from != m_durationBar.m_hWnd) return;
  // A scroll bar does not move by itself, so the new value is worked out here and ShowDuration
  // places the thumb.
  int value = m_nDuration;
  switch (code) {
    case SB_LINELEFT: value -= 1; break;
    case SB_LINERIGHT: value += 1; break;
    case SB_PAGELEFT: value -= 10; break;
    case SB_PAGERIGHT: value += 10; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: value = (int)pos; break;
    case SB_LEFT: value = 1; break;
    case SB_RIGHT: value = 100; break;
    // Other codes, such as the end of a scroll, change nothing and do not mark the page modified.
    default: return;
  }
  // Steps stop at the ends: a page right from 95 gives 105, which becomes 100.
  m_nDuration = std::clamp(value, 1, 100);
  ShowDuration();
  SetModified();
}

void CPrefsPgNotation::OnTupletsClicked() {
  // Switching on starts at entry 1, Triplets, whatever type was chosen before.
  m_nTuplets = m_tuplets.GetCheck() == BST_CHECKED ? 1 : -1;
  ShowTuplets();
  SetModified();
}

void CPrefsPgNotation::OnTupletType() {
  const int chosen = m_tupletType.GetCurSel();
  // GetCurSel returns -1 when nothing is selected; storing that would switch tuplets off.
  if (chosen >= 0) m_nTuplets = chosen;
  ShowTuplets();
  SetModified();
}

void CPrefsPgNotation::OnTupletNote() {
  const int chosen = m_tupletNote.GetCurSel();
  if (chosen >= 0) m_nTupletUnit = chosen;
  ShowTuplets();
  SetModified();
}

// Writes the clamped number back, so the edit and the scroll bar agree once the focus has left.
void CPrefsPgNotation::OnDurationKillFocus() {
  m_nDuration = ReadDurationEdit();
  ShowDuration();
  SetModified();
}

// Nothing is stored here because SavePrefs reads the check box through UpdateData.
void CPrefsPgNotation::OnDrawNotes() { SetModified(); }
