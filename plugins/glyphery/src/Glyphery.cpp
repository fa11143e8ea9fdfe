// The plug-in's entry points, its palette-page records and its resources:
// the page and form templates and the strings (titles and tips).
#include <iterator>
#include <vector>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "interface/registry/MCPlugins.h"
#include "platform/dialogs.h"

namespace {

// All four Register calls at the end of this file pass this one name, so the strings, dialogs and
// menus end up under the same module.
const char kModule[] = "PlugIns/Glyphery";
const char kFont[] = "Liberation Sans";
// DS_SETFONT announces that the template names a font, which Page supplies as kFont at 8 points.
// WS_CAPTION goes with the caption text that Page also fills in.
const DWORD kPageStyle = WS_CHILD | WS_CAPTION | DS_SETFONT;
// BS_OWNERDRAW leaves the painting to code that answers the draw message, so a button with this
// style shows nothing by itself.
const DWORD kSymbol = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The records in the palette's order; the menu commands 38960 to 38969
// follow it.
CPluginMusic s_records[] = {
    CPluginMusic(RUNTIME_CLASS(CPageNotes), 10),     CPluginMusic(RUNTIME_CLASS(CPageAccents), 10),
    CPluginMusic(RUNTIME_CLASS(CPageDynamics), 10),  CPluginMusic(RUNTIME_CLASS(CPageTempo), 10),
    CPluginMusic(RUNTIME_CLASS(CPageText), 10),      CPluginMusic(RUNTIME_CLASS(CPageKey), 10),
    CPluginMusic(RUNTIME_CLASS(CPageMeter), 10),     CPluginMusic(RUNTIME_CLASS(CPageClef), 10),
    CPluginMusic(RUNTIME_CLASS(CPageOrnaments), 10), CPluginMusic(RUNTIME_CLASS(CPageRepeats), 10),
};

// Keys are page template ids, control ids and plain string ids in one table, so a number must not
// be reused for a second meaning. The texts of the symbol buttons are found by the same ids that
// the item lists below place, and a renumbered button needs its row here changed too. The
// ampersands in the page names mark the mnemonic letters N, A, D, C, O, T, G, K, M and R, which
// are all different; a new page name should keep them so.
const PfStringEntry kStrings[] = {
    {IDD_PAGE_NOTES, "&Notes"},
    {IDD_PAGE_ACCENTS, "&Accents"},
    {IDD_PAGE_DYNAMICS, "&Dynamics"},
    {IDD_PAGE_CLEF, "&Clef"},
    {IDD_PAGE_ORNAMENTS, "&Ornaments"},
    {IDD_PAGE_TEMPO, "&Tempo"},
    {IDD_PAGE_TEXT, "Text/&Graphics"},
    {IDD_PAGE_KEY, "&Key"},
    {IDD_PAGE_METER, "&Meter"},
    {IDD_PAGE_REPEATS, "&Repeats"},
    // Notes page.
    {18433, "Double Whole Note"},
    {18434, "Whole Note"},
    {18435, "Half Note"},
    {18436, "Quarter Note"},
    {18437, "8th Note"},
    {18438, "16th Note"},
    {18439, "32nd Note"},
    {18440, "64th Note"},
    {18441, "128th Note"},
    {18442, "Dot"},
    {18443, "Double Dot"},
    {18444, "Toggle tuplet entry mode"},
    {18445, "Double Flat"},
    {18446, "Flat"},
    {18447, "Natural"},
    {18448, "Sharp"},
    {18449, "Double Sharp"},
    {18455, "Reminder"},
    {18456, "Grace Note"},
    {18457, "Tie"},
    {18458, "Slur"},
    {IDC_AUX_IRREGULAR, "Number of irregular note values in the tuplet. "},
    {IDC_AUX_NORMAL, "Number of normal note values in the tuplet."},
    {18475, "Whole Note"},
    {18476, "Half Note"},
    {18477, "Quarter Note"},
    {18478, "8th Note"},
    {18479, "16th Note"},
    {18480, "32nd Note"},
    {18481, "64th Note"},
    {18485, "Double Whole Rest"},
    {18486, "Whole Rest"},
    {18487, "Half Rest"},
    {18488, "Quarter Rest"},
    {18489, "8th Rest"},
    {18490, "16th Rest"},
    {18491, "32nd Rest"},
    {18492, "64th Rest"},
    {18493, "128th Rest"},
    // Accents.
    {18801, "Staccato"},
    {18802, "Wedge (Staccatissimo)"},
    {18803, "Accent"},
    {18804, "Accent Dash"},
    {18805, "Accent Staccato"},
    {18806, "Accent Wedge"},
    {18807, "Dash (Legato/Tenuto)"},
    {18808, "Dash Staccato"},
    {18809, "Marcato"},
    {18810, "Marcato Dash"},
    {18811, "Marcato Staccato"},
    {18812, "Marcato Wedge"},
    {18813, "Comma"},
    {18814, "Sforzando"},
    {18815, "Forzato"},
    {18816, "Sforzato"},
    {18830, "Up Bow"},
    {18831, "Down Bow"},
    {18832, "Left Hand Pizzicato"},
    {18833, "Snap Pizzicato"},
    {18834, "Natural Harmonic"},
    {18835, "Double Tongue"},
    {18836, "Triple Tongue"},
    // Dynamics.
    {18501, "Medium Loud"},
    {18502, "Loud"},
    {18503, "Louder"},
    {18504, "Very Loud"},
    {18505, "Extremely Loud"},
    {18506, "Loud then Quiet"},
    {18507, "Medium Quiet"},
    {18508, "Quiet"},
    {18509, "Quieter"},
    {18510, "Very Quiet"},
    {18511, "Extremely Quiet"},
    {18515, "Crescendo"},
    {18516, "Decrescendo"},
    {18517, "Diminuendo"},
    {18530, "Crescendo"},
    {18531, "Decrescendo"},
    // Clefs and transpositions.
    {18621, "Treble Clef"},
    {18622, "Treble Clef (+1 octave)"},
    {18623, "Treble Clef (-1 octave)"},
    {18624, "Alto Clef (Viola Clef)"},
    {18625, "Tenor Clef"},
    {18626, "Drum Clef"},
    {18627, "Bass Clef"},
    {18628, "Bass Clef (+1 octave)"},
    {18629, "Bass Clef (-1 octave)"},
    {18635, "Transpose Up One Octave"},
    {18636, "Transpose Down One Octave"},
    {18637, "Transpose Down Two Octaves"},
    // Ornaments.
    {18851, "Simple Trill"},
    {18852, "Sharp Trill"},
    {18853, "Natural Trill"},
    {18854, "Flat Trill"},
    {18860, "Single Mordent"},
    {18861, "Double Mordent"},
    {18862, "Inverted Single Mordent"},
    {18863, "Inverted Double Mordent"},
    {18870, "Simple Turn"},
    {18871, "Turn beginning on sharp"},
    {18872, "Turn beginning on flat"},
    {18873, "Glissando"},
    {18880, "Bend"},
    {18881, "Fall"},
    {18882, "Doit"},
    {18883, "Slide"},
    {18884, "Shake"},
    {18885, "Spill"},
    {18886, "Rip"},
    {18900, "Arpeggio"},
    {18901, "Arpeggio Up"},
    {18902, "Arpeggio Down"},
    {18910, "8th Note Tremolo"},
    {18911, "16th Note Tremolo"},
    {18912, "32nd Note Tremolo"},
    // Key.
    {IDC_KEY, "This is how the key signature looks in the Music Score"},
    {IDC_KEY_MAJOR, "Select a Major Key"},
    {IDC_KEY_MINOR, "Select a Minor Key"},
    {IDC_KEY_SHARPS, "Select key signature according to the number of sharps"},
    {IDC_KEY_FLATS, "Select key signature according to the number of flats"},
    // Meters.
    {18571, "4 beats per measure, quarter note takes the beat"},
    {18572, "2 beats per measure, half note takes the beat"},
    {18573, "3 beats per measure, quarter note takes the beat"},
    {18574, "Common Time"},
    {18575, "Cut Time"},
    {18576, "6 beats per measure, eighth note takes the beat"},
    {18577, "Custom meter"},
    {IDC_METER_NUMERATOR, "Numerator (beats per measure) for custom meter"},
    {IDC_METER_DENOMINATOR, "Denominator (beat) for custom meter"},
    // Tempo.
    {18601, "Slow Down"},
    {18602, "Return To Original Tempo"},
    {18603, "Speed Up"},
    {18604, "New Tempo"},
    {18605, "Fermata"},
    {18606, "Grand Pause"},
    {18607, "Long Pause"},
    {18608, "Pause (Railroad Tracks)"},
    {18609, "Set tempo according to expression"},
    {IDC_AUX_TEMPO_TEXT, "Text displayed for tempo expression"},
    {IDC_AUX_TEMPO_MENU, "Select tempo expression"},
    // Texts and graphics.
    {IDC_TEXT_GENERAL, "General Text"},
    {IDC_TEXT_MARKER, "Marker"},
    {IDC_TEXT_LETTER, "Rehearsal Letter"},
    {IDC_TEXT_NUMBER, "Rehearsal Number"},
    {18660, "Text"},
    {18661, "Marker"},
    {18662, "A"},
    {18663, "1"},
    {IDC_LYRIC, "Lyric"},
    {IDS_LYRIC, "Lyric"},
    {IDC_CHORD, "Chord Symbol"},
    {IDC_PEDAL, "Full Pedal"},
    {IDC_LYRIC_TEXT, "Enter lyric text (Separate lines by typing Ctrl+Enter)"},
    {18700, "Title"},
    {18701, "Subtitle"},
    {18702, "Dedication"},
    {18703, "Composer"},
    {18704, "Arranger"},
    {18705, "Text Author"},
    {18706, "Copyright"},
    {18707, "Subject Header"},
    {18708, "Quote"},
    {18709, "Verse Number"},
    {18710, "Metric Scheme"},
    {18711, "Tune"},
    {18712, "Opus Number"},
    // Repeats.
    {18921, "Repeat 8th Notes"},
    {18922, "Repeat 16th Notes"},
    {18923, "Repeat 32nd Notes"},
    {18924, "Repeat Pattern"},
    {18925, "Repeat Measure"},
    {18926, "Repeat Above"},
    {18930, "Left Repeat Bar"},
    {18931, "Right Repeat Bar"},
    {18932, "End of Repeat Section"},
    {18933, "Segno"},
    {18934, "Coda"},
    {18935, "Intro Begin"},
    {18936, "Intro End"},
    {18938, "Coda expression for directing the player between sections"},
    {IDC_AUX_FLOW_TEXT, "Text displayed for coda expression"},
    {IDC_AUX_FLOW_MENU, "Select coda expression"},
};

// Laid out like a Windows menu template: MF_END on the first row closes the top level, which has
// just that one popup, and the rows after it are the popup's items up to the next MF_END. A row
// added after "Prestissimo" would therefore have to take over its MF_END. The ids rise with the
// position from 47107 to 47125, but the separators take up positions without using an id, so
// position and id do not stay in step: "Adagietto" is 47114 at position 8 of the popup, counted
// from 0.
const PfMenuEntry kTempoExpressions[] = {
    {MF_POPUP | MF_END, 0, "Tempo"},
    {0, 47107, "Larghissimo"},
    {0, 47108, "Adagissimo"},
    {0, 47109, "Lentissimo"},
    {0, 47110, "Largo"},
    {0, 47111, "Adagio"},
    {0, 47112, "Lento"},
    {0, 47113, "Larghetto"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 47114, "Adagietto"},
    {0, 47115, "Andante"},
    {0, 47116, "Andantino"},
    {0, 47117, "Moderato"},
    {0, 47118, "Allegretto"},
    {0, 47119, "Allegro"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 47120, "Vivace"},
    {0, 47121, "Vivo"},
    {0, 47122, "Presto"},
    {0, 47123, "Allegrissimo"},
    {0, 47124, "Vivacissimo"},
    {MF_STRING | MF_END, 47125, "Prestissimo"},
};

// Same layout as the tempo menu. "Fine" has the lowest id, 47140, yet stands last and carries
// MF_END, so an item has to be identified by its id and not by its place.
const PfMenuEntry kFlowExpressions[] = {
    {MF_POPUP | MF_END, 0, "Coda"},
    {0, 47141, "D.C."},
    {0, 47142, "D.C. al Fine"},
    {0, 47143, "D.C. al Segno"},
    {0, 47144, "D.C. al Segno e poi la Coda"},
    {MF_SEPARATOR, 0, nullptr},
    {0, 47145, "D.S."},
    {0, 47146, "D.S. al Fine"},
    {0, 47147, "D.S. al Coda"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, 47140, "Fine"},
};

// The text stays empty because the button is owner-drawn; what it stands for is carried by the id
// alone, which ties it to its tip in kStrings and to the page's own symbol table.
PfDialogItem Symbol(int id, short x, short y, short cx, short cy) {
  return {"Button", "", id, kSymbol, 0, x, y, cx, cy};
}
// The id is -1, the usual value for a static control that no code needs to look up. A height of 1
// turns the sunken frame into a thin dividing rule.
PfDialogItem Line(short x, short y, short cx, short cy) {
  return {"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, x, y, cx, cy};
}

// A row of buttons of one width from x on.
void Row(std::vector<PfDialogItem>& items, std::initializer_list<int> ids, short x, short y, short cx, short cy,
         short step) {
  // The step runs from left edge to left edge, so the gap between two buttons is step minus cx:
  // with a width of 14 and a step of 15 it is 1. An empty id list adds nothing.
  for (int id : ids) {
    items.push_back(Symbol(id, x, y, cx, cy));
    // Adding two shorts gives an int, hence the cast back. x is a by-value parameter, so the
    // caller has to give the start of its next row itself.
    x = (short)(x + step);
  }
}

// Coordinates are dialog units within the 190 by 70 area that Page sets. The nine note buttons
// start at 3 and step by 15, so the last one begins at 3 + 8 * 15 = 123 and ends at 137, just
// before the dots at 140. The lower row ends at 40 + 26 = 66, inside the height of 70. Another
// note value would not fit without moving the dots and the grace note.
std::vector<PfDialogItem> NotesItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18433, 18434, 18435, 18436, 18437, 18438, 18439, 18440, 18441}, 3, 6, 14, 26, 15);
  Row(items, {18442, 18443}, 140, 6, 9, 26, 10);
  items.push_back(Symbol(18456, 163, 6, 16, 26));
  items.push_back(Line(3, 36, 184, 1));
  Row(items, {18445, 18446, 18447, 18448, 18449, 18455}, 3, 40, 14, 26, 15);
  Row(items, {18457, 18458}, 94, 40, 26, 26, 27);
  items.push_back(Symbol(18444, 150, 40, 37, 26));
  return items;
}

