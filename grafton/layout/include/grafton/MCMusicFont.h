// The music font: one TrueType symbol font whose characters are the notation
// symbols, selected at three sizes (0 normal, 1 grace, 2 cue; 3 in getters is
// the size selected now, 4 in the extent-dirty operations all three). It
// measures the notehead and stroke widths per size and keeps the black box of
// every character per size in a table, so that frames are computed without a
// device context.
//
// Made on first use, after the profile is open: the face and size come from
// "Settings\Font" "Music Font", the grace and cue percents from
// "Settings\Notation".
#pragma once

#include <algorithm>
#include <atomic>
#include <bitset>

#include "interface/controls/MCGdiObj.h"
#include "platform/cdc.h"

class MCMusicFont : public MCFont {
 public:
  struct NoteMetrics {
    int noteheadWidth;   // twips: the advance of character 207
    int noteheadHeight;  // twips: one staff space, a quarter of the body
    int barlineWidth;
    int stemWidth;
    int extentDirty;  // the size's character table is rebuilt at its next selection
  };

  // One character's black box: width and height (unsigned 16 bits), the x of
  // its left edge from the drawing point and the y of its top edge from the
  // baseline (signed 16 bits, y upward). Values beyond a field keep the
  // nearest value the field holds.
  class MusicFontMetrics {
   public:
    MusicFontMetrics() : m_size(0), m_offset(0) {}
    int GetWidth() const { return (int)(m_size & 0xFFFF); }
    int GetHeight() const { return (int)(m_size >> 16); }
    int GetWidthOffset() const { return (int)(short)(m_offset & 0xFFFF); }
    int GetHeightOffset() const { return (int)(short)(m_offset >> 16); }
    void SetWidth(int v) { m_size = (m_size & 0xFFFF0000u) | Unsigned16(v); }
    void SetHeight(int v) { m_size = (m_size & 0xFFFFu) | (Unsigned16(v) << 16); }
    void SetWidthOffset(int v) { m_offset = (m_offset & 0xFFFF0000u) | Signed16(v); }
    void SetHeightOffset(int v) { m_offset = (m_offset & 0xFFFFu) | (Signed16(v) << 16); }
    bool operator==(const MusicFontMetrics& o) const { return m_size == o.m_size && m_offset == o.m_offset; }

   private:
    static DWORD Unsigned16(int v) { return (DWORD)(v < 0 ? 0 : v > 65535 ? 65535 : v); }
    static DWORD Signed16(int v) { return (DWORD)(WORD)(short)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
    DWORD m_size;    // width low, height high
    DWORD m_offset;  // width offset low, height offset high
  };

  ~MCMusicFont() override;
  MCMusicFont(const MCMusicFont&) = delete;
  MCMusicFont& operator=(const MCMusicFont&) = delete;

  static MCMusicFont* GetMusicFont();
  // Tests only: builds the font again from the profile as it is now and
  // clears the character tables, as at load.
  static void RebuildForTest();

  using MCFont::SelectFont;
  // Selects the font at a size kind (1 grace, 2 cue, any other normal) and
  // makes that size's note metrics valid for dc. Pairs with DeselectFont on
  // the same thread.
  CFont* SelectFont(CDC* dc, BYTE size);
  CFont* DeselectFont(CDC* dc) override;
  // Puts the font left in a context back out first when its description
  // changed.
  CFont* GetFont(CDC* dc) override;

  // A drawing walk lets the font stay in its context between elements:
  // while a KeepSelected for dc lives on this thread, deselecting the normal
  // size there leaves the font selected on the baseline in the element's
  // text colour (the lock still held), and the next selection of the same
  // size on dc finds it so and sets only its own colour. Any other
  // selection, ReleaseKept or the walk's end puts back the font, the text
  // alignment and the text colour the first selection found.
  class KeepSelected {
   public:
    explicit KeepSelected(CDC* dc);
    ~KeepSelected();
    KeepSelected(const KeepSelected&) = delete;
    KeepSelected& operator=(const KeepSelected&) = delete;

   private:
    CDC* m_previous;
  };
  // What this thread left selected is put back; nothing otherwise.
  void ReleaseKept();
  // Selects and deselects sizes 1, 2 and 0 so that all three are measured.
  void UpdateFontMetrics(CDC* dc);

  int GetNoteheadHeight(BYTE size) const { return Metrics(size).noteheadHeight; }
  int GetNoteheadWidth(BYTE size) const { return Metrics(size).noteheadWidth; }
  // 1 when the measured width is 0.
  int GetStemWidth(BYTE size) const { return Metrics(size).stemWidth ? Metrics(size).stemWidth : 1; }
  int GetBarlineWidth(BYTE size) const { return Metrics(size).barlineWidth ? Metrics(size).barlineWidth : 1; }
  // From the table of the size kind; codes above 255 have zero metrics.
  MusicFontMetrics GetMusicMetrics(UINT ch, BYTE size) const;
  // Measured now on dc with the font selected there (once a character while
  // a walk keeps the font selected there).
  MusicFontMetrics GetMusicExtent(CDC* dc, UINT ch) const;

  void SetExtentDirty(int on, BYTE size);
  int IsExtentDirty(BYTE size) const;

