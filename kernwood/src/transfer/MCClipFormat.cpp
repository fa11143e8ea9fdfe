/*
 * Registers a clipboard format name; equal names give equal ids.
 */
#include "kernwood/transfer/MCClipFormat.h"

CLIPFORMAT MCClipFormat(const char* name) { return (CLIPFORMAT)RegisterClipboardFormat(name); }