// The upper row is nearly full: its thirteenth button starts at 3 + 12 * 14 = 171 and ends at 184.
// The bow and string marks below end at 100, which leaves room for the three wider buttons from
// 103 to 185.
std::vector<PfDialogItem> AccentItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18801, 18802, 18803, 18804, 18805, 18806, 18807, 18808, 18809, 18810, 18811, 18812, 18813}, 3, 6, 13, 24,
      14);
  items.push_back(Line(3, 35, 184, 1));
  Row(items, {18830, 18831, 18832, 18833, 18834, 18835, 18836}, 3, 40, 13, 24, 14);
  Row(items, {18814, 18815, 18816}, 103, 40, 26, 24, 28);
  return items;
}

// Loud marks are in the first row and quiet marks in the second, on the same columns, so that each
// pair of degrees stands one above the other. Button 18506 is set apart at the right edge, since
// it belongs to neither scale. Below the rule, the three word buttons end at 113 and the two wide
// ones start at 120.
std::vector<PfDialogItem> DynamicItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18501, 18502, 18503, 18504, 18505}, 3, 3, 20, 16, 21);
  items.push_back(Symbol(18506, 160, 3, 26, 16));
  Row(items, {18507, 18508, 18509, 18510, 18511}, 3, 21, 20, 16, 21);
  items.push_back(Line(3, 41, 184, 1));
  Row(items, {18515, 18516, 18517}, 3, 46, 36, 20, 37);
  Row(items, {18530, 18531}, 120, 46, 32, 20, 34);
  return items;
}

