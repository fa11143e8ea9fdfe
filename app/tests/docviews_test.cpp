// The document manager with a main frame and two registered test views:
// opening a native document, a MIDI file and a template, File New through
// its dialog and File Open with several files, each with a frame per view.
#include <algorithm>
#include <iterator>

#include "app/COpenDialog.h"
#include "app/DocResources.h"
#include "app/MCDocManager.h"
#include "dialog_support.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/document/MCOpusWnd.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

// IDR_MAIN serves twice: it keys the frame's string and its menu, and LoadFrame looks both up by
// that one number.
enum : UINT { IDR_MAIN = 128, IDR_SONG = 131, IDR_SCORE = 21100, IDR_LIST = 21101 };

// The IDR_SONG entry is a document template string, cut at the line breaks into seven fields. The
// first, the window title, is empty; then come document name, File New name, filter text,
// extension, registry id and registry name. A field left out would shift those after it.
const PfStringEntry kStrings[] = {
    {IDR_MAIN, "Suite"},
    {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
    {IDR_SCORE, "&Score"},
    {IDR_LIST, "Event &List"},
};
// MF_END marks the last item of its level. The File popup is the only item of the bar and Exit the
// only item of the popup, so both carry it.
const PfMenuEntry kMainMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};

// A view that keeps the state codes its document passes on.
class TestView : public CView {
  DECLARE_DYNCREATE(TestView)
 public:
  void OnDraw(CDC*) override {}
  // The framework's own updates land here too, not just the document's states. Tests therefore
  // look for one code with Has and do not compare the whole list.
  void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back((long)hint); }
  std::vector<long> hints;
};
IMPLEMENT_DYNCREATE(TestView, CView)

class ScoreView : public TestView {
  DECLARE_DYNCREATE(ScoreView)
};
IMPLEMENT_DYNCREATE(ScoreView, TestView)

class ListView : public TestView {
  DECLARE_DYNCREATE(ListView)
};
IMPLEMENT_DYNCREATE(ListView, TestView)

class TestFrame : public MCOpusWnd {
  DECLARE_DYNCREATE(TestFrame)
};
IMPLEMENT_DYNCREATE(TestFrame, MCOpusWnd)

class MainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(MainFrame)
};
IMPLEMENT_DYNCREATE(MainFrame, CMDIFrameWnd)

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("DocManagerTest") {}
};

// The list comes first by its order although the score registers first.
CPluginView g_score(RUNTIME_CLASS(ScoreView), RUNTIME_CLASS(TestFrame), nullptr, 2, IDR_SCORE, 20);
// The last argument is the order: 10 here against 20 for the score, so the list counts as the
// first view and shows when no view is marked visible. The 2 and 3 are the view numbers; the
// score's frame reports ID_VIEW_PLUGIN_FIRST + 2.
CPluginView g_list(RUNTIME_CLASS(ListView), RUNTIME_CLASS(TestFrame), nullptr, 3, IDR_LIST, 10);

// Made once for the process, as the program makes them; never destroyed.
TestApp* g_app = nullptr;
MCDocManager* g_manager = nullptr;

// Tests call this from SetUp, and the g_app check makes all calls after the first return at once.
// The order matters: strings, menu and views are registered before the frame and the template that
// refer to them are made.
void StartApp() {
  if (g_app) return;
  StartUi();
  AfxRegisterFrameworkStrings();
  RegisterStringTable("docviews-test", kStrings, std::size(kStrings));
  RegisterMenuTable("docviews-test", IDR_MAIN, kMainMenu, std::size(kMainMenu));
  CPluginView::AddPlugin(&g_score);
  CPluginView::AddPlugin(&g_list);
  g_app = new TestApp;
  auto* main = static_cast<MainFrame*>(RUNTIME_CLASS(MainFrame)->CreateObject());
  ASSERT_TRUE(main->LoadFrame(IDR_MAIN));
  // Child frames are created under the application's main window, so it has to be set before the
  // first document opens.
  g_app->m_pMainWnd = main;
  main->MoveWindow(0, 0, 800, 600);
  main->ShowWindow(SW_SHOWNORMAL);
  g_manager = new MCDocManager;
  // CWinApp::OpenDocumentFile hands its work to m_pDocManager. With this set, opening through the
  // application reaches the same manager as calling g_manager directly.
  g_app->m_pDocManager = g_manager;
  // No frame or view class is given to the template. The frames and views that the tests find are
  // those of the two registered plugin views.
  g_manager->AddDocTemplate(new MCOpusTemplate(IDR_SONG, nullptr, nullptr));
}

