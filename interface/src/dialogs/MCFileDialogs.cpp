// The save dialog with its choice of format, and the open and save dialogs
// of wave files with the placement part of the open one.
#include <algorithm>
#include <string>

#include "interface/controls/MCTimeEdit.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"
#include "platform/path.h"

IMPLEMENT_DYNAMIC(MCSaveDialog, CDialog)
IMPLEMENT_DYNAMIC(MCWaveOpenDlg, CDialog)
IMPLEMENT_DYNAMIC(MCWaveSaveDlg, CDialog)

namespace {

// Indexed by format, in step with kFilterIds. Two formats share "mid", so an extension alone
// cannot tell them apart.
const char* const kExtensions[MCSaveDialog::kFormatCount] = {"qzm", "mid", "mid"};
const UINT kFilterIds[MCSaveDialog::kFormatCount] = {IDS_MC_FORMAT_NATIVE, IDS_MC_FORMAT_MIDI0, IDS_MC_FORMAT_MIDI1};

CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Accepts both kinds of slash and gives -1 when the path has neither.
int LastSeparator(const CString& path) { return std::max(path.ReverseFind('/'), path.ReverseFind('\\')); }

// The extension of a path's own name, without the point; empty without one.
CString ExtensionOf(const CString& path) {
  const int dot = path.ReverseFind('.');
  // A point inside a folder name does not count: "a.b/song" has its point at 1 and its separator
  // at 3, so the result is empty. With neither, -1 > -1 is false and gives the same.
  return dot > LastSeparator(path) ? path.Mid(dot + 1) : CString();
}

// A filter string "description\npattern" appended as two null-ended parts.
// Returns the pattern.
std::string AppendFilter(std::string& filter, UINT id) {
  const std::string text = (const char*)Loaded(id);
  // A string without a line break is all description and leaves the pattern empty. Anything after
  // a second line break is dropped.
  const size_t first = text.find('\n');
  std::string description = text.substr(0, first), pattern;
  if (first != std::string::npos) {
    const size_t second = text.find('\n', first + 1);
    pattern = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  }
  // The suite's own documents are named as the document template names them.
  if (id == IDS_MC_FORMAT_NATIVE)
    if (const CString name = MCGetDocumentFilterName(); !name.IsEmpty()) description = (const char*)name;
  filter += description;
  filter.push_back('\0');
  filter += pattern;
  // Each part ends with its own null. The caller adds one more after the last filter, which ends
  // the whole list.
  filter.push_back('\0');
  return pattern;
}

// The object of a file dialog's hook, kept on its child window.
template <typename T>
T* Owner(HWND child, UINT message, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // On WM_INITDIALOG lParam is the OPENFILENAME whose lCustData RunHooked filled with the dialog
    // object. Messages that arrive earlier find nothing stored and get null, so hooks must test
    // the result.
    auto* ofn = (LPOPENFILENAME)lParam;
    SetWindowLongPtr(child, DWLP_USER, ofn ? (LONG_PTR)ofn->lCustData : 0);
  }
  return (T*)GetWindowLongPtr(child, DWLP_USER);
}

// The hook is given a child window inside the real dialog, so CDM messages must go to its parent.
// If the request fails, the zeroed buffer gives an empty string.
CString Ask(HWND child, UINT message) {
  char buffer[4096] = {};
  ::SendMessage(::GetParent(child), message, sizeof buffer, (LPARAM)buffer);
  return CString(buffer);
}

