// MIDI files held as objects beside waves: a standard or RIFF MIDI file read,
// its tracks merged into one stream with times in microseconds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kelvane/kelvane.h"

#define KV_MIDI_MARKERS 16
#define KV_MIDI_TRACKS 64

#pragma pack(push, 4)
struct MidiObject {
  int32_t id;
  uint16_t transport;
  uint16_t reserved;
  uint32_t owner;
  char name[KV_NAME_SIZE];       // full path, upper case
  char givenName[KV_NAME_SIZE];  // as given
  char reserved2[4];
  int32_t riff;  // 1 for a RIFF MIDI file
  int32_t lengthTenths;
  int32_t division;  // the header's division word
  int32_t tracks;
  uint16_t channelMask;
  uint16_t reserved3;
  int32_t tempo;  // microseconds per quarter note, the last met
  uint16_t markerCount;
  uint16_t reserved4;
  int32_t markers[KV_MIDI_MARKERS];  // milliseconds, ascending
  uint32_t stream;                   // handle of the merged event stream, 0 = none
  char reserved5[4];
};
#pragma pack(pop)
static_assert(sizeof(MidiObject) == 640);
static_assert(offsetof(MidiObject, riff) == 540);
static_assert(offsetof(MidiObject, channelMask) == 556);
static_assert(offsetof(MidiObject, markerCount) == 564);
static_assert(offsetof(MidiObject, stream) == 632);

int obj_LoadMidi(HWND owner, const char* path);
int obj_SaveMidi(int, int, int, int);
int obj_GetMidiCount();
MidiObject* obj_GetMidi(int mode, long key);
int obj_EmptyMidi(int mode, long key);
// The bytes of a merged stream by its handle; null when there is none.
const uint8_t* obj_GetMidiStream(uint32_t handle, uint32_t* size);
// Frees every MIDI object (at the library's end).
void obj_FreeMidi();
