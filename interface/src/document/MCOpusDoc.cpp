#include "interface/document/MCOpusDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "interface/document/MCDocumentSeams.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/midifile/MCMidiFile.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/CCCopyTracks.h"
#include "kernwood/transfer/MCClipFormat.h"
#include "platform/debug.h"
#include "platform/oleitem.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/replace.h"
#include "platform/sync.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/DCsqBase.h"

IMPLEMENT_DYNCREATE(MCOpusDoc, CDocument)

BEGIN_MESSAGE_MAP(MCOpusDoc, CDocument)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndoUI)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedoUI)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopyUI)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPasteUI)
END_MESSAGE_MAP()

MCOpusDoc* MCOpusDoc::s_pActiveDoc = nullptr;
HANDLE MCOpusDoc::s_hCloseEvent = nullptr;
std::atomic<unsigned> MCOpusDoc::s_closeThreadCount{0};

namespace {
// The count of closing threads and the event that says none runs change
// together: a thread that ends between another close's count and its reset
// would otherwise set the event while trees are still being destroyed.
std::mutex s_closeCountMutex;
}  // namespace

namespace {

const char kSaveSection[] = "Settings\\Save";
const char kNativeExtension[] = ".qzm";

// The documents alive, for the auto-save pass (user-interface thread only).
CTypedPtrList<CPtrList, MCOpusDoc*>& Documents() {
  static CTypedPtrList<CPtrList, MCOpusDoc*> documents;
  return documents;
}

// The documents between the start of OnCloseDocument and their deletion.
std::set<const MCOpusDoc*>& Closing() {
  static std::set<const MCOpusDoc*> closing;
  return closing;
}

MCDocumentDialogs* g_dialogs = nullptr;
MCMidiFileIO* g_midi = nullptr;

std::string Native(const CString& path) { return PfNativePath(path); }

// The folder of a path ("." for a bare name) and its name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A new empty file beside the target, hidden, that only this call names;
// mode 0600 while it is written.
std::string MakeTempBeside(const std::string& target) {
  std::string temp;
  const int fd = PfCreateBeside(target, &temp);
  if (fd < 0)
    AfxThrowFileException(errno == ENOENT ? CFileException::badPath : CFileException::accessDenied, errno,
                          target.c_str());
  ::close(fd);
  return temp;
}

// Moves a written temporary file over the target, which keeps its
// permissions and owner (a new file gets the umask's). 0 or the error.
int ReplaceWithTemp(const std::string& temp, const std::string& target) {
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int code = PfAdoptMode(fd, target);
  ::close(fd);
  return code ? code : PfReplaceWith(temp, target);
}

// Copies a file through a temporary file renamed into place. FALSE on failure
// (the target is then as it was).
BOOL CopyFileSafely(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FALSE;
  std::string temp;
  try {
    temp = MakeTempBeside(to);
  } catch (CException* e) {
    e->Delete();
    ::close(in);
    return FALSE;
  }
  const int out = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  ::close(in);
  if (out >= 0) {
    if (ok) ok = ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
  }
  // The copy is writable (normal attributes).
  if (ok)
    ok = ::chmod(
             temp.c_str(), 0666 & ~[] {
               const mode_t m = ::umask(0);
               ::umask(m);
               return m;
             }()) == 0;
  if (ok) ok = ::rename(temp.c_str(), to.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return FALSE;
  }
  SyncFolder(FolderOf(to));
  return TRUE;
}

bool SamePath(const CString& a, const CString& b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  const std::string na = PfResolvePath(a), nb = PfResolvePath(b);
  if (na == nb) return true;
  struct stat sa, sb;
  return ::stat(na.c_str(), &sa) == 0 && ::stat(nb.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

CFileStatus StatusOf(const CString& path) {
  CFileStatus status;
  if (!path.IsEmpty()) CFile::GetStatus(path, status);
  return status;
}

void Warn(const CString& text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

CString WithAppName(const char* format) {
  CString text;
  text.Format(format, PfGetAppTitle());
  return text;
}

const char kCannotOpen[] = "The file cannot be opened by %s. Please refer to Help section for open media types.";
const char kOlderVersion[] =
    "This file was created with an older version of %s.  If you save the file it will be stored in a newer file "
    "format (which may be unreadable in older programs).";
const char kNewerVersion[] =
    "This file was created using a newer version of %s and cannot be loaded with the current version.  Please "
    "contact Vantrel to obtain a newer copy of the program.";
const char kSaveAsNative[] =
    "If you save this file as a Midi file you will lose all notation information.  Would you like to save the file "
    "as a Corvale file instead?";
const char kMidiWriteFailed[] =
    "There was an error writing the MIDI file.  Please contact Vantrel Technical Support to report this error.";

// The filters the engine read belong to it, not to the archive's load.
void ClaimEngineFilters(CArchive& ar, CSequence& sequence) {
  for (POSITION pos = sequence.GetInputFilters().GetHeadPosition(); pos;)
    ar.ClaimObject(sequence.GetInputFilters().GetNext(pos));
  for (POSITION pos = sequence.GetOutputFilters().GetHeadPosition(); pos;)
    ar.ClaimObject(sequence.GetOutputFilters().GetNext(pos));
}

}  // namespace

MCDocumentDialogs* MCSetDocumentDialogs(MCDocumentDialogs* dialogs) {
  MCDocumentDialogs* previous = g_dialogs;
  g_dialogs = dialogs;
  return previous;
}
MCDocumentDialogs* MCGetDocumentDialogs() { return g_dialogs; }
MCMidiFileIO* MCSetMidiFileIO(MCMidiFileIO* io) {
  MCMidiFileIO* previous = g_midi;
  g_midi = io;
  return previous;
}
MCMidiFileIO* MCGetMidiFileIO() { return g_midi; }

// ---------------------------------------------------------------------------
// Construction.

MCOpusDoc::MCOpusDoc()
    : m_pPerformance(nullptr),
      m_selection(10),
      m_savedSelection(10),
      m_performState(SCPerform::kStop),
      m_lpRootStg(nullptr),
      m_bAutoSaving(FALSE),
      m_bReplacing(TRUE) {
  m_performState.SetAutoDelete(0);
  if (!s_hCloseEvent) s_hCloseEvent = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  Documents().AddTail(this);
}

MCOpusDoc::~MCOpusDoc() {
  DeleteContents();
  ReleaseRootStorage();
  if (!m_strTempCopyPath.IsEmpty()) {
    ::unlink(Native(m_strTempCopyPath).c_str());
    m_strTempCopyPath.Empty();
  }
  DeleteBackupFile();
  if (s_pActiveDoc == this) SetActiveDoc(nullptr);
  if (POSITION pos = Documents().Find(this)) Documents().RemoveAt(pos);
  Closing().erase(this);
}

MCOpusDoc* MCOpusDoc::SetActiveDoc(MCOpusDoc* doc) {
  // A closing document is never made active again (its frames are activated
  // one after another as they go): no document is active instead.
  if (doc && Closing().count(doc)) doc = nullptr;
  MCOpusDoc* previous = s_pActiveDoc;
  if (previous == doc) return previous;
  s_pActiveDoc = doc;
  ECPerformance::SetActivePerformance(doc ? doc->m_pPerformance : nullptr);
  return previous;
}

BOOL MCOpusDoc::WaitThreadsFinished(BOOL close) {
  if (!s_hCloseEvent) return TRUE;
  const BOOL done = WaitForSingleObject(s_hCloseEvent, 30000) == WAIT_OBJECT_0;
  if (close && done) {
    CloseHandle(s_hCloseEvent);
    s_hCloseEvent = nullptr;
  }
  return done;
}

void MCOpusDoc::WaitForFreeing() {
  if (s_hCloseEvent && s_closeThreadCount.load()) WaitForSingleObject(s_hCloseEvent, kFreeingWait);
}

void MCOpusDoc::SetPathName(LPCTSTR path, BOOL addToRecent) {
  if (!path) {
    m_strPathName.Empty();
    return;
  }
  m_header.SetStatus(StatusOf(path));
  m_strPathName = path;
  SetTitle(NameOf(Native(m_strPathName)).c_str());
  if (addToRecent)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

void MCOpusDoc::UpdateAllViews(long hint, SCBase* state) {
  CDocument::UpdateAllViews(nullptr, (LPARAM)hint, reinterpret_cast<CObject*>(state));
}

void MCOpusDoc::OnUpdateEditUndoUI(CCmdUI* pCmdUI) {
  CString text;
  pCmdUI->Enable(OnUpdateEditUndo(text));
  if (!text.IsEmpty()) pCmdUI->SetText(text);
}

void MCOpusDoc::OnUpdateEditRedoUI(CCmdUI* pCmdUI) {
  CString text;
  pCmdUI->Enable(OnUpdateEditRedo(text));
  if (!text.IsEmpty()) pCmdUI->SetText(text);
}

// ---------------------------------------------------------------------------
// Performance.

ECPerformance* MCOpusDoc::CreatePerformance(BOOL withConductor) {
  m_pPerformance = new ECPerformance;
  m_pPerformance->Ref();
  m_pPerformance->AddStateHandler(&MCOpusDoc::_OnUpdate, this);
  if (withConductor) m_pPerformance->AddChild(new ECConductor, TRUE);
  return m_pPerformance;
}

void MCOpusDoc::DestroyPerformance() {
  m_sequence.Detach();
  ECPerformance* performance = m_pPerformance;
  if (!performance) return;
  m_pPerformance = nullptr;
  if (ECPerformance::GetActivePerformance() == performance) ECPerformance::SetActivePerformance(nullptr);
  performance->RemoveCommandHandlers();
  performance->RemoveStateHandlers();
  performance->ClearUndo();
  {
    std::lock_guard<std::mutex> lock(s_closeCountMutex);
    if (s_closeThreadCount.fetch_add(1) == 0 && s_hCloseEvent) ResetEvent(s_hCloseEvent);
  }
  // A tree still being taken apart when the process ends is finished
  // before the process-wide objects it uses (the command manager's locks)
  // are destroyed: a handler registered now runs before their destructors.
  static std::once_flag exitWait;
  std::call_once(exitWait, [] { std::atexit([] { MCOpusDoc::WaitThreadsFinished(FALSE); }); });
  if (!AfxBeginThread(&MCOpusDoc::ThreadDestroyProc, performance)) ThreadDestroyProc(performance);
}

UINT MCOpusDoc::ThreadDestroyProc(LPVOID parameter) {
  ECPerformance* performance = static_cast<ECPerformance*>(parameter);
  performance->RemoveChildren(TRUE);
  performance->Unref(TRUE);
  std::lock_guard<std::mutex> lock(s_closeCountMutex);
  if (s_closeThreadCount.fetch_sub(1) == 1 && s_hCloseEvent) SetEvent(s_hCloseEvent);
  return 0;
}

// ---------------------------------------------------------------------------
// New, open, close.

BOOL MCOpusDoc::OnNewDocument() {
  DeleteContents();
  ReleaseRootStorage();
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  CreatePerformance(TRUE);
  m_sequence.Attach(m_pPerformance);
  return TRUE;
}

BOOL MCOpusDoc::OnOpenDocument(LPCTSTR path) {
  if (!LoadOLE(path)) return FALSE;
  SetPathName(path, TRUE);
  return TRUE;
}

BOOL MCOpusDoc::LoadOLE(LPCTSTR path) {
  const bool withPath = path && *path;
  if (withPath) {
    DeleteContents();
    ReleaseRootStorage();
  }
  // A tree still being destroyed frees its blocks to the heap the reading
  // takes its own from: side by side the two wait on the heap's lock by the
  // thousand and each takes several times as long as alone. The reading
  // waits for it first (the close itself never does), at most kFreeingWait.
  WaitForFreeing();
  SetModifiedFlag(TRUE);
  MCOpusDoc* previous = GetActiveDoc();
  BOOL result = FALSE;
  m_strLoadPath = withPath ? CString(path) : m_strPathName;
  try {
    CreateRootStorage(m_strLoadPath);
    LoadFromStorage();
    SetModifiedFlag(FALSE);
    result = TRUE;
  } catch (CException* e) {
    DeleteContents();
    ReleaseRootStorage();
    // Engine data that old documents carry only to be dropped goes now.
    DCsqBase::FreeDiscardedObjects();
    if (!withPath) {
      m_strLoadPath.Empty();
      SetActiveDoc(previous);
      throw;
    }
    ReportSaveLoadException(path, e, FALSE, 0xF101);
    e->Delete();
  }
  m_strLoadPath.Empty();
  if (!result) SetActiveDoc(previous);
  return result;
}

void MCOpusDoc::OnCloseDocument() {
  // From here on the document is never made active again, and the closing
  // state reaches the views and the tool windows while it still exists, so
  // that they let go of it before its frames go.
  Closing().insert(this);
  StopEngine();
  if (m_pPerformance) {
    if (s_pActiveDoc == this) SetActiveDoc(nullptr);
    SCFile* closing = new SCFile(1303);
    closing->SetSynchronous(1);
    closing->Apply(m_pPerformance);
  }
  // The framework closes the frames of the views and deletes the document.
  CDocument::OnCloseDocument();
}

void MCOpusDoc::DeleteContents() {
  m_selection.RemoveAll();
  m_savedSelection.RemoveAll();
  DestroyPerformance();
}

namespace {

enum class Cause { kOther, kInUse, kNoPermission, kNoFolder, kDiskFull };

Cause CauseOf(CException* e) {
  if (e->IsKindOf(RUNTIME_CLASS(COleException))) {
    switch (static_cast<COleException*>(e)->m_sc) {
      case STG_E_SHAREVIOLATION:
      case STG_E_LOCKVIOLATION: return Cause::kInUse;
      case STG_E_ACCESSDENIED:
      case STG_E_DISKISWRITEPROTECTED: return Cause::kNoPermission;
      case STG_E_FILENOTFOUND:
      case STG_E_PATHNOTFOUND: return Cause::kNoFolder;
      case STG_E_MEDIUMFULL: return Cause::kDiskFull;
      default: return Cause::kOther;
    }
  }
  if (e->IsKindOf(RUNTIME_CLASS(CFileException))) {
    switch (static_cast<CFileException*>(e)->m_cause) {
      case CFileException::sharingViolation:
      case CFileException::lockViolation: return Cause::kInUse;
      case CFileException::accessDenied: return Cause::kNoPermission;
      case CFileException::fileNotFound:
      case CFileException::badPath: return Cause::kNoFolder;
      case CFileException::diskFull: return Cause::kDiskFull;
      default: return Cause::kOther;
    }
  }
  return Cause::kOther;
}

// Why a file could not be written, in the user's words; empty when the
// exception's own message says it better.
CString SaveFailureCause(CException* e, const std::string& target) {
  switch (CauseOf(e)) {
    case Cause::kNoPermission: return "You do not have permission to write this file or in its folder.";
    case Cause::kDiskFull: return "There is not enough space on the disk.";
    case Cause::kNoFolder: {
      // The first part of the folder's path that is missing or no folder.
      const std::string folder = FolderOf(target);
      std::string part;
      size_t from = 0;
      while (from != std::string::npos) {
        const size_t slash = folder.find('/', from + 1);
        part = folder.substr(0, slash);
        struct stat st;
        if (!part.empty() && ::stat(part.c_str(), &st) != 0) {
          CString text;
          text.Format("The folder %s does not exist.", part.c_str());
          return text;
        }
        if (!part.empty() && !S_ISDIR(st.st_mode)) {
          CString text;
          text.Format("%s is a file, not a folder.", part.c_str());
          return text;
        }
        from = slash;
      }
      return {};
    }
    default: return {};
  }
}

}  // namespace

void MCOpusDoc::ReportSaveLoadException(LPCTSTR path, CException* e, BOOL saving, UINT) {
  if (!e || e->IsKindOf(RUNTIME_CLASS(CUserException))) return;
  CString text;
  if (CauseOf(e) == Cause::kInUse) {
    text.Format("The file, %s, is already open for editing.", path ? path : "");
  } else {
    CString cause = saving ? SaveFailureCause(e, Native(path ? path : "")) : CString();
    if (cause.IsEmpty()) {
      char message[512];
      if (!e->GetErrorMessage(message, sizeof message)) message[0] = 0;
      cause = message;
    }
    text.Format(saving ? "Failed to save document %s. %s" : "Failed to open document %s. %s", path ? path : "",
                (const char*)cause);
  }
  Warn(text);
}

// ---------------------------------------------------------------------------
// Storage.

void MCOpusDoc::CreateRootStorage(LPCTSTR path) {
  if (!m_bAutoSaving) {
    DeleteBackupFile();
    CreateBackupFile(path);
  }
  if (m_lpRootStg) return;
  const std::u16string wide = PfUtf8ToUtf16(path ? path : "");
  IStorage* storage = nullptr;
  HRESULT hr;
  if (StgIsStorageFile(wide.c_str()) == S_FALSE) {
    hr = StgCreateDocfile(wide.c_str(), STGM_CONVERT | STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                          &storage);
    if (hr == STG_E_ACCESSDENIED) {
      // A file we may not write: read it through a copy in the temporary
      // folder.
      char folder[MAX_PATH];
      GetTempPath(sizeof folder, folder);
      std::string temp = std::string(folder) + "QZMXXXXXX";
      const int fd = ::mkstemp(temp.data());
      if (fd >= 0) {
        ::close(fd);
        if (CopyFileSafely(Native(path), temp)) {
          const std::u16string wideCopy = PfUtf8ToUtf16(temp);
          hr = StgCreateDocfile(wideCopy.c_str(),
                                STGM_CONVERT | STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage);
          if (SUCCEEDED(hr)) {
            m_strTempCopyPath = temp.c_str();
          } else {
            ::unlink(temp.c_str());
          }
        } else {
          ::unlink(temp.c_str());
        }
      }
    }
  } else {
    hr = StgOpenStorage(wide.c_str(), nullptr, STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                        &storage);
    if (FAILED(hr) || !storage)
      hr = StgOpenStorage(wide.c_str(), nullptr, STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READ, nullptr, 0,
                          &storage);
  }
  if (FAILED(hr) || !storage) AfxThrowOleException(FAILED(hr) ? hr : E_UNEXPECTED);
  m_lpRootStg = storage;
}

void MCOpusDoc::ReleaseRootStorage() {
  if (m_lpRootStg) {
    m_lpRootStg->Release();
    m_lpRootStg = nullptr;
  }
}

void MCOpusDoc::ReleaseTemplateFile() {
  ReleaseRootStorage();
  DeleteBackupFile();
  if (!m_strTempCopyPath.IsEmpty()) {
    ::unlink(Native(m_strTempCopyPath).c_str());
    m_strTempCopyPath.Empty();
  }
}

void MCOpusDoc::LoadFromStorage() {
  COleStreamFile file;
  CFileException error;
  if (!file.OpenStream(m_lpRootStg, "Contents", CFile::modeRead | CFile::shareExclusive, &error) &&
      !file.CreateStream(m_lpRootStg, "Contents", CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate,
                         &error)) {
    if (error.m_cause == CFileException::fileNotFound)
      AfxThrowArchiveException(CArchiveException::badSchema, m_strLoadPath);
    AfxThrowFileException(error.m_cause, error.m_lOsError, m_strLoadPath);
  }
  try {
    if (file.GetLength() == 0) AfxThrowArchiveException(CArchiveException::endOfFile, m_strLoadPath);
    {
      CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete, 32768);
      ar.m_strFileName = m_strLoadPath;
      ar.m_pDocument = this;
      // Pictures of frames read their bytes from sub-storages of the file.
      PfItemStorageScope items(ar, m_lpRootStg);
      Serialize(ar);
      ar.Close();
    }
    file.Close();
    DCsqBase::FreeDiscardedObjects();
  } catch (CException*) {
    file.Abort();
    DeleteContents();
    throw;
  }
}

void MCOpusDoc::SaveNative(const CString& path, BOOL adopt) {
  const bool inPlace = adopt && m_lpRootStg && m_strTempCopyPath.IsEmpty() && SamePath(path, m_strPathName);
  IStorage* storage = nullptr;
  // A file this save makes goes again when the save fails.
  std::string made;
  if (inPlace) {
    storage = m_lpRootStg;
    storage->AddRef();
  } else {
    struct stat st;
    const std::string native = PfResolvePath(path);
    if (::lstat(native.c_str(), &st) != 0 && errno == ENOENT) made = native;
    const std::u16string wide = PfUtf8ToUtf16(path.str());
    // The old file stays until the commit replaces it whole.
    const HRESULT hr = StgCreateDocfile(
        wide.c_str(), STGM_CREATE | STGM_TRANSACTED | STGM_SHARE_DENY_WRITE | STGM_READWRITE, 0, &storage);
    if (FAILED(hr) || !storage) AfxThrowOleException(FAILED(hr) ? hr : E_UNEXPECTED);
  }
  COleStreamFile file;
  try {
    CFileException error;
    if (!file.CreateStream(storage, "Contents", CFile::modeReadWrite | CFile::shareExclusive | CFile::modeCreate,
                           &error))
      AfxThrowFileException(error.m_cause, error.m_lOsError, path);
    {
      CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
      ar.m_strFileName = path;
      ar.m_pDocument = this;
      // Pictures of frames keep their bytes in sub-storages beside "Contents".
      PfItemStorageScope items(ar, storage);
      Serialize(ar);
      ar.Close();
    }
    file.Close();
    const HRESULT hr = storage->Commit(STGC_ONLYIFCURRENT);
    if (FAILED(hr)) AfxThrowOleException(hr);
  } catch (CException*) {
    file.Abort();
    if (inPlace) storage->Revert();
    storage->Release();
    if (!made.empty()) ::unlink(made.c_str());
    throw;
  }
  if (adopt && !inPlace) {
    ReleaseRootStorage();
    m_lpRootStg = storage;
    if (!m_strTempCopyPath.IsEmpty()) {
      ::unlink(Native(m_strTempCopyPath).c_str());
      m_strTempCopyPath.Empty();
    }
  } else {
    storage->Release();
  }
}

void MCOpusDoc::SavePlain(const CString& path, BOOL adopt) {
  // A link is written through: the file it names is replaced.
  std::string target;
  if (const int code = PfFollowLinks(Native(path).c_str(), &target))
    AfxThrowFileException(CFileException::badPath, code, path);
  const std::string temp = MakeTempBeside(target);
  try {
    CFile file(temp.c_str(), CFile::modeReadWrite | CFile::shareExclusive);
    {
      CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
      ar.m_strFileName = path;
      Serialize(ar);
      ar.Close();
    }
    file.Flush();
    file.Close();
    if (const int code = ReplaceWithTemp(temp, target)) AfxThrowFileException(CFileException::accessDenied, code, path);
  } catch (CException*) {
    ::unlink(temp.c_str());
    throw;
  }
  if (!adopt) return;
  // The document reads its file through a storage again.
  ReleaseRootStorage();
  if (!m_strTempCopyPath.IsEmpty()) {
    ::unlink(Native(m_strTempCopyPath).c_str());
    m_strTempCopyPath.Empty();
  }
  CreateRootStorage(path);
}

// ---------------------------------------------------------------------------
// Backup and auto-save.

CString MCOpusDoc::BackupPathOf(const CString& path) {
  const std::string native = Native(path);
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) return CString("~" + native);
  return CString(native.substr(0, slash + 1) + "~" + native.substr(slash + 1));
}

void MCOpusDoc::CreateBackupFile(LPCTSTR path) {
  if (!path || !*path || !PfGetProfileInt(kSaveSection, "CreateBackup", 1)) return;
  const CString backup = BackupPathOf(path);
  if (CopyFileSafely(Native(path), Native(backup))) {
    m_strBackupPath = backup;
  } else {
    m_strBackupPath.Empty();
  }
}

void MCOpusDoc::DeleteBackupFile() {
  if (m_strBackupPath.IsEmpty()) return;
  ::unlink(Native(m_strBackupPath).c_str());
  m_strBackupPath.Empty();
}

BOOL MCOpusDoc::SaveBackupFile() {
  if (m_strPathName.IsEmpty() || !m_pPerformance) return FALSE;
  const BOOL modified = IsModified();
  const CString backup = m_strBackupPath.IsEmpty() ? BackupPathOf(m_strPathName) : m_strBackupPath;
  const int format = m_header.GetFormat();
  BOOL written = FALSE;
  m_bAutoSaving = TRUE;
  StopEngine();
  // Always the native form: it keeps everything, and asks nothing.
  m_header.SetFormat(0);
  try {
    SaveNative(backup, FALSE);
    m_strBackupPath = backup;
    written = TRUE;
  } catch (CException* e) {
    char message[512];
    if (!e->GetErrorMessage(message, sizeof message)) message[0] = 0;
    TRACE("MCOpusDoc::SaveBackupFile -- %s: %s\n", (LPCTSTR)backup, message);
    e->Delete();
  }
  m_header.SetFormat(format);
  m_bAutoSaving = FALSE;
  SetModifiedFlag(modified);
  return written;
}

void MCOpusDoc::AutoSaveAll() {
  for (POSITION pos = Documents().GetHeadPosition(); pos;) {
    MCOpusDoc* doc = Documents().GetNext(pos);
    if (doc->IsModified() && !doc->GetPathName().IsEmpty()) doc->SaveBackupFile();
  }
}

// ---------------------------------------------------------------------------
// Views.

CFrameWnd* MCOpusDoc::GetViewFrame(UINT viewID) {
  CPluginView* plugin = CPluginView::FindPlugin(viewID);
  if (!plugin) {
    TRACE("MCOpusDoc::GetViewFrame -- No plugin info for ID %u\n", viewID);
    return nullptr;
  }
  // The view's own class only: a registered view derived from another one
  // is a view of its own.
  for (POSITION pos = GetFirstViewPosition(); pos;) {
    CView* view = GetNextView(pos);
    if (view && plugin->GetViewClass() && view->GetRuntimeClass() == plugin->GetViewClass())
      return view->GetParentFrame();
  }
  auto* tmpl = dynamic_cast<MCOpusTemplate*>(GetDocTemplate());
  if (!tmpl) return nullptr;
  CFrameWnd* frame = tmpl->CreateNewFrameClass(this, nullptr, plugin->GetFrameClass(), plugin->GetViewClass());
  // Bound to its document and view now: its caption names them.
  if (frame) frame->OnUpdateFrameTitle(TRUE);
  return frame;
}

// ---------------------------------------------------------------------------
// Saving.

void MCOpusDoc::ApplyStop() {
  if (!m_pPerformance) return;
  SCPerform* stop = new SCPerform(SCPerform::kStop);
  stop->SetSynchronous(1);
  stop->Apply(m_pPerformance);
}

void MCOpusDoc::StopEngine() {
  if (!m_sequence.TestState(CSequence::kPlayGroup | CSequence::kRecordGroup) ||
      m_sequence.TestState(CSequence::kStopped))
    return;
  SCPerform stop(SCPerform::kStop);
  stop.SetAutoDelete(0);
  m_sequence.OnUpdate(SCPerform::kStop, &stop);
  m_sequence.GetStoppedEvent().Lock(5000);
}

void MCOpusDoc::OnFileSave() {
  ApplyStop();
  DoFileSave();
}

void MCOpusDoc::OnFileSaveAs() {
  ApplyStop();
  DoSave(nullptr, TRUE);
}

BOOL MCOpusDoc::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : (LPCTSTR)m_strPathName, TRUE); }

