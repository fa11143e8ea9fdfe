// Resource and command numbers of the event-list plug-in.
#pragma once

#include "platform/types.h"

enum : UINT {
  IDR_TABULON = 17408,  // title "Event List", view menu, small icon
  kTabulonViewCode = 3,
  kTabulonOrder = 30,
  ID_VIEW_TABULON = 38633,  // 38630 + the view code

  IDS_LARGE_TITLE = 17420,  // "Display Large Selection"
  IDS_LARGE_TEXT = 17421,
  IDD_LIST_BAR = 17450,

  ID_FILTER_FIRST = 17470,  // 17471-17477 the kind toggles
  ID_FILTER_CONTROL = 17471,
  ID_FILTER_LAST = 17477,
  ID_FORMAT_INT = 17490,
  ID_FORMAT_HEX = 17491,
  ID_AUTO_SORT = 17495,

  IDS_COLUMN_FIRST = 17500,       // 17500-17507 the column titles
  IDS_INFO_FIRST = 17522,         // 17522-17529 the info texts
  IDS_DATA_FORMAT_FIRST = 17540,  // 17540-17542
  IDS_LOADING = 17550,

  ID_EDIT_DELETE = 38610,
  ID_EDIT_PROPERTIES = 38611,

  // Messages inside the window: the tree's choice to its frame; the fill's
  // batches and end to the list.
  WM_TREE_SELECTION = 0x4800,
  WM_ADD_EVENT = 0x4805,
  WM_ADD_DONE = 0x4807,
  WM_CELL_KEY = 0x4808,  // a cell's key, posted to its list (wParam the direction)

  kFillTimerId = 300,
  kSelectionTimerId = 301,
  kDrainTimerId = 302,  // takes the worker's batches every 10 ms
};

// The preference sections of the window.
#define TABULON_SECTION "\\PlugIns\\Views\\Event List"
#define TABULON_FILTER_SECTION "\\PlugIns\\Views\\Event List\\Filter"
