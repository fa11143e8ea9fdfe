// Preference functions: every setting of the suite is read and written here,
// addressed by a section (which may hold '\' for sub-sections) and a key, in
// the application profile that every library and plug-in shares.
//
// Stored forms: integers as the profile's integers; floats as text written
// with "%f"; strings as they are; fonts as one string "face, height, bold,
// italic, underline, character set"; window placements as the integers "x",
// "y", "Width", "Height", "Iconic" and "Maximized" of one section.
//
// Floats are written and read with '.' as the decimal point whatever the
// process's locale is, so a profile reads back the same everywhere.
#pragma once

#include "platform/cstring.h"
#include "platform/sysmetrics.h"
#include "platform/types.h"

// The stored integer, or the default.
int LoadIntPreference(const char* section, const char* key, int defaultValue);
// The profile's success flag.
int SaveIntPreference(const char* section, const char* key, int value);

// The default when nothing (or an empty text) is stored; otherwise the stored
// text's leading number, 0.0 when it has none.
float LoadFloatPreference(const char* section, const char* key, float defaultValue);
int SaveFloatPreference(const char* section, const char* key, float value);

CString LoadStringPreference(const char* section, const char* key, const char* defaultValue);
int SaveStringPreference(const char* section, const char* key, const char* value);

// Fills font with the stored description over the defaults (weight 700 when
// bold, else 400; TrueType output precision; no width, escapement,
// orientation or strike-out). A stored height replaces the default's (a
// description without one reads height 0); a stored 1 or 0 turns bold, italic
// and underline on or off, anything else keeps the default; a non-empty
// sixth field replaces the character set.
void LoadFontPreference(const char* section, const char* key, const char* face, int height, int bold, int italic,
                        int underline, int charSet, LOGFONT& font);
// Stores the description, bold as 1 exactly when the weight is 700.
int SaveFontPreference(const char* section, const char* key, const LOGFONT& font);

// Fills the placement from the section. Returns 1 when a size was stored, 0
// when the size of the desktop work area was taken instead.
int LoadWindowPrefs(const char* section, WINDOWPLACEMENT& placement);
// Stores a window's placement.
void SaveWindowPrefs(const char* section, const WINDOWPLACEMENT& placement);

// The straight line through (x1, y1) and (x2, y2): y = x * scale + offset.
// Both are 0 when x1 equals x2.
void SetScaleParams(float x1, float x2, float y1, float y2, float& scale, float& offset);