BOOL MCOpusDoc::DoSave(LPCTSTR path, BOOL replace) {
  CString name = path ? path : "";
  const int oldFormat = m_header.GetFormat();
  if (name.IsEmpty()) {
    name = m_strPathName;
    if (replace && name.IsEmpty()) {
      name = m_strTitle;
      const int cut = name.FindOneOf(" #%;/\\");
      if (cut >= 0) name = name.Left(cut);
      name += kNativeExtension;
    }
    MCDocumentDialogs* dialogs = MCGetDocumentDialogs();
    int format = oldFormat;
    if (!dialogs || !dialogs->GetSavePath(name, format, replace)) return FALSE;
    m_header.SetFormat(format);
  }
  m_bReplacing = replace;
  const BOOL saved = OnSaveDocument(name);
  m_bReplacing = TRUE;
  if (!saved) {
    // A failed save changes neither the file nor the document's format.
    m_header.SetFormat(oldFormat);
    return FALSE;
  }
  // The document names the file written (the native file when the format
  // question changed it).
  if (replace) SetPathName(m_strSavedPath, TRUE);
  if (m_pPerformance) {
    SCFile* saved = new SCFile(1302);
    saved->Apply(m_pPerformance);
  }
  return TRUE;
}

BOOL MCOpusDoc::OnSaveDocument(LPCTSTR path) {
  StopEngine();
  CString target = path ? path : "";
  const int oldFormat = m_header.GetFormat();
  int format = oldFormat;
  if (format != 0) {
    int answer = IDNO;
    if (!m_bAutoSaving && PfGetProfileInt(kSaveSection, "PromptQZM", 1))
      answer = AfxMessageBox(kSaveAsNative, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return FALSE;
    if (answer == IDYES) {
      // Only a "." in the file's own name starts an extension.
      const int dot = target.ReverseFind('.');
      const int slash = std::max(target.ReverseFind('/'), target.ReverseFind('\\'));
      if (dot > slash) target = target.Left(dot) + kNativeExtension;
      format = 0;
    }
  }
  if (format < 0 || format > 3) return FALSE;
  m_header.SetFormat(format);
  try {
    if (format == 0)
      SaveNative(target, m_bReplacing);
    else
      SavePlain(target, m_bReplacing);
  } catch (CException* e) {
    m_header.SetFormat(oldFormat);
    // The document keeps a storage on its own file.
    if (!m_lpRootStg && !m_strPathName.IsEmpty()) {
      try {
        CreateRootStorage(m_strPathName);
      } catch (CException* again) {
        again->Delete();
      }
    }
    ReportSaveLoadException(target, e, TRUE, 0xF102);
    e->Delete();
    return FALSE;
  }
  m_strSavedPath = target;
  SetModifiedFlag(FALSE);
  return TRUE;
}

// ---------------------------------------------------------------------------
// The archive.

void MCOpusDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    Write(ar);
  else
    Read(ar);
}

