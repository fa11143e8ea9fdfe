// The start of the mixer's tests, as the program makes it: a private folder
// holding the profile, the in-process MIDI devices, the window layer, the
// engine, a shown main frame that docks bars, and documents with staves.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "document_support.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "mixer/CMixerWnd.h"
#include "platform/framework.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"
#include "sequencer/Sequencer.h"
#include "ui_support.h"

namespace mixertest {

enum : UINT { IDR_MAIN = 23900 };

// Counts the commands the mixer hands to the main window.
class MainFrame : public CMDIFrameWnd {
 public:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  std::vector<UINT> commands;
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("MixerTest") {}
};

inline const PfMenuEntry* MainMenu(size_t* count) {
  static const PfMenuEntry menu[] = {
      {MF_POPUP | MF_END, 0, "&File"},
      {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
  };
  *count = std::size(menu);
  return menu;
}

struct Host {
  TestApp* app = nullptr;
  MainFrame* frame = nullptr;
  CPortlane* portlane = nullptr;
  std::string dir;
};

inline Host& TheHost() {
  static Host host;
  return host;
}

inline void Pump() { PfUiProcessPending(); }

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    usleep(2000);
  }
  return true;
}

inline void Start() {
  Host& h = TheHost();
  if (h.app) return;
  char pattern[] = "/tmp/mixer-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  h.dir = pattern;
  setenv("PF_PROFILE_DIR", (h.dir + "/profile").c_str(), 1);
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfProfileTestReset();
  PfMediaTestReset();
  uitest::StartUi();
  AfxRegisterFrameworkStrings();
  size_t count = 0;
  const PfMenuEntry* menu = MainMenu(&count);
  RegisterMenuTable("mixer-test", IDR_MAIN, menu, count);
  h.portlane = CPortlane::InitPortlane();
  if (h.portlane) h.portlane->Initialize(MD_INIT_MIDI);
  InitSequencer();
  h.app = new TestApp;
  h.frame = new MainFrame;
  ASSERT_TRUE(h.frame->LoadFrame(IDR_MAIN));
  h.frame->EnableDocking(CBRS_ALIGN_ANY);
  h.frame->MoveWindow(0, 0, 1000, 700);
  h.frame->ShowWindow(SW_SHOWNORMAL);
  h.app->m_pMainWnd = h.frame;
}

// A new document of staves, one measure of notes each, at a tempo; the
// active one.
inline MCOpusDoc* NewDoc(int staves, float tempo = 120.0f) {
  auto* doc = new MCOpusDoc;
  EXPECT_TRUE(doc->OnNewDocument());
  if (staves > 0) doctest::Fill(*doc, staves, 1, staves > 8 ? 1 : 2, tempo);
  MCOpusDoc::SetActiveDoc(doc);
  return doc;
}

inline void CloseDoc(MCOpusDoc* doc) {
  if (MCOpusDoc::GetActiveDoc() == doc) MCOpusDoc::SetActiveDoc(nullptr);
  doc->SetModifiedFlag(FALSE);
  doc->OnCloseDocument();
  MCOpusDoc::WaitThreadsFinished(FALSE);
}

inline ECBase* Staff(MCOpusDoc* doc, int n) { return doc->GetBaseEvent()->GetConductor()->GetTrack(1, n, 0); }
inline DCsqTrack* Data(MCOpusDoc* doc, int n) {
  ECBase* staff = Staff(doc, n);
  return staff ? dynamic_cast<DCsqTrack*>(staff->GetData(0, 0)) : nullptr;
}

// Gives staff n a track name, as opening a file does (not undoable).
inline void NameStaff(MCOpusDoc* doc, int n, const char* name) {
  ECBase* staff = Staff(doc, n);
  auto* text = new ECText(3, name);
  MCTime zero = MCTime::TimeZero();
  text->SetTime(&zero);
  text->SetVoiceTrack(staff->GetVoiceTrack());
  auto* add = new CCAdd(text, staff, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->SetCanUndo(0);
  MCCommandMgr::ApplyCommand(add, doc->GetBaseEvent());
}

// The engine's own state and option bits, set as its transport would (no
// cast of the engine to another class: pointers to its members).
struct EngineAccess : CSequence {
  static void SetRecording(CSequence* s, bool on) {
    void (CSequence::*add)(unsigned) = &EngineAccess::_AddState;
    void (CSequence::*clear)(unsigned) = &EngineAccess::_ClearState;
    (s->*(on ? add : clear))(CSequence::kRecording);
  }
  static void SetStepMode(CSequence* s, int on) {
    void (CSequence::*set)(unsigned, int) = &EngineAccess::SetOption;
    (s->*set)(CSequence::kStepMode, on);
  }
};

// The colour of a pixel as a COLORREF.
inline COLORREF Pixel(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Each test makes its document and its mixer; they go at its end.
class MixerFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    ASSERT_NE(TheHost().frame, nullptr);
    PfProfileTestReset();
    CMixerWnd::SetMixerMode(1);
    TheHost().frame->commands.clear();
  }
  void TearDown() override {
    MCStateMgr::SetGlobalHandler(nullptr, nullptr);
    DropMixer();
    if (doc) CloseDoc(doc);
    doc = nullptr;
    MCCommandMgr::OnIdle();
    CWnd::DeleteTempMap();
    PfProfileTestReset();
  }
  // The mixer as the program makes it; its layout comes from the profile.
  CMixerWnd* MakeMixer(int layout = 1) {
    SaveIntPreference("Components\\Mixer", "Layout", layout);
    MainFrame* frame = TheHost().frame;
    mixer = new CMixerWnd(frame, CWnd::FromHandle(frame->m_hWndMDIClient));
    Pump();
    return mixer;
  }
  void DropMixer() {
    if (!mixer) return;
    // Its maker deletes it after its window has gone.
    if (mixer->m_hWnd) mixer->DestroyWindow();
    delete mixer;
    mixer = nullptr;
    Pump();
  }
  // Every state reaches the mixer, as the main frame passes them on in the
  // program (its global handler, first phase).
  void Forward() { MCStateMgr::SetGlobalHandler(&MixerFixture::ForwardProc, this); }
  static int ForwardProc(ECBase*, int phase, void* state, void* user) {
    auto* self = static_cast<MixerFixture*>(user);
    auto* s = static_cast<SCBase*>(state);
    if (phase == 0 && s && self->mixer && self->mixer->m_hWnd) self->mixer->OnUpdate(s->GetCode(), s);
    return 0;
  }
  CTrack* Strip(int i) { return mixer->GetStripArea().GetTrack(i); }
  void Notify(long code, SCBase* state) {
    mixer->OnUpdate(code, state);
    delete state;
  }

  MCOpusDoc* doc = nullptr;
  CMixerWnd* mixer = nullptr;
  // What state handlers count; they live as long as the document.
  std::vector<int> codes;
  int sent = 0;
};

}  // namespace mixertest
