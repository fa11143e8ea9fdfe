#include "grafton/MCEngraverSettings.h"

#include <algorithm>

#include "kernwood/states/Preferences.h"

namespace {

const char kSection[] = "Settings\\Notation";

// A stored distance within 0 and max: a negative or huge value would place
// dots, accidentals or prolog symbols pages away and overflow the rulers'
// widths.
BYTE LoadDistance(const char* key, int defaultValue, int max) {
  return (BYTE)std::clamp(LoadIntPreference(kSection, key, defaultValue), 0, max);
}

// A stored switch is its low bit: 2 is off, 3 and -1 are on.
int LoadSwitch(const char* key, int defaultValue) { return LoadIntPreference(kSection, key, defaultValue) & 1; }

}  // namespace

MCEngraverSettings MCEngraverSettings::s_settings;

MCEngraverSettings::MCEngraverSettings()
    : m_noteSpace(1),
      m_dotPlacement(4),
      m_accidentalPlacement(6),
      m_wedgeHeight(6),
      m_tieConnection(3),
      m_slurConnection(4),
      m_clef(7),
      m_key(5),
      m_meter(7),
      m_barline(2),
      m_measureNumber(1),
      m_switches(0x3F) {}

void MCEngraverSettings::LoadPreferences() {
  m_noteSpace = LoadDistance("Note", 1, kMaxQuarterSpaces);
  m_dotPlacement = LoadDistance("Dot", 2, kMaxQuarterSpaces);
  m_accidentalPlacement = LoadDistance("Accidental", 5, kMaxQuarterSpaces);
  m_wedgeHeight = LoadDistance("Wedge", 6, kMaxQuarterSpaces);
  m_tieConnection = LoadDistance("Tie", 3, kMaxQuarterSpaces);
  m_slurConnection = LoadDistance("Slur", 4, kMaxQuarterSpaces);
  m_barline = LoadDistance("FromBarline", 2, kMaxHalfSpaces);
  m_clef = LoadDistance("FromClef", 7, kMaxHalfSpaces);
  m_key = LoadDistance("FromKey", 5, kMaxHalfSpaces);
  m_meter = LoadDistance("FromMeter", 7, kMaxHalfSpaces);
  m_measureNumber = LoadDistance("MeasureNumber", 1, kMaxHalfSpaces);
  BYTE switches = 0;
  switches |= LoadSwitch("MajSymbol", 0) << 0;
  switches |= LoadSwitch("MinSymbol", 0) << 1;
  switches |= LoadSwitch("AugSymbol", 1) << 2;
  switches |= LoadSwitch("DimSymbol", 1) << 3;
  switches |= LoadSwitch("HalfDimSymbol", 0) << 4;
  switches |= LoadSwitch("AccidentalSymbol", 1) << 5;
  m_switches = switches;
}
