// CMDEventData: one device event with its time, the unit that travels between
// the engine and the devices of the device layer; and the wave parameter
// records that some events carry.
#pragma once

#include "platform/collections.h"
#include "platform/types.h"

class CWavePlay;
struct wavehdr_tag;

// Pan, volume and frequency shift of a wave track: pan -10000 (left) to
// 10000 (right), volume -10000 (silent) to 0 (full) in hundredths of a
// decibel, frequency shift -10000 to 10000 (0 plays at the file's own rate).
struct MD_DSParams {
  LONG pan;
  LONG volume;
  LONG frequency;
};

// A wave clip to start on a track, or (without a file) a change of the
// track's sound. Pan, volume and frequency are laid out as MD_DSParams.
struct MD_WaveParams {
  int tag;    // the performance the clip belongs to
  int track;  // wave track number
  LONG pan;
  LONG volume;
  LONG frequency;
  const char* file;   // the wave file to start, or null
  CWavePlay* player;  // a player already prepared for this clip, or null
};

class CMDEventData {
 public:
  // Event types.
  enum {
    TypeEmpty = 0,
    TypeMidi = 1,        // data: packed short message (status in the low byte)
    TypeSysEx = 2,       // data: owned copy of the bytes; extra: their count
    TypeWaveParams = 3,  // data: owned MD_WaveParams
    TypeWaveBuffer = 4,  // data: wave header of a recorded buffer (not owned)
    TypeWaveStart = 5,   // data: 1; extra: the wave player
    TypeFileMeta = 6,    // data: an opaque value of the engine's file writer
  };

  CMDEventData() = default;
  ~CMDEventData();
  CMDEventData(const CMDEventData&) = delete;
  CMDEventData& operator=(const CMDEventData&) = delete;

  void SetMidiData(DWORD msg);
  // Copies the bytes; a length of 0 (or no bytes) changes nothing.
  void SetSysExData(const BYTE* bytes, DWORD length);
  // Takes ownership of params.
  void SetWaveData(MD_WaveParams* params);
  void SetWaveHeader(wavehdr_tag* header);
  // Takes the player from params; params stays with its owner.
  void SetWaveStart(const MD_WaveParams* params);
  void SetFileMeta(DWORD_PTR value);
  // Sets the device and, for a channel message, its channel (low 4 bits of channel).
  void SetDevChan(int device, int channel);
  void SetDevice(int device) { m_nDevice = device; }
  void SetTimeStamp(DWORD time) { m_dwTimeStamp = time; }

  // A MIDI message that ends a note: status 0x8n, or 0x9n with velocity 0.
  BOOL IsNoteOff() const;

  int m_nType = TypeEmpty;
  // ms on the performance clock (output), or since the input device started (input).
  DWORD m_dwTimeStamp = 0;
  int m_nDevice = 0;
  // Size of the event's parameters in a MIDI stream, in 32-bit words.
  DWORD m_dwParamLength = 0;
  DWORD_PTR m_dwData = 0;
  DWORD_PTR m_dwExtra = 0;

 private:
  // Frees the block this event owns and clears every field but the time and device.
  void _Release();
};

typedef CTypedPtrList<CPtrList, CMDEventData*> MD_EventList;
