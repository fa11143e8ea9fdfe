// The plug-in's entry points, its inspector-page records and its resources:
// strings and tool tips, the page and form templates, and the pictures of
// the General page's move buttons.
#include <stdio.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "penwork/PenworkIds.h"
#include "penwork/PenworkPages.h"
#include "penwork/PenworkPagesII.h"
#include "penwork/PenworkPagesIII.h"
#include "platform/dialogs.h"

namespace {

// RegisterStringTable and RegisterDialogTable both file under this key. penwork_resources_ii
// repeats the text, so change both if all the tables are to stay under one module.
const char kModule[] = "PlugIns/Penwork";

// Read in two ways: RegisterStringTable gets the whole table, while PenworkString scans it from
// the top, so there the first row would win if an id appeared twice.
const PfStringEntry kStrings[] = {
    {IDD_PCSV_GENERAL, "General Properties"},
    {IDC_GENERAL_X, "Horizontal offset from the default position"},
    {IDC_GENERAL_Y, "Vertical offset from the default position"},
    {IDC_GENERAL_RESET, "Reset to default position"},
    {IDC_GENERAL_LEFT, "Move Left"},
    {IDC_GENERAL_RIGHT, "Move Right"},
    {IDC_GENERAL_UP, "Move Up"},
    {IDC_GENERAL_DOWN, "Move Down"},
    {IDD_PCSV_ACCIDENTAL, "Accidental Properties"},
    {IDC_ACCIDENTAL_ABOVE, "Place accidental above the note"},
    {IDC_ACCIDENTAL_BEFORE, "Place accidental in front of the note"},
    {IDD_PCSV_BARLINE, "Barline Properties"},
    {IDD_PCSV_ACCENT, "Accent Properties"},
    {IDC_ACCENT_ABOVE, "Place accent above the note"},
    {IDC_ACCENT_BELOW, "Place accent below the note"},
    {IDD_PCSV_GLISSANDO, "Glissando Properties"},
};

const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const DWORD kFormStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kFont[] = "Liberation Sans";
// WS_GROUP is absent: the first button of a set adds it and the later ones must not, because
// Windows clears the other automatic radio buttons only within one group.
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
const DWORD kGroupBox = WS_VISIBLE | WS_GROUP | BS_GROUPBOX;
const DWORD kCheck = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX;
const DWORD kOwnerDraw = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The last four numbers of a row are x, y, width and height in dialog units, and row order is the
// Tab order. The owner-drawn captions equal the base names in RegisterPictures, so rename both
// together.
const PfDialogItem kGeneralItems[] = {
    {"Button", "Position", -1, kGroupBox, 0, 7, 7, 176, 78},
    {"Static", "X:", -1, WS_VISIBLE, 0, 16, 24, 12, 10},
    {"Edit", "", IDC_GENERAL_X, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP, 0, 30, 22, 44, 13},
    {"Static", "Y:", -1, WS_VISIBLE, 0, 16, 44, 12, 10},
    {"Edit", "", IDC_GENERAL_Y, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 30, 42, 44, 13},
    {"Button", "NUDGENONE", IDC_GENERAL_RESET, kOwnerDraw, 0, 130, 38, 14, 14},
    {"Button", "NUDGELEFT", IDC_GENERAL_LEFT, kOwnerDraw, 0, 100, 20, 14, 14},
    {"Button", "NUDGERIGHT", IDC_GENERAL_RIGHT, kOwnerDraw, 0, 100, 36, 14, 14},
    {"Button", "NUDGEUP", IDC_GENERAL_UP, kOwnerDraw, 0, 100, 52, 14, 14},
    {"Button", "NUDGEDOWN", IDC_GENERAL_DOWN, kOwnerDraw, 0, 100, 68, 14, 14},
    {"Static", "Color:", -1, WS_VISIBLE, 0, 16, 96, 30, 10},
    {"Button", "", IDC_GENERAL_COLOR, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 48, 93, 40, 14},
    {"Button", "Hidden", IDC_GENERAL_HIDDEN, kCheck, 0, 16, 116, 80, 10},
};

const PfDialogItem kAccidentalItems[] = {
    {"Button", "Place Accidental", -1, kGroupBox, 0, 7, 7, 176, 44},
    {"Button", "Above note", IDC_ACCIDENTAL_ABOVE, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Before note", IDC_ACCIDENTAL_BEFORE, kRadio, 0, 16, 34, 150, 10},
    {"Button", "Options", -1, kGroupBox, 0, 7, 58, 176, 30},
    {"Button", "Parentheses around accidental", IDC_ACCIDENTAL_PAREN, kCheck, 0, 16, 71, 160, 10},
};

// The radio pair is the last visible set, so an invisible static of zero size follows with
// WS_GROUP to mark where the group ends. In kAccidentalItems the Options box does that job.
const PfDialogItem kDotItems[] = {
    {"Button", "Place Dot", -1, kGroupBox, 0, 7, 7, 176, 44},
    {"Button", "Above line", IDC_DOT_ABOVE, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Below line", IDC_DOT_BELOW, kRadio, 0, 16, 34, 150, 10},
    {"Static", "", -1, WS_GROUP, 0, 0, 0, 0, 0},
};

const PfDialogItem kGlissandoItems[] = {
    {"Button", "Style", -1, kGroupBox, 0, 7, 7, 176, 44},
    {"Button", "Wave", IDC_GLISSANDO_WAVE, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Line", IDC_GLISSANDO_LINE, kRadio, 0, 16, 34, 150, 10},
    {"Static", "", -1, WS_GROUP, 0, 0, 0, 0, 0},
};

const PfDialogItem kBeamItems[] = {
    {"Button", "Beam Location", -1, kGroupBox, 0, 7, 7, 176, 58},
    {"Button", "Above notes", IDC_BEAM_ABOVE, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Below notes", IDC_BEAM_BELOW, kRadio, 0, 16, 34, 150, 10},
    {"Button", "Midway (cross staff only)", IDC_BEAM_MIDWAY, kRadio, 0, 16, 48, 150, 10},
    {"Button", "Beam Direction", -1, kGroupBox, 0, 7, 72, 176, 58},
    {"Button", "Horizontal", IDC_BEAM_HORIZONTAL, kRadio | WS_GROUP, 0, 16, 85, 150, 10},
    {"Button", "Ascending", IDC_BEAM_ASCENDING, kRadio, 0, 16, 99, 150, 10},
    {"Button", "Descending", IDC_BEAM_DESCENDING, kRadio, 0, 16, 113, 150, 10},
    {"Static", "", -1, WS_GROUP, 0, 0, 0, 0, 0},
};

const PfDialogItem kBarlineItems[] = {
    {"Button", "Barline Style", -1, kGroupBox, 0, 7, 7, 176, 48},
    {"Button", "01", IDC_BARLINE_FIRST, kOwnerDraw | WS_GROUP, 0, 16, 20, 28, 28},
    {"Button", "02", IDC_BARLINE_FIRST + 1, kOwnerDraw, 0, 56, 20, 28, 28},
    {"Button", "03", IDC_BARLINE_FIRST + 2, kOwnerDraw, 0, 96, 20, 28, 28},
    {"Button", "04", IDC_BARLINE_LAST, kOwnerDraw, 0, 136, 20, 28, 28},
    {"Static", "", -1, WS_GROUP, 0, 0, 0, 0, 0},
};

const PfDialogItem kBracItems[] = {
    {"Button", "Style", -1, kGroupBox, 0, 7, 7, 176, 58},
    {"Button", "Bracket", IDC_BRAC_BRACKET, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Thick Line", IDC_BRAC_THICK, kRadio, 0, 16, 34, 150, 10},
    {"Button", "Brace", IDC_BRAC_BRACE, kRadio, 0, 16, 48, 150, 10},
    {"Button", "Staff Connection", -1, kGroupBox, 0, 7, 72, 176, 30},
    {"Button", "Break Barline", IDC_BRAC_BREAK, kCheck, 0, 16, 85, 150, 10},
};

// Nothing but a frame of 190 by 144 units, the size that the FORM macro gives the three accent
// forms. Change both together to keep them matching.
const PfDialogItem kAccentItems[] = {
    {"Static", "", IDC_ACCENT_FRAME, WS_VISIBLE | SS_BLACKFRAME, 0, 0, 0, 190, 144},
};

// A form: the "Symbol" group with `count` music buttons from `first`, then
// the shared "Place Accent" group.
template <int N>
struct AccentForm {
  // N symbol buttons plus four fixed rows: the Symbol box at index 0, and the Place Accent group
  // at N + 1 to N + 3.
  PfDialogItem items[N + 4];
  // Runs as a dynamic initialiser while the library loads. The form objects come before
  // s_registration in this file, so their rows are filled by the time kTemplates is registered;
  // keep that order.
  AccentForm(UINT first) {
    // Static because the rows still point to these captions after the constructor returns. Four
    // bytes hold A1 to A99 with the terminator; a hundredth button would be cut to A10.
    static char captions[N][4];
    // (N + 7) / 8 rounds up to whole rows of eight: 16 symbols give 2 rows and a height of 60, 5
    // symbols give 1 row and 38.
    items[0] = {"Button", "Symbol", -1, kGroupBox, 0, 7, 7, 176, 16 + ((N + 7) / 8) * 22};
    for (int i = 0; i < N; ++i) {
      snprintf(captions[i], sizeof captions[i], "A%d", i + 1);
      // For i = 10 the column is 2 and the row 1, so x = 14 + 42 = 56 and y = 19 + 22 = 41. The
      // ids run on from first without gaps, so N of them must be reserved.
      items[1 + i] = {"Button",
                      captions[i],
                      (int)first + i,
                      (DWORD)(kOwnerDraw | (i == 0 ? (DWORD)WS_GROUP : 0u)),
                      0,
                      (short)(14 + (i % 8) * 21),
                      (short)(19 + (i / 8) * 22),
                      20,
                      20};
    }
    // Leaves 7 units between the boxes: with two rows the Symbol box ends at 67 and y is 74. The
    // second box then ends at 118; a fourth row of symbols would push it past the form's 144.
    const short y = (short)(30 + ((N + 7) / 8) * 22);
    items[N + 1] = {"Button", "Place Accent", -1, kGroupBox, 0, 7, y, 176, 44};
    items[N + 2] = {"Button", "Above note", IDC_ACCENT_ABOVE, kRadio | WS_GROUP, 0, 16, (short)(y + 13), 150, 10};
    items[N + 3] = {"Button", "Below note", IDC_ACCENT_BELOW, kRadio, 0, 16, (short)(y + 27), 150, 10};
  }
};
const AccentForm<16> kSymbolForm(IDC_ACCENT_SYMBOL_FIRST);
const AccentForm<5> kStringForm(IDC_ACCENT_STRING_FIRST);
const AccentForm<2> kWindForm(IDC_ACCENT_WIND_FIRST);

// std::size needs the array itself, not a pointer, and keeps the item count in step with the
// table. The closing nullptr and 0 stand for no initial list lines.
#define PAGE(id, caption, items) \
  { id, kPageStyle, 0, 0, 0, 190, 145, caption, kFont, 8, items, std::size(items), nullptr, 0 }
#define FORM(id, form) \
  { id, kFormStyle, 0, 0, 0, 190, 144, "", kFont, 8, form.items, std::size(form.items), nullptr, 0 }
const PfDialogTemplate kTemplates[] = {
    PAGE(IDD_PCSV_GENERAL, "&General", kGeneralItems),
    PAGE(IDD_PCSV_ACCIDENTAL, "&Appearance", kAccidentalItems),
    PAGE(IDD_PCSV_DOT, "&Appearance", kDotItems),
    PAGE(IDD_PCSV_GLISSANDO, "&Appearance", kGlissandoItems),
    PAGE(IDD_PCSV_BEAM, "&Appearance", kBeamItems),
    PAGE(IDD_PCSV_BARLINE, "&Appearance", kBarlineItems),
    PAGE(IDD_PCSV_BRAC, "&Appearance", kBracItems),
    PAGE(IDD_PCSV_ACCENT, "&Appearance", kAccentItems),
    FORM(IDD_PCSV_ACCENT_SYMBOL, kSymbolForm),
    FORM(IDD_PCSV_ACCENT_STRING, kStringForm),
    FORM(IDD_PCSV_ACCENT_WIND, kWindForm),
};
#undef PAGE
#undef FORM

// Palette of the move buttons: 0 transparent blue (COLORREF 0xFF0000),
// 1 black, 2 face grey, 3 white, 4 dark grey, 5 disabled grey.
const RGBQUAD kTable[6] = {{255, 0, 0, 0},     {0, 0, 0, 0},       {192, 192, 192, 0},
                           {255, 255, 255, 0}, {128, 128, 128, 0}, {160, 160, 160, 0}};

// A 16 x 16 button face: raised (state 0), pressed (1, the glyph shifted by
// a pixel) or disabled (2, a grey glyph), with an arrow for the four moves
// and a ring with a centre dot for the reset.
int NudgePixel(int kind, int state, int x, int y) {
  const bool pressed = state == 1;
  // The top and left edges are tested first and so own the shared corners: on a raised button (15,
  // 0) and (0, 15) are white, while (15, 15) is dark grey.
  if (x == 0 || y == 0) return pressed ? 4 : 3;
  if (x == 15 || y == 15) return pressed ? 3 : 4;
  const int s = pressed ? 1 : 0;
  // Subtracting the shift moves the glyph down and right: pixel (8, 8) of a pressed button shows
  // what (7, 7) shows on a raised one.
  const int gx = x - s, gy = y - s;  // glyph coordinates
  const int ink = state == 2 ? 5 : 1;
  const int cx = gx - 7, cy = gy - 7;  // centre 7.5, 7.5 rounded down
  bool on = false;
  switch (kind) {
    case 0: {  // reset: a ring of radius 4 and a dot
      // Doubling keeps the centre 7.5 in whole numbers, so r2 is four times the squared distance.
      // The limits 44 to 72 mean radii of about 3.3 to 4.2; (4, 7) gives 49 + 1 = 50 and is on.
      // The dot is the 2 by 2 block at 7 and 8, where r2 is 2.
      const int r2 = (2 * gx - 15) * (2 * gx - 15) + (2 * gy - 15) * (2 * gy - 15);
      on = (r2 >= 44 && r2 <= 72) || r2 <= 6;
      break;
    }
    // The arrow widens by one pixel each way per column: at cx = -3 only cy = 0 is set, at cx = 2
    // cy runs from -5 to 5. The other arrows mirror this triangle or exchange its axes.
    case 1: on = cx >= -3 && cx <= 2 && (cy < 0 ? -cy : cy) <= cx + 3; break;  // left: tip at the left
    case 2: on = cx >= -2 && cx <= 3 && (cy < 0 ? -cy : cy) <= 3 - cx; break;  // right
    case 3: on = cy >= -3 && cy <= 2 && (cx < 0 ? -cx : cx) <= cy + 3; break;  // up: tip at the top
    case 4: on = cy >= -2 && cy <= 3 && (cx < 0 ? -cx : cx) <= 3 - cy; break;  // down
  }
  // Pixels outside the glyph, and a kind without a case, get the face grey. No path returns index
  // 0, so these faces have no transparent pixels.
  return on ? ink : 2;
}

void RegisterPictures() {
  // The position in this list is the kind that NudgePixel switches on, so the order must match its
  // cases 0 to 4.
  const char* names[] = {"NUDGENONE", "NUDGELEFT", "NUDGERIGHT", "NUDGEUP", "NUDGEDOWN"};
  const int w = 16, h = 16;
  for (int kind = 0; kind < 5; ++kind)
    for (int state = 0; state < 3; ++state) {
      const std::string name = std::string(names[kind]) + char('0' + state);
      // A picture already registered under this name is kept.
      if (MCBitmapResources::Find(name.c_str())) continue;
      const long row = MCBitmap::CalcScanWidth(w);
      std::vector<BYTE> d(40 + sizeof kTable + (size_t)(row * h));
      // The positive height means rows stored from the bottom up. The colour count of 6 is needed,
      // since 0 would mean a full table of 256 entries and the pixels would be looked for too far
      // on.
      BITMAPINFOHEADER hd{40, w, h, 1, 8, BI_RGB, 0, 0, 0, (DWORD)std::size(kTable), 0};
      memcpy(d.data(), &hd, 40);
      memcpy(d.data() + 40, kTable, sizeof kTable);
      BYTE* px = d.data() + 40 + sizeof kTable;
      // Turns the top-down y of NudgePixel into bottom-up storage: y = 0 goes to the last row, 15
      // * row bytes into the pixels.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[(h - 1 - y) * row + x] = (BYTE)NudgePixel(kind, state, x, y);
      MCBitmapResources::Register(name.c_str(), d.data(), d.size());
    }
}

// The records, in registration order: the element pages of this library in
// their places among all the notation pages, then the General page for each
// kind it serves (not measures).
// clang-format off
CPluginInspector s_records[] = {
    CPluginInspector(0, RUNTIME_CLASS(PCsvAccent), 5),
    CPluginInspector(1, RUNTIME_CLASS(PCsvAccidental), 5),
    CPluginInspector(5, RUNTIME_CLASS(PCsvBarline), 5),
    CPluginInspector(7, RUNTIME_CLASS(PCsvBeam), 5),
    CPluginInspector(8, RUNTIME_CLASS(PCsvBrac), 5),
    CPluginInspector(13, RUNTIME_CLASS(PCsvChordSymbol), 5),
    CPluginInspector(14, RUNTIME_CLASS(PCsvClef), 5),
    CPluginInspector(20, RUNTIME_CLASS(PCsvDot), 5),
    CPluginInspector(21, RUNTIME_CLASS(PCsvDynamic), 5),
    CPluginInspector(24, RUNTIME_CLASS(PCsvFlow), 5),
    CPluginInspector(26, RUNTIME_CLASS(PCsvGlissando), 5),
    CPluginInspector(27, RUNTIME_CLASS(PCsvGraceNote), 5),
    CPluginInspector(29, RUNTIME_CLASS(PCsvKey), 5),
    CPluginInspector(30, RUNTIME_CLASS(PCsvLyric), 5),
    CPluginInspector(31, RUNTIME_CLASS(PCsvLyricBlockPage), 10),
    CPluginInspector(32, RUNTIME_CLASS(PCsvSpacing), 5),
    CPluginInspector(32, RUNTIME_CLASS(PCsvSystemPage), 10),
    CPluginInspector(33, RUNTIME_CLASS(PCsvMeter), 5),
    CPluginInspector(37, RUNTIME_CLASS(PCsvNote), 5),
    CPluginInspector(54, RUNTIME_CLASS(PCsvSlur), 5),
    CPluginInspector(57, RUNTIME_CLASS(PCsvTempo), 5),
    CPluginInspector(59, RUNTIME_CLASS(PCsvText), 5),
    CPluginInspector(60, RUNTIME_CLASS(PCsvTie), 5),
    CPluginInspector(66, RUNTIME_CLASS(PCsvTuple), 5),
    CPluginInspector(0, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(1, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(2, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(5, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(7, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(8, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(13, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(14, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(20, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(21, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(24, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(26, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(27, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(29, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(30, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(31, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(33, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(36, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(37, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(40, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(43, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(50, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(51, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(54, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(57, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(59, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(60, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(62, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(64, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(65, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(66, RUNTIME_CLASS(PCsvGeneral), 100),
    CPluginInspector(67, RUNTIME_CLASS(PCsvGeneral), 100),
};
// clang-format on

// Load time: the strings, templates and pictures join the program's.
struct Registration {
  // As the last object of the namespace it is constructed after those above it, the accent forms
  // and s_records included.
  Registration() { PenworkRegisterResources(); }
} s_registration;

}  // namespace

void PenworkRegisterResources() {
  // Initialised from a constant, so the flag is valid even while other objects are still being
  // constructed. The load-time call does the work, and the later one from InitPlugins returns at
  // once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
  RegisterPictures();
  PenworkRegisterResourcesII();
  PenworkRegisterResourcesIII();
}

// Searches this file's table only. An id found just in penwork_resources_ii gives nullptr, as an
// unknown one does, so callers have to test the result.
const char* PenworkString(unsigned id) {
  for (const PfStringEntry& entry : kStrings)
    if (entry.id == id) return entry.text;
  return nullptr;
}

extern "C" int GetPluginVersion() { return 1; }

// The first call adds the inspector records; later calls add none but still return their number,
// 56.
extern "C" int InitPlugins() {
  PenworkRegisterResources();
  // Registering a record twice would show its page twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    // The reference matters: AddPlugin gets the address of the static record itself, whereas a
    // copy would be gone after its pass of the loop.
    for (CPluginInspector& record : s_records) CPluginInspector::AddPlugin(&record);
  }
  return (int)std::size(s_records);
}
