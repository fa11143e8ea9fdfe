// MCHarmonicSettings: the chord analysis settings, ten integer keys of the
// profile section "PlugIns\Actions\AnalyzeChords", and the dialog that edits
// them (21020, "Chord Analysis"). The forms read the keys at every apply.
#pragma once

#include "platform/framework.h"

class MCIdentifyChord;

// The ten settings as the forms use them.
struct MCChordSettings {
  int noDuplicates = 1;
  int removeExisting = 1;
  int sixth = 1;
  int flatSixth = 1;
  int slash = 1;
  int inversions = 1;
  int unaltered = 1;
  int shorthandAlt = 0;
  int shorthandFlat = 0;
  int shorthandHalfDim = 0;

  static const char kSection[];
  // Reads the keys, each with its default when absent.
  void Load();
  // Writes all ten keys.
  void Save() const;
  // Hands the eight analyser options to the analyser.
  void ApplyTo(MCIdentifyChord& analyser) const;
};

class MCHarmonicSettings : public CDialog {
 public:
  // The dialog's defaults: the identify and general options on, the
  // shorthands off.
  MCHarmonicSettings();

  // Loads the keys into the check boxes.
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Reads the check boxes (staying open when that fails), saves the keys and
  // closes with IDOK. Cancel saves nothing.
  void OnOK() override;

  const MCChordSettings& GetSettings() const { return m_settings; }

 protected:
  MCChordSettings m_settings;
};
