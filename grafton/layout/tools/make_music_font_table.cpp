// Measures the bundled music font once at build time and writes the extents
// as a source file: every character at each size a layout of each staff size
// selects (normal, grace, cue) on the layout's context, under the key run
// time looks them up by, with the hash of the font measured; first as a
// fresh start finds the font, before any layout prepared it.
// usage: grafton_make_music_font_table FONT_FOLDER PROFILE_FOLDER OUT.cpp
// PROFILE_FOLDER: an empty folder, so that no user's settings reach the sizes.
#include <stdio.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <string>
#include <vector>

#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFontTable.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"

namespace {

struct Measured {
  int staffSize, size;
  std::string key;
  std::array<MCMusicFont::MusicFontMetrics, 256> extents;
};

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s FONT_FOLDER PROFILE_FOLDER OUT.cpp\n", argv[0]);
    return 2;
  }
  setenv("PF_PROFILE_DIR", argv[2], 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  if (PfRegisterFontFolder(argv[1]) == 0) {
    fprintf(stderr, "%s: no fonts in %s\n", argv[0], argv[1]);
    return 1;
  }
  CDC* dc = MCLayoutMgr::UseLayoutDC();
  MCMusicFont* music = MCMusicFont::GetMusicFont();
  std::vector<Measured> measured;
  unsigned long long font = 0;
  // First as a fresh start finds the font, before any layout prepared it
  // (staff size kFresh), then as a layout of each staff size prepares it.
  for (int staffSize = music_font_table::kFresh; staffSize < 8; ++staffSize) {
    MCLayout layout;
    layout.SetStaffSize((BYTE)staffSize);
    if (staffSize != music_font_table::kFresh) layout.PrepareFonts();
    for (int size : {0, 1, 2}) {
      music->SelectFont(dc, (BYTE)size);
      TEXTMETRIC tm{};
      dc->GetTextMetrics(&tm);
      Measured m{staffSize, size, music_font_table::KeyOf(dc, tm), music_font_table::Measure(music, dc, tm)};
      const unsigned long long hash = music_font_table::FontHash(dc);
      music->DeselectFont(dc);
      if (font != 0 && hash != font) {
        fprintf(stderr, "%s: the music font changed while it was measured\n", argv[0]);
        return 1;
      }
      font = hash;
      bool known = false;
      for (const Measured& other : measured) known = known || other.key == m.key;
      if (!known) measured.push_back(m);
    }
  }
  PfProfileFlush();

  const std::string temporary = std::string(argv[3]) + ".tmp";
  FILE* out = fopen(temporary.c_str(), "w");
  if (!out) {
    perror(temporary.c_str());
    return 1;
  }
  fputs(
      "// Written by grafton_make_music_font_table from the bundled music font.\n"
      "#include \"grafton/MCMusicFontTable.h\"\n\nnamespace {\n\nconst unsigned short kExtents[][1024] = {\n",
      out);
  for (const Measured& m : measured) {
    fputs("    {", out);
    for (int ch = 0; ch < 256; ++ch) {
      const MCMusicFont::MusicFontMetrics& e = m.extents[ch];
      fprintf(out, "%s%u,%u,%u,%u", ch ? "," : "", (unsigned)e.GetWidth(), (unsigned)e.GetHeight(),
              (unsigned)(unsigned short)e.GetWidthOffset(), (unsigned)(unsigned short)e.GetHeightOffset());
      if (ch % 16 == 15 && ch != 255) fputs("\n     ", out);
    }
    fputs("},\n", out);
  }
  fputs("};\n\nconst music_font_table::Entry kEntries[] = {\n", out);
  for (size_t i = 0; i < measured.size(); ++i)
    fprintf(out, "    {%d, %d, %s, kExtents[%zu]},\n", measured[i].staffSize, measured[i].size,
            Quoted(measured[i].key).c_str(), i);
  fprintf(out,
          "};\n\nconst music_font_table::Table kTable = {0x%016llxull, kEntries, %zu};\n\n"
          "// Installed when this library is loaded.\n"
          "const bool s_installed = (music_font_table::g_built = &kTable, true);\n\n}  // namespace\n",
          font, measured.size());
  if (fclose(out) != 0 || rename(temporary.c_str(), argv[3]) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