// A pointer stays null when the document has no view of that kind, so tests assert on it before
// they use the frame.
struct Frames {
  TestFrame* list = nullptr;
  TestFrame* score = nullptr;
};

// Goes from the document's views up to their frames. GetNextView moves pos on and leaves it null
// after the last view, which ends the loop. A parent frame of another class gives null through the
// cast.
Frames FramesOf(CDocument* doc) {
  Frames f;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    auto* frame = dynamic_cast<TestFrame*>(view->GetParentFrame());
    if (view->IsKindOf(RUNTIME_CLASS(ListView))) f.list = frame;
    if (view->IsKindOf(RUNTIME_CLASS(ScoreView))) f.score = frame;
  }
  return f;
}

// IsWindowVisible also asks the parent windows, so this can be true only because StartApp shows
// the main frame. A null frame counts as not visible.
bool Visible(CWnd* w) { return w && ::IsWindowVisible(w->m_hWnd); }

// Gives a copy of what the frame's active view has recorded. A null frame or a view of another
// class gives an empty list, so a following Has is false instead of a crash.
std::vector<long> Hints(TestFrame* frame) {
  auto* view = frame ? dynamic_cast<TestView*>(frame->GetActiveView()) : nullptr;
  return view ? view->hints : std::vector<long>{};
}

bool Has(const std::vector<long>& hints, long code) {
  return std::find(hints.begin(), hints.end(), code) != hints.end();
}

// Collects the texts of type 3, the staff names, in staff order. Staves count from 1; a number
// without a track is skipped, and a staff without a name adds nothing. The size of the result
// therefore counts names, not staves.
std::vector<std::string> StaffNames(MCOpusDoc* doc) {
  std::vector<std::string> names;
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  for (int staff = 1; staff <= conductor->GetMaxTrackNumber(1); ++staff) {
    ECTrack* track = conductor->GetTrack(1, staff, 0);
    CTypedPtrList<MCEventList, ECBase*>* children = track ? track->GetChildren() : nullptr;
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      auto* text = dynamic_cast<ECText*>(children->GetNext(pos));
      if (text && text->GetTextType() == 3) names.push_back(text->GetText().c_str());
    }
  }
  return names;
}

class DocViewsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    StartApp();
    // Preferences are keyed by the view's label with its ampersand, as in kStrings. Both go back
    // to 0 here, so a test starts with no view marked visible and sets its own choice afterwards.
    SaveIntPreference("\\PlugIns\\Views\\&Score", "Visible", 0);
    SaveIntPreference("\\PlugIns\\Views\\Event &List", "Visible", 0);
  }
  void TearDown() override {
    // The manager outlives the test, so a document left open would be counted by Documents() in
    // the next one. Messages still queued by the closing are run before the base class tears down.
    g_manager->CloseAllDocuments(TRUE);
    PfUiProcessPending();
    DialogTest::TearDown();
  }
  int Documents() { return g_manager->GetOpenDocumentCount(); }

  // A native document of three unnamed staves saved at the path.
  void SaveSong(const std::string& path, int staves = 3) {
    // The document is made on the heap because OnCloseDocument deletes it; doc must not be used
    // after that call.
    auto* doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    doctest::Fill(*doc, staves, 2, 2);
    doc->GetHeader()->SetFormat(0);
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    doc->OnCloseDocument();
  }
};

}  // namespace

