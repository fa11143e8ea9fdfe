// CMidiScoreMgr: gives the elements that enter a score their engine data.
// AddEventData makes the data of a new element, fills its messages from the
// message that brought the element, links it into the engine's play list
// where the kind plays by itself, and registers envelopes with their
// envelope manager. The channel-mode masks follow omni and poly per channel.
#pragma once

#include "kernwood/spine/FCValues.h"

class CSequence;
class DCsqBase;
class ECBase;

class CMidiScoreMgr {
 public:
  explicit CMidiScoreMgr(CSequence* sequence = nullptr);
  virtual ~CMidiScoreMgr() = default;
  CMidiScoreMgr(const CMidiScoreMgr&) = delete;
  CMidiScoreMgr& operator=(const CMidiScoreMgr&) = delete;

  void Attach(CSequence* sequence) { m_pSequence = sequence; }
  CSequence* GetSequence() const { return m_pSequence; }

  // The element's engine data, or null: for a null element, for kinds that
  // carry none of their own (points, tuplets, envelopes), and for a note
  // whose message is neither a note-on nor a note-off.
  DCsqBase* AddEventData(ECBase* element, FCMidi& message);
  // Higher comes first among engine data at one time.
  static int GetPrecedence(DCsqBase* data);

  // A MIDI file starts loading: every channel in omni and poly mode.
  void SetFileLoading(int loading);
  unsigned short GetOmniMask() const { return m_omniMask; }
  unsigned short GetPolyMask() const { return m_polyMask; }
  // Set while the recorder takes input in Poly mode: new staves then keep
  // their voice maps and gain as the recorder made them.
  void SetPolyRecording(int on) { m_bPolyRecording = on ? 1 : 0; }
  int IsPolyRecording() const { return m_bPolyRecording; }

 protected:
  DCsqBase* _AddNote(ECBase* element, FCMidi& message);
  DCsqBase* _AddChannelMode(ECBase* element, FCMidi& message);
  DCsqBase* _AddSystemMessage(ECBase* element, FCMidi& message);
  DCsqBase* _AddStaff(ECBase* element);
  void _AddTuplet(ECBase* element, FCMidi& message);
  void _AddEnvelope(ECBase* element);

  CSequence* m_pSequence;
  unsigned short m_omniMask;
  unsigned short m_polyMask;
  int m_bPolyRecording;
};
