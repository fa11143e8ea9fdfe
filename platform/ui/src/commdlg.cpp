// Common dialogs over Qt's dialogs (file, font, colour) and a print dialog
// of Qt widgets for the drawing layer's PDF printer; a hook answers them in place of the
// user. DEVMODE and DEVNAMES travel in the clipboard layer's memory blocks.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ctl_internal.h"
#include "platform/ui_qt.h"

using namespace pfctl;

namespace {

// Shared by all threads, hence atomic. Each dialog loads it once into a local, so the test for
// null and the call use the same pointer even if another thread swaps the hook in between.
std::atomic<PfCommonDialogHook> g_hook{nullptr};
// Each dialog entry resets this before doing anything else, so after a FALSE answer a value of 0
// means the user or the hook declined, and any other value names a failure.
thread_local DWORD t_error = 0;

struct FilterEntry {
  QString name;
  QStringList patterns;
};

// Walks the platform's filter list: pairs of zero-terminated strings, closed by an empty one.
// "Music\0*.qzm;*.mid\0\0" gives one entry named Music with the patterns *.qzm and *.mid. The
// order is kept because nFilterIndex counts these entries from 1. Null gives an empty list.
std::vector<FilterEntry> ParseFilters(const char* f) {
  std::vector<FilterEntry> out;
  if (!f) return out;
  while (*f) {
    QString name = QString::fromUtf8(f);
    f += strlen(f) + 1;
    // A name without patterns after it ends the list and is dropped; reading on would step past
    // the closing terminator.
    if (!*f) break;
    QStringList pats = QString::fromUtf8(f).split(';', Qt::SkipEmptyParts);
    f += strlen(f) + 1;
    out.push_back(FilterEntry{name, pats});
  }
  return out;
}

// Qt reads the patterns from the parentheses that end the text; a name that
// shows its patterns already ("Music (*.qzm)") has them replaced, not doubled.
QString QtFilter(const FilterEntry& e) {
  QString name = e.name.trimmed();
  if (name.endsWith(')')) {
    // The cut is made only when text stands before the parenthesis. A name that is nothing but
    // "(*.*)" has it at 0 and is kept whole, since cutting there would leave no name.
    qsizetype open = name.lastIndexOf('(');
    if (open > 0) name = name.left(open).trimmed();
  }
  return name + " (" + e.patterns.join(' ') + ")";
}

// Writes the chosen names back as the caller expects them; FALSE with
// FNERR_BUFFERTOOSMALL when they do not fit.
BOOL Answer(LPOPENFILENAME ofn, const QStringList& files, bool save) {
  // Builds the complete answer in out first and copies it only if it fits, so a buffer that is too
  // small never receives half a path. One file is stored as its full path, several as the folder
  // followed by the bare names.
  if (files.isEmpty()) return FALSE;
  std::string out;
  if (files.size() == 1) {
    QString path = files[0];
    QFileInfo fi(path);
    // The default extension is added only when saving and only to a name without a suffix: "song"
    // with "qzm" becomes "song.qzm", while "song.txt" stays.
    if (save && ofn->lpstrDefExt && *ofn->lpstrDefExt && fi.suffix().isEmpty())
      path += "." + QString::fromUtf8(ofn->lpstrDefExt);
    out = path.toUtf8().toStdString();
    out.push_back(0);
  } else {
    // The first file's folder stands for all of them, so the list must come from a single folder.
    // /m/a.qzm and /m/b.qzm become "/m\0a.qzm\0b.qzm\0\0", 16 bytes.
    QString folder = QFileInfo(files[0]).absolutePath();
    out = folder.toUtf8().toStdString();
    out.push_back(0);
    for (const QString& f : files) {
      out += QFileInfo(f).fileName().toUtf8().toStdString();
      out.push_back(0);
    }
  }
  // The second terminator closes the list. It is added for a single path too and counts towards
  // the size: "/a/b.txt" has 8 characters and needs a buffer of 10.
  out.push_back(0);
  if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      // The size needed, as the platform reports it.
      ofn->lpstrFile[0] = (char)(out.size() & 0xFF);
      // Low byte first: a needed size of 300 (0x012C) is stored as 0x2C, then 0x01. This takes two
      // bytes, hence the test of nMaxFile above.
      ofn->lpstrFile[1] = (char)((out.size() >> 8) & 0xFF);
    }
    t_error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  memcpy(ofn->lpstrFile, out.data(), out.size());
  if (files.size() == 1) {
    std::string path(ofn->lpstrFile);
    size_t slash = path.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    ofn->nFileOffset = (WORD)name;
    // Offsets count bytes from the start of the path. "/a/b.txt" gives name offset 3 and extension
    // offset 5. A dot counts only behind the first character of the name, so a folder's dot or a
    // leading one is no extension; the offset then points at the terminator.
    ofn->nFileExtension = (WORD)(dot != std::string::npos && dot > name ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
      std::string title = path.substr(name);
      CopyOut(title, ofn->lpstrFileTitle, (int)ofn->nMaxFileTitle);
    }
  } else {
    // With several files the offset leads to the first name behind the folder's terminator: 3 for
    // "/m". No single extension or title applies, so lpstrFileTitle is left as it was.
    ofn->nFileOffset = (WORD)(strlen(ofn->lpstrFile) + 1);
    ofn->nFileExtension = 0;
  }
  return TRUE;
}

