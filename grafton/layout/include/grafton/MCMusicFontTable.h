// The music font's glyph extents measured once at build time: the bundled
// font's, at the sizes the layouts select, on the layout's context. A font
// selected under a key of the table is taken from it, when the font is the
// one the table was measured from (the hash of its tables); any other font,
// size or mapping is measured glyph by glyph, as before.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "grafton/MCMusicFont.h"

namespace music_font_table {

// The staff size of an entry measured as a fresh start finds the font,
// before any layout prepared it.
constexpr int kFresh = -1;

// One size of the font as a layout of a staff size selects it (size kind 0
// normal, 1 grace, 2 cue), under the key that size and the mapping give.
struct Entry {
  int staffSize;  // or kFresh
  int size;
  const char* key;
  // Per character 0-255: width, height, width offset and height offset (the
  // offsets as 16-bit two's complement).
  const unsigned short* extents;
};

struct Table {
  unsigned long long font;  // FontHash of the font measured
  const Entry* entries;
  size_t count;
};

// The table the library that carries it installs when it is loaded (before
// any thread measures); null until then.
extern const Table* g_built;

// The key under which the extents of the font selected in dc are kept: its
// face, its metrics, the mapping and the device's pixels per inch.
std::string KeyOf(CDC* dc, const TEXTMETRIC& tm);
// A hash of the tables of the font selected in dc that its glyphs' shapes
// and metrics come from.
unsigned long long FontHash(CDC* dc);
// Every character of the font selected in dc measured now (codes outside the
// font's range keep zero metrics).
std::array<MCMusicFont::MusicFontMetrics, 256> Measure(const MCMusicFont* font, CDC* dc, const TEXTMETRIC& tm);
// The entry of table under key, when the font selected in dc is the one the
// table was measured from; null otherwise.
const Entry* Find(CDC* dc, const std::string& key, const Table* table = g_built);
std::array<MCMusicFont::MusicFontMetrics, 256> ExtentsOf(const Entry& entry);

}  // namespace music_font_table
