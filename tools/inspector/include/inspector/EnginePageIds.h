// Resource ids of the engine pages of the Inspector library: controllers,
// pitch bends and system-exclusive messages.
#pragma once

enum : unsigned {
  // The channel-mode placeholder page (no record shows it) and its title.
  IDD_CHANNEL_MODE_PAGE = 4150,
  IDS_CHANNEL_MODE_PROPERTIES = 4150,
  // The control change performance page.
  IDD_CONTROL_CHANGE_PAGE = 4170,
  IDC_CC_TIME = 4171,
  IDC_CC_CONTROLLER = 4172,
  IDC_CC_VALUE = 4173,
  // The pitch-bend page and its title.
  IDD_PITCH_BEND_PAGE = 4250,
  IDS_PITCH_BEND_PROPERTIES = 4250,
  IDC_PB_TIME = 4251,
  IDC_PB_VALUE = 4253,
  // The system-exclusive page and its title.
  IDD_SYSEX_PAGE = 4480,
  IDS_SYSEX_PROPERTIES = 4480,
  IDC_SX_NAME = 4481,
  IDC_SX_TIME = 4482,
  IDC_SX_DATA = 4483,
};

#include <cstddef>

struct PfStringEntry;
struct PfDialogTemplate;

// Registers the engine pages' strings and dialog templates (once).
void InspectorRegisterEngineResources();
// Those tables, for the tests.
const PfStringEntry* InspectorEngineStrings(size_t* count);
const PfDialogTemplate* InspectorEngineTemplates(size_t* count);