// Carries the caller's settings over to a Qt dialog, both the free-standing and the embedded one.
// The texts of the filters are appended to names, which the callers keep: they find the chosen
// filter's index by looking its text up there.
void Configure(QFileDialog& dialog, LPOPENFILENAME ofn, bool save, const std::vector<FilterEntry>& filters,
               QStringList& names) {
  // Comes before the other settings, as Qt wants it. Qt's own widgets are also what the embedded
  // dialog depends on: NameEdit searches among them for the name field.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (save) {
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(ofn->Flags & OFN_OVERWRITEPROMPT));
  } else {
    dialog.setFileMode((ofn->Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                       : (ofn->Flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
  }
  if (ofn->lpstrTitle) dialog.setWindowTitle(QString::fromUtf8(ofn->lpstrTitle));
  if (ofn->lpstrInitialDir) dialog.setDirectory(QString::fromUtf8(ofn->lpstrInitialDir));
  for (const FilterEntry& e : filters) names << QtFilter(e);
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    // nFilterIndex counts from 1, the list from 0. An index of 0 or one beyond the list leaves
    // Qt's own choice.
    int index = (int)ofn->nFilterIndex - 1;
    if (index >= 0 && index < names.size()) dialog.selectNameFilter(names[index]);
  }
  if (ofn->lpstrDefExt) dialog.setDefaultSuffix(QString::fromUtf8(ofn->lpstrDefExt));
  if (ofn->lpstrFile && *ofn->lpstrFile) dialog.selectFile(QString::fromUtf8(ofn->lpstrFile));
}

// The Qt dialog inside a file dialog with a child template: the hook hears
// CDN_FILEOK before it accepts.
class EmbeddedFileDialog : public QFileDialog {
 public:
  explicit EmbeddedFileDialog(QWidget* parent) : QFileDialog(parent) {}
  // Asked before the dialog closes with OK; false keeps it open so the user can correct the
  // choice. When empty, nothing is asked.
  std::function<bool()> mayAccept;
  void accept() override {
    if (!mayAccept || mayAccept()) QFileDialog::accept();
  }
};

// One run of a file dialog that hosts a child template or a hook.
struct FileSession {
  LPOPENFILENAME ofn = nullptr;
  bool save = false;
  // Owned by the session, as are the child dialog and the Qt dialog; CloseSession releases all
  // three. OpenSession can fail with some of them made, so its callers run CloseSession on that
  // path too.
  HWND host = nullptr;
  HWND child = nullptr;
  // Stays null when a hook answers in place of the user. Spec and Folder then read the fields
  // below instead of the widgets.
  EmbeddedFileDialog* qt = nullptr;
  QString folder;  // without the Qt dialog: what the answer says
  QString spec;
  std::string okText;
  bool ended = false;
  bool accepted = false;
};

// Finds Qt's name field by its object name. Null when there is no dialog or no such field, and
// callers must cope with that.
QLineEdit* NameEdit(QFileDialog* d) { return d ? d->findChild<QLineEdit*>("fileNameEdit") : nullptr; }

QString Spec(FileSession* s) {
  if (s->qt)
    if (QLineEdit* e = NameEdit(s->qt)) return e->text();
  return s->spec;
}
QString Folder(FileSession* s) { return s->qt ? s->qt->directory().absolutePath() : s->folder; }

// CDM answers: the length with its terminator, or a negative value.
LRESULT Give(const QString& text, WPARAM size, LPARAM buffer) {
  // Returns the full length whatever the size of the buffer, so a caller can measure first with a
  // null one: "song" answers 5. The count is in UTF-8 bytes, not characters.
  std::string t = text.toUtf8().toStdString();
  if (buffer && size > 0) CopyOut(t, (char*)buffer, (int)size);
  return (LRESULT)t.size() + 1;
}

// Procedure of the window around the file area. It answers the CDM messages with which the child
// dialog's code asks for the current name and folder or changes the texts, taking the session from
// DWLP_USER.
INT_PTR CALLBACK HostProc(HWND host, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored it; messages that arrive earlier pass through without an
  // answer.
  auto* s = (FileSession*)GetWindowLongPtr(host, DWLP_USER);
  auto answer = [&](LRESULT r) {
    // A dialog procedure returns only whether it handled the message. The value for the sender of
    // the CDM message has to go through DWLP_MSGRESULT.
    SetWindowLongPtr(host, DWLP_MSGRESULT, r);
    return TRUE;
  };
  switch (message) {
    case WM_INITDIALOG: SetWindowLongPtr(host, DWLP_USER, lParam); return FALSE;
    case WM_COMMAND:
      if (s && LOWORD(wParam) == IDCANCEL) {
        // Rejecting runs the finished handler, which sets ended as well. The line below sets it
        // also for a session without a Qt dialog.
        if (s->qt) s->qt->reject();
        s->ended = true;
      }
      return TRUE;
  }
  if (!s) return FALSE;
  switch (message) {
    case CDM_GETSPEC: return answer(Give(Spec(s), wParam, lParam));
    case CDM_GETFOLDERPATH: return answer(Give(Folder(s), wParam, lParam));
    case CDM_GETFILEPATH: {
      QString spec = Spec(s);
      // A full path typed into the name field stands by itself; any other text is taken relative
      // to the folder: "a.qzm" in /m answers "/m/a.qzm".
      return answer(Give(QDir::isAbsolutePath(spec) ? spec : QDir(Folder(s)).filePath(spec), wParam, lParam));
    }
    case CDM_SETCONTROLTEXT: {
      QString text = QString::fromUtf8(lParam ? (const char*)lParam : "");
      if (wParam == IDOK) {
        s->okText = text.toUtf8().toStdString();
        if (s->qt) s->qt->setLabelText(QFileDialog::Accept, text);
      } else if (wParam == edt1) {
        // Kept in the session as well as in the widget, so that Spec finds it when there is no Qt
        // dialog.
        s->spec = text;
        if (QLineEdit* e = NameEdit(s->qt)) e->setText(text);
      }
      return answer(0);
    }
    case CDM_HIDECONTROL:
    case CDM_SETDEFEXT: return answer(0);
  }
  return FALSE;
}

// Tells the child dialog what happened and returns its answer. Without a child the answer is 0,
// which for CDN_FILEOK means agreed; so the hook path can call this for sessions that never opened
// a window.
LRESULT CdNotify(FileSession& s, UINT code) {
  if (!s.child || !IsWindow(s.child)) return 0;
  OFNOTIFY n{};
  n.hdr.hwndFrom = s.host;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lpOFN = s.ofn;
  return SendMessage(s.child, WM_NOTIFY, 0, (LPARAM)&n);
}

// Makes the file dialog's window and the child dialog below its file area;
// FALSE when the child template cannot be found.
bool OpenSession(FileSession& s, int fileWidth, int fileHeight) {
  // The order matters: the host window and its link to the session exist before the child is
  // created, so the child's code can already send CDM messages while it handles its own
  // WM_INITDIALOG. The windows are sized last, once the child's extent is known.
  LPOPENFILENAME ofn = s.ofn;
  PfDialogTemplate hostTmpl{0,       WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                            0,       0,
                            0,       10,
                            10,      ofn->lpstrTitle ? ofn->lpstrTitle : (s.save ? "Save As" : "Open"),
                            nullptr, 0,
                            nullptr, 0,
                            nullptr, 0};
  s.host = CreateDialogIndirectParam(ofn->hInstance, &hostTmpl, ofn->hwndOwner, HostProc, (LPARAM)&s);
  if (!s.host) return false;
  PfDialogTemplate childTmpl{
      0, DS_CONTROL | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    LPCDLGTEMPLATE found = PfFindDialogTemplate(ofn->hInstance, ofn->lpTemplateName);
    if (!found) {
      t_error = CDERR_NOTEMPLATE;
      return false;
    }
    // A copy, because the styles are changed next and the template found may be used again.
    // Caption and popup styles go, since the dialog now lives inside the host.
    childTmpl = *found;
    childTmpl.style =
        (childTmpl.style & ~(DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | DS_CONTROL | WS_CHILD | WS_VISIBLE;
    childTmpl.x = childTmpl.y = 0;
  }
  DLGPROC hook = (ofn->Flags & OFN_ENABLEHOOK) ? (DLGPROC)ofn->lpfnHook : nullptr;
  // The child receives the OPENFILENAME itself as the parameter of WM_INITDIALOG, as file dialog
  // hooks on the platform expect.
  s.child = CreateDialogIndirectParam(ofn->hInstance, &childTmpl, s.host, hook, (LPARAM)ofn);
  if (!s.child) {
    t_error = CDERR_INITIALIZATION;
    return false;
  }
  RECT cr;
  GetClientRect(s.child, &cr);
  // A template without controls (one that only asks for the hook) adds no
  // empty band below the file dialog.
  if (!GetWindow(s.child, GW_CHILD)) cr = RECT{0, 0, 0, 0};
  MoveWindow(s.child, 0, fileHeight, std::max<int>(fileWidth, cr.right), cr.bottom, FALSE);
  RECT wr, hc;
  GetWindowRect(s.host, &wr);
  GetClientRect(s.host, &hc);
  // The client area must hold the file area with the child below it. A child of 640 by 90 under a
  // file area of 600 by 380 gives 640 by 470; the difference between window and client rectangle
  // then adds frame and caption.
  int width = std::max<int>(fileWidth, cr.right), height = fileHeight + cr.bottom;
  SetWindowPos(s.host, nullptr, 0, 0, width + (wr.right - wr.left) - hc.right,
               height + (wr.bottom - wr.top) - hc.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

// May run on a session that opened only in part or not at all. The Qt dialog goes first because it
// is a child of the host's client widget; deleting it here and clearing the pointer keeps it from
// being used or deleted again with the host.
void CloseSession(FileSession& s) {
  if (s.qt) {
    delete s.qt;
    s.qt = nullptr;
  }
  if (s.host && IsWindow(s.host)) DestroyWindow(s.host);
  s.host = s.child = nullptr;
}

bool Hosted(LPOPENFILENAME ofn) { return ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLEHOOK); }

// Takes one of three ways: a hook supplies the names, Qt's dialog runs inside a host window with
// the caller's child dialog, or Qt's dialog runs by itself. Each of them hands the chosen files to
// Answer, which alone writes lpstrFile.
BOOL FileDialog(LPOPENFILENAME ofn, bool save) {
  t_error = 0;
  if (!ofn || ofn->lStructSize < sizeof(OPENFILENAME)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  std::vector<FilterEntry> filters = ParseFilters(ofn->lpstrFilter);
  if (PfCommonDialogHook hook = g_hook.load()) {
    // The hook fills lpstrFile (one path, or folder and names) and the index;
    // a child template and hook see the dialog start, the type change and
    // the check of the names as they would with a user.
    FileSession session;
    session.ofn = ofn;
    session.save = save;
    if (Hosted(ofn)) {
      // No Qt dialog is shown here, so the file area has height 0 and the window holds just the
      // child.
      if (!OpenSession(session, 400, 0)) {
        CloseSession(session);
        return FALSE;
      }
      CdNotify(session, CDN_INITDONE);
    }
    OPENFILENAME copy = *ofn;
    // The hook writes into a large buffer of its own rather than the caller's, so that Answer can
    // check the caller's size and report FNERR_BUFFERTOOSMALL as it does for a user's choice. The
    // zeros keep the copied name terminated.
    std::vector<char> scratch(65536, 0);
    copy.lpstrFile = scratch.data();
    copy.nMaxFile = (DWORD)scratch.size();
    if (ofn->lpstrFile) strncpy(scratch.data(), ofn->lpstrFile, scratch.size() - 1);
    if (!hook(save ? "save" : "open", &copy)) {
      CloseSession(session);
      return FALSE;
    }
    QStringList files;
    const char* p = scratch.data();
    QString first = QString::fromUtf8(p);
    p += strlen(p) + 1;
    // More text behind the first terminator means a folder followed by names: "/m\0a\0b\0\0"
    // becomes /m/a and /m/b. Without OFN_ALLOWMULTISELECT only the first string counts.
    if (*p && (ofn->Flags & OFN_ALLOWMULTISELECT)) {
      while (*p) {
        files << QDir(first).filePath(QString::fromUtf8(p));
        p += strlen(p) + 1;
      }
    } else {
      files << first;
    }
    if (copy.nFilterIndex != ofn->nFilterIndex) {
      // Stored before the notification, because the child sees the OPENFILENAME through it and
      // should find the new index there.
      ofn->nFilterIndex = copy.nFilterIndex;
      CdNotify(session, CDN_TYPECHANGE);
    }
    // Set before CDN_FILEOK is sent, so that a child asking for the name or folder from its
    // handler gets the hook's answer. For several files the name is empty.
    session.folder = QFileInfo(files[0]).absolutePath();
    session.spec = files.size() == 1 ? QFileInfo(files[0]).fileName() : QString();
    for (const QString& f : files) {
      QFileInfo fi(f);
      if ((ofn->Flags & OFN_FILEMUSTEXIST) && !fi.exists()) {
        CloseSession(session);
        return FALSE;
      }
      if ((ofn->Flags & OFN_PATHMUSTEXIST) && !fi.absoluteDir().exists()) {
        CloseSession(session);
        return FALSE;
      }
    }
    // A nonzero answer refuses the names. There is no user to correct them, so the call ends with
    // FALSE instead of staying open.
    bool refused = session.child && CdNotify(session, CDN_FILEOK);
    CloseSession(session);
    if (refused) return FALSE;
    return Answer(ofn, files, save);
  }
  if (!qApp) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  QStringList names;
  if (Hosted(ofn)) {
    // Qt's dialog fills the top of the file dialog's window; the child
    // template's controls sit below it.
    FileSession session;
    session.ofn = ofn;
    session.save = save;
    const int fileWidth = 600, fileHeight = 380;
    if (!OpenSession(session, fileWidth, fileHeight)) {
      CloseSession(session);
      return FALSE;
    }
    session.qt = new EmbeddedFileDialog(PfClientWidget(session.host));
    // A dialog is a window of its own by default; this flag turns it into an ordinary child widget
    // of the host. Changing the flags hides a widget, so it is done before show.
    session.qt->setWindowFlags(Qt::Widget);
    Configure(*session.qt, ofn, save, filters, names);
    session.qt->setGeometry(0, 0, fileWidth, fileHeight);
    session.qt->mayAccept = [&session] { return CdNotify(session, CDN_FILEOK) == 0; };
    QObject::connect(session.qt, &QFileDialog::filterSelected, [&session, &names](const QString& filter) {
      // Turns the position in the list into the platform's count from 1: the second filter, at 1,
      // gives 2. A text that is not found gives -1, which is raised to 0 and so becomes 1.
      session.ofn->nFilterIndex = (DWORD)std::max<qsizetype>(0, names.indexOf(filter)) + 1;
      CdNotify(session, CDN_TYPECHANGE);
    });
    QObject::connect(session.qt, &QFileDialog::currentChanged,
                     [&session](const QString&) { CdNotify(session, CDN_SELCHANGE); });
    QObject::connect(session.qt, &QFileDialog::directoryEntered,
                     [&session](const QString&) { CdNotify(session, CDN_FOLDERCHANGE); });
    QObject::connect(session.qt, &QDialog::finished, [&session](int r) {
      session.accepted = r == QDialog::Accepted;
      session.ended = true;
      // The loop below may be waiting in GetMessage; an empty message wakes it so that it notices
      // ended.
      if (session.host) PostMessage(session.host, WM_NULL, 0, 0);
    });
    session.qt->show();
    CdNotify(session, CDN_INITDONE);
    // The owner may be a control or an inner window, so the top-level window around it is the one
    // disabled.
    HWND owner = ofn->hwndOwner ? GetAncestor(ofn->hwndOwner, GA_ROOT) : nullptr;
    // Remembered so that an owner which was disabled before the call is not enabled afterwards.
    bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled) EnableWindow(owner, FALSE);
    ShowWindow(session.host, SW_SHOWNORMAL);
    MSG msg;
    while (!session.ended) {
      BOOL r = GetMessage(&msg, nullptr, 0, 0);
      if (r <= 0) {
        // WM_QUIT belongs to the program's outer loop, so it is posted again with its exit code.
        // The session is then not accepted and the call answers FALSE.
        if (r == 0) PostQuitMessage((int)msg.wParam);
        break;
      }
      if (!IsWindow(session.host) || !IsDialogMessage(session.host, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    // Enabled before the host is destroyed, so that the owner can become the active window again.
    if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
    // The files and the filter are read while the Qt dialog still exists; CloseSession deletes it.
    QStringList files = session.accepted && session.qt ? session.qt->selectedFiles() : QStringList();
    if (session.qt)
      ofn->nFilterIndex = (DWORD)std::max<qsizetype>(0, names.indexOf(session.qt->selectedNameFilter())) + 1;
    CloseSession(session);
    return session.accepted ? Answer(ofn, files, save) : FALSE;
  }
  QFileDialog dialog(PfWindowWidget(ofn->hwndOwner));
  Configure(dialog, ofn, save, filters, names);
  // Qt's dialog runs inside the layer's modal loop so the queue keeps moving.
  BOOL done = FALSE;
  // 0 equals QDialog::Rejected. If the modal loop ends by WM_QUIT before the dialog finishes, the
  // call therefore counts as cancelled.
  int result = 0;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = TRUE;
  });
  if (ofn->hwndOwner) EnableWindow(ofn->hwndOwner, FALSE);
  dialog.open();
  PfRunModalLoop(&done);
  if (ofn->hwndOwner) EnableWindow(ofn->hwndOwner, TRUE);
  if (result != QDialog::Accepted) return FALSE;
  ofn->nFilterIndex = (DWORD)std::max<qsizetype>(0, names.indexOf(dialog.selectedNameFilter())) + 1;
  return Answer(ofn, dialog.selectedFiles(), save);
}

}  // namespace

// Swaps in one atomic step and returns the previous hook, so a caller can put it back. Null brings
// the real dialogs back.
PfCommonDialogHook PfSetCommonDialogHook(PfCommonDialogHook hook) { return g_hook.exchange(hook); }

DWORD CommDlgExtendedError() { return t_error; }

BOOL GetOpenFileName(LPOPENFILENAME ofn) { return FileDialog(ofn, false); }
BOOL GetSaveFileName(LPOPENFILENAME ofn) { return FileDialog(ofn, true); }

// Works on the caller's LOGFONT in place, as start value and as result. Whether a hook or the user
// declines, it stays unchanged.
BOOL ChooseFont(LPCHOOSEFONT cf) {
  t_error = 0;
  if (!cf || !cf->lpLogFont) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (PfCommonDialogHook hook = g_hook.load()) {
    CHOOSEFONT copy = *cf;
    // The hook gets copies of both structures, since a copy of CHOOSEFONT alone would still point
    // to the caller's LOGFONT.
    LOGFONT lf = *cf->lpLogFont;
    copy.lpLogFont = &lf;
    if (!hook("font", &copy)) return FALSE;
    *cf->lpLogFont = lf;
    cf->rgbColors = (cf->Flags & CF_EFFECTS) ? copy.rgbColors : cf->rgbColors;
    cf->iPointSize = copy.iPointSize;
    // iPointSize counts tenths of a point, and heights are pixels at 96 per inch: a height of -16
    // gives 16 * 720 / 96 = 120, which is 12 points. A size the hook has set itself is kept.
    if (!cf->iPointSize && lf.lfHeight) cf->iPointSize = MulDiv(std::abs(lf.lfHeight), 720, 96);
    return TRUE;
  }
  if (!qApp) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  QFont initial;
  if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
    HFONT f = CreateFontIndirect(cf->lpLogFont);
    initial = QFontOf(f);
    DeleteObject(f);
    // The same scale in whole points: a height of 16 gives 16 * 72 / 96 = 12. The sign is dropped
    // because a negative height only says that it measures the characters, not the cell.
    initial.setPointSizeF(std::abs(cf->lpLogFont->lfHeight) * 72.0 / 96.0);
  }
  QFontDialog dialog(initial, PfWindowWidget(cf->hwndOwner));
  BOOL done = FALSE;
  int result = 0;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = TRUE;
  });
  dialog.open();
  PfRunModalLoop(&done);
  if (result != QDialog::Accepted) return FALSE;
  QFont f = dialog.selectedFont();
  LOGFONT& lf = *cf->lpLogFont;
  // Clears the fields that are not set below and also provides the terminator of the face name,
  // which strncpy does not write for a long name.
  memset(&lf, 0, sizeof lf);
  // Back from points to pixels, by way of tenths so that 10.5 points survive the rounding: 12
  // points become 120, then 120 * 96 / 720 = 16, stored as -16.
  lf.lfHeight = -MulDiv((int)std::lround(f.pointSizeF() * 10), 96, 720);
  lf.lfWeight = f.bold() ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = f.italic();
  lf.lfUnderline = (cf->Flags & CF_EFFECTS) && f.underline();
  lf.lfStrikeOut = (cf->Flags & CF_EFFECTS) && f.strikeOut();
  strncpy(lf.lfFaceName, f.family().toUtf8().constData(), sizeof lf.lfFaceName - 1);
  cf->iPointSize = (int)std::lround(f.pointSizeF() * 10);
  return TRUE;
}

BOOL ChooseColor(LPCHOOSECOLOR cc) {
  t_error = 0;
  if (!cc) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (PfCommonDialogHook hook = g_hook.load()) {
    CHOOSECOLOR copy = *cc;
    // Without CC_RGBINIT the caller's value means nothing, so the hook starts from black, as the
    // Qt dialog does.
    if (!(cc->Flags & CC_RGBINIT)) copy.rgbResult = 0;
    if (!hook("colour", &copy)) return FALSE;
    cc->rgbResult = copy.rgbResult & 0xFFFFFF;
    return TRUE;
  }
  if (!qApp) {
    t_error = CDERR_INITIALIZATION;
    return FALSE;
  }
  QColorDialog dialog((cc->Flags & CC_RGBINIT) ? ToQColor(cc->rgbResult) : QColor(Qt::black),
                      PfWindowWidget(cc->hwndOwner));
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  // Qt keeps its custom colours for the whole application, not per dialog, so the caller's sixteen
  // are loaded before each run. They are copied back only after OK; a cancel leaves the caller's
  // array alone.
  if (cc->lpCustColors)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i)
      QColorDialog::setCustomColor(i, ToQColor(cc->lpCustColors[i]));
  BOOL done = FALSE;
  int result = 0;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = TRUE;
  });
  dialog.open();
  PfRunModalLoop(&done);
  if (result != QDialog::Accepted) return FALSE;
  QColor c = dialog.selectedColor();
  cc->rgbResult = RGB(c.red(), c.green(), c.blue());
  if (cc->lpCustColors)
    for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
      QColor k = QColorDialog::customColor(i);
      cc->lpCustColors[i] = RGB(k.red(), k.green(), k.blue());
    }
  return TRUE;
}

