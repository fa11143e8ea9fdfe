// The controls and drawing pieces: button states and clicks, strip commands,
// units and scroll notices, ink of the digits, lamps and boxes; a chart of
// them all saved as a picture.
#include "sonmira/controls.h"
#include "platform/gdi.h"
#include "support.h"

namespace {

// One message the parent window received, kept so a test can check it after the event.
struct Notice {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// ParentProc is a plain callback with no access to the fixture, so notices travel through this
// global. SetUp empties it, otherwise the counts of one test would run into the next.
std::vector<Notice> g_notices;

// Records the two messages through which controls report, button clicks as WM_COMMAND and scroll
// notices as WM_USER + 1, and still hands both to DefWindowProc.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_USER + 1) g_notices.push_back({message, wParam, lParam});
  if (message == WM_PAINT) {
    // BeginPaint validates the window; without it WM_PAINT would keep coming back.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

struct Controls : ::testing::Test {
  HWND parent = nullptr;
  void SetUp() override {
    EnsureUi();
    ctl_Initialize();
    grp_Initialize();
    // The static initializer runs once per process, while SetUp runs for each test. Registering
    // the same class name a second time would fail.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = "SonmiraControlsTest";
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    // The width of 420 is also the divisor in Pixel, so the two must change together.
    parent = CreateWindow("SonmiraControlsTest", "Controls", WS_POPUP | WS_VISIBLE, 0, 0, 420, 300, nullptr, nullptr,
                          nullptr, nullptr);
    g_notices.clear();
  }
  void TearDown() override {
    // Destroying the parent takes its child controls with it, so they are gone before the control
    // and drawing modules shut down.
    DestroyWindow(parent);
    ctl_Terminate();
    grp_Terminate();
  }
  HWND Make(const char* cls, const char* text, int id, int x, int y, int w, int h) {
    // For a child window the menu argument carries the control's id, which comes back in the low
    // word of a WM_COMMAND notice.
    return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, w, h, parent, (HMENU)(UINT_PTR)id,
                        nullptr, nullptr);
  }
  // The point is relative to the control itself. SendMessage returns only after the message is
  // handled, so notices can be checked straight afterwards.
  void Click(HWND w, int x, int y) {
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
};

// The pixel at a point of the window's coordinates, on a screen of any scale.
COLORREF Pixel(const QImage& image, int x, int y) {
  // Adding half a scale step samples the middle of the enlarged pixel: at scale 2, x = 10 reads
  // image column 21; at scale 1 it reads column 10.
  const double scale = image.width() / 420.0;
  const QRgb c = image.pixel((int)(x * scale + scale / 2), (int)(y * scale + scale / 2));
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

}  // namespace

TEST_F(Controls, ButtonTakesItsCommandsAndClicksReachTheParentOnlyWhenEnabled) {
  HWND b = Make("PRTTBUTTON", "+P", 151, 10, 10, 36, 24);
  ASSERT_NE(ButtonOf(b), nullptr);
  // The low word is the state and the high word 0x99 marks it as paused, hence the two checks
  // below.
  SendMessage(b, WM_COMMAND, BTN_STATE, MAKELPARAM(2, 0x99));
  EXPECT_EQ(ButtonOf(b)->state, 2);
  EXPECT_TRUE(ButtonOf(b)->paused);
  SendMessage(b, WM_COMMAND, BTN_FACE, 62);
  // 0x990000 is the same flag written out: MAKELPARAM(0, 0x99).
  SendMessage(b, WM_COMMAND, BTN_HILITE_ON, 0x990000);
  EXPECT_EQ(ButtonOf(b)->face, 62);
  EXPECT_TRUE(ButtonOf(b)->highlight);
  Click(b, 5, 5);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(LOWORD(g_notices[0].wParam), 151);
  SendMessage(b, WM_COMMAND, BTN_ENABLE, 0);
  Click(b, 5, 5);
  EXPECT_EQ(g_notices.size(), 1u) << "a disabled button sends nothing";
  // Enabled again first, so that the missing click below can only come from the release point, x =
  // 80 on a button 36 wide.
  SendMessage(b, WM_COMMAND, BTN_ENABLE, 1);
  SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(b, WM_LBUTTONUP, 0, MAKELPARAM(80, 5));
  EXPECT_EQ(g_notices.size(), 1u) << "released outside: no click";
}

TEST_F(Controls, StripsKeepTheirCommandsAndOwnThePeakBlock) {
  HWND s = Make("SGNLSCROLL", "", 1, 10, 10, 203, 30);
  ASSERT_NE(StripOf(s), nullptr);
  SendMessage(s, WM_COMMAND, STRIP_RESET, 0);
  // Command 510 sets the first entry of the strip's colour table, as the check of colours[0]
  // shows.
  SendMessage(s, WM_COMMAND, 510, 0x123456);
  SendMessage(s, WM_COMMAND, STRIP_LENGTH, 1000);
  SendMessage(s, WM_COMMAND, STRIP_FIRST, 100);
  SendMessage(s, WM_COMMAND, STRIP_END, 300);
  SendMessage(s, WM_COMMAND, STRIP_ADD_MARK, 500);
  SendMessage(s, WM_COMMAND, STRIP_ADD_MARK, 700);
  SendMessage(s, WM_COMMAND, STRIP_REMOVE_MARK, 500);
  EXPECT_EQ(StripOf(s)->marks, std::vector<long>{700});
  // -1 stands for all marks rather than a position.
  SendMessage(s, WM_COMMAND, STRIP_REMOVE_MARK, -1);
  EXPECT_TRUE(StripOf(s)->marks.empty());
  EXPECT_EQ(SendMessage(s, WM_COMMAND, STRIP_GET_END, 0), 300);
  EXPECT_EQ(StripOf(s)->colours[0], 0x123456u);
  // Stereo peaks: two bytes a column; a block shorter than its count is read
  // only as far as it goes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  auto* p = (signed char*)GlobalLock(block);
  for (int i = 0; i < 8; ++i) p[i] = (signed char)(i * 10);
  GlobalUnlock(block);
  // The low word is the command and the high word the number of columns: 4 columns of two bytes
  // fill the 8-byte block. The test does not free the block after this, since the strip takes it
  // over.
  SendMessage(s, WM_COMMAND, MAKEWPARAM(STRIP_DATA, 4), (LPARAM)block);
  EXPECT_TRUE(StripOf(s)->stereo);
  EXPECT_EQ(StripOf(s)->peakCount, 4);
  // Here 100 columns are announced but only 3 bytes exist; the bytes are left unset because only
  // the size is checked.
  block = GlobalAlloc(GMEM_MOVEABLE, 3);
  SendMessage(s, WM_COMMAND, MAKEWPARAM(STRIP_DATA, 100), (LPARAM)block);
  EXPECT_EQ(StripOf(s)->peaks.size(), 3u);
  HWND ev = Make("EVNTSCROLL", "", 2, 10, 50, 203, 30);
  // The event strip takes a pointer to three 32-bit values instead of a memory handle. The second
  // and third become the stored pair, 200 and 100.
  const int32_t bar[3] = {0, 200, 100};
  SendMessage(ev, WM_COMMAND, STRIP_LENGTH, 1000);
  SendMessage(ev, WM_COMMAND, STRIP_DATA, (LPARAM)bar);
  ASSERT_EQ(StripOf(ev)->bars.size(), 1u);
  EXPECT_EQ(StripOf(ev)->bars[0], std::make_pair(200L, 100L));
  SendMessage(ev, WM_COMMAND, STRIP_CLEAR_EVENTS, 0);
  EXPECT_TRUE(StripOf(ev)->bars.empty());
}

TEST_F(Controls, StripUnitsAndScrollNotices) {
  StripState st;
  st.length = 1000;
  struct Row {
    long unit;
    int column;
  };
  // A width of 203 leaves columns 1 to 201 inside the border, 200 steps for 1000 units, so 5 units
  // a column: unit 500 gives 1 + 100 = 101. Units past either end are held at 201 or 1.
  for (const Row& r : {Row{0, 1}, Row{500, 101}, Row{1000, 201}, Row{2000, 201}, Row{-5, 1}}) {
    EXPECT_EQ(StripColumn(st, r.unit, 203), r.column) << r.unit;
    // Only units inside the length survive the way back; 2000 was held at column 201, which reads
    // as 1000.
    if (r.unit >= 0 && r.unit <= 1000) {
      EXPECT_EQ(StripUnit(st, r.column, 203), r.unit);
    }
  }
  // An empty strip must not divide by its length: everything falls on column 1 and unit 0.
  st.length = 0;
  EXPECT_EQ(StripColumn(st, 10, 203), 1);
  EXPECT_EQ(StripUnit(st, 10, 203), 0);

  // The box from 400 to 600 covers columns 81 to 121, which decides what each click below hits.
  HWND s = Make("SGNLSCROLL", "", 1, 10, 10, 203, 30);
  SendMessage(s, WM_COMMAND, STRIP_LENGTH, 1000);
  SendMessage(s, WM_COMMAND, STRIP_FIRST, 400);
  SendMessage(s, WM_COMMAND, STRIP_END, 600);
  Click(s, 20, 10);   // left of the box: a page back
  Click(s, 180, 10);  // right of it: a page on
  // Drag the box by 50 columns: moved to unit 650.
  SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 10));
  // No mouse move is sent, so the release point alone must settle the drag: 50 columns of 5 units
  // add 250 to 400.
  SendMessage(s, WM_LBUTTONUP, 0, MAKELPARAM(150, 10));
  // Drag its left edge to column 61: unit 300.
  SendMessage(s, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(81, 10));
  // Column 81 is still the left edge, because the strip only reports a scroll and the parent here
  // never answers with a new STRIP_FIRST. The step notice at the end carries 400 for the same
  // reason.
  SendMessage(s, WM_LBUTTONUP, 0, MAKELPARAM(61, 10));
  SendMessage(s, WM_KEYDOWN, VK_RIGHT, 0);
  // WM_COMMAND notices share the list, so only the scroll notices are picked out, in order of
  // arrival.
  std::vector<std::pair<WPARAM, LPARAM>> got;
  for (const Notice& n : g_notices)
    if (n.message == WM_USER + 1) got.emplace_back(n.wParam, n.lParam);
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{SCROLL_PAGE_BACK, 400},
                                                           {SCROLL_PAGE_ON, 600},
                                                           {SCROLL_BOX_MOVED, 650},
                                                           {SCROLL_LEFT_EDGE, 300},
                                                           {SCROLL_STEP_ON, 400}};
  EXPECT_EQ(got, expected);
}

