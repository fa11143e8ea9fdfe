// The document template and the view frames, headless: which view a new
// document opens in, the frame's binding, title and "&View" menu, the menus
// built from the registered views, the active document and the states its
// activation applies, closing frames, files that cannot be opened and new
// documents made from template files.
#include <gtest/gtest.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document_support.h"
#include "interface/controls/MCDial.h"
#include "interface/controls/MCScrollView.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/document/MCOpusWnd.h"
#include "interface/registry/MCPluginIds.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/Preferences.h"
#include "platform/clipboard.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"
#include "ui_support.h"

namespace frames_test {

using namespace doctest;

namespace {

enum : UINT {
  IDR_MAIN = 128,
  IDR_SONG = 131,
  IDR_SCORE = 21100,
  IDR_LIST = 21101,
  ID_SCORE_ZOOM = 21110,
  ID_TOOLS_PLACEHOLDER = 21120,
  ID_PREFS_PLACEHOLDER = 21121,
  ID_PALETTE_PLACEHOLDER = 21122,
};

const PfStringEntry kStrings[] = {
    {IDR_MAIN, "Suite"},
    {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
    {IDR_SCORE, "&Score"},
    {IDR_LIST, "Event &List"},
};

// The menu bar of the document frames: "&Edit", "&Music" with "&Palette",
// "&Tools" with "&Preferences", each ending in the placeholder the built
// menus replace.
const PfMenuEntry kSongMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING | MF_END, ID_FILE_CLOSE, "&Close"},
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING | MF_END, ID_EDIT_UNDO, "&Undo"},
    {MF_POPUP, 0, "&Music"},
    {MF_POPUP | MF_END, 0, "&Palette"},
    {MF_STRING | MF_END, ID_PALETTE_PLACEHOLDER, "(pages)"},
    {MF_POPUP, 0, "&Tools"},
    {MF_POPUP, 0, "&Preferences"},
    {MF_STRING | MF_END, ID_PREFS_PLACEHOLDER, "(categories)"},
    {MF_STRING | MF_END, ID_TOOLS_PLACEHOLDER, "(views)"},
    {MF_POPUP | MF_END, 0, "&Window"},
    {MF_STRING | MF_END, ID_WINDOW_CASCADE, "&Cascade"},
};
const PfMenuEntry kMainMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};
// Only the score has a menu of its own.
const PfMenuEntry kScoreMenu[] = {
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING | MF_END, ID_SCORE_ZOOM, "&Zoom"},
};

// A view that keeps the state codes its document passes on.
class TestView : public CView {
  DECLARE_DYNCREATE(TestView)
 public:
  void OnDraw(CDC*) override {}
  void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back((long)hint); }
  std::vector<long> hints;
};
IMPLEMENT_DYNCREATE(TestView, CView)

class ScoreView : public TestView {
  DECLARE_DYNCREATE(ScoreView)
};
IMPLEMENT_DYNCREATE(ScoreView, TestView)

// A view of its own, derived from the score.
class WideScoreView : public ScoreView {
  DECLARE_DYNCREATE(WideScoreView)
};
IMPLEMENT_DYNCREATE(WideScoreView, ScoreView)

class ListView : public TestView {
  DECLARE_DYNCREATE(ListView)
};
IMPLEMENT_DYNCREATE(ListView, TestView)

int g_loads = 0;
int g_saves = 0;

class TestFrame : public MCOpusWnd {
  DECLARE_DYNCREATE(TestFrame)
 public:
  void LoadPrefs() override { ++g_loads; }
  void SavePrefs() override { ++g_saves; }
};
IMPLEMENT_DYNCREATE(TestFrame, MCOpusWnd)

class MainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(MainFrame)
};
IMPLEMENT_DYNCREATE(MainFrame, CMDIFrameWnd)

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("FramesTest") {}
};

// The list comes first by its order although the score registers first.
CPluginView g_score(RUNTIME_CLASS(ScoreView), RUNTIME_CLASS(TestFrame), nullptr, 2, IDR_SCORE, 20);
CPluginView g_list(RUNTIME_CLASS(ListView), RUNTIME_CLASS(TestFrame), nullptr, 3, IDR_LIST, 10);

TestApp* g_app = nullptr;
MCOpusTemplate* g_template = nullptr;

