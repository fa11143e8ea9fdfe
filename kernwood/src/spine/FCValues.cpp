/*
 * Sets single bits in small values, and builds, recognises and converts MIDI system exclusive
 * messages. A message owns one heap buffer, which constructors, assignment, the standard setters
 * and the text parser replace through SetSysExBuf together with the length. The setters copy a
 * constant template and patch the bytes that vary; the matching tests compare against the same
 * templates and skip those bytes.
 */
#include <cstdlib>
#include <cstring>

#include "kernwood/spine/FCValues.h"

namespace {

const BYTE kGMSystemOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const BYTE kGMSystemOff[] = {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7};
const BYTE kGSSystemOn[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const BYTE kXGSystemOn[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
const BYTE kMasterVolume[] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00, 0xF7};
const BYTE kMasterBalance[] = {0xF0, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x00, 0xF7};

// The length field holds 28 bits.
const unsigned int kMaxSysExLength = 0x0FFFFFFFu;

}  // namespace

// A bit outside 0 to 7 is ignored. Setting bit 1 of 0x05 gives 0x07.
void FCByte::SetBitValue(int bit, unsigned char flag) {
  if (bit < 0 || bit >= 8) return;
  const BYTE mask = (BYTE)(1u << bit);
  SetValue(flag ? (BYTE)(GetValue() | mask) : (BYTE)(GetValue() & ~mask));
}

void FCInt::SetBitValue(int bit, unsigned char flag) {
  if (bit < 0 || bit >= 32) return;
  // Unsigned arithmetic lets bit 31 be changed without shifting into the sign of an int.
  const UINT mask = 1u << bit;
  SetValue(flag ? (int)((UINT)m_value | mask) : (int)((UINT)m_value & ~mask));
}

const FCMidi& FCMidi::MidiNull() {
  static const FCMidi null;
  return null;
}

// m_pBuffer must be null before SetSysExBuf runs, since that call deletes the buffer it replaces.
FCMidiSysEx::FCMidiSysEx(unsigned char* data, unsigned int length) : m_pBuffer(nullptr) {
  SetLength(0);
  SetSysExBuf(data, length, 1);
}

FCMidiSysEx::FCMidiSysEx(const FCMidiSysEx& o) : FCMidi(), m_pBuffer(nullptr) {
  SetLength(0);
  SetSysExBuf(o.m_pBuffer, o.GetSysExBufLength(), 1);
}

FCMidiSysEx::~FCMidiSysEx() { delete[] m_pBuffer; }

FCMidiSysEx& FCMidiSysEx::operator=(const FCMidiSysEx& o) {
  if (this != &o) SetSysExBuf(o.m_pBuffer, o.GetSysExBufLength(), 1);
  return *this;
}

// Without copy the object takes over data itself, which must then come from new[] because it is
// later released with delete[]. Null data or a zero length leaves the message empty.
void FCMidiSysEx::SetSysExBuf(unsigned char* data, unsigned int length, int copy) {
  unsigned char* old = m_pBuffer;
  m_pBuffer = nullptr;
  SetLength(0);
  if (data && length != 0) {
    if (length > kMaxSysExLength) length = kMaxSysExLength;
    if (copy) {
      m_pBuffer = new unsigned char[length];
      memcpy(m_pBuffer, data, length);  // before the old buffer goes: data may be it
    } else {
      m_pBuffer = data;
    }
    SetLength(length);
  }
  // Handing the current buffer back without copy keeps the same pointer, so it must not be freed
  // here.
  if (old != m_pBuffer) delete[] old;
}

void FCMidiSysEx::SetStandard(const BYTE* bytes, unsigned int length) {
  SetSysExBuf(const_cast<BYTE*>(bytes), length, 1);
}

void FCMidiSysEx::SetGMSystemOn(unsigned char device) {
  SetStandard(kGMSystemOn, sizeof kGMSystemOn);
  // The mask keeps this below 0x80, as MIDI requires of data bytes inside a message: 0xFF becomes
  // 0x7F.
  m_pBuffer[2] = device & 0x7F;
}

void FCMidiSysEx::SetGMSystemOff(unsigned char device) {
  SetStandard(kGMSystemOff, sizeof kGMSystemOff);
  m_pBuffer[2] = device & 0x7F;
}

void FCMidiSysEx::SetGSSystemOn(unsigned char device) {
  SetStandard(kGSSystemOn, sizeof kGSSystemOn);
  m_pBuffer[2] = device & 0x7F;
}

void FCMidiSysEx::SetXGSystemOn(unsigned char device) {
  SetStandard(kXGSystemOn, sizeof kXGSystemOn);
  m_pBuffer[2] = device & 0x7F;
}

void FCMidiSysEx::SetMasterVolume(DWORD value) {
  SetStandard(kMasterVolume, sizeof kMasterVolume);
  // The 14-bit value goes out low seven bits first: 0x2000 gives 0x00 then 0x40. Higher bits are
  // dropped.
  m_pBuffer[5] = (BYTE)(value & 0x7F);
  m_pBuffer[6] = (BYTE)((value >> 7) & 0x7F);
}

void FCMidiSysEx::SetMasterBalance(DWORD value) {
  SetStandard(kMasterBalance, sizeof kMasterBalance);
  m_pBuffer[5] = (BYTE)(value & 0x7F);
  m_pBuffer[6] = (BYTE)((value >> 7) & 0x7F);
}

// The message matches a standard one when it is at least as long and equal to it
// over its length, except the device byte and, for the value messages, bytes 5-6.
int FCMidiSysEx::Matches(const BYTE* bytes, unsigned int length, bool valueBytes) const {
  if (!m_pBuffer || GetSysExBufLength() < length) return 0;
  for (unsigned int i = 0; i < length; ++i) {
    if (i == 2 || (valueBytes && (i == 5 || i == 6))) continue;
    if (m_pBuffer[i] != bytes[i]) return 0;
  }
  return 1;
}

int FCMidiSysEx::IsGMSystemOnMsg() const { return Matches(kGMSystemOn, sizeof kGMSystemOn, false); }
int FCMidiSysEx::IsGMSystemOffMsg() const { return Matches(kGMSystemOff, sizeof kGMSystemOff, false); }
int FCMidiSysEx::IsGSSystemOnMsg() const { return Matches(kGSSystemOn, sizeof kGSSystemOn, false); }
int FCMidiSysEx::IsXGSystemOnMsg() const { return Matches(kXGSystemOn, sizeof kXGSystemOn, false); }
int FCMidiSysEx::IsMasterVolumeMsg() const { return Matches(kMasterVolume, sizeof kMasterVolume, true); }
int FCMidiSysEx::IsMasterBalanceMsg() const { return Matches(kMasterBalance, sizeof kMasterBalance, true); }

CString FCMidiSysEx::ConvertToString() const {
  CString text;
  const unsigned int length = GetSysExBufLength();
  for (unsigned int i = 0; i < length; ++i) text.AppendFormat("%02x ", m_pBuffer[i]);
  return text;
}

int FCMidiSysEx::ConvertFromString(const CString& text) {
  std::string bytes;
  int pos = 0;
  while (pos >= 0) {
    CString token = text.Tokenize(" ,", pos);
    if (pos < 0) break;
    const char* start = token.c_str();
    char* end = nullptr;
    // Parsing stops at the first character that is not hexadecimal and the low eight bits are
    // kept, so "7g" gives 07 and "1f0" gives F0.
    const unsigned long long value = strtoull(start, &end, 16);
    if (end == start) continue;  // not hexadecimal
    bytes.push_back((char)(value & 0xFF));
  }
  // Text without a usable token still clears the message, so the old bytes are gone when 0 is
  // returned.
  if (bytes.empty()) {
    SetSysExBuf(nullptr, 0, 1);
    return 0;
  }
  SetSysExBuf(reinterpret_cast<unsigned char*>(bytes.data()), (unsigned int)bytes.size(), 1);
  return 1;
}
