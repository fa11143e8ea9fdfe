/*
 * Loads and saves settings in the platform's profile store under a section and key, with a
 * fallback for what is not stored. Integers and strings go straight to the profile calls, while
 * floats and fonts are turned into text and parsed back here. A window placement is spread over
 * six integer entries and goes through the integer functions both ways. A save that returns a
 * value gives 1 for a successful write and 0 for a failed one.
 */
#include "kernwood/states/Preferences.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"

namespace {

// The "C" locale, so that floats use '.' whatever locale the program set.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return locale;
}

// Float texts are read through a buffer of 127 characters.
const size_t kFloatTextMax = 127;

// Parses a whole field as a decimal integer (surrounding blanks allowed).
bool ParseInt(const std::string& field, long& value) {
  const char* begin = field.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would make a
  // good number look bad.
  errno = 0;
  value = strtol(begin, &end, 10);
  // An empty field consumes nothing and is refused; "12 " passes, and "12a" fails at the last
  // test.
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

// A flag field: "1" turns the attribute on, "0" off; anything else keeps it.
BYTE FlagField(const std::vector<std::string>& fields, size_t index, BYTE current) {
  long value;
  if (index >= fields.size() || !ParseInt(fields[index], value)) return current;
  if (value == 1) return 1;
  if (value == 0) return 0;
  return current;
}

}  // namespace

int LoadIntPreference(const char* section, const char* key, int defaultValue) {
  return (int)PfGetProfileInt(section, key, defaultValue);
}

int SaveIntPreference(const char* section, const char* key, int value) {
  return PfWriteProfileInt(section, key, value) ? 1 : 0;
}

float LoadFloatPreference(const char* section, const char* key, float defaultValue) {
  CString text = PfGetProfileString(section, key, nullptr);
  if (text.IsEmpty()) return defaultValue;
  std::string buffer(text.c_str(), std::min((size_t)text.GetLength(), kFloatTextMax));
  // Text that does not begin with a number reads as 0, not as the default; "1.5x" reads as 1.5.
  return (float)strtod_l(buffer.c_str(), nullptr, CLocale());
}

int SaveFloatPreference(const char* section, const char* key, float value) {
  char text[512];
  // uselocale affects the calling thread alone; without the restore below, the thread would go on
  // formatting in the "C" locale.
  locale_t previous = uselocale(CLocale());
  snprintf(text, sizeof text, "%f", (double)value);
  uselocale(previous);
  return PfWriteProfileString(section, key, text) ? 1 : 0;
}

CString LoadStringPreference(const char* section, const char* key, const char* defaultValue) {
  return PfGetProfileString(section, key, defaultValue);
}

int SaveStringPreference(const char* section, const char* key, const char* value) {
  return PfWriteProfileString(section, key, value) ? 1 : 0;
}

