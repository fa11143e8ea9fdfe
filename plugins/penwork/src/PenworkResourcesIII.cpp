// The strings, page and form templates and button pictures of the layout,
// meter, lyric, tempo, text, slur, tie and tuplet pages. The pictures of the
// style, alignment and vertical-alignment buttons are drawn with the
// graphics calls into device-independent bitmaps at load time.
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"

// A named namespace: the plug-in's sources share unity batches.
namespace penwork_resources_iii {

const char kModule[] = "PlugIns/Penwork";

// Ids of pages and of controls share this one table. PenworkStringIII scans it from the top, so if
// two rows had the same id the upper one would win. The beat rows count up from
// IDC_TEMPO_BEAT_FIRST, so their order must follow the beat buttons of kTempoConstantItems. The
// last row holds two texts split by a newline and is returned whole.
const PfStringEntry kStrings[] = {
    {IDD_PCSV_SLUR, "Slur Properties"},
    {IDC_SLUR_SOLID, "Draw slur as a solid line"},
    {IDC_SLUR_DASHED, "Draw slur as a dashed line"},
    {IDC_SLUR_ABOVE, "Place slur above the notes"},
    {IDC_SLUR_BELOW, "Place slur below the notes"},
    {IDD_PCSV_TIE, "Tie Properties"},
    {IDC_TIE_ABOVE, "Place tie above the notes"},
    {IDC_TIE_BELOW, "Place tie below the notes"},
    {IDC_TIE_SOLID, "Draw tie as a solid line"},
    {IDC_TIE_DASHED, "Draw tie as a dashed line"},
    {IDD_PCSV_METER, "Meter Properties"},
    {IDC_METER_NUMERATOR, "Numerator (beats per measure) for meter"},
    {IDC_METER_DENOMINATOR, "Denominator (beat note) for meter"},
    {IDD_PCSV_TEXT, "Text Properties"},
    {IDC_TEXT_EDIT, "Enter text for the event"},
    {IDC_TEXT_KIND, "Type of text event"},
    {IDC_TEXT_BOLD, "Make text bold"},
    {IDC_TEXT_ITALIC, "Make text italic"},
    {IDC_TEXT_UNDERLINE, "Make text underlined"},
    {IDC_TEXT_BOX, "Draw frame around text"},
    {IDC_TEXT_SIZE, "Enter font size for text"},
    {IDD_PCSV_TUPLE, "Tuple Properties"},
    {IDC_TUPLE_RATIO, "Set whether the tuplet ratio is drawn (e.g. 3:2)"},
    {IDC_TUPLE_BRACKET, "Set whether the tuplet is drawn with a bracket"},
    {IDC_TUPLE_ABOVE, "Display tuplet above the notes"},
    {IDC_TUPLE_BELOW, "Display tuplet below the notes"},
    {IDD_PCSV_TEMPO, "Tempo Properties"},
    {IDC_TEMPO_ABOVE, "Place tempo marking above the staff"},
    {IDC_TEMPO_BELOW, "Place tempo marking below the staff"},
    {IDC_TEMPO_TEXT, "Enter text to be associated with this tempo"},
    {IDS_TEMPO_NO_BEAT, "No beat symbol is displayed"},
    {IDC_TEMPO_BEAT_FIRST, "Whole Note beat"},
    {IDC_TEMPO_BEAT_FIRST + 1, "Half Note beat"},
    {IDC_TEMPO_BEAT_FIRST + 2, "Quarter Note beat"},
    {IDC_TEMPO_BEAT_FIRST + 3, "8th Note beat"},
    {IDC_TEMPO_BEAT_LAST, "16th Note beat"},
    {IDC_TEMPO_DOT, "Select to add dot to beat note"},
    {IDC_SYSTEM_ALIGN, "Change alignment of systems on page\nClick to change vertical alignment of systems"},
};

// DS_CONTROL lets the Tab key move into and out of the page when it sits inside another dialog.
// DS_SETFONT says that the template carries a font size and face.
const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kFont[] = "Liberation Sans";
// WS_GROUP is left out on purpose: the first radio button of a set adds it, and automatic radio
// buttons clear one another up to the next control that has WS_GROUP.
const DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
const DWORD kGroupBox = WS_VISIBLE | WS_GROUP | BS_GROUPBOX;
// WS_GROUP makes a check box start a group of its own, which also closes a radio set placed just
// before it, as on the slur page.
const DWORD kCheck3 = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX;
// Windows paints nothing for such a button. The item texts BOLD, ITALIC, UNDERLINE, BOX, VALIGN
// and the three ALIGN names equal the stems that RegisterPictures registers with a state digit
// added, so a text and its stem must change together.
const DWORD kOwnerDraw = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
const DWORD kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_GROUP;
// ES_WANTRETURN makes Enter start a new line in the text instead of pressing the dialog's default
// button.
const DWORD kMultiLine = kEdit | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
// For a drop-down list the item height includes the opened list, which is why the combo boxes are
// 60 high although the closed field is one line.
const DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST;
const DWORD kLabel = WS_VISIBLE;
const DWORD kLine = WS_VISIBLE | SS_BLACKRECT;
// An invisible item of no size whose only work is its WS_GROUP: it ends the last button set of a
// page, so that the set does not run on past it.
const PfDialogItem kEndGroup = {"Static", "", -1, WS_GROUP, 0, 0, 0, 0, 0};

// The frames start at 7 and are 176 wide, which leaves 7 on both sides of the 190 wide page. The
// other pages use the same margins.
const PfDialogItem kSystemItems[] = {
    {"Button", "System Setup", -1, kGroupBox, 0, 7, 7, 176, 34},
    {"Static", "Measures per System", -1, kLabel, 0, 16, 22, 90, 10},
    {"Edit", "", IDC_SYSTEM_MEASURES, kEdit, 0, 110, 20, 40, 13},
    {"Button", "Page Setup", -1, kGroupBox, 0, 7, 48, 176, 62},
    {"Static", "Systems per Page", -1, kLabel, 0, 16, 63, 90, 10},
    {"Edit", "", IDC_SYSTEM_SYSTEMS, kEdit, 0, 110, 61, 40, 13},
    {"Static", "Vertical alignment", -1, kLabel, 0, 16, 86, 90, 10},
    {"Button", "VALIGN", IDC_SYSTEM_ALIGN, kOwnerDraw | WS_GROUP, 0, 110, 80, 20, 24},
};

// Rows are 13 apart and a label sits 2 below the top of its field (15 and 17, 28 and 30). The
// "Between" label has an id of its own, unlike the other labels here, so code can reach it.
const PfDialogItem kSpacingItems[] = {
    {"Button", "Staff Spacing", -1, kGroupBox, 0, 7, 4, 176, 54},
    {"Static", "Above", -1, kLabel, 0, 16, 17, 60, 10},
    {"Edit", "", IDC_SPACING_ABOVE, kEdit, 0, 110, 15, 40, 12},
    {"Static", "Below", -1, kLabel, 0, 16, 30, 60, 10},
    {"Edit", "", IDC_SPACING_BELOW, kEdit, 0, 110, 28, 40, 12},
    {"Static", "Between", IDC_SPACING_BETWEEN_LABEL, kLabel, 0, 16, 43, 60, 10},
    {"Edit", "", IDC_SPACING_BETWEEN, kEdit, 0, 110, 41, 40, 12},
    {"Button", "Symbol Spacing", -1, kGroupBox, 0, 7, 62, 176, 68},
    {"Static", "Above", -1, kLabel, 0, 16, 75, 60, 10},
    {"Edit", "", IDC_SPACING_SYMBOLS_ABOVE, kEdit, 0, 110, 73, 40, 12},
    {"Static", "Below", -1, kLabel, 0, 16, 88, 60, 10},
    {"Edit", "", IDC_SPACING_SYMBOLS_BELOW, kEdit, 0, 110, 86, 40, 12},
    {"Static", "Lyrics Above", -1, kLabel, 0, 16, 101, 80, 10},
    {"Edit", "", IDC_SPACING_LYRICS_ABOVE, kEdit, 0, 110, 99, 40, 12},
    {"Static", "Lyrics Below", -1, kLabel, 0, 16, 114, 80, 10},
    {"Edit", "", IDC_SPACING_LYRICS_BELOW, kEdit, 0, 110, 112, 40, 12},
};

// The six preset buttons have consecutive ids from IDC_METER_FIRST and stand 24 apart. A typed
// meter is laid out as a fraction: the numerator ends at 55, the bar is at 56 and the denominator
// starts at 58.
const PfDialogItem kMeterItems[] = {
    {"Button", "Meter Type", -1, kGroupBox, 0, 7, 7, 176, 64},
    {"Button", "01", IDC_METER_FIRST, kOwnerDraw | WS_GROUP, 0, 14, 19, 22, 22},
    {"Button", "02", IDC_METER_FIRST + 1, kOwnerDraw, 0, 38, 19, 22, 22},
    {"Button", "03", IDC_METER_FIRST + 2, kOwnerDraw, 0, 62, 19, 22, 22},
    {"Button", "04", IDC_METER_FIRST + 3, kOwnerDraw, 0, 86, 19, 22, 22},
    {"Button", "05", IDC_METER_FIRST + 4, kOwnerDraw, 0, 110, 19, 22, 22},
    {"Button", "06", IDC_METER_FIRST + 5, kOwnerDraw, 0, 134, 19, 22, 22},
    {"Button", "07", IDC_METER_TYPED, kOwnerDraw, 0, 14, 44, 22, 22},
    {"Edit", "", IDC_METER_NUMERATOR, kEdit, 0, 44, 44, 40, 11},
    {"Static", "", -1, kLine, 0, 44, 56, 40, 1},
    {"Edit", "", IDC_METER_DENOMINATOR, kEdit, 0, 44, 58, 40, 11},
    {"Button", "Show Metric Divisions", IDC_METER_DIVISIONS, kCheck3, 0, 14, 78, 150, 10},
    {"Button", "Display as", IDC_METER_DISPLAY, kCheck3, 0, 14, 96, 60, 10},
    {"Edit", "", IDC_METER_DISPLAY_NUMERATOR, kEdit, 0, 80, 90, 40, 11},
    {"Static", "", -1, kLine, 0, 80, 102, 40, 1},
    {"Edit", "", IDC_METER_DISPLAY_DENOMINATOR, kEdit, 0, 80, 104, 40, 11},
};

// The style and alignment buttons of the text pages; `box` adds the frame.
#define STYLE_BUTTONS(y)                                                                        \
  {"Button", "Style", -1, kGroupBox, 0, 7, y, 176, 34},                                         \
      {"Button", "BOLD", IDC_TEXT_BOLD, kOwnerDraw | WS_GROUP, 0, 14, (short)(y + 12), 18, 18}, \
      {"Button", "ITALIC", IDC_TEXT_ITALIC, kOwnerDraw, 0, 34, (short)(y + 12), 18, 18}, {      \
    "Button", "UNDERLINE", IDC_TEXT_UNDERLINE, kOwnerDraw, 0, 54, (short)(y + 12), 18, 18       \
  }
// Takes the same y as STYLE_BUTTONS and puts its buttons in the right half of that frame: y 84
// gives a frame from 84 to 118 and buttons from 96 to 114. The left button's WS_GROUP separates
// the alignment set from the style set before it.
#define ALIGN_BUTTONS(y)                                                                               \
  {"Button", "ALIGNLEFT", IDC_TEXT_ALIGNLEFT, kOwnerDraw | WS_GROUP, 0, 110, (short)(y + 12), 18, 18}, \
      {"Button", "ALIGNCENTER", IDC_TEXT_ALIGNCENTER, kOwnerDraw, 0, 130, (short)(y + 12), 18, 18}, {  \
    "Button", "ALIGNRIGHT", IDC_TEXT_ALIGNRIGHT, kOwnerDraw, 0, 150, (short)(y + 12), 18, 18           \
  }

const PfDialogItem kLyricItems[] = {
    {"Edit", "", IDC_TEXT_EDIT, kMultiLine, 0, 7, 7, 176, 40},
    {"Static", "TYPE", IDC_LYRIC_TYPE, kLabel, 0, 7, 52, 80, 10},
    {"Static", "Location", -1, kLabel, 0, 7, 68, 40, 10},
    {"ComboBox", "", IDC_LYRIC_LOCATION, kList, 0, 50, 66, 90, 60},
    STYLE_BUTTONS(84),
    ALIGN_BUTTONS(84),
    {"Button", "Lyric affects note spacing", IDC_LYRIC_SPACING, kCheck3, 0, 7, 126, 170, 10},
};
// Rows name the combo box they fill by its id, so the table must be passed with the page that
// holds that control, through PAGE_INIT.
const PfDialogInit kLyricInit[] = {
    {IDC_LYRIC_LOCATION, "Above Staff"},
    {IDC_LYRIC_LOCATION, "Between Staves"},
    {IDC_LYRIC_LOCATION, "Below Staff"},
};

// Shares the text, style and alignment ids with the lyric and text pages, which works because ids
// need to be unique only within one dialog. It has no location list and so needs no init table.
const PfDialogItem kLyricBlockItems[] = {
    {"Edit", "", IDC_TEXT_EDIT, kMultiLine, 0, 7, 7, 176, 60},
    STYLE_BUTTONS(72),
    ALIGN_BUTTONS(72),
    {"Static", "Lyrics Blocks per System", -1, kLabel, 0, 7, 116, 100, 10},
    {"Edit", "", IDC_LYRIC_BLOCK_SYSTEMS, kEdit, 0, 110, 114, 40, 13},
};

// The BOX button continues the style row by hand: 74 follows 14, 34 and 54, and 96 is 84 + 12, so
// it must move if the macro's y does. It has to stand between the two macros to belong to the
// style group, which ALIGN_BUTTONS ends.
const PfDialogItem kTextItems[] = {
    {"Edit", "", IDC_TEXT_EDIT, kMultiLine, 0, 7, 7, 176, 40},
    {"Static", "TYPE", IDC_TEXT_KIND, kLabel, 0, 7, 52, 80, 10},
    {"Static", "Location", IDC_TEXT_LOCATION_LABEL, kLabel, 0, 7, 68, 40, 10},
    {"ComboBox", "", IDC_TEXT_LOCATION, kList, 0, 50, 66, 90, 60},
    STYLE_BUTTONS(84),
    {"Button", "BOX", IDC_TEXT_BOX, kOwnerDraw, 0, 74, 96, 18, 18},
    ALIGN_BUTTONS(84),
    {"Static", "Size ", -1, kLabel, 0, 7, 128, 30, 10},
    {"Edit", "", IDC_TEXT_SIZE, kEdit, 0, 40, 126, 40, 13},
};
const PfDialogInit kTextInit[] = {
    {IDC_TEXT_LOCATION, "Above Staff"},
    {IDC_TEXT_LOCATION, "Between Staves"},
    {IDC_TEXT_LOCATION, "Below Staff"},
};
#undef STYLE_BUTTONS
#undef ALIGN_BUTTONS

// The page itself holds just a frame of 190 x 144, the size the FORM macro gives to the constant,
// gradual and pause forms. Change both sizes together.
const PfDialogItem kTempoItems[] = {
    {"Static", "", IDC_TEMPO_FRAME, WS_VISIBLE | SS_BLACKFRAME, 0, 0, 0, 190, 144},
};

// The five beat buttons run from IDC_TEMPO_BEAT_FIRST to IDC_TEMPO_BEAT_LAST without a gap in
// their ids. The dot button has an id outside that row and is set apart by a wider space, but it
// is still in the same WS_GROUP run.
const PfDialogItem kTempoConstantItems[] = {
    {"Static", "Text", -1, kLabel, 0, 7, 9, 30, 10},
    {"Edit", "", IDC_TEMPO_TEXT, kEdit | ES_AUTOHSCROLL, 0, 40, 7, 140, 13},
    {"Button", "Display Beat Symbol", -1, kGroupBox, 0, 7, 28, 176, 44},
    {"Button", "01", IDC_TEMPO_BEAT_FIRST, kOwnerDraw | WS_GROUP, 0, 14, 42, 22, 22},
    {"Button", "02", IDC_TEMPO_BEAT_FIRST + 1, kOwnerDraw, 0, 38, 42, 22, 22},
    {"Button", "03", IDC_TEMPO_BEAT_FIRST + 2, kOwnerDraw, 0, 62, 42, 22, 22},
    {"Button", "04", IDC_TEMPO_BEAT_FIRST + 3, kOwnerDraw, 0, 86, 42, 22, 22},
    {"Button", "05", IDC_TEMPO_BEAT_LAST, kOwnerDraw, 0, 110, 42, 22, 22},
    {"Button", "D", IDC_TEMPO_DOT, kOwnerDraw, 0, 146, 42, 22, 22},
    kEndGroup,
};

// IDC_TEMPO_TEXT appears here and in the constant form. They are separate dialogs, so a lookup
// must start from the right form's window.
const PfDialogItem kTempoGradualItems[] = {
    {"Static", "Text", -1, kLabel, 0, 7, 9, 30, 10},
    {"Edit", "", IDC_TEMPO_TEXT, kEdit | ES_AUTOHSCROLL, 0, 40, 7, 140, 13},
    {"Button", "Show dashed line", IDC_TEMPO_DASHED, kCheck3, 0, 7, 30, 150, 10},
};

const PfDialogItem kTempoPauseItems[] = {
    {"Button", "Place tempo", -1, kGroupBox, 0, 7, 7, 176, 44},
    {"Button", "Above staff", IDC_TEMPO_ABOVE, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Below staff", IDC_TEMPO_BELOW, kRadio, 0, 16, 34, 150, 10},
    kEndGroup,
};

// No kEndGroup is needed here: the "Arc Height" label carries WS_GROUP and closes the line style
// set, and the first check box closes the placement set. Removing either flag would join controls
// to the radio buttons. ES_NUMBER accepts typed digits only, so no sign or decimal point.
const PfDialogItem kSlurItems[] = {
    {"Button", "Line style", -1, kGroupBox, 0, 7, 7, 176, 44},
    {"Button", "Solid", IDC_SLUR_SOLID, kRadio | WS_GROUP, 0, 16, 20, 70, 10},
    {"Button", "Dashed", IDC_SLUR_DASHED, kRadio, 0, 16, 34, 70, 10},
    {"Static", "Arc Height", -1, kLabel | WS_GROUP, 0, 96, 20, 50, 10},
    {"Edit", "", IDC_SLUR_ARC, kEdit | ES_NUMBER, 0, 96, 32, 40, 13},
    {"Button", "Place Slur", -1, kGroupBox, 0, 7, 58, 176, 44},
    {"Button", "Above the notes", IDC_SLUR_ABOVE, kRadio | WS_GROUP, 0, 16, 71, 150, 10},
    {"Button", "Below the notes", IDC_SLUR_BELOW, kRadio, 0, 16, 85, 150, 10},
    {"Button", "Left slur end attends notehead", IDC_SLUR_LEFT, kCheck3, 0, 7, 110, 170, 10},
    {"Button", "Right slur end attends notehead", IDC_SLUR_RIGHT, kCheck3, 0, 7, 124, 170, 10},
};

// The second frame's WS_GROUP closes the placement set, and kEndGroup closes the line style set,
// so choosing a style does not clear the chosen side.
const PfDialogItem kTieItems[] = {
    {"Button", "Place Tie", -1, kGroupBox, 0, 7, 7, 176, 44},
    {"Button", "Above the notes", IDC_TIE_ABOVE, kRadio | WS_GROUP, 0, 16, 20, 150, 10},
    {"Button", "Below the notes", IDC_TIE_BELOW, kRadio, 0, 16, 34, 150, 10},
    {"Button", "Line style", -1, kGroupBox, 0, 7, 58, 176, 44},
    {"Button", "Solid", IDC_TIE_SOLID, kRadio | WS_GROUP, 0, 16, 71, 150, 10},
    {"Button", "Dashed", IDC_TIE_DASHED, kRadio, 0, 16, 85, 150, 10},
    kEndGroup,
};

const PfDialogItem kTupleItems[] = {
    {"Button", "Tuplet Style", -1, kGroupBox, 0, 7, 7, 176, 58},
    {"Button", "Display as ratio", IDC_TUPLE_RATIO, kCheck3, 0, 16, 20, 90, 10},
    {"Button", "Show bracket", IDC_TUPLE_BRACKET, kCheck3, 0, 16, 36, 90, 10},
    {"Button", "TUPLET", IDC_TUPLE_PREVIEW, kOwnerDraw | WS_GROUP, 0, 120, 18, 52, 40},
    {"Button", "Place Tuplet", -1, kGroupBox, 0, 7, 72, 176, 44},
    {"Button", "Above note", IDC_TUPLE_ABOVE, kRadio | WS_GROUP, 0, 16, 85, 150, 10},
    {"Button", "Below note", IDC_TUPLE_BELOW, kRadio, 0, 16, 99, 150, 10},
    kEndGroup,
};

// The item count comes from std::size, so `items` must be a real array and not a pointer. The
// closing nullptr and 0 mean that no list lines go with the page.
#define PAGE(id, caption, items) \
  { id, kPageStyle, 0, 0, 0, 190, 145, caption, kFont, 8, items, std::size(items), nullptr, 0 }
#define PAGE_INIT(id, caption, items, init) \
  { id, kPageStyle, 0, 0, 0, 190, 145, caption, kFont, 8, items, std::size(items), init, std::size(init) }
// A form has no caption and is 144 high instead of a page's 145, to match the frame in
// kTempoItems.
#define FORM(id, items) \
  { id, kPageStyle, 0, 0, 0, 190, 144, "", kFont, 8, items, std::size(items), nullptr, 0 }
// The templates point at the item and init arrays above, which have static storage and so stay
// valid for the whole run. The & in a caption marks the letter after it as the keyboard mnemonic.
const PfDialogTemplate kTemplates[] = {
    PAGE(IDD_PCSV_SYSTEM, "&System", kSystemItems),
    PAGE(IDD_PCSV_SPACING, "&Staff", kSpacingItems),
    PAGE(IDD_PCSV_METER, "&Appearance", kMeterItems),
    PAGE_INIT(IDD_PCSV_LYRIC, "&Appearance", kLyricItems, kLyricInit),
    PAGE(IDD_PCSV_LYRIC_BLOCK, "&Appearance", kLyricBlockItems),
    PAGE_INIT(IDD_PCSV_TEXT, "&Appearance", kTextItems, kTextInit),
    PAGE(IDD_PCSV_TEMPO, "&Appearance", kTempoItems),
    FORM(IDD_PCSV_TEMPO_CONSTANT, kTempoConstantItems),
    FORM(IDD_PCSV_TEMPO_GRADUAL, kTempoGradualItems),
    FORM(IDD_PCSV_TEMPO_PAUSE, kTempoPauseItems),
    PAGE(IDD_PCSV_SLUR, "&Appearance", kSlurItems),
    PAGE(IDD_PCSV_TIE, "&Appearance", kTieItems),
    PAGE(IDD_PCSV_TUPLE, "&Appearance", kTupleItems),
};
#undef PAGE
#undef PAGE_INIT
#undef FORM

// --- pictures

// Pure blue is the buttons' transparent colour.
const COLORREF kClear = RGB(0, 0, 255);

// A w x h picture drawn by `draw` on a memory device, registered as a packed
// 24-bit bitmap under `name`.
template <class Draw>
void RegisterDrawn(const std::string& name, int w, int h, Draw draw) {
  // The first picture under a name stays: a later call with the same name draws nothing.
  if (MCBitmapResources::Find(name.c_str())) return;
  BITMAPINFO info{};
  // A positive height means that rows are stored bottom-up. At 24 bits there is no colour table,
  // so the pixels can follow the 40 byte header directly.
  info.bmiHeader = BITMAPINFOHEADER{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  // A DIB section lets GDI draw into memory that can be read through `bits`. That memory belongs
  // to the bitmap and goes away with it.
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // On failure whichever handle was made is released and the name stays unregistered.
  if (!dc || !bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return;
  }
  // The previous bitmap is kept because a bitmap cannot be properly deleted while it is selected
  // into a device context.
  HGDIOBJ old = SelectObject(dc, bitmap);
  // The whole area gets the transparent colour first, so pixels that `draw` leaves untouched show
  // what is behind the button. A drawing must not use pure blue for a visible part.
  HBRUSH clear = CreateSolidBrush(kClear);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, clear);
  DeleteObject(clear);
  draw(dc);
  // GDI may queue drawing calls. Without the flush, the copy below could miss the last strokes.
  GdiFlush();
  // Bitmap rows are padded to a multiple of 4 bytes. A width of 16 gives 48 bytes and needs no
  // padding; a width of 5 would give 15 and be rounded up to 16.
  const long row = ((w * 3 + 3) / 4) * 4;
  // A 16 x 16 picture takes 40 + 48 * 16 = 808 bytes, and a 16 x 20 one takes 1000.
  std::vector<BYTE> packed(40 + (size_t)(row * h));
  memcpy(packed.data(), &info.bmiHeader, 40);
  memcpy(packed.data() + 40, bits, (size_t)(row * h));
  // Clean-up comes after the copy, since deleting the bitmap frees `bits`.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  MCBitmapResources::Register(name.c_str(), packed.data(), packed.size());
}

// LineTo leaves out the end pixel but moves the current position there, so a LineTo called after
// this continues the stroke without a gap. To cover x 3 to 12, pass 3 and 13.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A button face 16 x 16: raised (state 0) or pressed in (1), with a
// darker face when pressed.
void Face(HDC dc, int state) {
  HBRUSH face = CreateSolidBrush(state ? RGB(160, 160, 160) : RGB(212, 208, 200));
  // Right and bottom edges are exclusive, so this fills pixels 1 to 14 and leaves a one-pixel
  // border for the edge lines.
  RECT r{1, 1, 15, 15};
  FillRect(dc, &r, face);
  DeleteObject(face);
  HPEN light = CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), dark = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
  // The top and left edges take the light pen when raised and the dark one when pressed; the other
  // two edges take the opposite pen, which gives the sunken look.
  HGDIOBJ old = SelectObject(dc, state ? dark : light);
  Line(dc, 0, 15, 0, 0);
  LineTo(dc, 15, 0);
  SelectObject(dc, state ? light : dark);
  Line(dc, 15, 0, 15, 15);
  // Ends at -1 so that the corner pixel at x 0 is drawn too, over the one from the first stroke.
  LineTo(dc, -1, 15);
  // The pens must be out of the device context before they are deleted.
  SelectObject(dc, old);
  DeleteObject(light);
  DeleteObject(dark);
}

// The letters of the style buttons, in strokes: a heavy "B", a slanted
// "I" and an underlined "U" (pictures are made at load time, before any
// font is at hand).
void Letter(HDC dc, char letter) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  // A letter other than these three draws nothing and leaves a bare face.
  switch (letter) {
    case 'B':
      // The stem is two pixels wide, the bars are two rows thick, and the lower bowl sits one
      // pixel further right than the upper one (x 11 and 12 against 10 and 11).
      for (int x = 4; x <= 5; ++x) Line(dc, x, 3, x, 13);
      for (int y : {3, 4, 7, 8, 11, 12}) Line(dc, 5, y, 10, y);
      for (int x = 10; x <= 11; ++x) {
        Line(dc, x, 4, x, 8);
        Line(dc, x + 1, 8, x + 1, 12);
      }
      break;
    case 'I':
      Line(dc, 9, 3, 6, 13);
      Line(dc, 7, 3, 12, 3);
      Line(dc, 4, 12, 9, 12);
      break;
    case 'U':
      Line(dc, 4, 3, 4, 10);
      Line(dc, 11, 3, 11, 10);
      Line(dc, 5, 10, 11, 10);
      Line(dc, 3, 13, 13, 13);
      break;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Lines of text aligned left (0), centred (1) or right (2).
void TextLines(HDC dc, int align) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  // Unequal lengths make the alignment visible. The longest, 10, fills x 3 to 12 in all three
  // alignments.
  const int lengths[4] = {10, 6, 10, 7};
  for (int i = 0; i < 4; ++i) {
    const int y = 4 + 2 * i, n = lengths[i];
    // For the line of length 6 this gives x 3 when left, 8 - 3 = 5 when centred and 13 - 6 = 7
    // when right, where it ends on pixel 12.
    const int x = align == 0 ? 3 : align == 1 ? 8 - n / 2 : 13 - n;
    Line(dc, x, y, x + n, y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A page 16 x 20 with three systems spread (0), at the top (1), at the
// bottom (2) or in the middle (3).
void Systems(HDC dc, int state) {
  HBRUSH paper = CreateSolidBrush(RGB(255, 255, 255));
  RECT page{1, 1, 15, 19};
  FillRect(dc, &page, paper);
  DeleteObject(paper);
  HPEN edge = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, edge);
  // The outline is one closed path: a side leaves out its last pixel, and the next side starts on
  // it.
  Line(dc, 0, 0, 15, 0);
  LineTo(dc, 15, 19);
  LineTo(dc, 0, 19);
  LineTo(dc, 0, 0);
  // First rows of the three systems, by state. Spread systems are 6 apart and the others 3. A
  // system is two rows thick, so the lowest covers rows 15 and 16, inside the page's bottom edge
  // at 19.
  const int tops[4][3] = {{3, 9, 15}, {3, 6, 9}, {9, 12, 15}, {6, 9, 12}};
  // `state` indexes the table unchecked and must be 0 to 3.
  for (int y : tops[state]) {
    Line(dc, 3, y, 13, y);
    Line(dc, 3, y + 1, 13, y + 1);
  }
  SelectObject(dc, old);
  DeleteObject(edge);
}

// A picture's name is its stem plus one state digit, such as BOLD0 and BOLD1, which limits states
// to 0 to 9. The lambdas capture loop variables by reference; that holds because RegisterDrawn
// calls them before it returns.
void RegisterPictures() {
  struct Style {
    const char* name;
    char letter;
  };
  for (const Style& s : {Style{"BOLD", 'B'}, Style{"ITALIC", 'I'}, Style{"UNDERLINE", 'U'}})
    for (int state = 0; state < 2; ++state)
      RegisterDrawn(std::string(s.name) + char('0' + state), 16, 16, [&](HDC dc) {
        Face(dc, state);
        Letter(dc, s.letter);
      });
  for (int state = 0; state < 2; ++state)
    RegisterDrawn(std::string("BOX") + char('0' + state), 16, 16, [&](HDC dc) {
      Face(dc, state);
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      HGDIOBJ old = SelectObject(dc, pen);
      // Four joined strokes close the frame on pixels 3 to 12, and the two short strokes inside
      // suggest lines of text.
      Line(dc, 3, 3, 12, 3);
      LineTo(dc, 12, 12);
      LineTo(dc, 3, 12);
      LineTo(dc, 3, 3);
      Line(dc, 5, 6, 10, 6);
      Line(dc, 5, 9, 10, 9);
      SelectObject(dc, old);
      DeleteObject(pen);
    });
  // The order matters: the index is passed to TextLines as the alignment, 0 for left, 1 for
  // centred and 2 for right.
  const char* aligns[3] = {"ALIGNLEFT", "ALIGNCENTER", "ALIGNRIGHT"};
  for (int a = 0; a < 3; ++a)
    for (int state = 0; state < 2; ++state)
      RegisterDrawn(std::string(aligns[a]) + char('0' + state), 16, 16, [&](HDC dc) {
        Face(dc, state);
        TextLines(dc, a);
      });
  // These have four states instead of two, one for each layout in Systems, and are drawn without a
  // button face, so no pressed look is included.
  for (int state = 0; state < 4; ++state)
    RegisterDrawn(std::string("VALIGN") + char('0' + state), 16, 20, [&](HDC dc) { Systems(dc, state); });
}

}  // namespace penwork_resources_iii

void PenworkRegisterResourcesIII() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so later calls return at once and a picture that could not be made
  // is not tried again.
  done = true;
  namespace r = penwork_resources_iii;
  RegisterStringTable(r::kModule, r::kStrings, std::size(r::kStrings));
  RegisterDialogTable(r::kModule, r::kTemplates, std::size(r::kTemplates));
  r::RegisterPictures();
}

// Reads the table directly and so works before PenworkRegisterResourcesIII has run. An unknown id
// gives nullptr, which callers must check for. The text is a string literal and must not be freed.
const char* PenworkStringIII(unsigned id) {
  for (const PfStringEntry& entry : penwork_resources_iii::kStrings)
    if (entry.id == id) return entry.text;
  return nullptr;
}
