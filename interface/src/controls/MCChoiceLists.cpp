// The chord, interval and part choices and their profile keys.
#include "interface/controls/MCChoiceLists.h"

#include <cstdlib>
#include <iterator>
#include <vector>

#include "interface/registry/MCUtilities.h"
#include "kernwood/registry/EventRegistry.h"
#include "platform/profile.h"

namespace {

// Each ID offset is also the chord's flavor number: AddDefaultChoices loads IDS_MC_CHORD_FIRST +
// flavor, so flavor 6 is stored under the name "sus b9". Reordering rows or leaving a gap would
// pair names with the wrong symbol and flavor.
const PfStringEntry kStrings[] = {
    {IDS_MC_CHORD_FIRST + 0, "major"},
    {IDS_MC_CHORD_FIRST + 1, "minor"},
    {IDS_MC_CHORD_FIRST + 2, "diminished"},
    {IDS_MC_CHORD_FIRST + 3, "augmented"},
    {IDS_MC_CHORD_FIRST + 4, "major 7"},
    {IDS_MC_CHORD_FIRST + 5, "minor 7"},
    {IDS_MC_CHORD_FIRST + 6, "sus b9"},
    {IDS_MC_CHORD_FIRST + 7, "major 7 sharp 4"},
    {IDS_MC_CHORD_FIRST + 8, "7"},
    {IDS_MC_CHORD_FIRST + 9, "minor flat 6"},
    {IDS_MC_CHORD_FIRST + 10, "minor 7 flat 5"},
    {IDS_MC_CHORD_FIRST + 11, "sus"},
    {IDS_MC_CHORD_FIRST + 12, "minor major 7"},
    {IDS_MC_CHORD_FIRST + 13, "major 7 sharp 5"},
    {IDS_MC_CHORD_FIRST + 14, "7 sharp 11"},
    {IDS_MC_CHORD_FIRST + 15, "7 alt"},
    {IDS_MC_CHORD_FIRST + 16, "7 flat 9"},
    {IDS_MC_CHORD_FIRST + 17, "7 sharp 9"},
    {IDS_MC_CHORD_FIRST + 18, "7 sharp 5"},
    {IDS_MC_CHORD_FIRST + 19, "minor 6"},
    {IDS_MC_CHORD_FIRST + 20, "6"},
    {IDS_MC_CHORD_FIRST + 21, "9"},
    {IDS_MC_CHORD_FIRST + 22, "add 9"},
    {IDS_MC_CHORD_FIRST + 23, "major 7 add 9"},
    {IDS_MC_CHORD_FIRST + 24, "6 9"},
    {IDS_MC_CHORD_FIRST + 25, "minor 9"},
    {IDS_MC_CHORD_FIRST + 26, "minor 6 9"},
    {IDS_MC_CHORD_FIRST + 27, "7 sus"},
};

// Ties the string table to the lifetime of one static object: the constructor registers it during
// static initialization, and the destructor removes it under the same name, so the two literals
// must match.
struct Registration {
  Registration() { RegisterStringTable("interface-choices", kStrings, std::size(kStrings)); }
  ~Registration() { UnregisterStringTable("interface-choices"); }
};
const Registration s_registration;

// halfSteps is the full distance, while quantity counts scale steps from zero within the octave,
// and octave says how many octaves lie below that. A Major 9th is 14 half steps: octave 1 (12)
// plus a Major 2nd (2), so its quantity is 1, as for the 2nd.
struct Interval {
  const char* name;
  int halfSteps, octave, quality, quantity;
};
// Half steps alone don't identify an interval: Augmented 4th and Diminished 5th are both 6 and
// differ only in quality and quantity. The names become profile keys, so they must be unique and
// free of backslashes.
const Interval kIntervals[] = {
    {"Prime", 0, 0, 0, 0},          {"Augmented Prime", 1, 0, 3, 0}, {"Minor 2nd", 1, 0, 2, 1},
    {"Major 2nd", 2, 0, 1, 1},      {"Augmented 2nd", 3, 0, 3, 1},   {"Minor 3rd", 3, 0, 2, 2},
    {"Major 3rd", 4, 0, 1, 2},      {"Perfect 4th", 5, 0, 0, 3},     {"Augmented 4th", 6, 0, 3, 3},
    {"Diminished 5th", 6, 0, 4, 4}, {"Perfect 5th", 7, 0, 0, 4},     {"Augmented 5th", 8, 0, 3, 4},
    {"Minor 6th", 8, 0, 2, 5},      {"Major 6th", 9, 0, 1, 5},       {"Augmented 6th", 10, 0, 3, 5},
    {"Minor 7th", 10, 0, 2, 6},     {"Major 7th", 11, 0, 1, 6},      {"Octave", 12, 1, 0, 0},
    {"Minor 9th", 13, 1, 2, 1},     {"Major 9th", 14, 1, 1, 1},      {"Augmented 9th", 15, 1, 3, 1},
    {"Major 11th", 17, 1, 1, 3},    {"Augmented 11th", 18, 1, 3, 3}, {"Minor 13th", 20, 1, 2, 5},
    {"Major 13th", 21, 1, 1, 5},    {"Augmented 13th", 22, 1, 3, 5},
};

// The fields stand in the order of AddPart's arguments; the rows of kParts are filled by position,
// so a field moved here shifts the meaning of every row.
struct Part {
  const char* name;
  int staff, clef, keySharps, keyFlats, keyMode, instrument;
};
const Part kParts[] = {
    {"<Default>", 0, 0, 0, 0, 0, 0}, {"Piano", 1, 0, 0, 0, 0, 0}, {"Bass", 0, 5, 0, 0, 0, 32},
    {"Guitar", 0, 0, 0, 0, 0, 24},   {"Drums", 3, 8, 0, 0, 0, 0}, {"Vocals", 6, 0, 0, 0, 0, 53},
};

// An entry's name is one sub-key: never empty, never a path.
bool NameAllowed(const CString& name) { return !name.IsEmpty() && name.Find('\\') < 0; }

// The section's key: created when asked, else only opened. Null on failure.
HKEY OpenSection(const char* section, bool create) {
  // Either way the caller owns the returned key and must close it.
  if (create) return PfGetSectionKey(section);
  HKEY app = PfGetAppRegistryKey();
  if (!app) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyEx(app, section, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  // A registry key stays open independently of its parent, so the application key can be closed
  // before the section key is used.
  RegCloseKey(app);
  return key;
}

// The entry's key when it exists; reading never creates one.
HKEY OpenEntry(const char* section, const CString& name) {
  // Checked before any registry call, because an empty name would address the section itself and a
  // backslash would reach a key further down.
  if (!NameAllowed(name)) return nullptr;
  HKEY sectionKey = OpenSection(section, false);
  if (!sectionKey) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyEx(sectionKey, name, 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  RegCloseKey(sectionKey);
  return key;
}

// The entry's key made afresh, with nothing below it.
HKEY RecreateEntry(const char* section, const CString& name) {
  if (!NameAllowed(name)) return nullptr;
  HKEY sectionKey = OpenSection(section, true);
  if (!sectionKey) return nullptr;
  // RegCreateKey merely opens a key that already exists, so the old one is deleted first;
  // otherwise its former values and sub-keys would survive. The result is ignored because a new
  // name has nothing to delete.
  RegDeleteTree(sectionKey, name);
  HKEY key = nullptr;
  if (RegCreateKey(sectionKey, name, &key) != ERROR_SUCCESS) key = nullptr;
  RegCloseKey(sectionKey);
  return key;
}

// Opens the section without creating it, so removing from a section that doesn't exist changes
// nothing.
void DeleteEntry(const char* section, const CString& name) {
  if (!NameAllowed(name)) return;
  if (HKEY sectionKey = OpenSection(section, false)) {
    RegDeleteTree(sectionKey, name);
    RegCloseKey(sectionKey);
  }
}

// The names of the section's entries in the order the profile gives them;
// the section is created when missing.
std::vector<CString> EntryNames(const char* section) {
  // An empty result stands both for a section without entries and for one that couldn't be opened;
  // the refresh methods answer either by adding the defaults.
  std::vector<CString> names;
  HKEY key = OpenSection(section, true);
  if (!key) return names;
  char name[PF_REG_MAX_KEY_NAME + 1];
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyEx overwrites length with the size of the name it returned, so the full buffer
    // size must be set again on each pass or a longer name after a short one wouldn't fit.
    DWORD length = sizeof name;
    const LONG r = RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r == ERROR_SUCCESS) names.push_back(CString(name));
  }
  RegCloseKey(key);
  return names;
}

void WriteText(HKEY key, const char* value, const CString& text) {
  // The length includes the terminating null, as REG_SZ expects: "major" is stored as 6 bytes.
  RegSetValueEx(key, value, 0, REG_SZ, (const BYTE*)(const char*)text, (DWORD)text.GetLength() + 1);
}

void WriteNumberText(HKEY key, const char* value, int number) {
  CString text;
  text.Format("%d", number);
  WriteText(key, value, text);
}

// A text value; empty when missing or not a text.
CString ReadText(HKEY key, const char* value) {
  DWORD type = 0, size = 0;
  // The first query passes no buffer and only learns the type and size.
  if (RegQueryValueEx(key, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
    return CString();
  // Stored text needn't end in a null, so one spare zero byte is kept. If the value has grown
  // since the first query, the second one fails and the result is empty.
  std::vector<char> buffer(size + 1, 0);
  if (RegQueryValueEx(key, value, nullptr, &type, (LPBYTE)buffer.data(), &size) != ERROR_SUCCESS) return CString();
  buffer[size] = 0;
  return CString(buffer.data());
}

// The number at the start of a text value, 0 when there is none.
int ReadNumberText(HKEY key, const char* value) { return atoi(ReadText(key, value)); }

// Part numbers are stored as REG_DWORD, whereas chord and interval numbers are stored as text.
// Each must be read with the matching function: ReadNumber returns 0 for a text value.
void WriteNumber(HKEY key, const char* value, int number) {
  // The cast keeps the bit pattern, so a negative number comes back unchanged through the opposite
  // cast in ReadNumber.
  const DWORD word = (DWORD)number;
  RegSetValueEx(key, value, 0, REG_DWORD, (const BYTE*)&word, sizeof word);
}

int ReadNumber(HKEY key, const char* value) {
  DWORD type = 0, word = 0, size = sizeof word;
  // A value longer than four bytes makes the query fail, so it also reads as 0.
  if (RegQueryValueEx(key, value, nullptr, &type, (LPBYTE)&word, &size) != ERROR_SUCCESS || type != REG_DWORD) return 0;
  return (int)word;
}

// A template because list boxes and combo boxes share these calls by name only. Without a window
// there are no rows to delete, and the profile alone is changed.
template <typename Box>
void DeleteRow(Box& box, const CString& name) {
  if (!box.m_hWnd) return;
  // The whole text must match; a prefix search for "major" could hit "major 7". The -1 starts the
  // search at the first row.
  const int row = box.FindStringExact(-1, name);
  if (row >= 0) box.DeleteString((UINT)row);
}

}  // namespace

// ---------------------------------------------------------------------------
// Chords.

void MCChordList::RefreshChoices() {
  if (m_hWnd) ResetContent();
  const std::vector<CString> names = EntryNames(MC_SECTION_CHORDS);
  if (names.empty()) {
    // AddChoice writes each default to the profile and adds its row too, so returning here keeps
    // the rows from being added twice.
    AddDefaultChoices();
    return;
  }
  // Copied by value because GetChordParams takes a non-const reference.
  for (CString name : names) {
    CString symbol;
    int flavor = kNoFlavor;
    GetChordParams(name, symbol, flavor);
    if (!m_hWnd) continue;
    const int row = AddString(name);
    // The row carries its flavor as item data. AddString returns the actual position, which
    // sorting may change, or a negative error code.
    if (row >= 0) SetItemData(row, (DWORD_PTR)flavor);
  }
}

void MCChordList::AddDefaultChoices() {
  if (m_hWnd) BeginWaitCursor();
  MCProgressBegin("Initializing Chord Choices...", 0, 6);
  for (int flavor = 0; flavor < kDefaultCount; ++flavor) {
    CString name, symbol = GetChordSymbolString((BYTE)flavor);
    // RecreateEntry refuses an empty name, so a chord whose name is empty is skipped and the loop
    // goes on.
    name.LoadString(IDS_MC_CHORD_FIRST + (UINT)flavor);
    AddChoice(name, symbol, flavor);
    // Steps after every fifth chord, at flavors 4, 9, 14 and so on.
    if (flavor % 5 == 4) MCProgressStep();
  }
  MCProgressEnd();
  if (m_hWnd) EndWaitCursor();
}

// Replaces any profile entry of the same name. The symbol is stored under "Quality", and the row
// is added only once the key exists.
BOOL MCChordList::AddChoice(CString& name, CString& symbol, int flavor) {
  HKEY key = RecreateEntry(MC_SECTION_CHORDS, name);
  if (!key) return FALSE;
  WriteText(key, "Quality", symbol);
  WriteNumberText(key, "Flavor", flavor);
  RegCloseKey(key);
  if (m_hWnd) {
    const int row = AddString(name);
    if (row >= 0) SetItemData(row, (DWORD_PTR)flavor);
  }
  return TRUE;
}

// Once the last entry is gone, the next RefreshChoices finds an empty section and brings the
// defaults back.
void MCChordList::RemoveChoice(CString& name) {
  DeleteEntry(MC_SECTION_CHORDS, name);
  DeleteRow(*this, name);
}

// Returns 1 when the entry exists. Otherwise it returns 0 with flavor set to kNoFlavor and symbol
// untouched. An entry that lacks its "Flavor" value yields 0, not kNoFlavor.
int MCChordList::GetChordParams(CString& name, CString& symbol, int& flavor) {
  HKEY key = OpenEntry(MC_SECTION_CHORDS, name);
  if (!key) {
    flavor = kNoFlavor;
    return 0;
  }
  symbol = ReadText(key, "Quality");
  flavor = ReadNumberText(key, "Flavor");
  RegCloseKey(key);
  return 1;
}

// ---------------------------------------------------------------------------
// Intervals.

void MCIntervalBox::RefreshChoices() {
  if (m_hWnd) ResetContent();
  const std::vector<CString> names = EntryNames(MC_SECTION_INTERVALS);
  if (names.empty()) {
    AddDefaultChoices();
    return;
  }
  // Comes after the defaults, so an empty section is filled in the profile even when there is no
  // window.
  if (!m_hWnd) return;
  for (const CString& name : names) AddString(name);
}

void MCIntervalBox::AddDefaultChoices() {
  if (m_hWnd) BeginWaitCursor();
  MCProgressBegin("Initializing Interval Choices...", 0, 5);
  int added = 0;
  for (const Interval& i : kIntervals) {
    CString name = i.name;
    AddChoice(name, i.halfSteps, i.octave, i.quality, i.quantity);
    // The 26 intervals give steps after 5, 10, 15, 20 and 25, which matches the progress range of
    // 5.
    if (++added % 5 == 0) MCProgressStep();
  }
  MCProgressEnd();
  if (m_hWnd) EndWaitCursor();
}

BOOL MCIntervalBox::AddChoice(CString& name, int halfSteps, int octave, int quality, int quantity) {
  HKEY key = RecreateEntry(MC_SECTION_INTERVALS, name);
  if (!key) return FALSE;
  WriteNumberText(key, "Half Steps", halfSteps);
  WriteNumberText(key, "Octave", octave);
  WriteNumberText(key, "Quality", quality);
  WriteNumberText(key, "Quantity", quantity);
  RegCloseKey(key);
  if (m_hWnd) AddString(name);
  return TRUE;
}

void MCIntervalBox::RemoveChoice(CString& name) {
  DeleteEntry(MC_SECTION_INTERVALS, name);
  DeleteRow(*this, name);
}

// When the entry is missing the four outputs keep their old values, so callers must check for 0
// before using them. A value missing from an existing entry reads as 0.
int MCIntervalBox::GetIntervalParams(CString& name, int& halfSteps, int& octave, int& quality, int& quantity) {
  HKEY key = OpenEntry(MC_SECTION_INTERVALS, name);
  if (!key) return 0;
  halfSteps = ReadNumberText(key, "Half Steps");
  octave = ReadNumberText(key, "Octave");
  quality = ReadNumberText(key, "Quality");
  quantity = ReadNumberText(key, "Quantity");
  RegCloseKey(key);
  return 1;
}

// ---------------------------------------------------------------------------
// Parts.

void MCPartBox::RefreshParts() {
  if (m_hWnd) ResetContent();
  const std::vector<CString> names = EntryNames(MC_SECTION_PARTS);
  if (names.empty()) {
    AddDefaultParts();
    return;
  }
  if (!m_hWnd) return;
  for (const CString& name : names) AddString(name);
}

void MCPartBox::AddDefaultParts() {
  for (const Part& p : kParts) {
    CString name = p.name;
    AddPart(name, p.staff, p.clef, p.keySharps, p.keyFlats, p.keyMode, p.instrument);
  }
}

// The value names must stay the same as those in GetPartParams, since a name that isn't found
// there silently reads as 0.
BOOL MCPartBox::AddPart(CString& name, int staff, int clef, int keySharps, int keyFlats, int keyMode, int instrument) {
  HKEY key = RecreateEntry(MC_SECTION_PARTS, name);
  if (!key) return FALSE;
  WriteNumber(key, "Staff", staff);
  WriteNumber(key, "Clef", clef);
  WriteNumber(key, "KeySharps", keySharps);
  WriteNumber(key, "KeyFlats", keyFlats);
  WriteNumber(key, "KeyMode", keyMode);
  WriteNumber(key, "Instrument", instrument);
  RegCloseKey(key);
  if (m_hWnd) AddString(name);
  return TRUE;
}

void MCPartBox::RemovePart(CString& name) {
  DeleteEntry(MC_SECTION_PARTS, name);
  DeleteRow(*this, name);
}

// Leaves all six outputs untouched and returns 0 when the part has no entry or its name isn't
// allowed.
int MCPartBox::GetPartParams(CString& name, int& staff, int& clef, int& keySharps, int& keyFlats, int& keyMode,
                             int& instrument) {
  HKEY key = OpenEntry(MC_SECTION_PARTS, name);
  if (!key) return 0;
  staff = ReadNumber(key, "Staff");
  clef = ReadNumber(key, "Clef");
  keySharps = ReadNumber(key, "KeySharps");
  keyFlats = ReadNumber(key, "KeyFlats");
  keyMode = ReadNumber(key, "KeyMode");
  instrument = ReadNumber(key, "Instrument");
  RegCloseKey(key);
  return 1;
}