// ---------------------------------------------------------------------------

namespace {

// These three must remain arrays: FillDefaults takes their sizes, terminators included, with
// sizeof, which on a pointer would give the pointer's size.
const char kDriver[] = "PDF";
const char kDevice[] = "PDF";
const char kOutput[] = "FILE:";

// Allocates only the blocks the caller did not bring, so settings from an earlier call are kept.
// The new blocks go to the caller through the structure and are not freed here.
void FillDefaults(LPPRINTDLG pd) {
  if (!pd->hDevMode) {
    // GHND gives zeroed memory, so the fields not set below are 0 and the device name stays
    // terminated.
    pd->hDevMode = GlobalAlloc(GHND, sizeof(DEVMODE));
    auto* dm = (DEVMODE*)GlobalLock(pd->hDevMode);
    strncpy((char*)dm->dmDeviceName, kDevice, sizeof dm->dmDeviceName - 1);
    dm->dmSize = sizeof(DEVMODE);
    dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | 0x100;  // and the copies
    dm->dmOrientation = DMORIENT_PORTRAIT;
    dm->dmPaperSize = DMPAPER_A4;
    dm->dmCopies = 1;
    GlobalUnlock(pd->hDevMode);
  }
  if (!pd->hDevNames) {
    // The three names lie directly behind the structure and are reached by offsets from the start
    // of the block. With sizes 4, 4 and 6 they start 0, 4 and 8 bytes after the structure's end.
    size_t size = sizeof(DEVNAMES) + sizeof kDriver + sizeof kDevice + sizeof kOutput;
    pd->hDevNames = GlobalAlloc(GHND, size);
    auto* dn = (DEVNAMES*)GlobalLock(pd->hDevNames);
    char* base = (char*)dn;
    dn->wDriverOffset = sizeof(DEVNAMES);
    dn->wDeviceOffset = (WORD)(dn->wDriverOffset + sizeof kDriver);
    dn->wOutputOffset = (WORD)(dn->wDeviceOffset + sizeof kDevice);
    dn->wDefault = 1;
    memcpy(base + dn->wDriverOffset, kDriver, sizeof kDriver);
    memcpy(base + dn->wDeviceOffset, kDevice, sizeof kDevice);
    memcpy(base + dn->wOutputOffset, kOutput, sizeof kOutput);
    GlobalUnlock(pd->hDevNames);
  }
}

}  // namespace

