// The five word and number fonts of the notation, each a singleton made on
// first use (after the profile is open) from its key of "Settings\Font":
// "face, size, bold, italic, underline" ("face, size" for the chart font),
// the size in screen pixels at the layout's pixels per inch. An empty or
// missing value keeps the defaults; a non-empty one replaces face and size
// even by empty fields (an empty size is 0). The layout resizes them later.
#pragma once

#include "interface/controls/MCGdiObj.h"

// Texts, chord-symbol names, the text editor. "Arial", -12.
class MCTextFont : public MCFont {
 public:
  ~MCTextFont() override;
  static MCTextFont* GetTextFont();
  void SaveLogFont(LOGFONT* lf) override;

 private:
  MCTextFont();
  friend void RebuildTextFontsForTest();
};

// Lyrics and lyric blocks; measures the distance between verses.
class MCLyricFont : public MCFont {
 public:
  ~MCLyricFont() override;
  static MCLyricFont* GetLyricFont();
  // Measures the verse height when the font changed since it was last made.
  CFont* SelectFont(CDC* dc) override;
  // Measures the verse height again on dc.
  void UpdateVerseHeight(CDC* dc);
  // Text height plus external leading, 0 until first measured.
  int GetVerseHeight() const { return m_verseHeight; }

 private:
  MCLyricFont();
  friend void RebuildTextFontsForTest();
  int m_verseHeight = 0;
};

// Measure and page numbers. "Arial", -10.
class MCNumberFont : public MCFont {
 public:
  ~MCNumberFont() override;
  static MCNumberFont* GetNumberFont();

 private:
  MCNumberFont();
  friend void RebuildTextFontsForTest();
};

// Expression texts; always italic. "Times New Roman", -12.
class MCExpressionFont : public MCFont {
 public:
  ~MCExpressionFont() override;
  static MCExpressionFont* GetExpressionFont();
  void SaveLogFont(LOGFONT* lf) override;

 private:
  MCExpressionFont();
  friend void RebuildTextFontsForTest();
};

// The chord-chart symbols: "Fretwell", -37, symbol character set.
class MCChartFont : public MCFont {
 public:
  ~MCChartFont() override;
  static MCChartFont* GetChartFont();

 private:
  MCChartFont();
  friend void RebuildTextFontsForTest();
};

// Tests only: builds the five fonts again from the profile as it is now.
void RebuildTextFontsForTest();