void StartUi() {
  if (g_app) return;
  uitest::StartUi();
  AfxRegisterFrameworkStrings();
  RegisterStringTable("frames-test", kStrings, std::size(kStrings));
  RegisterMenuTable("frames-test", IDR_MAIN, kMainMenu, std::size(kMainMenu));
  RegisterMenuTable("frames-test", IDR_SONG, kSongMenu, std::size(kSongMenu));
  RegisterMenuTable("frames-test", IDR_SCORE, kScoreMenu, std::size(kScoreMenu));
  CPluginView::AddPlugin(&g_score);
  CPluginView::AddPlugin(&g_list);
  // A plug-in's palette pages, preference pages and effects.
  static char plugin[] = INTERFACE_MENU_PLUGIN;
  ASSERT_EQ(CPlugin::InitPlugin(plugin), 1);
  g_app = new TestApp;
  auto* main = static_cast<MainFrame*>(RUNTIME_CLASS(MainFrame)->CreateObject());
  ASSERT_TRUE(main->LoadFrame(IDR_MAIN));
  g_app->m_pMainWnd = main;
  main->MoveWindow(0, 0, 800, 600);
  main->ShowWindow(SW_SHOWNORMAL);
  // The suite's template: no classes of its own, the views decide.
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
}

using uitest::ArtifactDir;

CMDIFrameWnd* Main() { return static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd); }

std::vector<std::string> Items(HMENU menu) {
  std::vector<std::string> items;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    char text[256] = {};
    ::GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
    items.push_back(text);
  }
  return items;
}

std::vector<std::string> BarItems() { return Items(::GetMenu(Main()->GetSafeHwnd())); }

HMENU BarPopup(const char* title) {
  HMENU bar = ::GetMenu(Main()->GetSafeHwnd());
  const int index = MCGetMenuIndex(bar, title);
  return index < 0 ? nullptr : ::GetSubMenu(bar, index);
}

MCOpusWnd* FrameOf(CDocument* doc, int n = 0) {
  POSITION pos = doc->GetFirstViewPosition();
  for (int i = 0; pos; ++i) {
    CView* view = doc->GetNextView(pos);
    if (i == n) return dynamic_cast<MCOpusWnd*>(view->GetParentFrame());
  }
  return nullptr;
}

TestView* ViewOf(MCOpusWnd* frame) { return dynamic_cast<TestView*>(frame->GetActiveView()); }

bool Has(const std::vector<long>& hints, long code) {
  return std::find(hints.begin(), hints.end(), code) != hints.end();
}

class Frames : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    StartUi();
    g_loads = g_saves = 0;
    SaveIntPreference("\\PlugIns\\Views\\&Score", "Visible", 0);
    SaveIntPreference("\\PlugIns\\Views\\Event &List", "Visible", 0);
  }
  void TearDown() override {
    g_template->CloseAllDocuments(TRUE);
    PfUiProcessPending();
    DocumentTest::TearDown();
  }
  int Documents() {
    int n = 0;
    for (POSITION pos = g_template->GetFirstDocPosition(); pos; ++n) g_template->GetNextDoc(pos);
    return n;
  }
};

