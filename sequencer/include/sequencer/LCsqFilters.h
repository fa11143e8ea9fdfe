// The sequencer filters that act on the engine's events besides articulation:
// transposition, velocity scaling by an envelope, the note-off maker, and the
// play and record filter of the user's preferences, which blocks or thins
// whole kinds of MIDI data.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "kernwood/spine/FCValues.h"
#include "platform/cstring.h"
#include "sequencer/LCsqBase.h"

class ECEnvelope;

// The articulation settings: for each type, the name under which the three
// percents are kept in the preferences, and their defaults.
struct SeqAccentSetting {
  const char* name;
  int duration;
  int velocityOn;
  int velocityOff;
};
enum { kSeqAccentTypeCount = 15 };
// Types 0 to 14; null for any other.
const SeqAccentSetting* GetSeqAccentSetting(int type);
// The three keys of a type: "<name> Duration percent", "<name> Velocity ON
// percent", "<name> Velocity OFF percent" (which 0, 1, 2).
CString GetSeqAccentKey(const SeqAccentSetting& setting, int which);

// Splits a note event into its note-on and a separate note-off.
class LCsqMakeNoteOff : public LCsqBase {
  DECLARE_SERIAL(LCsqMakeNoteOff)
 public:
  LCsqMakeNoteOff() = default;
  LCsqMakeNoteOff(const LCsqMakeNoteOff& other) : LCsqBase(other) {}
  LCsqMakeNoteOff& operator=(const LCsqMakeNoteOff& other) {
    LCsqBase::operator=(other);
    return *this;
  }
  LCBase* Copy(CObject* other) override;
  FilterType GetClassType() override { return FilterMakeNoteOff; }
  // A note event that is not muted gets its note-off appended to the list.
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override;
};

// Moves keys by the staff's transposition envelope plus its track setting.
class LCsqTranspose : public LCsqBase {
  DECLARE_SERIAL(LCsqTranspose)
 public:
  LCsqTranspose() : m_pEnvelope(nullptr) {}
  LCsqTranspose(const LCsqTranspose& other) : LCsqBase(other), m_pEnvelope(other.m_pEnvelope) {}
  LCsqTranspose& operator=(const LCsqTranspose& other) {
    LCsqBase::operator=(other);
    m_pEnvelope = other.m_pEnvelope;
    return *this;
  }
  int operator==(const LCsqTranspose& other) const { return LCBase::operator==(other); }
  int operator!=(const LCsqTranspose& other) const { return !(*this == other); }

  LCBase* Copy(CObject* other) override;
  FilterType GetClassType() override { return FilterTranspose; }
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override;

  // The envelope belongs to the staff element, not to the filter.
  ECEnvelope* GetEnvelope() const { return m_pEnvelope; }
  void SetEnvelope(ECEnvelope* envelope) { m_pEnvelope = envelope; }

 protected:
  ECEnvelope* m_pEnvelope;
};

// Scales note-on velocities by an envelope's value.
class LCsqVelocity : public LCsqBase {
  DECLARE_SERIAL(LCsqVelocity)
 public:
  LCsqVelocity() : m_pEnvelope(nullptr) {}
  LCsqVelocity(const LCsqVelocity& other) : LCsqBase(other), m_pEnvelope(other.m_pEnvelope) {}
  LCsqVelocity& operator=(const LCsqVelocity& other) {
    LCsqBase::operator=(other);
    m_pEnvelope = other.m_pEnvelope;
    return *this;
  }
  int operator==(const LCsqVelocity& other) const { return LCBase::operator==(other); }
  int operator!=(const LCsqVelocity& other) const { return !(*this == other); }

  LCBase* Copy(CObject* other) override;
  FilterType GetClassType() override { return FilterVelocity; }
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override;

  ECEnvelope* GetEnvelope() const { return m_pEnvelope; }
  void SetEnvelope(ECEnvelope* envelope) { m_pEnvelope = envelope; }

 protected:
  ECEnvelope* m_pEnvelope;  // not owned
};

// Blocks or thins whole kinds of MIDI data. The flags are changed on the
// user-interface thread while the device thread reads them: each is one
// atomic integer, and the two number lists have a lock of their own.
class LCsqPreferences : public LCsqBase {
  DECLARE_SERIAL(LCsqPreferences)
 public:
  // Event types, under these names in the preferences.
  enum {
    kAftertouch = 0,
    kChannelMode = 1,
    kControllers = 2,
    kNotes = 3,
    kNRPN = 4,
    kProgramChange = 5,
    kPitchBend = 6,
    kPolyPressure = 7,
    kRPN = 8,
    kSysEx = 9,
    kTypeCount = 10,
    kControllerCount = 120,
  };

  // Nothing blocked or thinned; the thinning counter at 1.
  LCsqPreferences();
  LCsqPreferences(const LCsqPreferences& other);
  LCsqPreferences& operator=(const LCsqPreferences& other);
  int operator==(const LCsqPreferences& other) const;
  int operator!=(const LCsqPreferences& other) const { return !(*this == other); }

  LCBase* Copy(CObject* other) override;
  FilterType GetClassType() override { return FilterPreferences; }
  // Playback: mutes the event when its kind is blocked or thinning drops it.
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override;
  // Recording: 1 when the message's kind is blocked. Recording never thins.
  int FilterEvent(FCMidi message);

  // Controllers (type 2) by controller number below 120; NRPN (4) and RPN (8)
  // by parameter number; the other types by type. Types above 9 are ignored.
  void BlockEventType(int type, int index, int on);
  int EventTypeBlocked(int type, int index);
  // Channel pressure, pitch bend and poly pressure by type; controllers by number.
  void ThinEventType(int type, int index, int on);
  int EventTypeThinned(int type, int index);

  // The kind of a message as the play filter sees it, -1 for none.
  static int PlayTypeOfMessage(FCMidi& message);
  // The kind of a message as the record filter sees it, -1 for none.
  static int RecordTypeOfMessage(FCMidi& message);
  static const char* GetTypeName(int type);

 protected:
  int _BlockEvent(int type);
  int _BlockNRPN(int number);
  int _BlockRPN(int number);
  void _SetBlockNRPN(int number, int on);
  void _SetBlockRPN(int number, int on);
  // Whether thinning drops this event of the type.
  int _ThinEvent(int type);
  static void _SetInList(std::vector<int>& list, int number, int on);

  std::atomic<int> m_blockTypes[kTypeCount];
  std::atomic<int> m_blockControllers[kControllerCount];
  std::atomic<int> m_thinTypes[kTypeCount];
  std::atomic<int> m_thinControllers[kControllerCount];
  std::vector<int> m_blockedRPN;
  std::vector<int> m_blockedNRPN;
  std::atomic<int> m_nThinCounter;
  mutable std::mutex m_listLock;
};