// Runs a file dialog with its hook calling back the dialog object, started on
// the path; the filter, type, title and folder are borrowed for the run only.
INT_PTR RunHooked(CFileDialog& dialog, LPOFNHOOKPROC hook, const char* path) {
  OPENFILENAME& ofn = dialog.m_ofn;
  // Added to the flags already set, so each dialog's own choices remain.
  ofn.Flags |= OFN_ENABLEHOOK | OFN_EXPLORER;
  ofn.lpfnHook = hook;
  ofn.lCustData = (LPARAM)&dialog;
  if (ofn.lpstrFile && ofn.nMaxFile) {
    // strncpy writes no ending null when the path fills the buffer, so the last character is set
    // by hand. Longer paths are cut.
    strncpy(ofn.lpstrFile, path, ofn.nMaxFile - 1);
    ofn.lpstrFile[ofn.nMaxFile - 1] = 0;
  }
  const INT_PTR result = dialog.DoModal();
  // These point into strings of the caller that end with it. The file buffer is kept, because the
  // callers read the chosen path from it afterwards.
  ofn.lpstrFilter = ofn.lpstrDefExt = ofn.lpstrTitle = ofn.lpstrInitialDir = nullptr;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Save as.

MCSaveDialog::MCSaveDialog() : CFileDialog(FALSE) {
  // Assigned, not added, so the flags set by the base class are replaced.
  m_ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
}

const char* MCSaveDialog::ExtensionOf(int format) {
  return format >= 0 && format < kFormatCount ? kExtensions[format] : "";
}

// Case is ignored, and the first match wins: "song.MID" gives 1, never the second "mid" format at
// 2. No extension or an unknown one gives -1.
int MCSaveDialog::GetSaveFormat(CString path) {
  const CString extension = ::ExtensionOf(path);
  if (extension.IsEmpty()) return -1;
  for (int format = 0; format < kFormatCount; ++format)
    if (extension.CompareNoCase(kExtensions[format]) == 0) return format;
  return -1;
}

UINT_PTR CALLBACK MCSaveDialog::HookProc(HWND child, UINT message, WPARAM, LPARAM lParam) {
  MCSaveDialog* self = Owner<MCSaveDialog>(child, message, lParam);
  // lParam is a notification only for WM_NOTIFY, so the message is tested before it is read.
  if (self && message == WM_NOTIFY && ((LPOFNOTIFY)lParam)->hdr.code == CDN_TYPECHANGE) self->OnTypeChange(child);
  return 0;
}

void MCSaveDialog::OnTypeChange(HWND child) {
  // The filter index counts from 1, formats from 0.
  const int format = (int)m_ofn.nFilterIndex - 1;
  if (format < 0 || format >= kFormatCount) return;
  m_nFormat = format;
  // The name typed so far gets the extension of the chosen type.
  CString title = Ask(child, CDM_GETSPEC);
  const int cut = LastSeparator(title);
  if (cut >= 0) title = title.Mid(cut + 1);
  const int dot = title.ReverseFind('.');
  // Only the last extension goes: changing "a.b.qzm" to format 1 gives "a.b.mid". A name without
  // one simply gains it.
  if (dot >= 0) title = title.Left(dot);
  CString name;
  name.Format("%s.%s", (const char*)title, kExtensions[format]);
  ::SendMessage(::GetParent(child), CDM_SETCONTROLTEXT, edt1, (LPARAM)(const char*)name);
}

// Fills the dialog's fields, runs it, and on OK stores the path and settles m_nFormat from the
// name. On cancel it returns 0 with the path untouched, though m_nFormat may have changed.
int MCSaveDialog::GetSavePath(CString& path, int format, int replace) {
  CString title = Loaded(replace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY);
  if (title.IsEmpty()) title = "Save As";
  // A format out of range falls back to the native one.
  m_nFormat = format >= 0 && format < kFormatCount ? format : kNative;

  std::string& filter = m_strFilters;
  filter.clear();
  std::string patterns[kFormatCount];
  for (int i = 0; i < kFormatCount; ++i) patterns[i] = AppendFilter(filter, kFilterIds[i]);
  filter.push_back('\0');
  // Drops the leading "*." of the pattern, so "*.mid" gives "mid". A pattern of two characters or
  // fewer gives no default extension.
  const std::string defExt = patterns[m_nFormat].size() > 2 ? patterns[m_nFormat].substr(2) : std::string();

  const CString folder = PfStartFolder(LoadStringPreference(MC_SECTION_OPEN, "Directory", ""));
  // The filter, extension, title and folder must all stay alive until RunHooked returns, as the
  // dialog holds bare pointers to them.
  m_ofn.lpstrFilter = filter.data();
  m_ofn.nFilterIndex = (DWORD)m_nFormat + 1;
  m_ofn.lpstrDefExt = defExt.c_str();
  m_ofn.lpstrTitle = title;
  m_ofn.lpstrInitialDir = folder;
  if (RunHooked(*this, (LPOFNHOOKPROC)&MCSaveDialog::HookProc, path) != IDOK) return 0;

  path = GetPathName();
  // The name's extension wins over the type chosen.
  const CString extension = ::ExtensionOf(path);
  // A ".mid" name with the native type chosen becomes kMidi1, while a MIDI type already chosen is
  // kept. A ".qzm" name turns either MIDI type into native.
  if (m_nFormat == kNative && extension.CompareNoCase("mid") == 0)
    m_nFormat = kMidi1;
  else if (m_nFormat != kNative && extension.CompareNoCase("qzm") == 0)
    m_nFormat = kNative;
  const int cut = LastSeparator(path);
  if (cut >= 0) SaveStringPreference(MC_SECTION_OPEN, "Directory", path.Left(cut));
  return 1;
}

// ---------------------------------------------------------------------------
// Wave open.

MCWaveOpenDlg::MCWaveOpenDlg() : CFileDialog(TRUE) { m_time = MCTime::TimeNull(); }

UINT_PTR CALLBACK MCWaveOpenDlg::HookProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  MCWaveOpenDlg* self = Owner<MCWaveOpenDlg>(child, message, lParam);
  if (!self) return 0;
  switch (message) {
    case WM_INITDIALOG: self->InitLocation(child); return TRUE;
    case WM_COMMAND:
      if ((LOWORD(wParam) == IDC_MC_WAVE_TRACK && HIWORD(wParam) == CBN_SELCHANGE) ||
          (LOWORD(wParam) == IDC_MC_WAVE_TIME && HIWORD(wParam) == MCTimeEdit::kChanged))
        self->ReadControls();
      return 0;
    case WM_DESTROY:
      // The edit is released while its window still exists. The handle tests matter because
      // without the placement part neither object is attached.
      if (self->m_timeEdit.m_hWnd) self->m_timeEdit.UnsubclassWindow();
      // The window belongs to the file dialog, so m_location lets go of it rather than destroying
      // it.
      if (self->m_location.m_hWnd) self->m_location.Detach();
      self->m_bFilled = 0;
      self->m_hLocation = nullptr;
      return 0;
    case WM_NOTIFY: {
      const UINT code = ((LPOFNOTIFY)lParam)->hdr.code;
      // The button is renamed only now, when the dialog has finished arranging its controls.
      if (code == CDN_INITDONE) {
        const CString open = Loaded(IDS_MC_WAVE_OPEN_BUTTON);
        ::SendMessage(::GetParent(child), CDM_SETCONTROLTEXT, IDOK, (LPARAM)(const char*)open);
      } else if (code == CDN_FILEOK) {
        // The last chance to read the track and time, since the controls are gone once the dialog
        // returns. The 0 result lets the dialog accept the file.
        self->ReadControls();
        SetWindowLongPtr(child, DWLP_MSGRESULT, 0);
      }
      return 0;
    }
  }
  return 0;
}