// Both rows use the same six columns, the last from 4 + 5 * 31 = 159 to 187. The second row mixes
// three clefs with the three transpositions, which are a different class of element in the page's
// symbol table.
std::vector<PfDialogItem> ClefItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18621, 18622, 18623, 18624, 18625, 18626}, 4, 4, 28, 30, 31);
  Row(items, {18627, 18628, 18629, 18635, 18636, 18637}, 4, 37, 28, 30, 31);
  return items;
}

// Two blocks side by side: three rows of four buttons that end at 78, and from 85 on the narrower
// ones. The seven buttons at the top right end at 85 + 6 * 15 + 14 = 189, one unit short of the
// page width, so that row cannot grow.
std::vector<PfDialogItem> OrnamentItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18851, 18852, 18853, 18854}, 3, 3, 18, 20, 19);
  Row(items, {18860, 18861, 18862, 18863}, 3, 25, 18, 20, 19);
  Row(items, {18870, 18871, 18872, 18873}, 3, 47, 18, 20, 19);
  // A vertical rule, 1 wide and 64 high, between the two blocks; the fields are those that
  // Line(81, 3, 1, 64) would give.
  items.push_back({"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, 81, 3, 1, 64});
  Row(items, {18880, 18881, 18882, 18883, 18884, 18885, 18886}, 85, 3, 14, 28, 15);
  Row(items, {18900, 18901, 18902}, 85, 36, 14, 30, 15);
  Row(items, {18910, 18911, 18912}, 135, 36, 14, 30, 15);
  return items;
}

// CBS_DROPDOWNLIST lets the user pick an entry but not type one. There is no CBS_SORT, so entries
// keep the order in which they are added, and the init tables below depend on that.
const DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
// ES_AUTOHSCROLL lets the text run on past the visible width; without it, typing would stop at the
// right edge of the field.
const DWORD kField = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// ES_WANTRETURN makes Enter start a new line in the box; without it the key would go to the
// dialog's default button.
const DWORD kTextBox = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
const DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Takes no style beyond WS_VISIBLE, so an ampersand in the text is read as a mnemonic mark and is
// not shown.
PfDialogItem Label(const char* text, int id, short x, short y, short cx, short cy) {
  return {"Static", text, id, WS_VISIBLE, 0, x, y, cx, cy};
}

// The order of the items matters: the mnemonic of a static label moves the focus to the next
// control that can take it, so each label has to stay directly before its combo box. The letters
// a, i, S and F differ for the same reason. The heights of 100 and 120 exceed the page because the
// height of a drop-down list in a template includes the opened list. The boxes are empty here and
// get their entries from kKeyInit.
std::vector<PfDialogItem> KeyItems() {
  return {
      Symbol(IDC_KEY, 4, 4, 70, 62),
      Label("M&ajor Keys", -1, 80, 5, 52, 8),
      {"ComboBox", "", IDC_KEY_MAJOR, kList, 0, 134, 3, 52, 120},
      Label("M&inor Keys", -1, 80, 21, 52, 8),
      {"ComboBox", "", IDC_KEY_MINOR, kList, 0, 134, 19, 52, 120},
      Label("&Sharps", -1, 80, 38, 48, 8),
      {"ComboBox", "", IDC_KEY_SHARPS, kList, 0, 80, 48, 48, 100},
      Label("&Flats", -1, 134, 38, 52, 8),
      {"ComboBox", "", IDC_KEY_FLATS, kList, 0, 134, 48, 52, 100},
  };
}

// The group box spans 102 to 186 and encloses the custom button and the two fields. The fields
// share the same left edge and width with a rule between them, 20 to 32 above, 36 for the rule and
// 41 to 53 below, so they read like a fraction.
std::vector<PfDialogItem> MeterItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18571, 18572, 18573}, 4, 4, 28, 29, 31);
  Row(items, {18574, 18575, 18576}, 4, 37, 28, 29, 31);
  items.push_back({"Button", "Custom", -1, WS_VISIBLE | BS_GROUPBOX, 0, 102, 1, 84, 66});
  items.push_back(Symbol(IDC_METER_CUSTOM, 108, 13, 32, 48));
  items.push_back({"Edit", "", IDC_METER_NUMERATOR, kField, 0, 146, 20, 34, 12});
  items.push_back(Line(146, 36, 34, 1));
  items.push_back({"Edit", "", IDC_METER_DENOMINATOR, kField, 0, 146, 41, 34, 12});
  return items;
}

