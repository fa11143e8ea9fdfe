/*
 * Runs a preferences page that ties each MIDI drum pitch to a staff degree, notehead and voice,
 * and saves changes to a per-user map file. In mode 0 the pitch is given and the notation is
 * looked up; in mode 1 degree and notehead are given and the pitch is searched for. Change
 * handlers store the new value in the page's members, do the lookup for the mode, refresh the
 * other controls through Show, then redraw a one-note preview. Saving writes the pitch on display
 * and reloads the map that the lookups read.
 */
#include "grafton/CPrefsPgDrum.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "grafton/DCsvClef.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCPitch.h"
#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/states/Preferences.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"

namespace {

const char kDrumMetronome[] = "Sequencer\\Midi\\Metronome";
const char kDrumMapName[] = "PercussionMap.INI";
// Upper limit in absolute staff steps, seven to an octave: 24 is step 3 of octave 3 (3 + 7 * 3).
const int kDrumMaxDegree = 24;
const BYTE kDrumClef = 8;
const DWORD kDrumTestMs = 250;
const int kDrumIdsCannotWrite = 13339;

#define PD CPrefsPgDrum
// clang-format off
const PfStringEntry kDrumStrings[] = {
  {PD::IDS_NO_MAP, "No percussion map was found.  Make sure that the PercussionMap file is in your Instruments directory."},
  {kDrumIdsCannotWrite, "The percussion map could not be saved as %s."},
  {PD::IDS_NAME_GROUP_FIRST + 0, "Given a specific drum"},
  {PD::IDS_NAME_GROUP_FIRST + 1, "Find or select the corresponding drum"},
  {PD::IDS_NOTATION_GROUP_FIRST + 0, "Notate the drum in the score as follows"},
  {PD::IDS_NOTATION_GROUP_FIRST + 1, "Given the following notation settings"},
};

// CBS_SORT is left out on purpose: the handlers use a list index as the stored value, so entries
// must stay in the order they are added.
const DWORD kDrumCombo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
const PfDialogItem kDrumItems[] = {
  {"Button", "Given a specific drum", PD::IDC_NAME_GROUP, WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 236, 40},
  {"Static", "MIDI &Pitch", -1, WS_VISIBLE, 0, 13, 20, 44, 9},
  {"Edit", "", PD::IDC_PITCH, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 60, 18, 112, 13},
  {"Button", "&Test", PD::IDC_TEST, WS_VISIBLE | WS_TABSTOP, 0, 186, 17, 48, 14},
  {"Button", "DRUMMODE", PD::IDC_MODE, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 112, 48, 24, 18},
  {"Button", "Notate the drum in the score as follows", PD::IDC_NOTATION_GROUP, WS_VISIBLE | BS_GROUPBOX, 0, 7, 70, 236, 80},
  {"Static", "Staff &Degree", -1, WS_VISIBLE, 0, 13, 86, 50, 9},
  {"Edit", "", PD::IDC_DEGREE, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 66, 84, 40, 13},
  {"Static", "&Notehead", -1, WS_VISIBLE, 0, 13, 106, 50, 9},
  {"ComboBox", nullptr, PD::IDC_NOTEHEAD, kDrumCombo, 0, 66, 104, 60, 120},
  {"Static", "&Voice", -1, WS_VISIBLE, 0, 13, 126, 50, 9},
  {"ComboBox", nullptr, PD::IDC_VOICE, kDrumCombo, 0, 66, 124, 60, 120},
  {"Button", "", PD::IDC_PREVIEW, WS_VISIBLE | BS_OWNERDRAW, 0, 140, 82, 94, 62},
};

// The order within each list is data. A notehead's index is the number written to the map
// ("Normal" 0, "X" 1, "None" 7), and a voice is stored one below its label, so "1" is 0.
const PfDialogInit kDrumInit[] = {
  {PD::IDC_NOTEHEAD, "Normal"}, {PD::IDC_NOTEHEAD, "X"},     {PD::IDC_NOTEHEAD, "Diamond"},
  {PD::IDC_NOTEHEAD, "Square"}, {PD::IDC_NOTEHEAD, "Slash"}, {PD::IDC_NOTEHEAD, "Triangle"},
  {PD::IDC_NOTEHEAD, "Cross"},  {PD::IDC_NOTEHEAD, "None"},
  {PD::IDC_VOICE, "1"}, {PD::IDC_VOICE, "2"}, {PD::IDC_VOICE, "3"}, {PD::IDC_VOICE, "4"},
  {PD::IDC_VOICE, "5"}, {PD::IDC_VOICE, "6"}, {PD::IDC_VOICE, "7"}, {PD::IDC_VOICE, "8"},
};

const PfDialogTemplate kDrumTemplates[] = {
  {PD::IDD, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 250, 155, "Drum Notation", "Liberation Sans", 8,
   kDrumItems, std::size(kDrumItems), kDrumInit, std::size(kDrumInit)},
};
// clang-format on
#undef PD

// Ties the tables to the program's lifetime through a static object: they are registered during
// static initialisation, before any page can be created, and removed at exit in reverse order.
struct DrumResources {
  DrumResources() {
    RegisterStringTable("grafton-prefs-drum", kDrumStrings, std::size(kDrumStrings));
    RegisterDialogTable("grafton-prefs-drum", kDrumTemplates, std::size(kDrumTemplates));
  }
  ~DrumResources() {
    UnregisterDialogTable("grafton-prefs-drum");
    UnregisterStringTable("grafton-prefs-drum");
  }
} s_drumResources;

// The mode button's faces on pure blue (its transparent colour): mode 0 a
// drum pointing at a note, mode 1 a note pointing at a drum.
QImage DrumModeFace(int mode) {
  QImage image(24, 18, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  // Without antialiasing: a blended edge would keep a blue fringe.
  QPainter p(&image);
  const QColor ink(20, 20, 30);
  p.setPen(QPen(ink, 1.2));
  // The two symbols swap sides with the mode. In mode 0 the drum covers x 2 to 9 and the arrow
  // runs right from 10.5 to 14; in mode 1 it covers 15 to 22 and the arrow runs left from 13.5 to
  // 10.
  const int drumX = mode == 0 ? 2 : 15, noteX = mode == 0 ? 17 : 4;
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(drumX, 6, 7, 7));
  p.drawEllipse(QRectF(drumX, 4, 7, 3));
  p.setBrush(ink);
  p.drawEllipse(QPointF(noteX, 13), 2.2, 1.6);
  p.drawLine(QPointF(noteX + 2, 13), QPointF(noteX + 2, 4));
  // The arrow from what is given to what is found.
  const double from = mode == 0 ? 10.5 : 13.5, to = mode == 0 ? 14.0 : 10.0;
  const double tip = mode == 0 ? -2.0 : 2.0;
  p.drawLine(QPointF(from, 9), QPointF(to, 9));
  p.drawLine(QPointF(to, 9), QPointF(to + tip, 7));
  p.drawLine(QPointF(to, 9), QPointF(to + tip, 11));
  p.end();
  return image;
}

// Packs an image as a DIB in memory, header first and pixels straight after. At 32 bits a pixel
// the rows need no padding, so a 24 by 18 face takes 40 + 24 * 18 * 4 = 1768 bytes. The image must
// be in a 32-bit format, since whole rows are copied unconverted.
std::vector<BYTE> DrumModeDib(const QImage& image) {
  const int w = image.width(), h = image.height();
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + (size_t)w * (size_t)h * 4, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)(w * h * 4);
  std::memcpy(dib.data(), &header, sizeof header);
  BYTE* bits = dib.data() + sizeof header;
  // Bottom-up rows.
  for (int y = 0; y < h; ++y)
    std::memcpy(bits + (size_t)(h - 1 - y) * (size_t)w * 4, image.constScanLine(y), (size_t)w * 4);
  return dib;
}

