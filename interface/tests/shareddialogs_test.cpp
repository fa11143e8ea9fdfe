// The shared dialogs driven through their controls while they run modally,
// and the file dialogs answered through the common-dialog seam.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCDocumentSeams.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "sequencer/LCsqQuantize.h"
#include "sequencer/MCSeqPreferences.h"
#include "sequencer/Sequencer.h"
#include "ui_support.h"

namespace shareddialogs_test {

namespace {

using uitest::StartUi;

const UINT kTitleId = 52001, kTextId = 52002, kOtherTextId = 52003;
const PfStringEntry kTestStrings[] = {
    {kTitleId, "Remove Staves"},
    {kTextId, "The staves will be removed and the undo history cleared."},
    {kOtherTextId, "Another question."},
};

std::vector<std::string> g_boxes;
std::vector<std::string> g_trace;
int BoxHook(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text ? text : "");
  return IDOK;
}
void TraceHook(const char* text) { g_trace.push_back(text ? text : ""); }

// Acts as the user once the dialog's window is up; the modal loop keeps
// Qt's timers running.
class Acting {
 public:
  Acting(const CWnd& dialog, std::function<void(HWND)> act) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, &dialog, act] {
      if (!dialog.m_hWnd || !::IsWindowVisible(dialog.m_hWnd)) return;
      m_timer.stop();
      ++runs;
      act(dialog.m_hWnd);
    });
    m_timer.start(5);
  }
  int runs = 0;

 private:
  QTimer m_timer;
};

void Type(HWND dialog, int id, const char* text) {
  HWND edit = ::GetDlgItem(dialog, id);
  ::SetFocus(edit);
  for (const char* p = text; *p; ++p) ::SendMessage(edit, WM_CHAR, (WPARAM)(unsigned char)*p, 0);
}

// Saves a picture of a window under the test binary's folder (screenshots/name.png).
void Shot(HWND window, const char* name) {
  const char* env = getenv("PF_TEST_ARTIFACTS");
  const std::string dir = env ? env : QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  mkdir(dir.c_str(), 0755);
  PfSaveWindowPng(window, (dir + "/" + name + ".png").c_str());
}

