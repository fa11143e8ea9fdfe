// Resource and command numbers of the piano-roll plug-in.
#pragma once

#include "platform/types.h"

enum : UINT {
  IDR_KEYSTRIP = 16384,  // title "Piano Roll", view menu, small icon
  kKeystripViewCode = 5,
  kKeystripOrder = 41,
  ID_VIEW_KEYSTRIP = 38635,  // 38630 + the view code

  ID_ZOOM_IN_BAR = 16390,   // "Increase bar height"
  ID_ZOOM_OUT_BAR = 16391,  // "Decrease bar height"
  IDC_INSERT_NOTE = 16395,
  IDC_INSERT_NOTE_DRAG = 16396,
  ID_PIANO_RULER = 16402,
  IDR_GRID_MENU = 16410,
  IDR_NOTE_MENU = 16411,
  IDC_ENV_TYPE = 16420,
  IDC_ENV_BOX = 16421,
  IDC_ENV_ADD = 16422,
  IDC_ENV_REMOVE = 16423,
  IDS_ENV_FIRST = 16431,  // 16431-16437 the envelope kinds
  IDS_COPY_EVENTS = 16481,
  IDS_DELETE_EVENTS = 16482,
  IDS_DRAG_EVENTS = 16483,

  ID_EDIT_DELETE_EVENTS = 38610,  // the program's Edit/Delete
  ID_EDIT_INSPECTOR = 38611,      // the program's Inspector
  ID_ZOOM_IN = 38620,
  ID_ZOOM_OUT = 38621,
  ID_NOTE_FORMAT_FIRST = 46010,  // 46010-46013 the formats
  ID_SHOW_NOTE_NUMBER = 46014,
  ID_GRID_FIRST = 46020,  // 46020-46023 the grid modes
  ID_ADD_ENVELOPE = 46000,
  ID_REMOVE_ENVELOPE = 46001,

  kPlayTimerId = 38635,
  kFollowTimerId = 38636,
};

// The preference section of the window.
#define KEYSTRIP_SECTION "\\PlugIns\\Views\\Piano Roll"