void MCOpusDoc::Read(CArchive& ar) {
  if (MCMidiFileIO* midi = MCGetMidiFileIO()) {
    // A damaged RIFF MIDI file is a damaged MIDI file, not a document.
    BOOL loaded = FALSE;
    try {
      loaded = midi->LoadRmiFile(ar, this) ? 2 : midi->LoadMidiFile(ar, this);
    } catch (CException* e) {
      CString text = "Unable to open MIDI file";
      if (auto* damaged = dynamic_cast<MCMidiFileDamaged*>(e)) text += "\n\n" + damaged->GetText();
      e->Delete();
      Warn(text);
      AfxThrowUserException();
    }
    if (loaded) {
      ar.Flush();
      return;
    }
  }
  ReadHeader(ar);
  CreatePerformance(FALSE);
  m_pPerformance->SetVersion(m_header.GetElementVersion());
  SetActiveDoc(this);
  MCLoadScope scope(ar);
  try {
    ar.MapObject(m_pPerformance);
    m_pPerformance->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(m_pPerformance);
    ar.MapObject(&m_sequence);
    m_sequence.Serialize(ar);
    ClaimEngineFilters(ar, m_sequence);
    ReadFileEnd(ar);
    scope.CheckNothingLoose(m_pPerformance, nullptr);
  } catch (...) {
    // Nothing of a failed read stays: the engine lets go of the tree, and
    // every element and object the archive made goes.
    ClaimEngineFilters(ar, m_sequence);
    m_sequence.Detach();
    scope.ReleaseAll(m_pPerformance);
    throw;
  }
  ar.Flush();
}