void Click(HWND dialog, int id) { ::SendMessage(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::string TextOf(HWND dialog, int id) {
  char text[256] = {};
  ::GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// What the file dialog was asked, and how the test answers it.
struct FileAnswer {
  std::string kind, title, initialDir, defExt, file;
  std::vector<std::string> filters;
  DWORD filterIndex = 0;
  DWORD flags = 0;
  std::string answer;  // "" cancels; names of several files separated by '\0'
  DWORD answerIndex = 0;
  std::function<void()> during;
};
FileAnswer g_file;

BOOL FileHook(const char* kind, void* record) {
  auto* ofn = (LPOPENFILENAME)record;
  g_file.kind = kind;
  g_file.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
  g_file.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
  g_file.defExt = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
  g_file.file = ofn->lpstrFile ? ofn->lpstrFile : "";
  g_file.filterIndex = ofn->nFilterIndex;
  g_file.flags = ofn->Flags;
  g_file.filters.clear();
  for (const char* f = ofn->lpstrFilter; f && *f; f += strlen(f) + 1) g_file.filters.push_back(f);
  if (g_file.during) g_file.during();
  if (g_file.answer.empty()) return FALSE;
  memcpy(ofn->lpstrFile, g_file.answer.data(), g_file.answer.size());
  ofn->lpstrFile[g_file.answer.size()] = 0;
  ofn->lpstrFile[g_file.answer.size() + 1] = 0;
  if (g_file.answerIndex) ofn->nFilterIndex = g_file.answerIndex;
  return TRUE;
}

class SharedDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartUi();
    static const int registered = InitSequencer();
    (void)registered;
    RegisterStringTable("shared-dialogs-test", kTestStrings, std::size(kTestStrings));
  }
  static void TearDownTestSuite() { UnregisterStringTable("shared-dialogs-test"); }
  void SetUp() override {
    char pattern[] = "/tmp/dialogs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    PfProfileTestReset();
    g_boxes.clear();
    g_trace.clear();
    g_file = FileAnswer();
    m_box = PfSetMessageBoxHook(&BoxHook);
    m_trace = PfSetTraceHook(&TraceHook);
    m_common = PfSetCommonDialogHook(&FileHook);
  }
  void TearDown() override {
    PfSetMessageBoxHook(m_box);
    PfSetTraceHook(m_trace);
    PfSetCommonDialogHook(m_common);
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string Touch(const std::string& name) {
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    if (f) fclose(f);
    return path;
  }
  std::string dir;

 private:
  PfMessageBoxHook m_box = nullptr;
  PfTraceHook m_trace = nullptr;
  PfCommonDialogHook m_common = nullptr;
};

TEST_F(SharedDialogs, WarningAsksUntilSwitchedOffWithOk) {
  const CString section = MCWarnDialog::SectionOf(kTextId);
  EXPECT_EQ(section, "Settings\\Interface\\Warnings\\52002");
  struct Case {
    bool check;
    int button;
    int answer;
    int stored;
  } cases[] = {
      {true, IDCANCEL, 0, 0},  // the box checked, then Cancel: asked again next time
      {false, IDOK, 1, 0},
      {true, IDOK, 1, 1},  // switched off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "check " << c.check << " button " << c.button);
    MCWarnDialog warn(kTitleId, kTextId);
    std::vector<std::string> shown;
    Acting user(warn, [&](HWND h) {
      char title[128] = {};
      ::GetWindowText(h, title, sizeof title);
      shown = {title, TextOf(h, IDC_MC_WARN_TEXT), std::to_string(::IsDlgButtonChecked(h, IDC_MC_WARN_DONTWARN))};
      EXPECT_NE(::SendDlgItemMessage(h, IDC_MC_WARN_ICON, STM_GETICON, 0, 0), 0) << "the warning icon";
      if (c.check) Click(h, IDC_MC_WARN_DONTWARN);
      Shot(h, "warning_dialog");
      Click(h, c.button);
    });
    EXPECT_EQ(warn.OkToProceed(), c.answer);
    EXPECT_EQ(user.runs, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Remove Staves",
                                               "The staves will be removed and the undo history cleared.", "0"}));
    EXPECT_EQ(LoadIntPreference(section, "DontWarn", -1), c.stored);
    EXPECT_EQ(LoadStringPreference(section, "Title", ""), "Remove Staves");
  }
  // Switched off: no window at all; another question still asks.
  MCWarnDialog again(kTitleId, kTextId);
  Acting none(again, [](HWND h) { Click(h, IDCANCEL); });
  EXPECT_EQ(again.OkToProceed(), 1);
  EXPECT_EQ(none.runs, 0);
  MCWarnDialog other(kTitleId, kOtherTextId);
  Acting asked(other, [](HWND h) { Click(h, IDCANCEL); });
  EXPECT_EQ(other.OkToProceed(), 0);
  EXPECT_EQ(asked.runs, 1);

  // Removing the whole warnings section makes every question ask again.
  HKEY app = PfGetAppRegistryKey();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(RegDeleteTree(app, MC_SECTION_WARNINGS), ERROR_SUCCESS);
  RegCloseKey(app);
  MCWarnDialog fresh(kTitleId, kTextId);
  Acting askedAgain(fresh, [](HWND h) { Click(h, IDOK); });
  EXPECT_EQ(fresh.OkToProceed(), 1);
  EXPECT_EQ(askedAgain.runs, 1);
}

