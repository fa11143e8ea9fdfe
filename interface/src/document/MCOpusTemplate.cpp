#include "interface/document/MCOpusTemplate.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusWnd.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

IMPLEMENT_DYNAMIC(MCOpusTemplate, CMultiDocTemplate)

namespace {

const int kStaffId = 55;
const int kConductorStaffId = 17;
const int kTextId = 59;
const int kCopyrightType = 1;

// The section of a view's settings.
CString ViewSection(CPluginView* plugin) {
  // The section ends in the view's menu string, so a view whose menu string changes no longer
  // finds the settings saved under the old one.
  CString name;
  plugin->LoadMenuString(name);
  return CString("\\PlugIns\\Views\\") + name;
}

}  // namespace

CString MCFileOpenErrorText(int cause, LPCTSTR path) {
  UINT id = IDS_FILE_GENERIC;
  switch (cause) {
    case CFileException::fileNotFound: id = IDS_FILE_NOT_FOUND; break;
    case CFileException::badPath: id = IDS_FILE_BAD_PATH; break;
    case CFileException::tooManyOpenFiles: id = IDS_FILE_TOO_MANY_OPEN; break;
    case CFileException::accessDenied: id = IDS_FILE_ACCESS_DENIED; break;
    case CFileException::hardIO: id = IDS_FILE_HARDWARE; break;
    case CFileException::sharingViolation:
    case CFileException::lockViolation: id = IDS_FILE_SHARING; break;
    default: break;
  }
  CString format, text;
  // The loaded string is itself the format, so each of these resources may use at most one
  // argument, the path as a string.
  format.LoadString(id);
  text.Format(format, path ? path : "");
  return text;
}

MCOpusTemplate::MCOpusTemplate(UINT nIDResource, CRuntimeClass* pViewClass, CRuntimeClass* pFrameClass)
    : CMultiDocTemplate(nIDResource, RUNTIME_CLASS(MCOpusDoc), pFrameClass, pViewClass) {}

MCOpusTemplate::MCOpusTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                               CRuntimeClass* pViewClass)
    : CMultiDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass) {}

CDocument* MCOpusTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL) {
  // A null path asks for a new untitled document.
  if (!lpszPathName) return CommonOpen(nullptr);
  // The file must open for reading before a document is made for it.
  CFile file;
  CFileException error;
  if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyNone, &error)) {
    AfxMessageBox(MCFileOpenErrorText(error.m_cause, lpszPathName), MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
  }
  // This open was only a test; the document opens the path again for itself.
  file.Close();
  return CommonOpen(lpszPathName);
}

MCOpusDoc* MCOpusTemplate::CommonOpen(LPCTSTR lpszPathName) {
  CDocument* created = CreateNewDocument();
  // The constructor accepts other document classes, so the cast can fail on a document that was
  // really created. That one has to be removed and deleted here, as no caller will see it.
  auto* doc = dynamic_cast<MCOpusDoc*>(created);
  if (!doc) {
    if (created) {
      RemoveDocument(created);
      delete created;
    }
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  BOOL opened;
  if (lpszPathName) {
    BeginWaitCursor();
    opened = doc->OnOpenDocument(lpszPathName);
    EndWaitCursor();
  } else {
    SetDefaultTitle(doc);
    opened = doc->OnNewDocument();
    // The count rises only after OnNewDocument succeeds, so a failed initialisation uses up no
    // untitled number.
    if (opened) m_nUntitledCount++;
  }
  if (opened) {
    if (CreateNewFrame(doc, nullptr)) return doc;
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
  }
  // Reached when loading, initialising or frame creation failed. The document still belongs to
  // this method, so it is taken off the template and deleted.
  RemoveDocument(doc);
  delete doc;
  return nullptr;
}

MCOpusDoc* MCOpusTemplate::OpenDocumentTemplate(LPCTSTR lpszPathName, BOOL) {
  MCOpusDoc* doc = CommonOpen(lpszPathName);
  if (!doc) return nullptr;
  // Read whole: the template is not held open by the new document.
  doc->ReleaseTemplateFile();
  doc->GetHeader()->SetFormat(0);
  if (ECPerformance* performance = doc->GetBaseEvent()) {
    UpdateTracks(performance);
    UpdateCopyright(performance);
  }
  SetDefaultTitle(doc);
  // Without a path the document is no longer tied to the template's file, so a later save does not
  // go back to it. FALSE keeps the recent file list out of it.
  doc->SetPathName(nullptr, FALSE);
  // CommonOpen counts only documents opened without a path, so this one is counted here to give
  // the next untitled document a new number.
  m_nUntitledCount++;
  return doc;
}

// Points the voice maps of every staff found in the performance at the user's default play device,
// in place of the device stored in the template. Staves without track data and voices without a
// map are passed over.
void MCOpusTemplate::UpdateTracks(ECPerformance* performance) {
  if (!performance) return;
  const unsigned device = (unsigned)LoadIntPreference("Sequencer\\Midi\\Play", "Default Device", 0);
  ACFindEvents find(1);
  find.BypassNone();
  find.AddEvtType(kStaffId);
  find.Apply(performance);
  auto& staves = find.GetEvents();
  for (POSITION pos = staves.GetHeadPosition(); pos;) {
    ECBase* staff = staves.GetNext(pos);
    auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 0));
    if (!data) continue;
    for (unsigned voice = 0; voice < 8; ++voice)
      if (MCVoiceMap* map = data->GetVoiceMap(voice)) map->SetDevice(device);
  }
}