// The right side has three columns at 42, 91 and 140. The wide button 18609 covers them exactly:
// two steps of 49 plus one width of 47 make 145, ending at 187. Changing the column step means
// changing that width as well.
std::vector<PfDialogItem> TempoItems() {
  std::vector<PfDialogItem> items;
  items.push_back(Symbol(18604, 4, 4, 32, 30));
  items.push_back(Symbol(18605, 4, 37, 32, 30));
  Row(items, {18601, 18602, 18603}, 42, 4, 47, 18, 49);
  items.push_back(Symbol(18609, 42, 25, 145, 18));
  Row(items, {18606, 18607, 18608}, 42, 46, 47, 21, 49);
  return items;
}

// The pedal button is 82 wide because it lies below the two 40-wide buttons and the gap of 2
// between them, from 50 to 132. The chord button fills the full height at the right.
std::vector<PfDialogItem> TextItems() {
  std::vector<PfDialogItem> items;
  items.push_back(Symbol(IDC_TEXT_GENERAL, 4, 4, 42, 20));
  items.push_back(Symbol(IDC_TEXT_MARKER, 4, 25, 42, 20));
  items.push_back(Symbol(IDC_LYRIC, 4, 46, 42, 21));
  items.push_back(Symbol(IDC_TEXT_LETTER, 50, 4, 40, 28));
  items.push_back(Symbol(IDC_TEXT_NUMBER, 92, 4, 40, 28));
  items.push_back(Symbol(IDC_PEDAL, 50, 36, 82, 31));
  items.push_back(Symbol(IDC_CHORD, 136, 4, 50, 63));
  return items;
}

