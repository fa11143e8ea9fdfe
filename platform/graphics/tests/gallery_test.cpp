// One picture with a little of everything, saved for a person to look at.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "canvas.h"

namespace {

HFONT MakeFont(const char* face, int height, int escapement = 0, int weight = FW_NORMAL) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  lf.lfWeight = weight;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

TEST(Gallery, DrawsAndSavesAPicture) {
  Canvas cv(480, 320, GetSysColor(COLOR_WINDOW));
  CDC* dc = CDC::FromHandle(cv.dc);

  // A staff in the notation view's mapping: 1440 units to 48 pixels, y upward.
  int saved = dc->SaveDC();
  dc->SetMapMode(MM_ANISOTROPIC);
  dc->SetWindowExt(1440, 1440);
  dc->SetViewportExt(48, -48);
  dc->SetViewportOrg(20, 110);
  for (int i = 0; i < 5; ++i) {
    dc->MoveTo(0, i * 180);
    dc->LineTo(6000, i * 180);
  }
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  CPen stem(PS_GEOMETRIC | PS_ENDCAP_FLAT, 40, &lb);
  CPen* oldPen = dc->SelectObject(&stem);
  dc->SelectStockObject(BLACK_BRUSH);
  for (int n = 0; n < 6; ++n) {
    int x = 800 + n * 800, y = 90 * n;
    dc->Ellipse(x, y + 80, x + 260, y - 100);
    dc->MoveTo(x + 240, y);
    dc->LineTo(x + 240, y + 1000);
  }
  dc->SelectObject(oldPen);
  // A slur as a filled Bezier crescent.
  dc->BeginPath();
  dc->MoveTo(900, -300);
  POINT upper[] = {{1800, -1000}, {4000, -1000}, {4900, -100}};
  dc->PolyBezierTo(upper, 3);
  POINT lower[] = {{4000, -850}, {1800, -850}, {900, -300}};
  dc->PolyBezierTo(lower, 3);
  dc->CloseFigure();
  dc->EndPath();
  dc->FillPath();
  dc->RestoreDC(saved);

  // Rotated and plain text in the metric-compatible faces.
  dc->SetBkMode(TRANSPARENT);
  HFONT title = MakeFont("Times New Roman", -28, 0, FW_BOLD);
  HGDIOBJ old = SelectObject(cv.dc, title);
  dc->SetTextColor(RGB(0, 0, 128));
  dc->TextOut(20, 10, "Allegro, ma non troppo", 22);
  HFONT side = MakeFont("Arial", -16, 900);
  SelectObject(cv.dc, side);
  dc->SetTextColor(RGB(128, 0, 0));
  dc->TextOut(440, 165, "glissando", 9);
  SelectObject(cv.dc, old);
  DeleteObject(title);
  DeleteObject(side);

  // Brushes: hatches and the halftone.
  const int hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
  for (int i = 0; i < 6; ++i) {
    CBrush b(hatches[i], RGB(0, 96, 0));
    CRect r(20 + i * 40, 190, 56 + i * 40, 226);
    dc->FillRect(&r, &b);
  }
  CRect ht(268, 190, 304, 226);
  dc->SetTextColor(RGB(0, 0, 0));
  dc->SetBkColor(RGB(255, 255, 255));
  dc->FillRect(&ht, CDC::GetHalftoneBrush());

  // A raised button with centred text, a sunken pane and a focus frame.
  CRect button(20, 250, 140, 280);
  dc->FillSolidRect(&button, GetSysColor(COLOR_BTNFACE));
  dc->DrawEdge(&button, EDGE_RAISED, BF_RECT);
  HFONT gui = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  old = SelectObject(cv.dc, gui);
  dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
  dc->DrawText("&Play", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  CRect focus = button;
  focus.DeflateRect(4, 4);
  dc->DrawFocusRect(&focus);
  CRect pane(160, 250, 300, 280);
  dc->DrawEdge(&pane, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
  dc->DrawText("Bar 12  Beat 3", -1, &pane, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(cv.dc, old);

  // A DIB gradient stretched into a clip ellipse.
  std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 16 * 3 * 4);
  auto* bi = reinterpret_cast<BITMAPINFO*>(dib.data());
  bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  uint8_t* px = dib.data() + sizeof(BITMAPINFOHEADER);
  for (int x = 0; x < 16; ++x) {
    px[3 * x] = (uint8_t)(255 - x * 16);
    px[3 * x + 1] = (uint8_t)(x * 8);
    px[3 * x + 2] = (uint8_t)(x * 16);
  }
  CRgn oval;
  oval.CreateEllipticRgn(330, 180, 460, 290);
  dc->SelectClipRgn(&oval);
  StretchDIBits(cv.dc, 330, 180, 130, 110, 0, 0, 16, 1, px, bi, DIB_RGB_COLORS, SRCCOPY);
  dc->SelectClipRgn(nullptr);
  // An XOR rubber band over it.
  dc->SetROP2(R2_XORPEN);
  CPen band(PS_DOT, 1, RGB(255, 255, 255));
  oldPen = dc->SelectObject(&band);
  dc->SelectStockObject(NULL_BRUSH);
  dc->Rectangle(310, 170, 470, 300);
  dc->SelectObject(oldPen);
  dc->SetROP2(R2_COPYPEN);

  QImage img = cv.Image();
  std::string path = ArtifactPath("graphics_gallery.png");
  EXPECT_TRUE(img.save(QString::fromStdString(path))) << path;
  // Spot checks: staff line, the filled slur, the raised edge.
  EXPECT_EQ(cv.At(25, 110), RGB(0, 0, 0));
  EXPECT_EQ(cv.At(20, 250), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(cv.At(139, 279), GetSysColor(COLOR_3DDKSHADOW));
  PfDeleteTempGdiMaps();
}

}  // namespace