// Registers the faces once per process, however many pages are opened. The names are the button's
// template caption, DRUMMODE, followed by the mode digit.
void RegisterModePictures() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int mode = 0; mode < 2; ++mode) {
    const std::vector<BYTE> dib = DrumModeDib(DrumModeFace(mode));
    const std::string name = "DRUMMODE" + std::to_string(mode);
    MCBitmapResources::Register(name.c_str(), dib.data(), dib.size());
  }
}

// The map file of a folder as the file system spells it; empty when none.
CString FindDrumMapIn(const char* folder) {
  CString pattern;
  pattern.Format("%s\\%s", folder, kDrumMapName);
  CFileFind find;
  for (BOOL more = find.FindFile(pattern); more;) {
    // CFileFind gives details of a match only after FindNextFile, whose result tells whether
    // another one follows. It therefore comes before the queries below, and a FALSE here still
    // leaves the current file to be examined.
    more = find.FindNextFile();
    if (find.IsDirectory()) continue;
    CString path;
    path.Format("%s\\%s", folder, find.GetFileName().c_str());
    return path;
  }
  return CString();
}

// Map paths may be joined with backslashes, which std::filesystem takes as ordinary characters on
// systems other than Windows.
std::string NativeDrumPath(const CString& path) {
  std::string s = (const char*)path;
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

}  // namespace

