// Clipboard formats registered by name. The suite's elements travel in two
// of them: "Talvoro Music Info", a small description of what is transferred
// (an event id and numbered blobs), and "Talvoro Music Data", the elements
// themselves as an archive.
#pragma once

#include "platform/clipboard.h"

#define MC_MUSIC_INFO_FORMAT "Talvoro Music Info"
#define MC_MUSIC_DATA_FORMAT "Talvoro Music Data"

// The clipboard format registered under that name: the same name gives the
// same format every time, in every window of the suite. 0 for a null or
// empty name.
CLIPFORMAT MCClipFormat(const char* name);