  using MCFont::RestoreLogFont;
  using MCFont::SaveLogFont;
  void SaveLogFont(LOGFONT* lf, NoteMetrics* nm);
  void RestoreLogFont(LOGFONT lf, NoteMetrics nm);

  void SetCuePercent(int percent) { m_cuePercent = percent; }
  int GetCuePercent() const { return m_cuePercent; }
  void SetGracePercent(int percent) { m_gracePercent = percent; }
  int GetGracePercent() const { return m_gracePercent; }
  BYTE GetCurrentSize() const { return m_currentSize; }

  // Temporary variants in a font the caller owns, selected into dc on the
  // baseline; each returns the font selected before.
  CFont* SelectTemporaryFont(CDC* dc, CFont* font, int height, int width);
  CFont* SelectTemporaryPointFont(CDC* dc, CFont* font, int size, int unitsPerInch);
  CFont* SelectTemporaryEscapementFont(CDC* dc, CFont* font, int escapement, BYTE size);
  // Returns the temporary font.
  CFont* DeselectTemporaryFont(CDC* dc, CFont* previous);

  // Outlines, for kinds that trace glyph shapes. Appends the glyph's contours
  // as polylines to out from index *n on, writing no index at or beyond
  // capacity; *n ends at the number of points written. 1 when the whole
  // outline fitted, 0 when it was cut short or could not be read.
  int GetOutlinePoints(CDC* dc, UINT ch, POINT* out, WORD* n, WORD capacity) const;
  // The 16.16 value rounded to the nearest integer, halves upward.
  static int IntFromFixed(FIXED f);
  static FIXED fxDiv2(FIXED a, FIXED b);
  // Writes the control and end points of the spline A-B-C, rounded; 2.
  static int QSpline2Polyline(POINT* out, const POINTFX* abc);
  // The width of the last horizontal step of a traced outline, in logical units.
  static void GetStemWidth(CDC* dc, const POINT* points, WORD count, int* width);
  // Half a device pixel in logical units.
  static int GetPixelWidth(CDC* dc);

  static MusicFontMetrics s_sizeTable[256];
  static MusicFontMetrics s_graceTable[256];
  static MusicFontMetrics s_cueTable[256];

  // The pixels per inch at which preference sizes are screen pixels: the
  // layout manager's.
  static int GetLayoutPixelsPerInch();

  // What measuring on a device leaves: the glyph tables and the sizes'
  // records, kept aside and put back (a print leaves the screen's as it was).
  struct Measured {
    MusicFontMetrics size[256], grace[256], cue[256];
    NoteMetrics notes[3];
  };
  void KeepMeasured(Measured* out) const {
    std::copy_n(s_sizeTable, 256, out->size);
    std::copy_n(s_graceTable, 256, out->grace);
    std::copy_n(s_cueTable, 256, out->cue);
    std::copy_n(m_noteMetrics, 3, out->notes);
  }
  void PutBackMeasured(const Measured& in) {
    std::copy_n(in.size, 256, s_sizeTable);
    std::copy_n(in.grace, 256, s_graceTable);
    std::copy_n(in.cue, 256, s_cueTable);
    std::copy_n(in.notes, 3, m_noteMetrics);
  }

 protected:
  void CalculateFontMetrics(CDC* dc, BYTE size);
  void SetMetrics(CDC* dc, NoteMetrics& nm, int remeasure);
  void SetNoteMetrics(CDC* dc, const TEXTMETRIC& tm, NoteMetrics& nm);
  void ChangeFontSize(BYTE size);
  int CalculatePointSize(BYTE size) const;

 private:
  MCMusicFont();
  void Init();
  static int SizeIndex(BYTE size, BYTE current) { return size == 3 ? current : (size == 1 || size == 2) ? size : 0; }
  const NoteMetrics& Metrics(BYTE size) const { return m_noteMetrics[SizeIndex(size, m_currentSize)]; }
  CFont* SelectTemporary(CDC* dc, CFont* font, const LOGFONT& lf);
  static MusicFontMetrics MeasureExtent(CDC* dc, UINT ch);
  void PutBackKept();

  // Under the lock: the context the font was left in, and the font it found.
  CDC* m_keptDC = nullptr;
  CFont* m_keptPrevious = nullptr;
  // Whether the text colour there is m_keptInk rather than the walk's own,
  // m_keptOriginal.
  int m_keptColored = 0;
  COLORREF m_keptInk = 0;
  COLORREF m_keptOriginal = 0;
  // Extents measured since the font was found kept in m_chainDC, until it is
  // put back or selected afresh (on the thread that keeps it).
  CDC* m_chainDC = nullptr;
  mutable std::bitset<256> m_chainKnown;
  mutable MusicFontMetrics m_chainExtents[256];

  NoteMetrics m_noteMetrics[3];
  NoteMetrics m_savedNoteMetrics;
  LOGFONT m_savedLogFont;
  int m_sizeChanged;
  // Read by the zoom worker while the interface thread selects sizes.
  std::atomic<BYTE> m_currentSize;
  BYTE m_savedSize;
  int m_cuePercent;
  int m_gracePercent;
  UINT m_savedAlign;
};

// Preference sizes are screen pixels at the layout's pixels per inch p:
// points = size x 1440 / p / 20, both divisions truncating; the logical
// height in twips is MulDiv(points, 1440, 72). 0 when p is 0.
int NotationFontHeight(int size, int pixelsPerInch);