IMPLEMENT_DYNCREATE(CPrefsPgDrum, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgDrum, MCPrefsPage)
ON_CONTROL(MCNoteEdit::kChanged, IDC_PITCH, OnPitchChanged)
ON_CONTROL(MCSpinEdit::kChanged, IDC_DEGREE, OnDegreeChanged)
ON_CBN_SELCHANGE(IDC_NOTEHEAD, OnNoteheadChanged)
ON_CBN_SELCHANGE(IDC_VOICE, OnVoiceChanged)
ON_BN_CLICKED(IDC_MODE, OnMode)
ON_BN_CLICKED(IDC_TEST, OnTest)
END_MESSAGE_MAP()

CPrefsPgDrum::CPrefsPgDrum() : MCPrefsPage(IDD) {}

CPrefsPgDrum::~CPrefsPgDrum() {
  // Detaches the preview button from the measure before the page gives up its reference, so the
  // button is not left pointing at it.
  m_preview.SetEvent(nullptr, 0);
  if (m_pMeasure) {
    m_pMeasure->RemoveChildren(1);
    m_pMeasure->Unref(1);
    m_pMeasure = nullptr;
  }
}

CString CPrefsPgDrum::UserMapPath() {
  CString path = PfProfileFolder();
  path += "/";
  path += kDrumMapName;
  return path;
}

CString CPrefsPgDrum::ShippedMapPath() { return FindDrumMapIn(MCGetAppPath("Instruments")); }

// Sounds one drum and returns FALSE, sending nothing, if the channel, pitch or device is out of
// range or there is no MIDI engine. Channels count from 1, devices from 0.
BOOL CPrefsPgDrum::PlayTestNote(int device, int channel, int pitch) {
  // An unchecked channel of 0 would make the note-on a note-off of channel 16.
  if (channel < 1 || channel > 16 || pitch < 0 || pitch > 127) return FALSE;
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane || device < 0 || device >= portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT)) return FALSE;
  const DWORD status = 0x90u | (DWORD)(channel - 1);
  // The note-off is a note-on with velocity 0. For channel 10 and pitch 38 the status is 0x99, off
  // is 0x2699 and on, with velocity 127 in the third byte, is 0x7F2699.
  const DWORD off = status | (DWORD)pitch << 8;
  const DWORD on = off | 127u << 16;
  portlane->SendMidiNote((UINT)device, on, off, kDrumTestMs, 0);
  return TRUE;
}

