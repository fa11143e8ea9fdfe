/*
 * Selects and measures one shared music font in three sizes: 0 normal, 1 grace and 2 cue.
 * SelectFont rewrites the shared font description under the font's lock when another size is asked
 * for, selects on the baseline and refreshes the metrics through the layout's context;
 * DeselectFont puts size and alignment back. Within a KeepSelected scope the font may stay in the
 * context between elements, with the lock held, until a later call takes it over or puts it back.
 * Glyph extents pass from a keyed cache into static tables read by character code.
 */
#include "grafton/MCMusicFont.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFontTable.h"
#include "kernwood/states/Preferences.h"
#include "platform/fontdata.h"

// Indexed by character code and filled by CalculateFontMetrics, which writes just the codes
// between the font's first and last character; the rest keep their earlier value.
MCMusicFont::MusicFontMetrics MCMusicFont::s_sizeTable[256];
MCMusicFont::MusicFontMetrics MCMusicFont::s_graceTable[256];
MCMusicFont::MusicFontMetrics MCMusicFont::s_cueTable[256];

namespace {

// FIXED holds its fraction before its whole part, so {0, 1} is 1.0 and glyphs are measured
// unscaled and unrotated.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Joins both parts into one 16.16 number that can be added as a whole: value -1 with fraction
// 0x8000 gives 0xFFFF8000, which read as signed is -0.5.
DWORD RawFixed(FIXED f) { return ((DWORD)(WORD)f.value << 16) | f.fract; }

// Undoes RawFixed: 0xFFFF8000 splits into value -1 and fraction 0x8000.
FIXED FixedOfRaw(DWORD raw) {
  FIXED f;
  f.fract = (WORD)(raw & 0xFFFF);
  f.value = (SHORT)(raw >> 16);
  return f;
}

// Measuring every glyph takes its outline: the extents of a realised font
// under a mapping are kept (the last kExtentCacheSize kinds), as the screen,
// the zoom worker's pages and the printer each ask again for their own. The
// bundled font's, at the sizes the layouts select, come from the table
// measured at build time.
std::array<MCMusicFont::MusicFontMetrics, 256> CachedExtents(const MCMusicFont* font, CDC* dc, const TEXTMETRIC& tm) {
  constexpr size_t kExtentCacheSize = 16;
  const std::string key = music_font_table::KeyOf(dc, tm);
  // Never destroyed: a drawing thread may still measure while the program ends.
  static auto* s_lock = new std::mutex;
  static auto* s_extents = new std::map<std::string, std::array<MCMusicFont::MusicFontMetrics, 256>>;
  // Held while a missing entry is measured, so a second thread asking for the same key waits and
  // then finds it made.
  std::lock_guard<std::mutex> hold(*s_lock);
  if (auto found = s_extents->find(key); found != s_extents->end()) return found->second;
  // A seventeenth kind empties the whole map instead of dropping one entry. Callers receive
  // copies, so tables already handed out do not change.
  if (s_extents->size() >= kExtentCacheSize) s_extents->clear();
  std::array<MCMusicFont::MusicFontMetrics, 256>& made = (*s_extents)[key];
  if (const music_font_table::Entry* built = music_font_table::Find(dc, key))
    made = music_font_table::ExtentsOf(*built);
  else
    made = music_font_table::Measure(font, dc, tm);
  return made;
}

}  // namespace

// Turns a pixel size into whole points and then into 1440ths of an inch. At 96 pixels per inch,
// -32 gives -480 twips, -24 points and a height of -480. Division truncates, so -33 gives -480
// too.
int NotationFontHeight(int size, int pixelsPerInch) {
  if (pixelsPerInch == 0) return 0;
  const int points = size * 1440 / pixelsPerInch / 20;
  return MulDiv(points, 1440, 72);
}

MCMusicFont::MCMusicFont() { Init(); }

MCMusicFont::~MCMusicFont() = default;

// Made on first use and not deleted, so the pointer stays good until the process ends.
MCMusicFont* MCMusicFont::GetMusicFont() {
  static MCMusicFont* s_musicfont = new MCMusicFont;
  return s_musicfont;
}