// The lower half is 38 high. The two wide buttons in its middle share that height as 18 + 2 + 18,
// so they line up at top and bottom with the tall ones beside them. In the upper row 18935 and
// 18936 follow directly on 18926, although their ids belong to the later group.
std::vector<PfDialogItem> RepeatItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18921, 18922, 18923, 18924, 18925, 18926, 18935, 18936}, 3, 3, 21, 22, 23);
  items.push_back(Symbol(18930, 3, 29, 20, 38));
  items.push_back(Symbol(18931, 25, 29, 20, 38));
  items.push_back(Symbol(18932, 49, 29, 90, 18));
  items.push_back(Symbol(18938, 49, 49, 90, 18));
  items.push_back(Symbol(18933, 143, 29, 20, 38));
  items.push_back(Symbol(18934, 166, 29, 20, 38));
  return items;
}

// Each row adds one string to the combo box with the given id, and as the boxes are unsorted the
// row order becomes the list index. For both modes index 0 to 7 is the number of sharps, and index
// 8 to 14 stands for 1 to 7 flats, that is index minus 7. "E-Flat" is at index 10 and has 3 flats;
// its relative minor "c" is at index 10 of the minor list. In the last two boxes the index is the
// number itself. Inserting or reordering rows breaks these relations.
const PfDialogInit kKeyInit[] = {
    {IDC_KEY_MAJOR, "C"},       {IDC_KEY_MAJOR, "G"},       {IDC_KEY_MAJOR, "D"},       {IDC_KEY_MAJOR, "A"},
    {IDC_KEY_MAJOR, "E"},       {IDC_KEY_MAJOR, "B"},       {IDC_KEY_MAJOR, "F-Sharp"}, {IDC_KEY_MAJOR, "C-Sharp"},
    {IDC_KEY_MAJOR, "F"},       {IDC_KEY_MAJOR, "B-Flat"},  {IDC_KEY_MAJOR, "E-Flat"},  {IDC_KEY_MAJOR, "A-Flat"},
    {IDC_KEY_MAJOR, "D-Flat"},  {IDC_KEY_MAJOR, "G-Flat"},  {IDC_KEY_MAJOR, "C-Flat"},  {IDC_KEY_MINOR, "a"},
    {IDC_KEY_MINOR, "e"},       {IDC_KEY_MINOR, "b"},       {IDC_KEY_MINOR, "f-sharp"}, {IDC_KEY_MINOR, "c-sharp"},
    {IDC_KEY_MINOR, "g-sharp"}, {IDC_KEY_MINOR, "d-sharp"}, {IDC_KEY_MINOR, "a-sharp"}, {IDC_KEY_MINOR, "d"},
    {IDC_KEY_MINOR, "g"},       {IDC_KEY_MINOR, "c"},       {IDC_KEY_MINOR, "f"},       {IDC_KEY_MINOR, "b-flat"},
    {IDC_KEY_MINOR, "e-flat"},  {IDC_KEY_MINOR, "a-flat"},  {IDC_KEY_SHARPS, "0"},      {IDC_KEY_SHARPS, "1"},
    {IDC_KEY_SHARPS, "2"},      {IDC_KEY_SHARPS, "3"},      {IDC_KEY_SHARPS, "4"},      {IDC_KEY_SHARPS, "5"},
    {IDC_KEY_SHARPS, "6"},      {IDC_KEY_SHARPS, "7"},      {IDC_KEY_FLATS, "0"},       {IDC_KEY_FLATS, "1"},
    {IDC_KEY_FLATS, "2"},       {IDC_KEY_FLATS, "3"},       {IDC_KEY_FLATS, "4"},       {IDC_KEY_FLATS, "5"},
    {IDC_KEY_FLATS, "6"},       {IDC_KEY_FLATS, "7"},
};