BOOL CPrefsPgDrum::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_pitch.SubclassNoteEdit(IDC_PITCH, this, MCSpinEdit::kShowSpin);
  m_pitch.SetRange(0, 127);
  m_pitch.SetNoteFormat(MCNoteEdit::kDrums);
  // The pictures have to be registered before the button loads them on the next line.
  RegisterModePictures();
  m_mode.AutoLoad(IDC_MODE, this);
  // A COLORREF keeps blue in its high byte, so this is the pure blue that fills the background of
  // the faces.
  m_mode.SetTransparentColor(0xFF0000);
  m_mode.SetButtonStyle(MCStateButton::kMultiState);
  m_mode.SetButtonMode(0);
  if (!m_pMeasure) {
    m_pMeasure = new ECMeasure;
    // This reference belongs to the page and is released in the destructor.
    m_pMeasure->Ref();
  }
  m_preview.SubclassMusicButton(IDC_PREVIEW, this, m_pMeasure);
  m_preview.SetButtonStyle(MCStateButton::kStatic);
  m_preview.SetButtonMode(0);
  m_degree.SubclassSpinEdit(IDC_DEGREE, this, MCSpinEdit::kShowSpin);
  m_degree.SetRange(0, kDrumMaxDegree);
  m_notehead.SubclassDlgItem(IDC_NOTEHEAD, this);
  m_voice.SubclassDlgItem(IDC_VOICE, this);
  BuildPreview();
  // Until this is set, DoDataExchange and the change handlers return early, so setting up the
  // controls above cannot alter the members. It must precede LoadPrefs, whose UpdateData call
  // would otherwise fill nothing.
  m_bInitialized = TRUE;
  LoadPrefs();
  UpdatePreview();
  return TRUE;
}

void CPrefsPgDrum::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  if (!m_bInitialized) return;
  // Pitch, degree, notehead and voice follow every change as it is made;
  // only the mode is read back here.
  if (pDX->m_bSaveAndValidate) {
    m_nMode = m_mode.GetButtonState() == 1 ? 1 : 0;
    return;
  }
  m_mode.SetButtonState(m_nMode);
  ShowMode();
  Show(TRUE, TRUE);
}

// Copies the members into the controls. A handler passes FALSE for the group being edited, so that
// the user's typing is not overwritten.
void CPrefsPgDrum::Show(BOOL pitch, BOOL notation) {
  // Filling a control may raise the same notification as a user's edit; the handlers ignore it
  // while this flag is set.
  m_bFilling = TRUE;
  if (pitch) m_pitch.SetValue(m_nPitch);
  if (notation) {
    m_degree.SetValue(m_nDegree);
    m_notehead.SetCurSel(m_nNotehead);
  }
  // The voice goes with the drum found as well as with the notation.
  m_voice.SetCurSel(m_nVoice);
  m_bFilling = FALSE;
}

void CPrefsPgDrum::LoadPrefs() {
  MCPrefsPage::LoadPrefs();
  if (m_hWnd) UpdateData(FALSE);
}

void CPrefsPgDrum::ShowMode() {
  CString text;
  // The mode is added to the first id, so the two captions of each group need consecutive ids,
  // with mode 0 first.
  text.LoadString((UINT)(IDS_NAME_GROUP_FIRST + m_nMode));
  SetDlgItemText(IDC_NAME_GROUP, text);
  text.LoadString((UINT)(IDS_NOTATION_GROUP_FIRST + m_nMode));
  SetDlgItemText(IDC_NOTATION_GROUP, text);
}

