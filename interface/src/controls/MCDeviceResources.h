// Texts, the context menu, the dialog and the icons of the device boxes, the
// device properties and the instrument controls.
#pragma once

#include "platform/framework.h"

enum : UINT {
  IDS_MC_DEVICE_UNAVAILABLE = 11504,
  IDS_MC_DEVICE_ITEM = 11542,
  IDS_MC_PROGRAM_PREFIX = 11543,
  IDS_MC_BANK_PREFIX = 11544,
  IDS_MC_DRUM_OTHER = 11617,
  IDS_MC_DRIVER_VERSION = 11790,
  IDS_MC_TECH_FM = 11791,
  IDS_MC_TECH_MAPPER = 11792,
  IDS_MC_TECH_PORT = 11793,
  IDS_MC_TECH_SQUARE = 11794,
  IDS_MC_TECH_SYNTH = 11795,
  IDS_MC_DRUM_FIRST = 38500,  // note 27; 61 names up to 38560, note 87
  IDM_MC_DEVICE_FORMAT = 11605,
  ID_MC_INSTRUMENT_NAMES = 38400,
  ID_MC_DEVICE_NAMES = 38401,
  IDD_MC_DEVICE_PROPERTIES = 11780,
  IDC_MC_DEVICE_NAME = 11781,
  IDC_MC_DEVICE_DRIVER = 11782,
  IDC_MC_DEVICE_TYPE = 11783,
  IDC_MC_MELODIC = 11786,
  IDC_MC_PERCUSSION = 11787,
  IDI_MC_GROUP = 11641,
  IDI_MC_VOICE = 11642,
  IDI_MC_VOICE_SELECTED = 11643,
  IDI_MC_DEVICE_INFO = 11797,
  IDI_MC_PATCH_MAP = 11798,
};

// The icon of an id above (made once, kept for the whole process).
HICON MCDeviceIcon(UINT id);