void MCOpusDoc::ReadHeader(CArchive& ar) {
  const CFileStatus status = StatusOf(m_strLoadPath);
  ar.Flush();
  ar.MapObject(&m_header);
  m_header.Serialize(ar);
  m_header.SetStatus(status);
  if (m_header.GetFormat() != 0 || m_header.GetVersion() < 0) {
    Warn(WithAppName(kCannotOpen));
    AfxThrowUserException();
  }
  if (m_header.GetVersion() < MCOpusHeader::kCurrentVersion)
    AfxMessageBox(WithAppName(kOlderVersion), MB_OK | MB_ICONINFORMATION);
  if (m_header.GetVersion() > MCOpusHeader::kHashedVersion) {
    Warn(WithAppName(kNewerVersion));
    AfxThrowUserException();
  }
  if (!m_header.VerifyOperation(MCOpusHeader::kOpen)) {
    Warn(WithAppName(kCannotOpen));
    AfxThrowUserException();
  }
}

void MCOpusDoc::Write(CArchive& ar) {
  switch (m_header.GetFormat()) {
    case 1:
    case 2: {
      MCMidiFileIO* midi = MCGetMidiFileIO();
      if (!midi) AfxThrowNotSupportedException();
      try {
        midi->SaveMidiFile(ar, this, m_header.GetFormat() - 1, MCTime::GlobalPPQ);
      } catch (CException* e) {
        e->Delete();
        Warn(kMidiWriteFailed);
        AfxThrowUserException();
      }
      return;
    }
    case 3: Warn("Saving of MIDI Type 2 files is not supported yet"); AfxThrowNotSupportedException();
    default: break;
  }
  WriteHeader(ar);
  if (!m_pPerformance) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  ar.MapObject(m_pPerformance);
  m_pPerformance->Serialize(ar);
  ACPostSerialize post(ar);
  post.Apply(m_pPerformance);
  ar.MapObject(&m_sequence);
  m_sequence.Serialize(ar);
  WriteFileEnd(ar);
  ar.Flush();
}