// Fills the measure with one clef and one note, and takes the starting degree, notehead and voice
// from the map entry of the current pitch.
void CPrefsPgDrum::BuildPreview() {
  auto* measure = m_pMeasure ? dynamic_cast<DCsvMeasure*>(m_pMeasure->GetData(2, 1)) : nullptr;
  if (!measure) return;
  measure->SetLedgersAboveStaff(0);
  measure->SetLedgersBelowStaff(0);
  auto* clef = new ECClef;
  clef->SetClefType(kDrumClef);
  m_pMeasure->AddChild(clef, 1);
  auto* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
  m_pMeasure->AddChild(note, 1);
  auto* clefData = dynamic_cast<DCsvClef*>(clef->GetData(2, 1));
  auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 1));
  if (!data) return;
  data->SetValue(256, 0);
  MCPitch spelling;
  spelling.SetPitch((BYTE)std::clamp(m_nPitch, 0, 127), 0, 1);
  spelling.SetPercussion(1);
  data->SetPitch(spelling);
  // Joins step and octave into the single number that the degree box and the map use: step 3 in
  // octave 2 gives 17.
  m_nDegree = spelling.GetDegree() + 7 * spelling.GetOctave();
  m_nNotehead = spelling.GetNoteheadFromPercussionPitch();
  m_nVoice = spelling.GetVoiceFromPercussionPitch();
  data->SetNoteheadStyle((unsigned char)m_nNotehead, 1);
  // Voices alternate in stem direction, so the lowest bit of the zero-based voice decides it.
  data->SetStemDirection(m_nVoice & 1, 1);
  if (clefData) data->UpdateLedgerLines(clefData);
}