// One line: the label, the field and the arrow that drops the menu.
const PfDialogItem kAuxTempoItems[] = {
    {"Static", "Text", -1, WS_VISIBLE, 0, 4, 5, 20, 8},
    {"Edit", "", IDC_AUX_TEMPO_TEXT, kField, 0, 26, 3, 152, 12},
    {"Button", "", IDC_AUX_TEMPO_MENU, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 181, 3, 14, 12},
};

// Same geometry as the tempo form, with its own ids for the field and the arrow. The field ends at
// 178 and the arrow runs from 181 to 195, inside the form width of 200.
const PfDialogItem kAuxFlowItems[] = {
    {"Static", "Text", -1, WS_VISIBLE, 0, 4, 5, 20, 8},
    {"Edit", "", IDC_AUX_FLOW_TEXT, kField, 0, 26, 3, 152, 12},
    {"Button", "", IDC_AUX_FLOW_MENU, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 181, 3, 14, 12},
};

// Verse and chorus show the location; a block hides it for its text and
// "Insert" (the two share the right of the top line).
const PfDialogItem kAuxLyricItems[] = {
    {"Static", "Type", -1, WS_VISIBLE, 0, 4, 5, 20, 8},
    {"ComboBox", "", IDC_LYRIC_TYPE, kList, 0, 26, 3, 58, 60},
    {"Static", "Location", IDC_LYRIC_LOCATION_LABEL, WS_VISIBLE, 0, 90, 5, 32, 8},
    {"ComboBox", "", IDC_LYRIC_LOCATION, kList, 0, 124, 3, 72, 60},
    {"Button", "Insert", IDC_LYRIC_INSERT, kPush, 0, 150, 2, 46, 14},
    {"Edit", "", IDC_LYRIC_TEXT, kTextBox, 0, 4, 20, 192, 49},
};

// One table fills two boxes, told apart by the id in each row. The order gives the index: "Block"
// is 2 in the type list, and "Above Staff" is 0 in the location list.
const PfDialogInit kAuxLyricInit[] = {
    {IDC_LYRIC_TYPE, "Verse"},           {IDC_LYRIC_TYPE, "Chorus"},          {IDC_LYRIC_TYPE, "Block"},
    {IDC_LYRIC_LOCATION, "Above Staff"}, {IDC_LYRIC_LOCATION, "Below Staff"}, {IDC_LYRIC_LOCATION, "Between Staves"},
};

