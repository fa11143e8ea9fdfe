/*
 * Registers a clipboard format by name; equal names give equal ids.
 */
#include "kernwood/MCClipFormat.h"

CLIPFORMAT MCClipFormat(const char* name) { return (CLIPFORMAT)RegisterClipboardFormat(name); }
