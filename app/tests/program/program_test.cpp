// The whole program in one process, headless: start-up with a document named
// on the command line, the main frame with its bars (a screenshot is saved),
// a second start handing its command line over, a peer of another user
// refused, the captions of document frames and the main frame, the workspace
// picture behind two document frames, the transport reaching the engine and
// the recording device, the auto-save on a timer the test drives, the
// frame's commands and status bar, and shut-down in order with no thread left.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppPictures.h"
#include "app/AppResource.h"
#include "app/AppSeams.h"
#include "app/CMainFrame.h"
#include "app/CMusicApp.h"
#include "app/CTipOfTheDay.h"
#include "app/EditResources.h"
#include "app/MCCommandLine.h"
#include "app/MCInstanceLink.h"
#include "app/ToolBars.h"
#include "document_support.h"
#include "grafton/CGrafton.h"
#include "grafton/CScoreBar.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "inspector/InspectorIds.h"
#include "inspector/InspectorResources.h"
#include "inspector/PCsqWave.h"
#include "interface/CMusicWnd.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCTrackBox.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCDocumentSeams.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/SCInterface.h"
#include "interface/pages/MCInspectorPage.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "mixer/CMixerWnd.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/media_timer.h"
#include "platform/profile.h"
#include "platform/storage.h"
#include "platform/ui_qt.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"
#include "sequencer/Sequencer.h"
#include "structure_support.h"
#include "text_support.h"
#include "ui_support.h"

extern char** environ;

namespace {

std::string g_dir;
CMusicApp* g_app = nullptr;
std::vector<std::string> g_boxes;
std::vector<std::string> g_opened;
std::vector<std::string> g_failures;
BOOL g_active = TRUE;
size_t g_threadsBefore = 0;

std::string ThreadNames();

// Palette pages a test registers, so that the palette menu has items.
class MenuTestPage : public CPropertyPage {
  DECLARE_DYNCREATE(MenuTestPage)
 public:
  MenuTestPage() : CPropertyPage(0u) {}
};
IMPLEMENT_DYNCREATE(MenuTestPage, CPropertyPage)

// The threads the suite starts itself: the platform layer names each of
// them "pf-..." and the plug-ins theirs. The pools of Qt and of the
// synthesizer's library are not counted: they grow with the machine's cores
// and the work asked of them and end by themselves.
bool OwnThread(const std::string& name) { return name.rfind("pf-", 0) == 0 || name.rfind("tabulon-", 0) == 0; }

std::string ThreadFile(const char* task, const char* file) {
  std::ifstream in(std::string("/proc/self/task/") + task + "/" + file);
  std::string line;
  std::getline(in, line);
  return line;
}

int CountThreads() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' && OwnThread(ThreadFile(e->d_name, "comm"))) ++n;
    closedir(d);
  }
  return n;
}

// Every thread, with where it waits, for a failure's message.
std::string ThreadNames() {
  std::string names;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      names +=
          std::string(e->d_name) + " " + ThreadFile(e->d_name, "comm") + " (" + ThreadFile(e->d_name, "wchan") + "); ";
    }
    closedir(d);
  }
  return names;
}

std::vector<std::string> g_boxCaptions;
// The answer to questions about saving.
int g_saveAnswer = IDNO;

int Box(HWND, const char* text, const char* caption, UINT type) {
  g_boxes.push_back(text ? text : "");
  g_boxCaptions.push_back(caption ? caption : "");
  // Questions about saving are answered No unless a test says otherwise;
  // everything else with its default.
  if ((type & 0xF) == MB_YESNOCANCEL) return g_saveAnswer;
  if ((type & 0xF) == MB_YESNO) return g_saveAnswer == IDCANCEL ? IDNO : g_saveAnswer;
  return PfDefaultMessageBoxAnswer(type);
}

BOOL ShellOpen(const char* url) {
  g_opened.push_back(url ? url : "");
  return TRUE;
}

void Failure(const char* text) { g_failures.push_back(text ? text : ""); }

BOOL Active() { return g_active; }

void Pump() {
  PfUiProcessPending();
  for (LONG i = 0; g_app && g_app->OnIdle(i); ++i) {
  }
  PfUiProcessPending();
}

// Pumps until the condition holds; false after the timeout.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    usleep(2000);
  }
  return true;
}

using uitest::ArtifactDir;

// Windows hold the screen's pixels: a unit is PixelRatio pixels wide (2 at
// QT_SCALE_FACTOR=2). The pixel of a picture at a point in units.
qreal PixelRatio(HWND hwnd) { return PfWindowWidget(hwnd)->devicePixelRatioF(); }
QRgb PixelAt(const QImage& shot, int x, int y) {
  const qreal k = shot.devicePixelRatio();
  return shot.pixel((int)(x * k), (int)(y * k));
}

// What the screen shows of a top-level window: its backing store, in the
// screen's pixels, not a new rendering. The offscreen platform's screen grab
// keeps only as many pixels as the window has units (the top-left quarter at
// scale 2), so the store is read where it is an image.
QImage OnScreen(HWND hwnd) {
  QCoreApplication::processEvents();
  QWidget* top = PfWindowWidget(hwnd);
  const qreal k = top->devicePixelRatioF();
  QPaintDevice* device = top->backingStore() ? top->backingStore()->paintDevice() : nullptr;
  if (device && device->devType() == QInternal::Image) {
    QImage store = static_cast<QImage*>(device)->copy();
    if (store.size() == top->size() * k) {
      store.setDevicePixelRatio(k);
      return store;
    }
  }
  QImage shot = top->screen()->grabWindow(top->winId()).toImage();
  shot.setDevicePixelRatio(k);
  return shot;
}

// A native document: two staves of measures with sounding quarter notes.
// A two-staff document of quarter notes, saved in the native format;
// edit, when given, changes the music before the save.
void WriteDocument(const std::string& path, int measures, const std::function<void(ECConductor*)>& edit = nullptr) {
  auto* doc = new MCOpusDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  doctest::Fill(*doc, 2, measures, 0);
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  for (int s = 1; s <= 2; ++s) {
    auto* staff = static_cast<ECStaff*>(conductor->GetTrack(1, s, 1));
    staff->SetStaffEmpty(0);
    for (int m = 1; m <= measures; ++m) {
      ECMeasure* measure = conductor->GetMeasure(s, m);
      ASSERT_NE(measure, nullptr);
      for (int n = 0; n < 4; ++n) {
        MCTime at((m - 1) * 4.0f + n);
        auto* note = new ECNote(at, MCTime(0.5f));
        note->SetTime(&at);
        note->SetVoiceTrack(0, (unsigned)s);
        measure->AddChild(note, 1);
        if (auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1))) {
          const DWORD key = (DWORD)(60 + n);
          FCMidi on(0x90u | (key << 8) | (100u << 16));
          FCMidi off(0x80u | (key << 8));
          data->SetNoteOnData(on);
          data->SetNoteOffData(off);
        }
      }
    }
  }
  if (edit) edit(conductor);
  doc->GetHeader()->SetFormat(0);
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  doc->OnCloseDocument();
}

std::vector<MCOpusDoc*> Documents() {
  std::vector<MCOpusDoc*> docs;
  for (POSITION pos = g_app->GetFirstDocTemplatePosition(); pos;) {
    CDocTemplate* t = g_app->GetNextDocTemplate(pos);
    for (POSITION dp = t->GetFirstDocPosition(); dp;) docs.push_back(dynamic_cast<MCOpusDoc*>(t->GetNextDoc(dp)));
  }
  return docs;
}

MCOpusDoc* FindDocument(const std::string& path) {
  for (MCOpusDoc* doc : Documents())
    if (doc && std::string((const char*)doc->GetPathName()) == path) return doc;
  return nullptr;
}

// Starts the program file as a second copy in the folder; its exit code
// (and what it wrote to standard error, when asked).
int SecondStart(const std::string& folder, const std::vector<std::string>& args, std::string* errors = nullptr,
                std::string* output = nullptr) {
  std::string program = QCoreApplication::applicationDirPath().toStdString() + "/corvale";
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const std::string errorFile = g_dir + "/second-start.err";
  if (errors) posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string outputFile = g_dir + "/second-start.out";
  if (output) posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // The running copy (this process) must go on handling its messages.
  pid_t done = 0;
  const bool ended = PumpUntil([&] {
    done = waitpid(pid, &status, WNOHANG);
    return done == pid;
  });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }
  if (errors) {
    std::ifstream in(errorFile);
    errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (output) {
    std::ifstream in(outputFile);
    output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

CMainFrame* Frame() { return g_app ? dynamic_cast<CMainFrame*>(g_app->m_pMainWnd) : nullptr; }

CMDIChildWnd* FrameOf(MCOpusDoc* doc);

// The program as it starts, with a second start handing a line over while
// the first copy is still starting (before its main frame exists).
std::string g_earlyLine;
int g_earlyAnswer = -9;
bool g_earlyHadFrame = true;
// Whether any MIDI output was open when the main frame first showed.
int g_devicesOpenAtShow = -1;
bool AnyOutputOpen() {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return false;
  for (int i = 0; i < portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); ++i)
    if (portlane->GetDeviceState(MD_KIND_MIDI, MD_DIR_OUTPUT, i) & CMDDevice::StateOpen) return true;
  return false;
}
class ShowWatch : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show && g_devicesOpenAtShow < 0) g_devicesOpenAtShow = AnyOutputOpen() ? 1 : 0;
    return false;
  }
};
class StartingApp : public CMusicApp {
 public:
  BOOL InitComponents() override {
    static ShowWatch watch;
    if (m_pMainWnd)
      if (QWidget* w = PfClientWidget(m_pMainWnd->m_hWnd)) w->window()->installEventFilter(&watch);
    return CMusicApp::InitComponents();
  }
  BOOL RegisterMainWndClass() override {
    if (!g_earlyLine.empty()) {
      g_earlyHadFrame = m_pMainWnd != nullptr;
      g_earlyAnswer = MCInstanceLink::HandOver(GetAppTitle(), g_earlyLine);
    }
    return CMusicApp::RegisterMainWndClass();
  }
};

class Program : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/corvale-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    g_dir = pattern;
    mkdir((g_dir + "/runtime").c_str(), 0700);
    mkdir((g_dir + "/program").c_str(), 0700);
    mkdir((g_dir + "/songs").c_str(), 0700);
    mkdir((g_dir + "/elsewhere").c_str(), 0700);
    setenv("PF_PROFILE_DIR", (g_dir + "/profile").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_dir + "/runtime").c_str(), 1);
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    // The wave input records from this file, which the recording test writes.
    setenv("PF_MEDIA_WAVE_IN_FILE", (g_dir + "/wave-in.wav").c_str(), 1);
    // Headless, keeping the options of an offscreen platform already chosen
    // (a screen's size and pixel ratio from a configuration file).
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (!platform || strncmp(platform, "offscreen", 9) != 0) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char arg0[] = "corvale_tests";
    static char* argv0[] = {arg0, nullptr};
    if (!qApp) new QApplication(argc, argv0);
    PfUiInitialize();
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
    PfSetMessageBoxHook(&Box);
    PfSetShellOpenHook(&ShellOpen);
    CMusicApp::SetFailureReporter(&Failure);
    CMainFrame::SetActiveQuery(&Active);
    MCSetProgramFolder((g_dir + "/program").c_str());
    // The tips and the help file the build writes beside the program.
    const std::string built = QCoreApplication::applicationDirPath().toStdString();
    for (const char* name : {"Music.tip", CMainFrame::kHelpFile}) {
      std::ifstream from(built + "/" + name, std::ios::binary);
      ASSERT_TRUE(from) << built << "/" << name;
      std::ofstream(g_dir + "/program/" + name, std::ios::binary) << from.rdbuf();
    }
    PfMediaTestReset();
    PfProfileTestReset();
    // The program's own profile, as it selects it at start-up.
    PfProfileSetRegistryKey("Talvoro");
    PfProfileSetAppName(CMusicApp::GetAppTitle());
    // Every staff plays on the recording output.
    SaveIntPreference("Sequencer\\Midi\\Play", "Default Device", 1);
    SaveIntPreference("Sequencer\\Midi\\Play", "Play Default Device", 1);
    PfProfileFlush();
    InitSequencer();
    WriteDocument(g_dir + "/songs/My Song.qzm", 4);
    WriteDocument(g_dir + "/elsewhere/Other Song.qzm", 2);
    // The process-wide services that outlive any one user (the media timer's
    // thread, the synthesizer's worker pool) are started once before the
    // count, by opening and closing the devices.
    if (CPortlane* portlane = CPortlane::InitPortlane()) {
      portlane->Initialize(0xFFFF);
      portlane->OpenDevices();
      portlane->StartDevices();
      // A note on the synthesizer (output 2), until it has sounded.
      portlane->SendMidiMsg(2, 0x7F3C90, 0);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (PfMediaSynthPeak() <= 0.0f && std::chrono::steady_clock::now() < end) usleep(1000);
      portlane->SendMidiMsg(2, 0x003C80, 0);
      portlane->CloseDevices();
      CPortlane::ExitPortlane();
    }
    const UINT timer = timeSetEvent(
        1000, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}, 0, 0);
    timeKillEvent(timer);
    g_threadsBefore = (size_t)CountThreads();
  }
  // Every test after the first runs in the program the first one started.
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (!g_app && name != "StartsWithTheDocumentNamedOnTheCommandLineAndShowsItsBars") GTEST_SKIP() << "not started";
  }
  static void TearDownTestSuite() {
    delete g_app;
    g_app = nullptr;
    PfSetMessageBoxHook(nullptr);
    std::string command = "rm -rf '" + g_dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
};

// ---------------------------------------------------------------------------

TEST(CommandLine, SplitsAsAShellDoes) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    bool ok;
  };
  const Case cases[] = {
      {"", {}, true},
      {"  a   b ", {"a", "b"}, true},
      {"'/home/me/My Song.qzm'", {"/home/me/My Song.qzm"}, true},
      {"\"/home/me/My Song.qzm\" -p", {"/home/me/My Song.qzm", "-p"}, true},
      {"My\\ Song.qzm", {"My Song.qzm"}, true},
      {"'it'\\''s'", {"it's"}, true},
      {"\"a \\\"b\\\" c\"", {"a \"b\" c"}, true},
      {"x'y z'w", {"xy zw"}, true},
      {"'unclosed", {"unclosed"}, false},
      {"\"unclosed too", {"unclosed too"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    EXPECT_EQ(MCSplitCommandLine(c.text, words), c.ok) << c.text;
    EXPECT_EQ(words, c.words) << c.text;
  }
  // Quoting and splitting give the same words back.
  for (const char* word : {"plain", "with space", "it's", "a\"b", "back\\slash", "$HOME", ""}) {
    std::vector<std::string> words;
    ASSERT_TRUE(MCSplitCommandLine(MCQuoteWord(word).c_str(), words));
    EXPECT_EQ(words, std::vector<std::string>{word});
  }
  // Relative names become absolute; flags stay flags, and an absolute path is
  // a file name although it begins with "/".
  char a0[] = "corvale", a1[] = "-p", a2[] = "My Song.qzm", a3[] = "/tmp/x.qzm", a4[] = "/P";
  char* argv[] = {a0, a1, a2, a3, a4};
  EXPECT_EQ(MCCommandLineFromArgs(5, argv, "/home/me"), "-p '/home/me/My Song.qzm' /tmp/x.qzm /P");
  // After "-pt" the second and third names are a printer and a driver: only
  // the file and the port are made absolute.
  char b1[] = "song.mid", b2[] = "-pt", b3[] = "PDF", b4[] = "Driver", b5[] = "out.pdf";
  char* printTo[] = {a0, b1, b2, b3, b4, b5};
  EXPECT_EQ(MCCommandLineFromArgs(6, printTo, "/home/me"), "/home/me/song.mid -pt PDF Driver /home/me/out.pdf");
  std::string flag;
  EXPECT_TRUE(MCIsCommandLineFlag("/P", &flag));
  EXPECT_EQ(flag, "P");
  EXPECT_FALSE(MCIsCommandLineFlag("/tmp/x.qzm", nullptr));
  EXPECT_TRUE(MCIsCommandLineFlag("-pt", &flag));
  EXPECT_EQ(flag, "pt");
}

TEST(CommandLine, AHandedOverLineMayOnlyOpenOrPrintAFileByItsAbsolutePath) {
  struct Case {
    const char* text;
    MCHandOverRequest request;
    const char* file;
    const char* why;  // found in the reason of a refusal
  };
  const Case cases[] = {
      {"", MCHandOverRequest::Show, "", ""},
      {"'/home/me/My Song.qzm'", MCHandOverRequest::Open, "/home/me/My Song.qzm", ""},
      {"/a.qzm /b.qzm", MCHandOverRequest::Open, "/a.qzm", ""},
      {"-p /a.qzm", MCHandOverRequest::Print, "/a.qzm", ""},
      {"/a.qzm /P", MCHandOverRequest::Print, "/a.qzm", ""},
      {"-pt /a.qzm printer driver port", MCHandOverRequest::Refused, "", "\"-pt\""},
      {"/pt /a.qzm", MCHandOverRequest::Refused, "", "\"/pt\""},
      {"-dde", MCHandOverRequest::Refused, "", "\"-dde\""},
      {"-unknown /a.qzm", MCHandOverRequest::Refused, "", "\"-unknown\""},
      {"relative.qzm", MCHandOverRequest::Refused, "", "not an absolute path"},
      {"-p ../up.qzm", MCHandOverRequest::Refused, "", "not an absolute path"},
      {"-p", MCHandOverRequest::Refused, "", "no file"},
      {"''", MCHandOverRequest::Refused, "", "no file"},
      {"'/a b.qzm", MCHandOverRequest::Refused, "", "quote"},
      {"\"/a b.qzm", MCHandOverRequest::Refused, "", "quote"},
  };
  for (const Case& c : cases) {
    std::string file = "left over", why;
    EXPECT_EQ(MCCheckHandedOverLine(c.text, &file, &why), c.request) << c.text;
    EXPECT_EQ(file, c.file) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

TEST_F(Program, StartsWithTheDocumentNamedOnTheCommandLineAndShowsItsBars) {
  static std::string path = g_dir + "/songs/My Song.qzm";
  static char arg0[] = "corvale";
  static char* argv[] = {arg0, path.data(), nullptr};
  const std::string other = g_dir + "/elsewhere/Other Song.qzm";
  g_earlyLine = MCQuoteWord(other);
  g_app = new StartingApp;
  g_app->argc = 2;
  g_app->argv = argv;
  // A fresh profile: the frame offers the device wizard on its first
  // activation; the user cancels it.
  std::string wizardTitle;
  int wizardRuns = 0;
  QTimer wizardUser;
  QObject::connect(&wizardUser, &QTimer::timeout, [&] {
    HWND wizard = ::FindWindow(nullptr, "Device Wizard");
    if (!wizard || !::IsWindowVisible(wizard)) return;
    wizardUser.stop();
    ++wizardRuns;
    char title[64] = {};
    ::GetDlgItemText(wizard, 8806, title, sizeof title);
    wizardTitle = title;
    PfSaveWindowPng(wizard, (ArtifactDir() + "/corvale_first_run_wizard.png").c_str());
    ::SendMessage(::GetDlgItem(wizard, IDCANCEL), BM_CLICK, 0, 0);
  });
  wizardUser.start(5);
  // Then the tip of the day ("ShowStartUp" is set in a fresh profile): the
  // first tip of the program's tips file, Next Tip the second; the user turns
  // it off for later starts and closes it.
  std::vector<std::string> tipsShown;
  int tipRuns = 0;
  QTimer tipUser;
  QObject::connect(&tipUser, &QTimer::timeout, [&] {
    HWND tip = ::FindWindow(nullptr, "Tip of the Day");
    if (!tip || !::IsWindowVisible(tip)) return;
    tipUser.stop();
    ++tipRuns;
    char text[2048] = {};
    ::GetDlgItemText(tip, IDC_TIP_TEXT, text, sizeof text);
    tipsShown.push_back(text);
    ::RedrawWindow(tip, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PfSaveWindowPng(tip, (ArtifactDir() + "/corvale_tip_of_the_day.png").c_str());
    ::SendMessage(::GetDlgItem(tip, IDC_TIP_NEXT), BM_CLICK, 0, 0);
    ::GetDlgItemText(tip, IDC_TIP_TEXT, text, sizeof text);
    tipsShown.push_back(text);
    ::SendMessage(::GetDlgItem(tip, IDC_TIP_STARTUP), BM_CLICK, 0, 0);
    ::SendMessage(::GetDlgItem(tip, IDOK), BM_CLICK, 0, 0);
  });
  tipUser.start(5);
  ASSERT_TRUE(g_app->InitInstance()) << (const char*)g_app->GetInitFailure();
  wizardUser.stop();
  tipUser.stop();
  EXPECT_EQ(wizardRuns, 1);
  EXPECT_EQ(wizardTitle, "Welcome!");
  EXPECT_EQ(tipRuns, 1);
  const std::vector<std::string> tips = CTipOfTheDay::ReadTips((g_dir + "/program/Music.tip").c_str());
  ASSERT_GE(tips.size(), 2u);
  EXPECT_EQ(tipsShown, (std::vector<std::string>{tips[0], tips[1]}));
  EXPECT_EQ(LoadIntPreference("Settings\\Tips", "ShowStartUp", 1), 0);
  EXPECT_EQ(LoadIntPreference("Settings\\Tips", "TipNumber", 1), 3);
  g_earlyLine.clear();
  Pump();
  CMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  // A second start while this copy was starting was taken, and carried out
  // once the frame existed; the document is closed again for what follows.
  EXPECT_FALSE(g_earlyHadFrame);
  EXPECT_EQ(g_earlyAnswer, 1);
  EXPECT_TRUE(PumpUntil([&] { return FindDocument(other) != nullptr; }, 5000));
  if (MCOpusDoc* early = FindDocument(other)) early->OnCloseDocument();
  Pump();
  frame->MDIActivate(FrameOf(FindDocument(path)));
  Pump();
  EXPECT_TRUE(frame->IsWindowVisible());
  // The frame showed first and the devices opened after it (the longest
  // step of a start), before the document was opened.
  EXPECT_EQ(g_devicesOpenAtShow, 0);
  EXPECT_TRUE(AnyOutputOpen());
  EXPECT_EQ(LoadIntPreference("Settings", "Running", 0), 1);
  // The wizard was offered (and cancelled): the first run is over.
  EXPECT_EQ(LoadIntPreference("Settings", "FirstRun", 1), 0);
  // The document reads and writes MIDI files and has its save dialog.
  EXPECT_NE(MCGetMidiFileIO(), nullptr);
  EXPECT_NE(MCGetDocumentDialogs(), nullptr);
  // A first start (nothing saved): maximised, the normal rectangle 30 pixels
  // inside the work area.
  EXPECT_TRUE(frame->IsZoomed());
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ASSERT_TRUE(::GetWindowPlacement(frame->m_hWnd, &placement));
  RECT work{};
  ASSERT_TRUE(::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(work.left + 30, work.top + 30, work.right - 30, work.bottom - 30));

  // The path with spaces opened as one file.
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_NE(FindDocument(path), nullptr);
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), FindDocument(path));
  // No automatic document besides it (and no template to make one from).
  PumpUntil([&] { return frame->GetAutoNewTimer() == 0; }, 5000);
  EXPECT_EQ(Documents().size(), 1u);

  // Four bars in one row at the top, the status bar at the bottom.
  CRect frameClient;
  frame->GetClientRect(&frameClient);
  int right = -1, top = -1;
  for (int i = 0; i < 4; ++i) {
    CControlBar* bar = frame->GetBar(i);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    CRect r;
    bar->GetWindowRect(&r);
    frame->ScreenToClient(&r);
    if (top < 0) top = r.top;
    EXPECT_EQ(r.top, top) << "bar " << i;
    EXPECT_GT(r.left, right - 1) << "bar " << i << " right of the one before";
    right = r.right;
  }
  CRect status;
  frame->GetStatusBar().GetWindowRect(&status);
  frame->ScreenToClient(&status);
  EXPECT_EQ(status.bottom, frameClient.bottom);
  EXPECT_EQ(frame->GetStatusBar().GetModeText(), CString("Select Mode"));

  // The workspace shows its background picture.
  frame->GetWorkspace().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_NE(frame->GetWorkspace().GetPicture(), nullptr);

  // The screenshot: the bars' buttons and the status bar's panes are drawn.
  const std::string png = ArtifactDir() + "/corvale_main_frame.png";
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, png.c_str()));
  QImage shot = PfGrabWindow(frame->m_hWnd);
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  CRect units;
  frame->GetWindowRect(&units);
  for (int x = 0; x < units.Width(); x += 3) colours.insert(PixelAt(shot, x, std::min(units.Height() - 1, 8)));
  EXPECT_GT(colours.size(), 2u) << "the bar row is not blank";
}

// The music font shipped beside the program resolves by its face name once
// the program has started, and draws its glyphs: the treble clef (code 38)
// reaches far above and below a letter's height.
TEST_F(Program, TheMusicFontsShippedBesideTheProgramAreRegisteredAtStartUp) {
  ASSERT_NE(Frame(), nullptr);
  const int em = 80;
  QImage image(200, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  HDC hdc = PfCreateSurfaceDC(&image);
  ASSERT_NE(hdc, nullptr);
  LOGFONT lf{};
  lf.lfHeight = -em;
  lf.lfCharSet = SYMBOL_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  strcpy(lf.lfFaceName, "Talvoro Classic");
  HFONT font = ::CreateFontIndirect(&lf);
  HGDIOBJ old = ::SelectObject(hdc, font);
  char face[LF_FACESIZE] = {};
  ::GetTextFace(hdc, sizeof face, face);
  EXPECT_STREQ(face, "Talvoro Classic");
  ::SetTextAlign(hdc, TA_BASELINE | TA_LEFT);
  ::SetBkMode(hdc, TRANSPARENT);
  ::SetTextColor(hdc, RGB(0, 0, 0));
  const char clef[] = {38, 0};
  ::TextOut(hdc, 60, 250, clef, 1);
  ::SelectObject(hdc, old);
  ::DeleteObject(font);
  PfFlushDC(hdc);
  ::DeleteDC(hdc);
  int top = image.height(), bottom = -1, ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        ++ink;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  image.save(QString::fromStdString(ArtifactDir() + "/corvale_music_glyph.png"));
  EXPECT_GT(ink, 200);
  EXPECT_GT(bottom - top, em * 5 / 4) << "a clef, not a letter of a face standing in";
  EXPECT_GT(bottom, 250 + em / 8) << "reaching below the baseline";
}

TEST_F(Program, ASecondStartHandsItsCommandLineToTheRunningCopy) {
  ASSERT_NE(Frame(), nullptr);
  // A relative name in another folder: the running copy opens the same file.
  EXPECT_EQ(SecondStart(g_dir + "/elsewhere", {"Other Song.qzm"}), 0);
  ASSERT_TRUE(PumpUntil([] { return FindDocument(g_dir + "/elsewhere/Other Song.qzm") != nullptr; }));
  EXPECT_EQ(Documents().size(), 2u);

  // A second start without arguments only brings the running copy forward,
  // restored when it was minimised.
  Frame()->ShowWindow(SW_MINIMIZE);
  Pump();
  ASSERT_TRUE(Frame()->IsIconic());
  EXPECT_EQ(SecondStart(g_dir, {}), 0);
  EXPECT_TRUE(PumpUntil([] { return !Frame()->IsIconic(); }));
  EXPECT_EQ(Documents().size(), 2u);
  Frame()->ShowWindow(SW_MAXIMIZE);
  Pump();

  // Printing to a printer or port is not something a second start may ask:
  // the running copy refuses it at once, and the second start says so and
  // ends with an exit code that is not 0.
  std::string errors;
  EXPECT_EQ(SecondStart(g_dir, {"-pt", "My Song.qzm", "printer", "driver", "port"}, &errors),
            (int)CMusicApp::kExitHandOverRefused);
  EXPECT_NE(errors.find("refused"), std::string::npos) << errors;
  EXPECT_NE(errors.find("-pt"), std::string::npos) << errors;
  Pump();
  EXPECT_EQ(Documents().size(), 2u);
  EXPECT_FALSE(g_app->ProcessHandedOverCommandLine("-pt /tmp/x.qzm printer driver port"));
  EXPECT_FALSE(g_app->ProcessHandedOverCommandLine("-dde"));
  EXPECT_FALSE(g_app->ProcessHandedOverCommandLine("relative.qzm"));
  EXPECT_FALSE(g_app->ProcessHandedOverCommandLine("'unclosed"));
  EXPECT_TRUE(g_app->ProcessHandedOverCommandLine(""));

  // Every line the running copy would refuse is answered as refused before
  // anything is posted to it.
  const std::string song = MCQuoteWord(g_dir + "/songs/My Song.qzm");
  for (const std::string& line : {"-pt " + song + " printer driver port", "-x " + song, std::string("-dde"),
                                  std::string("relative.qzm"), "'" + g_dir + "/songs/My Song.qzm", std::string("-p")}) {
    EXPECT_EQ(MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), line), -1) << line;
  }
  Pump();
  EXPECT_EQ(Documents().size(), 2u);
}

// What a new user meets: boxes titled with the program's name, an Edit menu
// without a placeholder for verbs, and the usage when asking for it while
// the program runs.
TEST_F(Program, BoxesAreTitledTheEditMenuHasNoPlaceholderAndHelpPrintsTheUsage) {
  const std::string title = (const char*)CMusicApp::GetAppTitle();
  g_boxCaptions.clear();
  AfxMessageBox("A framework box.");
  Frame()->MessageBox("A window's box.");
  EXPECT_EQ(g_boxCaptions, (std::vector<std::string>{title, title}));

  HMENU bar = ::GetMenu(Frame()->m_hWnd);
  const int editIndex = MCGetMenuIndex(bar, "&Edit");
  ASSERT_GE(editIndex, 0);
  HMENU edit = ::GetSubMenu(bar, editIndex);
  for (int i = 0; i < ::GetMenuItemCount(edit); ++i) {
    char text[256] = "";
    ::GetMenuString(edit, (UINT)i, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text).find("<<"), std::string::npos) << text;
    EXPECT_NE(::GetMenuItemID(edit, i), (UINT)ID_OLE_VERB_FIRST);
  }

  const size_t documents = Documents().size();
  g_boxes.clear();
  std::string errors, output;
  EXPECT_EQ(SecondStart(g_dir, {"--help"}, &errors, &output), 0) << errors;
  EXPECT_NE(output.find("Usage: corvale"), std::string::npos) << output;
  EXPECT_NE(output.find("-p FILE"), std::string::npos) << output;
  EXPECT_EQ(errors.find("refused"), std::string::npos) << errors;
  Pump();
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(Documents().size(), documents);
}

// The workspace a growing main frame uncovers shows the same picture as
// the rest of it.
TEST_F(Program, TheWorkspaceUncoveredByAGrowingFrameShowsItsPicture) {
  CMainFrame* frame = Frame();
  // The documents' frames, restored and small in the workspace's corner so
  // that what the frame uncovers is workspace; put back, and the main frame
  // maximised again, however the test ends, as the other tests expect it.
  struct PutBack {
    CMainFrame* frame;
    CMDIChildWnd* active = nullptr;
    BOOL maximized = FALSE;
    std::vector<std::pair<HWND, CRect>> placed;
    ~PutBack() {
      for (const auto& [child, rect] : placed)
        ::MoveWindow(child, rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
      frame->ShowWindow(SW_MAXIMIZE);
      if (active && maximized) frame->MDIMaximize(active);
      Pump();
    }
  } putBack{frame, nullptr, FALSE, {}};
  putBack.active = frame->MDIGetActive(&putBack.maximized);
  if (putBack.active && putBack.maximized)
    ::SendMessage(frame->m_hWndMDIClient, WM_MDIRESTORE, (WPARAM)putBack.active->m_hWnd, 0);
  for (HWND child = ::GetWindow(frame->m_hWndMDIClient, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!(::GetWindowLong(child, GWL_EXSTYLE) & WS_EX_MDICHILD)) continue;
    CRect rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, frame->m_hWndMDIClient, (POINT*)&rect, 2);
    putBack.placed.emplace_back(child, rect);
    ::MoveWindow(child, 0, 0, 200, 150, TRUE);
  }
  frame->ShowWindow(SW_RESTORE);
  Pump();
  frame->SetWindowPos(nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  CRect small;
  frame->GetWindowRect(&small);
  frame->SetWindowPos(nullptr, 0, 0, 1000, 760, SWP_NOZORDER | SWP_NOACTIVATE);
  // Qt draws the grown frame before the workspace's WM_PAINT comes, as it
  // does when a window manager resizes it.
  PfWindowWidget(frame->m_hWnd)->repaint();
  Pump();
  CRect area;
  ::GetClientRect(frame->m_hWndMDIClient, &area);
  CRect outer;
  ::GetWindowRect(frame->m_hWndMDIClient, &outer);
  CPoint origin(0, 0);
  ::ClientToScreen(frame->m_hWndMDIClient, &origin);
  // What the screen shows (the window's backing store), not a new rendering.
  QImage shot = OnScreen(frame->m_hWnd);
  shot.save(QString::fromStdString(ArtifactDir() + "/corvale_grown_workspace.png"));
  CRect fw;
  frame->GetWindowRect(&fw);
  ASSERT_GT(fw.Width(), small.Width()) << "the screen leaves the frame room to grow";
  ASSERT_GT(fw.Height(), small.Height());
  ASSERT_EQ(shot.size(), QSize(fw.Width(), fw.Height()) * PixelRatio(frame->m_hWnd))
      << "the whole window, in the screen's pixels";
  const QRgb grown = PixelAt(shot, origin.x - fw.left + area.Width() - 5, origin.y - fw.top + area.Height() - 5);
  EXPECT_NE(grown, qRgb(255, 255, 255)) << "the uncovered workspace is white";
}

// Hovering over each button of each bar shows its tip, with the text of its
// command, as the running program does it: the mouse moves over the button
// and the tip control's own timer brings the tip up. The time bar has no
// button (its display has no tip). Once a tip control has shown a tip after
// its own delay, its timer waits a shorter while for the others.
TEST_F(Program, HoveringOverEachBarButtonShowsItsTip) {
  struct Quickened {
    std::vector<HWND> tips;
    void Add(HWND tip) {
      if (std::find(tips.begin(), tips.end(), tip) != tips.end()) return;
      tips.push_back(tip);
      ::SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(10, 0));
    }
    // The default delay again.
    ~Quickened() {
      for (HWND tip : tips)
        if (::IsWindow(tip)) ::SendMessage(tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(-1, 0));
    }
  } quickened;
  struct BarCase {
    int bar;
    const char* name;
    size_t buttons;  // shown buttons with a tip
  };
  const BarCase bars[] = {{CMainFrame::kFileBar, "file", 4},
                          {CMainFrame::kEditBar, "edit", 6},
                          {CMainFrame::kTransportBar, "transport", 8},
                          {CMainFrame::kTimeBar, "time", 0}};
  QWidget* view = PfClientWidget(Frame()->m_hWndMDIClient);
  auto moveTo = [](QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
  };
  for (const BarCase& c : bars) {
    SCOPED_TRACE(c.name);
    CControlBar* bar = Frame()->GetBar(c.bar);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsWindowVisible());
    size_t tipped = 0;
    for (HWND child = ::GetWindow(bar->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(child)) continue;
      CString want;
      if (!MCToolTipText((UINT)::GetDlgCtrlID(child), want)) {
        EXPECT_EQ(c.bar, CMainFrame::kTimeBar) << "a button without a tip: " << ::GetDlgCtrlID(child);
        continue;
      }
      ++tipped;
      // From outside every bar, so that each button brings up a tip of its own.
      moveTo(view, QPoint(50, 50));
      HWND tip = ::FindWindow(TOOLTIPS_CLASS, nullptr);
      if (tip) {
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(tip); }));
      }
      QWidget* widget = PfClientWidget(child);
      for (QPoint at : {QPoint(4, 4), QPoint(6, 5)}) moveTo(widget, at);
      ASSERT_TRUE(PumpUntil([&] {
        tip = ::FindWindow(TOOLTIPS_CLASS, nullptr);
        return tip && ::IsWindowVisible(tip);
      })) << "no tip after hovering over "
          << ::GetDlgCtrlID(child);
      quickened.Add(tip);
      char text[128] = "";
      ::GetWindowText(tip, text, sizeof text);
      EXPECT_EQ(std::string(text), std::string((const char*)want)) << ::GetDlgCtrlID(child);
      const std::string tipShot =
          ArtifactDir() + "/corvale_" + c.name + "_tip_" + std::to_string(::GetDlgCtrlID(child)) + ".png";
      PfSaveWindowPng(tip, tipShot.c_str());
      if (tipped == 1) {
        // The bar's first tip where it shows, over the frame's top.
        QImage shot = OnScreen(Frame()->m_hWnd);
        const qreal k = shot.devicePixelRatio();
        shot.setDevicePixelRatio(1.0);
        CRect frameRect, tipRect;
        Frame()->GetWindowRect(&frameRect);
        ::GetWindowRect(tip, &tipRect);
        QImage tipImage(QString::fromStdString(tipShot));
        {
          QPainter paint(&shot);
          paint.drawImage(QPoint((int)((tipRect.left - frameRect.left) * k), (int)((tipRect.top - frameRect.top) * k)),
                          tipImage);
        }
        shot.copy(0, 0, shot.width(), (int)(120 * k))
            .save(QString::fromStdString(ArtifactDir() + "/corvale_" + c.name + "_bar_tip.png"));
      }
    }
    EXPECT_EQ(tipped, c.buttons);
  }
  // Leaving the bars takes the tip away.
  moveTo(view, QPoint(50, 50));
  HWND tip = ::FindWindow(TOOLTIPS_CLASS, nullptr);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(tip); }));
}

// The listener, like every thread of the suite, runs with a stack of its own
// for signal handlers, so that a fault on it is still reported. The peer
// check runs on the listener's thread.
std::atomic<int> g_listenerSignalStack{-1};
TEST_F(Program, TheListenerRunsWithASignalStack) {
  ASSERT_TRUE(g_app->GetInstanceLink().IsListening());
  MCInstanceLink::PeerCheck previous = MCInstanceLink::SetPeerCheck([](int) {
    stack_t current{};
    const bool has = sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
    g_listenerSignalStack = has ? 1 : 0;
    return false;
  });
  EXPECT_EQ(MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), MCQuoteWord(g_dir + "/songs/My Song.qzm")), -1);
  MCInstanceLink::SetPeerCheck(previous);
  EXPECT_EQ(g_listenerSignalStack, 1);
}

TEST_F(Program, APeerOfAnotherUserIsRefused) {
  ASSERT_TRUE(g_app->GetInstanceLink().IsListening());
  // The socket is the user's own.
  struct stat st;
  ASSERT_EQ(stat(MCInstanceLink::SocketPath(CMusicApp::GetAppTitle()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u);

  const int refusedBefore = g_app->GetInstanceLink().GetRefusedCount();
  MCInstanceLink::PeerCheck previous = MCInstanceLink::SetPeerCheck([](int) { return false; });
  const std::string line = MCQuoteWord(g_dir + "/songs/My Song.qzm");
  EXPECT_EQ(MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), line), -1);
  MCInstanceLink::SetPeerCheck(previous);
  EXPECT_EQ(g_app->GetInstanceLink().GetRefusedCount(), refusedBefore + 1);
  Pump();
  EXPECT_EQ(Documents().size(), 2u);
  // A line too long to be taken whole is refused, not cut.
  EXPECT_EQ(MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), std::string(MCInstanceLink::kMaxCommandLine + 1, 'x')),
            -1);
  // A peer that connects and sends nothing is answered without holding the listener.
  {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = MCInstanceLink::SocketPath(CMusicApp::GetAppTitle());
    memcpy(addr.sun_path, path.c_str(), path.size());
    int idle = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(idle, (sockaddr*)&addr, sizeof addr), 0);
    EXPECT_EQ(MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), ""), 1) << "served after the idle peer";
    close(idle);
  }
  // The real check: this process's own peers are of the same user.
  EXPECT_EQ(MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), ""), 1);
  Pump();
}

CMDIChildWnd* FrameOf(MCOpusDoc* doc) {
  POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr;
  CView* view = pos ? doc->GetNextView(pos) : nullptr;
  return view ? dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()) : nullptr;
}

// The title of the view documents open in: the first registered view's (the
// piano roll's when its plug-in is beside the program, else the plain view's).
std::string ViewTitle() {
  CString title;
  MCPluginList& views = CPluginView::GetPlugins();
  if (!views.IsEmpty()) static_cast<CPluginView*>(views.GetHead())->LoadTitleString(title);
  return (const char*)title;
}

bool ViewRegistered(const char* title) {
  MCPluginList& views = CPluginView::GetPlugins();
  for (POSITION pos = views.GetHeadPosition(); pos;) {
    CString text;
    static_cast<CPluginView*>(views.GetNext(pos))->LoadTitleString(text);
    if (text == CString(title)) return true;
  }
  return false;
}

// Writes a two-measure document (changed by the edit, if any), opens it as
// a second start does (HandOverFile) and makes it the active one; null when
// it did not open.
// An edit for OpenActive: every second note of staff 1 in the voice.
std::function<void(ECConductor*)> EveryOtherNoteOfStaff1InVoice(int voice) {
  return [voice](ECConductor* conductor) {
    ACFindEvents found;
    found.AddEvtType(37);
    found.Apply(conductor->GetTrack(1, 1, 0));
    int n = 0;
    for (POSITION pos = found.GetEvents().GetHeadPosition(); pos; ++n) {
      ECBase* note = found.GetEvents().GetNext(pos);
      if (n % 2) note->SetVoice(voice);
    }
  };
}

// A file opened as a second start of the program opens it, by the line that
// start would hand over to this running copy through its listener, without a
// new process each time (the tests of the second start start one).
bool HandOverFile(const std::string& file) {
  std::string program = "corvale", name = file;
  char* argv[] = {program.data(), name.data(), nullptr};
  return MCInstanceLink::HandOver(CMusicApp::GetAppTitle(), MCCommandLineFromArgs(2, argv, g_dir)) == 1;
}

MCOpusDoc* OpenActive(const std::string& path, const std::function<void(ECConductor*)>& edit = nullptr) {
  WriteDocument(path, 2, edit);
  if (!HandOverFile(path)) return nullptr;
  if (!PumpUntil([&] { return FindDocument(path) != nullptr; })) return nullptr;
  MCOpusDoc* doc = FindDocument(path);
  Frame()->MDIActivate(FrameOf(doc));
  MCOpusDoc::SetActiveDoc(doc);
  return doc;
}

// A notation fixture of the given kind written as a MIDI file by the
// fixtures' script and opened as a second start does; null when that cannot be.
MCOpusDoc* OpenFixture(const std::string& kind, const std::string& midi) {
  const std::string fixtures = std::string(SUITE_SOURCE_DIR) + "/grafton/autonote/tests/notation_fixtures.py";
  if (system(("/usr/bin/python3 '" + fixtures + "' " + kind + " '" + midi + "'").c_str()) != 0) return nullptr;
  if (!HandOverFile(midi)) return nullptr;
  if (!PumpUntil([&] { return FindDocument(midi) != nullptr; })) return nullptr;
  return FindDocument(midi);
}

// The fixture name (quoted for the shell) of a line of quarters in C major, the straight file's
// first bar over and over: bars of it fill more than one system.
std::string QuarterBars(int bars) {
  std::string name = "'line C";
  for (int i = 0; i < bars; ++i) name += " C4 D4 E4 F4";
  return name + "'";
}

// The document's score view; null when it has none.
CView* ScoreViewOf(MCOpusDoc* doc) {
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    if (std::string(view->GetRuntimeClass()->m_lpszClassName) == "CGrafton") return view;
  }
  return nullptr;
}

// The document's score view, activated and maximised in the main frame;
// null when it has none.
CView* MaximisedScoreView(MCOpusDoc* doc) {
  CView* score = ScoreViewOf(doc);
  if (!score) return nullptr;
  Frame()->MDIActivate(score->GetParentFrame());
  Frame()->MDIMaximize(score->GetParentFrame());
  return score;
}

// The first note of measure 1 of the first staff; null when none.
ECBase* FirstNote(MCOpusDoc* doc) {
  ECMeasure* measure = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, 1);
  if (!measure || !measure->GetChildren()) return nullptr;
  for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos;)
    if (ECBase* child = measure->GetChildren()->GetNext(pos); child->GetEventId() == 37) return child;
  return nullptr;
}

// Selects the element alone and makes the inspector's page of the class
// active; the page, or null when the sheet has none.
CPropertyPage* ShowInspectorPage(MCOpusDoc* doc, CPropertiesWnd* inspector, ECBase* element, const char* cls) {
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  (new SCSelection(1701, element))->Apply(doc->GetBaseEvent());
  Pump();
  CInspector* sheet = inspector->GetInspector();
  for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
    if (std::string(sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName) == cls) {
      sheet->SetActivePage(i);
      Pump();
      return sheet->GetPage(i);
    }
  return nullptr;
}

CString TextOf(CWnd* wnd) {
  CString text;
  if (wnd) wnd->GetWindowText(text);
  return text;
}

// The main frame's title by the framework's rule: the active document's
// title before the program's while its frame is maximised, else the
// program's alone.
CString MainTitleFor(MCOpusDoc* active, BOOL maximized) {
  return active && maximized ? active->GetTitle() + " - " + CMusicApp::GetAppTitle()
                             : CString(CMusicApp::GetAppTitle());
}

TEST_F(Program, DocumentFramesAreTitledAndTheWorkspaceShowsItsPictureBehindThem) {
  CMainFrame* frame = Frame();
  MCOpusDoc* mine = FindDocument(g_dir + "/songs/My Song.qzm");
  MCOpusDoc* other = FindDocument(g_dir + "/elsewhere/Other Song.qzm");
  ASSERT_TRUE(mine && other);
  CMDIChildWnd* mineFrame = FrameOf(mine);
  CMDIChildWnd* otherFrame = FrameOf(other);
  ASSERT_TRUE(mineFrame && otherFrame);
  // Each document's frame: the document's title and the view's.
  EXPECT_EQ(TextOf(mineFrame), ("My Song.qzm - " + ViewTitle()).c_str());
  EXPECT_EQ(TextOf(otherFrame), ("Other Song.qzm - " + ViewTitle()).c_str());
  // The Window menu lists them by their captions.
  HMENU bar = ::GetMenu(frame->m_hWnd);
  const int windowIndex = MCGetMenuIndex(bar, "&Window");
  ASSERT_GE(windowIndex, 0);
  HMENU windowMenu = ::GetSubMenu(bar, windowIndex);
  std::set<std::string> listed;
  for (int i = 0; i < ::GetMenuItemCount(windowMenu); ++i) {
    char text[256] = "";
    ::GetMenuString(windowMenu, (UINT)i, text, sizeof text, MF_BYPOSITION);
    listed.insert(text);
  }
  EXPECT_EQ(listed.count("&1 My Song.qzm - " + ViewTitle()) + listed.count("&2 My Song.qzm - " + ViewTitle()), 1u);
  EXPECT_EQ(listed.count("&1 Other Song.qzm - " + ViewTitle()) + listed.count("&2 Other Song.qzm - " + ViewTitle()),
            1u);

  // The main frame follows the active document, maximised or not.
  BOOL maximized = FALSE;
  for (CMDIChildWnd* child : {mineFrame, otherFrame}) {
    frame->MDIActivate(child);
    Pump();
    ASSERT_EQ(frame->MDIGetActive(&maximized), child);
    EXPECT_EQ(TextOf(frame), MainTitleFor(MCOpusDoc::GetActiveDoc(), maximized));
  }
  const BOOL wasMaximized = maximized;
  ::SendMessage(frame->m_hWndMDIClient, WM_MDIRESTORE, (WPARAM)otherFrame->m_hWnd, 0);
  Pump();
  ASSERT_EQ(frame->MDIGetActive(&maximized), otherFrame);
  EXPECT_FALSE(maximized);
  EXPECT_EQ(TextOf(frame), CString(CMusicApp::GetAppTitle()));
  frame->MDIMaximize(otherFrame);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_maximised.png").c_str());
  EXPECT_EQ(TextOf(frame), "Other Song.qzm - " + CString(CMusicApp::GetAppTitle()));

  // Saved under another name: the frame and the main frame take the new name.
  const std::string renamed = g_dir + "/elsewhere/Renamed Song.qzm";
  CView* otherView = otherFrame->GetActiveView();
  ASSERT_NE(otherView, nullptr);
  const QImage viewBefore = PfGrabWindow(otherView->m_hWnd);
  ASSERT_TRUE(other->DoSave(renamed.c_str(), TRUE));
  Pump();
  // The plain view shows the document's name; the piano roll does not.
  if (ViewTitle() == "Document") {
    EXPECT_NE(PfGrabWindow(otherView->m_hWnd), viewBefore) << "the view shows the new name";
  }
  EXPECT_EQ(TextOf(otherFrame), ("Renamed Song.qzm - " + ViewTitle()).c_str());
  EXPECT_EQ(TextOf(frame), "Renamed Song.qzm - " + CString(CMusicApp::GetAppTitle()));
  EXPECT_EQ(TextOf(mineFrame), ("My Song.qzm - " + ViewTitle()).c_str());
  // And back, as the later tests expect it.
  ASSERT_TRUE(other->DoSave((g_dir + "/elsewhere/Other Song.qzm").c_str(), TRUE));
  EXPECT_EQ(TextOf(otherFrame), ("Other Song.qzm - " + ViewTitle()).c_str());

  // Two frames side by side over the workspace, which shows its picture
  // where they leave it free.
  ::SendMessage(frame->m_hWndMDIClient, WM_MDIRESTORE, (WPARAM)otherFrame->m_hWnd, 0);
  CRect area;
  ::GetClientRect(frame->m_hWndMDIClient, &area);
  const int w = area.Width(), h = area.Height();
  ASSERT_GT(w, 3 * kWallpaperTile);
  ASSERT_GT(h, 2 * kWallpaperTile);
  mineFrame->MoveWindow(0, 0, w / 2, h / 2);
  otherFrame->MoveWindow(w / 6, h / 6, w / 2, h / 2);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_two_documents.png").c_str()));
  // The picture of the workspace window, cut to its client area.
  CRect outer;
  ::GetWindowRect(frame->m_hWndMDIClient, &outer);
  CPoint origin(0, 0);
  ::ClientToScreen(frame->m_hWndMDIClient, &origin);
  const qreal k = PixelRatio(frame->m_hWndMDIClient);
  auto clientShot = [&] {
    const QImage all = PfGrabWindow(frame->m_hWndMDIClient);
    QImage cut = all.copy(QRect(QPoint(origin.x - outer.left, origin.y - outer.top) * k, QSize(w, h) * k));
    cut.setDevicePixelRatio(all.devicePixelRatio());
    return cut;
  };
  QImage shot = clientShot();
  ASSERT_EQ(shot.size(), QSize(w, h) * k);
  const COLORREF plain = ::GetSysColor(COLOR_APPWORKSPACE);
  std::set<QRgb> colours;
  for (int y = h - kWallpaperTile; y < h; y += 7)
    for (int x = w - 2 * kWallpaperTile; x < w - kWallpaperTile; x += 7) {
      const QRgb p = PixelAt(shot, x, y);
      colours.insert(p);
      // Tiled: the same one tile further right.
      EXPECT_EQ(p, PixelAt(shot, x + kWallpaperTile, y)) << x << "," << y;
    }
  EXPECT_GT(colours.size(), 2u) << "a picture, not a plain colour";
  EXPECT_EQ(colours.count(qRgb(GetRValue(plain), GetGValue(plain), GetBValue(plain))), 0u);
  // Without a picture the workspace has the system's colour.
  SaveIntPreference("Settings\\Background", "Image", -1);
  frame->GetWorkspace().LoadBackground();
  shot = clientShot();
  EXPECT_EQ(PixelAt(shot, w - 5, h - 5), qRgb(GetRValue(plain), GetGValue(plain), GetBValue(plain)));
  SaveIntPreference("Settings\\Background", "Image", kDefaultWallpaperId);
  frame->GetWorkspace().LoadBackground();
  shot = clientShot();
  EXPECT_EQ(PixelAt(shot, w - 5, h - 5), PixelAt(shot, w - 5 - kWallpaperTile, h - 5));
  EXPECT_NE(PixelAt(shot, w - 5, h - 5), qRgb(GetRValue(plain), GetGValue(plain), GetBValue(plain)));

  // Back as the other tests expect it.
  frame->MDIActivate(mineFrame);
  if (wasMaximized) frame->MDIMaximize(mineFrame);
  Pump();
  EXPECT_EQ(MCOpusDoc::GetActiveDoc(), mine);
}

TEST_F(Program, TransportCommandsFromTheToolBarReachTheEngine) {
  CMainFrame* frame = Frame();
  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  ASSERT_NE(doc, nullptr);
  MCOpusDoc::SetActiveDoc(doc);
  Pump();
  HWND transport = frame->GetBar(CMainFrame::kTransportBar)->m_hWnd;
  HWND play = ::GetDlgItem(transport, ID_PERFORM_PLAY);
  HWND stop = ::GetDlgItem(transport, ID_PERFORM_STOP);
  ASSERT_TRUE(play && stop);
  EXPECT_TRUE(::IsWindowEnabled(play));
  PfMediaClearRecorded();
  ::SendMessage(play, BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return (doc->GetSequence()->GetState() & CSequence::kPlaying) != 0; }));
  // Note messages reach the recording output.
  ASSERT_TRUE(PumpUntil([] {
    for (const PfRecordedMidi& m : PfMediaRecorded())
      if (!m.bytes.empty() && (m.bytes[0] & 0xF0) == 0x90) return true;
    return false;
  })) << PfMediaRecorded().size()
      << " messages";
  EXPECT_TRUE(CPortlane::GetPortlane()->IsActive());
  Pump();
  EXPECT_EQ(frame->GetStatusBar().GetStateText(), CString("Play "));
  {
    // The state pane is drawn white on green while playing.
    CMainStatusBar& status = frame->GetStatusBar();
    HWND pane = ::GetDlgItem(status.m_hWnd, IDC_STATUS_STATE);
    ASSERT_NE(pane, nullptr);
    ::RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::string png = ArtifactDir() + "/corvale_status_playing.png";
    ASSERT_TRUE(PfSaveWindowPng(status.m_hWnd, png.c_str()));
    QImage shot = PfGrabWindow(pane);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(PixelAt(shot, 2, 2) & 0xFFFFFF, 0x007F00u) << std::hex << PixelAt(shot, 2, 2);
  }
  {
    // The transport's update rules while playing: no recording, fast forward allowed.
    struct Probe : CCmdUI {
      BOOL enabled = TRUE;
      void Enable(BOOL on) override { enabled = on; }
    } probeRecord, probeForward;
    probeRecord.m_nID = ID_PERFORM_RECORD;
    probeForward.m_nID = ID_PERFORM_FORWARD;
    frame->OnUpdateTransport(&probeRecord);
    frame->OnUpdateTransport(&probeForward);
    EXPECT_FALSE(probeRecord.enabled) << "no recording while playing";
    EXPECT_TRUE(probeForward.enabled);
  }

  // An auto-save due while playing waits until the play ends.
  ::unlink(MCOpusDoc::BackupPathOf(doc->GetPathName()));
  doc->SetModifiedFlag(TRUE);
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerAutoSave, 0);
  EXPECT_TRUE(frame->GetFlags() & CMainFrame::kAutoSavePending);
  EXPECT_FALSE(::access(MCOpusDoc::BackupPathOf(doc->GetPathName()), F_OK) == 0);

  ::SendMessage(stop, BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] {
    return !(doc->GetSequence()->GetState() & CSequence::kPlaying) && !CPortlane::GetPortlane()->IsActive();
  }));
  ASSERT_TRUE(PumpUntil([&] { return !(frame->GetFlags() & CMainFrame::kAutoSavePending); }));
  EXPECT_NE(frame->GetAutoSaveTimer(), 0u) << "the pass is taken up a second after the play";
  EXPECT_EQ(frame->GetStatusBar().GetStateText(), CString(""));
}

TEST_F(Program, AStateWithoutAPerformanceReachesEveryDocumentAndTheFrameOnce) {
  // A status message applied to no performance: the frame passes it to the
  // documents and then shows it once in the status bar.
  auto* state = new SCStatus(1800, CString("Measure 12, beat 3"));
  state->Apply(nullptr);
  ASSERT_TRUE(PumpUntil([] { return Frame()->GetStatusBar().GetMessageText() == CString("Measure 12, beat 3"); }));
  EXPECT_FALSE(Frame()->GetFlags() & CMainFrame::kDistributing);
}

TEST_F(Program, SaveAsTemplateKeepsTheDocumentsPathAndLeavesTheTemplateReadOnly) {
  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  ASSERT_NE(doc, nullptr);
  const std::string path = g_dir + "/program/Mine.qzt";
  const CString title = doc->GetTitle();
  doc->SetModifiedFlag(TRUE);
  ASSERT_TRUE(Frame()->SaveAsTemplate(doc, path.c_str()));
  EXPECT_TRUE(doc->IsModified()) << "the document's own file was not saved";
  EXPECT_EQ(std::string((const char*)doc->GetPathName()), g_dir + "/songs/My Song.qzm");
  EXPECT_EQ(doc->GetTitle(), title);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only";
  // Saving over it again replaces it although it was read-only.
  const time_t before = st.st_mtime;
  const off_t size = st.st_size;
  ASSERT_TRUE(Frame()->SaveAsTemplate(doc, path.c_str()));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_GE(st.st_mtime, before);
  EXPECT_EQ(st.st_size, size);
  EXPECT_EQ(std::string((const char*)doc->GetPathName()), g_dir + "/songs/My Song.qzm");
  // The document goes on saving to its own file, not to the template.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const std::vector<unsigned char> templateBytes = doctest::FileBytes(path);
  ASSERT_TRUE(doc->DoSave(doc->GetPathName(), TRUE));
  EXPECT_EQ(doctest::FileBytes(path), templateBytes);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(Program, AutoSaveWritesBackupsOfModifiedDocumentsOnItsTimer) {
  CMainFrame* frame = Frame();
  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  MCOpusDoc* other = FindDocument(g_dir + "/elsewhere/Other Song.qzm");
  ASSERT_TRUE(doc && other);
  const CString backup = MCOpusDoc::BackupPathOf(doc->GetPathName());
  const CString otherBackup = MCOpusDoc::BackupPathOf(other->GetPathName());
  ::unlink(backup);
  ::unlink(otherBackup);
  doc->SetModifiedFlag(TRUE);
  other->SetModifiedFlag(FALSE);
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerAutoSave, 0);
  EXPECT_EQ(::access(backup, F_OK), 0) << "a backup of the modified document";
  EXPECT_NE(::access(otherBackup, F_OK), 0) << "none of the unmodified one";
  EXPECT_TRUE(doc->IsModified()) << "a backup leaves the document modified";
  EXPECT_EQ(frame->GetStatusBar().GetProgressWnd() && ::IsWindowVisible(frame->GetStatusBar().GetProgressWnd()), FALSE);
  EXPECT_NE(frame->GetAutoSaveTimer(), 0u) << "re-armed";

  // A period of 0 turns auto-save off; switching programs stops and restarts it.
  SaveIntPreference("Settings\\Save", "AutoSavePeriod", 0);
  frame->ResetAutoSaveTimer(TRUE);
  EXPECT_EQ(frame->GetAutoSaveTimer(), 0u);
  SaveIntPreference("Settings\\Save", "AutoSavePeriod", 10);
  frame->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_EQ(frame->GetAutoSaveTimer(), 0u);
  frame->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_NE(frame->GetAutoSaveTimer(), 0u);
  doc->SetModifiedFlag(FALSE);
}

TEST_F(Program, DevicesCloseWhileAnotherProgramIsActive) {
  CMainFrame* frame = Frame();
  CPortlane* portlane = CPortlane::GetPortlane();
  ASSERT_NE(portlane, nullptr);
  auto anyOpen = [&] {
    for (int i = 0; i < portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); ++i)
      if (portlane->GetDeviceState(MD_KIND_MIDI, MD_DIR_OUTPUT, i) & CMDDevice::StateOpen) return true;
    return false;
  };
  frame->EnableMediaDevices(TRUE);
  EXPECT_TRUE(anyOpen());
  g_active = FALSE;
  frame->SendMessage(WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(anyOpen());
  g_active = TRUE;
  frame->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(anyOpen());
}

// The editing dialogs open from their menu commands for the active document
// (each is closed again as soon as it shows).
TEST_F(Program, EditingCommandsOpenTheirDialogs) {
  CMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(MCOpusDoc::GetActiveDoc(), nullptr);
  const struct {
    UINT id;
    const char* caption;
  } rows[] = {{ID_SYSEX, "System Exclusive Messages"},
              {ID_CHANNEL_MODE, "Channel Mode Messages"},
              {ID_ADD_MEASURES, "Add Measures"},
              {ID_REMOVE_STAFF, "Remove Staves"},
              {ID_SELECT_EVENTS, "Select Events"}};
  for (const auto& row : rows) {
    bool seen = false;
    std::function<void()> poll = [&] {
      if (HWND dialog = ::FindWindow(nullptr, row.caption); dialog && ::IsWindowVisible(dialog)) {
        seen = true;
        ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return;
      }
      QTimer::singleShot(5, poll);
    };
    QTimer::singleShot(0, poll);
    frame->SendMessage(WM_COMMAND, row.id, 0);
    EXPECT_TRUE(seen) << row.caption;
  }
}

// Tools > Inspector (Alt+3) shows the inspector with the pages of the
// active document's selection; Alt+Enter and an effect command show it too.
TEST_F(Program, AltThreeShowsTheInspectorFollowingTheSelection) {
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  ASSERT_NE(inspector->m_hWnd, nullptr);
  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  ASSERT_NE(doc, nullptr);
  frame->MDIActivate(FrameOf(doc));
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  ASSERT_FALSE(inspector->IsVisible());
  ::SetFocus(frame->m_hWnd);
  MSG alt3{frame->m_hWnd, WM_SYSKEYDOWN, '3', 1 | (1 << 29), 0, {}};
  EXPECT_TRUE(frame->PreTranslateMessage(&alt3));
  Pump();
  EXPECT_TRUE(inspector->IsVisible());
  // Nothing selected: the document's information page.
  doc->GetSelection().RemoveAll();
  auto* cleared = new SCSelection(1700);
  cleared->Apply(doc->GetBaseEvent());
  Pump();
  CString title;
  inspector->GetWindowText(title);
  EXPECT_EQ(title, GetEventString(44) + " Properties");
  ASSERT_NE(inspector->GetInspector(), nullptr);
  CPropertyPage* page = inspector->GetInspector()->GetActivePage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->m_strCaption, "Info");
  CString name;
  page->GetDlgItemText(IDC_INFO_NAME, name);
  EXPECT_EQ(name, "My Song");
  Pump();
  CWnd* floating = inspector->GetParentFrame();
  ASSERT_NE(floating, nullptr);
  ASSERT_TRUE(PfSaveWindowPng(floating->m_hWnd, (ArtifactDir() + "/corvale_inspector.png").c_str()));
  // Alt+Enter (38611) and an effect command (38700) bring it back.
  for (UINT command : {(UINT)ID_EDIT_PROPERTIES, (UINT)ID_EFFECT_FIRST}) {
    frame->ShowControlBar(inspector, FALSE, FALSE);
    frame->SendMessage(WM_COMMAND, command, 0);
    Pump();
    EXPECT_TRUE(inspector->IsVisible()) << command;
  }
  frame->ShowControlBar(inspector, FALSE, FALSE);
  // No table of the program or its libraries shadows one of the inspector's.
  size_t count = 0;
  const PfStringEntry* strings = InspectorStrings(&count);
  for (size_t i = 0; i < count; ++i) {
    CString text;
    text.LoadString(strings[i].id);
    EXPECT_EQ(std::string((LPCTSTR)text), strings[i].text) << strings[i].id;
  }
  const PfDialogTemplate* templates = InspectorTemplates(&count);
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(PfFindDialogTemplate(nullptr, MAKEINTRESOURCE(templates[i].id)), &templates[i]) << templates[i].id;
}

// Notes selected in a document show their performance page in the
// inspector; a staff shows its instrument and performance pages.
TEST_F(Program, TheInspectorShowsANotesPerformanceAndAStaffsInstrument) {
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  ASSERT_NE(doc, nullptr);
  frame->MDIActivate(FrameOf(doc));
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  auto tabs = [&] {
    std::string names;
    CInspector* sheet = inspector->GetInspector();
    for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
      names += std::string(i ? "|" : "") + (LPCTSTR)sheet->GetPage(i)->m_strCaption;
    return names;
  };
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.SetMaxEventCount(2);
  notes.Apply(doc->GetBaseEvent());
  ECBase* staff = doc->GetBaseEvent()->GetConductor()->GetTrack(1, 1, 0);
  ASSERT_NE(staff, nullptr);
  // The document's selection becomes the state's elements.
  EXPECT_GT(notes.GetEventCount(), 0);
  if (notes.GetEventCount() > 0) {
    (new SCSelection(1701, &notes.GetEvents()))->Apply(doc->GetBaseEvent());
    Pump();
    // The notation page of notes comes before the engine's.
    EXPECT_EQ(tabs().substr(0, 24), "&Appearance|&Performance");
  }
  (new SCSelection(1701, staff))->Apply(doc->GetBaseEvent());
  Pump();
  EXPECT_EQ(tabs(), "&Instrument|&Appearance|&Performance|&Actions");
  ASSERT_TRUE(
      PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_staff.png").c_str()));
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
}

TEST_F(Program, CommandsNotBuiltAreDisabledNotHidden) {
  CMainFrame* frame = Frame();
  HMENU bar = ::GetMenu(frame->m_hWnd);
  ASSERT_NE(bar, nullptr);
  auto findPopup = [&](UINT id) -> HMENU {
    std::function<HMENU(HMENU)> search = [&](HMENU menu) -> HMENU {
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        HMENU sub = ::GetSubMenu(menu, i);
        if (!sub) {
          if (::GetMenuItemID(menu, i) == id) return menu;
          continue;
        }
        if (HMENU found = search(sub)) return found;
      }
      return nullptr;
    };
    return search(bar);
  };
  struct Row {
    UINT id;
    bool enabled;
  };
  const Row rows[] = {
      {ID_ADD_STAFF, true},    {ID_SELECT_EVENTS, true},  {ID_TOOL_INSPECTOR, true},  {ID_DEVICE_WIZARD, true},
      {ID_CHANNEL_MODE, true}, {ID_TIP_OF_THE_DAY, true}, {ID_SYSEX, true},           {ID_REMOVE_MEASURES, true},
      {ID_GOTO, true},         {ID_EDIT_HISTORY, true},   {ID_PERFORM_PLAY, true},    {ID_PERFORM_STOP, true},
      {ID_SELECT_MODE, true},  {ID_ENABLE_HOTKEYS, true}, {ID_WINDOW_CLOSE, true},    {ID_TOOLBAR_FILE, true},
      {ID_MIDI_RESET, true},   {ID_PREFS_FIRST, true},    {ID_PREFS_FIRST + 1, true}, {ID_HELP_FINDER, true},
  };
  for (const Row& row : rows) {
    HMENU menu = findPopup(row.id);
    ASSERT_NE(menu, nullptr) << "item " << row.id << " is in the menu";
    frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)menu, 0);
    const UINT state = ::GetMenuState(menu, row.id, MF_BYCOMMAND);
    EXPECT_EQ((state & MF_GRAYED) == 0, row.enabled) << "item " << row.id;
  }
  // Tools, Preferences lists the categories that have pages.
  if (HMENU prefs = findPopup(ID_PREFS_FIRST)) {
    char general[64] = {}, sequencer[64] = {};
    ::GetMenuString(prefs, ID_PREFS_FIRST, general, sizeof general, MF_BYCOMMAND);
    ::GetMenuString(prefs, ID_PREFS_FIRST + 1, sequencer, sizeof sequencer, MF_BYCOMMAND);
    EXPECT_STREQ(general, "General...");
    EXPECT_STREQ(sequencer, "Sequencer...");
  }
  // Opening the menu bar again and again lists the views, palette pages and
  // preference categories once: the menus keep their items.
  std::function<int(HMENU)> countItems = [&](HMENU menu) {
    int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
      if (HMENU sub = ::GetSubMenu(menu, i)) n += countItems(sub);
    return n;
  };
  static CPluginMusic first(RUNTIME_CLASS(MenuTestPage), 1), second(RUNTIME_CLASS(MenuTestPage), 2);
  CPluginMusic::AddPlugin(&first);
  CPluginMusic::AddPlugin(&second);
  frame->SendMessage(WM_INITMENU, (WPARAM)bar, 0);
  const int items = countItems(bar);
  for (int i = 0; i < 3; ++i) frame->SendMessage(WM_INITMENU, (WPARAM)bar, 0);
  EXPECT_EQ(countItems(bar), items);
  // Select mode carries the radio mark; hot keys start as saved (off).
  HMENU edit = findPopup(ID_SELECT_MODE);
  frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)edit, 0);
  EXPECT_TRUE(::GetMenuState(edit, ID_SELECT_MODE, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(::GetMenuState(edit, ID_ENABLE_HOTKEYS, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(frame->HotKeysEnabled());
  frame->SendMessage(WM_COMMAND, ID_ENABLE_HOTKEYS, 0);
  EXPECT_TRUE(frame->HotKeysEnabled());
  frame->SendMessage(WM_COMMAND, ID_ENABLE_HOTKEYS, 0);
  EXPECT_FALSE(frame->HotKeysEnabled());

  // Hide All hides the four bars; the same command (now Show All) shows them.
  frame->SendMessage(WM_COMMAND, ID_TOOLBAR_HIDE_ALL, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(frame->GetBar(i)->IsVisible());
  HMENU bars = findPopup(ID_TOOLBAR_HIDE_ALL);
  frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)bars, 0);
  char text[64] = {};
  ::GetMenuString(bars, ID_TOOLBAR_HIDE_ALL, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Show All\tCtrl+K");
  frame->SendMessage(WM_COMMAND, ID_TOOLBAR_HIDE_ALL, 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(frame->GetBar(i)->IsVisible());
}

// File Send hands the saved document to the desktop's mail handler, started
// without a shell; with no handler it says so; it is disabled while the
// document has no file. A fake handler on PATH records what it was given.
TEST_F(Program, FileSendMailsTheSavedDocumentThroughTheDesktopsHandler) {
  CMainFrame* frame = Frame();
  const std::string bin = g_dir + "/mailbin", record = g_dir + "/mail-args.txt";
  mkdir(bin.c_str(), 0700);
  {
    std::ofstream script(bin + "/xdg-email");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
           << "'\nexit ${FAKE_MAIL_EXIT:-0}\n";
  }
  ASSERT_EQ(chmod((bin + "/xdg-email").c_str(), 0755), 0);
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
  auto enabled = [&] {
    HMENU bar = ::GetMenu(frame->m_hWnd);
    std::function<HMENU(HMENU)> search = [&](HMENU menu) -> HMENU {
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
          if (HMENU found = search(sub)) return found;
        } else if (::GetMenuItemID(menu, i) == ID_FILE_SEND_MAIL) {
          return menu;
        }
      }
      return nullptr;
    };
    HMENU file = search(bar);
    EXPECT_NE(file, nullptr);
    frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)file, 0);
    return (::GetMenuState(file, ID_FILE_SEND_MAIL, MF_BYCOMMAND) & MF_GRAYED) == 0;
  };
  auto sent = [&] {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  auto send = [&] {
    ::unlink(record.c_str());
    g_boxes.clear();
    frame->SendMessage(WM_COMMAND, ID_FILE_SEND_MAIL, 0);
  };

  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  ASSERT_NE(doc, nullptr);
  MCOpusDoc* before = MCOpusDoc::SetActiveDoc(doc);
  EXPECT_TRUE(enabled());
  const std::string expected = "--attach\n" + g_dir + "/songs/My Song.qzm\n";
  send();
  EXPECT_TRUE(PumpUntil([&] { return sent() == expected; }, 10000)) << sent();
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerMailSend, 0);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();

  // Changes are saved first (the question switched off, as the user can).
  SaveIntPreference(MCWarnDialog::SectionOf(11527), "DontWarn", 1);
  doc->SetModifiedFlag(TRUE);
  send();
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(PumpUntil([&] { return sent() == expected; }, 10000)) << sent();

  // A handler that finds no mail program: the user is told once it ends.
  setenv("FAKE_MAIL_EXIT", "3", 1);
  send();
  EXPECT_TRUE(PumpUntil(
      [&] {
        frame->SendMessage(WM_TIMER, CMainFrame::kTimerMailSend, 0);
        return !g_boxes.empty();
      },
      10000));
  unsetenv("FAKE_MAIL_EXIT");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("No mail program is installed"), std::string::npos) << g_boxes[0];

  // No handler on PATH (a folder without one: the machine's own PATH may
  // hold the desktop's): a message, nothing started.
  const std::string empty = g_dir + "/nomailbin";
  mkdir(empty.c_str(), 0700);
  setenv("PATH", empty.c_str(), 1);
  send();
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("No mail program is installed"), std::string::npos) << g_boxes[0];
  EXPECT_NE(g_boxes[0].find("My Song.qzm"), std::string::npos) << g_boxes[0];
  EXPECT_EQ(::access(record.c_str(), F_OK), -1);

  // A document without a file, and no document: disabled.
  POSITION first = g_app->GetFirstDocTemplatePosition();
  CDocTemplate* docTemplate = g_app->GetNextDocTemplate(first);
  auto* untitled = dynamic_cast<MCOpusDoc*>(docTemplate->OpenDocumentFile(nullptr));
  ASSERT_NE(untitled, nullptr);
  MCOpusDoc::SetActiveDoc(untitled);
  EXPECT_TRUE(untitled->GetPathName().IsEmpty());
  EXPECT_FALSE(enabled());
  untitled->OnCloseDocument();
  Pump();
  MCOpusDoc::SetActiveDoc(nullptr);
  EXPECT_FALSE(enabled());
  MCOpusDoc::SetActiveDoc(before ? before : doc);
}

// The Help menu, found by its items' texts: Help opens the program's help
// file (written by the build from the README) in the desktop's browser
// through xdg-open, started without a shell; without the file, without an
// opener, or with one that fails: a message. Tip of the Day shows the tip
// after the one shown last. A fake opener on a PATH of the test's own
// records what it was given.
TEST_F(Program, HelpOpensTheHelpFileAndTheTipOfTheDayGoesOn) {
  CMainFrame* frame = Frame();
  const std::string help = g_dir + "/program/" + CMainFrame::kHelpFile;
  {
    std::ifstream in(help);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Written for musicians: their topics, and the section the message on a
    // file that cannot be opened points to.
    for (const char* section :
         {"<h2 id=\"starting\">Starting</h2>", "<h2 id=\"opening-and-saving\">Opening and saving</h2>",
          "<h2 id=\"open-media-types\">Open media types</h2>",
          "<h2 id=\"entering-and-editing-notes\">Entering and editing notes</h2>",
          "<h2 id=\"the-views\">The views</h2>", "<h2 id=\"tool-windows-and-bars\">Tool windows and bars</h2>",
          "<h2 id=\"playing-and-recording\">Playing and recording</h2>", "<h2 id=\"printing\">Printing</h2>",
          "<h2 id=\"the-wave-editor\">The wave editor</h2>"})
      EXPECT_NE(page.find(section), std::string::npos) << section;
    for (const char* developers : {"make run", "offscreen", "README", "Qt", "plug-in", "CMake"})
      EXPECT_EQ(page.find(developers), std::string::npos) << developers;
    QTextDocument shown;
    shown.setHtml(QString::fromStdString(page));
    shown.setTextWidth(760);
    QImage picture(760, (int)shown.size().height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    shown.drawContents(&painter);
    painter.end();
    picture.save(QString::fromStdString(ArtifactDir() + "/corvale_help.png"));
    // Every dialog command it names for the main program is in the program's
    // menus as it names it (the wave editor's section names that program's).
    const std::string own = page.substr(0, page.find("<h2 id=\"the-wave-editor\">"));
    std::set<std::string> named;
    for (size_t at = own.find("&quot;"); at != std::string::npos; at = own.find("&quot;", at + 6)) {
      const size_t end = own.find("&quot;", at + 6);
      if (end == std::string::npos) break;
      const std::string text = own.substr(at + 6, end - at - 6);
      if (text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0) named.insert(text);
      at = end;
    }
    EXPECT_GE(named.size(), 20u);
    MCOpusDoc* doc = OpenActive(g_dir + "/songs/Help menus.qzm");
    ASSERT_NE(doc, nullptr);
    if (ViewRegistered("Music Score")) MaximisedScoreView(doc);
    std::set<std::string> items;
    std::function<void(HMENU)> walk = [&](HMENU menu) {
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        ::GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        std::string shown;
        for (const char* c = text; *c && *c != '\t'; ++c)
          if (*c != '&') shown += *c;
        items.insert(shown);
        if (HMENU sub = ::GetSubMenu(menu, i)) {
          frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)sub, i);
          walk(sub);
        }
      }
    };
    frame->SendMessage(WM_INITMENU, (WPARAM)::GetMenu(frame->m_hWnd), 0);
    walk(::GetMenu(frame->m_hWnd));
    for (const std::string& name : named) EXPECT_TRUE(items.count(name)) << name;
    frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
    doc->OnCloseDocument();
    Pump();
  }
  const std::string bin = g_dir + "/helpbin", empty = g_dir + "/nohelpbin", record = g_dir + "/help-args.txt";
  mkdir(bin.c_str(), 0700);
  mkdir(empty.c_str(), 0700);
  {
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
           << "'\nexit ${FAKE_OPEN_EXIT:-0}\n";
  }
  ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0755), 0);
  const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  // The item of that text, from the menu bar; 0 when it is not there or disabled.
  auto item = [&](const char* wanted) -> UINT {
    std::function<UINT(HMENU)> search = [&](HMENU menu) -> UINT {
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
          if (UINT found = search(sub)) return found;
          continue;
        }
        char text[128] = "";
        ::GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
        if (std::string(text) != wanted) continue;
        frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)menu, 0);
        const UINT id = ::GetMenuItemID(menu, i);
        return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) ? 0 : id;
      }
      return 0;
    };
    return search(::GetMenu(frame->m_hWnd));
  };
  auto opened = [&] {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const UINT helpId = item("Vantrel Corvale &Help\tF1");
  ASSERT_NE(helpId, 0u) << "Help is there and enabled";
  auto choose = [&] {
    ::unlink(record.c_str());
    g_boxes.clear();
    frame->SendMessage(WM_COMMAND, helpId, 0);
  };

  setenv("PATH", bin.c_str(), 1);
  choose();
  EXPECT_TRUE(PumpUntil([&] { return opened() == help + "\n"; }, 10000)) << opened();
  PumpUntil(
      [&] {
        frame->SendMessage(WM_TIMER, CMainFrame::kTimerHelpOpen, 0);
        return false;
      },
      300);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();

  // An opener that finds no browser, and a browser that fails once
  // started: the user is told which, once it ends.
  for (const auto& [code, message] : {std::pair<const char*, std::string>{"3", "No program to show the help file"},
                                      {"4", "The browser could not show the help file \"" + help + "\"."}}) {
    setenv("FAKE_OPEN_EXIT", code, 1);
    choose();
    EXPECT_TRUE(PumpUntil(
        [&] {
          frame->SendMessage(WM_TIMER, CMainFrame::kTimerHelpOpen, 0);
          return !g_boxes.empty();
        },
        10000));
    unsetenv("FAKE_OPEN_EXIT");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find(message), std::string::npos) << g_boxes[0];
  }

  // No opener on PATH: a message, nothing started.
  setenv("PATH", empty.c_str(), 1);
  choose();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("No program to show the help file \"" + help + "\""), std::string::npos) << g_boxes[0];
  EXPECT_EQ(::access(record.c_str(), F_OK), -1);

  // No help file: a message, nothing started.
  setenv("PATH", bin.c_str(), 1);
  ASSERT_EQ(::rename(help.c_str(), (help + ".away").c_str()), 0);
  choose();
  ASSERT_EQ(::rename((help + ".away").c_str(), help.c_str()), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "The help file \"" + help + "\" could not be found.");
  EXPECT_EQ(::access(record.c_str(), F_OK), -1);
  setenv("PATH", savedPath.c_str(), 1);

  // Tip of the Day, with or without a document: the tip after the one shown
  // last, and the box as the user left it.
  const std::vector<std::string> tips = CTipOfTheDay::ReadTips((g_dir + "/program/Music.tip").c_str());
  const int number = LoadIntPreference("Settings\\Tips", "TipNumber", 1);
  ASSERT_GE(number, 1);
  ASSERT_LE(number, (int)tips.size());
  const UINT tipId = item("&Tip of the Day...");
  ASSERT_EQ(tipId, (UINT)ID_TIP_OF_THE_DAY);
  std::string shown;
  bool box = true;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    HWND tip = ::FindWindow(nullptr, "Tip of the Day");
    if (!tip || !::IsWindowVisible(tip)) return;
    user.stop();
    char text[2048] = {};
    ::GetDlgItemText(tip, IDC_TIP_TEXT, text, sizeof text);
    shown = text;
    box = ::IsDlgButtonChecked(tip, IDC_TIP_STARTUP) == BST_CHECKED;
    ::SendMessage(::GetDlgItem(tip, IDOK), BM_CLICK, 0, 0);
  });
  user.start(5);
  frame->SendMessage(WM_COMMAND, tipId, 0);
  user.stop();
  EXPECT_EQ(shown, tips[(size_t)number - 1]);
  EXPECT_EQ(box, LoadIntPreference("Settings\\Tips", "ShowStartUp", 1) != 0);
  EXPECT_EQ(LoadIntPreference("Settings\\Tips", "TipNumber", 1), number + 1);
}

TEST_F(Program, WebLinksOpenOnlyWebAddresses) {
  CMainFrame* frame = Frame();
  const std::string file = g_dir + "/program/addr.sys";
  struct Case {
    const char* content;
    bool opened;
  };
  const Case cases[] = {
      {nullptr, false},
      {"[URL]\nNews=https://example.org/news\n", false},
      {"[URL]\nHome=https://example.org/\n", true},
      {"[URL]\nHome=HTTP://example.org/a?b=c\n", true},
      {"[URL]\nHome=file:///etc/passwd\n", false},
      {"[URL]\nHome=/usr/bin/xterm\n", false},
      {"[URL]\nHome=javascript:alert(1)\n", false},
      {"[URL]\nHome=https://example.org/ --flag\n", false},
  };
  for (const Case& c : cases) {
    ::unlink(file.c_str());
    if (c.content) std::ofstream(file) << c.content;
    g_opened.clear();
    g_boxes.clear();
    frame->SendMessage(WM_COMMAND, ID_WEB_HOME, 0);
    EXPECT_EQ(g_opened.size(), c.opened ? 1u : 0u) << (c.content ? c.content : "(no file)");
    EXPECT_EQ(g_boxes.size(), c.opened ? 0u : 1u) << (c.content ? c.content : "(no file)");
  }
  ::unlink(file.c_str());
}

TEST_F(Program, StatusBarPanesAndButtonsHaveTipsAndTheBarItsHelpContext) {
  CMainStatusBar& status = Frame()->GetStatusBar();
  const struct {
    HWND child;
    const char* tip;
  } rows[] = {
      {::GetDlgItem(status.m_hWnd, IDC_STATUS_STATE), "Displays performance state of the active document"},
      {::GetDlgItem(status.m_hWnd, IDC_STATUS_MODE), "Current entry mode"},
      {::GetDlgItem(status.m_hWnd, IDC_STATUS_MESSAGE), "Cursor Location"},
      {status.GetQuantizeButton(), "Input Quantization..."},
      {status.GetMetronomeButton(), "Toggle Metronome On/Off"},
  };
  for (const auto& row : rows) {
    ASSERT_NE(row.child, nullptr) << row.tip;
    CRect r;
    ::GetWindowRect(row.child, &r);
    status.ScreenToClient(&r);
    TOOLINFO info{};
    EXPECT_EQ(status.OnToolHitTest(r.CenterPoint(), &info), ::GetDlgCtrlID(row.child)) << row.tip;
    TOOLTIPTEXT tip{};
    tip.hdr.idFrom = info.uId;
    tip.hdr.code = TTN_NEEDTEXT;
    tip.uFlags = info.uFlags;
    LRESULT result = 0;
    ASSERT_TRUE(status.OnToolTipText(0, &tip.hdr, &result)) << row.tip;
    EXPECT_STREQ(tip.lpszText, row.tip);
  }
  EXPECT_EQ(status.SendMessage(WM_HELPHITTEST, 0, 0), (LRESULT)0x201F4);
}

TEST_F(Program, StatusBarShowsProgressAndTogglesTheMetronome) {
  CMainStatusBar& status = Frame()->GetStatusBar();
  // Each button lies inside its pane's edge.
  for (int pane = 4; pane <= 5; ++pane) {
    CRect inside, button;
    status.GetItemRect(pane, &inside);
    inside.DeflateRect(1, 1);
    ::GetWindowRect(pane == 4 ? status.GetQuantizeButton() : status.GetMetronomeButton(), &button);
    status.ScreenToClient(&button);
    EXPECT_EQ(inside & button, button) << "pane " << pane;
    EXPECT_GE(button.Height(), 14);
  }
  // Metronome on for recording only: off, then back on for recording only.
  const char* section = "Sequencer\\Midi\\Metronome";
  SaveIntPreference(section, "Play Enable", 0);
  SaveIntPreference(section, "Record Enable", 1);
  status.OnMetronome();
  EXPECT_EQ(LoadIntPreference(section, "Record Enable", 1), 0);
  EXPECT_FALSE(status.IsMetronomeDown());
  status.OnMetronome();
  EXPECT_EQ(LoadIntPreference(section, "Play Enable", 0), 0);
  EXPECT_EQ(LoadIntPreference(section, "Record Enable", 0), 1);
  EXPECT_TRUE(status.IsMetronomeDown());
  // A click on the button does the same.
  HWND metronome = status.GetMetronomeButton();
  ::SendMessage(metronome, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ::SendMessage(metronome, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  Pump();
  EXPECT_EQ(LoadIntPreference(section, "Record Enable", 1), 0) << "clicked off";
  EXPECT_FALSE(status.IsMetronomeDown());
  ::SendMessage(metronome, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ::SendMessage(metronome, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  Pump();
  EXPECT_EQ(LoadIntPreference(section, "Record Enable", 0), 1) << "clicked on";
  EXPECT_TRUE(status.IsMetronomeDown());
  // Both off at first: the first press turns it on for recording.
  SaveIntPreference(section, "Record Enable", 0);
  CMainStatusBar fresh;
  ASSERT_TRUE(fresh.CreateBar(Frame()));
  fresh.OnMetronome();
  EXPECT_EQ(LoadIntPreference(section, "Record Enable", 0), 1);
  fresh.DestroyWindow();
  Frame()->RecalcLayout();

  // The progress bar: after the text, never wider than 200 pixels; a text
  // wider than the pane leaves no bar.
  status.ProgressBegin(0, 10, 1, "Working");
  CRect bar;
  ::GetWindowRect(status.GetProgressWnd(), &bar);
  EXPECT_TRUE(::IsWindowVisible(status.GetProgressWnd()));
  EXPECT_LE(bar.Width(), 200);
  EXPECT_GT(bar.Width(), 0);
  status.ProgressStep();
  EXPECT_EQ(::SendMessage(status.GetProgressWnd(), PBM_GETPOS, 0, 0), 1);
  status.ProgressEnd();
  EXPECT_FALSE(::IsWindowVisible(status.GetProgressWnd()));
  status.ProgressBegin(0, 10, 1, std::string(2000, 'w').c_str());
  EXPECT_FALSE(::IsWindowVisible(status.GetProgressWnd()));
  status.ProgressEnd();
}

TEST_F(Program, HotKeysDriveTheTransportOutsideEditBoxes) {
  CMainFrame* frame = Frame();
  MCOpusDoc* doc = FindDocument(g_dir + "/songs/My Song.qzm");
  ASSERT_NE(doc, nullptr);
  MCOpusDoc::SetActiveDoc(doc);
  auto key = [&](UINT vk, bool repeat) {
    MSG msg{};
    msg.hwnd = frame->m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    msg.lParam = 1 | (repeat ? (1 << 30) : 0);
    return frame->PreTranslateMessage(&msg);
  };
  auto playing = [&] { return (doc->GetSequence()->GetState() & CSequence::kPlaying) != 0; };
  ASSERT_FALSE(frame->HotKeysEnabled());
  EXPECT_FALSE(key('P', false)) << "hot keys off: the key goes on";

  frame->SendMessage(WM_COMMAND, ID_ENABLE_HOTKEYS, 0);
  ASSERT_TRUE(frame->HotKeysEnabled());
  // In an edit box the key is typed.
  HWND edit =
      ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, frame->m_hWnd, nullptr, nullptr, nullptr);
  ::SetFocus(edit);
  EXPECT_FALSE(key('P', false));
  ::DestroyWindow(edit);
  ::SetFocus(frame->m_hWnd);
  // A held P plays once: the repeat is swallowed.
  EXPECT_TRUE(key('P', true));
  Pump();
  EXPECT_FALSE(playing());
  EXPECT_TRUE(key('P', false));
  EXPECT_TRUE(PumpUntil(playing));
  // Space stops what plays.
  EXPECT_TRUE(key(VK_SPACE, false));
  EXPECT_TRUE(PumpUntil([&] { return !playing() && !CPortlane::GetPortlane()->IsActive(); }));
  frame->SendMessage(WM_COMMAND, ID_ENABLE_HOTKEYS, 0);
  EXPECT_FALSE(frame->HotKeysEnabled());
}

TEST_F(Program, TemplatesStayOutOfTheRecentFilesAndFailuresAreReported) {
  // A template never enters the recent files; an extension differing in case does.
  ASSERT_NE(g_app->m_pRecentFileList, nullptr);
  auto first = [] { return std::string((const char*)(*g_app->m_pRecentFileList)[0]); };
  g_app->AddToRecentFileList("/tmp/song.qzm");
  EXPECT_EQ(first(), "/tmp/song.qzm");
  g_app->AddToRecentFileList("/tmp/Single Staff.qzt");
  EXPECT_EQ(first(), "/tmp/song.qzm");
  g_app->AddToRecentFileList("/tmp/Upper.QZT");
  EXPECT_EQ(first(), "/tmp/Upper.QZT");

  // A failing menu command is reported as such and counts as handled; a
  // failure in any other message gets the program's notice, without a
  // placeholder or a report it did not write.
  CFileException failure(CFileException::genericException);
  MSG command{Frame()->m_hWnd, WM_COMMAND, ID_PERFORM_PLAY, 0, 0, {0, 0}};
  g_boxes.clear();
  EXPECT_EQ(g_app->ProcessWndProcException(&failure, &command), 1);
  ASSERT_EQ(g_boxes.size(), 1u);
  struct Silent : CException {
    BOOL GetErrorMessage(LPTSTR, UINT, UINT*) const override { return FALSE; }
  } silent;
  MSG timer{Frame()->m_hWnd, WM_TIMER, 1, 0, 0, {0, 0}};
  g_boxes.clear();
  EXPECT_EQ(g_app->ProcessWndProcException(&silent, &timer), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("has generated an exception"), std::string::npos) << g_boxes[0];
  EXPECT_EQ(g_boxes[0].find("%s"), std::string::npos);
  CUserException told;
  g_boxes.clear();
  EXPECT_EQ(g_app->ProcessWndProcException(&told, &timer), 0);
  EXPECT_TRUE(g_boxes.empty()) << "the user was told already";
}

TEST_F(Program, TheAutomaticNewDocumentComesFromTheTemplateBesideTheProgram) {
  CMainFrame* frame = Frame();
  // With a document open nothing is made.
  const size_t before = Documents().size();
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerAutoNew, 0);
  EXPECT_EQ(Documents().size(), before);

  g_app->CloseAllDocuments(FALSE);
  Pump();
  ASSERT_TRUE(Documents().empty());
  // With no document the main frame has the program's title alone.
  EXPECT_EQ(TextOf(frame), CString(CMusicApp::GetAppTitle()));
  // A name that leaves the templates folder, or a missing template: nothing,
  // and no message.
  g_boxes.clear();
  SaveStringPreference("Settings\\New", "AutoTemplate", "../songs/My Song");
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerAutoNew, 0);
  Pump();
  EXPECT_TRUE(Documents().empty());
  SaveStringPreference("Settings\\New", "AutoTemplate", "Single Staff");
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerAutoNew, 0);
  Pump();
  EXPECT_TRUE(Documents().empty());
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();

  // The template the build writes beside the program opens as a new document.
  const std::string templates = QCoreApplication::applicationDirPath().toStdString() + "/Templates";
  MCSetProgramFolder(QCoreApplication::applicationDirPath().toUtf8().constData());
  frame->SendMessage(WM_TIMER, CMainFrame::kTimerAutoNew, 0);
  MCSetProgramFolder((g_dir + "/program").c_str());
  Pump();
  ASSERT_EQ(Documents().size(), 1u) << templates;
  MCOpusDoc* doc = Documents()[0];
  EXPECT_TRUE(doc->GetPathName().IsEmpty()) << "a new document, not the template file";
  EXPECT_FALSE(doc->GetTitle().IsEmpty());
  EXPECT_EQ(TextOf(FrameOf(doc)), doc->GetTitle() + (" - " + ViewTitle()).c_str());
  EXPECT_FALSE(doc->IsModified());
  ASSERT_NE(doc->GetBaseEvent(), nullptr);
  EXPECT_EQ(doc->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1), 1);

  // File > New from the same template while the automatic document is
  // open: the template was read and let go, so it opens again, without a
  // message and without a backup of it left among the templates.
  const std::string single = templates + "/Single Staff.qzt";
  SaveStringPreference("Settings\\New", "Template", "Single Staff");
  g_boxes.clear();
  bool dialogShown = false;
  QTimer::singleShot(0, [&] {
    HWND dialog = ::FindWindow(nullptr, "New Music Document");
    dialogShown = dialog != nullptr;
    if (dialog) ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
  });
  MCSetProgramFolder(QCoreApplication::applicationDirPath().toUtf8().constData());
  frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
  MCSetProgramFolder((g_dir + "/program").c_str());
  Pump();
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  ASSERT_EQ(Documents().size(), 2u);
  for (MCOpusDoc* made : Documents()) {
    EXPECT_TRUE(made->GetPathName().IsEmpty());
    EXPECT_EQ(made->GetRootStorage(), nullptr) << "no storage of the template held";
    EXPECT_EQ(made->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1), 1);
  }
  EXPECT_NE(::access((templates + "/~Single Staff.qzt").c_str(), F_OK), 0) << "no backup among the templates";
  // Nothing holds the template: it opens for writing, alone.
  IStorage* storage = nullptr;
  const std::u16string wide = PfUtf8ToUtf16(single);
  EXPECT_EQ(StgOpenStorage(wide.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
  if (storage) storage->Release();
}

// Runs last: the program closes in order and leaves no thread behind.
// A MIDI file another program wrote, named on the command line of a second
// start: the running copy opens it; the Tools menu's "Piano Roll" shows staff
// 1's notes with measure lines and marker texts; playing moves the line.
TEST_F(Program, AMidiFileFromTheCommandLineShowsInThePianoRollAndPlays) {
  if (!ViewRegistered("Piano Roll")) GTEST_SKIP() << "the piano-roll plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Rolled.mid";
  const std::string script = g_dir + "/rolled.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "c = mido.MidiTrack(); f.tracks.append(c)\n"
           "c.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
           "c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "c.append(mido.MetaMessage('marker', text='Verse', time=1920))\n"
           "c.append(mido.MetaMessage('end_of_track', time=5760))\n"
           "t = mido.MidiTrack(); f.tracks.append(t)\n"
           "for i in range(16):\n"
           "    t.append(mido.Message('note_on', note=60 + i % 8, velocity=100, time=0))\n"
           "    t.append(mido.Message('note_off', note=60 + i % 8, velocity=0, time=480))\n"
           "f.save(sys.argv[1])\n";
  }
  ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + midi + "'").c_str()), 0);
  EXPECT_EQ(SecondStart(g_dir, {midi}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
  MCOpusDoc* doc = FindDocument(midi);
  CMainFrame* frame = Frame();
  // The Tools menu lists the view under its command.
  HMENU bar = ::GetMenu(frame->m_hWnd);
  HMENU tools = ::GetSubMenu(bar, MCGetMenuIndex(bar, "&Tools"));
  char item[128] = "";
  ASSERT_GT(::GetMenuString(tools, 38635, item, sizeof item, MF_BYCOMMAND), 0);
  EXPECT_NE(std::string(item).find("Piano Roll"), std::string::npos) << item;
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, 38635);
  Pump();
  // The piano roll's frame and note bars, by their classes.
  CFrameWnd* roll = nullptr;
  CView* notes = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    if (std::string(view->GetRuntimeClass()->m_lpszClassName) != "CKeystripView") continue;
    notes = view;
    roll = view->GetParentFrame();
  }
  ASSERT_NE(notes, nullptr);
  ASSERT_TRUE(roll->IsWindowVisible());
  // The frame opens within the workspace: its caption and buttons show.
  CRect workspace, opened;
  ::GetWindowRect(frame->m_hWndMDIClient, &workspace);
  roll->GetWindowRect(&opened);
  EXPECT_TRUE(opened.left >= workspace.left && opened.top >= workspace.top && opened.right <= workspace.right &&
              opened.bottom <= workspace.bottom)
      << "frame (" << opened.left << "," << opened.top << ")-(" << opened.right << "," << opened.bottom
      << ") workspace (" << workspace.left << "," << workspace.top << ")-(" << workspace.right << ","
      << workspace.bottom << ")";
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_piano_roll_opened.png").c_str());
  // It opens centred on its first screen's notes (they touched its top edge):
  // the rows drawn with bars are in the middle of the view.
  {
    notes->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const QImage opening = PfGrabWindow(notes->m_hWnd).convertToFormat(QImage::Format_RGB32);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const QRgb bar = qRgb(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow));
    CRect client;
    ::GetClientRect(notes->m_hWnd, &client);
    CRect scroll;
    ::GetWindowRect(::GetDlgItem(notes->m_hWnd, 2), &scroll);
    const int width = std::min(opening.width(), client.Width() - scroll.Width());
    int top = -1, bottom = -1;
    for (int y = 0; y < opening.height(); ++y) {
      int run = 0;
      for (int x = 0; x < width; ++x) run += opening.pixel(x, y) == bar;
      if (run < 10) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    ASSERT_GE(top, 0) << "bars on the first screen";
    // Notes 60 to 67: eight rows, centred within a row.
    EXPECT_GT(top, 0);
    EXPECT_LE(std::abs((top + bottom) / 2 - opening.height() / 2), 16)
        << "bars in rows " << top << " to " << bottom << " of " << opening.height();
  }
  // The frame is laid out for the size it was given: the notes' vertical
  // scroll bar (id 2) and the splitter's shared horizontal one end at their
  // windows' right edges, as opened and after each resize of the main frame.
  HWND splitter = ::GetDlgItem(roll->m_hWnd, AFX_IDW_PANE_FIRST);
  ASSERT_NE(splitter, nullptr);
  auto laidOut = [&](const char* when) {
    CRect split, shared, view, vert;
    ::GetWindowRect(splitter, &split);
    ::GetWindowRect(::GetDlgItem(splitter, AFX_IDW_HSCROLL_FIRST + 1), &shared);
    notes->GetWindowRect(&view);
    ::GetWindowRect(::GetDlgItem(notes->m_hWnd, 2), &vert);
    EXPECT_LE(std::abs(split.right - shared.right), 4) << when;
    EXPECT_LE(std::abs(split.bottom - shared.bottom), 4) << when;
    EXPECT_EQ(vert.right, view.right) << when;
    EXPECT_EQ(vert.top, view.top) << when;
    EXPECT_GT(vert.bottom, view.bottom - 50) << when;
  };
  laidOut("as opened");
  frame->MDIActivate(roll);
  frame->MDIMaximize(roll);
  Pump();
  laidOut("maximised");
  CRect framed;
  frame->GetWindowRect(&framed);
  for (const CSize size : {CSize(700, 560), CSize(framed.Width(), framed.Height())}) {
    frame->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    laidOut(("main frame " + std::to_string(size.cx) + " x " + std::to_string(size.cy)).c_str());
  }
  notes->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_piano_roll.png").c_str());
  const QImage shot = PfGrabWindow(notes->m_hWnd).convertToFormat(QImage::Format_RGB32);
  const QRgb barColour = qRgb(GetRValue(::GetSysColor(COLOR_BTNSHADOW)), GetGValue(::GetSysColor(COLOR_BTNSHADOW)),
                              GetBValue(::GetSysColor(COLOR_BTNSHADOW)));
  int bars = 0, red = 0, blue = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      bars += p == barColour;
      red += p == qRgb(192, 0, 0);
      blue += p == qRgb(0, 0, 255);
    }
  EXPECT_GT(bars, 100) << "the notes are drawn as bars";
  EXPECT_GT(red, 50) << "the line between notes 60 and 59";
  EXPECT_GT(blue, 50) << "the marker";

  // Perform/Play: the line appears and moves on.
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  const QRgb line = qRgb(GetRValue(highlight), GetGValue(highlight), GetBValue(highlight));
  auto lineX = [&] {
    const QImage image = PfGrabWindow(notes->m_hWnd).convertToFormat(QImage::Format_RGB32);
    for (int x = 0; x < image.width() - 20; ++x)
      if (image.pixel(x, 5) == line && image.pixel(x, image.height() / 2) == line) return x;
    return -1;
  };
  frame->SendMessage(WM_COMMAND, ID_PERFORM_PLAY);
  ASSERT_TRUE(PumpUntil([&] { return (doc->GetSequence()->GetState() & CSequence::kPlaying) != 0; }));
  int first = -1;
  EXPECT_TRUE(PumpUntil([&] { return (first = lineX()) >= 0; })) << "the play line shows";
  EXPECT_TRUE(PumpUntil([&] { return lineX() > first; })) << "the line moves from " << first;
  frame->SendMessage(WM_COMMAND, ID_PERFORM_STOP);
  ASSERT_TRUE(PumpUntil([&] {
    return !(doc->GetSequence()->GetState() & CSequence::kPlaying) && !CPortlane::GetPortlane()->IsActive();
  }));
  doc->OnCloseDocument();
  Pump();
}

// A MIDI file another program wrote, edited in the piano roll as the user
// edits it: a note dragged an octave up with the mouse, the file saved as a
// MIDI file that python3-mido reads with that note moved and nothing else
// changed; then the edit mode (Ctrl+2) and a click add a quarter note.
TEST_F(Program, ANoteDraggedAnOctaveUpInThePianoRollIsSavedAsMidi) {
  if (!ViewRegistered("Piano Roll")) GTEST_SKIP() << "the piano-roll plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Dragged.mid";
  const std::string saved = g_dir + "/songs/Dragged saved.mid";
  const std::string script = g_dir + "/dragged.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "if sys.argv[1] == 'write':\n"
           "    f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "    c = mido.MidiTrack(); f.tracks.append(c)\n"
           "    c.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
           "    c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "    c.append(mido.MetaMessage('end_of_track', time=7680))\n"
           "    t = mido.MidiTrack(); f.tracks.append(t)\n"
           "    t.append(mido.Message('note_on', note=55, velocity=90, time=960))\n"
           "    t.append(mido.Message('note_off', note=55, velocity=0, time=480))\n"
           "    b = mido.MidiTrack(); f.tracks.append(b)\n"
           "    for i, n in enumerate([36, 43, 40]):\n"
           "        b.append(mido.Message('note_on', channel=1, note=n, velocity=70 + i, time=0))\n"
           "        b.append(mido.Message('note_off', channel=1, note=n, velocity=0, time=960))\n"
           "    f.save(sys.argv[2])\n"
           "else:\n"
           "    f = mido.MidiFile(sys.argv[2])\n"
           "    notes = []\n"
           "    for tr in f.tracks:\n"
           "        now, on = 0, {}\n"
           "        for m in tr:\n"
           "            now += m.time\n"
           "            if m.type == 'note_on' and m.velocity > 0:\n"
           "                on[(m.channel, m.note)] = (now, m.velocity)\n"
           "            elif m.type in ('note_off', 'note_on') and (m.channel, m.note) in on:\n"
           "                start, vel = on.pop((m.channel, m.note))\n"
           "                notes.append((m.channel, m.note, start * 480 // f.ticks_per_beat,\n"
           "                              (now - start) * 480 // f.ticks_per_beat, vel))\n"
           "    for n in sorted(notes):\n"
           "        print(*n)\n";
  }
  ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' write '" + midi + "'").c_str()), 0);
  EXPECT_EQ(SecondStart(g_dir, {midi}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
  MCOpusDoc* doc = FindDocument(midi);
  CMainFrame* frame = Frame();
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, 38635);
  Pump();
  CView* notes = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    if (std::string(view->GetRuntimeClass()->m_lpszClassName) == "CKeystripView") notes = view;
  }
  ASSERT_NE(notes, nullptr);
  CFrameWnd* roll = notes->GetParentFrame();
  frame->MDIActivate(roll);
  frame->MDIMaximize(roll);
  notes->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  // The one note of the first staff, found by its colour: the rows where a
  // run of the bar colour is longest.
  auto findBar = [&](CRect& bar) {
    const QImage shot = PfGrabWindow(notes->m_hWnd).convertToFormat(QImage::Format_RGB32);
    const double scale = shot.devicePixelRatio() > 0 ? shot.devicePixelRatio() : 1.0;
    const COLORREF c = ::GetSysColor(COLOR_BTNSHADOW);
    const QRgb colour = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    int best = 0;
    std::vector<std::pair<int, std::pair<int, int>>> rows;
    for (int y = 0; y < shot.height(); ++y) {
      int run = 0, longest = 0, end = 0;
      for (int x = 0; x < shot.width(); ++x) {
        run = shot.pixel(x, y) == colour ? run + 1 : 0;
        if (run > longest) longest = run, end = x;
      }
      best = std::max(best, longest);
      rows.push_back({longest, {end - longest + 1, end}});
    }
    bar.SetRectEmpty();
    if (best < 8) return false;
    for (int y = 0; y < (int)rows.size(); ++y) {
      if (rows[y].first * 2 < best) continue;
      const CRect row((int)(rows[y].second.first / scale), (int)(y / scale), (int)(rows[y].second.second / scale) + 1,
                      (int)(y / scale) + 1);
      if (bar.IsRectEmpty())
        bar = row;
      else
        bar.UnionRect(&bar, &row);
    }
    return true;
  };
  CRect bar;
  ASSERT_TRUE(findBar(bar)) << "the note shows as a bar";
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_piano_roll_before_drag.png").c_str());
  // A row is the bar's inner height and its outline.
  const int row = bar.Height() + 1;
  ASSERT_GE(row, 4);
  const QPoint grab(bar.left + bar.Width() / 3, bar.CenterPoint().y);
  const QPoint up(grab.x(), grab.y() - 12 * row);
  ASSERT_GT(up.y(), 0) << "an octave up is in sight";
  // The mouse as the user moves it: down on the bar, away, up an octave and
  // released there; the drag runs while the button is down.
  QWidget* widget = PfClientWidget(notes->m_hWnd);
  auto mouse = [widget](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &e);
  };
  // Each event follows the one before it, so that a slow machine (or a
  // sanitizer build) cannot deliver the release before the drag has begun.
  QTimer::singleShot(20, [&] {
    mouse(QEvent::MouseMove, grab + QPoint(0, -row), Qt::LeftButton);
    QTimer::singleShot(50, [&] {
      mouse(QEvent::MouseMove, grab + QPoint(0, -6 * row), Qt::LeftButton);
      QTimer::singleShot(50, [&] {
        mouse(QEvent::MouseMove, up, Qt::LeftButton);
        QTimer::singleShot(50, [&] { mouse(QEvent::MouseButtonRelease, up, Qt::NoButton); });
      });
    });
  });
  const int undo = doc->GetBaseEvent()->GetUndoCount();
  mouse(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  Pump();
  ASSERT_TRUE(PumpUntil([&] { return doc->GetBaseEvent()->GetUndoCount() == undo + 1; })) << "one step";
  notes->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_piano_roll_after_drag.png").c_str());
  CRect moved;
  ASSERT_TRUE(findBar(moved) || !doc->GetSelection().IsEmpty());
  EXPECT_TRUE(doc->IsModified());

  // Saved as a MIDI file and read by mido: the note is an octave higher at
  // its time, with its length and velocity; the other staff is as it was.
  ASSERT_TRUE(doc->DoSave(saved.c_str(), TRUE));
  FILE* out = popen(("/usr/bin/python3 '" + script + "' read '" + saved + "'").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string listed;
  char line[256];
  while (fgets(line, sizeof line, out)) listed += line;
  pclose(out);
  EXPECT_EQ(listed,
            "0 67 960 480 90\n"
            "1 36 0 960 70\n"
            "1 40 1920 960 72\n"
            "1 43 960 960 71\n");

  // The palette's quarter note (its Notes page from the Tools menu) enters
  // the insert mode; a click adds the note and Undo takes it out again.
  // Sounding notes: the score view ties a note over a barline to a silent
  // continuation note of its own.
  auto count = [&] {
    ACFindEvents found(1);
    found.AddEvtType(37);
    found.Apply(doc->GetBaseEvent());
    int sounding = 0;
    for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;)
      if (found.GetEvents().GetNext(pos)->GetDuration()->GetTicks(480) > 0) ++sounding;
    return sounding;
  };
  const int before = count();
  frame->SendMessage(WM_COMMAND, 38960);
  Pump();
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_TRUE(palette && palette->IsVisible());
  CWnd* page = palette->GetPage(0);
  ASSERT_NE(page, nullptr);
  page->SendMessage(WM_COMMAND, MAKEWPARAM(18436, BN_CLICKED), (LPARAM)::GetDlgItem(page->m_hWnd, 18436));
  // The user goes back to the piano roll to click.
  frame->MDIActivate(roll);
  notes->SetFocus();
  Pump();
  ASSERT_EQ(SCMode::GetMode(), 1502);
  ASSERT_EQ(SCMode::GetEventType(), 37);
  {
    ECBase* element = SCMode::GetEvent();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetEventId(), 37);
    element->Ref();
    element->Unref(1);
  }
  const QPoint empty(bar.right + 5 * bar.Width(), bar.top - 3 * row);
  QTimer::singleShot(20, [&] { mouse(QEvent::MouseButtonRelease, empty, Qt::NoButton); });
  mouse(QEvent::MouseButtonPress, empty, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(PumpUntil([&] { return count() == before + 1; })) << "a quarter note added";
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Insert Notes"));
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_piano_roll_palette_note.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(count(), before) << "Undo takes the note out";
  frame->ShowControlBar(palette, FALSE, FALSE);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// A MIDI file another program wrote, opened as the user opens it; the Tools
// menu's "Event List" shows its tree; choosing the performance in the tree
// with the mouse lists every event, and the Delete key takes the selected
// row away as one undo step.
TEST_F(Program, AMidiFileOpensInTheEventListAndItsEventsAreListedAndDeleted) {
  if (!ViewRegistered("Event List")) GTEST_SKIP() << "the event-list plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Listed.mid";
  const std::string script = g_dir + "/listed.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "c = mido.MidiTrack(); f.tracks.append(c)\n"
           "c.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
           "c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "c.append(mido.MetaMessage('end_of_track', time=3840))\n"
           "t = mido.MidiTrack(); f.tracks.append(t)\n"
           "t.append(mido.MetaMessage('track_name', name='Melody', time=0))\n"
           "t.append(mido.Message('program_change', program=12, time=0))\n"
           "t.append(mido.Message('control_change', control=10, value=30, time=0))\n"
           "for i in range(8):\n"
           "    t.append(mido.Message('note_on', note=60 + i, velocity=100, time=0))\n"
           "    t.append(mido.Message('note_off', note=60 + i, velocity=0, time=480))\n"
           "t.append(mido.Message('pitchwheel', pitch=4096, time=0))\n"
           "f.save(sys.argv[1])\n";
  }
  ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + midi + "'").c_str()), 0);
  EXPECT_EQ(SecondStart(g_dir, {midi}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
  MCOpusDoc* doc = FindDocument(midi);
  CMainFrame* frame = Frame();
  HMENU bar = ::GetMenu(frame->m_hWnd);
  HMENU tools = ::GetSubMenu(bar, MCGetMenuIndex(bar, "&Tools"));
  char item[128] = "";
  ASSERT_GT(::GetMenuString(tools, 38633, item, sizeof item, MF_BYCOMMAND), 0);
  EXPECT_NE(std::string(item).find("Event List"), std::string::npos) << item;
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, 38633);
  Pump();
  CView* listView = nullptr;
  CView* treeView = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    const std::string name = view->GetRuntimeClass()->m_lpszClassName;
    if (name == "CTabulonView") listView = view;
    if (name == "CMidiTreeView") treeView = view;
  }
  ASSERT_NE(listView, nullptr);
  ASSERT_NE(treeView, nullptr);
  CFrameWnd* window = listView->GetParentFrame();
  ASSERT_TRUE(window->IsWindowVisible());
  // The frame opens within the workspace: its caption and buttons show (it
  // opened as wide as the screen).
  {
    CRect workspace, opened;
    ::GetWindowRect(frame->m_hWndMDIClient, &workspace);
    window->GetWindowRect(&opened);
    EXPECT_TRUE(opened.left >= workspace.left && opened.top >= workspace.top && opened.right <= workspace.right &&
                opened.bottom <= workspace.bottom)
        << "frame (" << opened.left << "," << opened.top << ")-(" << opened.right << "," << opened.bottom
        << ") workspace (" << workspace.left << "," << workspace.top << ")-(" << workspace.right << ","
        << workspace.bottom << ")";
    PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_event_list_opened.png").c_str());
  }
  frame->MDIActivate(window);
  frame->MDIMaximize(window);
  Pump();
  HWND list = ::GetWindow(listView->m_hWnd, GW_CHILD);
  HWND tree = ::GetWindow(treeView->m_hWnd, GW_CHILD);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0) << "nothing is listed before a choice";
  // The tree shows the performance under the file's name; a click on it
  // chooses it.
  HTREEITEM root = (HTREEITEM)::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  ASSERT_NE(root, nullptr);
  char label[64] = "";
  TVITEM tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = root;
  tv.pszText = label;
  tv.cchTextMax = sizeof label;
  ::SendMessage(tree, TVM_GETITEM, 0, (LPARAM)&tv);
  EXPECT_EQ(std::string(label), "Listed");
  RECT r{};
  memcpy(&r, &root, sizeof root);  // the item goes in where the rectangle comes back
  ASSERT_TRUE(::SendMessage(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ::SendMessage(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessage(tree, WM_LBUTTONUP, 0, at);
  // 8 notes, the program change, the pan, the bend and the tempo.
  EXPECT_TRUE(PumpUntil([&] { return ::SendMessage(list, LVM_GETITEMCOUNT, 0, 0) == 12; }))
      << ::SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
  listView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_event_list.png").c_str());
  // The first row selected and deleted with the Delete key: one undo step.
  const int undo = doc->GetBaseEvent()->GetCommandMgr().GetUndoCount();
  LVITEM sel{};
  sel.stateMask = LVIS_SELECTED;
  sel.state = LVIS_SELECTED;
  ::SendMessage(list, LVM_SETITEMSTATE, 0, (LPARAM)&sel);
  ::SendMessage(list, WM_KEYDOWN, VK_DELETE, 0);
  Pump();
  EXPECT_EQ(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 11);
  EXPECT_EQ(doc->GetBaseEvent()->GetCommandMgr().GetUndoCount(), undo + 1);
  doc->OnCloseDocument();
  Pump();
}

// The mixer: Tools > Mixer (Alt+2) and the edit bar's button show and hide
// the docked bar; a MIDI file another program wrote gets a strip per staff,
// whose meters move while it plays.
TEST_F(Program, TheMixerShowsAStripPerStaffOfAMidiFileAndItsMetersMoveWhileItPlays) {
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  CMainFrame* frame = Frame();
  CMixerWnd* mixer = frame->GetMixerWnd();
  ASSERT_NE(mixer, nullptr);
  ASSERT_TRUE(mixer->m_hWnd);
  // The menu item is enabled and toggles the bar; so does the edit bar's button.
  struct Probe : CCmdUI {
    BOOL enabled = FALSE;
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int) override {}
  } probe;
  probe.m_nID = ID_TOOL_MIXER;
  frame->OnUpdateToolWindow(&probe);
  EXPECT_TRUE(probe.enabled);
  const BOOL shown = mixer->IsVisible();
  frame->SendMessage(WM_COMMAND, ID_TOOL_MIXER);
  Pump();
  EXPECT_NE(mixer->IsVisible(), shown);
  // Alt+2 is the menu item's key.
  MSG key{frame->m_hWnd, WM_SYSKEYDOWN, '2', (LPARAM)(1u << 29), 0, {0, 0}};
  HACCEL accel = frame->GetDefaultAccelerator();
  ASSERT_NE(accel, nullptr);
  EXPECT_TRUE(::TranslateAccelerator(frame->m_hWnd, accel, &key));
  Pump();
  EXPECT_EQ(mixer->IsVisible(), shown);
  HWND button = ::GetDlgItem(frame->GetBar(CMainFrame::kEditBar)->m_hWnd, ID_BAR_MIXER);
  ASSERT_NE(button, nullptr);
  auto click = [&] {
    ::SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
  };
  if (!mixer->IsVisible()) {
    click();
  }
  ASSERT_TRUE(mixer->IsVisible());
  click();
  EXPECT_FALSE(mixer->IsVisible());
  click();
  ASSERT_TRUE(mixer->IsVisible());

  const std::string midi = g_dir + "/songs/Mixed.mid";
  const std::string script = g_dir + "/mixed.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "c = mido.MidiTrack(); f.tracks.append(c)\n"
           "c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "for ch in range(3):\n"
           "    t = mido.MidiTrack(); f.tracks.append(t)\n"
           "    t.append(mido.MetaMessage('track_name', name='Part %d' % (ch + 1), time=0))\n"
           "    for i in range(32):\n"
           "        t.append(mido.Message('note_on', channel=ch, note=60 + ch, velocity=120, time=0))\n"
           "        t.append(mido.Message('note_off', channel=ch, note=60 + ch, velocity=0, time=240))\n"
           "f.save(sys.argv[1])\n";
  }
  ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + midi + "'").c_str()), 0);
  EXPECT_EQ(SecondStart(g_dir, {midi}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
  MCOpusDoc* doc = FindDocument(midi);
  MCOpusDoc::SetActiveDoc(doc);
  if (CMDIChildWnd* child = FrameOf(doc)) frame->MDIActivate(child);
  ASSERT_TRUE(PumpUntil([&] { return mixer->GetDocument() == doc; }));
  const int staves = doc->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1);
  ASSERT_GE(staves, 3);
  EXPECT_EQ(mixer->GetStripArea().GetTrackCount(), staves);
  EXPECT_EQ(mixer->GetStripArea().GetTrack(0)->GetName(), CString("Part 1"));
  // The meters move while it plays, and fall back to 0 when it stops.
  frame->SendMessage(WM_COMMAND, ID_PERFORM_PLAY);
  ASSERT_TRUE(PumpUntil([&] { return (doc->GetSequence()->GetState() & CSequence::kPlaying) != 0; }));
  EXPECT_TRUE(PumpUntil([&] {
    for (int i = 0; i < mixer->GetStripArea().GetTrackCount(); ++i)
      if (mixer->GetStripArea().GetTrack(i)->GetMeter().GetLitHeight() > 0) return true;
    return false;
  })) << "a strip's meter rises";
  EXPECT_TRUE(PumpUntil([&] { return mixer->GetMasterArea()->GetMeter().GetLitHeight() > 0; }));
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_mixer_playing.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_PERFORM_STOP);
  ASSERT_TRUE(PumpUntil([&] {
    return !(doc->GetSequence()->GetState() & CSequence::kPlaying) && !CPortlane::GetPortlane()->IsActive();
  }));
  EXPECT_TRUE(PumpUntil([&] { return mixer->GetMasterArea()->GetMeter().GetLitHeight() == 0; }));
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The file the next Open or Save dialog answers; empty: the dialog is cancelled.
std::string g_dialogAnswer;

BOOL AnswerFileDialog(const char*, void* record) {
  auto* ofn = (LPOPENFILENAME)record;
  if (g_dialogAnswer.empty()) return FALSE;
  snprintf(ofn->lpstrFile, ofn->nMaxFile - 1, "%s", g_dialogAnswer.c_str());
  ofn->lpstrFile[g_dialogAnswer.size() + 1] = 0;
  return TRUE;
}

int CountWaveClips(MCOpusDoc* doc) {
  ACFindEvents find;
  find.AddEvtType(70);
  find.Apply(doc->GetBaseEvent());
  return (int)find.GetEvents().GetCount();
}

}  // namespace

// A MIDI file another program wrote, shown in the wave view from the Tools
// menu; in the edit mode a click on a row inserts a wave file sox wrote, which
// plays with the document; a wave track armed from its form records from the
// wave input, and the recording is kept under the name the user gives, as a
// second clip.
TEST_F(Program, AWaveFileInsertedInTheWaveViewPlaysAndARecordingIsKept) {
  if (!ViewRegistered("Wave View")) GTEST_SKIP() << "the wave-view plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  if (system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
  const std::string midi = g_dir + "/songs/Waved.mid";
  const std::string script = g_dir + "/waved.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "c = mido.MidiTrack(); f.tracks.append(c)\n"
           "c.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
           "c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "c.append(mido.MetaMessage('end_of_track', time=20 * 1920))\n"
           "t = mido.MidiTrack(); f.tracks.append(t)\n"
           "t.append(mido.Message('note_on', note=60, velocity=80, time=0))\n"
           "t.append(mido.Message('note_off', note=60, velocity=0, time=19 * 1920))\n"
           "f.save(sys.argv[1])\n";
  }
  ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + midi + "'").c_str()), 0);
  const std::string tone = g_dir + "/tone.wav";
  ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 1 '" + tone + "' synth 2 sine 440").c_str()), 0);
  EXPECT_EQ(SecondStart(g_dir, {midi}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
  MCOpusDoc* doc = FindDocument(midi);
  CMainFrame* frame = Frame();
  HMENU bar = ::GetMenu(frame->m_hWnd);
  HMENU tools = ::GetSubMenu(bar, MCGetMenuIndex(bar, "&Tools"));
  char item[128] = "";
  ASSERT_GT(::GetMenuString(tools, 38634, item, sizeof item, MF_BYCOMMAND), 0);
  EXPECT_NE(std::string(item).find("Wave View"), std::string::npos) << item;

  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, 38634);
  Pump();
  CView* area = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    if (std::string(view->GetRuntimeClass()->m_lpszClassName) == "CWaveScrollView") area = view;
  }
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(CountWaveClips(doc), 0);

  // Insert: the edit mode, a click on the second row at 1 s, the Open dialog
  // answered.
  frame->SendMessage(WM_COMMAND, ID_EDIT_MODE);
  Pump();
  g_dialogAnswer = tone;
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
  area->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 15 + 45 + 10));
  area->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 15 + 45 + 10));
  Pump();
  PfSetCommonDialogHook(old);
  EXPECT_EQ(CountWaveClips(doc), 1);
  EXPECT_TRUE(doc->IsModified());

  frame->SendMessage(WM_COMMAND, ID_PERFORM_PLAY);
  EXPECT_TRUE(PumpUntil([&] { return (doc->GetSequence()->GetState() & CSequence::kPlaying) != 0; }));
  for (int i = 0; i < 30; ++i) {
    Pump();
    usleep(10000);
  }
  area->GetParentFrame()->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_wave_view.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_PERFORM_STOP);
  EXPECT_TRUE(PumpUntil([&] {
    return !(doc->GetSequence()->GetState() & CSequence::kPlaying) && !CPortlane::GetPortlane()->IsActive();
  }));

  // Record: the wave input reads a file; the first row's form arms its track.
  const std::string voice = g_dir + "/wave-in.wav";
  ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 2 '" + voice + "' synth 5 sine 330").c_str()), 0);
  ASSERT_GT(CPortlane::GetPortlane()->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT), 0);
  CWnd* panel = ((CSplitterWnd*)area->GetParent())->GetPane(0, 0);
  HWND form = ::GetWindow(panel->m_hWnd, GW_CHILD);
  HWND mode = ::GetDlgItem(::GetDlgItem(form, 15452), 15462);
  ASSERT_NE(mode, nullptr);
  ::SendMessage(mode, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ::SendMessage(mode, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  Pump();
  const std::string kept = g_dir + "/kept.wav";
  g_dialogAnswer = kept;
  old = PfSetCommonDialogHook(&AnswerFileDialog);
  const auto recordAt = std::chrono::steady_clock::now();
  frame->SendMessage(WM_COMMAND, ID_PERFORM_RECORD);
  EXPECT_TRUE(PumpUntil([&] { return (doc->GetSequence()->GetState() & CSequence::kRecording) != 0; }));
  for (int i = 0; i < 150; ++i) {
    Pump();
    usleep(10000);
  }
  frame->SendMessage(WM_COMMAND, ID_PERFORM_STOP);
  // A loaded machine pumps slowly: the transport ran as long as this took.
  const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - recordAt).count();
  EXPECT_TRUE(PumpUntil([&] { return access(kept.c_str(), F_OK) == 0 && CountWaveClips(doc) == 2; }));
  PfSetCommonDialogHook(old);
  auto soxi = [&](const char* option) {
    FILE* info = popen(("soxi " + std::string(option) + " '" + kept + "' 2>/dev/null").c_str(), "r");
    double value = 0;
    if (info) {
      if (fscanf(info, "%lf", &value) != 1) value = 0;
      pclose(info);
    }
    return value;
  };
  // Recorded in the engine's wave format (22050 Hz mono), for about the 1.5 s
  // or more the transport ran, never longer.
  EXPECT_EQ(soxi("-r"), 22050);
  EXPECT_EQ(soxi("-c"), 1);
  EXPECT_GT(soxi("-D"), 1.0);
  EXPECT_LT(soxi("-D"), ran + 0.5);
  area->GetParentFrame()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_wave_recorded.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The class of the inspector's active page, or "" when it shows none.
std::string InspectorPageClass(CPropertiesWnd* inspector) {
  CInspector* sheet = inspector ? inspector->GetInspector() : nullptr;
  CPropertyPage* page = sheet && sheet->m_hWnd && sheet->IsWindowVisible() ? sheet->GetActivePage() : nullptr;
  return page ? page->GetRuntimeClass()->m_lpszClassName : "";
}

// The classes of the sheet's pages, in order.
std::string InspectorPageClasses(CPropertiesWnd* inspector) {
  std::string names;
  CInspector* sheet = inspector ? inspector->GetInspector() : nullptr;
  for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
    names += std::string(i ? "|" : "") + sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName;
  return names;
}

std::string InspectorTabs(CPropertiesWnd* inspector) {
  std::string names;
  CInspector* sheet = inspector->GetInspector();
  for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
    names += std::string(i ? "|" : "") + (LPCTSTR)sheet->GetPage(i)->m_strCaption;
  return names;
}

// A control of a window or of any window below it.
HWND FindControl(HWND parent, int id) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) == id) return child;
    if (HWND below = FindControl(child, id)) return below;
  }
  return nullptr;
}

void ClickAt(HWND window, int x, int y) {
  ::SendMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::SendMessage(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Messages pass the application's pre-translation, as its loop passes them.
BOOL PreTranslateAsTheLoop(MSG* msg) {
  CWinApp* app = AfxGetThread();
  return app && app->PreTranslateMessage(msg);
}

// Ctrl+E as the keyboard gives it to the frame.
void PressCtrlE(CMainFrame* frame) {
  QWidget* widget = PfClientWidget(frame->m_hWnd);
  ASSERT_NE(widget, nullptr);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, "\x05");
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_E, Qt::ControlModifier, "\x05");
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &ctrl);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
  QCoreApplication::sendEvent(widget, &ctrlUp);
}

// The command of a main-menu item found by its text ("&File", "&Close").
UINT MenuCommand(CMainFrame* frame, const char* menu, const char* item) {
  HMENU bar = ::GetMenu(frame->m_hWnd);
  const int at = bar ? MCGetMenuIndex(bar, menu) : -1;
  HMENU sub = at >= 0 ? ::GetSubMenu(bar, at) : nullptr;
  for (int i = 0; sub && i < ::GetMenuItemCount(sub); ++i) {
    char text[128] = "";
    ::GetMenuString(sub, (UINT)i, text, sizeof text, MF_BYPOSITION);
    std::string shown = text;
    shown = shown.substr(0, shown.find('\t'));
    if (shown == item) return ::GetMenuItemID(sub, i);
  }
  return 0;
}

// The frames showing a document's views (every view has a frame, hidden
// until its view is shown).
std::set<CFrameWnd*> FramesOf(MCOpusDoc* doc) {
  std::set<CFrameWnd*> frames;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;)
    if (CFrameWnd* f = doc->GetNextView(pos)->GetParentFrame())
      if (f->IsWindowVisible()) frames.insert(f);
  return frames;
}

}  // namespace

// A MIDI file open in one to four views, its note shown in the inspector and
// its strips in the mixer, closed with File > Close: no tool window
// keeps the closed document (the mixer's timer and a click on it read only
// the document left active), and the closing document never becomes active
// again while its frames go one by one.
TEST_F(Program, ClosingADocumentInSeveralViewsLeavesNoToolWindowHoldingIt) {
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  CMainFrame* frame = Frame();
  CMixerWnd* mixer = frame->GetMixerWnd();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(mixer, nullptr);
  ASSERT_NE(inspector, nullptr);
  if (!mixer->IsVisible()) frame->SendMessage(WM_COMMAND, ID_TOOL_MIXER);
  if (!inspector->IsVisible()) frame->SendMessage(WM_COMMAND, ID_TOOL_INSPECTOR);
  Pump();
  ASSERT_TRUE(mixer->IsVisible());
  const UINT close = MenuCommand(frame, "&File", "&Close");
  ASSERT_NE(close, 0u);
  // The document closed is the only one: no other takes its place.
  g_app->CloseAllDocuments(FALSE);
  Pump();
  ASSERT_TRUE(Documents().empty());
  std::vector<UINT> views;
  MCPluginList& plugins = CPluginView::GetPlugins();
  for (POSITION pos = plugins.GetHeadPosition(); pos;)
    views.push_back(static_cast<CPluginView*>(plugins.GetNext(pos))->GetViewID());
  const std::string script = g_dir + "/closing.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "c = mido.MidiTrack(); f.tracks.append(c)\n"
           "c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "for ch in range(2):\n"
           "    t = mido.MidiTrack(); f.tracks.append(t)\n"
           "    t.append(mido.MetaMessage('track_name', name='Part %d' % (ch + 1), time=0))\n"
           "    for i in range(16):\n"
           "        t.append(mido.Message('note_on', channel=ch, note=60 + i % 5, velocity=90, time=0))\n"
           "        t.append(mido.Message('note_off', channel=ch, note=60 + i % 5, velocity=0, time=480))\n"
           "f.save(sys.argv[1])\n";
  }
  for (int count = 1; count <= 4 && count <= (int)views.size(); ++count) {
    SCOPED_TRACE("views " + std::to_string(count));
    const std::string midi = g_dir + "/songs/Closing " + std::to_string(count) + ".mid";
    ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + midi + "'").c_str()), 0);
    ASSERT_EQ(SecondStart(g_dir, {midi}), 0);
    ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
    MCOpusDoc* doc = FindDocument(midi);
    frame->MDIActivate(FrameOf(doc));
    ASSERT_TRUE(PumpUntil([&] { return MCOpusDoc::GetActiveDoc() == doc; }));
    // More views through the Tools menu's commands, each on the document.
    for (UINT id : views) {
      if ((int)FramesOf(doc).size() >= count) break;
      frame->SendMessage(WM_COMMAND, id);
      Pump();
    }
    ASSERT_EQ((int)FramesOf(doc).size(), count);
    ASSERT_TRUE(PumpUntil([&] { return mixer->GetDocument() == doc; }));
    EXPECT_GE(mixer->GetStripArea().GetTrackCount(), 2);
    // A note in the inspector.
    ECBase* note = FirstNote(doc);
    ASSERT_NE(note, nullptr);
    CTypedPtrList<MCEventList, ECBase*> chosen;
    chosen.AddTail(note);
    (new SCSelection(1701, &chosen))->Apply(doc->GetBaseEvent());
    Pump();
    ASSERT_NE(inspector->GetInspector(), nullptr);

    // The document's first frame is the active one, as after a click on it:
    // it goes first, and the client activates the next frame meanwhile.
    frame->MDIActivate(FrameOf(doc));
    Pump();
    const void* closed = doc;
    frame->SendMessage(WM_COMMAND, close);
    // Gone, and held by none at once, before any posted message or timer.
    ASSERT_EQ(FindDocument(midi), nullptr);
    EXPECT_NE((const void*)MCOpusDoc::GetActiveDoc(), closed);
    EXPECT_NE((const void*)mixer->GetDocument(), closed);
    EXPECT_EQ(mixer->GetDocument(), MCOpusDoc::GetActiveDoc());
    CInspector* sheet = inspector->GetInspector();
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      auto* page = dynamic_cast<MCInspectorPage*>(sheet->GetPage(i));
      if (page) {
        EXPECT_NE((const void*)page->GetDocument(), closed) << "page " << i;
      }
    }
    // The level timer runs on, and a click on the strips reads what is shown.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(350);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    ClickAt(mixer->GetStripArea().m_hWnd, 3, 3);
    Pump();
    EXPECT_EQ(mixer->GetDocument(), MCOpusDoc::GetActiveDoc());
    if (count == 4 || count == (int)views.size()) {
      mixer->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_mixer_after_close.png").c_str());
    }
  }
}

// Edit > Select > Events... (Ctrl+E) with only dynamics, only tempo marks or
// only flow-control marks ticked selects them; the inspector shows their page.
TEST_F(Program, SelectEventsWithMarksShowsTheirPageInTheInspector) {
  const std::string path = g_dir + "/songs/Marked.qzm";
  WriteDocument(path, 4);
  EXPECT_EQ(SecondStart(g_dir, {path}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(path) != nullptr; }));
  MCOpusDoc* doc = FindDocument(path);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  frame->MDIActivate(FrameOf(doc));
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECConductorStaff* staff = conductor->GetConductorStaff();
  ASSERT_NE(staff, nullptr);
  // A repeat at bar 2, a tempo mark at bar 3, a crescendo on staff 1.
  auto* repeat = new ECFlowControl(1);
  MCTime bar2(4.0f), bar3(8.0f);
  repeat->SetTime(&bar2);
  staff->AddChild(repeat, 1);
  auto* tempo = new ECTempo(0, MCTime(0.0f));
  tempo->SetTime(&bar3);
  tempo->SetValue(90.0f);
  staff->GetTempoEnv()->AddChild(tempo, 1);
  auto* track = dynamic_cast<DCsqStaff*>(conductor->GetTrack(1, 1, 0)->GetData(0, 1));
  ASSERT_NE(track, nullptr);
  auto* crescendo = new ECDynamic(5, MCTime(2.0f));
  crescendo->SetControllerNum(7);
  crescendo->SetTime(&bar2);
  crescendo->SetValue(40.0f);
  track->GetMidiEnvelopeMgr(0, 1)->GetControllerEnv(7, 1)->AddChild(crescendo, 1);

  const struct {
    int type;
    const char* page;
  } rows[] = {{21, "PCsvDynamic"}, {57, "PCsqTempo"}, {24, "PCsvFlow"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.page);
    bool answered = false;
    std::function<void()> poll = [&] {
      HWND dialog = ::FindWindow(nullptr, "Select Events");
      if (!dialog || !::IsWindowVisible(dialog)) {
        QTimer::singleShot(5, poll);
        return;
      }
      // Only the row's kind ticked, as clicks on the check boxes leave it.
      HWND types = ::GetDlgItem(dialog, IDC_SE_TYPES);
      const int count = (int)::SendMessage(types, LVM_GETITEMCOUNT, 0, 0);
      for (int i = 0; i < count; ++i) {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        ::SendMessage(types, LVM_GETITEM, 0, (LPARAM)&item);
        LVITEM check{};
        check.stateMask = LVIS_STATEIMAGEMASK;
        check.state = INDEXTOSTATEIMAGEMASK((int)item.lParam == row.type ? 2 : 1);
        ::SendMessage(types, LVM_SETITEMSTATE, (WPARAM)i, (LPARAM)&check);
      }
      answered = true;
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    QTimer::singleShot(0, poll);
    ::SetFocus(frame->m_hWnd);
    PfSetPreTranslateHook(&PreTranslateAsTheLoop);
    PressCtrlE(frame);
    EXPECT_TRUE(PumpUntil([&] { return answered; }, 5000));
    Pump();
    PfSetPreTranslateHook(nullptr);
    EXPECT_FALSE(doc->GetSelection().IsEmpty());
    for (POSITION pos = doc->GetSelection().GetHeadPosition(); pos;)
      EXPECT_EQ(doc->GetSelection().GetNext(pos)->GetEventId(), row.type);
    // The kind's page is among the sheet's: the notation pages of the kind
    // come before it.
    EXPECT_NE(InspectorPageClasses(inspector).find(row.page), std::string::npos) << InspectorPageClasses(inspector);
  }
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_flow.png").c_str());
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// Rows of the event list select controllers, pitch bends, system messages,
// dynamics and tempo marks: the inspector shows each kind's page. A strip
// of the mixer selects its staff: instrument, appearance and performance.
TEST_F(Program, EventListRowsAndMixerStripsShowTheirPagesInTheInspector) {
  if (!ViewRegistered("Event List")) GTEST_SKIP() << "the event-list plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Inspected.mid";
  const std::string script = g_dir + "/inspected.py";
  {
    std::ofstream out(script);
    out << "import mido, sys\n"
           "f = mido.MidiFile(type=1, ticks_per_beat=480)\n"
           "c = mido.MidiTrack(); f.tracks.append(c)\n"
           "c.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))\n"
           "c.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))\n"
           "c.append(mido.MetaMessage('end_of_track', time=1920))\n"
           "t = mido.MidiTrack(); f.tracks.append(t)\n"
           "t.append(mido.MetaMessage('track_name', name='Inspected', time=0))\n"
           "t.append(mido.Message('control_change', control=10, value=30, time=0))\n"
           "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
           "t.append(mido.Message('note_off', note=60, velocity=0, time=480))\n"
           "t.append(mido.Message('pitchwheel', pitch=4096, time=0))\n"
           "t.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=480))\n"
           "f.save(sys.argv[1])\n";
  }
  ASSERT_EQ(system(("/usr/bin/python3 '" + script + "' '" + midi + "'").c_str()), 0);
  EXPECT_EQ(SecondStart(g_dir, {midi}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(midi) != nullptr; }));
  MCOpusDoc* doc = FindDocument(midi);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, 38633);
  Pump();
  CView* listView = nullptr;
  CView* treeView = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    const std::string name = view->GetRuntimeClass()->m_lpszClassName;
    if (name == "CTabulonView") listView = view;
    if (name == "CMidiTreeView") treeView = view;
  }
  ASSERT_NE(listView, nullptr);
  ASSERT_NE(treeView, nullptr);
  CFrameWnd* window = listView->GetParentFrame();
  frame->MDIActivate(window);
  frame->MDIMaximize(window);
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  HWND list = ::GetWindow(listView->m_hWnd, GW_CHILD);
  HWND tree = ::GetWindow(treeView->m_hWnd, GW_CHILD);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(tree, nullptr);
  HTREEITEM root = (HTREEITEM)::SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  ASSERT_NE(root, nullptr);
  RECT r{};
  memcpy(&r, &root, sizeof root);
  ASSERT_TRUE(::SendMessage(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
  ClickAt(tree, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return ::SendMessage(list, LVM_GETITEMCOUNT, 0, 0) >= 5; }));
  // Each row clicked as the mouse does: the page of its kind.
  std::set<std::string> pages;
  const int rows = (int)::SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
  for (int i = 0; i < rows; ++i) {
    RECT row{};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(::SendMessage(list, LVM_GETITEMRECT, (WPARAM)i, (LPARAM)&row));
    ECBase* before = doc->GetSelection().IsEmpty() ? nullptr : doc->GetSelection().GetHead();
    ClickAt(list, row.left + 4, (row.top + row.bottom) / 2);
    // The list publishes its selection on a short timer.
    ASSERT_TRUE(PumpUntil([&] {
      return doc->GetSelection().GetCount() == 1 && doc->GetSelection().GetHead() != before;
    })) << i;
    ECBase* selected = doc->GetSelection().GetHead();
    Pump();
    // The kind's page among the sheet's (a tempo mark's notation page comes
    // before it).
    const std::string classes = InspectorPageClasses(inspector) + "|";
    for (size_t at = 0, bar; (bar = classes.find('|', at)) != std::string::npos; at = bar + 1)
      pages.insert(classes.substr(at, bar - at));
    if (selected->GetEventId() == 56) {
      CString data;
      inspector->GetInspector()->GetActivePage()->GetDlgItemText(4483, data);
      EXPECT_EQ(data, "f0 7e 7f 09 01 f7 ");
      PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_sysex.png").c_str());
    }
  }
  // A note's notation page comes before its performance page.
  for (const char* page : {"PCsqControlChange", "PCsvNote", "PCsqPitchBend", "PCsqSysEx", "PCsqTempo"})
    EXPECT_TRUE(pages.count(page)) << page;

  // The mixer's strip of the staff.
  CMixerWnd* mixer = frame->GetMixerWnd();
  ASSERT_NE(mixer, nullptr);
  if (!mixer->IsVisible()) frame->SendMessage(WM_COMMAND, ID_TOOL_MIXER);
  ASSERT_TRUE(PumpUntil([&] { return mixer->GetDocument() == doc && mixer->GetStripArea().GetTrackCount() > 0; }));
  CWnd* strip = mixer->GetStripArea().GetTrack(0);
  ASSERT_NE(strip, nullptr);
  ClickAt(strip->m_hWnd, 2, 2);
  ASSERT_TRUE(PumpUntil([&] { return doc->GetSelection().GetCount() == 1; }));
  EXPECT_EQ(doc->GetSelection().GetHead()->GetEventId(), 55);
  Pump();
  EXPECT_EQ(InspectorTabs(inspector), "&Instrument|&Appearance|&Performance|&Actions");
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_inspector_mixer_staff.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_TOOL_MIXER);
  frame->ShowControlBar(inspector, FALSE, FALSE);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// A clip selected in the wave view shows the wave page; the view's switch
// to measures and back changes the page's times.
TEST_F(Program, AWaveClipSelectedInTheWaveViewShowsItsPageInTheInspector) {
  if (!ViewRegistered("Wave View")) GTEST_SKIP() << "the wave-view plug-in is not beside the program";
  if (system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is missing";
  const std::string tone = g_dir + "/inspected.wav";
  ASSERT_EQ(system(("sox -n -r 22050 -b 16 -c 1 '" + tone + "' synth 2 sine 440").c_str()), 0);
  const std::string path = g_dir + "/songs/Clipped.qzm";
  WriteDocument(path, 4);
  EXPECT_EQ(SecondStart(g_dir, {path}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(path) != nullptr; }));
  MCOpusDoc* doc = FindDocument(path);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  MCOpusDoc::SetActiveDoc(doc);
  frame->MDIActivate(FrameOf(doc));
  frame->SendMessage(WM_COMMAND, 38634);
  Pump();
  CView* area = nullptr;
  for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
    CView* view = doc->GetNextView(pos);
    if (std::string(view->GetRuntimeClass()->m_lpszClassName) == "CWaveScrollView") area = view;
  }
  ASSERT_NE(area, nullptr);
  frame->MDIActivate(area->GetParentFrame());
  Pump();
  // A clip inserted in the edit mode on the second row, then clicked in the
  // select mode.
  frame->SendMessage(WM_COMMAND, ID_EDIT_MODE);
  Pump();
  g_dialogAnswer = tone;
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
  ClickAt(area->m_hWnd, 50, 15 + 45 + 10);
  Pump();
  PfSetCommonDialogHook(old);
  ASSERT_EQ(CountWaveClips(doc), 1);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  ClickAt(area->m_hWnd, 60, 15 + 45 + 10);
  Pump();
  // Alt+Enter: the inspector shows the clip.
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  ASSERT_TRUE(PumpUntil([&] { return InspectorPageClass(inspector) == "PCsqWave"; }, 3000));
  CPropertyPage* page = inspector->GetInspector()->GetActivePage();
  CString text;
  page->GetDlgItemText(4451, text);
  EXPECT_EQ(std::string((LPCTSTR)text), tone);
  page->GetDlgItemText(4455, text);
  EXPECT_EQ(text, "22.050 kHz 16-bit Mono");
  page->GetDlgItemText(4453, text);
  EXPECT_EQ(text, "0:00:02.000");
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_wave.png").c_str());
  // Play shows the page's own picture, not the transport button's of the
  // same caption (drawn on magenta).
  const std::string button = ArtifactDir() + "/corvale_inspector_wave_play.png";
  ASSERT_TRUE(PfSaveWindowPng(::GetDlgItem(page->m_hWnd, 4456), button.c_str()));
  QImage shot(QString::fromStdString(button));
  ASSERT_FALSE(shot.isNull());
  int magenta = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) magenta += (shot.pixel(x, y) & 0xFFFFFF) == 0xFF00FF;
  EXPECT_EQ(magenta, 0);
  // Play plays the file on the default wave output, its button held down;
  // Play again stops it and the button comes up.
  auto* wavePage = dynamic_cast<PCsqWave*>(page);
  ASSERT_NE(wavePage, nullptr);
  auto* play = dynamic_cast<MCButton*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, 4456)));
  ASSERT_NE(play, nullptr);
  ClickAt(play->m_hWnd, 5, 5);
  EXPECT_NE(wavePage->GetPlayTag(), 0);
  EXPECT_EQ(play->GetButtonState(), 1);
  for (int i = 0; i < 10; ++i) {
    Pump();
    usleep(5000);
  }
  EXPECT_EQ(play->GetButtonState(), 1) << "the two seconds are still playing";
  ClickAt(play->m_hWnd, 5, 5);
  EXPECT_EQ(wavePage->GetPlayTag(), 0);
  EXPECT_EQ(play->GetButtonState(), 0);
  Pump();
  EXPECT_EQ(play->GetButtonState(), 0);
  // The bar's Measures button: bar:beat:tick on the page; Seconds: back.
  CWnd* waveFrame = area->GetParentFrame();
  HWND measures = FindControl(waveFrame->m_hWnd, 15398);
  HWND seconds = FindControl(waveFrame->m_hWnd, 15397);
  ASSERT_NE(measures, nullptr);
  ASSERT_NE(seconds, nullptr);
  ClickAt(measures, 3, 3);
  Pump();
  page->GetDlgItemText(4453, text);
  EXPECT_EQ(text.GetLength(), 8) << (LPCTSTR)text;  // quarters:ticks
  page->GetDlgItemText(4452, text);
  EXPECT_EQ(text.Find(':'), 3) << (LPCTSTR)text;  // bar:beat:tick
  ClickAt(seconds, 3, 3);
  Pump();
  page->GetDlgItemText(4453, text);
  EXPECT_EQ(text, "0:00:02.000");
  frame->ShowControlBar(inspector, FALSE, FALSE);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// Notes selected, Actions > Velocity shows the effect on the inspector's
// "&Actions" page; Apply at 50 % halves the velocities as one step, which
// Edit > Undo takes back under the effect's name.
TEST_F(Program, ActionsVelocityAppliesToTheSelectedNotesAndEditUndoTakesItBack) {
  const std::string path = g_dir + "/songs/Actions.qzm";
  MCOpusDoc* doc = OpenActive(path);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  Pump();
  ACFindEvents found;
  found.AddEvtType(37);
  found.SetMaxEventCount(3);
  found.Apply(doc->GetBaseEvent());
  ASSERT_EQ(found.GetEventCount(), 3);
  std::vector<ECBase*> notes;
  for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;) notes.push_back(found.GetEvents().GetNext(pos));
  auto velocity = [](ECBase* note) {
    auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
    return data ? (int)data->GetNoteOnData().GetDataByte2() : -1;
  };
  ASSERT_EQ(velocity(notes[0]), 100);
  (new SCSelection(1701, &found.GetEvents()))->Apply(doc->GetBaseEvent());
  Pump();

  // The "&Actions" menu of the notes, after "&Music".
  CMenu* bar = frame->GetMenu();
  ASSERT_NE(bar, nullptr);
  HMENU actions = nullptr;
  for (int i = 0; i < (int)bar->GetMenuItemCount(); ++i) {
    CString text;
    bar->GetMenuString((UINT)i, text, MF_BYPOSITION);
    if (text == "&Actions") actions = ::GetSubMenu(bar->GetSafeHmenu(), i);
  }
  ASSERT_NE(actions, nullptr);
  std::string listed;
  UINT velocityId = 0;
  for (int i = 0; i < ::GetMenuItemCount(actions); ++i) {
    char text[64] = "";
    ::GetMenuString(actions, (UINT)i, text, sizeof text, MF_BYPOSITION);
    listed += std::string(i ? "|" : "") + text;
    if (std::string(text) == "Velocity") velocityId = ::GetMenuItemID(actions, i);
  }
  // The chord plug-in's "Identify Chord" joins the effects plug-in's, in
  // name order.
  EXPECT_EQ(listed.substr(0, 77), "Duration|Identify Chord|Inversion|Move|Quantize|Retrograde|Transpose|Velocity");
  ASSERT_NE(velocityId, 0u);
  frame->SendMessage(WM_COMMAND, velocityId, 0);
  Pump();
  EXPECT_EQ(InspectorPageClass(inspector), "PCEffects");
  HWND percent = FindControl(inspector->m_hWnd, 19645);
  ASSERT_NE(percent, nullptr);
  EXPECT_TRUE(::IsWindowVisible(percent));
  ::SetWindowText(percent, "50");
  HWND apply = FindControl(inspector->m_hWnd, ID_APPLY_NOW);
  ASSERT_NE(apply, nullptr);
  ::SendMessage(::GetParent(apply), WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)apply);
  Pump();
  EXPECT_EQ(velocity(notes[0]), 50);
  EXPECT_EQ(velocity(notes[2]), 50);
  EXPECT_TRUE(doc->IsModified());
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_actions_velocity.png").c_str());

  // Edit > Undo names the step and takes it back.
  CString undoText;
  doc->GetBaseEvent()->GetUndoString(undoText, -1);
  EXPECT_STREQ((LPCTSTR)undoText, "Velocity");
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(velocity(notes[0]), 100);
  EXPECT_EQ(velocity(notes[2]), 100);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_actions_undone.png").c_str());

  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The id of an item of the "&Actions" menu the main window shows, 0 when it
// is not there.
UINT ActionsMenuItem(CMainFrame* frame, const char* name) {
  CMenu* bar = frame->GetMenu();
  if (!bar) return 0;
  for (int i = 0; i < (int)bar->GetMenuItemCount(); ++i) {
    CString text;
    bar->GetMenuString((UINT)i, text, MF_BYPOSITION);
    if (text != "&Actions") continue;
    HMENU actions = ::GetSubMenu(bar->GetSafeHmenu(), i);
    for (int j = 0; j < ::GetMenuItemCount(actions); ++j) {
      char item[64] = "";
      ::GetMenuString(actions, (UINT)j, item, sizeof item, MF_BYPOSITION);
      if (std::string(item) == name) return ::GetMenuItemID(actions, j);
    }
  }
  return 0;
}

namespace {

// The whole tree as text, with each note's key, velocities and notated
// spelling beside kernwood's own fields.
std::string TreeText(MCOpusDoc* doc) {
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = [](ECBase* e) {
    std::ostringstream out;
    if (auto* data = dynamic_cast<DCsqNote*>(e->GetData(0, 0)))
      out << " key=" << (int)data->GetNoteOnData().GetDataByte1()
          << " vel=" << (int)data->GetNoteOnData().GetDataByte2() << "/" << (int)data->GetNoteOffData().GetDataByte2()
          << " voice=" << e->GetVoice();
    return out.str();
  };
  std::string text = structure::Picture(doc->GetBaseEvent()).text;
  more = saved;
  return text;
}

// Edit > Undo gives back the text before, Edit > Redo the text after, twice.
void ExpectUndoAndRedoExact(CWnd* frame, MCOpusDoc* doc, const std::string& before, const std::string& after) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    Pump();
    const std::string undone = TreeText(doc);
    EXPECT_TRUE(undone == before) << "undo: " << FirstDifference(before, undone);
    frame->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
    Pump();
    const std::string redone = TreeText(doc);
    EXPECT_TRUE(redone == after) << "redo: " << FirstDifference(after, redone);
  }
}

}  // namespace

// Each effect of the Actions menu, chosen by its text with the first
// measure's notes selected, set on the inspector's "&Actions" page and
// applied: one step; Undo gives back the whole tree as it was and Redo the
// tree after the effect, twice over.
TEST_F(Program, EveryActionIsUndoneAndRedoneExactly) {
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  auto type = [&](int id, const char* text) {
    HWND edit = FindControl(inspector->m_hWnd, id);
    ASSERT_NE(edit, nullptr) << id;
    ::SetWindowText(edit, text);
  };
  // Keys typed into a field, over what it holds.
  auto typeKeys = [&](int id, const char* text) {
    HWND edit = FindControl(inspector->m_hWnd, id);
    ASSERT_NE(edit, nullptr) << id;
    ::SetFocus(edit);
    ::SendMessage(edit, EM_SETSEL, 0, -1);
    QWidget* widget = PfWindowWidget(edit);
    ASSERT_NE(widget, nullptr);
    for (const char* c = text; *c; ++c) {
      const QString ch(QChar::fromLatin1(*c));
      QKeyEvent press(QEvent::KeyPress, (Qt::Key)ch.at(0).unicode(), Qt::NoModifier, ch);
      QKeyEvent release(QEvent::KeyRelease, (Qt::Key)ch.at(0).unicode(), Qt::NoModifier, ch);
      QCoreApplication::sendEvent(widget, &press);
      QCoreApplication::sendEvent(widget, &release);
    }
    Pump();
  };
  auto click = [&](int id) {
    HWND button = FindControl(inspector->m_hWnd, id);
    ASSERT_NE(button, nullptr) << id;
    ::SendMessage(button, BM_CLICK, 0, 0);
  };
  auto choose = [&](int id, const char* text) {
    HWND box = FindControl(inspector->m_hWnd, id);
    ASSERT_NE(box, nullptr) << id;
    ASSERT_GE(::SendMessage(box, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)text), 0) << text;
    ::SendMessage(::GetParent(box), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)box);
  };
  // A check box clicked until it is checked.
  auto check = [&](int id) {
    HWND box = FindControl(inspector->m_hWnd, id);
    ASSERT_NE(box, nullptr) << id;
    if (::SendMessage(box, BM_GETCHECK, 0, 0) != BST_CHECKED) ::SendMessage(box, BM_CLICK, 0, 0);
    ASSERT_EQ(::SendMessage(box, BM_GETCHECK, 0, 0), BST_CHECKED) << id;
  };
  // The row of a staff list's check box, ticked.
  auto tick = [&](int id, int row) {
    HWND list = FindControl(inspector->m_hWnd, id);
    ASSERT_NE(list, nullptr) << id;
    LVITEM item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(2);
    ASSERT_TRUE(::SendMessage(list, LVM_SETITEMSTATE, (WPARAM)row, (LPARAM)&item)) << row;
  };
  // What the rows select before they open the menu.
  enum Selected { kNotes, kStaff, kLyric, kNothing };
  // Quantize needs notes off the beat; Move Lyrics syllables under the
  // first and third notes of staff 1.
  auto late = [](ECConductor* conductor) {
    ACFindEvents found;
    found.AddEvtType(37);
    found.Apply(conductor->GetMeasure(1, 1));
    int n = 0;
    for (POSITION pos = found.GetEvents().GetHeadPosition(); pos; ++n) {
      ECBase* note = found.GetEvents().GetNext(pos);
      MCTime at(n + 0.1f * (float)(n + 1));
      note->SetTime(&at);
    }
  };
  auto sung = [](ECConductor* conductor) {
    for (int n = 0; n < 4; n += 2) {
      auto* lyric = new ECLyric(CString("la"));
      MCTime at((float)n);
      lyric->SetTime(&at);
      lyric->SetVerse(1);
      lyric->SetVoiceTrack(0, 1);
      conductor->GetMeasure(1, 1)->AddChild(lyric, 1);
    }
  };
  struct Row {
    const char* item;
    std::function<void()> set;  // the form's fields, as the user sets them
    Selected selected = kNotes;
    std::function<void(ECConductor*)> edit = nullptr;  // the document as written
  } rows[] = {
      {"Velocity", [&] { type(19645, "50"); }},
      {"Duration",
       [&] {
         click(19501);
         typeKeys(19504, "50");
       }},
      {"Transpose", [&] { choose(19512, "Major 2nd"); }},
      {"Voice",
       [&] {
         click(19661);
         typeKeys(19662, "2");
       }},
      {"Retrograde", nullptr},
      {"Inversion", nullptr},
      // The amount from the form's note-value menu: a quarter.
      {"Move",
       [&] {
         HWND amount = FindControl(inspector->m_hWnd, 19485);
         ASSERT_NE(amount, nullptr);
         ::SendMessage(::GetParent(amount), WM_COMMAND, 48132, 0);
       }},
      // Starts onto quarters, all the way.
      {"Quantize",
       [&] {
         check(19622);
         choose(19625, "Quarter Note");
         HWND amount = FindControl(inspector->m_hWnd, 19621);
         ASSERT_NE(amount, nullptr);
         ::SendMessage(amount, TBM_SETPOS, TRUE, 100);
         ::SendMessage(::GetParent(amount), WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), (LPARAM)amount);
       },
       kNotes, late},
      // The staff forms, with staff 1 selected.
      {"Copy Staff", nullptr, kStaff},
      {"Merge Staves",
       [&] {
         tick(19541, 1);
         check(19543);
       },
       kStaff},
      {"Split Staff",
       [&] {
         typeKeys(19553, "C4");
         typeKeys(19554, "D4");
       },
       kStaff},
      {"Order Staves",
       [&] {
         HWND list = FindControl(inspector->m_hWnd, 19571);
         ASSERT_NE(list, nullptr);
         ::SendMessage(list, LB_SETCURSEL, 1, 0);
         click(19572);
       },
       kStaff},
      {"Group Staves", [&] { tick(19610, 1); }, kStaff},
      {"Transpose By Instrument", [&] { choose(19522, "Clarinet, A"); }, kStaff},
      {"Move Lyrics", [&] { typeKeys(19691, "1"); }, kLyric, sung},
      // Nothing selected: the effects of the whole score.
      {"Velocity", [&] { type(19645, "50"); }, kNothing},
      {"Transpose", [&] { choose(19512, "Major 2nd"); }, kNothing},
      {"Retrograde", nullptr, kNothing},
      {"Voice",
       [&] {
         click(19661);
         typeKeys(19662, "2");
       },
       kNothing},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    const std::string path = g_dir + "/songs/Action " + std::to_string(n++) + ".qzm";
    MCOpusDoc* doc = OpenActive(path, row.edit);
    ASSERT_NE(doc, nullptr);
    ECPerformance* perf = doc->GetBaseEvent();
    ECConductor* conductor = perf->GetConductor();
    if (row.selected == kNothing) {
      (new SCSelection(1700))->Apply(perf);
    } else if (row.selected == kStaff) {
      ECBase* staff = conductor->GetTrack(1, 1, 0);
      ASSERT_NE(staff, nullptr);
      (new SCSelection(1701, staff))->Apply(perf);
    } else {
      ACFindEvents found;
      found.AddEvtType(row.selected == kLyric ? 30 : 37);
      found.Apply(conductor->GetMeasure(1, 1));
      ASSERT_EQ(found.GetEventCount(), row.selected == kLyric ? 2 : 4);
      if (row.selected == kLyric) found.GetEvents().RemoveTail();  // the first syllable
      (new SCSelection(1701, &found.GetEvents()))->Apply(perf);
    }
    Pump();
    const UINT id = ActionsMenuItem(frame, row.item);
    ASSERT_NE(id, 0u) << "in the menu";
    frame->SendMessage(WM_COMMAND, id, 0);
    Pump();
    ASSERT_EQ(InspectorPageClass(inspector), "PCEffects");
    if (row.set) row.set();
    Pump();
    const std::string before = TreeText(doc);
    const int steps = perf->GetUndoCount();
    HWND apply = FindControl(inspector->m_hWnd, ID_APPLY_NOW);
    ASSERT_NE(apply, nullptr);
    ::SendMessage(::GetParent(apply), WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)apply);
    Pump();
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << "one step";
    const std::string after = TreeText(doc);
    EXPECT_TRUE(after != before) << "the effect changed the score";
    ExpectUndoAndRedoExact(frame, doc, before, after);
    (new SCSelection(1700))->Apply(perf);
    Pump();
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
  }
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
}

// The score view's plug-in beside the program: a MIDI file another program
// wrote, named on the command line, opens in the score view notated: its
// notes carry notation data and are drawn on the page. No box says that no
// plug-in was found.
TEST_F(Program, AMidiFileFromTheCommandLineOpensNotatedInTheScoreView) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  for (const std::string& box : g_boxes) EXPECT_EQ(box.find("No plugins were found"), std::string::npos) << box;
  // The score view is the first view: documents open in it.
  EXPECT_EQ(ViewTitle(), "Music Score");
  const std::string midi = g_dir + "/songs/Straight.mid";
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = ScoreViewOf(doc);
  ASSERT_NE(score, nullptr) << "the file opened in the score view";
  CFrameWnd* scoreFrame = score->GetParentFrame();
  ASSERT_TRUE(scoreFrame->IsWindowVisible());
  EXPECT_STREQ(scoreFrame->GetRuntimeClass()->m_lpszClassName, "CScoreWnd");
  // Notated: the first measure's notes have their notation data.
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECMeasure* first = conductor->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(first);
  ASSERT_EQ(notes.GetEvents().GetCount(), 4);
  for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;) {
    DCBase* data = notes.GetEvents().GetNext(pos)->GetData(2, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->GetRuntimeClass()->m_lpszClassName, "DCsvNote");
  }
  frame->MDIActivate(scoreFrame);
  frame->MDIMaximize(scoreFrame);
  Pump();
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_view.png").c_str());
  // The page is drawn on the desktop colour, the notes in black on it.
  const QImage shot = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  const COLORREF desktop = ::GetSysColor(COLOR_BACKGROUND);
  int white = 0, black = 0, around = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QRgb p = shot.pixel(x, y);
      white += p == qRgb(255, 255, 255);
      black += qGray(p) < 60;
      around += p == qRgb(GetRValue(desktop), GetGValue(desktop), GetBValue(desktop));
    }
  EXPECT_GT(white, shot.width() * shot.height() / 4) << "the page";
  EXPECT_GT(black, 200) << "staves and notes";
  EXPECT_GT(around, 100) << "the desktop around the page";
  // The notated times the note page asks for: the second quarter of the
  // first measure starts a quarter in and lasts a quarter.
  ECBase* second = notes.GetEvents().GetAt(notes.GetEvents().FindIndex(1));
  SCNotationInfo info(5200);
  info.SetInfoCode(3);
  MCEventList one;
  one.AddTail(second);
  info.SetEvents(one);
  info.Apply(doc->GetBaseEvent());
  MCTime start, length;
  ASSERT_TRUE(info.GetInfo(second, 1, start));
  ASSERT_TRUE(info.GetInfo(second, 2, length));
  EXPECT_EQ(start.GetTicks(256), 256);
  EXPECT_EQ(length.GetTicks(256), 256);
  // The View menu's Track View and Page View: the margin pane (child 4) in
  // the one, the page buttons (13400, 13401) in the other.
  frame->SendMessage(WM_COMMAND, 13351);
  Pump();
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(score->m_hWnd, 4)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(score->m_hWnd, 13400)));
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_track_view.png").c_str());
  frame->SendMessage(WM_COMMAND, 13352);
  Pump();
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(score->m_hWnd, 4)));
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(score->m_hWnd, 13400)));
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(score->m_hWnd, 13401)));
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// Aligned 2 x 2 pixel blocks of a picture holding ink (not all of the
// background), and those of them not of one colour: a picture drawn at a
// pixel a unit and blown up to twice its size has none of the second kind.
struct InkBlocks {
  int ink = 0, mixed = 0;
};
InkBlocks BlocksOf(const QImage& shot, const QRect& r, QRgb background) {
  InkBlocks b;
  for (int y = r.top() & ~1; y + 1 <= r.bottom(); y += 2)
    for (int x = r.left() & ~1; x + 1 <= r.right(); x += 2) {
      const QRgb p[4] = {shot.pixel(x, y), shot.pixel(x + 1, y), shot.pixel(x, y + 1), shot.pixel(x + 1, y + 1)};
      if (p[0] == background && p[1] == background && p[2] == background && p[3] == background) continue;
      b.ink++;
      if (!(p[0] == p[1] && p[1] == p[2] && p[2] == p[3])) b.mixed++;
    }
  return b;
}

// On a dense screen (the scale 2 run) the score view's picture and the time
// display are drawn at the screen's pixels through their memory bitmaps: a
// one-unit line is one unit of pixels, black next to white with no grey, and
// glyphs and digits are drawn there, not blown up from one pixel a unit.
TEST_F(Program, TheScoreAndTheTimeDisplayAreDrawnAtTheScreensPixels) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Dense.mid";
  MCOpusDoc* doc = OpenFixture(QuarterBars(8), midi);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  Pump();
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const qreal k = PixelRatio(score->m_hWnd);
  PfSaveWindowPng(score->m_hWnd, (ArtifactDir() + "/corvale_score_pixels.png").c_str());
  const QImage page = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  const QRgb white = qRgb(255, 255, 255);
  // The staff lines (black, or grey in another colour scheme): groups of
  // rows most of whose pixels across the page are of one colour, with white
  // rows above and below. Each is one unit of rows, with no other colour
  // along it as a line blown up smoothly has (a few such pixels are the
  // smoothed edges of the notes on it).
  const int x0 = page.width() * 3 / 10, x1 = page.width() * 95 / 100, span = x1 - x0;
  auto rowColour = [&](int y) {
    std::map<QRgb, int> count;
    for (int x = x0; x < x1; ++x) count[page.pixel(x, y)]++;
    for (const auto& c : count)
      if (c.second >= span * 7 / 10) return c.first;
    return QRgb(0);  // no colour of its own
  };
  int lines = 0, wrongLines = 0, firstLine = -1, lastLine = -1;
  std::string seen;
  for (int y = 1; y + 1 < page.height(); ++y) {
    const QRgb colour = rowColour(y);
    if (colour == 0 || colour == white || rowColour(y - 1) != white) continue;
    int rows = 1;
    while (y + rows + 1 < page.height() && rowColour(y + rows) == colour) rows++;
    if (rowColour(y + rows) != white) continue;
    int grey = 0;
    for (int x = x0; x < x1; ++x)
      for (int edge : {y - 1, y + rows}) grey += page.pixel(x, edge) != white && qGray(page.pixel(x, edge)) > 60;
    lines++;
    // A unit is a whole number of pixels at a whole scale; at one and a half
    // a line takes the one or two pixels whose middles it covers.
    if (rows != (int)std::floor(k) && rows != (int)std::ceil(k)) wrongLines++;
    if (grey > span / 10) wrongLines++;
    seen += std::to_string(rows) + "/" + std::to_string(grey) + " ";
    if (firstLine < 0) firstLine = y;
    lastLine = y + rows;
    y += rows;
  }
  EXPECT_GE(lines, 10) << "staff lines: " << seen;
  EXPECT_EQ(wrongLines, 0) << "lines not one unit thick and sharp (rows/grey pixels beside them): " << seen;
  // The notes' heads, stems and flags on the staves are drawn at the
  // screen's pixels.
  ASSERT_GE(firstLine, 0);
  const InkBlocks notes =
      BlocksOf(page, QRect(x0, firstLine - (int)(20 * k), span, lastLine - firstLine + (int)(40 * k)), white);
  EXPECT_GT(notes.ink, 100);
  if (k == 2.0) {
    EXPECT_GT(notes.mixed, notes.ink / 20) << "the score looks blown up";
  }

  // Scrolled by lines, the picture moved in the back buffer is the one drawn
  // afresh: also at one and a half pixels a unit, where an odd number of
  // units is no whole number of pixels. Scrolled back, the strip drawn at the
  // top or left holds every element that reaches into it.
  auto* view = dynamic_cast<MCScrollView*>(score);
  ASSERT_NE(view, nullptr);
  const std::pair<UINT, UINT> scrolls[] = {{WM_VSCROLL, SB_LINEDOWN}, {WM_VSCROLL, SB_LINEDOWN},
                                           {WM_VSCROLL, SB_LINEUP},   {WM_HSCROLL, SB_LINEDOWN},
                                           {WM_HSCROLL, SB_LINEDOWN}, {WM_HSCROLL, SB_LINEUP}};
  int step = 0;
  for (const auto& scroll : scrolls) {
    const std::string shot = ArtifactDir() + "/corvale_score_scrolled_" + std::to_string(++step);
    const CPoint before = view->GetScrollOffset();
    score->SendMessage(scroll.first, MAKEWPARAM(scroll.second, 0), 0);
    Pump();
    const CPoint after = view->GetScrollOffset();
    const QImage moved = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
    moved.save(QString::fromStdString(shot + ".png"));
    view->SetNeedsDraw(TRUE);
    score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const QImage fresh = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(moved.size(), fresh.size());
    int differ = 0;
    std::string where;
    for (int y = 0; y < fresh.height(); ++y)
      for (int x = 0; x < fresh.width(); ++x)
        if (moved.pixel(x, y) != fresh.pixel(x, y) && differ++ < 8)
          where += " " + std::to_string(x) + "," + std::to_string(y);
    if (differ) fresh.save(QString::fromStdString(shot + "_fresh.png"));
    EXPECT_EQ(differ, 0) << "scrolled from " << before.x << "," << before.y << " to " << after.x << "," << after.y
                         << "; pixels" << where;
  }

  auto* timeBar = static_cast<CTimeBar*>(frame->GetBar(CMainFrame::kTimeBar));
  ASSERT_NE(timeBar, nullptr);
  HWND display = timeBar->GetDisplay()->m_hWnd;
  ASSERT_TRUE(::IsWindowVisible(display));
  ::RedrawWindow(display, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(display, (ArtifactDir() + "/corvale_time_display_pixels.png").c_str());
  const QImage time = PfGrabWindow(display).convertToFormat(QImage::Format_RGB32);
  ASSERT_GE(time.height(), (int)(8 * k));
  // The sunken edge: its outer line one unit of shadow, then one of dark
  // shadow, each of one colour, from the pixel its top edge rounds to.
  const int mid = time.width() / 2;
  auto row = [&](int units) { return (int)std::floor(units * k + 0.5); };
  const QRgb shadow = time.pixel(mid, 0), dark = time.pixel(mid, row(1));
  EXPECT_NE(shadow, dark);
  for (int y = 0; y < row(1); ++y) EXPECT_EQ(time.pixel(mid, y), shadow) << y;
  for (int y = row(1); y < row(2); ++y) EXPECT_EQ(time.pixel(mid, y), dark) << y;
  // The digits and the units' labels.
  RECT client;
  ::GetClientRect(display, &client);
  const QRect inside((int)(3 * k), (int)(3 * k), (int)((client.right - 6) * k), (int)((client.bottom - 6) * k));
  const InkBlocks digits = BlocksOf(time, inside, time.pixel(inside.left(), inside.top()));
  EXPECT_GT(digits.ink, 20);
  if (k == 2.0) {
    EXPECT_GT(digits.mixed, digits.ink / 8) << "the time display looks blown up";
  }
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The picture a light bitmap button shows, as the screen should hold it: its
// dense form on a dense screen, each pixel its colour-table entry.
QImage ShownPicture(MCButton2* button, qreal k) {
  MCBitmap* picture = button->GetImage(button->GetShownIndex());
  if (picture && k != 1.0) picture = picture->GetDense(k);
  if (!picture || picture->GetColorDepth() != 8) return QImage();
  const CSize size = picture->GetDimensions();
  const long row = MCBitmap::CalcScanWidth(size.cx);
  QImage image(size.cx, size.cy, QImage::Format_RGB32);
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      const RGBQUAD c = picture->GetColorTable()[picture->GetData()[(size.cy - 1 - y) * row + x]];
      image.setPixel(x, y, qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    }
  return image;
}

// Nearest pixels of a picture at one pixel a unit enlarged k times.
QImage BlownUp(const QImage& unit, qreal k) {
  QImage out((int)std::ceil(unit.width() * k), (int)std::ceil(unit.height() * k), QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      out.setPixel(x, y,
                   unit.pixel(std::min(unit.width() - 1, (int)(x / k)), std::min(unit.height() - 1, (int)(y / k))));
  return out;
}

// The tool bars' button pictures are drawn at the screen's pixels: on a dense
// screen, two or one and a half pixels a unit, every shown button holds its
// dense picture pixel for pixel (slants and curves in single screen pixels,
// which a picture blown up cannot have), and at one pixel a unit the pictures
// are those the bars always had.
TEST_F(Program, TheToolBarPicturesAreDrawnAtTheScreensPixels) {
  CMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  const qreal k = PixelRatio(frame->m_hWnd);
  struct Bar {
    int which;
    const char* name;
    std::vector<MCButton2*> buttons;
  };
  std::vector<Bar> bars = {{CMainFrame::kFileBar, "file", {}},
                           {CMainFrame::kEditBar, "edit", {}},
                           {CMainFrame::kTransportBar, "transport", {}}};
  auto* file = static_cast<CFileBar*>(frame->GetBar(CMainFrame::kFileBar));
  auto* edit = static_cast<CMusicBar*>(frame->GetBar(CMainFrame::kEditBar));
  auto* transport = static_cast<CTransport*>(frame->GetBar(CMainFrame::kTransportBar));
  ASSERT_TRUE(file && edit && transport);
  for (int i = 0; i < 4; ++i) bars[0].buttons.push_back(file->GetButton(i));
  for (int i = 0; i < 3; ++i) bars[1].buttons.push_back(edit->GetModeButtonCtrl(i));
  for (int i = 0; i < 3; ++i) bars[1].buttons.push_back(edit->GetToolButtonCtrl(i));
  for (int i = 0; i < CTransport::kButtons; ++i) bars[2].buttons.push_back(transport->GetButton(i));
  for (Bar& bar : bars) {
    CControlBar* window = frame->GetBar(bar.which);
    const bool wasShown = window->IsWindowVisible();
    if (!wasShown) frame->ShowControlBar(window, TRUE, FALSE);
    Pump();
    window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    PfSaveWindowPng(window->m_hWnd, (ArtifactDir() + "/corvale_toolbar_" + bar.name + ".png").c_str());
    const QImage shot = PfGrabWindow(window->m_hWnd).convertToFormat(QImage::Format_RGB32);
    int shown = 0, wrong = 0, mixed = 0, notBlownUp = 0;
    for (MCButton2* button : bar.buttons) {
      if (!button->m_hWnd || !button->IsWindowVisible()) continue;
      ++shown;
      CRect r;
      button->GetWindowRect(&r);
      window->ScreenToClient(&r);
      const QImage want = ShownPicture(button, k);
      ASSERT_FALSE(want.isNull()) << bar.name << " button " << button->GetDlgCtrlID() << " has no picture for " << k
                                  << " pixels a unit";
      ASSERT_EQ(want.size(), QSize((int)std::ceil(r.Width() * k), (int)std::ceil(r.Height() * k))) << bar.name;
      // The button's own pixels, as its window holds them, and as the bar
      // shows them over the pixels its edges round to.
      const QImage own = PfGrabWindow(button->m_hWnd).convertToFormat(QImage::Format_RGB32);
      ASSERT_EQ(own.size(), want.size()) << bar.name;
      for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) wrong += own.pixel(x, y) != want.pixel(x, y);
      const QRect cover(QPoint(qRound(r.left * k), qRound(r.top * k)),
                        QPoint(qRound(r.right * k) - 1, qRound(r.bottom * k) - 1));
      for (int y = cover.top(); y <= cover.bottom(); ++y)
        for (int x = cover.left(); x <= cover.right(); ++x)
          wrong += shot.pixel(x, y) != want.pixel(x - cover.left(), y - cover.top());
      mixed += BlocksOf(own, own.rect(), qRgb(1, 2, 3)).mixed;
      if (k != std::floor(k)) notBlownUp += want != BlownUp(ShownPicture(button, 1.0), k);
    }
    EXPECT_GE(shown, 3) << bar.name;
    EXPECT_EQ(wrong, 0) << bar.name << ": pixels other than the pictures'";
    if (k == 2.0) {
      EXPECT_GT(mixed, 0) << bar.name << ": the pictures look blown up";
    }
    // At a fraction of a pixel even a picture of straight edges differs from
    // its blow-up, which gives every other unit the extra pixel.
    if (k != std::floor(k)) {
      EXPECT_EQ(notBlownUp, shown) << bar.name << ": pictures blown up from one pixel a unit";
    }
    if (!wasShown) frame->ShowControlBar(window, FALSE, FALSE);
  }
  // At one pixel a unit the pictures are, byte for byte, the ones the bars
  // have always had.
  const std::pair<const char*, int> pictures[] = {
      {"NEW", 3},      {"OPEN", 3},       {"SAVE", 3},      {"PRINT", 3},     {"MODESELECT", 3},
      {"MODEEDIT", 3}, {"MODEHOTKEY", 3}, {"TOOLMUSIC", 3}, {"TOOLMIXER", 3}, {"TOOLPROPERTIES", 3},
      {"LOOP", 4},     {"STEP", 3},       {"RECORD", 3},    {"PAUSE", 3},     {"STOP", 3},
      {"PLAY", 3},     {"PREVIOUS", 3},   {"NEXT", 3},      {"REWIND", 3},    {"FORWARD", 3}};
  unsigned long long hash = 1469598103934665603ULL;
  for (const auto& picture : pictures)
    for (int state = 0; state < picture.second; ++state) {
      size_t size = 0;
      const BYTE* bytes = MCBitmapResources::Find((picture.first + std::to_string(state)).c_str(), &size);
      ASSERT_NE(bytes, nullptr) << picture.first << state;
      for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
    }
  EXPECT_EQ(hash, 0xf0f3e6657c20d026ULL);
}

// A note of a document in the score view, selected through the document:
// the inspector shows the notation's General page; three moves to the right
// and Apply make one step "Edit Note", which Undo in the Edit menu reverses.
TEST_F(Program, ANoteMovedInTheInspectorsGeneralPageIsUndoneFromTheEditMenu) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  const std::string path = g_dir + "/songs/Moved.qzm";
  MCOpusDoc* doc = OpenActive(path);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  ECBase* note = FirstNote(doc);
  ASSERT_NE(note, nullptr);
  ASSERT_NE(note->GetData(2, 0), nullptr) << "notated by the score view";
  auto showGeneral = [&] { return ShowInspectorPage(doc, inspector, note, "PCsvGeneral"); };
  CPropertyPage* page = showGeneral();
  ASSERT_NE(page, nullptr) << InspectorTabs(inspector);
  EXPECT_EQ(InspectorTabs(inspector).find("&General") != std::string::npos, true) << InspectorTabs(inspector);
  CString text;
  page->GetDlgItemText(14411, text);
  EXPECT_STREQ((LPCTSTR)text, "0");
  for (int i = 0; i < 3; ++i) ::SendMessage(::GetDlgItem(page->m_hWnd, 14415), BM_CLICK, 0, 0);
  Pump();
  inspector->GetInspector()->PressButton(PSBTN_APPLYNOW);
  Pump();
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_STREQ((LPCTSTR)label, "Edit Note");
  page = showGeneral();
  ASSERT_NE(page, nullptr);
  page->GetDlgItemText(14411, text);
  EXPECT_STREQ((LPCTSTR)text, "3");
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_general.png").c_str());
  frame->MDIActivate(FrameOf(doc));
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  page = showGeneral();
  ASSERT_NE(page, nullptr);
  page->GetDlgItemText(14411, text);
  EXPECT_STREQ((LPCTSTR)text, "0");
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The palette's items of the Tools menu show the palette on their page, the
// shown page's item checked; choosing the quarter note over the score enters
// the insert mode ("Insert Note"); a choice shows the palette and hides the
// inspector.
TEST_F(Program, ThePaletteFromTheToolsMenuChoosesTheElementToInsert) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  CMainFrame* frame = Frame();
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(palette->m_hWnd, nullptr);
  ASSERT_GE(palette->GetPageCount(), 5) << "the Glyphery pages";
  // The menu holds one item per page, Notes first.
  HMENU menu = ::GetMenu(frame->m_hWnd);
  char text[64] = {};
  ASSERT_GT(::GetMenuString(menu, 38960, text, sizeof text, MF_BYCOMMAND), 0);
  EXPECT_STREQ(text, "&Notes");
  ASSERT_GT(::GetMenuString(menu, 38961, text, sizeof text, MF_BYCOMMAND), 0);
  EXPECT_STREQ(text, "&Accents");

  const std::string midi = g_dir + "/songs/Palette.mid";
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  Pump();

  // Accents (the second item), then Notes: shown on that page, the item checked.
  frame->SendMessage(WM_COMMAND, 38961, 0);
  Pump();
  EXPECT_TRUE(palette->IsVisible());
  EXPECT_EQ(palette->GetActivePage(), 1);
  frame->SendMessage(WM_COMMAND, 38960, 0);
  Pump();
  EXPECT_EQ(palette->GetActivePage(), 0);
  struct Probe : CCmdUI {
    int checked = -1;
    void SetCheck(int check) override { checked = check; }
    void SetRadio(BOOL on) override { checked = on ? 1 : 0; }
    void Enable(BOOL) override {}
  };
  for (UINT id : {38960u, 38961u}) {
    Probe probe;
    probe.m_nID = id;
    probe.DoUpdate(frame, FALSE);
    EXPECT_EQ(probe.checked, id == 38960 ? 1 : 0) << id;
  }

  // The quarter note: insert mode, "Insert Note" in the status bar.
  CWnd* notes = palette->GetPage(0);
  ASSERT_NE(notes, nullptr);
  notes->SendMessage(WM_COMMAND, MAKEWPARAM(18436, BN_CLICKED), (LPARAM)::GetDlgItem(notes->m_hWnd, 18436));
  Pump();
  EXPECT_EQ(SCMode::GetMode(), 1502);
  EXPECT_EQ(SCMode::GetEventType(), 37);
  EXPECT_EQ(std::string(frame->GetStatusBar().GetModeText()), "Insert " + std::string(GetEventString(37)));
  ASSERT_TRUE(PfSaveWindowPng(palette->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_palette.png").c_str()));

  // The score view takes the palette's element as its insert tool; clicks
  // reach its tools once the view's mouse handling is built (the piano roll
  // inserts the palette's note today, above).
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_palette_score.png").c_str());
  // 1502 with "AutoHide" (default 1): the palette shows, the inspector hides.
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  frame->ShowControlBar(inspector, TRUE, FALSE);
  frame->ShowControlBar(palette, FALSE, FALSE);
  Pump();
  notes->SendMessage(WM_COMMAND, MAKEWPARAM(18437, BN_CLICKED), (LPARAM)::GetDlgItem(notes->m_hWnd, 18437));
  Pump();
  EXPECT_TRUE(palette->IsVisible());
  EXPECT_FALSE(inspector->IsVisible());

  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  EXPECT_EQ(SCMode::GetMode(), 1500);
  frame->ShowControlBar(palette, FALSE, FALSE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// Retrograde asks the score view for the notated times: the first
// measure's four quarters of a MIDI file opened in the score view come back
// in reverse order, and Edit > Undo puts them back.
TEST_F(Program, ActionsRetrogradeReversesTheNotesTheScoreViewShows) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Reversed.mid";
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  MCOpusDoc::SetActiveDoc(doc);
  Pump();
  ECMeasure* first = doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  ACFindEvents found;
  found.AddEvtType(37);
  found.Apply(first);
  ASSERT_EQ(found.GetEventCount(), 4);
  std::vector<std::pair<ECBase*, float>> notes;
  for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = found.GetEvents().GetNext(pos);
    notes.push_back({note, note->GetTime()->GetSeconds()});
  }
  (new SCSelection(1701, &found.GetEvents()))->Apply(doc->GetBaseEvent());
  Pump();
  UINT retrograde = 0;
  if (MCPluginList* records = CPluginEffects::FindPlugins(37, FALSE))
    for (POSITION pos = records->GetHeadPosition(); pos;) {
      auto* record = static_cast<CPluginEffects*>(records->GetNext(pos));
      if (record->GetName() == "Retrograde") retrograde = record->GetCommandID();
    }
  ASSERT_NE(retrograde, 0u);
  frame->SendMessage(WM_COMMAND, retrograde, 0);
  Pump();
  EXPECT_EQ(InspectorPageClass(inspector), "PCEffects");
  HWND apply = FindControl(inspector->m_hWnd, ID_APPLY_NOW);
  ASSERT_NE(apply, nullptr);
  ::SendMessage(::GetParent(apply), WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)apply);
  Pump();
  // Quarters at 0, 1, 2, 3: each end is reflected onto the span's start.
  for (const auto& n : notes) EXPECT_FLOAT_EQ(n.first->GetTime()->GetSeconds(), 3.0f - n.second) << n.second;
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_actions_retrograde.png").c_str());
  CString undoText;
  doc->GetBaseEvent()->GetUndoString(undoText, -1);
  EXPECT_STREQ((LPCTSTR)undoText, "Retrograde");
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  for (const auto& n : notes) EXPECT_FLOAT_EQ(n.first->GetTime()->GetSeconds(), n.second);
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The first staff drawn in a view's picture: five long inked lines close
// together (the page's edge is one line alone); top below 0 when none.
struct DrawnStaff {
  QImage shot;
  double scale = 1;  // picture pixels per client unit
  int top = -1, bottom = -1;
  std::vector<int> lines;  // the first row of each long inked line
  // Ink: grey to black, never the desktop's colour (staff lines may be
  // drawn grey by an earlier setting).
  bool Ink(int x, int y) const {
    const QRgb p = shot.pixel(x, y);
    return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qGray(p) < 200;
  }
};

DrawnStaff FindDrawnStaff(CView* view) {
  DrawnStaff staff;
  staff.shot = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  CRect client;
  view->GetClientRect(&client);
  staff.scale = staff.shot.width() / (double)client.Width();
  std::vector<int>& lines = staff.lines;
  for (int y = 0; y < staff.shot.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < staff.shot.width(); ++x) dark += staff.Ink(x, y);
    if (dark > staff.shot.width() / 3 && (lines.empty() || lines.back() != y - 1)) lines.push_back(y);
  }
  for (size_t i = 0; i + 4 < lines.size() && staff.top < 0; ++i)
    if (lines[i + 4] - lines[i] <= 40 * staff.scale) staff.top = lines[i], staff.bottom = lines[i + 4];
  return staff;
}

// The middle of the first staff's second measure as the score view draws
// it, in client units; x below 0 when no staff with two bar lines is drawn.
// The staff starts where its five lines are inked; its clef, key and time
// signature take less than four staff heights. Columns inked from the top
// line to the bottom one after that are bar lines (the first measure's
// time 0 holds the document's own key and tempo, so tools aim past it).
// (Lines run on: the page's edge is inked at the five rows for one column.)
CPoint InTheSecondMeasure(CView* score) {
  const DrawnStaff staff = FindDrawnStaff(score);
  const QImage& shot = staff.shot;
  const int staffTop = staff.top, staffBottom = staff.bottom;
  if (staffTop < 0) return CPoint(-1, -1);
  int staffStart = -1;
  for (int x = 0; x + 8 < shot.width() && staffStart < 0; ++x) {
    int inked = 0;
    for (int y : staff.lines)
      for (int k = 0; k < 8 && y >= staffTop && y <= staffBottom; ++k) inked += staff.Ink(x + k, y);
    if (inked >= 40) staffStart = x;
  }
  if (staffStart < 0) return CPoint(-1, -1);
  std::vector<int> bars;
  for (int x = staffStart + 4 * (staffBottom - staffTop); x < shot.width(); ++x) {
    bool full = true;
    for (int y = staffTop; y <= staffBottom && full; ++y) full = staff.Ink(x, y);
    if (full && (bars.empty() || bars.back() < x - 2)) bars.push_back(x);
  }
  if (bars.size() < 2) return CPoint(-1, -1);
  return CPoint((int)((bars[0] + bars[1]) / 2 / staff.scale), (int)((staffTop + staffBottom) / 2 / staff.scale));
}

// The user's way to a note in the score view in select mode: the ink of the
// first staff, clicked from the left until the selection is one note. The
// client point clicked; x below 0 when no staff or note was found.
CPoint ClickANoteOfTheFirstStaff(CView* score, MCOpusDoc* doc) {
  const DrawnStaff staff = FindDrawnStaff(score);
  const QImage& shot = staff.shot;
  const double scale = staff.scale;
  auto ink = [&](int x, int y) { return staff.Ink(x, y); };
  const int staffTop = staff.top, staffBottom = staff.bottom;
  if (staffTop < 0) return CPoint(-1, -1);  // no staff drawn
  CPoint note(-1, -1);
  std::set<std::pair<int, int>> tried;
  for (int x = 0; x < shot.width() && note.x < 0; ++x)
    for (int y = std::max(0, staffTop - (int)(20 * scale));
         y < std::min(shot.height(), staffBottom + (int)(20 * scale)) && note.x < 0; ++y) {
      if (!ink(x, y)) continue;
      const CPoint at((int)(x / scale), (int)(y / scale));
      if (!tried.insert({at.x / 3, at.y / 3}).second) continue;
      ClickAt(score->m_hWnd, at.x, at.y);
      auto& selection = doc->GetSelection();
      if (selection.GetCount() == 1 && selection.GetHead()->GetEventId() == 37) note = at;
    }
  return note;
}

}  // namespace

// In the score view, a note clicked in the select mode and then
// right-clicked shows the notes' menu, its editing commands enabled; the
// menu changes nothing.
TEST_F(Program, ARightClickOnANoteInTheScoreShowsTheNotesMenu) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Clicked.mid";
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const CPoint note = ClickANoteOfTheFirstStaff(score, doc);
  ASSERT_GE(note.x, 0) << "a note was clicked";
  std::vector<std::pair<std::string, bool>> items;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) items.push_back({a->text().toStdString(), a->isEnabled()});
    menu->grab().save(QString::fromStdString(ArtifactDir() + "/corvale_score_note_menu.png"));
    PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_note_clicked.png").c_str());
    menu->close();
  });
  ::SendMessage(score->m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(note.x, note.y));
  ::SendMessage(score->m_hWnd, WM_RBUTTONUP, 0, MAKELPARAM(note.x, note.y));
  Pump();
  ASSERT_EQ(items.size(), 12u) << "the notes' menu";
  EXPECT_EQ(items[0].first, "&Tie Notes");
  EXPECT_TRUE(items[0].second) << "Tie Notes reaches the view";
  EXPECT_EQ(items[1].first, "&Slur Notes");
  EXPECT_TRUE(items[1].second) << "Slur Notes reaches the view";
  EXPECT_TRUE(items[2].second) << "Stems Up reaches the view";
  EXPECT_EQ(items[8].first, "Add &Glissando");
  EXPECT_EQ(items[11].first, "&Inspector...");
  ASSERT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_EQ(doc->GetSelection().GetHead()->GetEventId(), 37) << "the menu changes nothing";
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {
bool ClickMenuItem(CMainFrame* frame, const std::vector<std::string>& path);
}  // namespace

// Insert Picture from the main menu puts a PNG in a frame of the score view;
// the picture is drawn on the page inside its margins (the guidelines show
// them), below the page number, which stays readable.
TEST_F(Program, InsertPictureFromTheMenuPutsAPngInAFrameOfTheScore) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Pictured.mid";
  // A 120 x 60 PNG, green, written by Qt's image writer.
  const std::string png = g_dir + "/picture.png";
  QImage picture(120, 60, QImage::Format_RGB32);
  picture.fill(qRgb(0, 160, 0));
  ASSERT_TRUE(picture.save(QString::fromStdString(png), "PNG"));
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  // The margins as the guidelines draw them (dotted, in the face colour):
  // the first column and row that hold many of their dots.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const QRgb dot = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Display &Guidelines"}));
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const QImage guides = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  guides.save(QString::fromStdString(ArtifactDir() + "/corvale_score_picture_margins.png"));
  int marginLeft = -1, marginTop = -1;
  for (int x = 0; x < guides.width() && marginLeft < 0; ++x) {
    int n = 0;
    for (int y = 0; y < guides.height(); ++y) n += (guides.pixel(x, y) & 0xFFFFFF) == (dot & 0xFFFFFF);
    if (n > guides.height() / 8) marginLeft = x;
  }
  for (int y = 0; y < guides.height() && marginTop < 0; ++y) {
    int n = 0;
    for (int x = 0; x < guides.width(); ++x) n += (guides.pixel(x, y) & 0xFFFFFF) == (dot & 0xFFFFFF);
    if (n > guides.width() / 8) marginTop = y;
  }
  ASSERT_GE(marginLeft, 0) << "the left margin's guideline";
  ASSERT_GE(marginTop, 0) << "the top margin's guideline";
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Display &Guidelines"}));
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  // The page number's ink in the margins' top-left corner.
  auto numberInk = [&](const QImage& shot) {
    const qreal k = PixelRatio(score->m_hWnd);
    int n = 0;
    for (int y = marginTop; y < std::min(shot.height(), marginTop + (int)(30 * k)); ++y)
      for (int x = marginLeft; x < std::min(shot.width(), marginLeft + (int)(20 * k)); ++x)
        n += qGray(shot.pixel(x, y)) < 100 && shot.pixel(x, y) != qRgb(0, 160, 0);
    return n;
  };
  const int number = numberInk(PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32));
  EXPECT_GT(number, 0) << "the page number";
  g_dialogAnswer = png;
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "Insert &Picture..."}));
  Pump();
  PfSetCommonDialogHook(old);
  g_dialogAnswer.clear();
  ACFindEvents frames;
  frames.AddEvtType(25);
  frames.Apply(doc->GetBaseEvent());
  ASSERT_EQ(frames.GetEventCount(), 1);
  auto* placed = static_cast<ECFrame*>(frames.GetEvents().GetHead());
  EXPECT_NE(placed->GetClientItem(), nullptr);
  CString undoText;
  doc->GetBaseEvent()->GetUndoString(undoText, -1);
  EXPECT_STREQ((LPCTSTR)undoText, "Insert Frame");
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const QImage shot = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_picture.png").c_str());
  // The green of the picture covers 120 x 60 client pixels.
  CRect client;
  score->GetClientRect(&client);
  const double scale = shot.width() / (double)client.Width();
  int green = 0;
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixel(x, y) == qRgb(0, 160, 0)) {
        ++green;
        box |= QRect(x, y, 1, 1);
      }
  EXPECT_NEAR(green / (scale * scale), 120 * 60, 120 * 60 / 10);
  EXPECT_GE(box.left(), marginLeft) << "inside the left margin";
  EXPECT_GT(box.top(), marginTop) << "inside the top margin";
  EXPECT_EQ(numberInk(shot), number) << "the page number is not covered";
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  ACFindEvents left;
  left.AddEvtType(25);
  left.Apply(doc->GetBaseEvent());
  EXPECT_EQ(left.GetEventCount(), 0);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

TEST_F(Program, ANoteStemAndAKeyChangedOnTheInspectorsAppearancePagesAreUndoneFromTheEditMenu) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  const std::string path = g_dir + "/songs/Stem.qzm";
  MCOpusDoc* doc = OpenActive(path);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  ECBase* note = FirstNote(doc);
  ASSERT_NE(note, nullptr);
  ASSERT_NE(note->GetData(2, 0), nullptr) << "notated by the score view";
  auto showAppearance = [&] { return ShowInspectorPage(doc, inspector, note, "PCsvNote"); };
  // The stem button that is down: 0 "U", 1 "D", -1 none.
  auto stemDown = [](CPropertyPage* page) {
    for (int i = 0; i < 2; ++i) {
      auto* button = dynamic_cast<MCStateButton*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, 14360 + i)));
      if (button && button->GetButtonState()) return i;
    }
    return -1;
  };
  CPropertyPage* page = showAppearance();
  ASSERT_NE(page, nullptr) << InspectorTabs(inspector);
  EXPECT_NE(InspectorTabs(inspector).find("&Appearance"), std::string::npos) << InspectorTabs(inspector);
  const int direction = stemDown(page);
  ASSERT_GE(direction, 0);
  // The other direction, as the user clicks it.
  const int other = direction ? 14360 : 14361;
  ::SendMessage(::GetDlgItem(page->m_hWnd, other), BM_CLICK, 0, 0);
  Pump();
  inspector->GetInspector()->PressButton(PSBTN_APPLYNOW);
  Pump();
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_STREQ((LPCTSTR)label, "Edit Note");
  page = showAppearance();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(stemDown(page), 1 - direction);
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_note.png").c_str());
  frame->MDIActivate(FrameOf(doc));
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  page = showAppearance();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(stemDown(page), direction);

  // A key added at bar 2 of staff 1, then "E-Flat" chosen on its page.
  auto* key = new ECKey(2, 0, 0);
  MCTime bar2(4.0f);
  key->SetTime(&bar2);
  key->SetVoiceTrack(0, 1);
  ECMeasure* second = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, 2);
  ASSERT_NE(second, nullptr);
  auto* add = new CCAddKey;
  add->Add(key, second, FCMidi::MidiNull());
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Add Key");
  add->Apply(doc->GetBaseEvent());
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  Pump();
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  (new SCSelection(1701, key))->Apply(doc->GetBaseEvent());
  Pump();
  CInspector* sheet = inspector->GetInspector();
  CPropertyPage* keyPage = nullptr;
  for (int i = 0; sheet && i < sheet->GetPageCount() && !keyPage; ++i)
    if (std::string(sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName) == "PCsvKey") {
      sheet->SetActivePage(i);
      Pump();
      keyPage = sheet->GetPage(i);
    }
  ASSERT_NE(keyPage, nullptr) << InspectorTabs(inspector);
  HWND major = ::GetDlgItem(keyPage->m_hWnd, 14472);
  EXPECT_EQ(::SendMessage(major, CB_GETCURSEL, 0, 0), 2);  // "D"
  ::SendMessage(major, CB_SETCURSEL, 10, 0);               // "E-Flat"
  ::SendMessage(keyPage->m_hWnd, WM_COMMAND, MAKEWPARAM(14472, CBN_SELCHANGE), (LPARAM)major);
  Pump();
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_key.png").c_str());
  sheet->PressButton(PSBTN_APPLYNOW);
  Pump();
  EXPECT_EQ(key->GetNumSharps(), 0);
  EXPECT_EQ(key->GetNumFlats(), 3);
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_STREQ((LPCTSTR)label, "Edit Key");
  frame->MDIActivate(FrameOf(doc));
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(key->GetNumSharps(), 2);
  EXPECT_EQ(key->GetNumFlats(), 0);
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The chord symbols of a staff's measures as "quarters:root/bass quality".
std::vector<std::string> ChordSymbols(ECPerformance* perf, int staff) {
  std::vector<std::string> out;
  ACFindEvents found;
  found.AddEvtType(13);
  found.Apply(perf->GetConductor()->GetTrack(1, staff, 0));
  for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;) {
    auto* symbol = dynamic_cast<ECChordSymbol*>(found.GetEvents().GetNext(pos));
    if (!symbol) continue;
    char text[64];
    snprintf(text, sizeof text, "%g:%d/%d %s", symbol->GetTime()->GetSeconds(), symbol->GetChordRoot(),
             symbol->GetChordBass() > 21 ? 0 : symbol->GetChordBass(), (const char*)symbol->GetChordQuality());
    out.push_back(text);
  }
  return out;
}

// Opens the chords fixture (C, F and G in the first measure, eight eighths
// of C in the second) notated in the score view; null when that cannot be.
MCOpusDoc* OpenChords(const std::string& midi) {
  MCOpusDoc* doc = OpenFixture("chords", midi);
  if (!doc) return nullptr;
  MCOpusDoc::SetActiveDoc(doc);
  Pump();
  return doc;
}

void ApplyInspector(CPropertiesWnd* inspector) {
  HWND apply = FindControl(inspector->m_hWnd, ID_APPLY_NOW);
  ASSERT_NE(apply, nullptr);
  ::SendMessage(::GetParent(apply), WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)apply);
  Pump();
}

void CloseChords(CMainFrame* frame, CPropertiesWnd* inspector, MCOpusDoc* doc) {
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

}  // namespace

// Notes of a chord selected in the score view, Actions > "Identify Chord",
// Apply: one chord symbol above the staff at the chord's place, one undo
// step that Edit > Undo takes back.
TEST_F(Program, ActionsIdentifyChordPutsAChordSymbolAboveTheStaff) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = OpenChords(g_dir + "/songs/Chord.mid");
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  // The second chord, F A C at quarter 1.
  ACFindEvents found;
  found.AddEvtType(37);
  found.Apply(perf->GetConductor()->GetMeasure(1, 1));
  MCEventList chord;
  for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = found.GetEvents().GetNext(pos);
    if (note->GetTime()->GetSeconds() == 1.0f) chord.AddTail(note);
  }
  ASSERT_EQ(chord.GetCount(), 3);
  (new SCSelection(1701, &chord))->Apply(perf);
  Pump();
  const UINT identify = ActionsMenuItem(frame, "Identify Chord");
  ASSERT_NE(identify, 0u) << "the notes' Actions menu offers it";
  frame->SendMessage(WM_COMMAND, identify, 0);
  Pump();
  EXPECT_EQ(InspectorPageClass(inspector), "PCEffects");
  HWND staff = FindControl(inspector->m_hWnd, 21002);
  ASSERT_NE(staff, nullptr);
  EXPECT_TRUE(::IsWindowVisible(staff));
  const int steps = perf->GetUndoCount();
  ApplyInspector(inspector);
  EXPECT_EQ(ChordSymbols(perf, 1), (std::vector<std::string>{"1:10/0 "})) << "F at the chord's place";
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  CString undoText;
  perf->GetUndoString(undoText, -1);
  EXPECT_STREQ((LPCTSTR)undoText, "Identify Chord");
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_identify_chord.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_TRUE(ChordSymbols(perf, 1).empty());
  CloseChords(frame, inspector, doc);
}

// The staff selected, Actions > "Identify Chords", Apply: every chord of the
// piece is named, an equal chord right after another only once.
TEST_F(Program, ActionsIdentifyChordsNamesEveryChordOfTheStaff) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = OpenChords(g_dir + "/songs/Chords.mid");
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  MCEventList staves;
  staves.AddTail(perf->GetConductor()->GetTrack(1, 1, 0));
  (new SCSelection(1701, &staves))->Apply(perf);
  Pump();
  const UINT identify = ActionsMenuItem(frame, "Identify Chords");
  ASSERT_NE(identify, 0u) << "the staves' Actions menu offers it";
  frame->SendMessage(WM_COMMAND, identify, 0);
  Pump();
  EXPECT_EQ(InspectorPageClass(inspector), "PCEffects");
  const int steps = perf->GetUndoCount();
  ApplyInspector(inspector);
  EXPECT_EQ(ChordSymbols(perf, 1), (std::vector<std::string>{"0:1/0 ", "1:10/0 ", "2:13/0 ", "4:1/0 "}));
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_identify_chords.png").c_str());
  CloseChords(frame, inspector, doc);
}

// The ten palette pages from the Tools menu; a meter typed as 3+2+2 over 8
// on the meter page is chosen and clicked into the score, then a key, a
// tempo expression, a coda expression, a pedal mark, a text and a lyric
// (typed in the view's edit box) and a chord symbol; a lyric block
// typed on the text page's lyric form (Enter breaking its lines) is
// inserted as one step that Edit > Undo takes back; the title form writes
// the title shown on the first page.
TEST_F(Program, APaletteMeterTypedAndALyricBlockAreInsertedFromThePalette) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  CMainFrame* frame = Frame();
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->GetPageCount(), 10);
  HMENU menu = ::GetMenu(frame->m_hWnd);
  const char* titles[] = {"&Notes", "&Accents", "&Dynamics", "&Tempo",     "Text/&Graphics",
                          "&Key",   "&Meter",   "&Clef",     "&Ornaments", "&Repeats"};
  for (UINT i = 0; i < 10; ++i) {
    char text[64] = {};
    ASSERT_GT(::GetMenuString(menu, 38960 + i, text, sizeof text, MF_BYCOMMAND), 0) << i;
    EXPECT_STREQ(text, titles[i]);
  }

  const std::string midi = g_dir + "/songs/Palette2.mid";
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  Pump();

  // The meter page; 3+2+2 over 8 typed key by key, the custom meter chosen.
  frame->SendMessage(WM_COMMAND, 38966, 0);
  Pump();
  ASSERT_EQ(palette->GetActivePage(), 6);
  CWnd* meters = palette->GetPage(6);
  auto type = [&](HWND field, const std::string& text) {
    for (char c : text) ::SendMessage(field, WM_CHAR, (WPARAM)c, 0);
  };
  type(::GetDlgItem(meters->m_hWnd, 18590), "3+2+2");
  type(::GetDlgItem(meters->m_hWnd, 18591), "8");
  ::SendMessage(meters->m_hWnd, WM_COMMAND, MAKEWPARAM(18577, BN_CLICKED), (LPARAM)::GetDlgItem(meters->m_hWnd, 18577));
  Pump();
  EXPECT_EQ(SCMode::GetMode(), 1502);
  EXPECT_EQ(SCMode::GetEventType(), 33);
  if (ECBase* chosen = SCMode::GetEvent()) {
    EXPECT_EQ(static_cast<ECMeter*>(chosen)->GetNumerator(), 7);
    EXPECT_EQ(static_cast<ECMeter*>(chosen)->GetDenominator(), 8);
    chosen->Ref();
    chosen->Unref(1);
  } else {
    ADD_FAILURE() << "the palette gives the meter";
  }
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_palette_meter.png").c_str()));

  // A click in the score's first staff, left to right until the meter is in.
  auto additive = [&] {
    ACFindEvents find(1);
    find.BypassNone();
    find.AddEvtType(33);
    find.Apply(perf);
    int count = 0;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      auto* meter = static_cast<ECMeter*>(find.GetEvents().GetNext(pos));
      count += meter->GetCompoundNumerator().GetSize() == 3 && meter->GetDenominator() == 8;
    }
    return count;
  };
  const CPoint inside = InTheSecondMeasure(score);
  ASSERT_GE(inside.x, 0) << "a staff with its bar lines is drawn";
  const int steps = perf->GetUndoCount();
  ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
  Pump();
  ClickAt(score->m_hWnd, inside.x, inside.y);
  Pump();
  EXPECT_EQ(additive(), 1) << "one click put the meter in";
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_palette_meter_inserted.png").c_str()));

  // A key, a tempo expression, a coda expression and a pedal mark: each
  // chosen on its page, then moved to and pressed at the same place.
  auto count = [&](int id) {
    ACFindEvents find(1);
    find.BypassNone();
    find.AddEvtType(id);
    find.Apply(perf);
    return find.GetEventCount();
  };
  struct Insert {
    UINT command, button;
    int id;
    const char* name;
  } inserts[] = {{38965, 18542, 29, "key"},
                 {38963, 18609, 57, "tempo expression"},
                 {38969, 18938, 24, "coda expression"},
                 {38964, 18676, 43, "pedal"}};
  for (const Insert& insert : inserts) {
    frame->SendMessage(WM_COMMAND, insert.command, 0);
    Pump();
    CWnd* page = palette->GetPage((int)insert.command - 38960);
    HWND control = ::GetDlgItem(page->m_hWnd, (int)insert.button);
    if (insert.id == 29) {
      ::SendMessage(control, CB_SETCURSEL, 10, 0);  // E-Flat
      ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(insert.button, CBN_SELCHANGE), (LPARAM)control);
    } else {
      ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(insert.button, BN_CLICKED), (LPARAM)control);
    }
    Pump();
    const int before = count(insert.id), undoable = perf->GetUndoCount();
    ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
    Pump();
    if (insert.id == 43) {
      // The pedal spans what the pointer is dragged across.
      const int to = inside.x + 60;
      ::SendMessage(score->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
      for (int x = inside.x + 10; x <= to; x += 10)
        ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, inside.y));
      ::SendMessage(score->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to, inside.y));
    } else {
      ClickAt(score->m_hWnd, inside.x, inside.y);
    }
    Pump();
    EXPECT_GT(count(insert.id), before) << insert.name;
    EXPECT_EQ(perf->GetUndoCount(), undoable + 1) << insert.name;
  }
  // A text and a lyric: the press opens the tool's edit box, typing and
  // Enter put the word in.
  struct Typed {
    UINT button;
    int id;
    const char* word;
  } words[] = {{18651, 59, "dolce"}, {18670, 30, "Hal-"}};
  frame->SendMessage(WM_COMMAND, 38964, 0);
  Pump();
  for (const Typed& word : words) {
    CWnd* page = palette->GetPage(4);
    ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(word.button, BN_CLICKED),
                  (LPARAM)::GetDlgItem(page->m_hWnd, (int)word.button));
    Pump();
    const int before = count(word.id);
    ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
    Pump();
    ClickAt(score->m_hWnd, inside.x, inside.y);
    Pump();
    HWND box = ::GetFocus();
    ASSERT_NE(box, nullptr) << word.word;
    EXPECT_EQ(::GetParent(box), score->m_hWnd) << word.word << ": the view's edit box";
    type(box, word.word);
    MSG enter{box, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    if (!PreTranslateAsTheLoop(&enter)) ::SendMessage(box, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_GT(count(word.id), before) << word.word;
  }
  ACFindEvents dolce(1);
  dolce.AddEvtType(59);
  dolce.Apply(perf);
  bool typedText = false;
  for (POSITION pos = dolce.GetEvents().GetHeadPosition(); pos;)
    typedText |= std::string(static_cast<ECText*>(dolce.GetEvents().GetNext(pos))->GetText()) == "dolce";
  EXPECT_TRUE(typedText) << "the text holds what was typed";
  // A chord symbol: the press asks with "Insert Chord", OK puts it in.
  {
    CWnd* page = palette->GetPage(4);
    ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(18675, BN_CLICKED), (LPARAM)::GetDlgItem(page->m_hWnd, 18675));
    Pump();
    const int before = count(13);
    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      HWND box = ::FindWindow(nullptr, "Insert Chord");
      if (!box || !::IsWindowVisible(box) || asked) return;
      asked = true;
      answer.stop();
      ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)::GetDlgItem(box, IDOK));
    });
    answer.start(5);
    ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
    Pump();
    ClickAt(score->m_hWnd, inside.x, inside.y);
    Pump();
    answer.stop();
    EXPECT_TRUE(asked);
    EXPECT_GT(count(13), before) << "chord symbol";
  }
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_palette_symbols_inserted.png").c_str()));

  // The text page's lyric form, a block typed with Enter between its lines.
  frame->SendMessage(WM_COMMAND, 38964, 0);
  Pump();
  ASSERT_EQ(palette->GetActivePage(), 4);
  CWnd* texts = palette->GetPage(4);
  ::SendMessage(texts->m_hWnd, WM_COMMAND, MAKEWPARAM(18670, BN_CLICKED), (LPARAM)::GetDlgItem(texts->m_hWnd, 18670));
  Pump();
  EXPECT_EQ(SCMode::GetEventType(), 30);
  MCMusicForm* form = palette->GetShownForm();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->GetTemplateID(), 18720u);
  const int paletteHeight = [&] {
    CRect r;
    palette->GetWindowRect(&r);
    return r.Height();
  }();
  HWND kinds = ::GetDlgItem(form->m_hWnd, 18721);
  ::SendMessage(kinds, CB_SETCURSEL, 2, 0);
  ::SendMessage(form->m_hWnd, WM_COMMAND, MAKEWPARAM(18721, CBN_SELENDOK), (LPARAM)kinds);
  Pump();
  CRect grown;
  palette->GetWindowRect(&grown);
  EXPECT_GT(grown.Height(), paletteHeight) << "the palette follows the form";
  HWND field = ::GetDlgItem(form->m_hWnd, 18724);
  ASSERT_TRUE(::IsWindowVisible(field));
  ::SetFocus(field);
  type(field, "Morn-ing has bro-ken");
  MSG enter{field, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(PreTranslateAsTheLoop(&enter)) << "the form takes Enter";
  type(field, "like the first morn-ing");
  char typed[128] = {};
  ::GetWindowText(field, typed, sizeof typed);
  EXPECT_STREQ(typed, "Morn-ing has bro-ken\r\nlike the first morn-ing");
  EXPECT_TRUE(palette->IsVisible());
  const int before = perf->GetUndoCount();
  ::SendMessage(form->m_hWnd, WM_COMMAND, MAKEWPARAM(18725, BN_CLICKED), (LPARAM)::GetDlgItem(form->m_hWnd, 18725));
  Pump();
  ACFindEvents blocks(1);
  blocks.AddEvtType(31);
  blocks.Apply(perf);
  ASSERT_EQ(blocks.GetEventCount(), 1);
  EXPECT_STREQ(static_cast<ECText*>(blocks.GetEvents().GetHead())->GetText(),
               "Morn-ing has bro-ken\r\nlike the first morn-ing");
  EXPECT_EQ(perf->GetUndoCount(), before + 1);
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ(label, "Add Block Lyric");
  EXPECT_TRUE(doc->IsModified());
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_palette_lyric_block.png").c_str()));
  ASSERT_TRUE(
      PfSaveWindowPng(palette->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_palette_lyric_form.png").c_str()));
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  ACFindEvents after(1);
  after.AddEvtType(31);
  after.Apply(perf);
  EXPECT_EQ(after.GetEventCount(), 0) << "Edit > Undo takes the block back";
  // The general text's title form writes the score's title.
  ::SendMessage(texts->m_hWnd, WM_COMMAND, MAKEWPARAM(18651, BN_CLICKED), (LPARAM)::GetDlgItem(texts->m_hWnd, 18651));
  Pump();
  MCMusicForm* titleForm = palette->GetShownForm();
  ASSERT_NE(titleForm, nullptr);
  ASSERT_EQ(titleForm->GetTemplateID(), 18690u);
  ::CheckDlgButton(titleForm->m_hWnd, 18691, BST_CHECKED);
  ::SendMessage(titleForm->m_hWnd, WM_COMMAND, MAKEWPARAM(18691, BN_CLICKED),
                (LPARAM)::GetDlgItem(titleForm->m_hWnd, 18691));
  Pump();
  type(::GetDlgItem(titleForm->m_hWnd, 18693), "Morning Song");
  ::SendMessage(titleForm->m_hWnd, WM_COMMAND, MAKEWPARAM(18694, BN_CLICKED),
                (LPARAM)::GetDlgItem(titleForm->m_hWnd, 18694));
  Pump();
  perf->GetUndoString(label, -1);
  EXPECT_STREQ(label, "Add Text");
  ACFindEvents title(1);
  title.AddEvtType(59);
  title.Apply(perf->GetConductor()->GetConductorStaff());
  ASSERT_EQ(title.GetEventCount(), 1);
  EXPECT_STREQ(static_cast<ECText*>(title.GetEvents().GetHead())->GetText(), "Morning Song");
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_palette_title.png").c_str()));
  ::CheckDlgButton(titleForm->m_hWnd, 18691, BST_UNCHECKED);
  ::SendMessage(titleForm->m_hWnd, WM_COMMAND, MAKEWPARAM(18691, BN_CLICKED),
                (LPARAM)::GetDlgItem(titleForm->m_hWnd, 18691));
  // Back to verse entry for later starts, and to select mode.
  ::SendMessage(kinds, CB_SETCURSEL, 0, 0);
  ::SendMessage(form->m_hWnd, WM_COMMAND, MAKEWPARAM(18721, CBN_SELENDOK), (LPARAM)kinds);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  EXPECT_EQ(SCMode::GetMode(), 1500);
  frame->ShowControlBar(palette, FALSE, FALSE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// Each element put in from the palette, chosen on its page (its form filled
// where it has one) and placed with the pointer in the second measure of the
// score, or added by a form's own Insert, is drawn and is one step; Undo
// gives back the whole tree as it was and Redo the tree after it, twice over.
TEST_F(Program, EveryPaletteInsertIsUndoneAndRedoneExactly) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  CMainFrame* frame = Frame();
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_NE(palette, nullptr);
  MCOpusDoc* doc = OpenFixture("straight", g_dir + "/songs/Palette undo.mid");
  ASSERT_NE(doc, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  Pump();
  // The palette from the Tools menu, on its Notes page.
  frame->SendMessage(WM_COMMAND, 38960, 0);
  Pump();
  ASSERT_EQ(palette->GetPageCount(), 10);
  const CPoint inside = InTheSecondMeasure(score);
  ASSERT_GE(inside.x, 0) << "a staff with its bar lines is drawn";
  // Where a note is drawn, for the symbols that go on a note: found with
  // clicks in select mode, then let go.
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  const CPoint note = ClickANoteOfTheFirstStaff(score, doc);
  ASSERT_GE(note.x, 0) << "a note was clicked";
  (new SCSelection(1700))->Apply(perf);
  Pump();

  // The page from the Tools menu's palette items, Notes (38960) first.
  auto page = [&](int index) {
    frame->SendMessage(WM_COMMAND, 38960 + (UINT)index, 0);
    Pump();
    return palette->GetPage(index);
  };
  auto press = [&](CWnd* wnd, UINT id) {
    ASSERT_NE(wnd, nullptr) << id;
    ::SendMessage(wnd->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(wnd->m_hWnd, (int)id));
    Pump();
  };
  auto type = [](HWND field, const std::string& text) {
    for (char c : text) ::SendMessage(field, WM_CHAR, (WPARAM)c, 0);
  };
  // The form shown below the pages, of the template.
  auto form = [&](UINT templateId) -> MCMusicForm* {
    MCMusicForm* shown = palette->GetShownForm();
    return shown && shown->GetTemplateID() == templateId ? shown : nullptr;
  };
  auto placeAt = [&](CPoint at) {
    ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    Pump();
    ClickAt(score->m_hWnd, at.x, at.y);
    Pump();
  };
  auto place = [&] { placeAt(inside); };
  auto onTheNote = [&] { placeAt(note); };
  // The press opens the tool's edit box; the word and Enter put it in.
  auto placeTyped = [&](const char* word) {
    place();
    HWND box = ::GetFocus();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(::GetParent(box), score->m_hWnd) << "the view's edit box";
    type(box, word);
    MSG enter{box, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    if (!PreTranslateAsTheLoop(&enter)) ::SendMessage(box, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
  };
  // The lyric form's kind: 0 verse, 2 block.
  auto lyricKind = [&](int kind) {
    MCMusicForm* lyrics = form(18720);
    ASSERT_NE(lyrics, nullptr);
    HWND kinds = ::GetDlgItem(lyrics->m_hWnd, 18721);
    ::SendMessage(kinds, CB_SETCURSEL, (WPARAM)kind, 0);
    ::SendMessage(lyrics->m_hWnd, WM_COMMAND, MAKEWPARAM(18721, CBN_SELENDOK), (LPARAM)kinds);
    Pump();
  };
  // The general text's title form on (1) or off (0).
  auto titles = [&](int on) {
    MCMusicForm* title = form(18690);
    ASSERT_NE(title, nullptr);
    ::CheckDlgButton(title->m_hWnd, 18691, on ? BST_CHECKED : BST_UNCHECKED);
    ::SendMessage(title->m_hWnd, WM_COMMAND, MAKEWPARAM(18691, BN_CLICKED), (LPARAM)::GetDlgItem(title->m_hWnd, 18691));
    Pump();
  };
  struct Row {
    const char* name;
    std::function<void()> choose;  // on the palette
    std::function<void()> insert;  // into the score
  } rows[] = {
      {"note", [&] { press(page(0), 18436); }, place},
      {"accent", [&] { press(page(1), 18801); }, onTheNote},
      {"ornament", [&] { press(page(8), 18851); }, onTheNote},
      {"dynamic", [&] { press(page(2), 18501); }, place},
      {"tempo", [&] { press(page(3), 18604); }, place},
      {"tempo expression typed on its form",
       [&] {
         press(page(3), 18609);
         MCMusicForm* tempo = form(18615);
         ASSERT_NE(tempo, nullptr);
         type(::GetDlgItem(tempo->m_hWnd, 18616), "Adagio");
         Pump();
       },
       place},
      {"key",
       [&] {
         CWnd* keys = page(5);
         HWND major = ::GetDlgItem(keys->m_hWnd, 18542);
         ::SendMessage(major, CB_SETCURSEL, 10, 0);  // E-Flat
         ::SendMessage(keys->m_hWnd, WM_COMMAND, MAKEWPARAM(18542, CBN_SELCHANGE), (LPARAM)major);
         Pump();
       },
       place},
      {"meter", [&] { press(page(6), 18572); }, place},
      {"clef", [&] { press(page(7), 18622); }, place},
      {"coda expression", [&] { press(page(9), 18938); }, place},
      {"pedal", [&] { press(page(4), 18676); },
       [&] {
         // The pedal spans what the pointer is dragged across.
         const int to = inside.x + 60;
         ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
         ::SendMessage(score->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
         for (int x = inside.x + 10; x <= to; x += 10)
           ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, inside.y));
         ::SendMessage(score->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(to, inside.y));
         Pump();
       }},
      {"text", [&] { press(page(4), 18651); }, [&] { placeTyped("dolce"); }},
      {"lyric", [&] { press(page(4), 18670); }, [&] { placeTyped("Hal-"); }},
      {"chord symbol", [&] { press(page(4), 18675); },
       [&] {
         bool asked = false;
         QTimer answer;
         QObject::connect(&answer, &QTimer::timeout, [&] {
           HWND box = ::FindWindow(nullptr, "Insert Chord");
           if (!box || !::IsWindowVisible(box) || asked) return;
           asked = true;
           answer.stop();
           ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)::GetDlgItem(box, IDOK));
         });
         answer.start(5);
         place();
         answer.stop();
         EXPECT_TRUE(asked);
       }},
      {"lyric block from its form",
       [&] {
         press(page(4), 18670);
         lyricKind(2);
         MCMusicForm* lyrics = form(18720);
         ASSERT_NE(lyrics, nullptr);
         type(::GetDlgItem(lyrics->m_hWnd, 18724), "Morn-ing has bro-ken");
       },
       [&] { press(form(18720), 18725); }},
      {"title from its form",
       [&] {
         press(page(4), 18651);
         titles(1);
         MCMusicForm* title = form(18690);
         ASSERT_NE(title, nullptr);
         type(::GetDlgItem(title->m_hWnd, 18693), "Morning Song");
       },
       [&] { press(form(18690), 18694); }},
  };
  // The steps Edit > Undo can take back (the history holds redone ones too).
  auto undoable = [&] { return perf->GetUndoCount() - std::max(perf->GetUndoIndex(), 0); };
  auto drawn = [&] {
    score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    return PfGrabWindow(score->m_hWnd);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.choose();
    if (HasFatalFailure()) break;
    const std::string before = TreeText(doc);
    const QImage shownBefore = drawn();
    const int steps = undoable();
    row.insert();
    if (HasFatalFailure()) break;
    EXPECT_EQ(undoable(), steps + 1) << "one step";
    const std::string after = TreeText(doc);
    EXPECT_TRUE(after != before) << "put in";
    EXPECT_TRUE(drawn() != shownBefore) << "drawn";
    std::string file = std::string("corvale_palette_undo_") + row.name + ".png";
    std::replace(file.begin(), file.end(), ' ', '_');
    PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/" + file).c_str());
    ExpectUndoAndRedoExact(frame, doc, before, after);
    // The next row starts from the score as it was.
    frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    Pump();
  }
  // Verse entry and no title form for later starts; select mode.
  press(page(4), 18670);
  lyricKind(0);
  press(page(4), 18651);
  titles(0);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  frame->ShowControlBar(palette, FALSE, FALSE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// Cut and Paste of the Edit menu on a note clicked in the score: the menu
// offers Cut for the selection, Cut takes the note out in one step "Cut
// Note", Paste is then offered and puts it back in one step "Paste Note";
// Undo from the menu takes the paste back.
TEST_F(Program, CutAndPasteFromTheEditMenuTakeANoteOutAndPutItBack) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/CutPaste.mid";
  MCOpusDoc* doc = OpenFixture("straight", midi);
  ASSERT_NE(doc, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  auto notes = [&] {
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(perf);
    return find.GetEventCount();
  };
  // The Edit menu's state of an item as the user opens it.
  HMENU bar = ::GetMenu(frame->m_hWnd);
  ASSERT_NE(bar, nullptr);
  std::function<HMENU(HMENU)> popupOf = [&](HMENU menu) -> HMENU {
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
      if (HMENU sub = ::GetSubMenu(menu, i)) {
        if (HMENU found = popupOf(sub)) return found;
      } else if (::GetMenuItemID(menu, i) == ID_EDIT_CUT) {
        return menu;
      }
    }
    return nullptr;
  };
  HMENU edit = popupOf(bar);
  ASSERT_NE(edit, nullptr) << "Cut is in the Edit menu";
  auto enabled = [&](UINT id) {
    frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)edit, 0);
    return (::GetMenuState(edit, id, MF_BYCOMMAND) & MF_GRAYED) == 0;
  };
  const int before = notes();
  ASSERT_GT(before, 0);
  const CPoint note = ClickANoteOfTheFirstStaff(score, doc);
  ASSERT_GE(note.x, 0) << "a note was clicked";
  EXPECT_TRUE(enabled(ID_EDIT_CUT)) << "a note is selected";
  const float at = doc->GetSelection().GetHead()->GetTime()->GetSeconds();
  auto notesAt = [&] {
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(perf);
    int count = 0;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;)
      count += find.GetEvents().GetNext(pos)->GetTime()->GetSeconds() == at ? 1 : 0;
    return count;
  };
  const int there = notesAt();
  const int steps = perf->GetUndoCount();
  frame->SendMessage(WM_COMMAND, ID_EDIT_CUT, 0);
  Pump();
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ(label, "Cut Note");
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(notes(), before - 1);
  EXPECT_EQ(notesAt(), there - 1);
  EXPECT_TRUE(doc->IsModified());
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_cut.png").c_str()));
  ASSERT_TRUE(enabled(ID_EDIT_PASTE)) << "the note is on the clipboard";
  frame->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
  Pump();
  perf->GetUndoString(label, -1);
  EXPECT_STREQ(label, "Paste Note");
  EXPECT_EQ(perf->GetUndoCount(), steps + 2);
  EXPECT_EQ(notes(), before);
  EXPECT_EQ(notesAt(), there) << "back where the click was";
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  ASSERT_TRUE(PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_pasted.png").c_str()));
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(notes(), before - 1) << "Edit > Undo takes the paste back";
  (new SCSelection(1700))->Apply(perf);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  EXPECT_EQ(SCMode::GetMode(), 1500);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// A staff selected, Actions > Split Staff shows the effect's form on the
// inspector's "&Actions" page; "Separate all voices into new tracks" makes a
// staff for each of its voices right after it, as one step "Split Staff",
// which Edit > Undo takes back.
TEST_F(Program, AStaffSplitByVoiceIsUndoneFromTheEditMenu) {
  const std::string path = g_dir + "/songs/Voices.qzm";
  // Every second note of staff 1 in voice 3 (held as 2), as the Voice
  // effect or the note page would put it, saved in the file.
  MCOpusDoc* doc = OpenActive(path, EveryOtherNoteOfStaff1InVoice(2));
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  Pump();
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECBase* staff = conductor->GetTrack(1, 1, 0);
  ASSERT_NE(staff, nullptr);
  auto notesOf = [&](int number) {
    ACFindEvents found;
    found.AddEvtType(37);
    if (ECBase* s = conductor->GetTrack(1, number, 0)) found.Apply(s);
    // The voices in time order.
    std::vector<std::pair<float, int>> timed;
    for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;) {
      ECBase* n = found.GetEvents().GetNext(pos);
      timed.push_back({n->GetTime()->GetSeconds(), n->GetVoice()});
    }
    std::sort(timed.begin(), timed.end());
    std::vector<int> voices;
    for (const auto& t : timed) voices.push_back(t.second);
    return voices;
  };
  ASSERT_EQ(notesOf(1), (std::vector<int>{0, 2, 0, 2, 0, 2, 0, 2})) << "the voices the file holds";
  // The tree in its order: the notation adds and removes rests in these
  // measures between the split's commands, and undo puts every note back
  // among its measure's children in time order.
  const std::string before = structure::Picture(doc->GetBaseEvent()).text;
  (new SCSelection(1701, staff))->Apply(doc->GetBaseEvent());
  Pump();
  UINT split = 0;
  if (MCPluginList* records = CPluginEffects::FindPlugins(55, FALSE))
    for (POSITION pos = records->GetHeadPosition(); pos;) {
      auto* record = static_cast<CPluginEffects*>(records->GetNext(pos));
      if (record->GetName() == "Split Staff") split = record->GetCommandID();
    }
  ASSERT_NE(split, 0u);
  frame->SendMessage(WM_COMMAND, split, 0);
  Pump();
  EXPECT_EQ(InspectorPageClass(inspector), "PCEffects");
  HWND rules = FindControl(inspector->m_hWnd, 19552);
  ASSERT_NE(rules, nullptr);
  EXPECT_TRUE(::IsWindowVisible(rules));
  ::SendMessage(rules, CB_SETCURSEL, 3, 0);
  ::SendMessage(::GetParent(rules), WM_COMMAND, MAKEWPARAM(19552, CBN_SELCHANGE), (LPARAM)rules);
  Pump();
  EXPECT_FALSE(::IsWindowEnabled(FindControl(inspector->m_hWnd, 19553))) << "no range for every voice";
  HWND apply = FindControl(inspector->m_hWnd, ID_APPLY_NOW);
  ASSERT_NE(apply, nullptr);
  ::SendMessage(::GetParent(apply), WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), (LPARAM)apply);
  Pump();
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 4);
  auto nameOf = [&](int number) {
    auto* data = dynamic_cast<DCsqTrack*>(conductor->GetTrack(1, number, 0)->GetData(0, 0));
    ECText* text = data ? data->GetTrackName() : nullptr;
    return std::string(text ? (const char*)text->GetText() : "");
  };
  EXPECT_EQ(nameOf(2), "Voice 0");
  EXPECT_EQ(nameOf(3), "Voice 2");
  EXPECT_EQ(notesOf(2), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(notesOf(3), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_TRUE(notesOf(1).empty()) << "removed from the split staff";
  EXPECT_TRUE(doc->IsModified());
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_actions_split.png").c_str());

  CString undoText;
  doc->GetBaseEvent()->GetUndoString(undoText, -1);
  EXPECT_STREQ((LPCTSTR)undoText, "Split Staff");
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 2);
  EXPECT_EQ(notesOf(1), (std::vector<int>{0, 2, 0, 2, 0, 2, 0, 2}));
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_actions_split_undone.png").c_str());
  EXPECT_EQ(structure::Picture(doc->GetBaseEvent()).text, before);

  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// A measure of a document in the score view, selected through the
// document: the inspector shows "&Staff" then "&System"; one system per
// page on "&System" and Apply make one step that lays the score out again,
// and Undo in the Edit menu puts the systems back.
namespace {
std::vector<int> SystemBreaks(MCOpusDoc* doc);
}  // namespace

TEST_F(Program, SystemsPerPageChangedOnTheSystemPageAreUndoneFromTheEditMenu) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  const std::string path = g_dir + "/songs/Systems.qzm";
  WriteDocument(path, 24);
  EXPECT_EQ(SecondStart(g_dir, {path}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(path) != nullptr; }));
  MCOpusDoc* doc = FindDocument(path);
  CMainFrame* frame = Frame();
  CPropertiesWnd* inspector = frame->GetPropertiesWnd();
  ASSERT_NE(inspector, nullptr);
  CMDIChildWnd* scoreFrame = FrameOf(doc);
  frame->MDIActivate(scoreFrame);
  frame->MDIMaximize(scoreFrame);
  MCOpusDoc::SetActiveDoc(doc);
  Pump();
  CView* score = scoreFrame->GetActiveView();
  ASSERT_NE(score, nullptr);
  auto shoot = [&](const char* name) {
    (new SCSelection(1700))->Apply(doc->GetBaseEvent());
    Pump();
    score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/" + name).c_str());
    return PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  };
  const QImage before = shoot("corvale_system_page_before.png");
  const std::vector<int> breaks = SystemBreaks(doc);
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  ECMeasure* measure = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, 1);
  ASSERT_NE(measure, nullptr);
  ASSERT_NE(measure->GetData(2, 0), nullptr) << "laid out by the score view";
  // Shows the measure's pages and makes "&System" active; its page.
  auto showSystem = [&]() -> CPropertyPage* {
    (new SCSelection(1700))->Apply(doc->GetBaseEvent());
    Pump();
    (new SCSelection(1701, measure))->Apply(doc->GetBaseEvent());
    Pump();
    CInspector* sheet = inspector->GetInspector();
    for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
      if (std::string(sheet->GetPage(i)->GetRuntimeClass()->m_lpszClassName) == "PCsvSystemPage") {
        sheet->SetActivePage(i);
        Pump();
        return sheet->GetPage(i);
      }
    return nullptr;
  };
  CPropertyPage* page = showSystem();
  ASSERT_NE(page, nullptr) << InspectorTabs(inspector);
  const std::string tabs = InspectorTabs(inspector);
  ASSERT_NE(tabs.find("&Staff"), std::string::npos) << tabs;
  EXPECT_LT(tabs.find("&Staff"), tabs.find("&System")) << tabs;
  CString text;
  page->GetDlgItemText(14689, text);
  const int systems = atoi(text);
  ASSERT_GE(systems, 2) << (LPCTSTR)text;
  // One system on the first page: the second leaves it.
  page->SetDlgItemText(14689, "1");
  ::SendMessage(page->m_hWnd, WM_COMMAND, MAKEWPARAM(14689, 0x30B0), (LPARAM)::GetDlgItem(page->m_hWnd, 14689));
  Pump();
  inspector->GetInspector()->PressButton(PSBTN_APPLYNOW);
  Pump();
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_STREQ((LPCTSTR)label, "Edit Layout");
  page = showSystem();
  ASSERT_NE(page, nullptr);
  page->GetDlgItemText(14689, text);
  EXPECT_EQ(atoi(text), 1);
  PfSaveWindowPng(inspector->GetParentFrame()->m_hWnd, (ArtifactDir() + "/corvale_inspector_system.png").c_str());
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  const QImage after = shoot("corvale_system_page_after.png");
  EXPECT_NE(before, after) << "the score laid out again";
  frame->MDIActivate(scoreFrame);
  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  // Undone, the systems are back in their places: the starts of the
  // systems (braces, clefs, staff names) in the left part of the page are
  // as they were, and no system is drawn over the first one. The measures
  // further right may be spaced a little differently, as the systems are
  // laid out again.
  const QImage undone = shoot("corvale_system_page_undone.png");
  ASSERT_EQ(before.size(), undone.size());
  const QRect starts(56, 0, before.width() / 5 - 56, before.height());  // right of the page's edge
  // The rows that hold ink there: the systems' heights, whatever the
  // spacing of the notes that may reach into it at a larger screen scale.
  auto inkedRows = [&](const QImage& image) {
    std::vector<bool> rows;
    for (int y = starts.top(); y <= starts.bottom(); ++y) {
      bool ink = false;
      for (int x = starts.left(); x <= starts.right() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 96;
      rows.push_back(ink);
    }
    return rows;
  };
  EXPECT_EQ(inkedRows(before), inkedRows(undone)) << "the systems back in their places";
  // And each system holds the measures it held, at any screen scale (the
  // first measure numbers of other systems may ink the same rows).
  EXPECT_EQ(SystemBreaks(doc), breaks) << "the measures of each system as before";
  frame->SendMessage(WM_COMMAND, ID_EDIT_PROPERTIES, 0);
  Pump();
  page = showSystem();
  ASSERT_NE(page, nullptr);
  page->GetDlgItemText(14689, text);
  EXPECT_EQ(atoi(text), systems);
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  frame->ShowControlBar(inspector, FALSE, FALSE);
  Pump();
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {
std::string g_printedPdf;
BOOL AnswerPrintToFile(const char* kind, void* record) {
  if (!strcmp(kind, "print")) return TRUE;
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_printedPdf.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}
}  // namespace

// File > Print of a MIDI file opened in the score view, the print dialog
// and the file dialog answered as a user answers them: the PDF holds the
// score's page with its staff lines.
TEST_F(Program, FilePrintWritesTheScoreViewsPagesToAPdfFile) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  const std::string midi = g_dir + "/songs/Printed.mid";
  MCOpusDoc* doc = OpenFixture(QuarterBars(12), midi);
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  Pump();
  g_printedPdf = g_dir + "/printed.pdf";
  g_boxes.clear();
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrintToFile);
  frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  PfSetCommonDialogHook(old);
  Pump();
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_printed.png").c_str());
  ASSERT_EQ(::access(g_printedPdf.c_str(), F_OK), 0) << "the PDF was written";
  const std::string png = g_dir + "/printed";
  ASSERT_EQ(system(("pdftoppm -r 72 -png -singlefile -f 1 -l 1 '" + g_printedPdf + "' '" + png + "'").c_str()), 0);
  const QImage page = QImage(QString::fromStdString(png + ".png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(ArtifactDir() + "/corvale_score_printed_page.png"));
  // Letter at 72 dpi; the one staff in two systems: twice five long dark
  // rows close together.
  EXPECT_EQ(page.width(), 612);
  std::vector<int> lines;
  for (int y = 0; y < page.height(); ++y) {
    int dark = 0;
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 160;
    if (dark > page.width() / 2 && (lines.empty() || lines.back() != y - 1)) lines.push_back(y);
  }
  ASSERT_EQ(lines.size(), 10u) << "two systems of one staff";
  EXPECT_LE(lines[4] - lines[0], 40);
  EXPECT_LE(lines[9] - lines[5], 40);
  // Apart: more room between the systems than a staff is high.
  EXPECT_GT(lines[5] - lines[4], lines[4] - lines[0]) << "apart";
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// A real-time recording onto an armed staff that holds notes, through the
// transport and the loop MIDI device, with the score view open: the stop
// notates it; Edit > Undo takes the whole recording back in one step
// "Record" (every note, its time, length and voice as before), Edit > Redo
// puts it back.
TEST_F(Program, ARealTimeRecordingIsUndoneInOneStepFromTheEditMenu) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  // Every second note of staff 1 in voice 1, as the file holds it.
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Record Over.qzm", EveryOtherNoteOfStaff1InVoice(1));
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  Pump();
  ECPerformance* perf = doc->GetBaseEvent();
  ECConductor* conductor = perf->GetConductor();
  CSequence* seq = doc->GetSequence();
  // The note a written continuation carries on: a cut the notation makes
  // at a beat or a barline leaves a piece that sounds for no time and holds
  // no MIDI data, tied back to the note before it, which sounds. Null for a
  // note that neither sounds nor continues one.
  auto sounding = [](ECBase* n) -> DCsqNote* {
    for (int hops = 0; n && hops < 64; ++hops) {
      if (auto* data = dynamic_cast<DCsqNote*>(n->GetData(0, 0))) return data;
      if (!n->GetTime() || n->GetDuration()->GetSeconds() != 0.0f) return nullptr;
      ECBase* head = nullptr;
      for (POSITION pp = n->GetParents().GetHeadPosition(); pp && !head;) {
        ECBase* tie = n->GetParents().GetNext(pp);
        if (tie->GetEventId() != 60 || !tie->GetChildren()) continue;
        for (POSITION cp = tie->GetChildren()->GetHeadPosition(); cp && !head;) {
          ECBase* c = tie->GetChildren()->GetNext(cp);
          if (c != n && c->GetEventId() == 37 && c->GetTime() && *c->GetTime() < *n->GetTime()) head = c;
        }
      }
      n = head;
    }
    return nullptr;
  };
  // The notes of every staff: track, time, length, key and voice; the key
  // of a continuation is its sounding note's, marked "~".
  auto notes = [&] {
    std::vector<std::string> out;
    for (int t = 1; t <= conductor->GetMaxTrackNumber(1); ++t) {
      ACFindEvents found;
      found.AddEvtType(37);
      if (ECBase* staff = conductor->GetTrack(1, t, 0)) found.Apply(staff);
      for (POSITION pos = found.GetEvents().GetHeadPosition(); pos;) {
        ECBase* n = found.GetEvents().GetNext(pos);
        const bool piece = !dynamic_cast<DCsqNote*>(n->GetData(0, 0));
        DCsqNote* data = sounding(n);
        char line[96];
        snprintf(line, sizeof(line), "t%d %.3f+%.3f k%d%s v%d", t, n->GetTime()->GetSeconds(),
                 n->GetDuration()->GetSeconds(), data ? (int)data->GetNoteOnData().GetDataByte1() : -1,
                 piece ? "~" : "", (int)n->GetVoice());
        out.push_back(line);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = notes();
  ASSERT_EQ(16u, before.size());
  const int steps = perf->GetCommandMgr().GetUndoCount();
  // Staff 1 armed as the mixer's record button arms it; no count-in.
  const int leadIn = seq->RecordLeadInEnabled();
  seq->EnableRecordLeadIn(0);
  auto* armed = new SCTrack(3402);
  armed->SetTrackType(1);
  armed->SetValue(1);
  armed->SetTrack(1);
  armed->SetSynchronous(1);
  armed->Apply(perf);
  frame->SendMessage(WM_COMMAND, ID_PERFORM_RECORD);
  ASSERT_TRUE(PumpUntil([&] { return seq->TestState(CSequence::kRecording) != 0; }));
  EXPECT_EQ(1, seq->GetMidiRecorder()->GetBaseTrack());
  CPortlane* portlane = CPortlane::GetPortlane();
  ASSERT_NE(portlane, nullptr);
  // The keys are played into the loop device, which the program records
  // from (its plays all go to the recording output meanwhile).
  const int toDefault = portlane->DefaultMidiDeviceEnabled();
  portlane->EnableDefaultMidiDevice(0);
  for (DWORD key : {72u, 76u}) {
    portlane->SendMidiMsg(0, 0x90u | (key << 8) | (100u << 16), 0);
    PumpUntil([] { return false; }, 300);
    portlane->SendMidiMsg(0, 0x80u | (key << 8), 0);
    PumpUntil([] { return false; }, 100);
  }
  portlane->EnableDefaultMidiDevice(toDefault);
  // Both keys in, whatever the notation has cut them into meanwhile.
  auto sounded = [&] {
    const std::vector<std::string> all = notes();
    return std::count_if(all.begin(), all.end(), [](const std::string& n) { return n.find('~') == std::string::npos; });
  };
  ASSERT_TRUE(PumpUntil([&] { return sounded() == 18; }))
      << notes().size() << " notes; in " << portlane->IsDeviceEnabled(MD_KIND_MIDI, MD_DIR_INPUT, 0) << "/"
      << portlane->GetDeviceState(MD_KIND_MIDI, MD_DIR_INPUT, 0) << " out "
      << portlane->IsDeviceEnabled(MD_KIND_MIDI, MD_DIR_OUTPUT, 0) << "/"
      << portlane->GetDeviceState(MD_KIND_MIDI, MD_DIR_OUTPUT, 0) << " tag " << seq->GetRecordTag() << " handled "
      << seq->GetMidiRecorder()->GetHandledCount();
  frame->SendMessage(WM_COMMAND, ID_PERFORM_STOP);
  ASSERT_TRUE(PumpUntil([&] { return seq->TestState(CSequence::kRecordIdle) && seq->TestState(CSequence::kStopped); }));
  Pump();
  const std::vector<std::string> after = notes();
  for (const std::string& n : before)
    EXPECT_TRUE(std::find(after.begin(), after.end(), n) != after.end()) << n << " kept its place and voice";
  // The two keys played, each as one note or, held across a beat or a
  // barline on a slow machine, as a note the notation writes as tied
  // pieces (the continuations sound for no time).
  std::vector<std::string> added;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  ASSERT_GE(added.size(), 2u);
  EXPECT_EQ(after.size(), before.size() + added.size());
  for (const std::string& n : added)
    EXPECT_TRUE(n.find(" k72") != std::string::npos || n.find(" k76") != std::string::npos) << n;
  for (const char* key : {" k72 ", " k76 "})
    EXPECT_EQ(1, std::count_if(added.begin(), added.end(),
                               [&](const std::string& n) { return n.find(key) != std::string::npos; }))
        << key << " sounds once";
  EXPECT_EQ(steps + 1, perf->GetCommandMgr().GetUndoCount());
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ((LPCTSTR)label, "Record");
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_recorded.png").c_str());

  frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  Pump();
  EXPECT_EQ(before, notes());
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_recorded_undone.png").c_str());
  frame->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
  Pump();
  EXPECT_EQ(after, notes());

  armed = new SCTrack(3402);
  armed->SetTrackType(1);
  armed->SetValue(0);
  armed->SetTrack(1);
  armed->SetSynchronous(1);
  armed->Apply(perf);
  seq->EnableRecordLeadIn(leadIn);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// Opens the menu bar's menus along the path as the user does (each menu
// hears that it opens) and clicks the last item: its command is posted as a
// click posts it. False when an item is missing or greyed.
bool ClickMenuItem(CMainFrame* frame, const std::vector<std::string>& path) {
  HMENU menu = ::GetMenu(frame->m_hWnd);
  if (!menu || path.empty()) return false;
  frame->SendMessage(WM_INITMENU, (WPARAM)menu, 0);
  for (size_t level = 0; level < path.size(); ++level) {
    int found = -1;
    for (int i = 0; i < ::GetMenuItemCount(menu) && found < 0; ++i) {
      char text[128] = "";
      ::GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
      if (path[level] == text) found = i;
    }
    if (found < 0) return false;
    if (::GetMenuState(menu, (UINT)found, MF_BYPOSITION) & MF_GRAYED) return false;
    if (level + 1 == path.size()) {
      const UINT id = ::GetMenuItemID(menu, found);
      frame->PostMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
      Pump();
      return true;
    }
    HMENU sub = ::GetSubMenu(menu, found);
    if (!sub) return false;
    frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)sub, (LPARAM)found);
    menu = sub;
  }
  return false;
}

// A key with Ctrl as the keyboard gives it: to the window with the focus,
// else to the frame.
void PressCtrlKey(CMainFrame* frame, Qt::Key key, const char* text) {
  HWND focus = ::GetFocus();
  QWidget* widget = PfClientWidget(focus ? focus : frame->m_hWnd);
  ASSERT_NE(widget, nullptr);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, text);
  QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  // The keys pass the application's pre-translation, as in its loop.
  PfSetPreTranslateHook(&PreTranslateAsTheLoop);
  QCoreApplication::sendEvent(widget, &ctrl);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
  QCoreApplication::sendEvent(widget, &ctrlUp);
  Pump();
  PfSetPreTranslateHook(nullptr);
}

int CountNotes(ECPerformance* perf) {
  ACFindEvents find(1);
  find.AddEvtType(37);
  find.Apply(perf);
  return find.GetEventCount();
}

// The notes of a native file, read by a document of its own.
int NotesInFile(const std::string& path) {
  MCOpusDoc* active = MCOpusDoc::GetActiveDoc();
  auto* probe = new MCOpusDoc;
  int notes = -1;
  if (probe->OnOpenDocument(path.c_str())) notes = CountNotes(probe->GetBaseEvent());
  probe->OnCloseDocument();
  MCOpusDoc::SetActiveDoc(active);
  return notes;
}

}  // namespace

// A modified document closed by File > Close, Ctrl+W, Window > Close or
// Window > Close All asks first: Yes saves it and closes, No closes it
// unsaved, Cancel keeps it open and modified.
TEST_F(Program, ClosingAModifiedDocumentAsksToSaveItFirst) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  CMainFrame* frame = Frame();
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const Way ways[] = {
      {"File > Close",
       [&] {
         EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Close\tCtrl+W"}));
       }},
      {"Ctrl+W", [&] { PressCtrlKey(frame, Qt::Key_W, "\x17"); }},
      {"Window > Close",
       [&] {
         EXPECT_TRUE(ClickMenuItem(frame, {"&Window", "&Close"}));
       }},
      {"Window > Close All",
       [&] {
         EXPECT_TRUE(ClickMenuItem(frame, {"&Window", "Close Al&l"}));
       }},
  };
  const int answers[] = {IDYES, IDNO, IDCANCEL};
  int n = 0;
  for (const Way& way : ways)
    for (int answer : answers) {
      SCOPED_TRACE(std::string(way.name) + (answer == IDYES ? ", Yes" : answer == IDNO ? ", No" : ", Cancel"));
      const std::string path = g_dir + "/songs/Closing " + std::to_string(++n) + ".qzm";
      MCOpusDoc* doc = OpenActive(path);
      ASSERT_NE(doc, nullptr);
      const int written = CountNotes(doc->GetBaseEvent());
      ASSERT_GT(written, 0);
      // Every note of the score deleted, as the user does it.
      ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Select", "&All\tCtrl+A"}));
      ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Delete\tDel"}));
      const int edited = CountNotes(doc->GetBaseEvent());
      ASSERT_LT(edited, written);
      ASSERT_TRUE(doc->IsModified());
      g_boxes.clear();
      g_saveAnswer = answer;
      way.close();
      g_saveAnswer = IDNO;
      ASSERT_EQ(g_boxes.size(), 1u) << "one question";
      EXPECT_NE(g_boxes[0].find("Closing " + std::to_string(n)), std::string::npos) << g_boxes[0];
      if (answer == IDCANCEL) {
        ASSERT_EQ(FindDocument(path), doc) << "still open";
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(CountNotes(doc->GetBaseEvent()), edited);
        CMDIChildWnd* child = FrameOf(doc);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->IsWindowVisible());
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
        Pump();
        EXPECT_EQ(NotesInFile(path), written) << "the file as it was";
      } else {
        EXPECT_EQ(FindDocument(path), nullptr) << "closed";
        EXPECT_EQ(NotesInFile(path), answer == IDYES ? edited : written);
      }
    }
}

namespace {

// The score view's frame of the document, made active; null without one.
CFrameWnd* ActivateScore(MCOpusDoc* doc) {
  CView* score = doc ? ScoreViewOf(doc) : nullptr;
  CFrameWnd* frame = score ? score->GetParentFrame() : nullptr;
  if (!frame) return nullptr;
  Frame()->MDIActivate(frame);
  Pump();
  return frame;
}

// The dialog bar under a window; null without one.
CDialogBar* FindDialogBar(HWND parent) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (CWnd* wnd = CWnd::FromHandlePermanent(child); wnd && wnd->IsKindOf(RUNTIME_CLASS(CDialogBar)))
      return static_cast<CDialogBar*>(wnd);
    if (CDialogBar* below = FindDialogBar(child)) return below;
  }
  return nullptr;
}

// Acts once on the window of the caption when it shows (a dialog, a sheet,
// a question); act must end it. A window that does not show within 10 s is
// noted, and whatever modal window is up then is cancelled.
struct ModalWatch {
  std::vector<std::string> captions;
  std::function<void(HWND, const std::string&)> act;
  bool alive = true;
};
std::shared_ptr<ModalWatch> WatchModal(const std::string& caption, std::function<void(HWND, const std::string&)> act) {
  auto watch = std::make_shared<ModalWatch>();
  watch->act = std::move(act);
  std::weak_ptr<ModalWatch> weak = watch;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The pending timer holds the poll; the poll itself only a weak link,
  // so that it goes once it stops asking again.
  auto poll = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> self = poll;
  *poll = [weak, self, caption, end] {
    auto w = weak.lock();
    if (!w || !w->alive) return;
    HWND hwnd = ::FindWindow(nullptr, caption.c_str());
    if (hwnd && ::IsWindowVisible(hwnd)) {
      w->captions.push_back(caption);
      w->alive = false;
      w->act(hwnd, caption);
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      w->alive = false;
      HWND active = ::GetActiveWindow();
      char text[128] = "";
      if (active) ::GetWindowText(active, text, sizeof text);
      w->captions.push_back(std::string("none; active: ") + text);
      if (active && Frame() && active != Frame()->m_hWnd) ::SendMessage(active, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    if (auto again = self.lock()) QTimer::singleShot(5, [again] { (*again)(); });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
  return watch;
}

}  // namespace

// Every command of the score view's menus (its View menu and its context
// menus, as the plug-in's menu resources hold them) and of its bar (its
// controls, and the menu of its layout button) reaches a handler through
// the message maps, routed as its click is: menu items from the main
// window, the bar's controls through the bar and the score's frame.
TEST_F(Program, EveryCommandOfTheScoreViewsMenusAndBarReachesAHandler) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Routed.qzm");
  ASSERT_NE(doc, nullptr);
  CFrameWnd* scoreFrame = ActivateScore(doc);
  ASSERT_NE(scoreFrame, nullptr);
  CMainFrame* frame = Frame();
  CDialogBar* bar = FindDialogBar(scoreFrame->m_hWnd);
  ASSERT_NE(bar, nullptr);
  struct Row {
    std::string where;
    UINT id;
    int code;
    std::vector<CCmdTarget*> route;
  };
  std::vector<Row> rows;
  std::function<void(HMENU, const std::string&, const std::vector<CCmdTarget*>&)> collect =
      [&](HMENU menu, const std::string& where, const std::vector<CCmdTarget*>& route) {
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
          char text[128] = "";
          ::GetMenuString(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
          if (HMENU sub = ::GetSubMenu(menu, i))
            collect(sub, where + " > " + text, route);
          else if (const UINT id = ::GetMenuItemID(menu, i); id != 0 && id != (UINT)-1)
            rows.push_back({where + " > " + text, id, CN_COMMAND, route});
        }
      };
  // The plug-in's menus: the View menu and the context menus.
  UINT ids[64] = {};
  const size_t menus = EnumMenuTables("PlugIns/Grafton", ids, std::size(ids));
  ASSERT_GE(menus, 10u);
  for (size_t i = 0; i < std::min(menus, std::size(ids)); ++i) {
    HMENU menu = ::LoadMenu(nullptr, MAKEINTRESOURCE(ids[i]));
    ASSERT_NE(menu, nullptr) << ids[i];
    collect(menu, "menu " + std::to_string(ids[i]), {frame});
    ::DestroyMenu(menu);
  }
  // The bar's controls; a menu button's items instead of itself.
  int controls = 0;
  for (HWND child = ::GetWindow(bar->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const UINT id = (UINT)::GetDlgCtrlID(child);
    char cls[64] = "";
    ::GetClassName(child, cls, sizeof cls);
    CWnd* wnd = CWnd::FromHandlePermanent(child);
    const std::string where = std::string("bar ") + cls + " " + std::to_string(id);
    if (std::string(cls) == "Static" || id == 0 || id == 0xFFFF) continue;
    ++controls;
    if (auto* button = dynamic_cast<SECMenuButton*>(wnd)) {
      ASSERT_NE(button->GetMenuHandle(), nullptr) << where;
      collect(button->GetMenuHandle(), where, {bar, scoreFrame});
    } else if (dynamic_cast<MCTrackBox*>(wnd)) {
      // The track box tells the frame by a message of its own.
      continue;
    } else if (std::string(cls) == "ComboBox") {
      rows.push_back({where, id, CBN_SELCHANGE, {bar, scoreFrame}});
    } else {
      rows.push_back({where, id, CN_COMMAND, {bar, scoreFrame}});
    }
  }
  EXPECT_GE(controls, 9);
  for (const Row& row : rows) {
    bool reached = false;
    for (CCmdTarget* target : row.route) {
      AFX_CMDHANDLERINFO info{nullptr};
      reached = reached || target->OnCmdMsg(row.id, row.code, nullptr, &info);
    }
    EXPECT_TRUE(reached) << row.where << " (" << row.id << ")";
  }
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The page layout sheet and the track layout dialog open from their menu
// items: View > Create New Layout... makes a layout that the bar lists,
// the bar's layout button's Edit Layout... opens the sheet in page view and
// the track layout dialog in track view, View > Remove Layout asks and
// takes the new layout away, View > Display Guidelines is ticked and
// unticked. Pictures of the sheet and the dialog are saved.
TEST_F(Program, TheLayoutSheetAndTheTrackLayoutDialogOpenFromTheirMenus) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Layouts.qzm");
  ASSERT_NE(doc, nullptr);
  CFrameWnd* scoreFrame = ActivateScore(doc);
  ASSERT_NE(scoreFrame, nullptr);
  CMainFrame* frame = Frame();
  CDialogBar* bar = FindDialogBar(scoreFrame->m_hWnd);
  ASSERT_NE(bar, nullptr);
  ECPerformance* perf = doc->GetBaseEvent();
  const UINT kLayoutCombo = 13381, kLayoutButton = 13382;
  auto layouts = [&] { return (int)::SendDlgItemMessage(bar->m_hWnd, kLayoutCombo, CB_GETCOUNT, 0, 0); };
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Page View"}));
  const int before = layouts();
  ASSERT_GE(before, 1);

  // View > Create New Layout..., OK.
  auto sheet = WatchModal("New Layout", [&](HWND box, const std::string&) {
    Pump();
    PfSaveWindowPng(box, (ArtifactDir() + "/corvale_new_layout_sheet.png").c_str());
    ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)::GetDlgItem(box, IDOK));
  });
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Create New Layout..."}));
  Pump();
  ASSERT_EQ(sheet->captions, std::vector<std::string>{"New Layout"});
  EXPECT_EQ(layouts(), before + 1) << "the bar lists the new layout";
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_STREQ(label, "Edit Layout");

  // The bar's layout button drops its menu; Edit Layout... is chosen in it
  // as the user chooses it, with the keyboard.
  auto chooseFromLayoutButton = [&](const char* item) {
    bool chosen = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* a : menu->actions())
        if (a->text().toStdString() == item && a->isEnabled()) {
          menu->setActiveAction(a);
          QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
          QCoreApplication::sendEvent(menu, &enter);
          chosen = true;
          return;
        }
      menu->close();
    });
    ::SendMessage(::GetDlgItem(bar->m_hWnd, kLayoutButton), BM_CLICK, 0, 0);
    Pump();
    return chosen;
  };
  auto edit = WatchModal("Edit Layout", [&](HWND box, const std::string&) {
    Pump();
    PfSaveWindowPng(box, (ArtifactDir() + "/corvale_edit_layout_sheet.png").c_str());
    ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)::GetDlgItem(box, IDCANCEL));
  });
  ASSERT_TRUE(chooseFromLayoutButton("&Edit Layout..."));
  Pump();
  ASSERT_EQ(edit->captions, std::vector<std::string>{"Edit Layout"}) << "the page layout sheet";

  // Display Guidelines is ticked, then unticked.
  auto guidelines = [&] {
    HMENU bar = ::GetMenu(frame->m_hWnd);
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
      char text[64] = "";
      ::GetMenuString(bar, (UINT)i, text, sizeof text, MF_BYPOSITION);
      if (std::string(text) != "&View") continue;
      HMENU view = ::GetSubMenu(bar, i);
      frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)view, i);
      return (::GetMenuState(view, 13355, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    return false;
  };
  EXPECT_FALSE(guidelines());
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Display &Guidelines"}));
  EXPECT_TRUE(guidelines());
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_guidelines.png").c_str());
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Display &Guidelines"}));
  EXPECT_FALSE(guidelines());

  // The new layout chosen in the bar's list, as the list tells its choice;
  // View > Remove Layout asks first, and OK takes it away.
  HWND list = ::GetDlgItem(bar->m_hWnd, kLayoutCombo);
  ::SendMessage(list, CB_SETCURSEL, before, 0);
  ::SendMessage(bar->m_hWnd, WM_COMMAND, MAKEWPARAM(kLayoutCombo, CBN_SELCHANGE), (LPARAM)list);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_new_layout.png").c_str());
  auto remove = WatchModal("Remove Layout", [&](HWND box, const std::string&) {
    ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)::GetDlgItem(box, IDOK));
  });
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Remove Layout"}));
  Pump();
  EXPECT_EQ(remove->captions, std::vector<std::string>{"Remove Layout"});
  EXPECT_EQ(layouts(), before);

  // In track view the same item opens the track layout dialog.
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Track View"}));
  auto track = WatchModal("Edit Track Layout", [&](HWND box, const std::string&) {
    Pump();
    PfSaveWindowPng(box, (ArtifactDir() + "/corvale_track_layout_dialog.png").c_str());
    ::SendMessage(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)::GetDlgItem(box, IDCANCEL));
  });
  ASSERT_TRUE(chooseFromLayoutButton("&Edit Layout..."));
  Pump();
  EXPECT_EQ(track->captions, std::vector<std::string>{"Edit Track Layout"});
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Page View"}));
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// In Edit mode with the palette's quarter note as the tool over the score,
// Ctrl+Z through the score's window undoes the last step, as Edit > Undo
// does, and Ctrl+Y redoes it.
TEST_F(Program, CtrlZUndoesWhileTheNoteToolIsActive) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Undone.qzm");
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(ActivateScore(doc), nullptr);
  CView* score = ScoreViewOf(doc);
  CMainFrame* frame = Frame();
  ECPerformance* perf = doc->GetBaseEvent();
  const int written = CountNotes(perf);
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Select", "&All\tCtrl+A"}));
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Delete\tDel"}));
  const int deleted = CountNotes(perf);
  ASSERT_LT(deleted, written);
  // The quarter note on the palette's Notes page.
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_NE(palette, nullptr);
  ASSERT_TRUE(ClickMenuItem(frame, {"&Music", "&Palette", "&Notes"}));
  CWnd* notes = palette->GetPage(0);
  ASSERT_NE(notes, nullptr);
  notes->SendMessage(WM_COMMAND, MAKEWPARAM(18436, BN_CLICKED), (LPARAM)::GetDlgItem(notes->m_hWnd, 18436));
  Pump();
  ASSERT_EQ(SCMode::GetMode(), 1502);
  // The mouse over the score, the keyboard's focus in it.
  CRect client;
  score->GetClientRect(&client);
  score->SetFocus();
  ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(client.Width() / 2, client.Height() / 2));
  Pump();
  PressCtrlKey(frame, Qt::Key_Z, "\x1a");
  EXPECT_EQ(CountNotes(perf), written) << "Ctrl+Z undid the deletion";
  PressCtrlKey(frame, Qt::Key_Y, "\x19");
  EXPECT_EQ(CountNotes(perf), deleted) << "Ctrl+Y redid it";
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  frame->ShowControlBar(palette, FALSE, FALSE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The descriptions of the filters a file dialog offered, by kind.
std::map<std::string, std::vector<std::string>> g_filters;
BOOL RecordFilters(const char* kind, void* record) {
  auto* ofn = (LPOPENFILENAME)record;
  std::vector<std::string>& out = g_filters[kind ? kind : ""];
  for (const char* p = ofn->lpstrFilter; p && *p;) {
    out.push_back(p);
    p += strlen(p) + 1;  // the description
    p += strlen(p) + 1;  // the pattern
  }
  return FALSE;
}

}  // namespace

// File > Open and File > Save As name the suite's documents alike, as the
// document template's strings name them.
TEST_F(Program, OpenAndSaveNameTheSuitesDocumentsAsTheTemplateDoes) {
  CMainFrame* frame = Frame();
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Named.qzm");
  ASSERT_NE(doc, nullptr);
  CString name;
  ASSERT_TRUE(doc->GetDocTemplate()->GetDocString(name, CDocTemplate::filterName));
  EXPECT_STREQ(name, "Vantrel Music Documents (*.qzm)");
  g_filters.clear();
  PfCommonDialogHook old = PfSetCommonDialogHook(&RecordFilters);
  EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Open...\tCtrl+O"}));
  EXPECT_TRUE(ClickMenuItem(frame, {"&File", "Save &As...\tCtrl+Shift+S"}));
  PfSetCommonDialogHook(old);
  ASSERT_EQ(g_filters.size(), 2u) << "an open and a save dialog";
  for (const auto& [kind, descriptions] : g_filters) {
    std::vector<std::string> native;
    for (const std::string& d : descriptions)
      if (d.find("*.qzm)") != std::string::npos && d.find("*.mid") == std::string::npos) native.push_back(d);
    EXPECT_EQ(native, std::vector<std::string>{(const char*)name}) << kind;
  }
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The "~name" file beside an open document is its backup: made when the
// file is opened, holding the file as it was opened, kept through Save As
// under another name (which makes none for the new name), and deleted with
// the document when it closes.
TEST_F(Program, TheBackupBesideAnOpenDocumentGoesWhenItCloses) {
  CMainFrame* frame = Frame();
  const std::string path = g_dir + "/songs/Kept.qzm", other = g_dir + "/songs/Kept again.qzm";
  const std::string backup = g_dir + "/songs/~Kept.qzm", otherBackup = g_dir + "/songs/~Kept again.qzm";
  auto exists = [](const std::string& p) { return ::access(p.c_str(), F_OK) == 0; };
  MCOpusDoc* doc = OpenActive(path);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(exists(backup)) << "made when the file was opened";
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Select", "&All\tCtrl+A"}));
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Delete\tDel"}));
  // File > Save As, the new name given in the file dialog.
  g_dialogAnswer = other;
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
  EXPECT_TRUE(ClickMenuItem(frame, {"&File", "Save &As...\tCtrl+Shift+S"}));
  PfSetCommonDialogHook(old);
  g_dialogAnswer.clear();
  EXPECT_STREQ(doc->GetPathName(), other.c_str());
  EXPECT_TRUE(exists(other));
  EXPECT_FALSE(exists(otherBackup)) << "Save As makes no backup of the new file";
  EXPECT_TRUE(exists(backup));
  EXPECT_GT(NotesInFile(backup), 0) << "the file as it was opened";
  doc->OnCloseDocument();
  Pump();
  EXPECT_FALSE(exists(backup)) << "deleted with the document";
  EXPECT_FALSE(exists(otherBackup));
}

namespace {
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// A save that cannot be written says why (no permission, no such folder, a
// file where a folder should be, a full disk) and loses nothing: the
// document keeps its name and its changes, the file on disk stays as it
// was, and no file is left behind.
TEST_F(Program, AFailedSaveNamesItsCauseAndLosesNothing) {
  CMainFrame* frame = Frame();
  const std::string folder = g_dir + "/songs/failing";
  mkdir(folder.c_str(), 0700);
  const std::string path = folder + "/Failing.qzm";
  MCOpusDoc* doc = OpenActive(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Select", "&All\tCtrl+A"}));
  ASSERT_TRUE(ClickMenuItem(frame, {"&Edit", "&Delete\tDel"}));
  ASSERT_TRUE(doc->IsModified());
  const std::string before = FileBytes(path);
  ASSERT_FALSE(before.empty());
  const std::vector<std::string> names = FolderNames(folder);
  auto expectNothingLost = [&](const std::string& how) {
    EXPECT_STREQ(doc->GetPathName(), path.c_str()) << how;
    EXPECT_TRUE(doc->IsModified()) << how;
    EXPECT_EQ(CountNotes(doc->GetBaseEvent()), 0) << how << ": the changes are kept";
    EXPECT_EQ(FileBytes(path), before) << how;
    EXPECT_EQ(FolderNames(folder), names) << how;
  };
  // The document's folder taken away, then a file in its place: File > Save.
  const std::string away = g_dir + "/songs/failing-away";
  struct Gone {
    const char* how;
    std::string message;
  } gone[] = {
      {"no folder", "Failed to save document " + path + ". The folder " + folder + " does not exist."},
      {"a file", "Failed to save document " + path + ". " + folder + " is a file, not a folder."},
  };
  for (const Gone& g : gone) {
    ASSERT_EQ(::rename(folder.c_str(), away.c_str()), 0);
    if (std::string(g.how) == "a file") std::ofstream(folder) << "not a folder";
    g_boxes.clear();
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Save\tCtrl+S"}));
    ::unlink(folder.c_str());
    ASSERT_EQ(::rename(away.c_str(), folder.c_str()), 0);
    ASSERT_FALSE(g_boxes.empty()) << g.how;
    EXPECT_EQ(g_boxes.back(), g.message);
    expectNothingLost(g.how);
  }
  // Save As where the user may not write: /sys takes no new file, even from
  // root.
  const int probe = ::open("/sys/corvale-probe", O_CREAT | O_EXCL | O_WRONLY, 0600);
  const bool sysRefuses = probe < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
  if (probe >= 0) ::close(probe), ::unlink("/sys/corvale-probe");
  for (const std::string target : {"/sys/t.qzm", "/sys/t.mid"}) {
    if (!sysRefuses) break;
    g_boxes.clear();
    g_dialogAnswer = target;
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "Save &As...\tCtrl+Shift+S"}));
    PfSetCommonDialogHook(old);
    g_dialogAnswer.clear();
    ASSERT_FALSE(g_boxes.empty()) << target;
    EXPECT_EQ(g_boxes.back(), "Failed to save document " + target +
                                  ". You do not have permission to write this file or in its folder.");
    expectNothingLost(target);
  }
  // A full disk, as a file size limit makes it: File > Save over the file,
  // and File > Save As to a new one.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // Room for a new empty file, not for the document.
  const struct rlimit small = {3072, limit.rlim_max};
  auto full = [&](const std::function<void()>& save) {
    g_boxes.clear();
    sighandler_t was = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save();
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, was);
  };
  full([&] { EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Save\tCtrl+S"})); });
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Failed to save document " + path + ". There is not enough space on the disk.");
  expectNothingLost("File > Save on a full disk");
  const std::string other = folder + "/Other.qzm";
  full([&] {
    g_dialogAnswer = other;
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "Save &As...\tCtrl+Shift+S"}));
    PfSetCommonDialogHook(old);
    g_dialogAnswer.clear();
  });
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Failed to save document " + other + ". There is not enough space on the disk.");
  expectNothingLost("File > Save As on a full disk");
  // With room again the save goes through.
  g_boxes.clear();
  EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Save\tCtrl+S"}));
  EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
  EXPECT_FALSE(doc->IsModified());
  doc->OnCloseDocument();
  Pump();
  EXPECT_EQ(NotesInFile(path), 0);
}

namespace {
// File > New with the "Single Staff" template chosen in its dialog (from the
// templates beside the program); the document it made, or null.
MCOpusDoc* NewFromFileNew(CMainFrame* frame) {
  SaveStringPreference("Settings\\New", "Template", "Single Staff");
  const std::vector<MCOpusDoc*> before = Documents();
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (HWND dialog = ::FindWindow(nullptr, "New Music Document")) {
      answer.stop();
      ::SendMessage(dialog, WM_COMMAND, IDOK, 0);
    }
  });
  answer.start(50);
  MCSetProgramFolder(QCoreApplication::applicationDirPath().toUtf8().constData());
  const bool clicked = ClickMenuItem(frame, {"&File", "&New...\tCtrl+N"});
  MCSetProgramFolder((g_dir + "/program").c_str());
  answer.stop();
  if (!clicked) return nullptr;
  Pump();
  for (MCOpusDoc* d : Documents())
    if (std::find(before.begin(), before.end(), d) == before.end()) return d;
  return nullptr;
}

// The folder each file dialog started in, by kind; the print dialog is
// answered OK and a file dialog with g_dialogAnswer (empty: cancelled).
std::vector<std::pair<std::string, std::string>> g_startFolders;
BOOL RecordStartFolder(const char* kind, void* record) {
  if (!strcmp(kind, "print")) return TRUE;
  auto* ofn = (LPOPENFILENAME)record;
  g_startFolders.emplace_back(kind, ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "");
  return AnswerFileDialog(kind, record);
}
}  // namespace

// File > Open, File > Save As and File > Print to a PDF file start the first
// time in the user's documents folder, as the desktop's user-dirs.dirs names
// it, and then where the user last chose a file.
TEST_F(Program, FileDialogsStartInTheDocumentsFolderThenWhereTheUserLastWas) {
  CMainFrame* frame = Frame();
  const std::string home = g_dir + "/home", documents = home + "/Partituren";
  mkdir(home.c_str(), 0700);
  mkdir((home + "/.config").c_str(), 0700);
  mkdir(documents.c_str(), 0700);
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Partituren\"\n";
  const std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  const char* savedConfig = getenv("XDG_CONFIG_HOME");
  const std::string config = savedConfig ? savedConfig : "";
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  PfWriteProfileString("Settings\\Open", "Directory", nullptr);
  PfWriteProfileString("Print to File", "Directory", nullptr);
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Folders.qzm");
  ASSERT_NE(doc, nullptr);
  const bool printing = ViewRegistered("Music Score") && MaximisedScoreView(doc);
  // The user looks at the file dialog that shows (its folder, a picture of
  // it) and cancels it.
  auto looked = [&](const std::vector<std::string>& item, const char* picture) {
    std::string folder;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        QFileDialog* dialog = qobject_cast<QFileDialog*>(top);
        if (!dialog) dialog = top->findChild<QFileDialog*>();
        if (!top->isVisible() || !dialog || !dialog->isVisible()) continue;
        user.stop();
        folder = dialog->directory().absolutePath().toStdString();
        dialog->window()->grab().save(QString::fromStdString(ArtifactDir() + "/" + picture));
        dialog->reject();
        return;
      }
    });
    user.start(20);
    EXPECT_TRUE(ClickMenuItem(frame, item));
    user.stop();
    return folder;
  };
  EXPECT_EQ(looked({"&File", "&Open...\tCtrl+O"}, "corvale_open_dialog_first.png"), documents);
  // Save As of a new document (one with a file starts beside its file).
  {
    MCOpusDoc* made = NewFromFileNew(frame);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->GetPathName().IsEmpty());
    EXPECT_EQ(looked({"&File", "Save &As...\tCtrl+Shift+S"}, "corvale_save_dialog_first.png"), documents);
    made->SetModifiedFlag(FALSE);
    made->OnCloseDocument();
    Pump();
    MCOpusDoc::SetActiveDoc(doc);
    frame->MDIActivate(FrameOf(doc));
    Pump();
  }
  auto ask = [&](const std::string& answer) {
    g_startFolders.clear();
    g_dialogAnswer = answer;
    PfCommonDialogHook old = PfSetCommonDialogHook(&RecordStartFolder);
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Open...\tCtrl+O"}));
    g_dialogAnswer.clear();
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "Save &As...\tCtrl+Shift+S"}));
    if (printing) EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Print...\tCtrl+P"}));
    PfSetCommonDialogHook(old);
    Pump();
  };
  using Asked = std::vector<std::pair<std::string, std::string>>;
  ask("");
  Asked first = {{"open", documents}, {"save", documents}};
  if (printing) first.emplace_back("save", documents);
  EXPECT_EQ(g_startFolders, first);

  // A file opened from another folder: the next dialogs start there.
  const std::string elsewhere = g_dir + "/elsewhere", other = elsewhere + "/Other Song.qzm";
  ask(other);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(other) != nullptr; }));
  FindDocument(other)->OnCloseDocument();
  Pump();
  MCOpusDoc::SetActiveDoc(doc);
  Frame()->MDIActivate(FrameOf(doc));
  ask("");
  Asked then = {{"open", elsewhere}, {"save", elsewhere}};
  if (printing) then.emplace_back("save", documents);
  EXPECT_EQ(g_startFolders, then);

  // A PDF printed into a folder: the next print starts there.
  if (printing) {
    const std::string pdfs = g_dir + "/pdfs";
    mkdir(pdfs.c_str(), 0700);
    g_dialogAnswer = pdfs + "/Folders.pdf";
    PfCommonDialogHook old = PfSetCommonDialogHook(&RecordStartFolder);
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Print...\tCtrl+P"}));
    g_dialogAnswer.clear();
    g_startFolders.clear();
    EXPECT_TRUE(ClickMenuItem(frame, {"&File", "&Print...\tCtrl+P"}));
    PfSetCommonDialogHook(old);
    EXPECT_EQ(g_startFolders, (Asked{{"save", pdfs}}));
    EXPECT_EQ(::access((pdfs + "/Folders.pdf").c_str(), F_OK), 0);
  }
  setenv("HOME", savedHome.c_str(), 1);
  if (savedConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The score bar of a document window opened and then maximised shows every
// control it holds: the guides button right of the Voice box, which lay
// beyond the window before it grew, is drawn, not left an unpainted white
// box (at every scale the tests run at).
TEST_F(Program, TheScoreBarShowsItsGuidesButtonInAMaximisedWindow) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Score bar.qzm");
  ASSERT_NE(doc, nullptr);
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  Pump();
  CDialogBar* bar = FindDialogBar(score->GetParentFrame()->m_hWnd);
  ASSERT_NE(bar, nullptr);
  CWnd* voice = bar->GetDlgItem(IDC_SCOREBAR_VOICE);
  CWnd* guides = bar->GetDlgItem(IDC_SCOREBAR_GUIDES);
  ASSERT_TRUE(voice && guides && guides->IsWindowVisible());
  CRect v, g, b, f;
  voice->GetWindowRect(&v);
  guides->GetWindowRect(&g);
  bar->GetWindowRect(&b);
  Frame()->GetWindowRect(&f);
  ASSERT_GT(g.left, v.right) << "right of the Voice box";
  const QImage shot = OnScreen(Frame()->m_hWnd);
  shot.copy(QRectF(QPointF(b.left - f.left, b.top - f.top) * shot.devicePixelRatio(),
                   QSizeF(b.Width(), b.Height()) * shot.devicePixelRatio())
                .toRect())
      .save(QString::fromStdString(ArtifactDir() + "/corvale_score_bar.png"));
  // The button face and its picture, not white paper.
  int white = 0, all = 0;
  for (int y = g.top + 2; y < g.bottom - 2; ++y)
    for (int x = g.left + 2; x < g.right - 2; ++x, ++all)
      if (PixelAt(shot, x - f.left, y - f.top) == qRgb(255, 255, 255)) ++white;
  EXPECT_LT(white, all / 10) << white << " of " << all << " pixels white";
  doc->OnCloseDocument();
  Pump();
}

// The music palette opens at a size that shows its pages and the form below
// them whole, on every page: the window holding it covers both.
TEST_F(Program, ThePaletteShowsItsPagesAndFormsWhole) {
  CMainFrame* frame = Frame();
  // Elements are chosen for a document's score.
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Palette forms.qzm");
  ASSERT_NE(doc, nullptr);
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_NE(palette, nullptr);
  ASSERT_NE(palette->m_hWnd, nullptr);
  ASSERT_GE(palette->GetPageCount(), 1);
  ASSERT_TRUE(ClickMenuItem(frame, {"&Tools", "&Music Palette\tAlt+1"}));
  ASSERT_TRUE(palette->IsVisible());
  for (int i = 0; i < palette->GetPageCount(); ++i) {
    palette->SelectPage(i);
    Pump();
    // The page's first element chosen: its form shows below the pages.
    if (CWnd* page = palette->GetPage(i))
      for (HWND child = ::GetWindow(page->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = "";
        ::GetClassName(child, cls, sizeof cls);
        if (std::string(cls) != "Button" || !::IsWindowVisible(child)) continue;
        page->SendMessage(WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(child), BN_CLICKED), (LPARAM)child);
        Pump();
        break;
      }
    // What the user sees of the palette: its window's top-level frame.
    HWND top = ::GetAncestor(palette->m_hWnd, GA_ROOT);
    RECT shown;
    ::GetWindowRect(top, &shown);
    if (top == frame->m_hWnd) ::GetWindowRect(palette->m_hWnd, &shown);
    RECT client;
    ::GetClientRect(palette->m_hWnd, &client);
    ::MapWindowPoints(palette->m_hWnd, nullptr, (POINT*)&client, 2);
    for (HWND child = ::GetWindow(palette->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (!::IsWindowVisible(child)) continue;
      RECT r;
      ::GetWindowRect(child, &r);
      EXPECT_LE(r.bottom, client.bottom) << "page " << i << ": child " << ::GetDlgCtrlID(child) << " cut off";
      EXPECT_LE(r.right, client.right) << "page " << i << ": child " << ::GetDlgCtrlID(child) << " cut off";
      EXPECT_LE(r.bottom, shown.bottom) << "page " << i;
    }
    PfSaveWindowPng(top, (ArtifactDir() + "/corvale_palette_page_" + std::to_string(i) + ".png").c_str());
  }
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  frame->ShowControlBar(palette, FALSE, FALSE);
  Pump();
  EXPECT_EQ(SCMode::GetMode(), 1500);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// A score's window maximised by the user (its title bar's button) takes the
// whole workspace and its view the frame's whole client below the bar, and
// both follow when the main window changes size.
TEST_F(Program, AScoreWindowMaximisedByTheUserFillsTheWorkspace) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  CMainFrame* frame = Frame();
  MCOpusDoc* doc = OpenActive(g_dir + "/songs/Maximised.qzm");
  ASSERT_NE(doc, nullptr);
  CFrameWnd* scoreFrame = ActivateScore(doc);
  ASSERT_NE(scoreFrame, nullptr);
  CView* score = ScoreViewOf(doc);
  ::SendMessage(::GetParent(scoreFrame->m_hWnd), WM_MDIRESTORE, (WPARAM)scoreFrame->m_hWnd, 0);
  Pump();
  auto* sub = qobject_cast<QMdiSubWindow*>(PfWindowWidget(scoreFrame->m_hWnd));
  ASSERT_NE(sub, nullptr);
  sub->showMaximized();  // what the title bar's maximise button does
  Pump();
  auto fills = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(scoreFrame->IsZoomed());
    RECT workspace, shown;
    ::GetClientRect(::GetParent(scoreFrame->m_hWnd), &workspace);
    ::GetWindowRect(scoreFrame->m_hWnd, &shown);
    EXPECT_EQ(shown.right - shown.left, workspace.right);
    EXPECT_EQ(shown.bottom - shown.top, workspace.bottom);
    // The view reaches the frame's client's right and bottom edges.
    RECT client, view;
    scoreFrame->GetClientRect(&client);
    ::GetWindowRect(score->m_hWnd, &view);
    ::MapWindowPoints(nullptr, scoreFrame->m_hWnd, (POINT*)&view, 2);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);
    EXPECT_GT(view.bottom - view.top, client.bottom / 2);
  };
  fills("maximised");
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_maximised.png").c_str());
  RECT main;
  frame->GetWindowRect(&main);
  frame->SetWindowPos(nullptr, 0, 0, main.right - main.left - 100, main.bottom - main.top - 80,
                      SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  fills("main window smaller");
  frame->SetWindowPos(nullptr, 0, 0, main.right - main.left, main.bottom - main.top, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
  fills("main window back");
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// Answers the Print Setup dialog when it shows: the paper of that name and
// the orientation chosen with their controls, then OK. What it offered is
// kept.
struct SetupAnswer {
  std::string paper;
  bool landscape = false;
  std::vector<std::string> offered;
  bool answered = false;
};
void AnswerPrintSetup(const std::shared_ptr<SetupAnswer>& answer, int tries = 2000) {
  QTimer::singleShot(5, [answer, tries] {
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == "Print Setup") dialog = d;
    if (!dialog) {
      if (tries > 0) AnswerPrintSetup(answer, tries - 1);
      return;
    }
    dialog->grab().save(QString::fromStdString(ArtifactDir() + "/corvale_print_setup.png"));
    auto* paper = dialog->findChild<QComboBox*>();
    if (paper) {
      for (int i = 0; i < paper->count(); ++i) answer->offered.push_back(paper->itemText(i).toStdString());
      const int at = paper->findText(QString::fromStdString(answer->paper));
      if (at >= 0) paper->setCurrentIndex(at);
    }
    for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
      if (b->text() == (answer->landscape ? "&Landscape" : "P&ortrait")) b->click();
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "OK" || b->text() == "&OK") {
        answer->answered = true;
        b->click();
        return;
      }
    dialog->reject();
  });
}

// The first page of a PDF as a picture at 72 dots an inch: its size in points.
QSize PdfPageSize(const std::string& pdf) {
  const std::string png = pdf + "-page";
  if (system(("pdftoppm -r 72 -png -singlefile -f 1 -l 1 '" + pdf + "' '" + png + "'").c_str()) != 0) return QSize();
  return QImage(QString::fromStdString(png + ".png")).size();
}

// The white page of the score view: its box in the picture's pixels, cut
// by the window's edge where it goes beyond it (empty when none).
QRect WhitePage(CView* score) {
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const QImage shot = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  // The longest white run of a row a little below the page's top edge,
  // then the longest white run down the middle of it.
  const QRgb white = qRgb(255, 255, 255);
  auto longest = [&](bool across, int at, int& from) {
    int best = 0, run = 0, start = 0;
    const int n = across ? shot.width() : shot.height();
    for (int i = 0; i < n; ++i) {
      const bool w = (across ? shot.pixel(i, at) : shot.pixel(at, i)) == white;
      if (w && run++ == 0) start = i;
      if (!w) run = 0;
      if (run > best) best = run, from = start;
    }
    return best;
  };
  int top = -1;
  for (int y = 0; y < shot.height() && top < 0; ++y) {
    int from = 0;
    if (longest(true, y, from) > shot.width() / 8) top = y;
  }
  if (top < 0) return QRect();
  int left = 0, upper = 0;
  const int width = longest(true, std::min(shot.height() - 1, top + 4), left);
  // Down the page's left margin, where no music is.
  const int height = longest(false, left + 3, upper);
  return QRect(left, upper, width, height);
}

}  // namespace

// File > Print Setup offers the printer's papers and both orientations;
// Letter in landscape chosen with its controls lays the score's page out
// so (one undoable step "Edit Layout"), and File > Print writes Letter
// landscape pages; A4 upright chosen next gives A4 upright pages.
TEST_F(Program, PrintSetupChoosesThePaperAndOrientationTheLayoutFollows) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = OpenFixture("straight", g_dir + "/songs/Paper.mid");
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  // Small enough to show a whole page across (Letter, upright, first).
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Zoom &Out\tNum -"}));
  const QRect upright = WhitePage(score);
  ASSERT_FALSE(upright.isEmpty());
  // Edit > Undo, as the menu names it now.
  auto undo = [&] {
    HMENU bar = ::GetMenu(frame->m_hWnd);
    frame->SendMessage(WM_INITMENU, (WPARAM)bar, 0);
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
      char text[128] = "";
      ::GetMenuString(bar, (UINT)i, text, sizeof text, MF_BYPOSITION);
      if (std::string(text) != "&Edit") continue;
      frame->SendMessage(WM_INITMENUPOPUP, (WPARAM)::GetSubMenu(bar, i), i);
      ::GetMenuString(::GetSubMenu(bar, i), ID_EDIT_UNDO, text, sizeof text, MF_BYCOMMAND);
      return ClickMenuItem(frame, {"&Edit", text});
    }
    return false;
  };
  CString before;
  doc->GetBaseEvent()->GetUndoString(before, -1);

  struct Case {
    const char* paper;
    bool landscape;
    QSize points;  // the printed page at 72 dots an inch
  };
  const Case cases[] = {{"Letter", true, QSize(792, 612)}, {"A4", false, QSize(595, 842)}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + (c.landscape ? " landscape" : " portrait"));
    auto answer = std::make_shared<SetupAnswer>();
    answer->paper = c.paper;
    answer->landscape = c.landscape;
    AnswerPrintSetup(answer);
    ASSERT_TRUE(ClickMenuItem(frame, {"&File", "P&rint Setup..."}));
    Pump();
    ASSERT_TRUE(answer->answered) << "the dialog showed";
    EXPECT_NE(std::find(answer->offered.begin(), answer->offered.end(), "A4"), answer->offered.end());
    EXPECT_NE(std::find(answer->offered.begin(), answer->offered.end(), "Letter"), answer->offered.end());
    CString undo;
    doc->GetBaseEvent()->GetUndoString(undo, -1);
    EXPECT_STREQ((LPCTSTR)undo, "Edit Layout");
    // On screen: the page as wide as the paper across, against the upright
    // Letter page; the whole of a page turned on its side is in view, its
    // sides in the paper's proportion.
    const QRect page = WhitePage(score);
    PfSaveWindowPng(
        frame->m_hWnd,
        (ArtifactDir() + "/corvale_print_setup_" + c.paper + (c.landscape ? "_landscape" : "") + ".png").c_str());
    ASSERT_FALSE(page.isEmpty());
    EXPECT_NEAR(page.width() / (double)upright.width(), c.points.width() / 612.0, 0.02);
    if (c.landscape) {
      EXPECT_NEAR(page.width() / (double)page.height(), c.points.width() / (double)c.points.height(), 0.03);
    }
    // Printed: pages of that size.
    g_printedPdf = g_dir + "/paper-" + std::to_string(n++) + ".pdf";
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrintToFile);
    ASSERT_TRUE(ClickMenuItem(frame, {"&File", "&Print...\tCtrl+P"}));
    PfSetCommonDialogHook(old);
    Pump();
    EXPECT_EQ(PdfPageSize(g_printedPdf), c.points);
  }
  // Two undos give the upright Letter page back.
  ASSERT_TRUE(undo());
  ASSERT_TRUE(undo());
  const QRect undone = WhitePage(score);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_print_setup_undone.png").c_str());
  EXPECT_EQ(undone.width(), upright.width());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Zoom In\tNum +"}));
  CString after;
  doc->GetBaseEvent()->GetUndoString(after, -1);
  EXPECT_EQ(after, before);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The box of the selection colour in a picture of the view; empty when none.
QRect SelectionColourBox(const QImage& shot) {
  const QRgb want =
      qRgb(GetRValue(SCSelection::s_color), GetGValue(SCSelection::s_color), GetBValue(SCSelection::s_color));
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

int SelectionColourIn(const QImage& shot, const QRect& box) {
  const QRgb want =
      qRgb(GetRValue(SCSelection::s_color), GetGValue(SCSelection::s_color), GetBValue(SCSelection::s_color));
  int n = 0;
  const QRect r = box & shot.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += (shot.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
  return n;
}

}  // namespace

namespace {

// Watches the messages this thread's queue hands out, after the hook
// already there (which every thread's queue calls).
std::function<void(const MSG*)> g_takenWatch;
void (*g_takenBefore)(const MSG*) = nullptr;
std::atomic<DWORD> g_takenThread{0};
void WatchTaken(const MSG* msg) {
  if (g_takenBefore) g_takenBefore(msg);
  if (GetCurrentThreadId() == g_takenThread.load() && g_takenWatch) g_takenWatch(msg);
}

// While it lives, watch sees every message taken off this thread's queue.
class TakenWatch {
 public:
  explicit TakenWatch(std::function<void(const MSG*)> watch) {
    PfWindowHooks hooks = *PfGetWindowHooks();
    g_takenBefore = hooks.taken;
    g_takenWatch = std::move(watch);
    g_takenThread = GetCurrentThreadId();
    hooks.taken = &WatchTaken;
    PfSetWindowHooks(&hooks);
  }
  ~TakenWatch() {
    g_takenThread = 0;
    PfWindowHooks hooks = *PfGetWindowHooks();
    hooks.taken = g_takenBefore;
    PfSetWindowHooks(&hooks);
    g_takenWatch = nullptr;
  }
  TakenWatch(const TakenWatch&) = delete;
  TakenWatch& operator=(const TakenWatch&) = delete;
};

}  // namespace

// Pixels of a shade of the selection colour (its soft edges over white
// paper or black ink) in the box.
int SelectionShadesIn(const QImage& shot, const QRect& box) {
  int n = 0;
  const QRect r = box & shot.rect();
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = shot.pixel(x, y);
      n += qRed(p) - std::max(qGreen(p), qBlue(p)) > 24;
    }
  return n;
}

// A note clicked with the selection tool and given up again, by a click on
// empty paper or on another note: no pixel of the selection colour, nor of
// its soft edges, stays where the note was drawn selected.
TEST_F(Program, ADeselectedNoteKeepsNoRimOfTheSelectionColour) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = OpenFixture("straight", g_dir + "/songs/Rim.mid");
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  auto shot = [&] {
    score->UpdateWindow();
    Pump();
    return PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  };
  CRect client;
  score->GetClientRect(&client);
  const double scale = shot().width() / (double)client.Width();
  // Where two notes of measure 2 are drawn: the box each takes selected,
  // and the middle of its head (its stem goes up: the lowest rows).
  std::vector<QRect> boxes;
  std::vector<QPoint> heads;
  ECMeasure* measure = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, 2);
  ASSERT_NE(measure, nullptr);
  for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos && boxes.size() < 2;) {
    ECBase* child = measure->GetChildren()->GetNext(pos);
    if (child->GetEventId() != 37) continue;
    (new SCSelection(1701, child))->Apply(doc->GetBaseEvent());
    Pump();
    const QImage lit = shot();
    boxes.push_back(SelectionColourBox(lit));
    (new SCSelection(1700))->Apply(doc->GetBaseEvent());
    score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const QRect box = boxes.back();
    ASSERT_FALSE(box.isEmpty());
    const QRect head(box.left(), box.bottom() - box.height() / 4, box.width(), box.height() / 4 + 1);
    ASSERT_GT(SelectionColourIn(lit, head), 0);
    long sx = 0, sy = 0, count = 0;
    for (int y = head.top(); y <= head.bottom(); ++y)
      for (int x = head.left(); x <= head.right(); ++x)
        if ((lit.pixel(x, y) & 0xFFFFFF) ==
            (qRgb(GetRValue(SCSelection::s_color), GetGValue(SCSelection::s_color), GetBValue(SCSelection::s_color)) &
             0xFFFFFF))
          sx += x, sy += y, ++count;
    heads.push_back(QPoint((int)(sx / count), (int)(sy / count)));
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(SelectionShadesIn(shot(), QRect(QPoint(0, 0), shot().size())), 0) << "nothing selected at first";
  auto click = [&](const QPoint& p) {
    const int x = (int)(p.x() / scale), y = (int)(p.y() / scale);
    ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    ClickAt(score->m_hWnd, x, y);
    Pump();
  };
  // Empty paper: below the first system, right of the notes.
  const QPoint empty(boxes[1].right() + (int)(40 * scale), boxes[1].bottom() + (int)(120 * scale));
  struct Case {
    const char* name;
    QPoint away;
    int selected;  // the box selected afterwards, -1 none
  } cases[] = {
      {"a click on empty paper", empty, -1},
      {"a click on another note", heads[1], 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    click(heads[0]);
    ASSERT_FALSE(doc->GetSelection().IsEmpty()) << c.name;
    ASSERT_GT(SelectionColourIn(shot(), boxes[0]), 0) << c.name << ": drawn selected";
    click(c.away);
    const QImage after = shot();
    after.save(QString::fromStdString(ArtifactDir() + "/corvale_deselected_" + std::to_string(n++) + ".png"));
    EXPECT_EQ(doc->GetSelection().IsEmpty(), c.selected < 0) << c.name;
    EXPECT_EQ(SelectionShadesIn(after, boxes[0].adjusted(-4, -4, 4, 4)), 0) << c.name;
    if (c.selected >= 0) {
      EXPECT_GT(SelectionColourIn(after, boxes[c.selected]), 0) << c.name;
    }
    click(empty);
    EXPECT_EQ(SelectionShadesIn(shot(), QRect(QPoint(0, 0), after.size())), 0) << c.name << ", then paper";
  }
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

// The first play of a MIDI file in the score view, through the transport's
// Play and Stop and the test devices: every note takes the selection colour
// while it sounds (each lit soon after its note-on reaches the device, none
// before), and after Stop nothing of that colour is left on the page.
TEST_F(Program, PlaybackLightsEverySoundingNoteAndStopClearsEveryLight) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = OpenFixture("straight", g_dir + "/songs/Lit.mid");
  ASSERT_NE(doc, nullptr);
  CMainFrame* frame = Frame();
  CView* score = MaximisedScoreView(doc);
  ASSERT_NE(score, nullptr);
  MCOpusDoc::SetActiveDoc(doc);
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  // Small enough to show every measure: following the play moves nothing.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Zoom &Out\tNum -"}));
  Pump();
  auto shot = [&] {
    score->UpdateWindow();
    Pump();
    return PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  };
  // The notes in the order they sound, and where each is drawn: the box its
  // selection colour takes when it alone is selected.
  std::vector<ECBase*> notes;
  for (int m = 1; m <= 4; ++m) {
    ECMeasure* measure = doc->GetBaseEvent()->GetConductor()->GetMeasure(1, m);
    ASSERT_NE(measure, nullptr);
    for (POSITION pos = measure->GetChildren() ? measure->GetChildren()->GetHeadPosition() : nullptr; pos;)
      if (ECBase* child = measure->GetChildren()->GetNext(pos); child->GetEventId() == 37) notes.push_back(child);
  }
  std::stable_sort(notes.begin(), notes.end(), [](ECBase* a, ECBase* b) { return *a->GetTime() < *b->GetTime(); });
  ASSERT_EQ(notes.size(), 15u);
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  ASSERT_TRUE(SelectionColourBox(shot()).isEmpty());
  std::vector<QRect> boxes;
  for (ECBase* note : notes) {
    (new SCSelection(1700))->Apply(doc->GetBaseEvent());
    (new SCSelection(1701, note))->Apply(doc->GetBaseEvent());
    Pump();
    boxes.push_back(SelectionColourBox(shot()));
    ASSERT_FALSE(boxes.back().isEmpty()) << "note " << boxes.size() << " is on screen";
  }
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  Pump();
  ASSERT_TRUE(SelectionColourBox(shot()).isEmpty());

  // Play from the transport bar; the first note-ons of each note reaching
  // the device and the first picture showing it lit, both on one clock.
  HWND transport = frame->GetBar(CMainFrame::kTransportBar)->m_hWnd;
  HWND play = ::GetDlgItem(transport, ID_PERFORM_PLAY);
  HWND stop = ::GetDlgItem(transport, ID_PERFORM_STOP);
  ASSERT_TRUE(play && stop);
  PfMediaClearRecorded();
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  std::vector<int64_t> lit(notes.size(), -1), sounded(notes.size(), -1);
  auto onsets = [&] {
    size_t i = 0;
    for (const PfRecordedMidi& m : PfMediaRecorded())
      if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0 && i < notes.size())
        sounded[i++] = m.deliveredNs;
    return i;
  };
  // A picture takes long (under a sanitizer, at screen scale 2) and a light
  // lasts as long as its note: the view's own record that it drew a note
  // lit, looked at after every turn of the loop, says when to take one. The
  // picture is taken at once, with no timer let in between, so a light the
  // view drew is on the screen then unless the drawing failed.
  auto drawnLit = [&](size_t i) {
    auto* data = dynamic_cast<DCsvBase*>(notes[i]->GetData(2, 0));
    return data && data->IsSelected();
  };
  std::vector<bool> flagged(notes.size(), false);
  auto picture = [&] {
    score->UpdateWindow();
    return PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
  };
  // Each tick of the view's highlight timer is looked at as the next one is
  // taken: paints come before timers, so the window shows what the last
  // tick drew, however many ticks one turn of the loop below lets through.
  auto look = [&] {
    bool due = false;
    for (size_t i = 0; i < notes.size(); ++i)
      if (drawnLit(i)) {
        due = due || lit[i] < 0;
        flagged[i] = true;
      }
    if (!due) return;
    const QImage shown = PfGrabWindow(score->m_hWnd).convertToFormat(QImage::Format_RGB32);
    const int64_t at = now();
    for (size_t i = 0; i < notes.size(); ++i)
      if (lit[i] < 0 && SelectionColourIn(shown, boxes[i]) > 3) lit[i] = at;
  };
  const HWND scoreWnd = score->m_hWnd;
  std::optional<TakenWatch> ticks;
  ticks.emplace([&](const MSG* msg) {
    if (msg->hwnd == scoreWnd && msg->message == WM_TIMER && msg->wParam == CGrafton::kHighlightTimer) look();
  });
  ::SendMessage(play, BM_CLICK, 0, 0);
  // Until the last note (C4, a whole from 6 s) has sounded half a second.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  int64_t lastPicture = 0;
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    bool due = now() - lastPicture > 200000000;
    for (size_t i = 0; i < notes.size(); ++i)
      if (drawnLit(i)) {
        due = due || lit[i] < 0;
        flagged[i] = true;
      }
    if (due) {
      const QImage shown = picture();
      const int64_t at = now();
      lastPicture = at;
      for (size_t i = 0; i < notes.size(); ++i)
        if (lit[i] < 0 && SelectionColourIn(shown, boxes[i]) > 3) lit[i] = at;
    }
    if (onsets() == notes.size() && now() - sounded.back() > 500000000) break;
    usleep(2000);
  }
  ticks.reset();
  ASSERT_EQ(onsets(), notes.size()) << "every note sounded";
  std::string table;
  for (size_t i = 0; i < notes.size(); ++i)
    table += std::to_string(i + 1) + ": " +
             (lit[i] < 0 ? std::string("never") : std::to_string((lit[i] - sounded[i]) / 1000000)) +
             " ms after its note-on at " + std::to_string((sounded[i] - sounded[0]) / 1000000) + " ms" +
             (flagged[i] ? "" : ", never drawn lit while looked at") + "\n";
  SCOPED_TRACE(table);
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    EXPECT_GE(lit[i], 0) << "lit";
    if (lit[i] < 0) continue;
    // The highlight timer's 50 ms and a device window of 100 ms at most, on
    // an idle machine; this loop's own screenshots lag further on a loaded
    // one (CI), so the bound only catches a light held back by a beat.
    EXPECT_LT((lit[i] - sounded[i]) / 1000000, 1000) << "lit after its note-on";
    EXPECT_GT((lit[i] - sounded[i]) / 1000000, -60) << "not lit before it sounds";
  }
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_score_playing.png").c_str());
  EXPECT_GT(SelectionColourIn(shot(), boxes.back()), 3) << "the last note sounds";
  ::SendMessage(stop, BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] {
    return !(doc->GetSequence()->GetState() & CSequence::kPlaying) && !CPortlane::GetPortlane()->IsActive();
  }));
  // A while after Stop (timers that could still paint have had their turn).
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < settle) {
    Pump();
    usleep(5000);
  }
  const QImage after = shot();
  after.save(QString::fromStdString(ArtifactDir() + "/corvale_score_after_stop.png"));
  EXPECT_TRUE(SelectionColourBox(after).isEmpty()) << "no light left after Stop";
  // Nor a fringe of it around the notes' edges: the page has no reddish
  // pixel at all.
  int reddish = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const QRgb p = after.pixel(x, y);
      reddish += qRed(p) > qGreen(p) + 40 && qRed(p) > qBlue(p) + 40;
    }
  EXPECT_EQ(reddish, 0) << "a fringe of the light left after Stop";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Zoom In\tNum +"}));
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// Where the score's display data puts the staves of a measure: each staff's
// top line (page units, rising upwards) and its height, by staff number
// from 1; a staff without display data has no place (top 0, height 0).
struct StaffPlace {
  int top = 0, height = 0;
};
std::vector<StaffPlace> StaffPlaces(MCOpusDoc* doc, int measure) {
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  std::vector<StaffPlace> places;
  for (int t = 1; t <= conductor->GetMaxTrackNumber(1); ++t) {
    ECMeasure* m = conductor->GetMeasure(t, measure);
    auto* data = m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
    StaffPlace place;
    if (data) place = {data->GetPosition(0, 1, 0, 0).y, data->GetHeight()};
    places.push_back(place);
  }
  return places;
}

// Each staff of the measure below the one before it, clear of it.
void ExpectStavesApart(MCOpusDoc* doc, int measure, const char* when) {
  SCOPED_TRACE(when);
  const std::vector<StaffPlace> places = StaffPlaces(doc, measure);
  for (size_t i = 0; i < places.size(); ++i) EXPECT_GT(places[i].height, 0) << "staff " << i + 1 << " is placed";
  for (size_t i = 1; i < places.size(); ++i)
    EXPECT_GE(places[i - 1].top - places[i].top, places[i - 1].height)
        << "staff " << i + 1 << " at " << places[i].top << " below staff " << i << " at " << places[i - 1].top;
}

// The groups of five long inked lines the view shows: one for each staff
// of a system in sight.
int DrawnStaves(CView* view) {
  const DrawnStaff drawn = FindDrawnStaff(view);
  const std::vector<int>& lines = drawn.lines;
  int staves = 0;
  for (size_t i = 0; i + 4 < lines.size();) {
    if (lines[i + 4] - lines[i] <= 40 * drawn.scale) {
      ++staves;
      i += 5;
    } else {
      ++i;
    }
  }
  return staves;
}

}  // namespace

// Step recording into a score whose staves all hold music: Perform > Step
// and Perform > Record make a new staff, and a key played into the loop
// device is recorded into it. The new staff takes its own place below the others in the
// system, also after a zoom, and after the document is saved, closed and
// opened again.
TEST_F(Program, AStaffMadeByStepRecordingGetsItsPlaceInTheSystem) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  const std::string path = g_dir + "/songs/Stepped.qzm";
  MCOpusDoc* doc = OpenActive(path);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(ActivateScore(doc), nullptr);
  CMainFrame* frame = Frame();
  CView* score = ScoreViewOf(doc);
  ECPerformance* perf = doc->GetBaseEvent();
  ECConductor* conductor = perf->GetConductor();
  CSequence* seq = doc->GetSequence();
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 2);
  ExpectStavesApart(doc, 1, "as opened");
  const int shown = DrawnStaves(score);
  ASSERT_GE(shown, 2);

  ASSERT_TRUE(ClickMenuItem(frame, {"&Music", "Per&form", "St&ep"}));
  ASSERT_TRUE(seq->GetStepMode());
  ASSERT_TRUE(ClickMenuItem(frame, {"&Music", "Per&form", "&Record"}));
  ASSERT_TRUE(PumpUntil([&] { return seq->TestState(CSequence::kStepRecording) != 0; }));
  ASSERT_TRUE(PumpUntil([&] { return conductor->GetMaxTrackNumber(1) == 3; })) << "a new staff for the recording";
  // A key played into the loop device, which the program records from.
  CPortlane* portlane = CPortlane::GetPortlane();
  ASSERT_NE(portlane, nullptr);
  const int toDefault = portlane->DefaultMidiDeviceEnabled();
  portlane->EnableDefaultMidiDevice(0);
  auto recorded = [&] {
    ACFindEvents found;
    found.AddEvtType(37);
    if (ECBase* staff = conductor->GetTrack(1, 3, 0)) found.Apply(staff);
    return (int)found.GetEvents().GetCount();
  };
  portlane->SendMidiMsg(0, 0x90u | (72u << 8) | (100u << 16), 0);
  PumpUntil([] { return false; }, 300);
  portlane->SendMidiMsg(0, 0x80u | (72u << 8), 0);
  portlane->EnableDefaultMidiDevice(toDefault);
  EXPECT_TRUE(PumpUntil([&] { return recorded() > 0; })) << "the key was recorded into the new staff";
  ASSERT_TRUE(ClickMenuItem(frame, {"&Music", "Per&form", "&Stop"}));
  ASSERT_TRUE(PumpUntil([&] { return !seq->TestState(CSequence::kStepRecording); }));
  if (seq->GetStepMode()) ClickMenuItem(frame, {"&Music", "Per&form", "St&ep"});
  Pump();
  ExpectStavesApart(doc, 1, "recorded");
  EXPECT_EQ(DrawnStaves(score), shown + 1) << "the new staff is drawn apart";
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_step_recorded_staff.png").c_str());

  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "Zoom &Out\tNum -"}));
  Pump();
  ExpectStavesApart(doc, 1, "zoomed out");
  ASSERT_TRUE(ClickMenuItem(frame, {"&View", "&Zoom In\tNum +"}));
  Pump();
  ExpectStavesApart(doc, 1, "zoomed in again");

  ASSERT_TRUE(ClickMenuItem(frame, {"&File", "&Save\tCtrl+S"}));
  Pump();
  ASSERT_FALSE(doc->IsModified());
  doc->OnCloseDocument();
  Pump();
  ASSERT_EQ(SecondStart(g_dir, {path}), 0);
  ASSERT_TRUE(PumpUntil([&] { return FindDocument(path) != nullptr; }));
  doc = FindDocument(path);
  ASSERT_NE(ActivateScore(doc), nullptr);
  score = ScoreViewOf(doc);
  ASSERT_EQ(doc->GetBaseEvent()->GetConductor()->GetMaxTrackNumber(1), 3);
  ExpectStavesApart(doc, 1, "saved and opened again");
  EXPECT_EQ(DrawnStaves(score), shown + 1);
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_step_recorded_reopened.png").c_str());
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  Pump();
}

namespace {

// The width the score's display data gives each measure of the first staff,
// measure 1 first; empty without display data.
std::vector<int> MeasureWidths(MCOpusDoc* doc) {
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  std::vector<int> widths;
  for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
    ECMeasure* m = conductor->GetMeasure(1, n);
    auto* data = m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
    if (!data) break;
    widths.push_back(data->GetWidth());
  }
  return widths;
}

// The notes of the first staff, measure by measure: each one's x and the
// left and right of its frame, from its measure's barline.
struct NotePlace {
  int measure, x, left, right;
};
std::vector<NotePlace> NotePlaces(MCOpusDoc* doc) {
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  std::vector<NotePlace> places;
  for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
    ECMeasure* m = conductor->GetMeasure(1, n);
    auto* data = m ? dynamic_cast<DCsvMeasure*>(m->GetData(2, 0)) : nullptr;
    if (!data) break;
    const CPoint origin = data->GetVirtualPosition(0, 1, 0, 0);
    ACFindEvents find(1);
    find.AddEvtType(37);
    find.Apply(m);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      auto* note = dynamic_cast<DCsvBase*>(find.GetEvents().GetNext(pos)->GetData(2, 0));
      if (!note) continue;
      CRect frame;
      note->GetVirtualFrame(0, &frame, 0, 0, 0);
      const int x = note->GetVirtualPosition(0, 1, 0, 0).x - origin.x;
      places.push_back({n, x, frame.left - origin.x, frame.right - origin.x});
    }
  }
  return places;
}

// Each note's frame between its measure's barlines.
void ExpectNotesInsideTheirMeasures(const std::vector<NotePlace>& places, const std::vector<int>& widths,
                                    const char* when) {
  for (const NotePlace& p : places) {
    ASSERT_LE((size_t)p.measure, widths.size());
    EXPECT_GE(p.left, 0) << when << ", measure " << p.measure << ", x " << p.x;
    EXPECT_LE(p.right, widths[p.measure - 1]) << when << ", measure " << p.measure << ", x " << p.x;
  }
}

// The measures of each system of the shown layout, page by page.
std::vector<int> SystemBreaks(MCOpusDoc* doc) {
  std::vector<int> counts;
  CGrafton* view = dynamic_cast<CGrafton*>(ScoreViewOf(doc));
  MCLayoutMgr* mgr = view ? view->GetLayoutMgr() : nullptr;
  MCLayout* layout = mgr ? mgr->GetSelectedLayout() : nullptr;
  if (!layout) return counts;
  CArray<MCPage, MCPage&>& pages = layout->GetPages();
  for (INT_PTR p = 0; p < pages.GetSize(); ++p)
    for (INT_PTR s = 0; s < pages[p].GetSystems().GetSize(); ++s)
      counts.push_back(pages[p].GetSystems()[s].GetNumberOfMeasures());
  return counts;
}

}  // namespace

// A new document from File > New, quarters clicked into its first measures
// with the note tool (their notation once recursed without end: each voice
// edit it made was notated again and made another), then File > Save As,
// closed and opened again: the measures keep the widths and systems they
// were saved with (the opening pass once refitted every system). After the
// clicks each note stands inside its measure, spaced as when opened again
// (the edit's pass once refitted only the first changed measure of a line).
TEST_F(Program, NotesClickedIntoANewDocumentAreNotatedAndSaved) {
  if (!ViewRegistered("Music Score")) GTEST_SKIP() << "the score plug-in is not beside the program";
  CMainFrame* frame = Frame();
  const std::string path = g_dir + "/songs/Clicked notes.qzm";
  ::unlink(path.c_str());
  MCOpusDoc* doc = NewFromFileNew(frame);
  ASSERT_NE(doc, nullptr) << "File > New made a document";
  ASSERT_NE(ActivateScore(doc), nullptr);
  CView* score = ScoreViewOf(doc);
  frame->MDIMaximize(score->GetParentFrame());
  Pump();
  ECPerformance* perf = doc->GetBaseEvent();

  // The quarter note chosen on the palette from Select mode; a click inside
  // each of the first measures of the drawn staff, on its middle line.
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  Pump();
  CMusicWnd* palette = frame->GetMusicWnd();
  ASSERT_NE(palette, nullptr);
  ASSERT_TRUE(ClickMenuItem(frame, {"&Music", "&Palette", "&Notes"}));
  CWnd* notes = palette->GetPage(0);
  ASSERT_NE(notes, nullptr);
  notes->SendMessage(WM_COMMAND, MAKEWPARAM(18436, BN_CLICKED), (LPARAM)::GetDlgItem(notes->m_hWnd, 18436));
  Pump();
  ASSERT_EQ(SCMode::GetMode(), 1502);
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const DrawnStaff staff = FindDrawnStaff(score);
  ASSERT_GE(staff.top, 0) << "a staff is drawn";
  int staffStart = -1;
  for (int x = 0; x + 8 < staff.shot.width() && staffStart < 0; ++x) {
    int inked = 0;
    for (int y : staff.lines)
      for (int k = 0; k < 8 && y >= staff.top && y <= staff.bottom; ++k) inked += staff.Ink(x + k, y);
    if (inked >= 40) staffStart = x;
  }
  ASSERT_GE(staffStart, 0);
  std::vector<int> bars;
  for (int x = staffStart + 4 * (staff.bottom - staff.top); x < staff.shot.width(); ++x) {
    bool full = true;
    for (int y = staff.top; y <= staff.bottom && full; ++y) full = staff.Ink(x, y);
    if (full && (bars.empty() || bars.back() < x - 2)) bars.push_back(x);
  }
  ASSERT_GE(bars.size(), 2u) << "the staff's bar lines";
  const int written = CountNotes(perf);
  const int middle = (int)((staff.top + staff.bottom) / 2 / staff.scale);
  const int left = (int)((staffStart + 4 * (staff.bottom - staff.top)) / staff.scale);
  for (int x : {left, (int)(bars[0] / staff.scale) + 8, (int)(bars[0] / staff.scale) + 30}) {
    ::SendMessage(score->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, middle));
    Pump();
    ClickAt(score->m_hWnd, x, middle);
    Pump();
  }
  ASSERT_GT(CountNotes(perf), written) << "the clicks put notes in";
  frame->SendMessage(WM_COMMAND, ID_SELECT_MODE);
  frame->ShowControlBar(palette, FALSE, FALSE);
  score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  const std::vector<int> widths = MeasureWidths(doc);
  ASSERT_FALSE(widths.empty());
  PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_new_document_widths.png").c_str());
  const std::vector<NotePlace> placed = NotePlaces(doc);
  ExpectNotesInsideTheirMeasures(placed, widths, "after the clicks");

  // File > Save As, the name given in the file dialog; closed; opened again.
  g_dialogAnswer = path;
  PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerFileDialog);
  EXPECT_TRUE(ClickMenuItem(frame, {"&File", "Save &As...\tCtrl+Shift+S"}));
  PfSetCommonDialogHook(old);
  g_dialogAnswer.clear();
  ASSERT_STREQ(doc->GetPathName(), path.c_str());
  EXPECT_EQ(MeasureWidths(doc), widths) << "as wide after the save";
  EXPECT_FALSE(doc->IsModified());
  const std::vector<int> breaks = SystemBreaks(doc);
  // The new document's eight measures fill one line, set as densely as a
  // full line is.
  ASSERT_GE(breaks.size(), 1u) << "a system";
  doc->OnCloseDocument();
  Pump();
  // Opened again at the zoom of the clicks, where the notes stand as they
  // were placed; and at another, where the widths fall on other pixels.
  const int zoom = LoadIntPreference("Settings", "ViewZoom", 100);
  for (int at : {zoom, 75}) {
    SaveIntPreference("Settings", "ViewZoom", at);
    ASSERT_EQ(SecondStart(g_dir, {path}), 0);
    ASSERT_TRUE(PumpUntil([&] { return FindDocument(path) != nullptr; }));
    SaveIntPreference("Settings", "ViewZoom", zoom);
    doc = FindDocument(path);
    ASSERT_NE(ActivateScore(doc), nullptr);
    score = ScoreViewOf(doc);
    frame->MDIMaximize(score->GetParentFrame());
    score->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const std::string shot = at == zoom ? "notes" : "widths";
    PfSaveWindowPng(frame->m_hWnd, (ArtifactDir() + "/corvale_new_document_" + shot + "_reopened.png").c_str());
    EXPECT_EQ(MeasureWidths(doc), widths) << "as wide when opened again at " << at << " %";
    EXPECT_EQ(SystemBreaks(doc), breaks) << "the same systems when opened again at " << at << " %";
    if (at == zoom) {
      // The clicks spaced each measure as a fresh layout of it does.
      const std::vector<NotePlace> reopened = NotePlaces(doc);
      ExpectNotesInsideTheirMeasures(reopened, widths, "opened again");
      EXPECT_EQ(reopened.size(), placed.size());
      for (size_t i = 0; i < placed.size() && i < reopened.size(); ++i) {
        EXPECT_EQ(reopened[i].measure, placed[i].measure);
        EXPECT_NEAR(reopened[i].x, placed[i].x, 15) << "note " << i << " of measure " << placed[i].measure;
      }
    }
    EXPECT_FALSE(doc->IsModified());
    doc->OnCloseDocument();
    Pump();
  }
}

TEST_F(Program, ShutsDownInOrderWithNoThreadLeft) {
  CMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  const std::string socket = MCInstanceLink::SocketPath(CMusicApp::GetAppTitle());
  frame->SendMessage(WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(g_app->m_pMainWnd, nullptr);
  const int code = g_app->ExitInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(LoadIntPreference("Settings", "Running", 1), 0);
  EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the socket is gone";
  EXPECT_EQ(CPortlane::GetPortlane(), nullptr);
  EXPECT_EQ(MCOpusDoc::GetCloseThreadCount(), 0u);
  EXPECT_GE(g_threadsBefore, 2u) << "the timer's and the profile's threads carry their names: " << ThreadNames();
  EXPECT_TRUE(PumpUntil([] { return (size_t)CountThreads() <= g_threadsBefore; }, 5000)) << ThreadNames();
  // The placement and switches were saved.
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  EXPECT_EQ(LoadWindowPrefs("Main", placement), 1);
  EXPECT_EQ(LoadIntPreference("Main", "Mode", 0), 1500);
}

// A copy that ended abnormally leaves "Running" set and its socket behind.
// The next start finds nobody listening and goes on at once: a running copy
// always listens before it sets the flag, so there is no copy to wait for.
TEST_F(Program, AStartAfterACopyEndedAbnormallyGoesOnWithoutWaiting) {
  ASSERT_EQ(Frame(), nullptr);
  SaveIntPreference("Settings", "Running", 1);
  const std::string path = MCInstanceLink::SocketPath(CMusicApp::GetAppTitle());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path.c_str(), path.size());
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(stale, (sockaddr*)&addr, sizeof addr), 0);
  close(stale);  // the file stays, and nobody answers on it
  for (bool withSocket : {true, false}) {
    if (!withSocket) ::unlink(path.c_str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(g_app->ActivatePreviousInstance()) << withSocket;
    const auto took = std::chrono::steady_clock::now() - start;
    // Not a speed measure: the old rule slept ten times 100 ms for an answer
    // that cannot come, so it cannot return before a second has passed.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 950) << withSocket;
  }
  SaveIntPreference("Settings", "Running", 0);
}

// After the first copy has ended: a start that fails says why and ends with
// an exit code that is not 0.
TEST_F(Program, AFailedStartEndsWithAMessageAndAnExitCodeThatIsNotZero) {
  ASSERT_EQ(Frame(), nullptr);
  // The main window's class exists already, so registering it fails.
  WNDCLASS wc{};
  wc.lpfnWndProc = ::DefWindowProc;
  wc.lpszClassName = CMusicApp::GetAppTitle();
  ASSERT_NE(::RegisterClass(&wc), 0);
  delete g_app;
  g_app = new CMusicApp;
  static char arg0[] = "corvale";
  static char* argv[] = {arg0, nullptr};
  g_app->argc = 1;
  g_app->argv = argv;
  g_failures.clear();
  EXPECT_FALSE(g_app->InitInstance());
  EXPECT_NE(g_app->ExitInstance(), 0);
  ASSERT_EQ(g_failures.size(), 1u);
  EXPECT_NE(g_failures[0].find("could not"), std::string::npos) << g_failures[0];
  ::UnregisterClass(CMusicApp::GetAppTitle(), nullptr);

  // A device manager that cannot run ends start-up, with a message.
  struct NoDeviceManager : CMusicApp {
    BOOL StartDeviceManager() override { return FALSE; }
  };
  delete g_app;
  g_app = new NoDeviceManager;
  g_app->argc = 1;
  g_app->argv = argv;
  g_failures.clear();
  EXPECT_FALSE(g_app->InitInstance());
  ASSERT_EQ(g_failures.size(), 1u);
  EXPECT_NE(g_failures[0].find("device manager could not be started"), std::string::npos) << g_failures[0];
  if (g_app->m_pMainWnd && g_app->m_pMainWnd->m_hWnd) g_app->m_pMainWnd->DestroyWindow();
  EXPECT_EQ(g_app->ExitInstance(), (int)CMusicApp::kExitInitFailed);
  EXPECT_EQ(CPortlane::GetPortlane(), nullptr);
  EXPECT_EQ(LoadIntPreference("Settings", "Running", 1), 0);
  EXPECT_FALSE(g_app->GetInstanceLink().IsListening());

  // A second start whose command line the running copy refuses says so and
  // ends with its own exit code.
  MCInstanceLink link;
  ASSERT_TRUE(link.Listen(CMusicApp::GetAppTitle(), nullptr, WM_APP));
  MCInstanceLink::PeerCheck previous = MCInstanceLink::SetPeerCheck([](int) { return false; });
  EXPECT_EQ(SecondStart(g_dir, {"x.qzm"}), (int)CMusicApp::kExitHandOverRefused);
  MCInstanceLink::SetPeerCheck(previous);
  EXPECT_EQ(link.GetRefusedCount(), 1);
  link.Stop();
}

}  // namespace