TEST_F(SharedDialogs, InputGivesTheTypedTextOnlyAfterOk) {
  for (int button : {IDOK, IDCANCEL}) {
    MCInputDialog input(CString("Name"), CString("Name the new part."), CString("&Part:"));
    std::vector<std::string> shown;
    Acting user(input, [&](HWND h) {
      char title[64] = {};
      ::GetWindowText(h, title, sizeof title);
      shown = {title, TextOf(h, IDC_MC_INPUT_PROMPT), TextOf(h, IDC_MC_INPUT_LABEL), TextOf(h, IDC_MC_INPUT_EDIT)};
      ::SetDlgItemText(h, IDC_MC_INPUT_EDIT, "");
      Type(h, IDC_MC_INPUT_EDIT, "Strings 2");
      Shot(h, "input_dialog");
      Click(h, button);
    });
    CString value = "Strings";
    EXPECT_EQ(input.DoModalInput(value), button);
    EXPECT_EQ(shown, (std::vector<std::string>{"Name", "Name the new part.", "&Part:", "Strings"}));
    EXPECT_EQ(value, button == IDOK ? "Strings 2" : "");
  }
  // Texts by string id.
  MCInputDialog byId(kTitleId, kOtherTextId, kTitleId);
  std::string prompt;
  Acting user(byId, [&](HWND h) {
    prompt = TextOf(h, IDC_MC_INPUT_PROMPT);
    Click(h, IDCANCEL);
  });
  CString value;
  EXPECT_EQ(byId.DoModalInput(value), IDCANCEL);
  EXPECT_EQ(prompt, "Another question.");
}