namespace {

// After the engine's state, a document read from a MIDI file keeps where
// that file ended and where its measures then ended (quarter notes), so
// that it is written as a MIDI file again with the same end. Documents
// without it (older ones, and those not read from a MIDI file) end there.
const char kFileEndTag[4] = {'Q', 'Z', 'F', 'E'};
// Then the messages the file held for each parameter point (RPN and NRPN
// values), a byte each in the tree's order, so that it is written back in
// them: a count and the bytes. A count other than the points' is left out.
const char kParameterTag[4] = {'Q', 'Z', 'P', 'H'};
// Then the order in which the envelopes send their values of one time (the
// order of the file's controllers), a word for each envelope
// (CSequence::GetEnvelopeOrder): a count and the words. An order that does
// not fit the envelopes is left out. Each block is there only when it holds
// something other than what a document without it reads as.
const char kOrderTag[4] = {'Q', 'Z', 'C', 'O'};
// Then the place the file gave each point among the values of its time on
// its channel, a word for each point (CSequence::GetPointOrder), so that
// they go back in the file's order at every time: a count and the words.
const char kPointOrderTag[4] = {'Q', 'Z', 'P', 'O'};
// Then the texts the file gave in the Western code page (held as UTF-8),
// so that they go back in those bytes: a count, then each text's length and
// bytes, in byte order. A block that does not fit is left out.
const char kLegacyTextTag[4] = {'Q', 'Z', 'L', 'T'};
const int kRpnPointId = 53, kNrpnPointId = 39;

std::vector<ECBase*> ParameterPoints(ECPerformance* performance) {
  std::vector<ECBase*> points;
  if (!performance) return points;
  ACFindEvents find;
  find.AddEvtType(kRpnPointId);
  find.AddEvtType(kNrpnPointId);
  find.Apply(performance);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) points.push_back(find.GetEvents().GetNext(pos));
  return points;
}