// Applies the current notation to the preview note and repaints. Without a button window the note
// is still updated and just the drawing is skipped.
void CPrefsPgDrum::UpdatePreview() {
  if (!m_pMeasure) return;
  DCsvNote* note = nullptr;
  DCsvClef* clef = nullptr;
  if (CTypedPtrList<MCEventList, ECBase*>* children = m_pMeasure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      if (!note) note = dynamic_cast<DCsvNote*>(child->GetData(2, 0));
      if (!clef) clef = dynamic_cast<DCsvClef*>(child->GetData(2, 0));
    }
  if (!note) return;
  note->GetSpelling().SetDegree((BYTE)m_nDegree);
  note->SetNoteheadStyle((unsigned char)m_nNotehead, 1);
  note->SetStemDirection(m_nVoice & 1, 1);
  if (clef) note->UpdateLedgerLines(clef);
  if (!m_preview.m_hWnd) return;
  // Pictures made for the previous notation are dropped first, so the redraw cannot show them
  // again.
  m_preview.DeleteBitmaps(1);
  for (int i = 0; i < 3; ++i) m_preview.AddBitmap((CBitmap*)nullptr, -1);
  m_preview.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The mode 0 lookup, from pitch to notation. A pitch outside 0 to 127 leaves the notation as it
// was.
void CPrefsPgDrum::ReadMapEntry() {
  if (m_nPitch < 0 || m_nPitch > 127) return;
  MCPitch spelling;
  spelling.SetPitch((BYTE)m_nPitch, 0, 1);
  spelling.SetPercussion(1);
  m_nDegree = spelling.GetDegree() + 7 * spelling.GetOctave();
  m_nNotehead = spelling.GetNoteheadFromPercussionPitch();
  m_nVoice = spelling.GetVoiceFromPercussionPitch();
}

void CPrefsPgDrum::FindDrum() {
  // Only a drum mapped to exactly this notation counts: the nearest one
  // with the notehead would be a different drum.
  const BYTE found = MCPitch::StaffDegreeToMidiPitch(m_nDegree, m_nNotehead);
  // The range test must stay first, because the result is used as an index into the map. If degree
  // 10 with notehead 1 yields a drum placed at 11, the outcome is kNoPitch.
  const bool exact = found < 128 && MCPitch::s_percussionMap[found].GetPosition() == m_nDegree &&
                     MCPitch::s_percussionMap[found].GetNotehead() == m_nNotehead;
  m_nPitch = exact ? (int)found : (int)kNoPitch;
  // The voice is not part of the search; it comes from the drum found, and stays unchanged when
  // there is none.
  if (exact) m_nVoice = MCPitch::s_percussionMap[found].GetVoice();
}

// In mode 0 a new pitch just selects another entry to view, so nothing is marked as modified. In
// mode 1 it assigns the given notation to that pitch, which is a change to save.
void CPrefsPgDrum::OnPitchChanged() {
  if (m_bFilling || !m_bInitialized) return;
  m_nPitch = m_pitch.GetValue();
  if (m_nMode == 0) {
    ReadMapEntry();
    // The other controls only: the one being edited keeps what is typed.
    Show(FALSE, TRUE);
  } else {
    SetModified();
  }
  UpdatePreview();
}

// The reverse of the pitch handler: in mode 0 this edits the drum's entry, in mode 1 it starts a
// new search.
void CPrefsPgDrum::OnDegreeChanged() {
  if (m_bFilling || !m_bInitialized) return;
  // A typed value beyond the range is pulled in, so 30 counts as 24.
  m_nDegree = std::clamp(m_degree.GetValue(), 0, kDrumMaxDegree);
  if (m_nMode == 1) {
    FindDrum();
    Show(TRUE, FALSE);
  } else {
    SetModified();
  }
  UpdatePreview();
}

void CPrefsPgDrum::OnNoteheadChanged() {
  if (m_bFilling || !m_bInitialized) return;
  const int chosen = m_notehead.GetCurSel();
  // GetCurSel returns -1 when nothing is selected; the last notehead is kept then.
  if (chosen >= 0) m_nNotehead = chosen;
  if (m_nMode == 1) {
    FindDrum();
    Show(TRUE, FALSE);
  } else {
    SetModified();
  }
  UpdatePreview();
}

void CPrefsPgDrum::OnVoiceChanged() {
  if (m_bFilling || !m_bInitialized) return;
  const int chosen = m_voice.GetCurSel();
  if (chosen >= 0) m_nVoice = chosen;
  if (m_nMode == 0) SetModified();
  UpdatePreview();
}

void CPrefsPgDrum::OnMode() {
  if (!m_bInitialized) return;
  // Reads the button's new state into m_nMode, then refreshes captions and controls from it. In
  // the reverse order the button would be set back to the old mode.
  UpdateData(TRUE);
  UpdateData(FALSE);
  UpdatePreview();
}

// Plays through the metronome's device and channel, read afresh on each press. With no drum found,
// PlayTestNote refuses the pitch and nothing sounds.
void CPrefsPgDrum::OnTest() {
  const int device = LoadIntPreference(kDrumMetronome, "Device", 0);
  const int channel = LoadIntPreference(kDrumMetronome, "Channel", 10);
  PlayTestNote(device, channel, m_nPitch);
}

// Writes one entry, the pitch on display with its notation, into the user's own map.
void CPrefsPgDrum::SavePrefs() {
  MCPrefsPage::SavePrefs();
  // Nothing on display (a notation no drum has) is nothing to write.
  if (!m_bInitialized || m_nPitch < 0 || m_nPitch > 127) return;
  const CString user = UserMapPath();
  std::error_code error;
  if (!std::filesystem::exists(NativeDrumPath(user), error)) {
    // The shipped map is shared by every user and may be read-only: each
    // user edits a copy of it in the profile folder.
    const CString shipped = ShippedMapPath();
    if (shipped.IsEmpty()) {
      AfxMessageBox(IDS_NO_MAP, MB_ICONWARNING);
      return;
    }
    std::filesystem::create_directories(std::filesystem::path(NativeDrumPath(user)).parent_path(), error);
    // The whole map is copied first because the write below sets a single key; the other drums'
    // entries come from this copy. Without an overwrite option, copy_file does not replace an
    // existing file.
    std::filesystem::copy_file(NativeDrumPath(shipped), NativeDrumPath(user), error);
  }
  CString key, value;
  key.Format("%d", m_nPitch);
  // The field order is notehead, degree, voice. Pitch 38 with an X at degree 17 in the voice
  // labelled 1 becomes 38=1, 17, 0.
  value.Format("%d, %d, %d", m_nNotehead, m_nDegree, m_nVoice);
  if (!WritePrivateProfileString("PercussionMap", key, value, user)) {
    CString format, message;
    format.LoadString(kDrumIdsCannotWrite);
    message.Format(format, (const char*)user);
    AfxMessageBox(message, MB_ICONWARNING);
    return;
  }
  // Brings the map in memory into line with the file, so later lookups find the new entry. It is
  // not reached if the write failed.
  MCPitch::LoadPercussionMap();
}