// Works on the existing instance: the tables are emptied first, then Init reads the preferences
// again and marks the normal size for measuring.
void MCMusicFont::RebuildForTest() {
  for (int ch = 0; ch < 256; ++ch) s_sizeTable[ch] = s_graceTable[ch] = s_cueTable[ch] = MusicFontMetrics();
  GetMusicFont()->Init();
}

// Reads face, size and percentages from the preferences. With a layout resolution of 0 no height
// can be worked out, so the description keeps only its character set and the percentages become 0.
void MCMusicFont::Init() {
  LOGFONT lf;
  memset(&lf, 0, sizeof lf);
  lf.lfCharSet = SYMBOL_CHARSET;

  CString face = "Talvoro Classic";
  int size = -32;
  const CString stored = LoadStringPreference("Settings\\Font", "Music Font", "");
  // The stored text is a face name, a comma and a size, split at the first comma. An empty
  // preference keeps the default face and size set above.
  if (!stored.IsEmpty()) {
    const char* text = stored.c_str();
    const char* comma = strchr(text, ',');
    // Without a comma the size is the integer of an empty text: 0.
    face = comma ? CString(std::string(text, (size_t)(comma - text)).c_str()) : stored;
    size = comma ? atoi(comma + 1) : 0;
  }
  const int p = GetLayoutPixelsPerInch();
  if (p != 0) {
    lf.lfHeight = NotationFontHeight(size, p);
    lf.lfPitchAndFamily = 0;
    // The description was zeroed above, so copying at most LF_FACESIZE - 1 characters leaves a
    // terminator even for a face name that is too long.
    strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    m_noteMetrics[0] = NoteMetrics{135, 120, 15, 15, 1};
    // All-zero records have extentDirty clear: selecting the grace or cue size refreshes its note
    // record alone, and its glyph table waits until SetExtentDirty marks that size.
    m_noteMetrics[1] = NoteMetrics{0, 0, 0, 0, 0};
    m_noteMetrics[2] = NoteMetrics{0, 0, 0, 0, 0};
    m_cuePercent = LoadIntPreference("Settings\\Notation", "CuePercent", 70);
    m_gracePercent = LoadIntPreference("Settings\\Notation", "GracePercent", 60);
  } else {
    memset(m_noteMetrics, 0, sizeof m_noteMetrics);
    m_cuePercent = 0;
    m_gracePercent = 0;
  }
  MCFont::RestoreLogFont(lf);
  m_savedNoteMetrics = m_noteMetrics[0];
  m_savedLogFont = lf;
  m_sizeChanged = 0;
  m_currentSize = 0;
  m_savedSize = 0;
  m_savedAlign = 0;
}

namespace {

// Initial-exec thread-locals here: a read at a fixed offset instead of a
// call per use. The plug-in loads this library with dlopen; its few bytes of
// thread-locals fit the room the loader keeps for that.

// The context a walk lets the font stay in, and whether this thread left it
// there (and so holds the lock).
[[gnu::tls_model("initial-exec")]] thread_local CDC* t_keepOn = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool t_kept = false;
// Whether this thread found the font kept and has not put it back since.
[[gnu::tls_model("initial-exec")]] thread_local bool t_chain = false;

}  // namespace

// Scopes nest: each remembers the context that was set before it, and the destructor sets that one
// again.
MCMusicFont::KeepSelected::KeepSelected(CDC* dc) : m_previous(t_keepOn) { t_keepOn = dc; }

// Ends the permission to keep, not the keeping itself. A font still kept stays selected with the
// lock held until ReleaseKept, or a later selection on this thread, deals with it.
MCMusicFont::KeepSelected::~KeepSelected() { t_keepOn = m_previous; }

// Runs on the thread that kept the font, since the flags are per thread and the lock is that
// thread's. The flags are cleared first, then colour, font and alignment go back to what the walk
// had before its first selection.
void MCMusicFont::PutBackKept() {
  CDC* dc = m_keptDC;
  m_keptDC = nullptr;
  t_kept = false;
  t_chain = false;
  if (m_keptColored) dc->SetTextColor(m_keptOriginal);
  m_keptColored = 0;
  s_pFontLast = m_keptPrevious;
  if (m_keptPrevious) dc->SelectObject(m_keptPrevious);
  dc->SetTextAlign(m_savedAlign);
  // Must come last: m_savedAlign and the kept fields are shared, and another thread's selection
  // may overwrite them as soon as the lock is free.
  GetFontLock().Unlock();
}