void MCWaveOpenDlg::InitLocation(HWND child) {
  m_hLocation = child;
  if (!m_bLocation) return;
  // Time-format codes of the program's time display; others keep the
  // edit's own format.
  m_nTimeFormat = m_dwTimeFormat == 1912 ? 1 : m_dwTimeFormat == 1911 ? 4 : m_timeEdit.GetTimeFormatA();
  // The placement part is known to the framework while it lives, so the
  // time edit finds its parent as a window object.
  m_location.Attach(child);
  m_timeEdit.SubclassTimeEdit(IDC_MC_WAVE_TIME, &m_location, m_nTimeFormat, 0);
  HWND list = ::GetDlgItem(child, IDC_MC_WAVE_TRACK);
  ::SendMessage(list, CB_RESETCONTENT, 0, 0);
  // The list shows 1 to 8, while m_nTrack is the row from 0: choosing "3" stores 2.
  for (int track = 1; track <= 8; ++track) {
    CString text;
    text.Format("%d", track);
    ::SendMessage(list, CB_ADDSTRING, 0, (LPARAM)(const char*)text);
  }
  // A negative track means that none was set, so the last one used is loaded. The next line resets
  // a stored value outside 0 to 7.
  if (m_nTrack < 0) m_nTrack = LoadIntPreference(MC_SECTION_OPEN, "WaveTrack", 0);
  if (m_nTrack < 0 || m_nTrack > 7) m_nTrack = 0;
  if (m_time == MCTime::TimeNull()) m_time = MCTime(0.0f);
  FillControls();
}

void MCWaveOpenDlg::FillControls() {
  if (!m_hLocation) return;
  // While this is 0 ReadControls returns at once, so a change notice sent during filling cannot
  // overwrite m_nTrack or m_time with half-set controls.
  m_bFilled = 0;
  ::SendDlgItemMessage(m_hLocation, IDC_MC_WAVE_TRACK, CB_SETCURSEL, (WPARAM)m_nTrack, 0);
  m_timeEdit.SetTimeValue(m_time, TRUE);
  m_bFilled = 1;
}

void MCWaveOpenDlg::ReadControls() {
  if (!m_bFilled || !m_hLocation) return;
  const int track = (int)::SendDlgItemMessage(m_hLocation, IDC_MC_WAVE_TRACK, CB_GETCURSEL, 0, 0);
  // Without a selected row the answer is negative and the earlier track stays.
  if (track >= 0) m_nTrack = track;
  if (m_timeEdit.m_hWnd) m_time = m_timeEdit.GetTimeValue();
}