// The arguments fill the font first, then stored text overrides them in the order face, height,
// bold, italic, underline, character set. "Sans, -12, 1, 0, 0, 0" gives face Sans, height -12 and
// bold weight; the number parsers skip the blank after each comma.
void LoadFontPreference(const char* section, const char* key, const char* face, int height, int bold, int italic,
                        int underline, int charSet, LOGFONT& font) {
  std::string faceName = face ? face : "";
  BYTE boldFlag = bold ? 1 : 0;
  font = LOGFONT{};
  font.lfHeight = height;
  font.lfItalic = italic ? 1 : 0;
  font.lfUnderline = underline ? 1 : 0;
  font.lfCharSet = (BYTE)charSet;

  CString stored = PfGetProfileString(section, key, nullptr);
  if (!stored.IsEmpty()) {
    std::vector<std::string> fields;
    const std::string& text = stored.str();
    size_t start = 0;
    for (;;) {
      size_t comma = text.find(',', start);
      fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    faceName = fields[0];
    font.lfHeight = fields.size() > 1 ? atoi(fields[1].c_str()) : 0;
    boldFlag = FlagField(fields, 2, boldFlag);
    font.lfItalic = FlagField(fields, 3, font.lfItalic);
    font.lfUnderline = FlagField(fields, 4, font.lfUnderline);
    // Fields follow ", ", so a field of blanks is an empty one.
    if (fields.size() > 5 && fields[5].find_first_not_of(" \t") != std::string::npos)
      font.lfCharSet = (BYTE)atoi(fields[5].c_str());
  }

  font.lfWeight = boldFlag ? FW_BOLD : FW_NORMAL;
  font.lfOutPrecision = OUT_TT_PRECIS;
  font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  // A face name longer than the record holds is cut at a character boundary.
  size_t length = std::min(faceName.size(), (size_t)LF_FACESIZE - 1);
  while (length > 0 && length < faceName.size() && ((BYTE)faceName[length] & 0xC0) == 0x80) --length;
  // At most LF_FACESIZE - 1 bytes are copied, which leaves room for the terminator. A cut inside a
  // UTF-8 character has been moved back to its lead byte, so the whole character is dropped.
  memcpy(font.lfFaceName, faceName.data(), length);
  font.lfFaceName[length] = '\0';
}

int SaveFontPreference(const char* section, const char* key, const LOGFONT& font) {
  // One byte longer than the record's field, which may be full and have no terminator for %s to
  // stop at.
  char face[LF_FACESIZE + 1];
  memcpy(face, font.lfFaceName, LF_FACESIZE);
  face[LF_FACESIZE] = '\0';
  CString text;
  // The field order must match LoadFontPreference. Weight is kept as a flag, so anything but
  // FW_BOLD comes back as FW_NORMAL.
  text.Format("%s, %d, %d, %d, %d, %d", face, (int)font.lfHeight, font.lfWeight == FW_BOLD ? 1 : 0,
              font.lfItalic ? 1 : 0, font.lfUnderline ? 1 : 0, (int)font.lfCharSet);
  return PfWriteProfileString(section, key, text) ? 1 : 0;
}

int LoadWindowPrefs(const char* section, WINDOWPLACEMENT& placement) {
  int x = LoadIntPreference(section, "x", 0);
  int y = LoadIntPreference(section, "y", 0);
  int height = LoadIntPreference(section, "Height", 0);
  int width = LoadIntPreference(section, "Width", 0);
  int iconic = LoadIntPreference(section, "Iconic", 0);
  int maximized = LoadIntPreference(section, "Maximized", 0);

  int stored = 1;
  // One zero dimension discards both: width 800 with height 0 gives the work area's size at the
  // stored x and y, and the result 0 tells the caller so.
  if (width == 0 || height == 0) {
    RECT area = {0, 0, 0, 0};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0);
    width = area.right - area.left;
    height = area.bottom - area.top;
    stored = 0;
  }

  placement = WINDOWPLACEMENT{};
  placement.length = sizeof(WINDOWPLACEMENT);
  placement.rcNormalPosition = RECT{x, y, x + width, y + height};
  placement.ptMinPosition = POINT{0, 0};
  placement.ptMaxPosition = POINT{-GetSystemMetrics(SM_CYBORDER), -GetSystemMetrics(SM_CXBORDER)};
  if (iconic) {
    placement.showCmd = SW_SHOWMINIMIZED;
    placement.flags = maximized ? WPF_RESTORETOMAXIMIZED : 0;
  } else {
    placement.showCmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement.flags = 0;
  }
  return stored;
}

void SaveWindowPrefs(const char* section, const WINDOWPLACEMENT& placement) {
  const int iconic = placement.showCmd == SW_SHOWMINIMIZED ? 1 : 0;
  // showCmd holds one state at a time, so for a minimized window the maximized state is taken from
  // flags, as the load puts it there.
  const int maximized = iconic ? (placement.flags != 0 ? 1 : 0) : (placement.showCmd == SW_SHOWMAXIMIZED ? 1 : 0);
  const RECT& r = placement.rcNormalPosition;
  SaveIntPreference(section, "x", r.left);
  SaveIntPreference(section, "y", r.top);
  SaveIntPreference(section, "Width", r.right - r.left);
  SaveIntPreference(section, "Height", r.bottom - r.top);
  SaveIntPreference(section, "Iconic", iconic);
  SaveIntPreference(section, "Maximized", maximized);
}

// Finds scale and offset so that x * scale + offset takes x1 to y1 and x2 to y2. For x from 0 to
// 10 and y from 100 to 200, scale is 10 and offset is 200 - 10 * 10 = 100. Equal x values would
// divide by zero, so both results are then 0.
void SetScaleParams(float x1, float x2, float y1, float y2, float& scale, float& offset) {
  if (x1 == x2) {
    scale = 0.0f;
    offset = 0.0f;
    return;
  }
  scale = (y2 - y1) / (x2 - x1);
  offset = y2 - x2 * scale;
}