// Tries the login name first. That call can fail when the process has no login terminal, so the
// user database entry for the current user id comes second. An empty result means that neither
// gave a name.
CString MCOpusTemplate::GetCopyrightOwner() {
  char name[256] = {};
  if (::getlogin_r(name, sizeof name) == 0 && name[0]) return name;
  if (const passwd* entry = ::getpwuid(::getuid()))
    if (entry->pw_name && entry->pw_name[0]) return entry->pw_name;
  return CString();
}

void MCOpusTemplate::UpdateCopyright(ECPerformance* performance) {
  ECConductor* conductor = performance->GetConductor();
  ECBase* staff = conductor ? (ECBase*)conductor->GetConductorStaff() : nullptr;
  if (!staff || staff->GetEventId() != kConductorStaffId) return;
  // Without a user name the template's own text stays.
  const CString owner = GetCopyrightOwner();
  if (owner.IsEmpty()) return;
  time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  CString line;
  line.Format("Copyright \xC2\xA9 %d %s", local.tm_year + 1900, (const char*)owner);
  ACFindEvents find(1);
  find.BypassNone();
  find.AddEvtType(kTextId);
  find.Apply(staff);
  auto& texts = find.GetEvents();
  for (POSITION pos = texts.GetHeadPosition(); pos;)
    if (auto* text = dynamic_cast<ECText*>(texts.GetNext(pos)))
      if (text->GetTextType() == kCopyrightType) text->SetText(line);
}

// The first plugin in list order whose Visible setting is not zero supplies the frame and view
// classes. Both are stored in members, so they also outlast this call.
CFrameWnd* MCOpusTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  CPluginView* first = nullptr;
  MCPluginList& views = CPluginView::GetPlugins();
  for (POSITION pos = views.GetHeadPosition(); pos;) {
    auto* plugin = static_cast<CPluginView*>(views.GetNext(pos));
    if (!first) first = plugin;
    if (LoadIntPreference(ViewSection(plugin), "Visible", 0)) {
      m_pFrameClass = plugin->GetFrameClass();
      m_pViewClass = plugin->GetViewClass();
      break;
    }
  }
  // With no view marked visible, classes chosen earlier are used again. The first plugin steps in
  // only while there is no frame class yet.
  if (!m_pFrameClass && first) {
    m_pFrameClass = first->GetFrameClass();
    m_pViewClass = first->GetViewClass();
  }
  return CreateNewFrameClass(pDoc, pOther, m_pFrameClass, m_pViewClass);
}

CFrameWnd* MCOpusTemplate::CreateNewFrameClass(CDocument* pDoc, CFrameWnd* pOther, CRuntimeClass* pFrameClass,
                                               CRuntimeClass* pViewClass) {
  CPluginView* plugin = CPluginView::FindPlugin(pViewClass);
  // The derivation test is what makes the static_cast below valid. The plugin must be known as
  // well, because its view ID and icon are needed at the end.
  if (!plugin || !pFrameClass || !pFrameClass->IsDerivedFrom(RUNTIME_CLASS(MCOpusWnd))) return nullptr;
  CCreateContext context;
  context.m_pNewViewClass = pViewClass;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = pOther;
  auto* frame = static_cast<MCOpusWnd*>(pFrameClass->CreateObject());
  if (!frame) return nullptr;
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
    // A frame whose window never came to be is not deleted by its window.
    if (!frame->GetSafeHwnd()) delete frame;
    return nullptr;
  }
  // InitFrame looks for the view among the window's children, so it has to follow LoadFrame. The
  // icon given next belongs to the frame, which destroys it.
  frame->InitFrame(dynamic_cast<MCOpusDoc*>(pDoc), plugin->GetViewID());
  frame->SetSmallIcon(MCLoadIcon(plugin->GetResID()));
  return frame;
}