// Does nothing on a thread that keeps no font, so it can be called without checking first.
void MCMusicFont::ReleaseKept() {
  if (t_kept) PutBackKept();
}

// A changed description puts the kept font back first, so the base class is not asked for a new
// font while the old one is still left in the walk's context.
CFont* MCMusicFont::GetFont(CDC* dc) {
  if (t_kept && IsFontChanged()) PutBackKept();
  return MCFont::GetFont(dc);
}

// Takes one of two paths. A font this thread kept in the same context, at the same size and with
// nothing to measure again, is taken over with at most a colour change; otherwise it is put back
// and a full selection follows. Both return the font that was selected before ours.
CFont* MCMusicFont::SelectFont(CDC* dc, BYTE size) {
  if (size > 2) size = 0;  // as the getters read any other kind
  if (t_kept) {
    // This thread holds the lock while the font stays selected.
    if (m_keptDC == dc && size == m_currentSize && !m_sizeChanged && !IsFontChanged() &&
        !m_noteMetrics[size].extentDirty) {
      // Still there on the baseline: only the colour may change. The text
      // colour the walk had is kept aside to be put back.
      m_keptDC = nullptr;
      // The selection owns the lock again from here; the matching DeselectFont either keeps the
      // font once more or goes through the full release.
      t_kept = false;
      // Extents remembered by GetMusicExtent hold for one unbroken chain on one context, so a new
      // chain or another context starts with none known.
      if (!t_chain || m_chainDC != dc) {
        t_chain = true;
        m_chainDC = dc;
        m_chainKnown.reset();
      }
      if (IsFontColorSet()) {
        // The walk's colour is saved once, at the first coloured element. With black before, a red
        // element and then a blue one, blue replaces red while m_keptOriginal stays black.
        if (!m_keptColored) {
          m_keptOriginal = dc->SetTextColor(GetFontColor());
          m_keptColored = 1;
        } else if (m_keptInk != GetFontColor()) {
          dc->SetTextColor(GetFontColor());
        }
        m_keptInk = GetFontColor();
        // Makes the walk's colour the one to return to, not the colour of the element drawn just
        // before.
        s_colorLast = m_keptOriginal;
      } else if (m_keptColored) {
        dc->SetTextColor(m_keptOriginal);
        m_keptColored = 0;
      }
      s_pFontLast = m_keptPrevious;
      SetSelected(1);
      return m_keptPrevious;
    }
    PutBackKept();
  }
  // The size change below rewrites the shared description: it happens under
  // the selection's lock, not before it.
  GetFontLock().Lock();
  t_chain = false;
  int remeasure;
  if (size == m_currentSize) {
    remeasure = IsFontChanged();
  } else {
    ChangeFontSize(size);
    remeasure = 1;
  }
  CFont* previous = MCFont::SelectFont(dc);
  m_savedAlign = dc->SetTextAlign(TA_BASELINE);
  // Comes after the selection, because it measures what the context has selected, and uses
  // m_currentSize, which ChangeFontSize has already moved to the requested size.
  SetMetrics(dc, m_noteMetrics[m_currentSize], remeasure);
  GetFontLock().Unlock();
  return previous;
}

CFont* MCMusicFont::DeselectFont(CDC* dc) {
  // A size change rules out keeping: the grace or cue description has to be undone at once, so
  // those elements take the full path below.
  if (t_keepOn == dc && dc && !t_kept && !m_sizeChanged && IsSelected()) {
    // Left selected for the walk's next element, the selection's lock (this
    // thread's) held, and the element's colour left as it is.
    if (IsFontColorSet()) {
      if (!m_keptColored) m_keptOriginal = s_colorLast;
      m_keptColored = 1;
      m_keptInk = GetFontColor();
    } else {
      m_keptColored = 0;
    }
    ClearFontColor();
    SetSelected(0);
    m_keptDC = dc;
    m_keptPrevious = s_pFontLast;
    t_kept = true;
    return MadeFont();
  }
  // Held across the base class's deselection and the restore below, so no other thread takes the
  // lock while the description still has the grace or cue size.
  GetFontLock().Lock();
  m_keptColored = 0;  // what a selection found kept is put back as any other
  t_chain = false;
  CFont* out = MCFont::DeselectFont(dc);
  dc->SetTextAlign(m_savedAlign);
  // Undoes ChangeFontSize. Going from 0 to 1 saved size 0, so description, normal note record and
  // m_currentSize all return to 0's.
  if (m_sizeChanged == 1) {
    m_sizeChanged = 0;
    RestoreLogFont(m_savedLogFont, m_savedNoteMetrics);
    m_currentSize = m_savedSize;
  }
  GetFontLock().Unlock();
  return out;
}

