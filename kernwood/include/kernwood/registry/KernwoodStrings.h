// Ids of Kernwood's string table (7000 to 7599). The table itself is
// registered when the library is loaded (KernwoodStrings.cpp).
#pragma once

#include "platform/types.h"

enum : UINT {
  // + event id: the display name of an element kind.
  IDS_EVENT_FIRST = 7000,
  // + dynamic type (0 to 16).
  IDS_DYNAMIC_FIRST = 7100,
  // + flow-control type (5 to 12).
  IDS_FLOW_FIRST = 7120,
  // + tempo type (2 to 28).
  IDS_TEMPO_FIRST = 7140,
  // The "---" entry just before the text-type names.
  IDS_TEXT_NONE = 7170,
  // + text type (1 to 20).
  IDS_TEXT_FIRST = 7170,
  // + chord flavour (1 to 27).
  IDS_CHORD_FIRST = 7200,
  // + controller number (0 to 127).
  IDS_CONTROLLER_FIRST = 7300,
  IDS_POLYPRESSURE = 7430,  // "PolyPressure %d"
  IDS_PATCH = 7431,
  IDS_PITCHBEND = 7432,
  IDS_CHANPRESSURE = 7433,
  // + registered parameter number (least significant byte 0 to 4).
  IDS_RPN_FIRST = 7440,
  IDS_UNKNOWN_FUNCTION = 7449,
  // Non-registered parameters of MSB 1, by LSB: 8, 9, 10, 32, 33, 99, 100, 102.
  IDS_NRPN_VIBRATO_RATE = 7450,
  IDS_NRPN_VIBRATO_DEPTH = 7451,
  IDS_NRPN_VIBRATO_DELAY = 7452,
  IDS_NRPN_FILTER_CUTOFF = 7453,
  IDS_NRPN_FILTER_RESONANCE = 7454,
  IDS_NRPN_ATTACK = 7455,
  IDS_NRPN_DECAY = 7456,
  IDS_NRPN_RELEASE = 7457,
  // + (MSB - 20): drum-note parameters, formatted with the drum note.
  IDS_NRPN_DRUM_FIRST = 7470,
  // Plug-in loader messages.
  IDS_NO_PLUGINS = 7500,
  IDS_PLUGIN_LOAD_FAILED = 7501,  // path, error code
  IDS_PLUGIN_INIT_FAILED = 7502,  // path
};
