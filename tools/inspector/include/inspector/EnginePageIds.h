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
  // The tempo page, its placeholder and its three forms.
  IDD_TEMPO_PAGE = 4360,
  IDC_TEMPO_FORM = 4361,
  IDD_TEMPO_CONSTANT = 4370,
  IDC_TC_TIME = 4371,
  IDC_TC_TEMPO = 4372,
  IDC_TC_MARKINGS = 4373,
  IDD_TEMPO_GRADUAL = 4380,
  IDC_TG_START = 4381,
  IDC_TG_LENGTH = 4382,
  IDC_TG_NOTE_VALUES = 4383,
  IDC_TG_STOP = 4384,
  IDC_TG_FROM = 4385,
  IDC_TG_FROM_MARKINGS = 4386,
  IDC_TG_TO = 4387,
  IDC_TG_TO_MARKINGS = 4388,
  IDD_TEMPO_PAUSE = 4390,
  IDC_TP_TIME = 4371,
  IDC_TP_SLIDER = 4382,
  IDC_TP_PERCENT = 4391,
  // The dynamic page, its placeholder and its two forms.
  IDD_DYNAMIC_PAGE = 4180,
  IDS_DYNAMIC_PROPERTIES = 4180,
  IDC_DYNAMIC_FORM = 4181,
  IDD_DYNAMIC_CONSTANT = 4185,
  IDC_D1_TIME = 4186,
  IDC_D1_VALUE = 4187,
  IDC_D1_LEVELS = 4188,
  IDD_DYNAMIC_CHANGING = 4190,
  IDC_D2_START = 4191,
  IDC_D2_LENGTH = 4192,
  IDC_D2_NOTE_VALUES = 4193,
  IDC_D2_STOP = 4194,
  IDC_D2_FROM = 4200,
  IDC_D2_FROM_LEVELS = 4201,
  IDC_D2_TO = 4203,
  IDC_D2_TO_LEVELS = 4204,
  // The flow control page, its placeholder and its two forms.
  IDD_FLOW_PAGE = 4220,
  IDS_FLOW_PROPERTIES = 4220,
  IDC_FLOW_FORM = 4221,
  IDD_FLOW_DEFAULT = 4222,
  IDC_FL_TIME = 4223,
  IDC_FL_IGNORE = 4224,
  IDD_FLOW_REPEAT = 4225,
  IDC_FL_REPETITIONS = 4226,
  // The envelope page and its title.
  IDD_ENVELOPE_PAGE = 4470,
  IDS_ENVELOPE_PROPERTIES = 4470,
  IDC_ENV_NAME = 4471,
  IDC_ENV_COMMENT = 4472,
  IDC_ENV_RESOLUTION = 4473,
  // The staff appearance page and its title.
  IDD_STAFF_APPEARANCE_PAGE = 4330,
  IDS_TRACK_PROPERTIES = 4330,
  IDC_SA_NAME = 4331,
  IDC_SA_TYPE = 4332,
  // The wave clip page.
  IDD_WAVE_PAGE = 4450,
  IDC_WAVE_PATH = 4451,
  IDC_WAVE_START = 4452,
  IDC_WAVE_LENGTH = 4453,
  IDC_WAVE_STOP = 4454,
  IDC_WAVE_FORMAT = 4455,
  IDC_WAVE_PLAY = 4456,
  // The dynamic levels menu: command 36880 + k is level k (pppp to ffff).
  IDR_DYNAMIC_LEVELS = 4102,
  ID_DYNAMIC_LEVEL_FIRST = 36880,
  ID_DYNAMIC_LEVEL_LAST = 36889,
  // The tempo markings menu: command 36900 + k stands for marking type k + 2.
  IDR_TEMPO_MARKINGS = 4103,
  ID_TEMPO_MARKING_FIRST = 36900,
  ID_TEMPO_MARKING_LAST = 36918,
  // The note values menu (of the voice pages): lengths of 4 to 1/16 quarters.
  IDR_NOTE_VALUES = 4101,
  ID_NOTE_VALUE_FIRST = 36864,
  ID_NOTE_VALUE_LAST = 36873,
};

// The length in quarter notes of a command of the note values menu; 0 outside it.
float InspectorNoteValue(unsigned command);

#include <cstddef>

struct PfStringEntry;
struct PfDialogTemplate;

// Registers the engine pages' strings and dialog templates (once).
void InspectorRegisterEngineResources();
// Those tables, for the tests.
const PfStringEntry* InspectorEngineStrings(size_t* count);
const PfDialogTemplate* InspectorEngineTemplates(size_t* count);