TEST_F(Controls, DigitsLampsAndBoxesPutInkWhereTheySay) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
  // compatible with it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 60);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 120, 60};
  FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  // "1": segments b and c lit, a dim.
  const SIZE size = grp_DigitSize(770);
  EXPECT_EQ(size.cx, 11);
  // The return value is the width drawn: two characters of 11 pixels.
  EXPECT_EQ(grp_DrawDigits(dc, 0, 0, 770, "1-"), 22);
  EXPECT_EQ(GetPixel(dc, 8, 4), RGB(0, 255, 0)) << "segment b";
  EXPECT_EQ(GetPixel(dc, 4, 0), RGB(0, 22, 0)) << "segment a, dim";
  EXPECT_EQ(GetPixel(dc, 11 + 4, 7), RGB(0, 255, 0)) << "the minus sign's segment g";
  EXPECT_EQ(grp_DrawDigit(dc, 0, 0, 769, 1), 0) << "no such set";
  // The right and bottom of a RECT are exclusive, so the box's last pixel is 79, 29: light at the
  // top left, dark at the bottom right.
  MakeShadowBox(dc, RECT{40, 0, 80, 30}, true, 802);
  EXPECT_EQ(GetPixel(dc, 40, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 79, 29), RGB(64, 64, 64));
  EXPECT_EQ(GetPixel(dc, 60, 15), RGB(192, 192, 192));
  grp_DrawLamp(dc, RECT{90, 0, 110, 20}, 298);  // lit: brush colour 5 (green)
  EXPECT_EQ(GetPixel(dc, 101, 12), RGB(0, 255, 0));
  grp_DrawLamp(dc, RECT{90, 30, 110, 50}, 299);  // unlit: a quarter of it
  EXPECT_EQ(GetPixel(dc, 101, 42), RGB(0, 63, 0));
  // These checks pin the ends of the id ranges; the chart test loops over brushes 800 to 824 and
  // pens 832 to 846 and relies on them.
  EXPECT_EQ(grp_Brush(799), nullptr);
  EXPECT_NE(grp_Brush(824), nullptr);
  EXPECT_NE(grp_Pen(846), nullptr);
  EXPECT_EQ(grp_Pen(847), nullptr);
  EXPECT_NE(grp_Font(1026), nullptr);
  EXPECT_EQ(DoRealizePalette(nullptr, 1), 0);
  // The bitmap has to leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(Controls, ChartOfTheControlsAndDrawingPieces) {
  // Buttons in their states, the two strips, then the drawing pieces.
  const struct {
    const char* face;
    UINT command;
    LPARAM value;
  } buttons[] = {{"+P", 0, 0},
                 {"+P", BTN_STATE, 2},
                 {"+U", BTN_STATE, MAKELPARAM(2, 0x99)},
                 {"+R", BTN_HILITE_ON, 0x990000},
                 {"-S", BTN_ENABLE, 0},
                 {"+L", BTN_FACE, 62}};
  int x = 10;
  for (const auto& b : buttons) {
    HWND w = Make("PRTTBUTTON", b.face, 151, x, 10, 36, 24);
    // Command 0 marks a button left as created.
    if (b.command) SendMessage(w, WM_COMMAND, b.command, b.value);
    // 36 pixels of button and a gap of 8, which puts the second, the lit Play button, at x = 54.
    x += 44;
  }
  HWND s = Make("SGNLSCROLL", "", 1, 10, 44, 400, 30);
  SendMessage(s, WM_COMMAND, STRIP_RESET, 0);
  SendMessage(s, WM_COMMAND, STRIP_LENGTH, 1000);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 400);
  auto* p = (signed char*)GlobalLock(block);
  // The remainder keeps values at 119 or less, within a signed char.
  for (int i = 0; i < 400; ++i) p[i] = (signed char)((i * 37) % 120);
  GlobalUnlock(block);
  SendMessage(s, WM_COMMAND, MAKEWPARAM(STRIP_DATA, 200), (LPARAM)block);
  SendMessage(s, WM_COMMAND, STRIP_FIRST, 250);
  SendMessage(s, WM_COMMAND, STRIP_END, 500);
  SendMessage(s, WM_COMMAND, STRIP_SEL_START, 300);
  SendMessage(s, WM_COMMAND, STRIP_SEL_END, 450);
  SendMessage(s, WM_COMMAND, STRIP_ADD_MARK, 700);
  HWND ev = Make("EVNTSCROLL", "", 2, 10, 80, 400, 30);
  SendMessage(ev, WM_COMMAND, STRIP_LENGTH, 60000);
  for (int32_t start : {0, 15000, 40000}) {
    const int32_t bar[3] = {0, start, 9000};
    SendMessage(ev, WM_COMMAND, STRIP_DATA, (LPARAM)bar);
  }
  SendMessage(ev, WM_COMMAND, STRIP_FIRST, 10000);
  SendMessage(ev, WM_COMMAND, STRIP_END, 30000);
  // ParentProc fills the whole client area with white when it paints, so pending paints must be
  // done before drawing directly; a later one would wipe the pieces.
  Pump();
  // The drawing pieces straight onto the parent.
  HDC dc = GetDC(parent);
  RECT tiles[3] = {{10, 120, 130, 150}, {140, 120, 260, 150}, {270, 120, 410, 150}};
  for (int i = 0; i < 3; ++i) grp_DrawTile(dc, tiles[i], 531 + (UINT)i);
  // Eight sets in two rows of four: set 775 is fifth from the start, so it lands at x = 110, y =
  // 188.
  for (UINT set = 770; set <= 777; ++set)
    grp_DrawDigits(dc, 10 + (int)(set - 770) % 4 * 100, 160 + (int)(set - 770) / 4 * 28, set, "12:-9");
  // 59 lamps, 30 to a row, each 12 pixels wide on a pitch of 13: id 320 is column 2 of the second
  // row, at 36, 233.
  for (UINT id = 288; id <= 346; ++id)
    grp_DrawLamp(dc,
                 RECT{10 + (int)(id - 288) % 30 * 13, 220 + (int)(id - 288) / 30 * 13, 22 + (int)(id - 288) % 30 * 13,
                      232 + (int)(id - 288) / 30 * 13},
                 id);
  for (UINT id = 800; id <= 824; ++id) {
    RECT r{10 + (int)(id - 800) * 16, 250, 24 + (int)(id - 800) * 16, 262};
    FillRect(dc, &r, grp_Brush(id));
  }
  for (UINT id = 832; id <= 846; ++id) {
    HGDIOBJ oldPen = SelectObject(dc, grp_Pen(id));
    MoveToEx(dc, 10 + (int)(id - 832) * 26, 268, nullptr);
    LineTo(dc, 32 + (int)(id - 832) * 26, 268);
    SelectObject(dc, oldPen);
  }
  MakeShadowBox(dc, RECT{10, 274, 90, 296}, true, 802);
  MakeShadowBox(dc, RECT{100, 274, 180, 296}, false, 820);
  PaintSmoothFrame(dc, RECT{190, 274, 270, 296});
  // The DC's first font is kept and put back before the DC is released.
  HGDIOBJ oldFont = SelectObject(dc, grp_Font(1024));
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 280, 276, "Label", 5);
  SelectObject(dc, grp_Font(1026));
  TextOut(dc, 340, 278, "small", 5);
  SelectObject(dc, oldFont);
  ReleaseDC(parent, dc);
  const QImage image = PfGrabWindow(parent);
  EXPECT_TRUE(image.save(QString::fromStdString(PicturePath("sonmira_controls_chart.png"))));
  // The lit Play button shows its lamp; the strip's visible box has its edge colour.
  EXPECT_EQ(Pixel(image, 54 + 36 - 6, 10 + 6), RGB(0, 255, 0));
  // COLORREF keeps blue in its high byte, so 0xFF0000 is pure blue. The strip's own left, 10, is
  // added to the column of unit 250, where the visible box begins.
  EXPECT_EQ(Pixel(image, 10 + StripColumn(*StripOf(s), 250, 400), 60), (COLORREF)0xFF0000);
}