TEST_F(DocViewsTest, ANativeDocumentOpensWithAFramePerView) {
  const std::string path = Path("song.qzm");
  SaveSong(path);
  // The path goes in with double quotes around it, and the document's path name must come out
  // without them.
  auto* doc = dynamic_cast<MCOpusDoc*>(g_manager->OpenDocumentFile(("\"" + path + "\"").c_str()));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetPathName(), path.c_str());
  const Frames frames = FramesOf(doc);
  ASSERT_NE(frames.list, nullptr);
  ASSERT_NE(frames.score, nullptr) << "every view has its frame from the start";
  EXPECT_TRUE(Visible(frames.list)) << "none marked visible: the first registered view shows";
  EXPECT_FALSE(Visible(frames.score));
  EXPECT_EQ(frames.score->GetViewID(), (UINT)(ID_VIEW_PLUGIN_FIRST + 2));
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), doc);
  EXPECT_TRUE(Has(Hints(frames.list), 1301));
  EXPECT_EQ(doc->GetHeader()->GetVersion(), 4);
  // The staves were saved without names; opening numbers them from 1.
  EXPECT_EQ(StaffNames(doc), (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));

  // Opened again, by another spelling of its path: the same document.
  TheAnswers().Reset();
  // The two spellings differ as strings but name one file. Since Reset emptied the record of
  // questions, the empty list below shows that the second opening asked nothing.
  EXPECT_EQ(g_manager->OpenDocumentFile((dir + "/./song.qzm").c_str()), doc);
  EXPECT_EQ(Documents(), 1);
  EXPECT_TRUE(TheAnswers().asked.empty());
}

TEST_F(DocViewsTest, AMidiFileOpensInTheViewMarkedVisible) {
  // Overrides the 0 from SetUp before the file is opened. The list still comes first by order, so
  // this shows that the preference wins over the order.
  SaveIntPreference("\\PlugIns\\Views\\&Score", "Visible", 1);
  const std::string path = Path("tune.mid");
  doctest::Bytes midi = {'M', 'T', 'h', 'd', 1, 0, 0, 0, 2, 0, 0, 0};
  doctest::WriteFile(path, midi);
  auto* doc = dynamic_cast<MCOpusDoc*>(g_app->OpenDocumentFile(path.c_str()));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 2) << "read as a MIDI file of type 1";
  const Frames frames = FramesOf(doc);
  ASSERT_NE(frames.list, nullptr);
  ASSERT_NE(frames.score, nullptr);
  EXPECT_TRUE(Visible(frames.score));
  EXPECT_FALSE(Visible(frames.list));
  EXPECT_TRUE(Has(Hints(frames.score), 1301));
  EXPECT_EQ(StaffNames(doc), (std::vector<std::string>{"Track 1", "Track 2"}));
}

TEST_F(DocViewsTest, ATemplateBecomesAnUntitledDocument) {
  const std::string path = Path("Quartet.qzt");
  SaveSong(path, 4);
  auto* doc = dynamic_cast<MCOpusDoc*>(g_manager->OpenTemplateFile(path.c_str()));
  ASSERT_NE(doc, nullptr);
  // The empty path keeps the new document apart from Quartet.qzt, which only supplied its content.
  EXPECT_TRUE(doc->GetPathName().IsEmpty());
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 0);
  const Frames frames = FramesOf(doc);
  ASSERT_NE(frames.list, nullptr);
  ASSERT_NE(frames.score, nullptr);
  EXPECT_TRUE(Visible(frames.list));
  // The frame made with the document hears it announced as new; the other
  // frames come after the announcement.
  EXPECT_TRUE(Has(Hints(frames.list), 1300) || Has(Hints(frames.score), 1300));
  // Four names for the four staves saved above: the content came from the template and not from a
  // blank document.
  EXPECT_EQ(StaffNames(doc).size(), 4u);
}

TEST_F(DocViewsTest, FileNewMakesTheChosenTemplateOrABlankDocument) {
  const std::string folder = Path("Templates");
  mkdir(folder.c_str(), 0755);
  SaveSong(folder + "/Trio.qzt", 3);
  g_manager->SetTemplatesFolder(folder.c_str());
  // Stores the template's file name without folder or extension as the choice, so that a plain OK
  // in the dialog picks Trio.qzt.
  PfWriteProfileString("Settings\\New", "Template", "Trio");
  RunWithDialog("New Music Document", [] { g_manager->OnFileNew(); }, {[](HWND h) { Click(h, IDOK); }});
  ASSERT_EQ(Documents(), 1);
  auto* doc = MCOpusDoc::GetActiveDoc();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(StaffNames(doc).size(), 3u) << "made from the template";
  EXPECT_TRUE(doc->GetPathName().IsEmpty());
  EXPECT_TRUE(Visible(FramesOf(doc).list));

  // Cancel makes nothing.
  RunWithDialog("New Music Document", [] { g_manager->OnFileNew(); }, {[](HWND h) { Click(h, IDCANCEL); }});
  EXPECT_EQ(Documents(), 1);
  // The manager is shared by the tests, so the folder set above is taken back.
  g_manager->SetTemplatesFolder("");
}

