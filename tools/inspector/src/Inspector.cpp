// The library's entry: its strings, dialog templates and pictures, registered
// when the library is loaded, and its inspector-page records, registered by
// InitInspector.
#include <QImage>
#include <QPainter>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "inspector/CInspector.h"
#include "inspector/CPropertiesWnd.h"
#include "inspector/EnginePageIds.h"
#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "inspector/InspectorResources.h"
#include "inspector/InspectorVoices.h"
#include "inspector/PCsqControlChange.h"
#include "inspector/PCsqDynamic.h"
#include "inspector/PCsqEnvelope.h"
#include "inspector/PCsqFlow.h"
#include "inspector/PCsqPitchBend.h"
#include "inspector/PCsqStaffAppearance.h"
#include "inspector/PCsqSysEx.h"
#include "inspector/PCsqTempo.h"
#include "inspector/PCsqWave.h"
#include "interface/controls/MCBitmap.h"
#include "interface/registry/MCPlugins.h"
#include "platform/dialogs.h"

namespace {

// Supplies the inspector's texts, dialog layouts, drawn pictures and page records, each at the
// time it can first be used. Strings and templates are registered by a static object during load.
// InitInspector repeats that call harmlessly, registers the engine pages' tables, sets up the
// pictures and adds the page records once. Pictures are painted in code and converted to packed
// bitmaps; most wait behind a maker callback, while the direction arrows are drawn immediately.
// Function-local flags keep repeated calls from registering anything twice.
const char kModule[] = "Inspector";

// Numbers from several id families share this table: titles, control descriptions, a menu id and
// even a template id, IDD_NOTE_PAGE. "%s Properties" is a format with exactly one text argument.
// The long question consists of two literals joined by the compiler, and the blank at the end of
// the first keeps the words apart.
const PfStringEntry kStrings[] = {
    {IDS_INSPECTOR, "Inspector"},
    {IDS_NOTHING_SELECTED, "Nothing Selected"},
    {IDS_MULTIPLE_SELECTION, "Multiple Selection"},
    {IDS_NO_PROPERTIES, "No Properties"},
    {IDS_PROPERTIES_TITLE, "%s Properties"},
    {IDC_ACCENT_DURATION, "Percent the note's duration is changed by the accent"},
    {IDC_ACCENT_VELOCITY, "Percent the note's velocity is changed by the accent"},
    {IDD_NOTE_PAGE, "Note Properties"},
    {IDC_NOTE_START, "Time to begin playing the note"},
    {IDC_NOTE_DURATION, "Length of time to play the note"},
    {IDC_NOTE_PITCH, "MIDI pitch value for the note"},
    {IDC_NOTE_VELOCITY, "MIDI velocity value for the note"},
    {IDC_NOTE_CHANNEL, "MIDI channel value for the note"},
    {IDS_CHANGE_NOTE_TIMES, "Change Note Times"},
    {IDS_CHANGE_NOTE_TIMES_TEXT,
     "In order to accomodate the specified durations and/or start times, some notes will "
     "be moved.  Are you sure you want to do this?"},
    {IDC_INSTR_DEVICE, "List of available Midi playback devices"},
    {IDC_INSTR_CHANNEL, "Select Midi channel for playback"},
    {IDC_INSTR_VOICE, "Select voice to change"},
    {IDC_INSTR_MENU, "Instrument Display Options"},
    {IDC_INSTR_FIND, "Find text in instrument list"},
    {IDC_INSTR_LIST, "Toggle Patch List Editor"},
    {IDC_INSTR_NEW, "New Patch"},
    {IDC_INSTR_DELETE, "Delete Patch"},
    {IDC_INSTR_PATCHES, "Time-ordered list of patches"},
    {IDM_INSTR_DISPLAY, "List of available patches"},
};

// Used for the pages but not for the IDD_INSPECTOR window, which leaves out DS_CONTROL. A page
// starts hidden because WS_VISIBLE is not set.
const DWORD kPageStyle = WS_CHILD | DS_SETFONT | DS_CONTROL;
const char kFont[] = "Liberation Sans";

// The message starts with the same wording as IDS_NOTHING_SELECTED and has its own id, so code can
// replace it when the selection changes.
const PfDialogItem kWindowItems[] = {
    {"Static", "Nothing Selected", IDC_INSPECTOR_MESSAGE, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 10, 70, 180, 30},
};

// Each frame holds one percentage that takes digits only. The second frame ends at 50 + 36 = 86,
// and the margin of 7 gives the template height of 93.
const PfDialogItem kAccentItems[] = {
    {"Button", "Note Duration", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 176, 36},
    {"Edit", "", IDC_ACCENT_DURATION, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 16, 22, 40, 13},
    {"Static", "percent of original value", -1, WS_VISIBLE, 0, 62, 24, 110, 10},
    {"Button", "Note Velocity", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 50, 176, 36},
    {"Edit", "", IDC_ACCENT_VELOCITY, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 16, 65, 40, 13},
    {"Static", "percent of original value", -1, WS_VISIBLE, 0, 62, 67, 110, 10},
};

// Texts in capitals are initial contents of fields that have an id and can be filled in by code.
// SS_NOPREFIX matters for names and paths, where an ampersand would otherwise vanish into an
// underline. The path is 28 units high to leave room for wrapping, whereas the name stays on one
// line. The sunken item of height 1 serves as a dividing line.
const PfDialogItem kInfoItems[] = {
    {"Static", "", IDC_INFO_ICON, WS_VISIBLE | SS_ICON, 0, 7, 7, 21, 20},
    {"Static", "FILENAME", IDC_INFO_NAME, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 34, 9, 149, 16},
    {"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, 7, 32, 176, 1},
    {"Static", "Path:", -1, WS_VISIBLE, 0, 7, 40, 40, 10},
    {"Static", "PATHNAME", IDC_INFO_PATH, WS_VISIBLE | SS_NOPREFIX, 0, 50, 40, 133, 28},
    {"Static", "Created:", -1, WS_VISIBLE, 0, 7, 74, 40, 10},
    {"Static", "CREATED", IDC_INFO_CREATED, WS_VISIBLE | SS_NOPREFIX, 0, 50, 74, 133, 18},
    {"Static", "Modified:", -1, WS_VISIBLE, 0, 7, 96, 40, 10},
    {"Static", "MODIFIED", IDC_INFO_MODIFIED, WS_VISIBLE | SS_NOPREFIX, 0, 50, 96, 133, 18},
    {"Static", "Accessed:", -1, WS_VISIBLE, 0, 7, 118, 40, 10},
    {"Static", "ACCESSED", IDC_INFO_ACCESSED, WS_VISIBLE | SS_NOPREFIX, 0, 50, 118, 133, 18},
};

// Velocity takes digits only, but pitch has no ES_NUMBER and accepts letters too. "PLAYMIDI" is
// not a caption: an owner-drawn button uses its text as the name of its picture, so it must match
// the name registered below, while the visible word "Play" is a separate label.
const PfDialogItem kNoteItems[] = {
    {"Static", "Start", -1, WS_VISIBLE, 0, 7, 9, 34, 10},
    {"Edit", "", IDC_NOTE_START, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 44, 7, 70, 13},
    {"Static", "Duration", -1, WS_VISIBLE, 0, 7, 27, 34, 10},
    {"Edit", "", IDC_NOTE_DURATION, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 44, 25, 70, 13},
    {"Button", "", IDC_NOTE_MENU, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 122, 25, 14, 13},
    {"Static", "Stop", -1, WS_VISIBLE, 0, 7, 45, 34, 10},
    {"Edit", "", IDC_NOTE_STOP, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 44, 43, 70, 13},
    {"Button", "MIDI Data", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 64, 176, 50},
    {"Static", "Pitch", -1, WS_VISIBLE, 0, 16, 80, 30, 10},
    {"Edit", "", IDC_NOTE_PITCH, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 52, 78, 50, 13},
    {"Static", "Velocity", -1, WS_VISIBLE, 0, 16, 97, 34, 10},
    {"Edit", "", IDC_NOTE_VELOCITY, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 52, 95, 50, 13},
    {"Button", "PLAYMIDI", IDC_NOTE_PLAY, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 150, 7, 24, 24},
    {"Static", "Play", -1, WS_VISIBLE | SS_CENTER, 0, 146, 33, 32, 10},
};

// CBS_HASSTRINGS lets the channel list keep its texts although the parent paints the rows.
// TVS_LINESATROOT is needed for expand buttons on the top-level tree items, and the two
// SHOWSELALWAYS styles keep the selection visible while the focus is elsewhere, for example in the
// find box. The separator at 135 divides the instrument choice from the patch list, which ends at
// 161 + 52 = 213; with the margin of 7 this makes the page 220 high.
const PfDialogItem kStaffInstrumentItems[] = {
    {"Static", "Device", -1, WS_VISIBLE, 0, 7, 9, 26, 10},
    {"ComboBox", "", IDC_INSTR_DEVICE, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 36, 7, 147, 100},
    {"Static", "Chan", -1, WS_VISIBLE, 0, 7, 26, 26, 10},
    {"ComboBox", "", IDC_INSTR_CHANNEL,
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0, 36, 24, 36, 150},
    {"Static", "Voice", -1, WS_VISIBLE, 0, 80, 26, 22, 10},
    {"ComboBox", "", IDC_INSTR_VOICE, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 104, 24, 36, 110},
    {"Button", "Patch", IDC_INSTR_MENU, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 148, 23, 35, 14},
    {"SysTreeView32", "", IDC_INSTR_TREE,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 7,
     42, 176, 70},
    {"Static", "Find:", -1, WS_VISIBLE, 0, 7, 119, 20, 10},
    {"Edit", "", IDC_INSTR_FIND, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 28, 117, 96, 13},
    {"Button", "List   >>", IDC_INSTR_LIST, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 130, 116, 53, 14},
    {"Static", "", IDC_INSTR_SEPARATOR, WS_VISIBLE | SS_SUNKEN, 0, 7, 135, 176, 1},
    {"Static", "Time:", -1, WS_VISIBLE, 0, 7, 145, 20, 10},
    {"Edit", "", IDC_INSTR_TIME, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 28, 143, 70, 13},
    {"Button", "PATCHNEW", IDC_INSTR_NEW, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 145, 141, 17, 16},
    {"Button", "PATCHDELETE", IDC_INSTR_DELETE, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 166, 141, 17, 16},
    {"SysListView32", "", IDC_INSTR_PATCHES,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 0, 7,
     161, 176, 52},
};

// Octaves and half steps have no ES_NUMBER, so a sign can be typed. The text "DIRECTION" names the
// arrow pictures and must stay equal to the name used in InspectorRegisterPictures. The interval's
// height of 120 includes its opened list.
const PfDialogItem kStaffPerformItems[] = {
    {"Button", "Interval", -1, WS_VISIBLE | BS_GROUPBOX, 0, 7, 7, 176, 88},
    {"Button", "DIRECTION", IDC_PERFORM_DIRECTION, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 16, 22, 24, 24},
    {"ComboBox", "", IDC_PERFORM_INTERVAL, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 50, 26, 124,
     120},
    {"Static", "Octaves", -1, WS_VISIBLE, 0, 16, 56, 50, 10},
    {"Edit", "", IDC_PERFORM_OCTAVES, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 16, 68, 40, 13},
    {"Static", "Half Steps", -1, WS_VISIBLE, 0, 80, 56, 60, 10},
    {"Edit", "", IDC_PERFORM_HALFSTEPS, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 80, 68, 40, 13},
    {"Static", "Note: this action affects performance only, not notation.", -1, WS_VISIBLE, 0, 7, 112, 176, 20},
};

// IDD_PROPS_EMPTY has a null item pointer with count 0 and gives a blank page of the usual size.
// The inspector window, 200 by 170, is larger than a normal page of 190 by 145; the instrument
// page, at 220, is taller than both.
const PfDialogTemplate kTemplates[] = {
    {IDD_INSPECTOR, WS_CHILD | DS_SETFONT, 0, 0, 0, 200, 170, "Inspector", kFont, 8, kWindowItems,
     std::size(kWindowItems), nullptr, 0},
    {IDD_PROPS_EMPTY, kPageStyle, 0, 0, 0, 190, 145, "", kFont, 8, nullptr, 0, nullptr, 0},
    {IDD_ACCENT_PAGE, kPageStyle, 0, 0, 0, 190, 93, "&Performance", kFont, 8, kAccentItems, std::size(kAccentItems),
     nullptr, 0},
    {IDD_NOTE_PAGE, kPageStyle, 0, 0, 0, 190, 145, "&Performance", kFont, 8, kNoteItems, std::size(kNoteItems), nullptr,
     0},
    {IDD_STAFF_INSTRUMENT, kPageStyle, 0, 0, 0, 190, 220, "&Instrument", kFont, 8, kStaffInstrumentItems,
     std::size(kStaffInstrumentItems), nullptr, 0},
    {IDD_STAFF_PERFORM, kPageStyle, 0, 0, 0, 190, 145, "&Performance", kFont, 8, kStaffPerformItems,
     std::size(kStaffPerformItems), nullptr, 0},
    {IDD_INFO_PAGE, kPageStyle, 0, 0, 0, 190, 145, "Info", kFont, 8, kInfoItems, std::size(kInfoItems), nullptr, 0},
};

// A 32 x 32 document icon: a sheet with a folded corner, staff lines and a
// note for a native document, a keyboard strip and "MIDI" for a MIDI file.
QImage DocumentIcon(bool midi) {
  // A new QImage holds undefined pixels, so it has to be filled before painting. The alpha channel
  // leaves the area around the sheet see-through.
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPolygonF sheet;
  // The outline leaves out the top right corner, running from (21, 1.5) to (27, 7.5). Coordinates
  // ending in .5 put a pen of width 1 exactly on one pixel row or column, which keeps straight
  // edges sharp under antialiasing.
  sheet << QPointF(5, 1.5) << QPointF(21, 1.5) << QPointF(27, 7.5) << QPointF(27, 30.5) << QPointF(5, 30.5);
  p.setPen(QPen(QColor(60, 60, 70), 1));
  p.setBrush(QColor(250, 250, 244));
  p.drawPolygon(sheet);
  p.setBrush(QColor(210, 210, 200));
  // Fills the triangle between the cut and the sheet, using the same two corner points, so that it
  // looks like folded paper.
  p.drawPolygon(QPolygonF() << QPointF(21, 1.5) << QPointF(21, 7.5) << QPointF(27, 7.5));
  if (!midi) {
    p.setPen(QPen(QColor(40, 40, 60), 1));
    // Five staff lines three pixels apart, at y = 11.5, 14.5, 17.5, 20.5 and 23.5.
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(8, 11.5 + i * 3), QPointF(24, 11.5 + i * 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 90));
    p.drawEllipse(QPointF(14, 21.5), 2.6, 2);
    // The stem ends at 12 + 9.5 = 21.5, the height of the head's centre, and overlaps its right
    // edge, so no gap shows between them.
    p.drawRect(QRectF(15.8, 12, 1.2, 9.5));
  } else {
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 15.5, 15, 11));
    // Four dividers split the strip of width 15 into five keys of 3 pixels, at x = 11.5, 14.5,
    // 17.5 and 20.5.
    for (int k = 1; k < 5; ++k) p.drawLine(QPointF(8.5 + k * 3, 15.5), QPointF(8.5 + k * 3, 26.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 30));
    // Leaving out 3 gives a pair and a single black key. For k = 1 the key starts at 7.5 + 3 + 1.8
    // = 12.3.
    for (int k : {1, 2, 4}) p.drawRect(QRectF(7.5 + k * 3 + 1.8, 15.5, 1.6, 6.5));
    p.setPen(QColor(150, 20, 20));
    QFont font("Liberation Sans");
    // A size in pixels keeps the word inside its 16 by 9 area whatever the screen resolution; a
    // size in points would vary with it.
    font.setPixelSize(7);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(6, 5, 16, 9), Qt::AlignCenter, "MIDI");
  }
  // Painting is finished before the image is handed out, so no active painter still refers to it.
  p.end();
  return image;
}