// Selecting is what measures, so a select and deselect pair per size is enough. The normal size
// comes last.
void MCMusicFont::UpdateFontMetrics(CDC* dc) {
  for (BYTE size : {1, 2, 0}) {
    SelectFont(dc, size);
    DeselectFont(dc);
  }
}

// Reads the table of the requested size and returns a copy. Codes above 255 give a default record,
// as the tables end there.
MCMusicFont::MusicFontMetrics MCMusicFont::GetMusicMetrics(UINT ch, BYTE size) const {
  if (ch > 255) return MusicFontMetrics();
  switch (SizeIndex(size, m_currentSize)) {
    case 1: return s_graceTable[ch];
    case 2: return s_cueTable[ch];
    default: return s_sizeTable[ch];
  }
}

// Within a chain each code below 256 is measured once and then answered from m_chainExtents;
// outside a chain every call asks the context for the outline metrics.
MCMusicFont::MusicFontMetrics MCMusicFont::GetMusicExtent(CDC* dc, UINT ch) const {
  // Found kept there, the font, its size and the mapping are those of the
  // first measure.
  const bool chained = t_chain && m_chainDC == dc && ch < 256;
  if (chained && m_chainKnown[ch]) return m_chainExtents[ch];
  const MusicFontMetrics m = MeasureExtent(dc, ch);
  if (chained) {
    m_chainExtents[ch] = m;
    m_chainKnown[ch] = true;
  }
  return m;
}

// Needs the font already selected in dc. A glyph the context cannot measure yields a default
// record, not an error.
MCMusicFont::MusicFontMetrics MCMusicFont::MeasureExtent(CDC* dc, UINT ch) {
  MusicFontMetrics m;
  GLYPHMETRICS gm{};
  if (dc->GetGlyphOutline(ch, GGO_METRICS, &gm, 0, nullptr, &kIdentity) == GDI_ERROR) return m;
  CSize box((int)gm.gmBlackBoxX, (int)gm.gmBlackBoxY);
  dc->DPtoLP(&box);
  m.SetWidth(box.cx);
  m.SetHeight(box.cy);
  const CSize window = dc->GetWindowExt();
  const CSize viewport = dc->GetViewportExt();
  // MulDiv returns -1 for a zero divisor, so an extent of 0 leaves the device value unscaled.
  const int x = viewport.cx ? MulDiv(gm.gmptGlyphOrigin.x, window.cx, viewport.cx) : gm.gmptGlyphOrigin.x;
  const int y = viewport.cy ? MulDiv(gm.gmptGlyphOrigin.y, window.cy, viewport.cy) : gm.gmptGlyphOrigin.y;
  m.SetWidthOffset(x);
  // The glyph origin counts upwards from the baseline and the offset downwards: 40 device units
  // up, with a window of 1440 to a viewport of 96, become -600.
  m.SetHeightOffset(-y);
  return m;
}

// Size 4 stands for all three sizes at once; 3 and anything above 4 are ignored. The next
// selection of a marked size measures its glyphs.
void MCMusicFont::SetExtentDirty(int on, BYTE size) {
  if (size == 4) {
    for (NoteMetrics& nm : m_noteMetrics) nm.extentDirty = on ? 1 : 0;
  } else if (size <= 2) {
    m_noteMetrics[size].extentDirty = on ? 1 : 0;
  }
}

int MCMusicFont::IsExtentDirty(BYTE size) const {
  if (size == 4)
    return (m_noteMetrics[0].extentDirty || m_noteMetrics[1].extentDirty || m_noteMetrics[2].extentDirty) ? 1 : 0;
  return size <= 2 ? m_noteMetrics[size].extentDirty : 0;
}

