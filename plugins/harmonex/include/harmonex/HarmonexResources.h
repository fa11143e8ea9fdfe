// The ids of Harmonex's strings, dialog and controls, and the registration
// of its resource tables under "PlugIns/Harmonex".
#pragma once

enum : unsigned {
  // Effect names (and the forms' templates of the same ids).
  IDS_HX_IDENTIFY_CHORDS = 21000,
  IDS_HX_IDENTIFY_CHORD = 21010,
  // The forms: the check list of staves ("Identify Chords" only), the staff
  // that receives the symbols, and the settings button.
  IDD_HX_IDENTIFY_CHORDS = IDS_HX_IDENTIFY_CHORDS,
  IDD_HX_IDENTIFY_CHORD = IDS_HX_IDENTIFY_CHORD,
  IDC_HX_STAVES = 21001,
  IDC_HX_TARGET_STAFF = 21002,
  IDC_HX_SETTINGS = 21003,
  // The chord analysis settings.
  IDD_HX_SETTINGS = 21020,
  IDC_HX_NO_DUPLICATES = 21021,
  IDC_HX_REMOVE_EXISTING = 21022,
  IDC_HX_SIXTH = 21023,
  IDC_HX_FLAT_SIXTH = 21024,
  IDC_HX_SLASH = 21025,
  IDC_HX_INVERSIONS = 21026,
  IDC_HX_UNALTERED = 21027,
  IDC_HX_ALT = 21028,
  IDC_HX_FLAT_NINE = 21029,
  IDC_HX_HALF_DIM = 21030,
};

// The resource module of the plug-in's tables.
extern const char kHarmonexModule[];

// Registers the string and dialog tables: the effect names, the settings
// dialog and the two forms (once).
void HarmonexRegisterResources();
