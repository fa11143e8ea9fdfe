// The tool windows of the main frame (inspector, mixer, music palette), the
// preference sheet and the device set-up wizard, as the main program uses
// them.
#pragma once

#include "inspector/CPropertiesWnd.h"
#include "interface/CMusicWnd.h"  // the music palette
#include "mixer/CMixerWnd.h"      // the mixer tool window
#include "platform/framework.h"
#include "preferences/DeviceWizard.h"
#include "preferences/Preferences.h"

class SCBase;

// Initialiser of the palette library (called after InitInspector and
// before InitPrefs). Its result is not used.
int InitBrightmoor();

// The tools the frame shows or runs.
enum class ToolKind { Inspector, Mixer, Palette, Preferences, Wizard };

// FALSE while that tool is a stand-in: the frame disables the commands that
// would show or run it.
BOOL ToolWindowAvailable(ToolKind kind);