BYTE HeldOf(ECBase* point) {
  if (auto* rpn = dynamic_cast<ECRPNPoint*>(point)) return rpn->GetFileHeld();
  if (auto* nrpn = dynamic_cast<ECNRPNPoint*>(point)) return nrpn->GetFileHeld();
  return 0;
}

void SetHeld(ECBase* point, BYTE held) {
  if (auto* rpn = dynamic_cast<ECRPNPoint*>(point)) rpn->SetFileHeld(held);
  if (auto* nrpn = dynamic_cast<ECNRPNPoint*>(point)) nrpn->SetFileHeld(held);
}

void ReadParameterHeld(CArchive& ar, ECPerformance* performance) {
  DWORD count = 0;
  ar >> count;
  const std::vector<ECBase*> points = ParameterPoints(performance);
  if (count != points.size() || count > ar.GetBytesRemaining()) return;
  std::vector<BYTE> held(count);
  if (count && ar.Read(held.data(), (UINT)count) != count) return;
  for (size_t i = 0; i < points.size(); ++i) SetHeld(points[i], (BYTE)(held[i] & 0x3F));
}

// A count and that many words; empty when they are not all there.
std::vector<WORD> ReadWords(CArchive& ar) {
  DWORD count = 0;
  ar >> count;
  if (count > ar.GetBytesRemaining() / sizeof(WORD)) return {};
  std::vector<WORD> words(count);
  for (WORD& word : words) ar >> word;
  return words;
}

