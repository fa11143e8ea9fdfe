/*
 * Opens, creates and prepares documents for the application, on the first registered document
 * template. Every document opened or created here ends in InitDocumentViews, which upgrades it,
 * names unnamed staves, checks its wave clips and then brings up its frames; that order matters,
 * because the fixes run inside one notification bracket before a frame is shown. The fixes change
 * the event tree through commands that cannot be undone, apart from clip durations, which are set
 * directly. Missing wave files are replaced by gathering remove and add commands in one list,
 * applied only after every clip has been looked at.
 */
#include "app/MCDocManager.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/COpenDialog.h"
#include "app/DocResources.h"
#include "app/TemplateDialogs.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/document/MCVersionFix.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/path.h"
#include "portlane/CWaveFile.h"
#include "sequencer/DCsqTrack.h"

IMPLEMENT_DYNAMIC(MCDocManager, CDocManager)

namespace {

const int kStaffId = 55;
const int kTextId = 59;
const int kWaveId = 70;
const int kWaveTrackId = 71;
const int kMaxPath = 260;

// A clock time of a duration in ms.
MCTime ClockTime(long ms) {
  // The division is done in double and narrowed last, so 1500 ms becomes 1.5 seconds rather than
  // being cut to 1.
  MCTime t;
  t.SetMode(MCTime::kClock);
  t.SetSeconds((float)((double)ms / 1000.0));
  return t;
}

void ShowMessage(UINT id, const CString& name) {
  CString text;
  text.FormatId(id, name.c_str());
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Every element of the kind under the root, in tree order.
void FindAll(ECBase* root, int eventId, CTypedPtrList<MCEventList, ECBase*>& out, int depth = ACBase::kNoDepthLimit) {
  ACFindEvents find;
  find.AddEvtType(eventId);
  find.SetDepth(depth);
  find.Apply(root);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.AddTail(find.GetEvents().GetNext(pos));
}

}  // namespace

// Returns 0 for a playable file, otherwise a string id that serves both as the kind of problem and
// as the message to show. The tests run from cheapest to most specific: a null or empty path
// counts as a missing file, and the format tag is looked at only once the header could be read.
UINT MCWaveFileProblem(const char* path) {
  if (!path || !*path || !CWaveFile::FileExists(path)) return IDS_WAVE_RELINK;
  MD_DevFormat format{};
  if (!CWaveFile::FileFormat(path, format)) return IDS_WAVE_OPEN_ERROR;
  if (format.wFormatTag != WAVE_FORMAT_PCM) return IDS_WAVE_NOT_PCM;
  return 0;
}

// A null clip counts as not offline. The file is probed on each call, so the answer follows the
// disk and is not remembered.
int MCIsWaveOffline(ECWave* clip) { return clip && MCWaveFileProblem(clip->GetFileName()) != 0 ? 1 : 0; }

MCDocManager::MCDocManager() : m_pOpenDialog(new COpenDialog) { AppDocResources(); }

MCDocManager::~MCDocManager() = default;

// Turns a path as typed or passed on a command line into the absolute form OpenDocumentFile
// compares. For example, "/a/b.x" in quotes with more text after it loses the first quote, then
// everything from the last quote on, leaving /a/b.x. Null or empty input gives an empty string,
// which callers must treat as no file.
CString MCDocManager::CleanPath(LPCTSTR path) {
  CString text = path ? path : "";
  if (text.GetLength() > 0 && text[0] == '"') text = text.Mid(1);
  // At most 259 characters are kept, counted after the opening quote is gone but before the
  // closing one is looked for.
  if (text.GetLength() > kMaxPath - 1) text = text.Left(kMaxPath - 1);
  const int quote = text.ReverseFind('"');
  if (quote >= 0) text = text.Left(quote);
  if (text.IsEmpty()) return text;
  std::string native = PfResolvePath(text);
  if (native[0] != '/') {
    char cwd[PATH_MAX];
    // If the current folder cannot be read, the path stays relative and realpath gets the last
    // chance to resolve it.
    if (getcwd(cwd, sizeof cwd)) native = std::string(cwd) + "/" + native;
  }
  // A link stands for its target; the path of a file that does not exist
  // stays as written, for the template to report.
  char resolved[PATH_MAX];
  if (realpath(native.c_str(), resolved)) native = resolved;
  return CString(native.c_str());
}

void MCDocManager::UpgradeDocument(MCOpusDoc* doc) {
  MCVersionFix fix(doc);
  fix.UpdateDocument();
}

// Gives each nameless staff a name text built from its track number, so track 3 becomes "Track 3".
// Engine data decides when it is there: with a name the staff is skipped, without one it is named
// at once. Only a staff lacking engine data has its child texts searched.
void MCDocManager::NameStaves(MCOpusDoc* doc) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  if (!perf) return;
  CTypedPtrList<MCEventList, ECBase*> staves;
  FindAll(perf, kStaffId, staves);
  for (POSITION pos = staves.GetHeadPosition(); pos;) {
    ECBase* staff = staves.GetNext(pos);
    auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 0));
    if (data && data->GetTrackName()) continue;
    if (!data) {
      // Without engine data the staff's own name texts say whether it has
      // a name, as the engine data would.
      bool named = false;
      CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
      for (POSITION c = children ? children->GetHeadPosition() : nullptr; c && !named;) {
        auto* text = dynamic_cast<ECText*>(children->GetNext(c));
        // A child that is not a text yields -1, which matches none of the name types below.
        const int type = text ? text->GetTextType() : -1;
        named = type == 2 || type == 3 || type == 4 || type == 8;
      }
      if (named) continue;
    }
    CString name;
    name.Format("Track %d", staff->GetTrack());
    auto* text = new ECText(3, name);
    MCTime zero = MCTime::TimeZero();
    text->SetTime(&zero);
    text->SetVoiceTrack(staff->GetVoiceTrack());
    // Part of opening the document, not an edit the user could undo.
    auto* add = new CCAdd(text, staff, FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->SetCanUndo(0);
    MCCommandMgr::ApplyCommand(add, perf);
  }
}

