// Named musical choices the user can extend, each kept in a key of the
// application's profile with one sub-key per entry: chord kinds
// ("Settings\Chords"), intervals ("Settings\Intervals") and part presets
// ("Settings\Parts"). A control whose key holds no entry writes its built-in
// set first. Entry names are sub-key names: an empty name or one holding '\'
// is refused. Reading an entry never creates one.
#pragma once

#include "platform/framework.h"

#define MC_SECTION_CHORDS "Settings\\Chords"
#define MC_SECTION_INTERVALS "Settings\\Intervals"
#define MC_SECTION_PARTS "Settings\\Parts"

enum : UINT { IDS_MC_CHORD_FIRST = 11860 };

class MCChordList : public CListBox {
 public:
  enum { kDefaultCount = 28, kNoFlavor = 28 };
  // Rows: entry names with the flavor as item data.
  void RefreshChoices();
  void AddDefaultChoices();
  // Replaces the entry and adds a row. FALSE for a refused name.
  BOOL AddChoice(CString& name, CString& symbol, int flavor);
  void RemoveChoice(CString& name);
  // 1 with the entry's symbol text and flavor; 0 (flavor kNoFlavor) when
  // there is no such entry.
  int GetChordParams(CString& name, CString& symbol, int& flavor);
};

class MCIntervalBox : public CComboBox {
 public:
  enum { kDefaultCount = 26 };
  void RefreshChoices();
  void AddDefaultChoices();
  BOOL AddChoice(CString& name, int halfSteps, int octave, int quality, int quantity);
  void RemoveChoice(CString& name);
  // 1 with the values; 0 with the outputs unchanged when there is no entry.
  static int GetIntervalParams(CString& name, int& halfSteps, int& octave, int& quality, int& quantity);
};

class MCPartBox : public CComboBox {
 public:
  enum { kDefaultCount = 6 };
  void RefreshParts();
  void AddDefaultParts();
  // Writes the entry; adds a row when the box has a window.
  BOOL AddPart(CString& name, int staff, int clef, int keySharps, int keyFlats, int keyMode, int instrument);
  void RemovePart(CString& name);
  static int GetPartParams(CString& name, int& staff, int& clef, int& keySharps, int& keyFlats, int& keyMode,
                           int& instrument);
};
