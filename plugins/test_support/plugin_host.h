// The start of a view plug-in's tests, made as the program makes its own: a
// private folder holding the profile, the in-process MIDI devices, the window
// layer with the host's string and menu tables, the engine, the MIDI-file
// reader, the plug-in through the loader, and a shown main frame.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "interface/midifile/MCMidiFile.h"
#include "kernwood/registry/CPlugin.h"
#include "platform/framework.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "sequencer/Sequencer.h"
#include "ui_support.h"

namespace pluginhost {

// The host's tables, registered under module.
struct Tables {
  const char* module;
  const PfStringEntry* strings;
  size_t stringCount;
  UINT mainId;
  const PfMenuEntry* mainMenu;
  size_t mainCount;
  UINT songId;
  const PfMenuEntry* songMenu;
  size_t songCount;
};

// Sets *folder to a new private folder (its "profile" below it is the
// profile) and loads the plug-in at pluginPath; a test failure when a step
// fails.
inline void Start(const Tables& t, const char* pluginPath, std::string* folder) {
  std::string pattern = std::string("/tmp/") + t.module + "-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  *folder = pattern;
  setenv("PF_PROFILE_DIR", (*folder + "/profile").c_str(), 1);
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfProfileTestReset();
  PfMediaTestReset();
  uitest::StartUi();
  AfxRegisterFrameworkStrings();
  RegisterStringTable(t.module, t.strings, t.stringCount);
  RegisterMenuTable(t.module, t.mainId, t.mainMenu, t.mainCount);
  RegisterMenuTable(t.module, t.songId, t.songMenu, t.songCount);
  InitSequencer();
  MCInstallMidiFiles();
  static std::string plugin;  // the loader keeps the name
  plugin = pluginPath;
  ASSERT_EQ(CPlugin::InitPlugin(plugin.data()), 1);
}

// A main frame of the given class, made from the menu mainId and shown at
// width x height; null (with a test failure) when it cannot be made.
inline CMDIFrameWnd* ShowMainFrame(CRuntimeClass* frameClass, UINT mainId, int width, int height) {
  auto* frame = static_cast<CMDIFrameWnd*>(frameClass->CreateObject());
  if (!frame->LoadFrame(mainId)) {
    ADD_FAILURE() << "the main frame could not be made";
    return nullptr;
  }
  frame->MoveWindow(0, 0, width, height);
  frame->ShowWindow(SW_SHOWNORMAL);
  return frame;
}

}  // namespace pluginhost