void WriteWords(CArchive& ar, const char (&tag)[4], const std::vector<WORD>& words) {
  if (words.empty()) return;
  ar.Write(tag, sizeof tag);
  ar << (DWORD)words.size();
  for (WORD word : words) ar << word;
}

std::vector<std::string> ReadTexts(CArchive& ar) {
  DWORD count = 0;
  ar >> count;
  if (count > ar.GetBytesRemaining() / sizeof(DWORD)) return {};
  std::vector<std::string> texts;
  texts.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD length = 0;
    ar >> length;
    if (length > ar.GetBytesRemaining()) return {};
    std::string text(length, '\0');
    if (length && ar.Read(text.data(), (UINT)length) != length) return {};
    texts.push_back(std::move(text));
  }
  return texts;
}

void WriteTexts(CArchive& ar, const char (&tag)[4], const std::unordered_set<std::string>& set) {
  if (set.empty()) return;
  std::vector<std::string> texts(set.begin(), set.end());
  std::sort(texts.begin(), texts.end());
  ar.Write(tag, sizeof tag);
  ar << (DWORD)texts.size();
  for (const std::string& text : texts) {
    ar << (DWORD)text.size();
    ar.Write(text.data(), (UINT)text.size());
  }
}

}  // namespace

void MCOpusDoc::WriteFileEnd(CArchive& ar) {
  CMidiScoreMgr* manager = m_sequence.GetMidiScoreMgr();
  if (!manager || !(manager->GetFileEnd() > 0.0f)) return;
  ar.Write(kFileEndTag, sizeof kFileEndTag);
  ar << manager->GetFileEnd() << manager->GetFileMeasureEnd();
  const std::vector<ECBase*> points = ParameterPoints(m_pPerformance);
  std::vector<BYTE> held;
  for (ECBase* point : points) held.push_back(HeldOf(point));
  if (!std::all_of(held.begin(), held.end(), [](BYTE b) { return b == 0; })) {
    ar.Write(kParameterTag, sizeof kParameterTag);
    ar << (DWORD)held.size();
    ar.Write(held.data(), (UINT)held.size());
  }
  WriteWords(ar, kOrderTag, m_sequence.GetEnvelopeOrder());
  WriteWords(ar, kPointOrderTag, m_sequence.GetPointOrder());
  WriteTexts(ar, kLegacyTextTag, manager->GetFileLegacyTexts());
}

void MCOpusDoc::ReadFileEnd(CArchive& ar) {
  CMidiScoreMgr* manager = m_sequence.GetMidiScoreMgr();
  if (!manager || ar.GetBytesRemaining() < sizeof kFileEndTag + 2 * sizeof(float)) return;
  char tag[sizeof kFileEndTag];
  if (ar.Read(tag, sizeof tag) != sizeof tag || std::memcmp(tag, kFileEndTag, sizeof tag) != 0) return;
  float end = 0.0f, measures = 0.0f;
  ar >> end >> measures;
  // The blocks after it, each once and in their order.
  const char* const tags[] = {kParameterTag, kOrderTag, kPointOrderTag, kLegacyTextTag};
  const size_t kinds = sizeof tags / sizeof tags[0];
  for (size_t next = 0; next < kinds && ar.GetBytesRemaining() >= sizeof tag + sizeof(DWORD);) {
    if (ar.Read(tag, sizeof tag) != sizeof tag) break;
    while (next < kinds && std::memcmp(tag, tags[next], sizeof tag) != 0) ++next;
    if (next == 0) ReadParameterHeld(ar, m_pPerformance);
    if (next == 1) m_sequence.SetEnvelopeOrder(ReadWords(ar));
    if (next == 2) m_sequence.SetPointOrder(ReadWords(ar));
    if (next == 3) {
      const std::vector<std::string> texts = ReadTexts(ar);
      manager->SetFileLegacyTexts(std::unordered_set<std::string>(texts.begin(), texts.end()));
    }
    ++next;
  }
  // The document was read from a MIDI file: its staves keep only the
  // programs that file gave them, as when it was read.
  manager->SetMidiFileRead(1);
  // A damaged value is left out: the document then ends with its measures.
  // No MIDI file is read beyond the reader's latest time, so no end is
  // either (a huge one would have the writer fill gaps without end).
  const float latest = (float)MCMidiRead::kMaxQuarters;
  if (std::isfinite(end) && std::isfinite(measures) && end > 0.0f && measures >= 0.0f && end <= latest &&
      measures <= latest)
    manager->SetFileEnd(end, measures);
}