// The box is given 60 units of height for its opened list, while the form itself is registered
// with a height of 16.
const PfDialogItem kAuxPedalItems[] = {
    {"Static", "Pedal Style", -1, WS_VISIBLE, 0, 4, 4, 44, 8},
    {"ComboBox", "", IDC_PEDAL_STYLE, kList, 0, 50, 2, 90, 60},
};

// The row order is the list index, 0 to 2, because kList does not sort.
const PfDialogInit kAuxPedalInit[] = {
    {IDC_PEDAL_STYLE, "Pedal, *"},
    {IDC_PEDAL_STYLE, "Pedal, +"},
    {IDC_PEDAL_STYLE, "Pedal, Z"},
};

// The kind box and "Insert" lack WS_VISIBLE and so start hidden until code shows them, while the
// check box and the text box are visible from the start. The kind box has CBS_SORT, so an index
// there follows the alphabet and not the order of adding; code must not take it for the number of
// a kind. The form is registered without init rows, so the list starts empty and has to be filled
// at run time.
const PfDialogItem kAuxTitleItems[] = {
    {"Button", "Title page text", IDC_TITLE_ON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 4, 4, 70, 10},
    {"ComboBox", "", IDC_TITLE_KIND, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 0, 78, 2, 70, 120},
    {"Button", "Insert", IDC_TITLE_INSERT, WS_TABSTOP | BS_PUSHBUTTON, 0, 152, 2, 44, 14},
    {"Edit", "", IDC_TITLE_TEXT, kTextBox, 0, 4, 19, 192, 28},
};

// ES_NUMBER keeps typed input in the two count fields to digits, though a field can still be
// empty. The text beside the first field starts empty and has SS_NOPREFIX, so an ampersand set
// there later is shown as it is. The group box and the notehead label have ids of their own, while
// the two plain labels inside the group use -1 and cannot be told apart by id.
const PfDialogItem kAuxNoteItems[] = {
    {"Button", "Display Rests", IDC_AUX_RESTS, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 7, 7, 70, 10},
    {"Static", "Notehead", IDC_AUX_HEAD_LABEL, WS_VISIBLE, 0, 92, 8, 34, 10},
    {"ComboBox", "", IDC_AUX_HEAD, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 128, 6, 66, 120},
    {"Button", "Tuplet", IDC_AUX_TUPLET_GROUP, WS_VISIBLE | BS_GROUPBOX, 0, 4, 22, 192, 40},
    {"Static", "Number of notes", -1, WS_VISIBLE, 0, 10, 34, 56, 10},
    {"Edit", "", IDC_AUX_IRREGULAR, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER, 0, 68, 32, 30, 12},
    {"Static", "", IDC_AUX_EQUIV, WS_VISIBLE | SS_NOPREFIX, 0, 112, 34, 80, 10},
    {"Static", "Against:", -1, WS_VISIBLE, 0, 10, 48, 56, 10},
    {"Edit", "", IDC_AUX_NORMAL, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_NUMBER, 0, 68, 46, 30, 12},
    {"ComboBox", "", IDC_AUX_UNITS, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 112, 46, 80, 120},
};

// The index follows the row order in both lists. "Normal  (Sol)" is therefore index 4, and index 0
// is the triangle, so the ordinary notehead has to be selected explicitly. In the unit list index
// n stands for a note of 1 / 2^n: "8th Note" is at index 3, and 2^3 = 8.
const PfDialogInit kAuxNoteInit[] = {
    {IDC_AUX_HEAD, "Triangle  (Do)"}, {IDC_AUX_HEAD, "Half Circle  (Re)"},
    {IDC_AUX_HEAD, "Diamond  (Mi)"},  {IDC_AUX_HEAD, "Right Triangle  (Fa)"},
    {IDC_AUX_HEAD, "Normal  (Sol)"},  {IDC_AUX_HEAD, "Rectangle  (La)"},
    {IDC_AUX_HEAD, "Pie  (Ti)"},      {IDC_AUX_HEAD, "X"},
    {IDC_AUX_HEAD, "Square"},         {IDC_AUX_HEAD, "Slash"},
    {IDC_AUX_HEAD, "Cross"},          {IDC_AUX_HEAD, "None"},
    {IDC_AUX_UNITS, "Whole Note"},    {IDC_AUX_UNITS, "Half Note"},
    {IDC_AUX_UNITS, "Quarter Note"},  {IDC_AUX_UNITS, "8th Note"},
    {IDC_AUX_UNITS, "16th Note"},     {IDC_AUX_UNITS, "32nd Note"},
    {IDC_AUX_UNITS, "64th Note"},
};

// The item lists live as long as the process: the templates point into them.
std::vector<PfDialogItem> g_notes, g_accents, g_dynamics, g_clefs, g_ornaments, g_key, g_meters, g_tempos, g_texts,
    g_repeats;
// The address of this buffer is what gets registered, so nothing may be added after that: growth
// could move the elements.
std::vector<PfDialogTemplate> g_templates;