// A packed 32-bit DIB of the picture, rows bottom up, alpha kept.
std::vector<BYTE> IconDib(const QImage& source) {
  // Guarantees four bytes per pixel whatever the input. Button pictures arrive without alpha and
  // become fully opaque here.
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  // Header and pixels lie in one block with no colour table between them. A 32 by 32 icon needs 40
  // + 4096 = 4136 bytes.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + (size_t)w * (size_t)h * 4, 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = w;
  // A positive height declares the rows to be stored bottom up, and the copy loop below relies on
  // that. Change one and the other must follow, or pictures appear upside down.
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  header.biSizeImage = (DWORD)(w * h * 4);
  memcpy(dib.data(), &header, sizeof header);
  BYTE* bits = dib.data() + sizeof header;
  // The top row of the image goes to the end of the block: with 32 rows of 128 bytes, row 0 lands
  // at offset 31 * 128 = 3968 and row 31 at 0. Copying row by row is what makes this reversal
  // possible.
  for (int y = 0; y < h; ++y) memcpy(bits + (size_t)(h - 1 - y) * (size_t)w * 4, image.constScanLine(y), (size_t)w * 4);
  return dib;
}

// A button picture: a glyph on the transparent blue (a COLORREF of
// 0xFF0000), as the buttons load them by their text and state number.
QImage ButtonPicture(const char* name, int state) {
  // The format has no alpha, so transparency depends on the exact background colour. Blue is
  // 0xFF0000 as a COLORREF because that type stores red in the lowest byte.
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // State 0 is the normal look, 1 pressed and 2 disabled; any other number draws like 0. For
  // "DIRECTION" the states 0 and 1 stand for up and down instead.
  const bool pressed = state == 1, disabled = state == 2;
  const QColor ink = disabled ? QColor(150, 150, 150) : QColor(20, 20, 20);
  // A raised or sunken square face.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(212, 208, 200));
  // Whole-number edges keep antialiasing from mixing the face with the blue around it. A mixed
  // shade would no longer equal the transparent colour and would show as a fringe. One pixel of
  // blue remains on each side.
  p.drawRect(QRectF(1, 1, 22, 22));
  // Light on the top and left with dark on the bottom and right looks raised; swapping the two
  // pens makes the face look pressed in.
  p.setPen(QPen(pressed ? QColor(90, 90, 90) : Qt::white, 1));
  p.drawLine(QPointF(1.5, 22.5), QPointF(1.5, 1.5));
  p.drawLine(QPointF(1.5, 1.5), QPointF(22.5, 1.5));
  p.setPen(QPen(pressed ? Qt::white : QColor(90, 90, 90), 1));
  p.drawLine(QPointF(22.5, 1.5), QPointF(22.5, 22.5));
  p.drawLine(QPointF(22.5, 22.5), QPointF(1.5, 22.5));
  // Held as a std::string so that the comparisons below test the characters and not the pointers.
  // A name that matches no branch yields the bare face.
  const std::string glyph = name;
  if (glyph == "DIRECTION") {
    // Up for state 0, down for state 1.
    p.setPen(Qt::NoPen);
    // State 1 also gets the pressed bevel from above, so the down arrow is red on a sunken face
    // and the up arrow green on a raised one.
    p.setBrush(pressed ? QColor(170, 30, 30) : QColor(30, 110, 40));
    QPolygonF arrow;
    if (!pressed)
      arrow << QPointF(12, 4) << QPointF(19, 12) << QPointF(15, 12) << QPointF(15, 20) << QPointF(9, 20)
            << QPointF(9, 12) << QPointF(5, 12);
    else
      arrow << QPointF(12, 20) << QPointF(19, 12) << QPointF(15, 12) << QPointF(15, 4) << QPointF(9, 4)
            << QPointF(9, 12) << QPointF(5, 12);
    // The two outlines mirror each other about y = 12: the tip moves from 4 to 20 and the foot
    // from 20 to 4.
    p.drawPolygon(arrow);
  } else if (glyph == "PLAYMIDI") {
    // A note head with a stem and a sound wave.
    const double shift = pressed ? 1 : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // While pressed, the glyph moves one pixel right and down together with the sunken face; the
    // other glyph branches below do the same.
    p.drawEllipse(QPointF(8 + shift, 16 + shift), 3.2, 2.4);
    p.drawRect(QRectF(10.4 + shift, 5 + shift, 1.3, 11));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(disabled ? ink : QColor(30, 90, 180), 1.3));
    // Angles are in sixteenths of a degree, so each arc runs from -50 to +50 degrees and opens
    // around the right-hand side. Both ellipses share the centre (15, 12): the second starts 3
    // pixels further left and up and is 6 larger each way.
    for (int r = 0; r < 2; ++r)
      p.drawArc(QRectF(11 + shift - r * 3, 7 + shift - r * 3, 8 + r * 6, 10 + r * 6), -50 * 16, 100 * 16);
  } else if (glyph == "WAVEPLAY") {
    // A play triangle; while pressed (playing) it sits lower and lights up.
    const double shift = pressed ? 1 : 0;
    p.setPen(Qt::NoPen);
    // Disabled is tested first and keeps the grey ink; green is left for state 1.
    p.setBrush(disabled ? ink : pressed ? QColor(20, 150, 40) : ink);
    p.drawPolygon(QPolygonF() << QPointF(8 + shift, 6 + shift) << QPointF(18 + shift, 12 + shift)
                              << QPointF(8 + shift, 18 + shift));
  } else if (glyph == "PATCHNEW" || glyph == "PATCHDELETE") {
    // A small program-change sheet with a plus or a cross.
    const double shift = pressed ? 1 : 0;
    p.setPen(QPen(ink, 1));
    p.setBrush(disabled ? QColor(225, 225, 225) : Qt::white);
    p.drawRect(QRectF(5.5 + shift, 5.5 + shift, 9, 12));
    // Three text lines at y = 9, 12 and 15, inside a sheet that reaches from 5.5 to 17.5.
    for (int i = 0; i < 3; ++i)
      p.drawLine(QPointF(7 + shift, 9 + i * 3 + shift), QPointF(13 + shift, 9 + i * 3 + shift));
    p.setPen(QPen(disabled ? ink : (glyph == "PATCHNEW" ? QColor(20, 130, 30) : QColor(190, 30, 30)), 2.2));
    // The sign is centred near the sheet's lower right corner and painted after it, so it lies on
    // top.
    const QPointF c(16 + shift, 16 + shift);
    if (glyph == "PATCHNEW") {
      p.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
      p.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
    } else {
      p.drawLine(c - QPointF(3.5, 3.5), c + QPointF(3.5, 3.5));
      // The negative y turns this stroke into the other diagonal: around (16, 16) it runs from
      // (12.5, 19.5) to (19.5, 12.5).
      p.drawLine(c - QPointF(3.5, -3.5), c + QPointF(3.5, -3.5));
    }
  }
  p.end();
  return image;
}

}  // namespace