// Only clips below a wave track are checked. A playable clip gets its duration from the file
// again, since the file may have changed; a missing one is offered for relinking.
void MCDocManager::CheckWaveFiles(MCOpusDoc* doc) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  if (!perf) return;
  CTypedPtrList<MCEventList, ECBase*> tracks, clips;
  FindAll(perf, kWaveTrackId, tracks);
  for (POSITION pos = tracks.GetHeadPosition(); pos;) FindAll(tracks.GetNext(pos), kWaveId, clips);
  MCCommandList list;
  for (POSITION pos = clips.GetHeadPosition(); pos;) {
    auto* clip = dynamic_cast<ECWave*>(clips.GetNext(pos));
    if (!clip) continue;
    const CString name = clip->GetFileName();
    switch (MCWaveFileProblem(name)) {
      case 0: {
        MCTime duration = ClockTime(CWaveFile::FileDuration(name));
        clip->SetDuration(&duration);
        break;
      }
      // This only records the swap in the list; the tree is left alone while the loop still walks
      // the collected clip pointers.
      case IDS_WAVE_RELINK: RelinkWave(clip, list); break;
      default:
        // Unreadable or not PCM: the user is told, and the clip stays as it
        // was (offline), so that a later save keeps it.
        ShowMessage(MCWaveFileProblem(name), name);
        break;
    }
  }
  // An empty list means nothing was relinked, and the document is then not marked modified here,
  // even if durations were refreshed.
  if (!list.IsEmpty()) {
    list.SetSynchronous(1);
    for (POSITION pos = list.GetHeadPosition(); pos;) list.GetNextCommand(pos)->SetCanUndo(0);
    list.Apply(perf);
    doc->SetModifiedFlag(TRUE);
  }
}

