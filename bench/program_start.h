// What a benchmark that runs the program's start-up in its own process does
// once its QApplication exists: the platform layer, the text face, message
// boxes answered by their default, and the profile of a start after the
// first (the device wizard offered then, the tips off), since both would wait
// for an answer.
#pragma once

#include <QFontDatabase>

#include "app/CMusicApp.h"
#include "kernwood/states/Preferences.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"

inline int BenchQuietMessageBox(HWND, const char*, const char*, UINT type) { return PfDefaultMessageBoxAnswer(type); }

inline void PrepareProgramStart() {
  PfUiInitialize();
  // As the program's main: the folder only when the font configuration does
  // not list its faces.
  if (!QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
    PfRegisterFontFolder("/usr/share/fonts/truetype/liberation");
  PfSetMessageBoxHook(&BenchQuietMessageBox);
  PfProfileSetRegistryKey("Talvoro");
  PfProfileSetAppName(CMusicApp::GetAppTitle());
  SaveIntPreference("Settings", "FirstRun", 0);
  SaveIntPreference("Settings\\Tips", "ShowStartUp", 0);
}
