// The bytes of the font selected in a device context, one table at a time.
#pragma once

#include "platform/gdi.h"

// Copies the bytes of the table named by table (its four-letter tag with the
// first letter in the lowest byte, as 'head' is 0x64616568) of the font
// selected in hdc, from offset on, into buffer (size bytes at most), and
// returns how many were copied; with a null buffer or a size of 0, how many
// there are from offset on. GDI_ERROR for a handle that names no device
// context, a font without that table, an offset beyond it, and table 0 (the
// whole font file, which is not offered here).
DWORD GetFontData(HDC hdc, DWORD table, DWORD offset, LPVOID buffer, DWORD size);