// Returns 1 once a remove of the old clip and an add of its replacement are in the list, which the
// caller must apply. Any 0 before the commands are fetched leaves the list as it was.
int MCDocManager::RelinkWave(ECWave* clip, MCCommandList& list) {
  if (!clip) return 0;
  ECBase* track = clip->GetAncestor(kWaveTrackId, ACBase::kNoDepthLimit);
  CString text;
  text.FormatId(IDS_WAVE_RELINK, clip->GetFileName().c_str(), clip->GetTrack());
  // Declined, cancelled or given a file that cannot be played, the clip
  // stays as it was.
  if (AfxMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return 0;
  // The old name goes into the dialog as its starting value and is overwritten by the choice.
  CString path = clip->GetFileName();
  if (!ChooseWaveFile(path) || path.IsEmpty()) return 0;
  const UINT problem = MCWaveFileProblem(path);
  // A chosen file that does not exist is reported as an open error, because the relink text is a
  // question and would make no sense here.
  if (problem == IDS_WAVE_RELINK || problem == IDS_WAVE_OPEN_ERROR) {
    ShowMessage(IDS_WAVE_OPEN_ERROR, path);
    return 0;
  }
  if (problem == IDS_WAVE_NOT_PCM) {
    AfxMessageBox(IDS_WAVE_MUST_BE_PCM, MB_OK | MB_ICONEXCLAMATION);
    return 0;
  }
  if (!track) return 0;

  auto* remove = static_cast<CCRemove*>(list.GetCommand(36, RUNTIME_CLASS(CCRemove)));
  if (!remove) return 0;
  remove->Remove(clip);
  remove->SetSynchronous(1);
  auto* replacement = new ECWave(path);
  // The replacement takes its track number from the wave track and its start from the old clip,
  // but its length from the new file.
  replacement->SetVoiceTrack(0, track->GetTrack());
  replacement->SetTime(clip->GetTime());
  MCTime duration = ClockTime(CWaveFile::FileDuration(path));
  replacement->SetDuration(&duration);
  auto* add = static_cast<CCAdd*>(list.GetCommand(0, RUNTIME_CLASS(CCAdd)));
  if (!add) {
    // No command holds the replacement yet, so it has to be freed here.
    delete replacement;
    return 0;
  }
  add->Add(replacement, track, FCMidi::MidiNull());
  add->SetSynchronous(1);
  return 1;
}

BOOL MCDocManager::ChooseWaveFile(CString& path) {
  MCWaveOpenDlg dialog;
  return dialog.DoOpen(path, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, 0, 0, 0) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Opening and new documents.

CFrameWnd* MCGetViewFrame(MCOpusDoc* doc, UINT viewID) { return doc ? doc->GetViewFrame(viewID) : nullptr; }

// Only the first registered template is considered; the result is null when there is none or it is
// of another class, and callers check for that.
MCOpusTemplate* MCDocManager::GetTemplate() const {
  POSITION pos = GetFirstDocTemplatePosition();
  return pos ? dynamic_cast<MCOpusTemplate*>(GetNextDocTemplate(pos)) : nullptr;
}

CDocument* MCDocManager::OpenDocumentFile(LPCTSTR path) {
  MCOpusTemplate* tmpl = GetTemplate();
  const CString full = CleanPath(path);
  if (!tmpl || full.IsEmpty()) return nullptr;
  // A file open already: its window comes to the front.
  for (POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
    CDocument* open = tmpl->GetNextDoc(pos);
    // Both sides go through CleanPath, so a link and its target count as the same file. Documents
    // without a path, such as unsaved ones, never match.
    if (!open || open->GetPathName().IsEmpty() || CleanPath(open->GetPathName()) != full) continue;
    POSITION views = open->GetFirstViewPosition();
    CView* view = views ? open->GetNextView(views) : nullptr;
    if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr) frame->ActivateFrame();
    if (auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())) main->ActivateFrame();
    // Returning here skips InitDocumentViews, so the fixes and relink questions are not repeated
    // for a document already open.
    return open;
  }
  auto* doc = dynamic_cast<MCOpusDoc*>(tmpl->OpenDocumentFile(full, TRUE));
  if (doc) InitDocumentViews(doc, 0);
  return doc;
}

CDocument* MCDocManager::OpenTemplateFile(LPCTSTR path) {
  MCOpusTemplate* tmpl = GetTemplate();
  MCOpusDoc* doc = tmpl ? tmpl->OpenDocumentTemplate(path, TRUE) : nullptr;
  if (doc) InitDocumentViews(doc, 1);
  return doc;
}

