// The plug-in's entry points, its palette-page records and its resources:
// the page and form templates and the strings (titles and tips).
#include <iterator>
#include <vector>

#include "glyphery/GlypheryIds.h"
#include "glyphery/GlypheryPages.h"
#include "interface/registry/MCPlugins.h"
#include "platform/dialogs.h"

namespace {

const char kModule[] = "PlugIns/Glyphery";
const char kFont[] = "Liberation Sans";
const DWORD kPageStyle = WS_CHILD | WS_CAPTION | DS_SETFONT;
const DWORD kSymbol = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The records in their places; the tempo, text, key, meter and repeats
// pages take the free places (4 to 7 and 10) when they come.
CPluginMusic s_records[] = {
    CPluginMusic(RUNTIME_CLASS(CPageNotes), 10), CPluginMusic(RUNTIME_CLASS(CPageAccents), 10),
    CPluginMusic(RUNTIME_CLASS(CPageDynamics), 10),
    // 4 tempo, 5 text and graphics, 6 key, 7 meter
    CPluginMusic(RUNTIME_CLASS(CPageClef), 10), CPluginMusic(RUNTIME_CLASS(CPageOrnaments), 10),
    // 10 repeats
};

const PfStringEntry kStrings[] = {
    {IDD_PAGE_NOTES, "&Notes"},
    {IDD_PAGE_ACCENTS, "&Accents"},
    {IDD_PAGE_DYNAMICS, "&Dynamics"},
    {IDD_PAGE_CLEF, "&Clef"},
    {IDD_PAGE_ORNAMENTS, "&Ornaments"},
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
};

PfDialogItem Symbol(int id, short x, short y, short cx, short cy) {
  return {"Button", "", id, kSymbol, 0, x, y, cx, cy};
}
PfDialogItem Line(short x, short y, short cx, short cy) {
  return {"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, x, y, cx, cy};
}

// A row of buttons of one width from x on.
void Row(std::vector<PfDialogItem>& items, std::initializer_list<int> ids, short x, short y, short cx, short cy,
         short step) {
  for (int id : ids) {
    items.push_back(Symbol(id, x, y, cx, cy));
    x = (short)(x + step);
  }
}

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

std::vector<PfDialogItem> AccentItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18801, 18802, 18803, 18804, 18805, 18806, 18807, 18808, 18809, 18810, 18811, 18812, 18813}, 3, 6, 13, 24,
      14);
  items.push_back(Line(3, 35, 184, 1));
  Row(items, {18830, 18831, 18832, 18833, 18834, 18835, 18836}, 3, 40, 13, 24, 14);
  Row(items, {18814, 18815, 18816}, 103, 40, 26, 24, 28);
  return items;
}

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

std::vector<PfDialogItem> ClefItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18621, 18622, 18623, 18624, 18625, 18626}, 4, 4, 28, 30, 31);
  Row(items, {18627, 18628, 18629, 18635, 18636, 18637}, 4, 37, 28, 30, 31);
  return items;
}

std::vector<PfDialogItem> OrnamentItems() {
  std::vector<PfDialogItem> items;
  Row(items, {18851, 18852, 18853, 18854}, 3, 3, 18, 20, 19);
  Row(items, {18860, 18861, 18862, 18863}, 3, 25, 18, 20, 19);
  Row(items, {18870, 18871, 18872, 18873}, 3, 47, 18, 20, 19);
  items.push_back({"Static", "", -1, WS_VISIBLE | SS_SUNKEN, 0, 81, 3, 1, 64});
  Row(items, {18880, 18881, 18882, 18883, 18884, 18885, 18886}, 85, 3, 14, 28, 15);
  Row(items, {18900, 18901, 18902}, 85, 36, 14, 30, 15);
  Row(items, {18910, 18911, 18912}, 135, 36, 14, 30, 15);
  return items;
}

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
std::vector<PfDialogItem> g_notes, g_accents, g_dynamics, g_clefs, g_ornaments;
std::vector<PfDialogTemplate> g_templates;

PfDialogTemplate Page(UINT id, const char* caption, const std::vector<PfDialogItem>& items) {
  return {id, kPageStyle, 0, 0, 0, 190, 70, caption, kFont, 8, items.data(), items.size(), nullptr, 0};
}

}  // namespace

void GlypheryRegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  g_notes = NotesItems();
  g_accents = AccentItems();
  g_dynamics = DynamicItems();
  g_clefs = ClefItems();
  g_ornaments = OrnamentItems();
  g_templates = {
      Page(IDD_PAGE_NOTES, "Notes", g_notes),
      Page(IDD_PAGE_ACCENTS, "Accents", g_accents),
      Page(IDD_PAGE_DYNAMICS, "Dynamics", g_dynamics),
      Page(IDD_PAGE_CLEF, "Clef", g_clefs),
      Page(IDD_PAGE_ORNAMENTS, "Ornaments", g_ornaments),
      {IDD_AUX_NOTE, WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 200, 65, "", kFont, 8, kAuxNoteItems,
       std::size(kAuxNoteItems), kAuxNoteInit, std::size(kAuxNoteInit)},
  };
  RegisterStringTable(kModule, kStrings, std::size(kStrings));
  RegisterDialogTable(kModule, g_templates.data(), g_templates.size());
}

extern "C" int GetPluginVersion() { return 1; }

extern "C" int InitPlugins() {
  GlypheryRegisterResources();
  // A second call registers nothing more: each page would show twice.
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (CPluginMusic& record : s_records) CPluginMusic::AddPlugin(&record);
  }
  return 10;
}