TEST_F(SharedDialogs, PasswordIsMaskedNeverTracedAndMustMatchExactly) {
  // Nothing to compare with, or no prompt: no question.
  {
    MCPasswordDialog empty;
    CString prompt = "Enter the creator password.", none;
    empty.SetPrompt(prompt);
    empty.SetPassword(none);
    Acting user(empty, [](HWND h) { Click(h, IDCANCEL); });
    EXPECT_EQ(empty.VerifyPassword(), 1);
    EXPECT_EQ(user.runs, 0);
  }
  const char* secret = "Tr0mbone!";
  MCPasswordDialog dialog;
  CString prompt = "This document is protected.", expected = secret;
  dialog.SetPrompt(prompt);
  dialog.SetPassword(expected);
  std::vector<std::string> shown;
  bool stayed = false;
  // What the edit shows of the secret is what it shows of any text of the
  // same length; a plain edit of the same size shows the two apart. The
  // pictures are taken between steps, when the windows have painted.
  QImage other, typed, plainOther, plainTyped;
  HWND plain = nullptr;
  auto fill = [&](HWND h, const char* text) {
    for (int id : {(int)IDC_MC_PASSWORD_EDIT, 4711}) {
      ::SetDlgItemText(h, id, "");
      Type(h, id, text);
    }
    ::SetFocus(::GetDlgItem(h, IDCANCEL));
  };
  Acting user(dialog, [&](HWND h) {
    char title[64] = {};
    ::GetWindowText(h, title, sizeof title);
    shown = {title, TextOf(h, IDC_MC_PASSWORD_PROMPT)};
    // The wrong case is wrong: the message, the dialog stays, the entry is cleared.
    Type(h, IDC_MC_PASSWORD_EDIT, "tr0mbone!");
    Click(h, IDOK);
    stayed = ::IsWindow(h) && ::IsWindowVisible(h) && TextOf(h, IDC_MC_PASSWORD_EDIT).empty();
    RECT r;
    ::GetWindowRect(::GetDlgItem(h, IDC_MC_PASSWORD_EDIT), &r);
    plain = ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, r.right - r.left, r.bottom - r.top,
                             h, (HMENU)(INT_PTR)4711, nullptr, nullptr);
    ::SendMessage(plain, WM_SETFONT, ::SendDlgItemMessage(h, IDC_MC_PASSWORD_EDIT, WM_GETFONT, 0, 0), 0);
    fill(h, "abcdefghi");
    QTimer::singleShot(30, [&, h] {
      other = PfGrabWindow(::GetDlgItem(h, IDC_MC_PASSWORD_EDIT));
      plainOther = PfGrabWindow(plain);
      fill(h, secret);
      QTimer::singleShot(30, [&, h] {
        typed = PfGrabWindow(::GetDlgItem(h, IDC_MC_PASSWORD_EDIT));
        plainTyped = PfGrabWindow(plain);
        ::DestroyWindow(plain);
        Shot(h, "password_dialog");
        ::SetFocus(::GetDlgItem(h, IDC_MC_PASSWORD_EDIT));
        Click(h, IDOK);
      });
    });
  });
  EXPECT_EQ(dialog.VerifyPassword(), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"Password Required", "This document is protected."}));
  EXPECT_TRUE(stayed);
  ASSERT_FALSE(typed.isNull());
  EXPECT_TRUE(typed == other) << "the entry shows only mask characters";
  EXPECT_FALSE(plainTyped == plainOther);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"The password you entered is incorrect."}));
  for (const std::string& line : g_trace) {
    EXPECT_EQ(line.find("rombone"), std::string::npos) << line;
    EXPECT_EQ(line.find("r0mbone"), std::string::npos) << line;
  }

  // Cancel answers 0 after a wrong entry.
  Acting cancel(dialog, [](HWND h) {
    Type(h, IDC_MC_PASSWORD_EDIT, "guess");
    Click(h, IDOK);
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(dialog.VerifyPassword(), 0);
  EXPECT_EQ(cancel.runs, 1);
}

TEST_F(SharedDialogs, DocumentPromptServedByThePasswordDialog) {
  MCDocumentDialogs* previous = MCInstallSharedDialogs();
  MCDocumentDialogs* dialogs = MCGetDocumentDialogs();
  ASSERT_NE(dialogs, nullptr);
  int checks = 0;
  auto check = [&checks](const CString& entry) {
    ++checks;
    return entry == "open sesame";
  };
  // The prompt's dialog is the only dialog window of the run.
  QTimer timer;
  std::string prompt;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    HWND h = ::FindWindow(WC_DIALOG, "Password Required");
    if (!h || !::IsWindowVisible(h)) return;
    timer.stop();
    prompt = TextOf(h, IDC_MC_PASSWORD_PROMPT);
    Type(h, IDC_MC_PASSWORD_EDIT, "open");
    Click(h, IDOK);
    Type(h, IDC_MC_PASSWORD_EDIT, "open sesame");
    Click(h, IDOK);
  });
  timer.start(5);
  EXPECT_TRUE(dialogs->PromptPassword("You must enter the creator password to continue.", check));
  EXPECT_EQ(prompt, "You must enter the creator password to continue.");
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(g_boxes.size(), 1u);
  MCSetDocumentDialogs(previous);
}