void MCDocManager::OnFileNew() {
  MCOpusTemplate* tmpl = GetTemplate();
  if (!tmpl) return;
  CNewDialog dialog;
  dialog.SetFolder(m_strTemplatesFolder);
  if (dialog.DoModal() != IDOK) return;
  // With no template chosen, the null path asks for a blank document; both cases are then set up
  // as new.
  MCOpusDoc* doc = dialog.GetTemplatePath().IsEmpty() ? dynamic_cast<MCOpusDoc*>(tmpl->OpenDocumentFile(nullptr, TRUE))
                                                      : tmpl->OpenDocumentTemplate(dialog.GetTemplatePath(), TRUE);
  if (doc) InitDocumentViews(doc, 1);
}

void MCDocManager::OnFileOpen() {
  CString name;
  if (!m_pOpenDialog->PromptForFile(name, AFX_IDS_OPENFILE,
                                    OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY))
    return;
  // The list is copied, so opening documents in the loop cannot disturb it.
  const std::vector<CString> paths = m_pOpenDialog->GetChosenPaths();
  for (const CString& path : paths) {
    if (path.IsEmpty()) continue;
    // Through the application, which adds the file to the recent files.
    if (CWinApp* app = AfxGetApp(); app && app->m_pDocManager == this)
      app->OpenDocumentFile(path);
    else
      OpenDocumentFile(path);
  }
}

int MCDocManager::InitDocumentViews(MCOpusDoc* doc, int isNew) {
  if (!doc || !doc->GetBaseEvent()) return 0;
  MCPluginList& views = CPluginView::GetPlugins();
  // Tested before any fix, so a document that can get no plugin view is left unaltered.
  if (views.IsEmpty()) {
    AfxMessageBox("No plugin views were found.", MB_OK);
    return 0;
  }
  ECPerformance* perf = doc->GetBaseEvent();
  MCOpusDoc::SetActiveDoc(doc);
  // Must be paired with EndNotify below; an early return between the two would leave the bracket
  // open.
  MCCommandMgr::BeginNotify(perf);
  UpgradeDocument(doc);
  NameStaves(doc);
  CheckWaveFiles(doc);
  MCCommandMgr::EndNotify(perf);
  // Stamped after UpgradeDocument, so the version fixes run before these lines overwrite the
  // version.
  doc->GetHeader()->SetVersion(4);
  perf->SetVersion(4);
  MCOpusDoc::SetActiveDoc(doc);
  (new SCFile(isNew ? 1300 : 1301))->Apply(perf);
  auto* selection = new SCSelection(1700);
  selection->SetSynchronous(0);
  selection->Apply(perf);

  // Returns before the loop, so printing creates no frames for the other plugin views.
  if (m_bPrintOnly) {
    // Only the frame the template made, shown as the loop below shows it.
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    if (!frame) return 0;
    frame->OnUpdateFrameTitle(TRUE);
    frame->ActivateFrame(SW_SHOW);
    return 1;
  }
  // Every view gets its frame now; those not marked visible stay hidden
  // until the View commands show them.
  CFrameWnd* first = nullptr;
  BOOL shown = FALSE;
  for (POSITION pos = views.GetHeadPosition(); pos;) {
    auto* plugin = static_cast<CPluginView*>(views.GetNext(pos));
    if (!plugin) continue;
    CFrameWnd* frame = MCGetViewFrame(doc, plugin->GetViewID());
    // Holds the first frame that really exists, skipping views that gave none.
    if (!first) first = frame;
    if (!frame) continue;
    // The template's own first frame too is captioned only once bound.
    frame->OnUpdateFrameTitle(TRUE);
    CString menu;
    plugin->LoadMenuString(menu);
    // Visibility is stored per view under its menu string; a view with no stored value counts as
    // hidden.
    if (LoadIntPreference("\\PlugIns\\Views\\" + menu, "Visible", 0)) {
      frame->ActivateFrame(SW_SHOW);
      shown = TRUE;
    } else if (::IsWindowVisible(frame->m_hWnd)) {
      // Hides a frame that is already on screen, such as the template's own, when its view is not
      // marked visible.
      frame->ShowWindow(SW_HIDE);
    }
  }
  // If no view is marked visible, the loop has hidden them all, so the first frame is shown to
  // leave the user a window.
  if (!shown && first) first->ActivateFrame(SW_SHOW);
  return 1;
}