// Stores the address and length of the list as they are at the time of the call, not a copy. The
// list must be filled before and stay unchanged afterwards, and a temporary vector must not be
// passed. Pages without combo entries leave init null with a count of 0.
PfDialogTemplate Page(UINT id, const char* caption, const std::vector<PfDialogItem>& items,
                      const PfDialogInit* init = nullptr, size_t inits = 0) {
  return {id, kPageStyle, 0, 0, 0, 190, 70, caption, kFont, 8, items.data(), items.size(), init, inits};
}

// Taking the array by reference lets the compiler deduce kItems, so the item count cannot drift
// from the table. DS_CONTROL makes the form behave as a part of the dialog that holds it,
// including moving through its controls with Tab. The width is fixed at 200 and the caption is
// empty, since the style has no title bar.
template <size_t kItems>
PfDialogTemplate Form(UINT id, short cy, const PfDialogItem (&items)[kItems], const PfDialogInit* init = nullptr,
                      size_t inits = 0) {
  return {id, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 200, cy, "", kFont, 8, items, kItems, init, inits};
}

}  // namespace

// Builds the item lists, then the templates that point to them, then registers the tables, and
// that order is required. Repeated calls return at once, so it may be called from more than one
// place.
void GlypheryRegisterResources() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so a call that came back in during registration would also return
  // at once.
  done = true;
  // From here to the last list, the vectors must be complete before the first Page call; a list
  // still empty at that moment would give a template with no items.
  g_notes = NotesItems();
  g_accents = AccentItems();
  g_dynamics = DynamicItems();
  g_clefs = ClefItems();
  g_ornaments = OrnamentItems();
  g_key = KeyItems();
  g_meters = MeterItems();
  g_tempos = TempoItems();
  g_texts = TextItems();
  g_repeats = RepeatItems();
  // Assigned in one step, so the vector has its final size before its address is passed on. The
  // last entry is spelled out but has the same style, width and font as those made by Form.
  g_templates = {
      Page(IDD_PAGE_KEY, "Key", g_key, kKeyInit, std::size(kKeyInit)),
      Page(IDD_PAGE_METER, "Meter", g_meters),
      Page(IDD_PAGE_TEMPO, "Tempo", g_tempos),
      Page(IDD_PAGE_TEXT, "Text", g_texts),
      Page(IDD_PAGE_REPEATS, "Repeats", g_repeats),
      Form(IDD_AUX_TEMPO, 18, kAuxTempoItems),
      Form(IDD_AUX_FLOW, 18, kAuxFlowItems),
      Form(IDD_AUX_LYRIC, 73, kAuxLyricItems, kAuxLyricInit, std::size(kAuxLyricInit)),
      Form(IDD_AUX_PEDAL, 16, kAuxPedalItems, kAuxPedalInit, std::size(kAuxPedalInit)),
      Form(IDD_AUX_TITLE, 51, kAuxTitleItems),
      Page(IDD_PAGE_NOTES, "Notes", g_notes),
      Page(IDD_PAGE_ACCENTS, "Accents", g_accents),
      Page(IDD_PAGE_DYNAMICS, "Dynamics", g_dynamics),
      Page(IDD_PAGE_CLEF, "Clef", g_clefs),
      Page(IDD_PAGE_ORNAMENTS, "Ornaments", g_ornaments),
      {IDD_AUX_NOTE, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 200, 65, "", kFont, 8, kAuxNoteItems,
       std::size(kAuxNoteItems), kAuxNoteInit, std::size(kAuxNoteInit)},
  };
  // The row count comes from the array itself, so new strings need no other change here.
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, g_templates.data(), g_templates.size());
  // A menu table has no id of its own in its rows, unlike the strings and dialogs, so each menu is
  // registered by a separate call that names its resource id.
  RegisterMenuTable(kModule, IDR_TEMPO_EXPRESSIONS, kTempoExpressions, std::size(kTempoExpressions));
  RegisterMenuTable(kModule, IDR_FLOW_EXPRESSIONS, kFlowExpressions, std::size(kFlowExpressions));
}

// extern "C" keeps the symbol name free of C++ decoration, so it can be looked up by its plain
// name.
extern "C" int GetPluginVersion() { return 1; }

// May be called again: both the resources and the records are guarded by a static flag, and the
// result is the same each time.
extern "C" int InitPlugins() {
  // Comes before the records are added, so that the templates and strings are already registered
  // when a page becomes known.
  GlypheryRegisterResources();
  // A second call registers nothing more: each page would show twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    // The loop variable is a reference, so the address passed on is that of the static record and
    // stays valid; a copy would be gone after each round.
    for (CPluginMusic& record : s_records) CPluginMusic::AddPlugin(&record);
  }
  // The number of entries in s_records, written as a literal, so it has to be changed together
  // with that array. Later calls return it too, although they add nothing.
  return 10;
}