void MCOpusDoc::WriteHeader(CArchive& ar) {
  const CFileStatus status = StatusOf(m_strPathName);
  ar.Flush();
  ar.MapObject(&m_header);
  m_header.SetStatus(status);
  m_header.Serialize(ar);
}

// ---------------------------------------------------------------------------
// States.

int MCOpusDoc::_OnUpdate(ECBase*, int phase, void* state, void* user) {
  if (phase == 0 && state && user) {
    SCBase* s = static_cast<SCBase*>(state);
    static_cast<MCOpusDoc*>(user)->OnUpdate(s->GetCode(), s);
  }
  return 0;
}

void MCOpusDoc::OnUpdate(long code, SCBase* state) {
  if (code == 500 && state) {
    MCEventList gone;
    MCCommandList* commands = static_cast<SCCommand*>(state)->GetCommands();
    for (POSITION pos = commands->GetHeadPosition(); pos;) {
      CCBase* command = static_cast<CCBase*>(commands->GetNext(pos));
      if (!command) continue;
      // Plain adds and length edits (most of an opened MIDI file) are none
      // of the kinds below.
      const std::type_info& type = typeid(*command);
      if (type == typeid(CCAdd) || type == typeid(CCEditDuration)) continue;
      ECBase* found = nullptr;
      if (auto* clef = dynamic_cast<CCAddClef*>(command))
        found = clef->GetClef(1);
      else if (auto* key = dynamic_cast<CCAddKey*>(command))
        found = key->GetKey(1);
      else if (auto* meter = dynamic_cast<CCAddMeter*>(command))
        found = meter->GetMeter(1);
      else if (auto* remove = dynamic_cast<CCRemove*>(command))
        remove->GetRemoveEvents(gone);
      if (found) gone.AddTail(found);
    }
    for (POSITION pos = gone.GetHeadPosition(); pos;) static_cast<ECBase*>(gone.GetNext(pos))->SetSelected(FALSE);
    m_selection.RemoveEvents(&gone);
  } else if (code == 1306) {
    SetModifiedFlag(TRUE);
  } else if (code >= 1700 && code <= 1704 && state) {
    SCSelection* selection = static_cast<SCSelection*>(state);
    if (code == 1704 && selection->IsDynamic()) {
      if (m_savedSelection.IsEmpty()) m_savedSelection.AddTail(&m_selection);
      // Back to the selection as it was when the toggling began, marks too.
      for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
        ECBase* e = m_selection.GetNext(pos);
        if (!m_savedSelection.Find(e)) e->SetSelected(FALSE);
      }
      for (POSITION pos = m_savedSelection.GetHeadPosition(); pos;) m_savedSelection.GetNext(pos)->SetSelected(TRUE);
      m_selection.RemoveAll();
      m_selection.AddTail(&m_savedSelection);
    } else {
      m_savedSelection.RemoveAll();
    }
    selection->UpdateSelection(m_selection);
  } else if (code >= 3300 && code <= 3312) {
    m_performState.SetCode(code);
  }
  m_sequence.OnUpdate(code, state);
  UpdateAllViews(code, state);
}

// ---------------------------------------------------------------------------
// Edit commands.

void MCOpusDoc::OnFileClose() {
  ApplyStop();
  // A modified document is saved, dropped or kept as the user answers.
  if (!SaveModified()) return;
  OnCloseDocument();
}

void MCOpusDoc::OnEditUndo() {
  if (m_pPerformance) m_pPerformance->Undo(TRUE);
}

void MCOpusDoc::OnEditRedo() {
  if (m_pPerformance) m_pPerformance->Redo(TRUE);
}

BOOL MCOpusDoc::OnUpdateEditUndo(CString& text) {
  CString label;
  const BOOL enabled = m_pPerformance && m_pPerformance->GetUndoString(label, -1);
  text.Format("Undo %s\tCtrl+Z", (LPCTSTR)label);
  return enabled;
}

BOOL MCOpusDoc::OnUpdateEditRedo(CString& text) {
  CString label;
  const BOOL enabled = m_pPerformance && m_pPerformance->GetRedoString(label, -1);
  text.Format("Redo %s\tCtrl+Y", (LPCTSTR)label);
  return enabled;
}

void MCOpusDoc::OnEditCopy() {
  if (!m_pPerformance) return;
  CCCopy* copy = new CCCopy;
  copy->SetSynchronous(1);
  copy->CopyEvents(&m_selection);
  copy->Apply(m_pPerformance);
}

BOOL MCOpusDoc::OnUpdateEditCopy() { return !m_selection.IsEmpty(); }

int MCOpusDoc::OnUpdateEditPaste() { return CCPaste::ClipboardHasFormat(MCClipFormat("Talvoro Music Data"), 0); }

void MCOpusDoc::OnEditPaste() {
  if (!m_pPerformance) return;
  CCPaste* paste = new CCPaste;
  paste->Ref();
  paste->SetSynchronous(1);
  paste->Apply(m_pPerformance);
  int insert = -1;
  for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
    ECBase* e = m_selection.GetNext(pos);
    if (e->GetEventId() == 55) insert = e->GetTrack();
  }
  MCCommandList commands;
  for (POSITION pos = paste->GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = static_cast<ECBase*>(paste->GetEvents().GetNext(pos));
    if (e->GetEventId() != 55 && e->GetEventId() != 71) continue;
    CCCopyTracks* tracks = new CCCopyTracks;
    tracks->SetSynchronous(1);
    tracks->SetInsertPosition(insert++);
    tracks->CopyTrack(static_cast<ECTrack*>(e));
    commands.AddTail(tracks);
  }
  if (!commands.IsEmpty()) commands.Apply(m_pPerformance);
  // The elements read from the clipboard are a tree of their own, outside
  // the performance (the track copies were made from them): taken apart.
  for (POSITION pos = paste->GetEvents().GetHeadPosition(); pos;) {
    ECBase* e = static_cast<ECBase*>(paste->GetEvents().GetNext(pos));
    if (e->GetParents().IsEmpty()) DismantleTree(e);
  }
  paste->Unref(TRUE);
}