// The print dialog: the printer (the PDF one), all pages or a range within
// the document's, and the copies.
static bool AskPrint(LPPRINTDLG pd) {
  // Shows one of two forms: papers and orientation for PD_PRINTSETUP, otherwise page range and
  // copies. The control pointers stay null in the form that lacks them, and the code after the
  // loop uses that to decide what to write back. As the two pairs of radio buttons never share a
  // dialog, Qt's automatic exclusion by parent needs no button groups.
  QDialog dialog(PfWindowWidget(pd->hwndOwner));
  dialog.setWindowTitle((pd->Flags & PD_PRINTSETUP) ? "Print Setup" : "Print");
  auto* form = new QFormLayout(&dialog);
  form->addRow("Printer:", new QLabel("PDF"));
  QRadioButton* all = nullptr;
  QRadioButton* range = nullptr;
  QSpinBox* from = nullptr;
  QSpinBox* to = nullptr;
  QSpinBox* copies = nullptr;
  // Print setup: the printer's papers and the orientation, from its DEVMODE.
  QComboBox* paper = nullptr;
  QRadioButton* portrait = nullptr;
  QRadioButton* landscape = nullptr;
  std::vector<WORD> codes;
  auto* mode = (pd->Flags & PD_PRINTSETUP) && pd->hDevMode ? (DEVMODE*)GlobalLock(pd->hDevMode) : nullptr;
  if (mode) {
    // With a null buffer the call only counts the papers; the arrays are sized from that and
    // filled by the next two calls, whose entries correspond by index.
    const int n = DeviceCapabilities(kDevice, kOutput, DC_PAPERS, nullptr, mode);
    if (n > 0) {
      codes.resize((size_t)n);
      std::vector<char> names((size_t)n * 64);
      DeviceCapabilities(kDevice, kOutput, DC_PAPERS, (LPSTR)codes.data(), mode);
      DeviceCapabilities(kDevice, kOutput, DC_PAPERNAMES, names.data(), mode);
      paper = new QComboBox;
      paper->setObjectName("paper");
      for (int i = 0; i < n; ++i) {
        // Each name has a field of 64 bytes that a long name may fill without a terminator, hence
        // the bounded length.
        paper->addItem(QString::fromUtf8(std::string(&names[(size_t)i * 64], strnlen(&names[(size_t)i * 64], 64))));
        if ((mode->dmFields & DM_PAPERSIZE) && codes[(size_t)i] == (WORD)mode->dmPaperSize) paper->setCurrentIndex(i);
      }
      form->addRow("Pape&r:", paper);
    }
    portrait = new QRadioButton("P&ortrait");
    landscape = new QRadioButton("&Landscape");
    ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE ? landscape : portrait)
        ->setChecked(true);
    auto* row = new QHBoxLayout;
    row->addWidget(portrait);
    row->addWidget(landscape);
    form->addRow("Orientation:", row);
    // Unlocked before the dialog runs; the block is locked again to store the choice after OK.
    GlobalUnlock(pd->hDevMode);
  }
  if (!(pd->Flags & PD_PRINTSETUP)) {
    all = new QRadioButton("&All");
    range = new QRadioButton("Pa&ges");
    from = new QSpinBox;
    to = new QSpinBox;
    // Pages count from 1, and an upper limit below the lower one is raised to it: 0 and 0 give 1
    // to 1. With limits 1 to 12, a start and end of 0 fall outside and become 1 and 12.
    int lo = std::max<int>(1, pd->nMinPage), hi = std::max<int>(lo, pd->nMaxPage);
    from->setRange(lo, hi);
    to->setRange(lo, hi);
    from->setValue(pd->nFromPage >= lo && pd->nFromPage <= hi ? pd->nFromPage : lo);
    to->setValue(pd->nToPage >= lo && pd->nToPage <= hi ? pd->nToPage : hi);
    bool pages = pd->Flags & PD_PAGENUMS;
    (pages ? range : all)->setChecked(true);
    if (pd->Flags & PD_NOPAGENUMS) range->setEnabled(false);
    auto* row = new QHBoxLayout;
    row->addWidget(range);
    row->addWidget(from);
    row->addWidget(new QLabel("to"));
    row->addWidget(to);
    form->addRow(all);
    form->addRow(row);
    copies = new QSpinBox;
    copies->setRange(1, 999);
    copies->setValue(pd->nCopies ? pd->nCopies : 1);
    form->addRow("&Copies:", copies);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  BOOL done = FALSE;
  int result = 0;
  QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    result = r;
    done = TRUE;
  });
  if (pd->hwndOwner) EnableWindow(pd->hwndOwner, FALSE);
  dialog.open();
  PfRunModalLoop(&done);
  if (pd->hwndOwner) EnableWindow(pd->hwndOwner, TRUE);
  if (result != QDialog::Accepted) return false;
  if (range && range->isChecked()) {
    pd->Flags = (pd->Flags & ~(DWORD)PD_SELECTION) | PD_PAGENUMS;
    // The two fields can be set in either order: 7 to 3 is stored as 3 to 7.
    pd->nFromPage = (WORD)std::min(from->value(), to->value());
    pd->nToPage = (WORD)std::max(from->value(), to->value());
  } else if (all) {
    pd->Flags &= ~(DWORD)(PD_PAGENUMS | PD_SELECTION);
  }
  if (copies) pd->nCopies = (WORD)copies->value();
  // Only the setup form has these buttons. The chosen paper and orientation go into the DEVMODE
  // with their dmFields bits, which mark the values as valid for whoever reads the block.
  if (portrait && pd->hDevMode)
    if (auto* dm = (DEVMODE*)GlobalLock(pd->hDevMode)) {
      if (paper && paper->currentIndex() >= 0 && paper->currentIndex() < (int)codes.size()) {
        dm->dmPaperSize = (short)codes[(size_t)paper->currentIndex()];
        dm->dmFields |= DM_PAPERSIZE;
      }
      dm->dmOrientation = landscape->isChecked() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
      dm->dmFields |= DM_ORIENTATION;
      GlobalUnlock(pd->hDevMode);
    }
  return true;
}