TEST_F(SharedDialogs, QuantizationStartsFromTheEngineDefaultsAndWritesWhatTheEngineReads) {
  // A fresh profile: the dialog shows what the engine would use.
  MCQuantizationDlg first;
  std::vector<int> shown;
  Acting look(first, [&](HWND h) {
    shown = {(int)::SendDlgItemMessage(h, IDC_MC_QUANT_PRIMARY, CB_GETCURSEL, 0, 0),
             (int)::SendDlgItemMessage(h, IDC_MC_QUANT_SECONDARY, CB_GETCURSEL, 0, 0),
             (int)::SendDlgItemMessage(h, IDC_MC_QUANT_PERCENT, TBM_GETPOS, 0, 0),
             (int)::IsDlgButtonChecked(h, IDC_MC_QUANT_TIMES),
             (int)::SendDlgItemMessage(h, IDC_MC_QUANT_PRIMARY, CB_GETCOUNT, 0, 0),
             (int)::SendDlgItemMessage(h, IDC_MC_QUANT_SECONDARY, CB_GETCOUNT, 0, 0)};
    Click(h, IDCANCEL);
  });
  EXPECT_EQ(first.DoModal(), IDCANCEL);
  LCsqQuantize engine;
  MCSeqPreferences::ApplyQuantization(engine);
  EXPECT_EQ(shown, (std::vector<int>{engine.GetPrimaryDivision() - 1, engine.GetSecondaryDivision(),
                                     engine.GetQuantizationPercent(), 0, 8, 9}));
  EXPECT_EQ(shown[1], 0) << "the secondary division starts at none";
  EXPECT_EQ(LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Division 2", -1), -1) << "Cancel writes nothing";

  // The main window hears that the preferences changed.
  struct Host : CWnd {
    Host() { CreateEx(0, AfxRegisterWndClass(0), "Main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, 0); }
    ~Host() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message == WM_MCSTATE) codes.push_back(((SCBase*)lParam)->GetCode());
      return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<int> codes;
  } host;
  const HWND previousMain = PfGetMainWindow();
  PfSetMainWindow(host.m_hWnd);
  struct StateWindow : MCStateMgr {
    StateWindow() { InitWindow(); }
  } stateWindow;

  struct Case {
    bool times, durations, other;
    int primary, secondary, percent;
    int mode, enabled;
  } cases[] = {
      {true, true, false, 2, 3, 50, 3, 1},
      {false, false, false, 8, 0, 100, 0, 0},  // nothing checked: off whatever the amount
      {false, false, true, 1, 8, 0, 4, 0},     // no amount: off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " percent " << c.percent);
    host.codes.clear();
    MCQuantizationDlg dialog;
    Acting user(dialog, [&](HWND h) {
      ::CheckDlgButton(h, IDC_MC_QUANT_TIMES, c.times);
      ::CheckDlgButton(h, IDC_MC_QUANT_DURATIONS, c.durations);
      ::CheckDlgButton(h, IDC_MC_QUANT_OTHER, c.other);
      ::SendDlgItemMessage(h, IDC_MC_QUANT_PRIMARY, CB_SETCURSEL, (WPARAM)(c.primary - 1), 0);
      ::SendDlgItemMessage(h, IDC_MC_QUANT_SECONDARY, CB_SETCURSEL, (WPARAM)c.secondary, 0);
      ::SendDlgItemMessage(h, IDC_MC_QUANT_PERCENT, TBM_SETPOS, TRUE, c.percent);
      Shot(h, "quantization_dialog");
      Click(h, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetQuantMode(), c.mode);
    EXPECT_EQ(dialog.QuantizationEnabled(), c.enabled);
    EXPECT_EQ(dialog.GetPrimaryDiv(), c.primary);
    EXPECT_EQ(dialog.GetSecondaryDiv(), c.secondary);
    EXPECT_EQ(dialog.GetQuantPercent(), c.percent);
    LCsqQuantize read;
    MCSeqPreferences::ApplyQuantization(read);
    EXPECT_EQ(read.GetPrimaryDivision(), c.primary);
    EXPECT_EQ(read.GetSecondaryDivision(), c.secondary);
    EXPECT_EQ(read.GetQuantizationPercent(), c.percent);
    EXPECT_EQ((int)read.GetQuantizationMode(), c.mode);
    PfUiProcessPending();
    EXPECT_EQ(host.codes, (std::vector<int>{1600}));
  }
  PfSetMainWindow(previousMain);

  // Settings out of the lists' ranges show as the nearest entry.
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Division 1", 40);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Division 2", -3);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Percent", 900);
  MCQuantizationDlg odd;
  Acting none(odd, [](HWND h) { Click(h, IDOK); });
  EXPECT_EQ(odd.DoModal(), IDOK);
  EXPECT_EQ(odd.GetPrimaryDiv(), 8);
  EXPECT_EQ(odd.GetSecondaryDiv(), 0);
  EXPECT_EQ(odd.GetQuantPercent(), 100);
}

TEST_F(SharedDialogs, SaveDialogOffersTheFormatsAndTheNameDecides) {
  EXPECT_EQ(MCSaveDialog::GetSaveFormat("/a/song.mid"), 1);
  EXPECT_EQ(MCSaveDialog::GetSaveFormat("/a/song.MID"), 1);
  EXPECT_EQ(MCSaveDialog::GetSaveFormat("/a/song.qzm"), 0);
  EXPECT_EQ(MCSaveDialog::GetSaveFormat("/a/song.wav"), -1);
  EXPECT_EQ(MCSaveDialog::GetSaveFormat("/a.mid/song"), -1);
  EXPECT_EQ(MCSaveDialog::GetSaveFormat("song"), -1);

  struct Case {
    int format;        // given to the dialog
    const char* name;  // chosen
    DWORD type;        // type chosen in the dialog (0: unchanged)
    int expected;
  } cases[] = {
      {0, "tune.qzm", 0, 0}, {0, "tune.mid", 0, 2}, {1, "tune.qzm", 0, 0}, {2, "tune.mid", 0, 2},
      {0, "tune.mid", 2, 1},  // the type chosen is kept when the name agrees
      {1, "tune.qzm", 3, 0}, {2, "tune", 1, 2},     {1, "tune", 0, 1},     {7, "tune.mid", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.name << " " << c.type);
    g_file = FileAnswer();
    g_file.answer = dir + "/" + c.name;
    g_file.answerIndex = c.type;
    MCSaveDialog dialog;
    CString path = "Untitled.qzm";
    ASSERT_EQ(dialog.GetSavePath(path, c.format, 1), 1);
    EXPECT_EQ(dialog.GetSaveFormat(), c.expected);
    EXPECT_EQ(g_file.kind, "save");
    EXPECT_EQ(g_file.file, "Untitled.qzm");
    EXPECT_EQ(g_file.title, "Save As");
    EXPECT_EQ(g_file.filters,
              (std::vector<std::string>{"Vantrel Music File (*.qzm)", "*.qzm", "Type 0 Midi File (*.mid)", "*.mid",
                                        "Type 1 Midi File (*.mid)", "*.mid"}));
    const int given = c.format >= 0 && c.format < 3 ? c.format : 0;
    EXPECT_EQ(g_file.filterIndex, (DWORD)given + 1);
    EXPECT_EQ(g_file.defExt, given ? "mid" : "qzm");
    EXPECT_TRUE(g_file.flags & OFN_OVERWRITEPROMPT);
    EXPECT_TRUE(g_file.flags & OFN_PATHMUSTEXIST);
    // A name without an extension gets the default one of the type first given.
    std::string expectedPath = dir + "/" + c.name;
    if (std::string(c.name).find('.') == std::string::npos) expectedPath += given ? ".mid" : ".qzm";
    EXPECT_EQ(path, expectedPath.c_str());
    EXPECT_EQ(LoadStringPreference(MC_SECTION_OPEN, "Directory", ""), dir.c_str());
  }
  // The next dialog starts in the folder used last; Cancel changes nothing.
  g_file = FileAnswer();
  MCSaveDialog dialog;
  CString path = "keep.mid";
  EXPECT_EQ(dialog.GetSavePath(path, 1, 0), 0);
  EXPECT_EQ(g_file.initialDir, dir);
  EXPECT_EQ(path, "keep.mid");
  // A folder that does not exist is refused.
  g_file.answer = dir + "/missing/tune.qzm";
  EXPECT_EQ(dialog.GetSavePath(path, 0, 1), 0);
}

// A file dialog's window as the save dialog's hook sees it: it answers the
// name typed and keeps the texts it is given.
class FakeFileWindow : public CWnd {
 public:
  explicit FakeFileWindow(const char* typed) : m_typed(typed) {
    CreateEx(0, AfxRegisterWndClass(0), "Save As", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, 0);
    child.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, CRect(0, 0, 10, 10), this, 1);
  }
  ~FakeFileWindow() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == CDM_GETSPEC) {
      if (lParam && wParam > m_typed.size()) strcpy((char*)lParam, m_typed.c_str());
      return (LRESULT)m_typed.size() + 1;
    }
    if (message == CDM_SETCONTROLTEXT) {
      texts.push_back(std::to_string(wParam) + ":" + (lParam ? (const char*)lParam : ""));
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  CWnd child;
  std::vector<std::string> texts;

 private:
  std::string m_typed;
};

class TypeChange : public MCSaveDialog {
 public:
  void Change(HWND child, DWORD filterIndex) {
    m_ofn.nFilterIndex = filterIndex;
    OnTypeChange(child);
  }
};

TEST_F(SharedDialogs, SaveTypeChangeGivesTheTypedNameTheTypesExtension) {
  struct Case {
    const char* typed;
    DWORD type;
    int format;
    std::vector<std::string> texts;
  } cases[] = {
      {"song.qzm", 2, 1, {std::to_string(edt1) + ":song.mid"}},
      {"song", 3, 2, {std::to_string(edt1) + ":song.mid"}},
      {"my.song.mid", 1, 0, {std::to_string(edt1) + ":my.song.qzm"}},
      {"song.qzm", 9, 0, {}},  // no such type: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeFileWindow window(c.typed);
    TypeChange dialog;
    dialog.Change(window.child.m_hWnd, c.type);
    EXPECT_EQ(dialog.GetSaveFormat(), c.format);
    EXPECT_EQ(window.texts, c.texts);
  }
}

TEST_F(SharedDialogs, WaveOpenPlacesAtTheChosenTrackAndKeepsItsOwnFolder) {
  const std::string one = Touch("one.wav"), two = Touch("two.wav");
  SaveStringPreference(MC_SECTION_OPEN, "Directory", "/documents");
  SaveIntPreference(MC_SECTION_OPEN, "WaveTrack", 2);
  const DWORD flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;

  // Without the placement part: track and time stay as they were set.
  {
    MCWaveOpenDlg dialog;
    dialog.SetTrack(6);
    g_file.answer = one;
    CString path;
    ASSERT_EQ(dialog.DoOpen(path, flags, 1912, IDS_MC_WAVE_OPEN_TITLE, 0), 1);
    EXPECT_EQ(g_file.title, "Open Wave File");
    EXPECT_EQ(g_file.filters, (std::vector<std::string>{"Wave Files (*.wav)", "*.wav"}));
    EXPECT_EQ(g_file.initialDir, std::string(PfDocumentsDir())) << "the first time";
    EXPECT_EQ(path, one.c_str());
    EXPECT_EQ(dialog.GetTrack(), 6);
    EXPECT_TRUE(dialog.GetTime() == MCTime::TimeNull());
    EXPECT_EQ(LoadIntPreference(MC_SECTION_OPEN, "WaveTrack", -1), 2);
    EXPECT_EQ(LoadStringPreference(MC_SECTION_OPEN, "WaveDirectory", ""), dir.c_str());
  }
  // With it: the last track is offered and the one chosen is kept; two files.
  {
    MCWaveOpenDlg dialog;
    std::vector<std::string> items;
    int shownTrack = -1;
    std::string shownTime;
    g_file = FileAnswer();
    g_file.answer = dir + std::string(1, '\0') + "one.wav" + std::string(1, '\0') + "two.wav";
    g_file.during = [&] {
      HWND place = dialog.GetLocationWindow();
      ASSERT_NE(place, nullptr);
      const int count = (int)::SendDlgItemMessage(place, IDC_MC_WAVE_TRACK, CB_GETCOUNT, 0, 0);
      for (int i = 0; i < count; ++i) {
        char text[16] = {};
        ::SendDlgItemMessage(place, IDC_MC_WAVE_TRACK, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
        items.push_back(text);
      }
      shownTrack = (int)::SendDlgItemMessage(place, IDC_MC_WAVE_TRACK, CB_SETCURSEL, 5, 0);
      shownTrack = 5;
      ::SendMessage(place, WM_COMMAND, MAKEWPARAM(IDC_MC_WAVE_TRACK, CBN_SELCHANGE),
                    (LPARAM)::GetDlgItem(place, IDC_MC_WAVE_TRACK));
      shownTime = TextOf(place, IDC_MC_WAVE_TIME);
      EXPECT_EQ(dialog.GetTimeEdit().GetTimeFormatA(), 1) << "code 1912";
      // A time set in the edit is read back when the names are accepted.
      MCTime four(4.0f);
      dialog.GetTimeEdit().SetTimeValue(four, TRUE);
    };
    CString path;
    ASSERT_EQ(dialog.DoOpen(path, flags, 1912, 0, 1), 1);
    EXPECT_EQ(g_file.title, "");
    EXPECT_EQ(g_file.initialDir, dir);
    EXPECT_EQ(items, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_FALSE(shownTime.empty());
    EXPECT_EQ(dialog.GetTrack(), 6);
    EXPECT_TRUE(dialog.GetTime() == MCTime(4.0f));
    EXPECT_EQ(dialog.GetTimeEdit().m_hWnd, nullptr);
    EXPECT_EQ(LoadIntPreference(MC_SECTION_OPEN, "WaveTrack", -1), 5);
    EXPECT_EQ(LoadStringPreference(MC_SECTION_OPEN, "WaveDirectory", ""), dir.c_str());
    std::vector<std::string> names;
    for (POSITION pos = dialog.GetStartPosition(); pos;) names.push_back((const char*)dialog.GetNextPathName(pos));
    EXPECT_EQ(names, (std::vector<std::string>{one, two}));
  }
  // A file that does not exist is refused; nothing is stored.
  {
    MCWaveOpenDlg dialog;
    g_file = FileAnswer();
    g_file.answer = dir + "/none.wav";
    int format = -1;
    g_file.during = [&] { format = dialog.GetTimeEdit().GetTimeFormatA(); };
    SaveIntPreference(MC_SECTION_OPEN, "WaveTrack", 3);
    CString path;
    EXPECT_EQ(dialog.DoOpen(path, flags, 1911, 0, 1), 0);
    EXPECT_EQ(format, 4) << "code 1911";
    EXPECT_EQ(LoadIntPreference(MC_SECTION_OPEN, "WaveTrack", -1), 3);
  }
  EXPECT_EQ(LoadStringPreference(MC_SECTION_OPEN, "Directory", ""), "/documents");
}

TEST_F(SharedDialogs, WaveSaveAddsTheExtensionAndStoresItsFolder) {
  mkdir((dir + "/waves").c_str(), 0700);
  g_file.answer = dir + "/waves/take";
  MCWaveSaveDlg dialog;
  CString path = "take.wav";
  ASSERT_EQ(dialog.DoSave(path), 1);
  EXPECT_EQ(g_file.kind, "save");
  EXPECT_EQ(g_file.title, "Save Wave File");
  EXPECT_EQ(g_file.defExt, "wav");
  EXPECT_EQ(g_file.file, "take.wav");
  EXPECT_EQ(g_file.filters, (std::vector<std::string>{"Wave Files (*.wav)", "*.wav"}));
  EXPECT_EQ(path, (dir + "/waves/take.wav").c_str());
  EXPECT_EQ(LoadStringPreference(MC_SECTION_OPEN, "WaveDirectory", ""), (dir + "/waves").c_str());
  EXPECT_EQ(LoadStringPreference(MC_SECTION_OPEN, "Directory", "none"), "none");
  g_file = FileAnswer();
  MCWaveSaveDlg next;
  EXPECT_EQ(next.DoSave(path), 0);
  EXPECT_EQ(g_file.initialDir, dir + "/waves");
}

}  // namespace

}  // namespace shareddialogs_test