TEST_F(Frames, NewDocumentsOpenInTheChosenViewAndActivationMakesThemActive) {
  // Nothing marked visible: the first registered view by order.
  auto* first = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(nullptr));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetTitle(), "Song1");
  MCOpusWnd* frame = FrameOf(first);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsKindOf(RUNTIME_CLASS(TestFrame)));
  EXPECT_TRUE(frame->IsInitialized());
  EXPECT_EQ(frame->GetDocument(), first);
  EXPECT_EQ(frame->GetPerformance(), first->GetBaseEvent());
  EXPECT_EQ(frame->GetViewID(), (UINT)(ID_VIEW_PLUGIN_FIRST + 3));
  ASSERT_NE(ViewOf(frame), nullptr);
  EXPECT_TRUE(ViewOf(frame)->IsKindOf(RUNTIME_CLASS(ListView)));
  EXPECT_EQ(g_loads, 0);

  // The caller shows and activates it: preferences once, the document active,
  // the selection and the position announced to it.
  frame->ActivateFrame();
  PfUiProcessPending();
  EXPECT_EQ(g_loads, 1);
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), first);
  EXPECT_TRUE(Has(ViewOf(frame)->hints, 1705));
  EXPECT_TRUE(Has(ViewOf(frame)->hints, 1900));
  frame->OnUpdateFrameTitle(TRUE);
  CString caption;
  frame->GetWindowText(caption);
  EXPECT_EQ(caption, "Song1 - Event List");

  // The views menu lists the views in registry order; the list has no menu
  // of its own, so there is no "&View" while it is active.
  const std::vector<std::string> tools = Items(BarPopup("&Tools"));
  ASSERT_EQ(tools.size(), 1u + CPluginView::GetPlugins().GetCount());
  EXPECT_EQ(std::vector<std::string>(tools.begin(), tools.begin() + 3),
            (std::vector<std::string>{"&Preferences", "&1  Event &List", "&2  &Score"}));
  EXPECT_EQ(::GetMenuItemID(BarPopup("&Tools"), 1), (UINT)(ID_VIEW_PLUGIN_FIRST + 3));
  EXPECT_EQ(::GetMenuItemID(BarPopup("&Tools"), 2), (UINT)(ID_VIEW_PLUGIN_FIRST + 2));
  EXPECT_EQ(MCGetMenuIndex(::GetMenu(Main()->GetSafeHwnd()), "&View"), -1);

  // The score marked visible: the next document opens in it, and its menu
  // shows as "&View" right after "&Edit".
  SaveIntPreference("\\PlugIns\\Views\\&Score", "Visible", 1);
  auto* second = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(nullptr));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetTitle(), "Song2");
  MCOpusWnd* scoreFrame = FrameOf(second);
  ASSERT_NE(scoreFrame, nullptr);
  EXPECT_TRUE(ViewOf(scoreFrame)->IsKindOf(RUNTIME_CLASS(ScoreView)));
  scoreFrame->ActivateFrame();
  PfUiProcessPending();
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), second);
  EXPECT_TRUE(Has(ViewOf(scoreFrame)->hints, 1705));
  const std::vector<std::string> bar = BarItems();
  ASSERT_GE(bar.size(), 3u);
  EXPECT_EQ(bar[1], "&Edit");
  EXPECT_EQ(bar[2], "&View");
  EXPECT_EQ(Items(BarPopup("&View")), (std::vector<std::string>{"&Zoom"}));
  scoreFrame->OnUpdateFrameTitle(TRUE);
  scoreFrame->GetWindowText(caption);
  EXPECT_EQ(caption, "Song2 - Score");
  EXPECT_TRUE(PfSaveWindowPng(Main()->GetSafeHwnd(), (ArtifactDir() + "/view-frames.png").c_str()));
  // The views menu was built once.
  EXPECT_EQ(Items(BarPopup("&Tools")), tools);

  // Back to the first document: it becomes active again and hears of it;
  // the score's menu leaves with its frame.
  ViewOf(frame)->hints.clear();
  frame->ActivateFrame();
  PfUiProcessPending();
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), first);
  EXPECT_TRUE(Has(ViewOf(frame)->hints, 1705));
  EXPECT_TRUE(Has(ViewOf(frame)->hints, 1900));
  EXPECT_EQ(MCGetMenuIndex(::GetMenu(Main()->GetSafeHwnd()), "&View"), -1);
  EXPECT_EQ(g_loads, 2);

  // Nothing marked visible again: the view used last stays.
  SaveIntPreference("\\PlugIns\\Views\\&Score", "Visible", 0);
  auto* third = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(nullptr));
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(ViewOf(FrameOf(third))->IsKindOf(RUNTIME_CLASS(ScoreView)));
}

