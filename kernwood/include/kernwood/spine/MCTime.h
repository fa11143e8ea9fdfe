// MCTime, the time value of the whole suite, and MCVoiceTrack, the word that
// places an element on a voice and a track (or a device and a MIDI channel).
#pragma once

#include <cfloat>

#include "platform/types.h"

class CArchive;

// A bar/pulse/tick position with its resolution in ticks per quarter.
struct BPTTime {
  LONG bar;
  LONG pulse;
  LONG tick;
  LONG ppq;
};

class MCTime {
 public:
  // Modes of a value.
  enum {
    kNormalized = 0,  // float quarter notes
    kAbsolute = 1,
    kBarPulseTick = 2,  // a BPTTime record
    kClock = 3,         // float seconds
    kUnwrapped = 4,
  };

  // Ticks per quarter used by the suite, 10..1000.
  static LONG GlobalPPQ;
  static int SetGlobalPPQ(LONG ppq);

  // Largest float, its negation (the time of elements that have none yet) and 0.
  // Inline: the passes ask for them with every element.
  static const MCTime& TimeMax() {
    static const MCTime t(FLT_MAX);
    return t;
  }
  static const MCTime& TimeNull() {
    static const MCTime t(-FLT_MAX);
    return t;
  }
  static const MCTime& TimeZero() {
    static const MCTime t(0.0f);
    return t;
  }

  MCTime() : m_fValue(0.0f), m_mode(kNormalized) {}
  MCTime(float value) : m_fValue(value), m_mode(kNormalized) {}  // NOLINT: implicit by design
  MCTime(int bar, int pulse, int tick, int ppq);
  // Inline for a float time (nearly every copy); a bar/pulse/tick record is
  // copied and freed out of line.
  MCTime(const MCTime& other) : m_fValue(0.0f), m_mode(other.m_mode) {
    if (m_mode == kBarPulseTick)
      m_pBPT = CopyRecord(other.m_pBPT);
    else
      m_fValue = other.m_fValue;
  }
  ~MCTime() {
    if (m_mode == kBarPulseTick) FreeRecord();
  }

  // Inline between two float times; a bar/pulse/tick record on either side
  // goes out of line.
  MCTime& operator=(const MCTime& other) {
    if (m_mode != kBarPulseTick && other.m_mode != kBarPulseTick) {
      m_fValue = other.m_fValue;
      m_mode = other.m_mode;
      return *this;
    }
    return AssignAnyModes(other);
  }
  MCTime& operator=(float value);

  BYTE GetMode() const { return m_mode; }
  // Retags the value; leaving bar/pulse/tick frees the record (value 0.0),
  // entering it makes a zeroed record. Nothing is converted.
  void SetMode(BYTE mode);

  float GetSeconds() const { return m_mode == kBarPulseTick ? 0.0f : m_fValue; }
  void SetSeconds(float value);
  LONG GetMSec() const;
  void SetMSec(LONG msec);
  LONG GetTicks(LONG ppq) const {
    if (m_mode == kBarPulseTick) return 0;
    const double ticks = (double)ppq * (double)m_fValue + 0.5;
    // Within the range of a LONG the plain conversion; NaN and beyond out of line.
    if (ticks > -2147483648.0 && ticks < 2147483647.0) return (LONG)ticks;
    return ClampTicks(ticks);
  }
  void SetTicks(LONG ticks, LONG ppq);
  void AddTicks(LONG ticks, LONG ppq);

  void SetBarPulseTick(const BPTTime& bpt);
  void SetBarPulseTick(int bar, int pulse, int tick, int ppq);
  BPTTime* GetBarPulseTick() const { return m_mode == kBarPulseTick ? m_pBPT : nullptr; }
  void SetPPQ(int ppq);

  // Writes the newest form; reads the form of the given document version.
  void Serialize(CArchive& ar, int version);

  MCTime& operator+=(const MCTime& other);
  MCTime& operator-=(const MCTime& other);
  MCTime& operator*=(float factor);
  MCTime& operator/=(float divisor);
  MCTime operator/(const MCTime& other) const;
  MCTime operator%(const MCTime& other) const;
  MCTime operator-() const;