// Saves the normal record whatever size is current, since CalculateFontMetrics overwrites that
// record even when it measures grace or cue.
void MCMusicFont::SaveLogFont(LOGFONT* lf, NoteMetrics* nm) {
  MCFont::SaveLogFont(lf);
  if (nm) *nm = m_noteMetrics[0];
}

void MCMusicFont::RestoreLogFont(LOGFONT lf, NoteMetrics nm) {
  m_noteMetrics[0] = nm;
  MCFont::RestoreLogFont(lf);
}

// The order matters: the description is saved before SetFontPointSize replaces it, and m_savedSize
// takes the old size before m_currentSize moves on.
void MCMusicFont::ChangeFontSize(BYTE size) {
  SaveLogFont(&m_savedLogFont, &m_savedNoteMetrics);
  m_sizeChanged = 1;
  SetFontPointSize(CalculatePointSize(size), 1440);
  m_savedSize = m_currentSize;
  m_currentSize = size;
}

// Scales the preferred size and truncates towards zero: -32 at 60 percent gives -19, and at 70
// percent -22.
int MCMusicFont::CalculatePointSize(BYTE size) const {
  const int c = LoadIntPreference("Settings\\Font", "Current Size", -32);
  if (size == 2) return c * m_cuePercent / 100;
  if (size == 1) return c * m_gracePercent / 100;
  return c;
}

// Refreshes the note record when remeasure is set, and the full glyph table as well when the
// record is marked dirty; with neither it returns at once.
void MCMusicFont::SetMetrics(CDC* dc, NoteMetrics& nm, int remeasure) {
  if (!remeasure && !nm.extentDirty) return;
  // The layout's context measures whatever this selection draws on: the
  // screen and the printer draw what it measured.
  CDC* layout = MCLayoutMgr::GetLayoutDC();
  if (layout && !MCLayoutMgr::IsLayoutDC(dc)) {
    CFont* previous = layout->SelectObject(GetFont(dc));
    // The nested call gets the layout's own context, so it skips this branch and measures. The
    // font is selected there just for that time.
    SetMetrics(layout, nm, remeasure);
    layout->SelectObject(previous);
    return;
  }
  TEXTMETRIC tm{};
  if (remeasure || nm.extentDirty) {
    dc->GetTextMetrics(&tm);
    SetNoteMetrics(dc, tm, nm);
  }
  if (nm.extentDirty) {
    CalculateFontMetrics(dc, m_currentSize);
    dc->GetTextMetrics(&tm);
    SetNoteMetrics(dc, tm, nm);
    nm.extentDirty = 0;
  }
}

// Quarter of the height without internal leading is taken as the notehead height: 600 less 120
// gives 480, so 120. Stem and barline share the width of one glyph.
void MCMusicFont::SetNoteMetrics(CDC* dc, const TEXTMETRIC& tm, NoteMetrics& nm) {
  const char notehead = (char)207;
  CSize head(dc->GetTextExtent(&notehead, 1).cx, (int)((tm.tmHeight - tm.tmInternalLeading) / 4));
  // Going to device units and back snaps the size to whole pixels: with 15 logical units to a
  // pixel the result is a multiple of 15.
  dc->LPtoDP(&head);
  dc->DPtoLP(&head);
  nm.noteheadWidth = head.cx;
  nm.noteheadHeight = head.cy;
  const char stem = (char)92;
  CSize stroke(dc->GetTextExtent(&stem, 1).cx, 0);
  dc->LPtoDP(&stroke);
  dc->DPtoLP(&stroke);
  nm.stemWidth = stroke.cx;
  nm.barlineWidth = stroke.cx;
}

// Fills the table of one size, or all three for size 4, with the extents of the font now selected
// in dc.
void MCMusicFont::CalculateFontMetrics(CDC* dc, BYTE size) {
  TEXTMETRIC tm{};
  dc->GetTextMetrics(&tm);
  // The normal record is put back from the saved copy at deselection when
  // another size is selected.
  const char notehead = (char)207;
  CSize head(dc->GetTextExtent(&notehead, 1).cx, (int)((tm.tmHeight - tm.tmInternalLeading) / 4));
  dc->LPtoDP(&head);
  dc->DPtoLP(&head);
  m_noteMetrics[0].noteheadWidth = head.cx;
  m_noteMetrics[0].noteheadHeight = head.cy;
  const std::array<MusicFontMetrics, 256> extents = CachedExtents(this, dc, tm);
  for (UINT ch = tm.tmFirstChar; ch <= tm.tmLastChar && ch < 256; ++ch) {
    if (size == 0 || size == 4) s_sizeTable[ch] = extents[ch];
    if (size == 2 || size == 4) s_cueTable[ch] = extents[ch];
    if (size == 1 || size == 4) s_graceTable[ch] = extents[ch];
  }
}

