// The score bar's resources: its strings, the template 13350 (410 x 19
// dialog units), the layout menu 13383 and the buttons' pictures, drawn here
// as 20 x 20 pictures of eight colours. A button's caption names its
// pictures, a state digit appended ("ZOOMIN0" up, "ZOOMIN1" pressed,
// "ZOOMIN2" disabled).
#include <string.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "grafton/CScoreBar.h"
#include "interface/controls/MCBitmap.h"
#include "platform/cstring.h"
#include "platform/dialogs.h"
#include "platform/ui.h"

namespace {

const char kBarModule[] = "grafton-scorebar";

// clang-format off
const PfStringEntry kBarStrings[] = {
  {IDD_SCORE_BAR, "Score"},
  {IDC_SCOREBAR_PAGEVIEW, "Change to page view\nPage View"},
  {IDC_SCOREBAR_TRACKVIEW, "Change to horizontal track view\nTrack View"},
  {IDC_SCOREBAR_ZOOM, "Set zoom factor for view\nZoom Factor"},
  {IDC_SCOREBAR_TRACKS, "Choose tracks in current view\n Choose Tracks"},
  {IDC_SCOREBAR_LAYOUT, "Choose layout in current view\nChoose Layout"},
  {IDC_SCOREBAR_LAYOUT_MENU, "Add, Edit or Delete Layouts\nLayout Operations"},
  {IDC_SCOREBAR_VOICE, "Choose voice for editing music\nChoose Voice"},
  {IDC_SCOREBAR_GUIDES, "Show/Hide Guides\nToggle Guides"},
  {IDS_SCOREBAR_TRACK, "Track"},
  {IDS_SCOREBAR_ALL_TRACKS, "All Tracks"},
  {IDS_SCOREBAR_LAYOUT, "Layout"},
  {IDS_SCOREBAR_FULL_SCORE, "Full Score"},
};

// MF_END closes a level of the menu: the first line is the sole root entry and its three items
// follow it. InitBar attaches this root popup as submenu 0.
const PfMenuEntry kLayoutMenu[] = {
  {MF_POPUP | MF_END, 0, "Layout"},
  {MF_STRING, ID_SCOREBAR_LAYOUT_CREATE, "&Create New Layout..."},
  {MF_STRING, ID_SCOREBAR_LAYOUT_EDIT, "&Edit Layout..."},
  {MF_STRING | MF_END, ID_SCOREBAR_LAYOUT_REMOVE, "Remove Layout"},
};

#define BAR_PICTURE(text, id, x) \
  {"Button", text, (int)(id), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, x, 2, 15, 15}
#define BAR_LABEL(text, id, x, cx) {"Static", text, (int)(id), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, x, 6, cx, 8}
// No CBS_SORT here: GetZoom and GetVoice take the row number as the meaning, so rows must stay in
// the order in which they are added.
const DWORD kDropList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// The track and layout combos share one place, 174, 4, 108 x 150, and the layout one starts
// hidden; SetViewMode shows one of the two. The order of the items is also the Tab order. A
// combo's height of 150 includes its dropped list.
const PfDialogItem kBarItems[] = {
  BAR_PICTURE("PAGEVIEW", IDC_SCOREBAR_PAGEVIEW, 4),
  BAR_PICTURE("SCROLLVIEW", IDC_SCOREBAR_TRACKVIEW, 20),
  BAR_LABEL("Zoom", -1, 41, 20),
  BAR_PICTURE("ZOOMOUT", ID_SCOREBAR_ZOOM_OUT, 62),
  BAR_PICTURE("ZOOMIN", ID_SCOREBAR_ZOOM_IN, 78),
  {"ComboBox", nullptr, (int)IDC_SCOREBAR_ZOOM, kDropList, 0, 96, 4, 46, 150},
  BAR_LABEL("Tracks", IDC_SCOREBAR_LABEL, 148, 25),
  {"ComboBox", nullptr, (int)IDC_SCOREBAR_TRACKS,
   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 174, 4, 108, 150},
  {"ComboBox", nullptr, (int)IDC_SCOREBAR_LAYOUT, WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
   0, 174, 4, 108, 150},
  {"Button", "", (int)IDC_SCOREBAR_LAYOUT_MENU, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
   0, 284, 3, 14, 13},
  BAR_LABEL("Voice", IDC_SCOREBAR_VOICE_LABEL, 305, 21),
  {"ComboBox", nullptr, (int)IDC_SCOREBAR_VOICE, kDropList, 0, 327, 4, 60, 150},
  BAR_PICTURE("XRAY", IDC_SCOREBAR_GUIDES, 391),
};
#undef BAR_PICTURE
#undef BAR_LABEL

// Row order is a contract with CScoreBar: the 13 zoom rows pair with s_zoomFactors, so "125%" at
// row 6 is 1.25, and the 10 voice rows are decoded by GetVoice. A row added here needs its partner
// there.
const PfDialogInit kBarInit[] = {
  {IDC_SCOREBAR_ZOOM, "50%"}, {IDC_SCOREBAR_ZOOM, "60%"}, {IDC_SCOREBAR_ZOOM, "75%"},
  {IDC_SCOREBAR_ZOOM, "90%"}, {IDC_SCOREBAR_ZOOM, "100%"}, {IDC_SCOREBAR_ZOOM, "110%"},
  {IDC_SCOREBAR_ZOOM, "125%"}, {IDC_SCOREBAR_ZOOM, "140%"}, {IDC_SCOREBAR_ZOOM, "160%"},
  {IDC_SCOREBAR_ZOOM, "200%"}, {IDC_SCOREBAR_ZOOM, "300%"}, {IDC_SCOREBAR_ZOOM, "500%"},
  {IDC_SCOREBAR_ZOOM, "Fit Page"},
  {IDC_SCOREBAR_VOICE, "All"}, {IDC_SCOREBAR_VOICE, "1"}, {IDC_SCOREBAR_VOICE, "2"},
  {IDC_SCOREBAR_VOICE, "3"}, {IDC_SCOREBAR_VOICE, "4"}, {IDC_SCOREBAR_VOICE, "5  -  1 L.H."},
  {IDC_SCOREBAR_VOICE, "6  -  2 L.H."}, {IDC_SCOREBAR_VOICE, "7  -  3 L.H."},
  {IDC_SCOREBAR_VOICE, "8  -  4 L.H."}, {IDC_SCOREBAR_VOICE, "Hidden"},
};

const PfDialogTemplate kBarTemplates[] = {
  {IDD_SCORE_BAR, WS_CHILD | DS_SETFONT, 0, 0, 0, 410, 19, nullptr, "Liberation Sans", 8, kBarItems,
   std::size(kBarItems), kBarInit, std::size(kBarInit)},
};
// clang-format on

// Colour indices of the pictures.
enum { kBlack, kMagenta, kBlue, kWhite, kGrey, kLight, kNavy, kGreen };
// RGBQUAD stores blue, green, red, so {255, 0, 0} is blue and {128, 0, 0} navy. The order must
// follow the enum above, because pixels hold its values as indices.
const RGBQUAD kBarColours[8] = {{0, 0, 0, 0},       {255, 0, 255, 0},   {255, 0, 0, 0}, {255, 255, 255, 0},
                                {128, 128, 128, 0}, {192, 192, 192, 0}, {128, 0, 0, 0}, {0, 128, 0, 0}};
const int kBarPictureSide = 20;

// f(x, y) gives the colour index of a pixel, y counted from the top.
template <class F>
void RegisterBarPicture(const std::string& name, F f) {
  if (MCBitmapResources::Find(name.c_str())) return;
  const long row = MCBitmap::CalcScanWidth(kBarPictureSide);
  // Header of 40 bytes, palette of 8 x 4 = 32, then the pixels: with rows of 20 bytes that is 40 +
  // 32 + 400 = 472.
  std::vector<BYTE> d(40 + sizeof kBarColours + (size_t)(row * kBarPictureSide));
  // The colour count of 8 must be stated: with 0 an 8-bit bitmap is read as having 256 palette
  // entries, and the pixels would be sought too far on.
  BITMAPINFOHEADER hd{40, kBarPictureSide, kBarPictureSide, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kBarColours), 0};
  memcpy(d.data(), &hd, 40);
  memcpy(d.data() + 40, kBarColours, sizeof kBarColours);
  BYTE* px = d.data() + 40 + sizeof kBarColours;
  // A positive height means the rows are stored bottom up, so y = 0 goes to row 19 and y = 19 to
  // row 0.
  for (int y = 0; y < kBarPictureSide; ++y)
    for (int x = 0; x < kBarPictureSide; ++x) px[(kBarPictureSide - 1 - y) * row + x] = (BYTE)f(x, y);
  MCBitmapResources::Register(name.c_str(), d.data(), d.size());
}