  // Two float times are equal as numbers, NaN equal only to NaN.
  int operator==(const MCTime& other) const {
    if (m_mode != kBarPulseTick && other.m_mode != kBarPulseTick) {
      const float x = m_fValue, y = other.m_fValue;
      return x == y || (x != x && y != y);
    }
    return EqualAnyModes(other);
  }
  int operator!=(const MCTime& other) const { return !(*this == other); }
  int operator<(const MCTime& other) const { return Compare(*this, other) < 0; }
  int operator<=(const MCTime& other) const { return Compare(*this, other) <= 0; }
  int operator>(const MCTime& other) const { return Compare(*this, other) > 0; }
  int operator>=(const MCTime& other) const { return Compare(*this, other) >= 0; }

  // Total order behind the comparisons: -1, 0 or 1. Two float times are
  // ordered here, as numbers with NaN lowest and equal only to itself; a
  // bar/pulse/tick record goes out of line.
  static int Compare(const MCTime& a, const MCTime& b) {
    if (a.m_mode != kBarPulseTick && b.m_mode != kBarPulseTick) {
      const float x = a.m_fValue, y = b.m_fValue;
      if (x < y) return -1;
      if (x > y) return 1;
      if (x == y) return 0;
      // Unordered: one of them is NaN (x != x holds only for NaN).
      return x != x ? (y != y ? 0 : -1) : 1;
    }
    return CompareAnyModes(a, b);
  }
  // The same order for values of any modes, all out of line.
  static int CompareAnyModes(const MCTime& a, const MCTime& b);

 private:
  MCTime& AssignAnyModes(const MCTime& other);
  int EqualAnyModes(const MCTime& other) const;
  static LONG ClampTicks(double ticks);
  void FreeRecord();
  static BPTTime* CopyRecord(const BPTTime* record);

  union {
    float m_fValue;
    BPTTime* m_pBPT;
  };
  BYTE m_mode;
};

MCTime operator+(const MCTime& a, const MCTime& b);
MCTime operator-(const MCTime& a, const MCTime& b);
MCTime operator*(float factor, const MCTime& t);
MCTime operator*(const MCTime& t, float factor);

class MCVoiceTrack {
 public:
  MCVoiceTrack() : m_wValue(0x7FFF) {}
  MCVoiceTrack(unsigned voice, unsigned track) : m_wValue((WORD)((voice & 0xF) | (track << 4))) {}
  MCVoiceTrack(const MCVoiceTrack& other) = default;
  MCVoiceTrack& operator=(const MCVoiceTrack& other) = default;

  WORD GetValue() const { return m_wValue; }
  void SetValue(unsigned value) { m_wValue = (WORD)value; }
  // Set when the word holds a device and a channel.
  int IsConverted() const { return (m_wValue & 0x8000) != 0; }

  unsigned GetVoice() const { return IsConverted() ? 15u : (m_wValue & 0xFu); }
  void SetVoice(unsigned voice) { m_wValue = (WORD)((m_wValue & 0x7FF0) | (voice & 0xF)); }
  void SetTrack(unsigned track) { m_wValue = (WORD)((m_wValue & 0xF) | (track << 4)); }
  unsigned GetDevice() const { return IsConverted() ? (m_wValue & 0xFFu) : 255u; }
  void SetDevice(unsigned device) { m_wValue = (WORD)(0x8000 | (m_wValue & 0x7F00) | (device & 0xFF)); }
  unsigned GetChannel() const { return IsConverted() ? ((m_wValue >> 8) & 0x7Fu) : 127u; }
  void SetChannel(unsigned channel) { m_wValue = (WORD)(0x8000 | ((channel & 0x7F) << 8) | (m_wValue & 0xFF)); }

  int operator==(const MCVoiceTrack& other) const { return m_wValue == other.m_wValue; }
  int operator!=(const MCVoiceTrack& other) const { return m_wValue != other.m_wValue; }

 private:
  WORD m_wValue;
};