TEST_F(Frames, MenusBuiltFromThePluginsRecords) {
  auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(nullptr));
  ASSERT_NE(doc, nullptr);
  FrameOf(doc)->ActivateFrame();
  PfUiProcessPending();
  // Preference categories once each, at the place of their first record;
  // a category without a text adds nothing. A second build changes nothing.
  HMENU prefs = ::GetSubMenu(BarPopup("&Tools"), MCGetMenuIndex(BarPopup("&Tools"), "&Preferences"));
  const std::vector<std::string> categories{"Sequencer...", "General...", "Notation..."};
  EXPECT_EQ(Items(prefs), categories);
  EXPECT_EQ(::GetMenuItemID(prefs, 0), (UINT)(ID_PREFS_PLUGIN_FIRST + 1));
  EXPECT_EQ(::GetMenuItemID(prefs, 1), (UINT)(ID_PREFS_PLUGIN_FIRST + 0));
  EXPECT_EQ(::GetMenuItemID(prefs, 2), (UINT)(ID_PREFS_PLUGIN_FIRST + 3));
  EXPECT_EQ(CPluginPrefs::UpdateMenu(), prefs);
  EXPECT_EQ(Items(prefs), categories);
  // Palette pages by order, equal orders in registration order, titled by
  // their templates' strings ("Music" without one).
  HMENU palette = ::GetSubMenu(BarPopup("&Music"), 0);
  EXPECT_EQ(Items(palette), (std::vector<std::string>{"Dynamics", "Notes", "Music"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(::GetMenuItemID(palette, i), (UINT)(ID_MUSIC_PLUGIN_FIRST + i));

  // Effects: the "&Actions" menu of the selection's kind right after "&Music".
  // The test keeps a reference of its own; the selection holds others.
  ECNote* note = new ECNote(MCTime(0.0f), MCTime(1.0f));
  ECRest* rest = new ECRest;
  note->Ref();
  rest->Ref();
  doc->GetSelection().AddEvent(note, 0);
  CPluginEffects::UpdateMenu();
  std::vector<std::string> bar = BarItems();
  const int music = MCGetMenuIndex(::GetMenu(Main()->GetSafeHwnd()), "&Music");
  ASSERT_GE(music, 0);
  ASSERT_GT((int)bar.size(), music + 1);
  EXPECT_EQ(bar[(size_t)music + 1], "&Actions");
  HMENU actions = BarPopup("&Actions");
  EXPECT_EQ(Items(actions), (std::vector<std::string>{"Arpeggiate", "Humanize", "Humanize", "Transpose..."}));
  // Equal names keep registration order: the first "Humanize" came first.
  EXPECT_EQ(::GetMenuItemID(actions, 1), ::GetMenuItemID(actions, 2) - 1);
  // Ids in registration order from wherever the effects of earlier tests
  // left the count: Transpose, Humanize, Humanize, Arpeggiate.
  EXPECT_GE(::GetMenuItemID(actions, 3), (UINT)ID_EFFECT_PLUGIN_FIRST);
  EXPECT_EQ(::GetMenuItemID(actions, 1), ::GetMenuItemID(actions, 3) + 1);
  EXPECT_EQ(::GetMenuItemID(actions, 0), ::GetMenuItemID(actions, 3) + 3);
  CPluginEffects* chosen = CPluginEffects::FindPlugin(::GetMenuItemID(actions, 0));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->GetName(), "Arpeggiate");
  EXPECT_EQ(CPluginEffects::FindPlugin(ID_EFFECT_PLUGIN_LAST), nullptr);
  // Nothing selected: the document's own effects; a mixed selection: none.
  doc->GetSelection().RemoveAll();
  CPluginEffects::UpdateMenu();
  EXPECT_EQ(Items(BarPopup("&Actions")), (std::vector<std::string>{"Fade In..."}));
  doc->GetSelection().AddEvent(note, 0);
  doc->GetSelection().AddEvent(rest, 0);
  CPluginEffects::UpdateMenu();
  EXPECT_EQ(BarPopup("&Actions"), nullptr);
  // The built menu of a kind stays the same menu.
  doc->GetSelection().RemoveAll();
  doc->GetSelection().AddEvent(note, 0);
  CPluginEffects::UpdateMenu();
  EXPECT_EQ(BarPopup("&Actions"), actions);
  doc->GetSelection().RemoveAll();
  note->Unref(1);
  rest->Unref(1);
}

// Records whose command id would leave its range get none, and no menu
// item: their ids would belong to other commands of the main frame.
TEST_F(Frames, CommandIdsStayInTheirRanges) {
  // A menu bar of its own, the registries' lists put aside meanwhile.
  HWND main = Main()->GetSafeHwnd();
  HMENU kept = ::GetMenu(main);
  HMENU bar = ::CreateMenu(), music = ::CreatePopupMenu(), palette = ::CreatePopupMenu(), tools = ::CreatePopupMenu();
  ::AppendMenu(palette, MF_STRING, ID_PALETTE_PLACEHOLDER, "(pages)");
  ::AppendMenu(music, MF_POPUP, (UINT_PTR)palette, "&Palette");
  ::AppendMenu(tools, MF_STRING, ID_TOOLS_PLACEHOLDER, "(views)");
  ::AppendMenu(bar, MF_POPUP, (UINT_PTR)music, "&Music");
  ::AppendMenu(bar, MF_POPUP, (UINT_PTR)tools, "&Tools");
  ::SetMenu(main, bar);
  MCPluginList views(10), pages(10);
  views.AddTail(&CPluginView::s_plugins);
  pages.AddTail(&CPluginMusic::s_plugins);
  CPluginView::s_plugins.RemoveAll();
  CPluginMusic::s_plugins.RemoveAll();

  // Views: 38630 + code up to 38649. A view without an id is not registered.
  struct ViewCase {
    UINT code, id;
  } viewCases[] = {{0, ID_VIEW_PLUGIN_FIRST},
                   {19, ID_VIEW_PLUGIN_LAST},
                   {20, 0},           // would be the first preference category
                   {29, 0},           // the last one
                   {0xFFFFFFFF, 0}};  // would wrap below the range
  std::vector<std::unique_ptr<CPluginView>> viewRecords;
  for (const ViewCase& k : viewCases) {
    viewRecords.push_back(std::make_unique<CPluginView>(RUNTIME_CLASS(ScoreView), RUNTIME_CLASS(TestFrame), nullptr,
                                                        k.code, IDR_SCORE, 0));
    EXPECT_EQ(viewRecords.back()->GetViewID(), k.id) << k.code;
    CPluginView::AddPlugin(viewRecords.back().get());
  }
  EXPECT_EQ(CPluginView::GetPlugins().GetCount(), 2);
  EXPECT_EQ(CPluginView::FindPlugin(0u), nullptr);
  ASSERT_EQ(CPluginView::UpdateMenu(), tools);
  ASSERT_EQ(::GetMenuItemCount(tools), 2);
  EXPECT_EQ(::GetMenuItemID(tools, 0), (UINT)ID_VIEW_PLUGIN_FIRST);
  EXPECT_EQ(::GetMenuItemID(tools, 1), (UINT)ID_VIEW_PLUGIN_LAST);

  // Effects: the last two ids of the range, then none; an effect without an
  // id is left out of its kind's menu, and a kind with only such effects
  // has no menu.
  const UINT next = CPluginEffects::s_uCommandID;
  CPluginEffects::s_uCommandID = ID_EFFECT_PLUGIN_LAST - 1;
  static CPluginEffects last1(9101, 0, nullptr, nullptr);
  static CPluginEffects last2(9101, 0, nullptr, nullptr);
  static CPluginEffects past1(9101, 0, nullptr, nullptr);
  static CPluginEffects past2(9102, 0, nullptr, nullptr);
  CPluginEffects::s_uCommandID = next;
  const UINT effectIds[] = {last1.GetCommandID(), last2.GetCommandID(), past1.GetCommandID(), past2.GetCommandID()};
  EXPECT_EQ(std::vector<UINT>(std::begin(effectIds), std::end(effectIds)),
            (std::vector<UINT>{ID_EFFECT_PLUGIN_LAST - 1, ID_EFFECT_PLUGIN_LAST, 0, 0}));
  for (CPluginEffects* effect : {&last1, &last2, &past1, &past2}) CPluginEffects::AddPlugin(effect);
  CMenu* effects = CPluginEffects::GetMenu(9101);
  ASSERT_NE(effects, nullptr);
  ASSERT_EQ(effects->GetMenuItemCount(), 2u);
  EXPECT_EQ(effects->GetMenuItemID(0), (UINT)(ID_EFFECT_PLUGIN_LAST - 1));
  EXPECT_EQ(effects->GetMenuItemID(1), (UINT)ID_EFFECT_PLUGIN_LAST);
  EXPECT_EQ(CPluginEffects::GetMenu(9102), nullptr);
  EXPECT_EQ(CPluginEffects::FindPlugin(0u), nullptr);

  // Palette pages: 38960 + position up to 38999; the 41st page and later
  // have no item.
  std::vector<std::unique_ptr<CPluginMusic>> pageRecords;
  for (int i = 0; i < 42; ++i) {
    pageRecords.push_back(std::make_unique<CPluginMusic>(nullptr, i));
    CPluginMusic::AddPlugin(pageRecords.back().get());
  }
  ASSERT_EQ(CPluginMusic::UpdateMenu(), palette);
  ASSERT_EQ(::GetMenuItemCount(palette), 40);
  EXPECT_EQ(::GetMenuItemID(palette, 0), (UINT)ID_MUSIC_PLUGIN_FIRST);
  EXPECT_EQ(::GetMenuItemID(palette, 39), (UINT)ID_MUSIC_PLUGIN_LAST);

  CPluginView::s_plugins.RemoveAll();
  CPluginMusic::s_plugins.RemoveAll();
  CPluginView::s_plugins.AddTail(&views);
  CPluginMusic::s_plugins.AddTail(&pages);
  ::SetMenu(main, kept);
  ::DestroyMenu(bar);
}

// A document's frame of a view: the frame of a view of exactly the view's
// class, else a new one; a view derived from another is not taken for it.
TEST_F(Frames, TheDocumentFindsOrMakesTheFrameOfAView) {
  MCPluginList views(10);
  views.AddTail(&CPluginView::s_plugins);
  CPluginView::s_plugins.RemoveAll();
  // Named by the list's string, and marked visible: new documents open in it.
  static CPluginView wide(RUNTIME_CLASS(WideScoreView), RUNTIME_CLASS(TestFrame), nullptr, 6, IDR_LIST, 1);
  CPluginView::AddPlugin(&wide);
  CPluginView::AddPlugin(&g_score);
  SaveIntPreference("\\PlugIns\\Views\\Event &List", "Visible", 1);
  auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(nullptr));
  ASSERT_NE(doc, nullptr);
  MCOpusWnd* wideFrame = FrameOf(doc);
  ASSERT_NE(wideFrame, nullptr);
  ASSERT_EQ(ViewOf(wideFrame)->GetRuntimeClass(), RUNTIME_CLASS(WideScoreView));
  EXPECT_EQ(doc->GetViewFrame(wide.GetViewID()), wideFrame);
  // The score's frame is made: the wide score is no score view.
  CFrameWnd* score = doc->GetViewFrame(g_score.GetViewID());
  ASSERT_NE(score, nullptr);
  EXPECT_NE(score, wideFrame);
  ASSERT_NE(score->GetActiveView(), nullptr);
  EXPECT_EQ(score->GetActiveView()->GetRuntimeClass(), RUNTIME_CLASS(ScoreView));
  EXPECT_EQ(doc->GetViewFrame(g_score.GetViewID()), score);          // found, not made again
  EXPECT_EQ(doc->GetViewFrame(ID_VIEW_PLUGIN_FIRST + 19), nullptr);  // no view of that id
  CPluginView::s_plugins.RemoveAll();
  CPluginView::s_plugins.AddTail(&views);
  // The template is left on the score, as the tests before left it.
  SaveIntPreference("\\PlugIns\\Views\\&Score", "Visible", 1);
  EXPECT_NE(g_template->OpenDocumentFile(nullptr), nullptr);
}

