// The editing tools' own mouse cursors, drawn in code and registered under
// their ids for the notation library ("grafton"), so LoadCursor finds them.
#pragma once

#include "platform/ui.h"

enum : UINT {
  IDC_TOOL_INSERT = 13603,    // insert tools: a cross with an insertion bar
  IDC_TOOL_MODIFIER = 13604,  // note modifiers: an arrow with a plus
  IDC_TOOL_ERASE = 13605,     // the erase tool: an eraser
  IDC_TOOL_SYMBOL = 13606,    // clefs, keys, meters: a cross with a square
  IDC_TOOL_CHORD = 13607,     // chord symbols: a cross with a small chart
  IDC_TOOL_TEXT = 13608,      // text entry: a cross with a text bar
  IDC_TOOL_NOTE = 13609,      // the note tool: a cross with a notehead
};

// Registers the seven once; later calls do nothing.
void RegisterToolCursors();
// The cursor of an id above (registered first when needed); null otherwise.
HCURSOR LoadToolCursor(UINT id);