// Runs the dialog, with the placement part only on request. While it is open the hook keeps
// m_nTrack and m_time up to date, so they hold the user's choice after OK.
int MCWaveOpenDlg::DoOpen(CString& path, DWORD flags, DWORD timeFormat, UINT titleId, int withLocation) {
  m_ofn.Flags |= flags;
  m_bLocation = 0;
  if (withLocation) {
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(IDD_MC_WAVE_LOCATION);
    m_bLocation = 1;
  }
  m_dwTimeFormat = timeFormat;
  std::string& filter = m_strFilters;
  filter.clear();
  AppendFilter(filter, IDS_MC_WAVE_OPEN_FILTER);
  filter.push_back('\0');
  const CString title = titleId ? Loaded(titleId) : CString();
  const CString folder = PfStartFolder(LoadStringPreference(MC_SECTION_OPEN, "WaveDirectory", ""));
  m_ofn.lpstrFilter = filter.data();
  m_ofn.nFilterIndex = 1;
  // Without a title the pointer is null and the system's own title is shown.
  m_ofn.lpstrTitle = title.IsEmpty() ? nullptr : (const char*)title;
  m_ofn.lpstrInitialDir = folder;
  const INT_PTR result = RunHooked(*this, (LPOFNHOOKPROC)&MCWaveOpenDlg::HookProc, path);
  // Cleared again after the run, so a later ReadControls or FillControls does nothing instead of
  // using a window that is gone.
  m_bFilled = 0;
  m_hLocation = nullptr;
  if (result != IDOK) return 0;

  path = GetPathName();
  const CString first = m_ofn.lpstrFile;
  // With several files the buffer holds the folder, a null, then the names, so the character
  // before the first name is null and first is just the folder. With one file that character is a
  // separator, and the folder is cut from the full path.
  const bool several =
      (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset && m_ofn.lpstrFile[m_ofn.nFileOffset - 1] == '\0';
  if (several) {
    SaveStringPreference(MC_SECTION_OPEN, "WaveDirectory", first);
  } else {
    const int cut = LastSeparator(first);
    if (cut >= 0) SaveStringPreference(MC_SECTION_OPEN, "WaveDirectory", first.Left(cut));
  }
  // Stored only if the track could be chosen; otherwise m_nTrack may still be negative.
  if (m_bLocation) SaveIntPreference(MC_SECTION_OPEN, "WaveTrack", m_nTrack);
  return 1;
}

// ---------------------------------------------------------------------------
// Wave save.

MCWaveSaveDlg::MCWaveSaveDlg() : CFileDialog(FALSE) {
  m_ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
}

UINT_PTR CALLBACK MCWaveSaveDlg::HookProc(HWND child, UINT message, WPARAM, LPARAM lParam) {
  // The hook needs nothing from the dialog object, so it does not look for its owner.
  if (message == WM_NOTIFY && ((LPOFNOTIFY)lParam)->hdr.code == CDN_INITDONE) {
    const CString save = Loaded(IDS_MC_WAVE_SAVE_BUTTON);
    ::SendMessage(::GetParent(child), CDM_SETCONTROLTEXT, IDOK, (LPARAM)(const char*)save);
  }
  return 0;
}

int MCWaveSaveDlg::DoSave(CString& path) {
  std::string& filter = m_strFilters;
  filter.clear();
  AppendFilter(filter, IDS_MC_WAVE_SAVE_FILTER);
  filter.push_back('\0');
  const CString title = Loaded(IDS_MC_WAVE_SAVE_TITLE);
  // The same preference as in DoOpen, so opening and saving wave files share their last folder.
  const CString folder = PfStartFolder(LoadStringPreference(MC_SECTION_OPEN, "WaveDirectory", ""));
  m_ofn.lpstrFilter = filter.data();
  m_ofn.nFilterIndex = 1;
  // Added by the dialog to a name typed without an extension.
  m_ofn.lpstrDefExt = "wav";
  m_ofn.lpstrTitle = title;
  m_ofn.lpstrInitialDir = folder;
  // On cancel neither the path nor the stored folder changes.
  if (RunHooked(*this, (LPOFNHOOKPROC)&MCWaveSaveDlg::HookProc, path) != IDOK) return 0;
  path = GetPathName();
  const int cut = LastSeparator(path);
  SaveStringPreference(MC_SECTION_OPEN, "WaveDirectory", cut >= 0 ? path.Left(cut) : path);
  return 1;
}
