// MCSeqPreferences: the bridge between the user's profile and the engine. At
// start-up it repairs the device settings against the devices present and
// writes the settings that must exist; for each engine, and after every
// change of the preferences, it reads the engine's settings into the engine,
// its recorder, its metronome, the shared play and record filters and the
// device layer.
#pragma once

#include "platform/cstring.h"

class CSequence;
class LCsqPreferences;
class LCsqQuantize;

// Sections and keys shared with the preference pages and dialogs.
#define SEQ_SECTION_PLAY "Sequencer\\Midi\\Play"
#define SEQ_SECTION_PLAY_FILTER "Sequencer\\Midi\\Play\\Filter"
#define SEQ_SECTION_ACCENTS "Sequencer\\Midi\\Play\\Accents"
#define SEQ_SECTION_RECORD "Sequencer\\Midi\\Record"
#define SEQ_SECTION_RECORD_FILTER "Sequencer\\Midi\\Record\\Filter"
#define SEQ_SECTION_THRU "Sequencer\\Midi\\Thru"
#define SEQ_SECTION_METRONOME "Sequencer\\Midi\\Metronome"
#define SEQ_SECTION_SAVE "Sequencer\\Midi\\Save"
#define SEQ_SECTION_WAVE "Sequencer\\WaveAudio"
#define SEQ_SECTION_SHUTTLE "Sequencer\\Shuttle"

class MCSeqPreferences {
 public:
  // The defaults of the record quantisation; the engine and every dialog that
  // shows these keys use them.
  enum {
    kDefaultQuantizeDivision1 = 4,
    kDefaultQuantizeDivision2 = 0,
    kDefaultQuantizePercent = 100,
    kDefaultQuantizeMode = 0,
    // MIDI thru is off while "Enabled" is absent.
    kDefaultThruEnabled = 0,
  };

  // The first one sets the statics.
  MCSeqPreferences();
  MCSeqPreferences(const MCSeqPreferences& other) : m_dwValue(other.m_dwValue) {}
  MCSeqPreferences& operator=(const MCSeqPreferences& other) {
    m_dwValue = other.m_dwValue;
    return *this;
  }

  // Once per process, before any document: device settings repaired against
  // the devices present, the audio facts published, MIDI thru connected and
  // missing articulation settings written with their defaults.
  static void InitPreferences();
  // Reads every engine setting into the engine; nothing for none.
  static void UpdatePreferences(CSequence* sequence);
  // The play and record filters' event types 0 to 9: name and default (1);
  // 0 (name untouched) for other types.
  static int GetPlaybackEntry(CString& name, int type);
  static int GetRecordEntry(CString& name, int type);

  // The record quantisation settings into a quantise filter.
  static void ApplyQuantization(LCsqQuantize& filter);
  // A section of ten event-type switches into a preference filter.
  static void ApplyFilterSection(LCsqPreferences& filter, const char* section);

  static int s_bInitialized;
  static int s_bPlaybackFilters[10];
  static int s_bRecordFilters[10];

 private:
  unsigned m_dwValue = 0;
};