// A page with staff lines; pressed, the page moves a pixel and its lines
// turn navy.
int PagePixel(int x, int y, int state) {
  // Subtracting the state looks up the pixel one step to the left and above, which shifts the
  // drawing right and down when state is 1.
  x -= state;
  y -= state;
  if (x < 4 || x > 15 || y < 2 || y > 17) return kMagenta;
  if (x == 4 || x == 15 || y == 2 || y == 17) return kBlack;
  if (x >= 6 && x <= 13 && (y == 5 || y == 7 || y == 9 || y == 12 || y == 14)) return state ? kNavy : kGrey;
  return kWhite;
}

// Five staff lines running off to the right, with an arrow head.
int TrackPixel(int x, int y, int state) {
  x -= state;
  y -= state;
  const int ink = state ? kNavy : kBlack;
  // The head is 9 pixels high at x = 13 (y 6 to 14) and closes to a point at x = 17, y = 10.
  if (x >= 13 && x <= 17 && std::abs(y - 10) <= 17 - x) return ink;
  // Lines fall on y = 5, 7, 11, 13 and 15; the test against 2 leaves out y = 9.
  if (x >= 1 && x <= 13 && y >= 5 && y <= 15 && (y - 5) % 2 == 0 && (y - 5) / 2 != 2) return ink;
  return kMagenta;
}

