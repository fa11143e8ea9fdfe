// Where the drawing layer meets Qt: device contexts over images and other
// paint devices (the window layer's backing stores), printer DCs that write
// PDF files, the window layer's hooks for window and paint DCs, shipped font
// folders, and conversions between bitmaps and images.
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPoint>
#include <QRegion>

#include "platform/gdi.h"

// A DC drawing on device (not owned; it must outlive the DC or be replaced
// with PfSetDCSurface first). DC device (0,0) lands on origin of the device;
// hwnd is what WindowFromDC answers. With an image the raster operations are
// exact; other devices get what QPainter offers.
HDC PfCreateSurfaceDC(QPaintDevice* device, QPoint origin = QPoint(), HWND hwnd = nullptr);
// Points a surface DC at another device (a backing store that was resized).
BOOL PfSetDCSurface(HDC hdc, QPaintDevice* device, QPoint origin);
// Limits all drawing of a DC to a region in DC device units (the update
// region of a paint DC, the visible part of a window); null removes it.
// Clip regions the program selects are intersected with it.
BOOL PfSetDCSystemRegion(HDC hdc, const QRegion* region);
// Ends the DC's painter so the device can be read or shown; the next drawing
// call begins it again.
void PfFlushDC(HDC hdc);
// The painter of a DC, begun, in DC device units with the DC's clip, for
// drawing that the layer does not cover (Qt styles). Null on failure.
QPainter* PfDCPainter(HDC hdc);
// The image a DC draws on (memory DCs: the selected bitmap), or null.
QImage* PfDCImage(HDC hdc);
// The area of a region, in its own units; empty for a handle that is no region.
QRegion PfRegionToQ(HRGN rgn);

// A printer DC writing a PDF file at the given resolution (dots per inch).
HDC PfCreatePdfDC(const char* path, const DEVMODE* mode, int dpi = 600);
// How printer DCs write their PDF files: on a thread of their own, a page
// while the caller draws the next (when the process may run on two or more
// processors, by default), or directly as they are drawn. The file is the
// same either way. Documents begun after the call follow it.
enum PfPdfWriting { kPfPdfAuto, kPfPdfDirect, kPfPdfPipelined };
void PfSetPdfWriting(PfPdfWriting mode);

// Bitmaps and images. The copy is RGB32.
QImage PfBitmapToImage(HBITMAP bitmap);
HBITMAP PfBitmapFromImage(const QImage& image);

// Icons from images (an alpha channel is kept and blended) and back.
HICON PfIconFromImage(const QImage& image, POINT hotspot = POINT{0, 0}, BOOL isIcon = TRUE);
QImage PfIconToImage(HICON icon);

// Registers every font file (.ttf, .otf, .ttc) in a folder with the
// application so its faces resolve by name. Returns how many faces were
// added (0 when the folder is missing or holds none).
int PfRegisterFontFolder(const char* path);
// Registers the fonts shipped with the program, the folder "Fonts" beside it,
// so that their faces resolve like installed ones; faces installed on the
// system stay available under their own names. The folder is registered once
// per process: later calls add nothing and return the same count. Returns how
// many faces the folder brought in (0 without a GUI application or fonts).
int PfRegisterSuiteFonts();

// Hooks of the window layer for GetDC, GetWindowDC, ReleaseDC, BeginPaint and
// EndPaint on windows. Without them a window has no DC (the calls fail);
// GetDC(NULL) is always a screen DC, released with ReleaseDC(NULL, hdc).
struct PfWindowDCHooks {
  HDC (*getDC)(HWND hwnd, BOOL wholeWindow);
  int (*releaseDC)(HWND hwnd, HDC hdc);
  HDC (*beginPaint)(HWND hwnd, PAINTSTRUCT* ps);
  BOOL (*endPaint)(HWND hwnd, const PAINTSTRUCT* ps);
};
void PfSetWindowDCHooks(const PfWindowDCHooks* hooks);
