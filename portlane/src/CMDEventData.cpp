/*
 * Holds the data of one event, whose type says how the data word is to be read: as a message, a
 * plain value or a pointer. Each setter passes through _Release, which frees what the old type
 * owned and clears the fields, so an event can be reused for another type.
 */
#include "portlane/CMDEventData.h"

#include "portlane/CWavePlay.h"

#include <cstring>

CMDEventData::~CMDEventData() { _Release(); }

// Only system exclusive bytes and wave parameters are owned; the pointers of the other types are
// just forgotten.
void CMDEventData::_Release() {
  if (m_nType == TypeSysEx)
    delete[] reinterpret_cast<BYTE*>(m_dwData);
  else if (m_nType == TypeWaveParams) {
    auto* params = reinterpret_cast<MD_WaveParams*>(m_dwData);
    // A prepared player that was never played goes with its event.
    if (params) delete params->player;
    delete params;
  }
  m_nType = TypeEmpty;
  m_dwParamLength = 0;
  m_dwData = 0;
  m_dwExtra = 0;
}

void CMDEventData::SetMidiData(DWORD msg) {
  _Release();
  m_nType = TypeMidi;
  m_dwData = msg;
}

void CMDEventData::SetSysExData(const BYTE* bytes, DWORD length) {
  if (length == 0 || !bytes) return;
  BYTE* copy = new BYTE[length];
  memcpy(copy, bytes, length);
  // Released after the copy, so the bytes may come from this event's own data.
  _Release();
  m_nType = TypeSysEx;
  m_dwData = reinterpret_cast<DWORD_PTR>(copy);
  m_dwExtra = length;
  // Whole 32-bit words, rounded up: 5 bytes take 2. The 64-bit sum cannot wrap.
  m_dwParamLength = (DWORD)(((ULONGLONG)length + 3) / 4);
}

void CMDEventData::SetWaveData(MD_WaveParams* params) {
  // Releasing here would delete the very block being set.
  if (reinterpret_cast<DWORD_PTR>(params) == m_dwData && m_nType == TypeWaveParams) return;
  _Release();
  m_nType = TypeWaveParams;
  m_dwData = reinterpret_cast<DWORD_PTR>(params);
}

void CMDEventData::SetWaveHeader(wavehdr_tag* header) {
  _Release();
  m_nType = TypeWaveBuffer;
  m_dwData = reinterpret_cast<DWORD_PTR>(header);
}

void CMDEventData::SetWaveStart(const MD_WaveParams* params) {
  DWORD_PTR player = params ? reinterpret_cast<DWORD_PTR>(params->player) : 0;
  _Release();
  m_nType = TypeWaveStart;
  m_dwData = 1;
  m_dwExtra = player;
  m_dwParamLength = 2;
}

void CMDEventData::SetFileMeta(DWORD_PTR value) {
  _Release();
  m_nType = TypeFileMeta;
  m_dwData = value;
}

void CMDEventData::SetDevChan(int device, int channel) {
  m_nDevice = device;
  // Only the status of a channel message carries a channel; the data word of
  // other types is a pointer or a system message and stays as it is.
  BYTE status = (BYTE)(m_dwData & 0xFF);
  if (m_nType == TypeMidi && status >= 0x80 && status < 0xF0)
    m_dwData = (m_dwData & ~(DWORD_PTR)0x0F) | (DWORD_PTR)(channel & 0x0F);
}

// A note-on with velocity 0 counts too, such as 0x00003C90.
BOOL CMDEventData::IsNoteOff() const {
  if (m_nType != TypeMidi) return FALSE;
  BYTE kind = (BYTE)(m_dwData & 0xF0);
  return kind == 0x80 || (kind == 0x90 && ((m_dwData >> 16) & 0xFF) == 0);
}