TEST_F(DocViewsTest, FileOpenOpensEverySelectedFile) {
  const std::string one = Path("one.qzm"), two = Path("two.qzm");
  SaveSong(one, 1);
  SaveSong(two, 2);
  // Answers in place of the system's file dialog, filling the record as a multiple selection
  // would. The lambda captures nothing, so it works out the folder from PF_PROFILE_DIR, cutting
  // that at its last slash.
  PfCommonDialogHook previous = PfSetCommonDialogHook([](const char* kind, void* record) -> BOOL {
    if (strcmp(kind, "open") != 0) return FALSE;
    auto* ofn = static_cast<OPENFILENAME*>(record);
    const char* folder = getenv("PF_PROFILE_DIR");
    std::string buffer = std::string(folder).substr(0, std::string(folder).rfind('/'));
    // The length is given because the text holds nulls; without it the string would end at the
    // first one. It counts 1 + 7 + 1 + 7 + 2 = 18: the folder's end, two names with a null
    // between, and the double null that closes the list.
    buffer += std::string("\0one.qzm\0two.qzm\0\0", 18);
    if (buffer.size() > ofn->nMaxFile) return FALSE;
    memcpy(ofn->lpstrFile, buffer.data(), buffer.size());
    // The offset points at the first file name, just past the null after the folder. A folder of 6
    // characters has its null at 6 and gives 7.
    ofn->nFileOffset = (WORD)(buffer.find('\0') + 1);
    return TRUE;
  });
  g_manager->OnFileOpen();
  // Put back before the first ASSERT, which would leave the test on failure with the hook still in
  // place.
  PfSetCommonDialogHook(previous);
  ASSERT_EQ(Documents(), 2);
  std::vector<std::string> paths;
  for (POSITION pos = g_manager->GetTemplate()->GetFirstDocPosition(); pos;) {
    CDocument* doc = g_manager->GetTemplate()->GetNextDoc(pos);
    paths.push_back(doc->GetPathName().c_str());
    EXPECT_TRUE(Visible(FramesOf(doc).list));
  }
  EXPECT_EQ(paths, (std::vector<std::string>{one, two}));
}

TEST_F(DocViewsTest, AFileThatCannotBeOpenedMakesNothing) {
  const std::string missing = Path("missing.qzm");
  EXPECT_EQ(g_manager->OpenDocumentFile(missing.c_str()), nullptr);
  EXPECT_EQ(Documents(), 0);
  // Checked before the empty and null paths are tried, so the single message belongs to the
  // missing file.
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_NE(TheAnswers().asked[0].find(missing), std::string::npos) << TheAnswers().asked[0];
  EXPECT_EQ(g_manager->OpenDocumentFile(""), nullptr);
  EXPECT_EQ(g_manager->OpenDocumentFile(nullptr), nullptr);
}

TEST_F(DocViewsTest, WithoutViewsTheDocumentStaysWithoutAWindow) {
  // The registry keeps its records for the process: it is emptied by hand.
  MCPluginList& views = CPluginView::GetPlugins();
  MCPluginList kept;
  // AddTail with a list copies its entries, so kept holds the registered views while the registry
  // is empty. The same call the other way round puts them back in their order for the tests that
  // follow.
  kept.AddTail(&views);
  views.RemoveAll();
  auto* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  TheAnswers().Reset();
  EXPECT_EQ(g_manager->InitDocumentViews(doc, 1), 0);
  EXPECT_EQ(TheAnswers().asked, std::vector<std::string>{"No plugin views were found."});
  EXPECT_EQ(g_manager->InitDocumentViews(nullptr, 1), 0);
  views.AddTail(&kept);
  doc->OnCloseDocument();
}