// Fills in the missing printer blocks, asks the hook or the user unless PD_RETURNDEFAULT is set,
// and then makes the device context if wanted. The blocks are made before the question, so the
// caller holds them even after a cancel.
BOOL PrintDlg(LPPRINTDLG pd) {
  t_error = 0;
  if (!pd || pd->lStructSize < sizeof(PRINTDLG)) {
    t_error = CDERR_STRUCTSIZE;
    return FALSE;
  }
  FillDefaults(pd);
  bool ask = !(pd->Flags & PD_RETURNDEFAULT);
  if (ask) {
    PfCommonDialogHook hook = g_hook.load();
    if (!hook) {
      if (!qApp) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
      }
      if (!AskPrint(pd)) return FALSE;
    } else {
      // The copy holds the same memory handles, so what a hook writes into the DEVMODE block
      // reaches the caller directly. Of the structure's own fields only the flags, pages and
      // copies below are taken over.
      PRINTDLG copy = *pd;
      if (!hook("print", &copy)) return FALSE;
      pd->Flags = (pd->Flags & ~(DWORD)(PD_PAGENUMS | PD_SELECTION | PD_COLLATE)) |
                  (copy.Flags & (PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE));
      // Unlike AskPrint, which puts reversed pages in order, this refuses them: 7 to 3 fails, and
      // so does 3 to 12 in a document of 10 pages.
      if (pd->Flags & PD_PAGENUMS) {
        // A range outside min..max is refused as the dialog would refuse it.
        if (copy.nFromPage < pd->nMinPage || copy.nToPage > pd->nMaxPage || copy.nFromPage > copy.nToPage) {
          t_error = CDERR_INITIALIZATION;
          return FALSE;
        }
        pd->nFromPage = copy.nFromPage;
        pd->nToPage = copy.nToPage;
      }
      pd->nCopies = copy.nCopies ? copy.nCopies : 1;
    }
  }
  if (pd->Flags & PD_RETURNDC) {
    auto* dm = (DEVMODE*)GlobalLock(pd->hDevMode);
    // Made from the DEVMODE after the question, so the orientation and paper stored there apply to
    // it. The device context is the caller's to delete.
    pd->hDC = CreateDC(kDriver, kDevice, nullptr, dm);
    GlobalUnlock(pd->hDevMode);
  }
  return TRUE;
}
