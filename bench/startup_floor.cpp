// The floor of the whole program's start-to-PDF time: what no design of the
// program goes below. Linked with every library the program links.
//   startup_floor bare          ends at once: process start, loading and
//                               relocating the libraries, their static
//                               initialisers, exit
//   startup_floor pdf OUT.pdf   also makes the Qt application (offscreen)
//                               and prints one empty page into OUT.pdf
//                               through the layer's print path (a printer DC,
//                               StartDoc, StartPage, EndPage, EndDoc)
//   startup_floor text OUT.pdf  the same with a line of text on the page
// Run under the same environment as the program (QT_QPA_PLATFORM=offscreen),
// beside it in bin/, timed by bench/run_whole_process.sh.
#include <QApplication>
#include <cstring>

#include "platform/gdi.h"
#include "platform/graphics_qt.h"

int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "bare") == 0) return 0;
  const bool text = strcmp(argv[1], "text") == 0;
  if (argc < 3 || (!text && strcmp(argv[1], "pdf") != 0)) return 2;
  QApplication qt(argc, argv);
  HDC dc = PfCreatePdfDC(argv[2], nullptr, 600);
  DOCINFO info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "floor";
  if (!dc || StartDoc(dc, &info) <= 0 || StartPage(dc) <= 0) return 1;
  if (text) {
    LOGFONT lf{};
    lf.lfHeight = -100;
    strcpy(lf.lfFaceName, "Liberation Serif");
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TextOut(dc, 600, 600, "One bar", 7);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  const bool ok = EndPage(dc) > 0 && EndDoc(dc) > 0;
  DeleteDC(dc);
  return ok ? 0 : 1;
}