// The caller owns font, whose earlier GDI object is deleted here, so it must not be selected in a
// context at that time. The returned font is what DeselectTemporaryFont needs back.
CFont* MCMusicFont::SelectTemporary(CDC* dc, CFont* font, const LOGFONT& lf) {
  // Must come first: m_savedAlign is overwritten below, and the kept font needs its old value to
  // restore the walk's alignment.
  ReleaseKept();
  font->DeleteObject();
  font->CreateFontIndirect(&lf);
  if (IsFontColorSet()) s_colorLast = dc->SetTextColor(GetFontColor());
  m_savedAlign = dc->SetTextAlign(TA_BASELINE);
  return dc->SelectObject(font);
}

CFont* MCMusicFont::SelectTemporaryFont(CDC* dc, CFont* font, int height, int width) {
  LOGFONT lf;
  MCFont::SaveLogFont(&lf);
  lf.lfHeight = height;
  lf.lfWidth = width;
  return SelectTemporary(dc, font, lf);
}

CFont* MCMusicFont::SelectTemporaryPointFont(CDC* dc, CFont* font, int size, int unitsPerInch) {
  LOGFONT lf;
  MCFont::SaveLogFont(&lf);
  // A size in points becomes logical units: 24 points at 1440 units per inch give 480.
  lf.lfHeight = MulDiv(size, unitsPerInch, 72);
  return SelectTemporary(dc, font, lf);
}

// Starts from the current point size and applies the grace or cue percentage itself, so the shared
// description stays untouched.
CFont* MCMusicFont::SelectTemporaryEscapementFont(CDC* dc, CFont* font, int escapement, BYTE size) {
  LOGFONT lf;
  MCFont::SaveLogFont(&lf);
  int points = GetFontPointSize(1440);
  if (size == 2)
    points = points * m_cuePercent / 100;
  else if (size == 1)
    points = points * m_gracePercent / 100;
  lf.lfHeight = MulDiv(points, 1440, 72);
  lf.lfEscapement = escapement;
  return SelectTemporary(dc, font, lf);
}

CFont* MCMusicFont::DeselectTemporaryFont(CDC* dc, CFont* previous) {
  // The colour goes back before ClearFontColor, which would make this test fail.
  if (IsFontColorSet()) dc->SetTextColor(s_colorLast);
  ClearFontColor();
  dc->SetTextAlign(m_savedAlign);
  return dc->SelectObject(previous);
}

// ---------------------------------------------------------------------------
// Outlines

int MCMusicFont::IntFromFixed(FIXED f) {
  // Rounds to nearest by adding the top bit of the fraction, halves going up: 2.5 gives 3 and -1.5
  // gives -1.
  const DWORD raw = RawFixed(f);
  return (int)(SHORT)(raw >> 16) + (int)((raw >> 15) & 1);
}

FIXED MCMusicFont::fxDiv2(FIXED a, FIXED b) {
  // Adds in 64 bits so that two large coordinates cannot overflow before the halving: 1.0 and 2.0
  // are 0x10000 and 0x20000, giving 0x18000, or 1.5.
  return FixedOfRaw((DWORD)(((long long)(int)RawFixed(a) + (int)RawFixed(b)) / 2));
}

// Flattens a curve into two straight lines, to its control point and on to its end. The start,
// abc[0], is not written, because the caller already stands there.
int MCMusicFont::QSpline2Polyline(POINT* out, const POINTFX* abc) {
  out[0].x = IntFromFixed(abc[1].x);
  out[0].y = IntFromFixed(abc[1].y);
  out[1].x = IntFromFixed(abc[2].x);
  out[1].y = IntFromFixed(abc[2].y);
  return 2;
}