TEST_F(Controls, EveryFaceCodeHasAPictureOfItsOwn) {
  // The faces of the three bars, each drawn enabled, then disabled.
  const char* const faces[] = {"-A", "-B", "-C", "-D", "-E", "-F", "-G", "-H", "-I", "-M", "-N", "-O", "-Q", "-R", "-S",
                               "-T", "-U", "-W", "-V", "-X", "-P", "+B", "+C", "+D", "+E", "+F", "-L", "-J", "-K"};
  const int count = (int)(sizeof faces / sizeof faces[0]);
  std::vector<HWND> buttons;
  // Ten faces a row make three rows ending at y = 94, clear of the disabled copies that start at
  // 110.
  for (int i = 0; i < count; ++i)
    buttons.push_back(Make("PRTTBUTTON", faces[i], 100 + i, 10 + i % 10 * 40, 10 + i / 10 * 30, 34, 24));
  for (int i = 0; i < count; ++i) {
    HWND off = Make("PRTTBUTTON", faces[i], 200 + i, 10 + i % 10 * 40, 110 + i / 10 * 30, 34, 24);
    SendMessage(off, WM_COMMAND, BTN_ENABLE, 0);
  }
  Pump();
  const QImage image = PfGrabWindow(parent);
  EXPECT_TRUE(image.save(QString::fromStdString(PicturePath("sonmira_button_faces.png"))));
  // The picture of a button: the inner pixels that are not its face colour.
  auto picture = [&](int i, int top, int* inked, bool* black) {
    std::string cells;
    *inked = 0;
    *black = false;
    // Same grid as the buttons above: the 22nd face, i = 21, sits at 50, 70 in the enabled block.
    const int x0 = 10 + i % 10 * 40, y0 = top + i / 10 * 30;
    // Staying 4 pixels inside leaves out the button's border, which would count as ink; 26 by 16
    // pixels give 416 cells.
    for (int y = 4; y < 20; ++y)
      for (int x = 4; x < 30; ++x) {
        const COLORREF c = Pixel(image, x0 + x, y0 + y);
        const bool ink = c != grp_BrushColour(820);
        cells += ink ? '#' : '.';
        *inked += ink ? 1 : 0;
        *black = *black || c == RGB(0, 0, 0);
      }
    // Rows are joined without a separator; as each picture has the same size, equal strings still
    // mean equal pictures.
    return cells;
  };
  std::vector<std::string> seen;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(faces[i]);
    int inked;
    bool black;
    const std::string cells = picture(i, 10, &inked, &black);
    EXPECT_GT(inked, 12) << "a picture, not a letter";
    // Each face is compared with those before it, so every pair is met once.
    for (size_t j = 0; j < seen.size(); ++j) EXPECT_NE(cells, seen[j]) << faces[j];
    seen.push_back(cells);
    // Only the black flag matters for the disabled copy, so the returned cells are dropped.
    picture(i, 110, &inked, &black);
    EXPECT_FALSE(black) << "disabled: grey";
  }
  // The record face (the 22nd) is red at its middle.
  EXPECT_EQ(Pixel(image, 10 + 40 + 17, 10 + 60 + 12), grp_BrushColour(808));
}