// Guides: a dashed frame with a dashed cross; off grey, on green, disabled
// light grey.
int GuidesPixel(int x, int y, int state) {
  const int ink = state == 1 ? kGreen : state == 2 ? kLight : kGrey;
  const bool frame = (x == 3 || x == 16) && y >= 3 && y <= 16;
  const bool side = (y == 3 || y == 16) && x >= 3 && x <= 16;
  const bool cross = (x == 9 && y > 3 && y < 16) || (y == 9 && x > 3 && x < 16);
  // Leaving out the pixels whose x + y divides by 3 makes dashes two pixels long: (3, 3) is a gap,
  // (4, 3) and (5, 3) are drawn.
  if ((frame || side || cross) && (x + y) % 3 != 0) return ink;
  return kBlue;
}

// A magnifier with a plus or a minus; pressed it moves a pixel, disabled
// it is grey.
int ZoomPixel(int x, int y, int state, bool plus) {
  // Just the pressed state shifts; subtracting the state itself would move the disabled picture by
  // two pixels.
  if (state == 1) {
    --x;
    --y;
  }
  const int ink = state == 2 ? kGrey : kBlack;
  const int dx = x - 8, dy = y - 8, r2 = dx * dx + dy * dy;
  // The ring takes squared distances 20 to 36 from (8, 8): (8, 3) gives 25 and is ink, (8, 4)
  // gives 16 and belongs to the glass.
  if (r2 <= 36 && r2 >= 20) return ink;
  if (x >= 12 && y >= 12 && x <= 18 && y <= 18 && std::abs(x - y) <= 1) return ink;
  if (r2 < 20) {
    if (y == 8 && x >= 6 && x <= 10) return ink;
    if (plus && x == 8 && y >= 6 && y <= 10) return ink;
    return kWhite;
  }
  return kBlue;
}

void RegisterBarPictures() {
  for (int state = 0; state < 2; ++state) {
    RegisterBarPicture("PAGEVIEW" + std::to_string(state), [=](int x, int y) { return PagePixel(x, y, state); });
    RegisterBarPicture("SCROLLVIEW" + std::to_string(state), [=](int x, int y) { return TrackPixel(x, y, state); });
  }
  for (int state = 0; state < 3; ++state) {
    RegisterBarPicture("XRAY" + std::to_string(state), [=](int x, int y) { return GuidesPixel(x, y, state); });
    RegisterBarPicture("ZOOMIN" + std::to_string(state), [=](int x, int y) { return ZoomPixel(x, y, state, true); });
    RegisterBarPicture("ZOOMOUT" + std::to_string(state), [=](int x, int y) { return ZoomPixel(x, y, state, false); });
  }
}

}  // namespace

void CScoreBar::RegisterResources() {
  static bool done = false;
  if (done) return;
  // Create calls this for each bar, but the tables are shared by the process, so they are
  // registered once.
  done = true;
  RegisterStringTable(kBarModule, kBarStrings, std::size(kBarStrings));
  RegisterMenuTable(kBarModule, IDR_SCOREBAR_LAYOUT_MENU, kLayoutMenu, std::size(kLayoutMenu));
  RegisterDialogTable(kBarModule, kBarTemplates, std::size(kBarTemplates));
  RegisterBarPictures();
}
