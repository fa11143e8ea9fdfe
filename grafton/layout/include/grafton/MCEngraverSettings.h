// MCEngraverSettings: the engraving distances that the rulers and many
// display objects share (gaps of dots and accidentals, hairpin openings, tie
// and slur connections, the least space between notes, the spaces after
// barlines, clefs, keys and meters, the distance of measure numbers) and six
// switches for chord-symbol spelling. One instance; every notation view
// reloads it from "Settings\Notation" when it is initialised.
#pragma once

#include "platform/types.h"

class MCEngraverSettings {
 public:
  // Distances in quarters of a notehead height: at most eight staff spaces.
  static constexpr int kMaxQuarterSpaces = 32;
  // Distances in halves of a notehead height: at most eight staff spaces.
  static constexpr int kMaxHalfSpaces = 16;

  static MCEngraverSettings& GetEngraverSettings() { return s_settings; }

  MCEngraverSettings(const MCEngraverSettings& other) = default;
  MCEngraverSettings& operator=(const MCEngraverSettings& other) = default;
  virtual ~MCEngraverSettings() = default;

  // Reads every value from "Settings\Notation"; a missing key gives its
  // default, a stored value is kept within what the layout can use.
  void LoadPreferences();
  // Nothing writes these preferences.
  void SavePreferences() {}

  // Quarters of a notehead height.
  BYTE GetNoteSpace() const { return m_noteSpace; }
  BYTE GetDotPlacement() const { return m_dotPlacement; }
  BYTE GetAccidentalPlacement() const { return m_accidentalPlacement; }
  BYTE GetWedgeHeight() const { return m_wedgeHeight; }
  BYTE GetTieConnection() const { return m_tieConnection; }
  BYTE GetSlurConnection() const { return m_slurConnection; }
  // Halves of a notehead height.
  BYTE GetClef() const { return m_clef; }
  BYTE GetKey() const { return m_key; }
  BYTE GetMeter() const { return m_meter; }
  BYTE GetBarline() const { return m_barline; }
  BYTE GetMeasureNumber() const { return m_measureNumber; }

  void SetNoteSpace(BYTE v) { m_noteSpace = v; }
  void SetDotPlacement(BYTE v) { m_dotPlacement = v; }
  void SetAccidentalPlacement(BYTE v) { m_accidentalPlacement = v; }
  void SetWedgeHeight(BYTE v) { m_wedgeHeight = v; }
  void SetTieConnection(BYTE v) { m_tieConnection = v; }
  void SetSlurConnection(BYTE v) { m_slurConnection = v; }
  void SetClef(BYTE v) { m_clef = v; }
  void SetKey(BYTE v) { m_key = v; }
  void SetMeter(BYTE v) { m_meter = v; }
  void SetBarline(BYTE v) { m_barline = v; }

  int UseMajorChordSymbol() const { return m_switches & 1; }
  int UseMinorChordSymbol() const { return (m_switches >> 1) & 1; }
  int UseAugmentedChordSymbol() const { return (m_switches >> 2) & 1; }
  int UseDiminishedChordSymbol() const { return (m_switches >> 3) & 1; }
  int UseHalfDiminishedChordSymbol() const { return (m_switches >> 4) & 1; }
  int UseAccidentalToRaise() const { return (m_switches >> 5) & 1; }

 private:
  // The values in force until the first notation view reads the preferences.
  MCEngraverSettings();

  static MCEngraverSettings s_settings;

  BYTE m_noteSpace;
  BYTE m_dotPlacement;
  BYTE m_accidentalPlacement;
  BYTE m_wedgeHeight;
  BYTE m_tieConnection;
  BYTE m_slurConnection;
  BYTE m_clef;
  BYTE m_key;
  BYTE m_meter;
  BYTE m_barline;
  BYTE m_measureNumber;
  BYTE m_switches;  // from bit 0: major, minor, augmented, diminished, half-diminished, accidental to raise
};