// Appends to out from index *n on, so several glyphs can share one array. Returns 1 when the whole
// outline fitted and 0 on failure or lack of room; once contours are being read, *n then still
// counts the points written.
int MCMusicFont::GetOutlinePoints(CDC* dc, UINT ch, POINT* out, WORD* n, WORD capacity) const {
  if (!dc || !out || !n) return 0;
  GLYPHMETRICS gm{};
  const DWORD size = dc->GetGlyphOutline(ch, GGO_NATIVE, &gm, 0, nullptr, &kIdentity);
  if (size == GDI_ERROR) return 0;
  // A blank glyph has no outline data, which counts as success with no points added.
  if (size == 0) return 1;
  std::vector<BYTE> buffer(size);
  if (dc->GetGlyphOutline(ch, GGO_NATIVE, &gm, size, buffer.data(), &kIdentity) == GDI_ERROR) return 0;

  WORD count = *n;
  bool complete = count <= capacity;
  auto put = [&](POINT p) {
    if (count >= capacity) {
      complete = false;
      return;
    }
    out[count++] = p;
  };
  const BYTE* data = buffer.data();
  DWORD at = 0;
  while (complete && at + sizeof(TTPOLYGONHEADER) <= size) {
    TTPOLYGONHEADER header;
    memcpy(&header, data + at, sizeof header);
    // Lengths come from the data itself, so each is checked against what is left before anything
    // is read or stepped over by it.
    if (header.cb < sizeof header || header.cb > size - at) {
      *n = count;
      return 0;
    }
    const DWORD end = at + header.cb;
    const WORD first = count;
    POINTFX previous = header.pfxStart;
    DWORD c = at + sizeof header;
    while (c + 4 <= end) {
      WORD type, cpfx;
      memcpy(&type, data + c, 2);
      memcpy(&cpfx, data + c + 2, 2);
      const DWORD bytes = 4 + (DWORD)cpfx * sizeof(POINTFX);
      if (cpfx == 0 || bytes > end - c) {
        *n = count;
        return 0;
      }
      std::vector<POINTFX> pts(cpfx);
      memcpy(pts.data(), data + c + 4, cpfx * sizeof(POINTFX));
      if (type == TT_PRIM_QSPLINE) {
        for (int i = 0; i + 1 < cpfx; ++i) {
          POINTFX abc[3];
          abc[0] = previous;
          abc[1] = pts[i];
          // Between two control points the end of a curve is their midpoint, and the last point of
          // the record is a real end. Three points thus make two curves: P0 to mid(P0, P1), then
          // P1 to P2.
          if (i + 2 < cpfx) {
            abc[2].x = fxDiv2(pts[i].x, pts[i + 1].x);
            abc[2].y = fxDiv2(pts[i].y, pts[i + 1].y);
          } else {
            abc[2] = pts[i + 1];
          }
          POINT two[2];
          QSpline2Polyline(two, abc);
          put(two[0]);
          put(two[1]);
          previous = abc[2];
        }
      } else {
        for (const POINTFX& p : pts) put(POINT{IntFromFixed(p.x), IntFromFixed(p.y)});
        previous = pts.back();
      }
      c += bytes;
    }
    // Closed back to the start.
    put(POINT{header.pfxStart.x.value, header.pfxStart.y.value});
    // The contour's start was not written at its beginning, so the start and then the first
    // written point are added here, which closes the last edge.
    if (first < count) put(out[first]);
    at = end;
  }
  *n = count;
  return complete ? 1 : 0;
}

// The last horizontal edge with a length decides the width; without one, *width keeps the caller's
// value, so it must be set beforehand.
void MCMusicFont::GetStemWidth(CDC* dc, const POINT* points, WORD count, int* width) {
  if (!points || !width) return;
  for (int i = 1; i < count; ++i)
    if (points[i].y == points[i - 1].y && points[i].x != points[i - 1].x) *width = points[i - 1].x - points[i].x;
  if (!dc) return;
  const CSize window = dc->GetWindowExt();
  const CSize viewport = dc->GetViewportExt();
  // From x 5 to x 2 the edge is 3, and a window of 1440 to a viewport of 96 makes it 45. Without a
  // context or with a zero extent the signed, unscaled value remains.
  if (viewport.cx != 0) *width = std::abs((int)((long long)*width * window.cx / viewport.cx));
}

// Gives half a device pixel in logical units, truncated: 15 units to a pixel give 7.
int MCMusicFont::GetPixelWidth(CDC* dc) {
  CSize one(1, 0);
  dc->DPtoLP(&one);
  return one.cx / 2;
}

