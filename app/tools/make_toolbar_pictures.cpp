// Draws the tool bars' button pictures once at build time and writes them as
// a source file: every picture's colour indices at every density the image
// manager looks for, in the order the program reads them.
// usage: corvale_make_toolbar_pictures OUT.cpp
#include <stdio.h>

#include <string>

#include "../src/ToolBarGlyphs.h"
#include "interface/controls/MCBitmap.h"

using namespace toolbar_glyphs;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
    return 2;
  }
  std::string bytes;
  for (int quarters = 4; quarters <= 4 * MCImageMgr::kMaxDensity; ++quarters) {
    const double ratio = quarters / 4.0;
    const int w = PixelsAcross(kWidth, quarters), h = PixelsAcross(kHeight, quarters);
    for (const Picture& p : kPictures)
      for (int state = 0; state < p.count; ++state)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            bytes.push_back((char)PixelOf(p.glyph, state, (x + 0.5) / ratio - 0.5, (y + 0.5) / ratio - 0.5));
  }
  const std::string temporary = std::string(argv[1]) + ".tmp";
  FILE* out = fopen(temporary.c_str(), "w");
  if (!out) {
    perror(temporary.c_str());
    return 1;
  }
  fputs(
      "// Written by corvale_make_toolbar_pictures from ToolBarGlyphs.h.\n#include \"ToolBarGlyphs.h\"\n\n"
      "namespace toolbar_glyphs {\n\nconst unsigned char kToolBarPixels[] =\n",
      out);
  for (size_t i = 0; i < bytes.size(); i += 96) {
    fputs("    \"", out);
    for (size_t j = i; j < bytes.size() && j < i + 96; ++j) fprintf(out, "\\%03o", (unsigned char)bytes[j]);
    fputs("\"\n", out);
  }
  fprintf(out, "    \"\";\nconst size_t kToolBarPixelsSize = %zu;\n\n}  // namespace toolbar_glyphs\n", bytes.size());
  if (fclose(out) != 0 || rename(temporary.c_str(), argv[1]) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