TEST_F(Frames, ClosingTheLastVisibleFrameClosesTheDocument) {
  auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(nullptr));
  ASSERT_NE(doc, nullptr);
  MCOpusWnd* one = FrameOf(doc);
  one->ActivateFrame();
  // A second frame of another view for the same document.
  auto* two = dynamic_cast<MCOpusWnd*>(
      g_template->CreateNewFrameClass(doc, one, RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(ScoreView)));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->GetViewID(), (UINT)(ID_VIEW_PLUGIN_FIRST + 2));
  two->ActivateFrame();
  PfUiProcessPending();
  // Help of the view: its resource id in the help range.
  EXPECT_EQ(two->SendMessage(WM_HELPHITTEST), (LRESULT)(IDR_SCORE + HID_BASE_RESOURCE));
  // The placement a view keeps, or the whole screen without one.
  WINDOWPLACEMENT placement = two->GetDefaultPlacement("\\PlugIns\\Views\\Nothing Kept");
  EXPECT_EQ(CRect(placement.rcNormalPosition),
            CRect(0, 0, GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)));
  WINDOWPLACEMENT kept{};
  kept.length = sizeof kept;
  kept.showCmd = SW_SHOWNORMAL;
  kept.rcNormalPosition = CRect(10, 20, 310, 220);
  SaveWindowPrefs("\\PlugIns\\Views\\Kept", kept);
  placement = two->GetDefaultPlacement("\\PlugIns\\Views\\Kept");
  EXPECT_EQ(CRect(placement.rcNormalPosition).Size(), CSize(300, 200));
  const int before = Documents();
  // One of two visible frames: only hidden.
  two->SendMessage(WM_CLOSE);
  PfUiProcessPending();
  EXPECT_FALSE(two->IsWindowVisible());
  EXPECT_EQ(Documents(), before);
  // The last visible one: the document closes with all its frames, and the
  // frames that were activated save their preferences.
  one->SendMessage(WM_CLOSE);
  PfUiProcessPending();
  EXPECT_EQ(Documents(), before - 1);
  EXPECT_EQ(g_saves, 2);
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), nullptr);
  // A view class nobody registered gets no frame.
  EXPECT_EQ(g_template->CreateNewFrameClass(nullptr, nullptr, RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView)),
            nullptr);
}