namespace {

// The button pictures "<name><state>" of the names, each kept when one is
// registered under its name before.
void RegisterButtonPictures(std::initializer_list<std::pair<const char*, int>> buttons) {
  // The number beside each name is its count of states: {"PATCHNEW", 3} gives PATCHNEW0, PATCHNEW1
  // and PATCHNEW2.
  for (const auto& button : buttons)
    for (int state = 0; state < button.second; ++state) {
      const std::string name = std::string(button.first) + std::to_string(state);
      // Looked up before drawing, so a picture that is already there also saves the painting and
      // the conversion.
      if (MCBitmapResources::Find(name.c_str())) continue;
      const std::vector<BYTE> dib = IconDib(ButtonPicture(button.first, state));
      MCBitmapResources::Register(name.c_str(), dib.data(), dib.size());
    }
}

// The document icons and the pages' own buttons, drawn when one is first
// wanted (the icon's text loads a font).
void RegisterPicturesWhenWanted() {
  // Registers every name announced in the list of InspectorRegisterPictures: two icons plus four
  // buttons with three states each, 14 in all. A picture added here has to be added there as well,
  // or asking for it will not lead to this function.
  for (UINT id : {(UINT)IDI_NATIVE_DOCUMENT, (UINT)IDI_MIDI_DOCUMENT}) {
    // The result is a number in the form of a pointer, not readable text. It may be passed on as a
    // name but must not be read as a string.
    const char* name = MAKEINTRESOURCE(id);
    // A picture registered under the id before (from a file, say) is kept.
    if (MCBitmapResources::Find(name)) continue;
    // The same drawing function serves both ids; the comparison chooses the keyboard strip or the
    // staff lines.
    const std::vector<BYTE> dib = IconDib(DocumentIcon(id == IDI_MIDI_DOCUMENT));
    MCBitmapResources::Register(name, dib.data(), dib.size());
  }
  RegisterButtonPictures({{"PATCHNEW", 3}, {"PATCHDELETE", 3}, {"PLAYMIDI", 3}, {"WAVEPLAY", 3}});
}

}  // namespace

