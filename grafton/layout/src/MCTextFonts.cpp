/*
 * Builds the five text fonts of the layout from stored preferences laid over built-in defaults.
 * Each font's constructor passes its key and defaults through TextLogFont to
 * MCFont::RestoreLogFont, and a static getter creates the one shared instance on first use. The
 * preference is therefore read at that first call, and here only RebuildTextFontsForTest reads it
 * again. The lyric font also keeps a verse height, measured when it is selected after a change.
 */
#include "grafton/MCTextFonts.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "grafton/MCMusicFont.h"
#include "kernwood/states/Preferences.h"

namespace {

// Empty fields are kept: "a,,b" gives three, and empty text gives one empty field, so element 0
// can be read without a check.
std::vector<std::string> SplitFields(const char* text) {
  std::vector<std::string> fields(1);
  for (const char* p = text; *p; ++p) {
    if (*p == ',')
      fields.emplace_back();
    else
      fields.back().push_back(*p);
  }
  return fields;
}

// The description of a text font from its preference over its defaults.
// withStyle: the value carries bold, italic and underline (a field other than
// 1 keeps the default, so an italic default stays italic).
LOGFONT TextLogFont(const char* key, const char* face, int size, int italic, int charSet, bool withStyle) {
  // Zeroed first, so members not set below stay 0 and the face name stays terminated after
  // strncpy.
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  lf.lfCharSet = (BYTE)charSet;
  std::string name = face;
  int weight = withStyle ? 400 : 0;
  int underline = 0;
  const CString stored = LoadStringPreference("Settings\\Font", key, "");
  // A stored value replaces face and size together. "Arial,-14,1,0,1" gives size -14, weight 700
  // and underline, with italic left at its default.
  if (!stored.IsEmpty()) {
    const std::vector<std::string> f = SplitFields(stored.c_str());
    // A missing or non-numeric field reads as 0, which for the style fields means the default is
    // kept.
    auto field = [&](size_t i) { return i < f.size() ? atoi(f[i].c_str()) : 0; };
    name = f[0];
    size = field(1);
    if (withStyle) {
      if (field(2) == 1) weight = 700;
      if (field(3) == 1) italic = 1;
      if (field(4) == 1) underline = 1;
    }
  }
  const int p = MCMusicFont::GetLayoutPixelsPerInch();
  // Without a resolution no height can be worked out; the result then carries only the character
  // set.
  if (p == 0) return lf;
  lf.lfHeight = NotationFontHeight(size, p);
  lf.lfWeight = weight;
  lf.lfItalic = (BYTE)(italic ? 1 : 0);
  lf.lfUnderline = (BYTE)underline;
  lf.lfPitchAndFamily = 0;
  strncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  return lf;
}

}  // namespace

MCTextFont::MCTextFont() { MCFont::RestoreLogFont(TextLogFont("Text Font", "Arial", -12, 0, 0, true)); }
MCTextFont::~MCTextFont() = default;
MCTextFont* MCTextFont::GetTextFont() {
  static MCTextFont* s_font = new MCTextFont;
  return s_font;
}
void MCTextFont::SaveLogFont(LOGFONT* lf) { MCFont::SaveLogFont(lf); }

MCLyricFont::MCLyricFont() { MCFont::RestoreLogFont(TextLogFont("Lyric Font", "Arial", -12, 0, 0, true)); }
MCLyricFont::~MCLyricFont() = default;
MCLyricFont* MCLyricFont::GetLyricFont() {
  static MCLyricFont* s_font = new MCLyricFont;
  return s_font;
}

// The changed flag is taken before the base call and the metrics after it, once dc holds the font
// to be measured. An unchanged font keeps its earlier height.
CFont* MCLyricFont::SelectFont(CDC* dc) {
  const int changed = IsFontChanged();
  CFont* previous = MCFont::SelectFont(dc);
  if (changed) {
    TEXTMETRIC tm{};
    dc->GetOutputTextMetrics(&tm);
    m_verseHeight = tm.tmHeight + tm.tmExternalLeading;
  }
  return previous;
}

// Measures anew on dc even when the font is the same, by restoring its own description and
// selecting it once.
void MCLyricFont::UpdateVerseHeight(CDC* dc) {
  LOGFONT lf;
  MCFont::SaveLogFont(&lf);
  MCFont::RestoreLogFont(lf);  // marks the font changed
  SelectFont(dc);
  DeselectFont(dc);
}

MCNumberFont::MCNumberFont() { MCFont::RestoreLogFont(TextLogFont("Number Font", "Arial", -10, 0, 0, true)); }
MCNumberFont::~MCNumberFont() = default;
MCNumberFont* MCNumberFont::GetNumberFont() {
  static MCNumberFont* s_font = new MCNumberFont;
  return s_font;
}

MCExpressionFont::MCExpressionFont() {
  MCFont::RestoreLogFont(TextLogFont("Expression Font", "Times New Roman", -12, 1, 0, true));
}
MCExpressionFont::~MCExpressionFont() = default;
MCExpressionFont* MCExpressionFont::GetExpressionFont() {
  static MCExpressionFont* s_font = new MCExpressionFont;
  return s_font;
}
void MCExpressionFont::SaveLogFont(LOGFONT* lf) { MCFont::SaveLogFont(lf); }

// Without style, weight stays 0 and any stored style fields are ignored.
MCChartFont::MCChartFont() {
  MCFont::RestoreLogFont(TextLogFont("Chart Font", "Fretwell", -37, 0, SYMBOL_CHARSET, false));
}
MCChartFont::~MCChartFont() = default;
MCChartFont* MCChartFont::GetChartFont() {
  static MCChartFont* s_font = new MCChartFont;
  return s_font;
}

// Reloads the existing objects in place, so pointers from the getters stay valid. The keys and
// defaults repeat those of the constructors and must change with them.
void RebuildTextFontsForTest() {
  MCTextFont::GetTextFont()->MCFont::RestoreLogFont(TextLogFont("Text Font", "Arial", -12, 0, 0, true));
  MCLyricFont* lyric = MCLyricFont::GetLyricFont();
  lyric->MCFont::RestoreLogFont(TextLogFont("Lyric Font", "Arial", -12, 0, 0, true));
  // Holds 0 until the next SelectFont measures the reloaded font.
  lyric->m_verseHeight = 0;
  MCNumberFont::GetNumberFont()->MCFont::RestoreLogFont(TextLogFont("Number Font", "Arial", -10, 0, 0, true));
  MCExpressionFont::GetExpressionFont()->MCFont::RestoreLogFont(
      TextLogFont("Expression Font", "Times New Roman", -12, 1, 0, true));
  MCChartFont::GetChartFont()->MCFont::RestoreLogFont(
      TextLogFont("Chart Font", "Fretwell", -37, 0, SYMBOL_CHARSET, false));
}