int MCMusicFont::GetLayoutPixelsPerInch() { return MCLayoutMgr::GetPixelsPerInch(); }

// ---------------------------------------------------------------------------
// Extents measured at build time

namespace music_font_table {

const Table* g_built = nullptr;

// Keys are compared as whole strings, both in the cache and with the built table. Changing the
// order or number of the values stops built entries from matching until the table is made again.
std::string KeyOf(CDC* dc, const TEXTMETRIC& tm) {
  CString face;
  dc->GetTextFace(face);
  const CSize window = dc->GetWindowExt(), viewport = dc->GetViewportExt();
  const long numbers[] = {tm.tmHeight,
                          tm.tmAscent,
                          tm.tmDescent,
                          tm.tmAveCharWidth,
                          tm.tmMaxCharWidth,
                          tm.tmWeight,
                          tm.tmItalic,
                          tm.tmFirstChar,
                          tm.tmLastChar,
                          window.cx,
                          window.cy,
                          viewport.cx,
                          viewport.cy,
                          dc->GetMapMode(),
                          dc->GetDeviceCaps(LOGPIXELSX),
                          dc->GetDeviceCaps(LOGPIXELSY)};
  std::string key((LPCTSTR)face);
  for (long n : numbers) key += "," + std::to_string(n);
  return key;
}

unsigned long long FontHash(CDC* dc) {
  // FNV-1a over each table's tag, length and bytes; a table the font lacks
  // counts by its tag alone.
  unsigned long long h = 14695981039346656037ull;
  auto mix = [&h](const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  std::vector<unsigned char> bytes;
  // The order of the names is part of the hash, so rearranging or extending the list changes the
  // result for the same font.
  for (const char* name : {"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "loca", "glyf", "CFF ", "CFF2", "cvt ",
                           "fpgm", "prep", "gasp", "post"}) {
    // GetFontData takes the tag with its first letter in the lowest byte.
    const DWORD tag =
        (DWORD)(BYTE)name[0] | (DWORD)(BYTE)name[1] << 8 | (DWORD)(BYTE)name[2] << 16 | (DWORD)(BYTE)name[3] << 24;
    mix(name, 4);
    const DWORD size = ::GetFontData(dc->GetSafeHdc(), tag, 0, nullptr, 0);
    if (size == GDI_ERROR) continue;
    bytes.resize(size);
    if (::GetFontData(dc->GetSafeHdc(), tag, 0, bytes.data(), size) != size) continue;
    mix(&size, sizeof size);
    mix(bytes.data(), bytes.size());
  }
  return h;
}

// Codes outside the font's own range keep a default record.
std::array<MCMusicFont::MusicFontMetrics, 256> Measure(const MCMusicFont* font, CDC* dc, const TEXTMETRIC& tm) {
  std::array<MCMusicFont::MusicFontMetrics, 256> made;
  for (UINT ch = tm.tmFirstChar; ch <= tm.tmLastChar && ch < 256; ++ch) made[ch] = font->GetMusicExtent(dc, ch);
  return made;
}

const Entry* Find(CDC* dc, const std::string& key, const Table* table) {
  if (!table) return nullptr;
  // The font is hashed only after a key matched, as that reads whole font tables. Equal key but
  // different font data gives null, and the caller measures instead.
  for (size_t i = 0; i < table->count; ++i)
    if (key == table->entries[i].key) return FontHash(dc) == table->font ? &table->entries[i] : nullptr;
  return nullptr;
}

std::array<MCMusicFont::MusicFontMetrics, 256> ExtentsOf(const Entry& entry) {
  std::array<MCMusicFont::MusicFontMetrics, 256> out;
  for (size_t ch = 0; ch < 256; ++ch) {
    // Four numbers per character, so code 5 starts at index 20. The two offsets are signed values
    // stored unsigned: 0xFFF6 reads as -10.
    const unsigned short* e = entry.extents + 4 * ch;
    out[ch].SetWidth(e[0]);
    out[ch].SetHeight(e[1]);
    out[ch].SetWidthOffset((short)e[2]);
    out[ch].SetHeightOffset((short)e[3]);
  }
  return out;
}

}  // namespace music_font_table