// Drawn once a display exists (text needs the application's fonts).
void InspectorRegisterPictures() {
  // Separate from InspectorRegisterResources, because that one already runs during load, when the
  // application object that fonts depend on need not exist yet.
  static bool done = false;
  if (done) return;
  done = true;
  // The full names with state numbers are listed because a lookup asks for one of them. Being
  // static, the array outlives this call and may still be read when the maker runs.
  static const char* const later[] = {MAKEINTRESOURCE(IDI_NATIVE_DOCUMENT),
                                      MAKEINTRESOURCE(IDI_MIDI_DOCUMENT),
                                      "PATCHNEW0",
                                      "PATCHNEW1",
                                      "PATCHNEW2",
                                      "PATCHDELETE0",
                                      "PATCHDELETE1",
                                      "PATCHDELETE2",
                                      "PLAYMIDI0",
                                      "PLAYMIDI1",
                                      "PLAYMIDI2",
                                      "WAVEPLAY0",
                                      "WAVEPLAY1",
                                      "WAVEPLAY2"};
  // Nothing is painted at this point; just the names and the function that can supply them are
  // passed on.
  MCBitmapResources::RegisterMaker(later, std::size(later), RegisterPicturesWhenWanted);
  // The direction arrows at once: a plug-in registers arrows of that name
  // too, and these come first.
  RegisterButtonPictures({{"DIRECTION", 2}});
}