TEST_F(Frames, FilesThatCannotBeOpenedAreToldAndMakeNoDocument) {
  const int before = Documents();
  const std::string missing = Path("gone.qzm");
  EXPECT_EQ(g_template->OpenDocumentFile(missing.c_str()), nullptr);
  ASSERT_EQ(TheAnswers().asked.size(), 1u);
  EXPECT_EQ(TheAnswers().asked[0],
            "The file, " + missing + ", cannot be found.  It has probably been deleted or moved to another location.");
  // A file that opens but is not a document: the document's own message, no document left.
  const std::string junk = Path("junk.qzm");
  WriteFile(junk, Bytes(100, 0x5A));
  EXPECT_EQ(g_template->OpenDocumentFile(junk.c_str()), nullptr);
  EXPECT_EQ(Documents(), before);
  EXPECT_EQ(MCFileOpenErrorText(CFileException::sharingViolation, "x"),
            "The file, x, cannot be opened due to a sharing violation.");
  EXPECT_EQ(MCFileOpenErrorText(CFileException::genericException, "x"), "The file, x, could not be opened.");
}

TEST_F(Frames, TemplateFilesGiveUntitledNativeDocuments) {
  // A template file with two staves and a copyright text, on a MIDI format.
  const std::string path = Path("Single Staff.qzt");
  {
    MCOpusDoc* source = new MCOpusDoc;
    ASSERT_TRUE(source->OnNewDocument());
    Fill(*source, 2, 1, 1);
    auto* text = new ECText(1, "Copyright old");
    source->GetBaseEvent()->GetConductor()->GetConductorStaff()->AddChild(text, 1);
    auto* plain = new ECText(5, "Title");
    source->GetBaseEvent()->GetConductor()->GetConductorStaff()->AddChild(plain, 1);
    source->GetHeader()->SetFormat(0);
    ASSERT_TRUE(source->DoSave(path.c_str()));
    source->OnCloseDocument();
  }
  SaveIntPreference("Sequencer\\Midi\\Play", "Default Device", 3);
  const int untitled = (int)g_template->m_nUntitledCount;
  MCOpusDoc* doc = g_template->OpenDocumentTemplate(path.c_str());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->GetPathName().IsEmpty());
  EXPECT_EQ(doc->GetTitle(), ("Song" + std::to_string(untitled + 1)).c_str());
  EXPECT_EQ((int)g_template->m_nUntitledCount, untitled + 1);
  EXPECT_EQ(doc->GetHeader()->GetFormat(), 0);
  ASSERT_NE(FrameOf(doc), nullptr);
  // Every voice map of the staves plays on the default device.
  int maps = 0;
  for (int staff = 1; staff <= 2; ++staff) {
    ECBase* track = doc->GetBaseEvent()->GetConductor()->GetTrack(1, staff, 0);
    ASSERT_NE(track, nullptr);
    auto* data = dynamic_cast<DCsqTrack*>(track->GetData(0, 0));
    if (!data) continue;
    for (unsigned v = 0; v < 8; ++v) {
      EXPECT_EQ(data->GetVoiceMap(v)->GetDevice(), 3u);
      ++maps;
    }
  }
  EXPECT_GT(maps, 0);
  // The copyright text carries this year and the owner; other texts stay.
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  const CString owner = MCOpusTemplate::GetCopyrightOwner();
  std::vector<std::string> texts;
  ACFindEvents find(1);
  find.BypassNone();
  find.AddEvtType(59);
  find.Apply(doc->GetBaseEvent());
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;)
    texts.push_back(static_cast<ECText*>(find.GetEvents().GetNext(pos))->GetText().str());
  ASSERT_EQ(texts.size(), 2u);
  const std::string expected = owner.IsEmpty()
                                   ? "Copyright old"
                                   : "Copyright \xC2\xA9 " + std::to_string(local.tm_year + 1900) + " " + owner.str();
  EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Title"), texts.end());
}

// Data exchange with the system's slider and combo box and the suite's dial
// and slider.
TEST(DataExchange, ControlsAndVariablesBothWays) {
  StartUi();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Exchange", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, 0));
  HWND slider = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, host.GetSafeHwnd(),
                               (HMENU)(UINT_PTR)101, nullptr, nullptr);
  ::SendMessage(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 300));
  HWND combo = CreateWindowEx(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 30, 100, 80,
                              host.GetSafeHwnd(), (HMENU)(UINT_PTR)102, nullptr, nullptr);
  for (const char* item : {"one", "two", "three"}) ::SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)item);
  MCDial dial;
  ASSERT_TRUE(dial.Create(WS_VISIBLE, CRect(150, 10, 190, 50), &host, 103));
  MCSlider fader;
  ASSERT_TRUE(fader.Create(WS_VISIBLE, CRect(200, 10, 210, 20), &host, 104));

  int position = 260;
  BYTE small = 0, index = 2;
  double turn = 0.75, level = 0.5;
  CDataExchange load(&host, FALSE);
  DDX_SliderCtrl(&load, 101, position);
  DDX_CBIndex(&load, 102, index);
  DDX_MCDial(&load, 103, turn);
  DDX_MCSlider(&load, 104, level);
  EXPECT_EQ(::SendMessage(slider, TBM_GETPOS, 0, 0), 260);
  EXPECT_EQ(::SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_DOUBLE_EQ(dial.GetValue(), 0.75);
  EXPECT_DOUBLE_EQ(fader.GetValue(), 0.5);

  ::SendMessage(slider, TBM_SETPOS, TRUE, 280);
  ::SendMessage(combo, CB_SETCURSEL, 1, 0);
  dial.SetValue(0.25);
  fader.SetValue(1.0);
  CDataExchange save(&host, TRUE);
  DDX_SliderCtrl(&save, 101, position);
  DDX_SliderCtrl(&save, 101, small);  // through an int, kept to 8 bits
  DDX_CBIndex(&save, 102, index);
  DDX_MCDial(&save, 103, turn);
  DDX_MCSlider(&save, 104, level);
  EXPECT_EQ(position, 280);
  EXPECT_EQ(small, (BYTE)(280 & 0xFF));
  EXPECT_EQ(index, 1);
  EXPECT_DOUBLE_EQ(turn, 0.25);
  EXPECT_DOUBLE_EQ(level, 1.0);
  dial.DestroyWindow();
  fader.DestroyWindow();
  host.DestroyWindow();
}

}  // namespace