namespace {

// The library's records, in this order; each kind's list is kept sorted by
// order with ties in registration order.
// clang-format off
CPluginInspector s_records[] = {
    CPluginInspector(44, RUNTIME_CLASS(PCPerformance), 10),
    CPluginInspector(0, RUNTIME_CLASS(PCsqAccent), 10),
    CPluginInspector(18, RUNTIME_CLASS(PCsqControlChange), 10),
    CPluginInspector(21, RUNTIME_CLASS(PCsqDynamic), 10),
    CPluginInspector(27, RUNTIME_CLASS(PCsqNote), 10),
    CPluginInspector(24, RUNTIME_CLASS(PCsqFlow), 10),
    CPluginInspector(37, RUNTIME_CLASS(PCsqNote), 10),
    CPluginInspector(43, RUNTIME_CLASS(PCsqControlChange), 10),
    CPluginInspector(45, RUNTIME_CLASS(PCsqPitchBend), 10),
    CPluginInspector(55, RUNTIME_CLASS(PCsqStaffInstrument), 2),
    CPluginInspector(55, RUNTIME_CLASS(PCsqStaffAppearance), 3),
    CPluginInspector(55, RUNTIME_CLASS(PCsqStaffPerform), 10),
    CPluginInspector(56, RUNTIME_CLASS(PCsqSysEx), 10),
    CPluginInspector(57, RUNTIME_CLASS(PCsqTempo), 10),
    CPluginInspector(70, RUNTIME_CLASS(PCsqWave), 10),
    CPluginInspector(22, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(11, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(19, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(38, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(46, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(48, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(52, RUNTIME_CLASS(PCsqEnvelope), 10),
    CPluginInspector(58, RUNTIME_CLASS(PCsqEnvelope), 10),
};
// clang-format on

// Load time: the library's strings and templates join the program's.
struct Registration {
  // Runs during static initialization, after the tables higher up in the same source file.
  // Pictures and page records are left to InitInspector.
  Registration() { InspectorRegisterResources(); }
} s_registration;

}  // namespace

// Reached from the static object and from InitInspector, in whichever order they run; the second
// call finds the flag set and leaves.
void InspectorRegisterResources() {
  static bool done = false;
  if (done) return;
  // Set before the two calls, so a call made from within them would not start the registration
  // again.
  done = true;
  // The module name goes with both tables and differs from the one used for the engine pages, so
  // the two sets are registered apart.
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, kTemplates, std::size(kTemplates));
}

// Hands out the static table with its length, whether or not it has been registered. The count
// pointer must not be null.
const PfStringEntry* InspectorStrings(size_t* count) {
  *count = std::size(kStrings);
  return kStrings;
}

// Callers have to respect each template's own item count, since the empty page has a null item
// pointer.
const PfDialogTemplate* InspectorTemplates(size_t* count) {
  *count = std::size(kTemplates);
  return kTemplates;
}

// May be called repeatedly: every step is guarded by a flag, and the result is the same each time.
int InitInspector() {
  // Normally done at load already. The repeated call costs one test and makes sure the texts and
  // templates are there before the page records are added.
  InspectorRegisterResources();
  InspectorRegisterEngineResources();
  // Comes here and not at load because the direction arrows are painted during this call.
  InspectorRegisterPictures();
  // Registering a record twice would put its page into the sheet twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    // The address of each array element is passed on, so s_records has to stay in static storage.
    // The order value decides the place of a page: kind 55 has three records with 2, 3 and 10,
    // which puts the instrument page first, then appearance, then performance. One class may serve
    // several kinds, as PCsqEnvelope does for eight.
    for (CPluginInspector& record : s_records) CPluginInspector::AddPlugin(&record);
  }
  // Gives the size of the array, 23, on each call, not the number of records added by this one.
  return (int)std::size(s_records);
}