namespace {

// A scrolling view scrolled by a drag held past its right edge.
class Clocked : public MCOleDropTarget {
 public:
  DWORD now = 5000;
  DWORD GetTick() override { return now; }
};

TEST(DragScrollView, AScrollingViewScrollsWhileTheDragStaysNearItsEdge) {
  StartUi();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "Drag", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 360, 280, nullptr, 0));
  auto* view = new MCScrollView;
  view->SetViewSize(CSize(5000, 200));
  ASSERT_TRUE(view->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 320, 240), &host, 7));
  view->SetViewSize(CSize(5000, 200));
  PfUiProcessPending();
  const CRect area = view->GetViewRect();
  ASSERT_FALSE(area.IsRectEmpty());
  Clocked target;
  const CPoint past(area.right - 20 + 25, area.CenterPoint().y);  // 25 pixels past the zone
  EXPECT_EQ(target.OnDragScroll(view, 0, past), DROPEFFECT_SCROLL | DROPEFFECT_MOVE);
  PfUiProcessPending();
  EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 0));  // the first delay
  target.now += 150;
  target.OnDragScroll(view, 0, past);
  PfUiProcessPending();
  EXPECT_EQ(view->GetScrollOffset(), CPoint(5 * 5 * 5 + 20, 0));
  target.OnDragScroll(view, 0, past);
  PfUiProcessPending();
  EXPECT_EQ(view->GetScrollOffset(), CPoint(2 * (5 * 5 * 5 + 20), 0));
  // Inside the zone nothing scrolls; a plain window is not scrolled at all.
  EXPECT_EQ(target.OnDragScroll(view, 0, area.CenterPoint()), (DWORD)DROPEFFECT_NONE);
  EXPECT_EQ(target.OnDragScroll(&host, 0, CPoint(-10, 10)), (DWORD)DROPEFFECT_NONE);
  view->DestroyWindow();
  host.DestroyWindow();
}

}  // namespace

}  // namespace frames_test
