// Field values: small holders of one value with a dirty and an override flag,
// and the MIDI message holders FCMidi and FCMidiSysEx.
#pragma once

#include "kernwood/spine/MCTime.h"
#include "platform/cstring.h"
#include "platform/geometry.h"
#include "platform/types.h"

// Wraps single values such as numbers, colours, geometry, times and MIDI messages so that each
// carries a dirty and an override bit. FCBase holds the flags word; the value classes add the
// storage with GetValue and SetValue, and the operators are built on those two. SetValue leaves
// both flags alone, so code that changes a value must mark it dirty itself. FCByte, FCMidi and
// FCMidiSysEx keep their value or length in the upper bits of the flags word, so a write to either
// part must preserve the other.
class DCBase;

// A packed short MIDI message: status in byte 0, data 1 in byte 1, data 2 in byte 2.
union MIDIWORD {
  DWORD dwData;
  // On a little-endian machine byte 0 is the low byte of dwData: 0x007F3C90 reads as 0x90, 0x3C,
  // 0x7F, 0. The fourth byte is no part of the message, and FCMidi drops it when it takes the
  // word.
  BYTE bData[4];
};

// There is no virtual GetValue: code that holds an FCBase pointer can reach the flags, but must
// know the concrete class to reach the value.
class FCBase {
 public:
  // Bit 0 is set and all others are clear, so a new value is dirty and not overridden, and a class
  // that packs its value into this word starts at 0.
  FCBase() : m_dwFlags(1) {}
  // Takes the flags along. The derived copy constructors written out below call FCBase() instead,
  // so their copies start dirty and without the override bit, whatever the source had.
  FCBase(const FCBase& other) = default;
  // The derived assignment operators written out below do not use this. They hand the value to
  // SetValue, so the target keeps its own dirty and override bits.
  FCBase& operator=(const FCBase& other) = default;
  virtual ~FCBase() = default;

  int IsDirty() const { return (int)(m_dwFlags & 1); }
  // Only bit 0 of the argument counts, so pass 0 or 1; a 2 would clear the flag. The rest of the
  // word must come through unchanged, because it holds the override bit and in some classes the
  // value.
  void SetDirty(int dirty) { m_dwFlags = (m_dwFlags & ~1u) | ((DWORD)dirty & 1u); }
  int IsOverride() const { return (int)((m_dwFlags >> 1) & 1); }
  // Takes 0 or 1, as SetDirty does. The bit is masked before it is shifted, so a 1 turns the word
  // 0x1 into 0x3 and nothing spills into higher bits.
  void SetOverride(int on) { m_dwFlags = (m_dwFlags & ~2u) | (((DWORD)on & 1u) << 1); }

 protected:
  friend class DCBase;  // archives the whole word
  // Bit 0 dirty, bit 1 override; bits 8-31 (4-31 for system exclusive) are
  // free for the value classes.
  DWORD m_dwFlags;
};

// Logical family: value and the logical operators.
#define KW_FC_LOGICAL(cls, T)                                               \
  cls& operator=(T v) {                                                     \
    SetValue(v);                                                            \
    return *this;                                                           \
  }                                                                         \
  cls& operator=(const cls& o) {                                            \
    if (this != &o) SetValue(o.GetValue());                                 \
    return *this;                                                           \
  }                                                                         \
  int operator==(T v) const { return GetValue() == v; }                     \
  int operator!=(T v) const { return GetValue() != v; }                     \
  int operator==(const cls& o) const { return GetValue() == o.GetValue(); } \
  int operator!=(const cls& o) const { return GetValue() != o.GetValue(); } \
  cls& operator!() {                                                        \
    SetValue((T)!GetValue());                                               \
    return *this;                                                           \
  }                                                                         \
  cls& operator&&(T v) {                                                    \
    SetValue((T)(GetValue() && v));                                         \
    return *this;                                                           \
  }                                                                         \
  cls& operator||(T v) {                                                    \
    SetValue((T)(GetValue() || v));                                         \
    return *this;                                                           \
  }

// The int is stored as given, not reduced to 0 or 1, so objects holding 1 and 2 are both true but
// compare unequal. The logical operators do store 0 or 1.
class FCBool : public FCBase {
 public:
  FCBool() : m_value(0) {}
  FCBool(const FCBool& o) : FCBase(), m_value(o.m_value) {}
  FCBool(int v) : m_value(v) {}  // NOLINT
  int GetValue() const { return m_value; }
  void SetValue(int v) { m_value = v; }
  // The generated !, && and || change the object they are applied to and return it; they are not
  // plain tests. Being overloaded, && and || also evaluate their right operand in every case,
  // without the usual short circuit.
  KW_FC_LOGICAL(FCBool, int)

 private:
  int m_value;
};

// Needs no member of its own: the value sits in bits 8 to 15 of the flags word. A dirty object
// with the value 0x40 has the word 0x4001.
class FCByte : public FCBase {
 public:
  FCByte() {}
  // Passes on the value alone. Copying the whole word would also bring in the source's dirty and
  // override bits.
  FCByte(const FCByte& o) : FCBase() { SetValue(o.GetValue()); }
  FCByte(BYTE v) { SetValue(v); }  // NOLINT
  BYTE GetValue() const { return (BYTE)(m_dwFlags >> 8); }
  // The old byte is cleared before the new one is merged in; without that, bits of both values
  // would mix. Bits 0 to 7 and 16 to 31 stay as they were.
  void SetValue(BYTE v) { m_dwFlags = (m_dwFlags & ~0xFF00u) | ((DWORD)v << 8); }
  // Bit n (0-7) of the value; 0 outside that range.
  int GetBitValue(int bit) const { return bit >= 0 && bit < 8 ? (GetValue() >> bit) & 1 : 0; }
  void SetBitValue(int bit, unsigned char flag);
  KW_FC_LOGICAL(FCByte, BYTE)
};

class FCColor : public FCBase {
 public:
  FCColor() : m_value(0) {}
  FCColor(const FCColor& o) : FCBase(), m_value(o.m_value) {}
  FCColor(COLORREF v) : m_value(v) {}  // NOLINT
  COLORREF GetValue() const { return m_value; }
  void SetValue(COLORREF v) { m_value = v; }
  KW_FC_LOGICAL(FCColor, COLORREF)

 private:
  COLORREF m_value;
};

class FCDWord : public FCBase {
 public:
  FCDWord() : m_value(0) {}
  FCDWord(const FCDWord& o) : FCBase(), m_value(o.m_value) {}
  FCDWord(DWORD v) : m_value(v) {}  // NOLINT
  DWORD GetValue() const { return m_value; }
  void SetValue(DWORD v) { m_value = v; }
  KW_FC_LOGICAL(FCDWord, DWORD)

 private:
  DWORD m_value;
};

class FCWord : public FCBase {
 public:
  FCWord() : m_value(0) {}
  FCWord(const FCWord& o) : FCBase(), m_value(o.m_value) {}
  FCWord(WORD v) : m_value(v) {}  // NOLINT
  WORD GetValue() const { return m_value; }
  void SetValue(WORD v) { m_value = v; }
  KW_FC_LOGICAL(FCWord, WORD)

 private:
  WORD m_value;
};

#undef KW_FC_LOGICAL

// Arithmetic family: integer operators. Arithmetic wraps; division and
// remainder by 0 leave the value as it is.
#define KW_FC_ARITHMETIC(cls, T)                                            \
  cls& operator=(T v) {                                                     \
    SetValue(v);                                                            \
    return *this;                                                           \
  }                                                                         \
  cls& operator=(const cls& o) {                                            \
    if (this != &o) SetValue(o.GetValue());                                 \
    return *this;                                                           \
  }                                                                         \
  int operator==(T v) const { return GetValue() == v; }                     \
  int operator!=(T v) const { return GetValue() != v; }                     \
  int operator==(const cls& o) const { return GetValue() == o.GetValue(); } \
  int operator!=(const cls& o) const { return GetValue() != o.GetValue(); } \
  cls& operator+=(T v) {                                                    \
    SetValue((T)((UINT)GetValue() + (UINT)v));                              \
    return *this;                                                           \
  }                                                                         \
  cls& operator-=(T v) {                                                    \
    SetValue((T)((UINT)GetValue() - (UINT)v));                              \
    return *this;                                                           \
  }                                                                         \
  cls& operator*=(T v) {                                                    \
    SetValue((T)((UINT)GetValue() * (UINT)v));                              \
    return *this;                                                           \
  }                                                                         \
  cls& operator/=(T v) {                                                    \
    if (v != 0) SetValue((T)FcDivide(GetValue(), v, false));                \
    return *this;                                                           \
  }                                                                         \
  cls& operator%=(T v) {                                                    \
    if (v != 0) SetValue((T)FcDivide(GetValue(), v, true));                 \
    return *this;                                                           \
  }                                                                         \
  cls& operator<<=(int n) {                                                 \
    SetValue((T)((UINT)GetValue() << (n & 31)));                            \
    return *this;                                                           \
  }                                                                         \
  cls& operator>>=(int n) {                                                 \
    SetValue((T)((INT)GetValue() >> (n & 31)));                             \
    return *this;                                                           \
  }                                                                         \
  cls& operator&(T v) {                                                     \
    SetValue((T)(GetValue() & v));                                          \
    return *this;                                                           \
  }                                                                         \
  cls& operator|(T v) {                                                     \
    SetValue((T)(GetValue() | v));                                          \
    return *this;                                                           \
  }                                                                         \
  cls& operator~() {                                                        \
    SetValue((T)~GetValue());                                               \
    return *this;                                                           \
  }

// Quotient or remainder of 32-bit values; the one overflowing quotient wraps.
inline INT FcDivide(INT a, INT b, bool remainder) {
  // Dividing the lowest int by -1 has no int result and is undefined in C++, so -1 is handled
  // apart. The unsigned subtraction wraps: 5 gives -5, and -2147483648 gives itself. The remainder
  // by -1 is 0 for any a.
  if (b == -1) return remainder ? 0 : (INT)(0u - (UINT)a);
  // The caller must have ruled out b = 0, as the operators /= and %= do. Division truncates toward
  // zero: -7 by 2 gives -3 with remainder -1.
  return remainder ? a % b : a / b;
}

class FCChar : public FCBase {
 public:
  FCChar() : m_value(0) {}
  FCChar(const FCChar& o) : FCBase(), m_value(o.m_value) {}
  FCChar(char v) : m_value(v) {}  // NOLINT
  char GetValue() const { return m_value; }
  void SetValue(char v) { m_value = v; }
  // Results are computed in 32 bits and then cut back to a char. Where char is signed, 100 += 100
  // gives 200, which is stored as -56.
  KW_FC_ARITHMETIC(FCChar, char)

 private:
  char m_value;
};

class FCInt : public FCBase {
 public:
  FCInt() : m_value(0) {}
  FCInt(const FCInt& o) : FCBase(), m_value(o.m_value) {}
  FCInt(int v) : m_value(v) {}  // NOLINT
  int GetValue() const { return m_value; }
  void SetValue(int v) { m_value = v; }
  // Bit n (0-31) of the value; 0 outside that range.
  int GetBitValue(int bit) const { return bit >= 0 && bit < 32 ? (int)(((UINT)m_value >> bit) & 1u) : 0; }
  void SetBitValue(int bit, unsigned char flag);
  // The low and high 16 bits of the value.
  WORD GetLowValue() const { return (WORD)((UINT)m_value & 0xFFFF); }
  // Replaces the low half and keeps the high one: 0x12345678 with 0xABCD becomes 0x1234ABCD. The
  // work is done unsigned so that a negative value brings no sign bits into the mask.
  void SetLowValue(WORD v) { m_value = (int)(((UINT)m_value & 0xFFFF0000u) | v); }
  // The cast to UINT makes the shift fill with zeros, so the sign bit is just the top bit of the
  // result: -1 gives 0xFFFF.
  WORD GetHighValue() const { return (WORD)((UINT)m_value >> 16); }
  void SetHighValue(WORD v) { m_value = (int)(((UINT)m_value & 0xFFFFu) | ((UINT)v << 16)); }
  // The generated &, | and ~ store their result in the object, like the compound assignments.
  // Shift counts are taken modulo 32, so a shift by 33 moves one place and a shift by 32 changes
  // nothing; >>= keeps the sign.
  KW_FC_ARITHMETIC(FCInt, int)

 private:
  int m_value;
};

class FCLong : public FCBase {
 public:
  FCLong() : m_value(0) {}
  FCLong(const FCLong& o) : FCBase(), m_value(o.m_value) {}
  FCLong(LONG v) : m_value(v) {}  // NOLINT
  LONG GetValue() const { return m_value; }
  void SetValue(LONG v) { m_value = v; }
  KW_FC_ARITHMETIC(FCLong, LONG)

 private:
  LONG m_value;
};

#undef KW_FC_ARITHMETIC

// The operators are written out because the integer macro cannot serve a float: its casts through
// UINT would drop the fraction, and ~ and % do not exist for the type.
class FCFloat : public FCBase {
 public:
  FCFloat() : m_value(0.0f) {}
  FCFloat(const FCFloat& o) : FCBase(), m_value(o.m_value) {}
  FCFloat(float v) : m_value(v) {}  // NOLINT
  float GetValue() const { return m_value; }
  void SetValue(float v) { m_value = v; }

  FCFloat& operator=(float v) {
    SetValue(v);
    return *this;
  }
  FCFloat& operator=(const FCFloat& o) {
    if (this != &o) SetValue(o.GetValue());
    return *this;
  }
  // An unordered comparison (NaN) counts as equal.
  int operator==(float v) const { return !(m_value < v || m_value > v); }
  // Being the negation of ==, this answers 0 when either side is NaN. Code that looks for changes
  // by this test sees none there.
  int operator!=(float v) const { return !(*this == v); }
  int operator==(const FCFloat& o) const { return *this == o.m_value; }
  int operator!=(const FCFloat& o) const { return !(*this == o.m_value); }
  FCFloat& operator+=(float v) {
    SetValue(m_value + v);
    return *this;
  }
  FCFloat& operator-=(float v) {
    SetValue(m_value - v);
    return *this;
  }
  FCFloat& operator*=(float v) {
    SetValue(m_value * v);
    return *this;
  }
  // Unlike the integer classes, this does not intercept a divisor of 0; the floating-point result,
  // an infinity or NaN, is stored.
  FCFloat& operator/=(float v) {
    SetValue(m_value / v);
    return *this;
  }

 private:
  float m_value;
};

// Plain family: assignment and equality only.
#define KW_FC_PLAIN(cls, T, ARG)                                                 \
  cls& operator=(ARG v) {                                                        \
    SetValue(v);                                                                 \
    return *this;                                                                \
  }                                                                              \
  cls& operator=(const cls& o) {                                                 \
    if (this != &o) SetValue(o.GetValue());                                      \
    return *this;                                                                \
  }                                                                              \
  int operator==(ARG v) const { return Equal(GetValue(), v); }                   \
  int operator!=(ARG v) const { return !Equal(GetValue(), v); }                  \
  int operator==(const cls& o) const { return Equal(GetValue(), o.GetValue()); } \
  int operator!=(const cls& o) const { return !Equal(GetValue(), o.GetValue()); }

class FCPoint : public FCBase {
 public:
  FCPoint() {}
  FCPoint(const FCPoint& o) : FCBase(), m_value(o.m_value) {}
  FCPoint(const POINT& v) : m_value(v) {}  // NOLINT
  FCPoint(int x, int y) : m_value(x, y) {}
  // Returns a copy, so changing the result does not touch the field; write a changed point back
  // with SetValue.
  CPoint GetValue() const { return m_value; }
  void SetValue(const POINT& v) { m_value = v; }
  KW_FC_PLAIN(FCPoint, CPoint, const POINT&)

 private:
  // The operators from KW_FC_PLAIN call a function of this name, so each class that uses the macro
  // must supply its own Equal for its value type.
  static bool Equal(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
  CPoint m_value;
};

class FCSize : public FCBase {
 public:
  FCSize() {}
  FCSize(const FCSize& o) : FCBase(), m_value(o.m_value) {}
  FCSize(const SIZE& v) : m_value(v) {}  // NOLINT
  FCSize(int cx, int cy) : m_value(cx, cy) {}
  CSize GetValue() const { return m_value; }
  void SetValue(const SIZE& v) { m_value = v; }
  KW_FC_PLAIN(FCSize, CSize, const SIZE&)

 private:
  static bool Equal(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
  CSize m_value;
};

class FCRect : public FCBase {
 public:
  FCRect() {}
  FCRect(const FCRect& o) : FCBase(), m_value(o.m_value) {}
  FCRect(const RECT& v) : m_value(v) {}  // NOLINT
  FCRect(int l, int t, int r, int b) : m_value(l, t, r, b) {}
  CRect GetValue() const { return m_value; }
  void SetValue(const RECT& v) { m_value = v; }
  KW_FC_PLAIN(FCRect, CRect, const RECT&)

 private:
  static bool Equal(const RECT& a, const RECT& b) {
    // Compares the four edges as stored, with no normalising: a rectangle with left and right
    // swapped differs from the ordered one that covers the same area.
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  CRect m_value;
};

class FCTime : public FCBase {
 public:
  FCTime() {}
  FCTime(const FCTime& o) : FCBase(), m_value(o.m_value) {}
  FCTime(const MCTime& v) : m_value(v) {}  // NOLINT
  // Returns a reference into this object, unlike the geometry classes: it follows later SetValue
  // calls and must not outlive the object. Copy the time if it has to be kept.
  const MCTime& GetValue() const { return m_value; }
  void SetValue(const MCTime& v) { m_value = v; }
  KW_FC_PLAIN(FCTime, MCTime, const MCTime&)

 private:
  static bool Equal(const MCTime& a, const MCTime& b) { return a == b; }
  MCTime m_value;
};

#undef KW_FC_PLAIN

// One MIDI message, kept in bits 8-31 of the flags word.
class FCMidi : public FCBase {
 public:
  FCMidi() {}
  FCMidi(MIDIWORD w) { SetValue(w); }  // NOLINT
  FCMidi(DWORD w) { SetValue(w); }     // NOLINT
  // GetValue leaves the low eight bits behind, so the copy gets the message but not the source's
  // flags.
  FCMidi(const FCMidi& o) : FCBase() { SetValue(o.GetValue()); }
  ~FCMidi() override = default;

  static const FCMidi& MidiNull();

  FCMidi& operator=(MIDIWORD w) {
    SetValue(w);
    return *this;
  }
  FCMidi& operator=(DWORD w) {
    SetValue(w);
    return *this;
  }
  FCMidi& operator=(const FCMidi& o) {
    if (this != &o) SetValue(o.GetValue());
    return *this;
  }

  // Status in bits 0-7, data 1 in bits 8-15, data 2 in bits 16-23.
  DWORD GetValue() const { return m_dwFlags >> 8; }
  void SetValue(MIDIWORD w) { SetValue(w.dwData); }
  // The mask drops anything above the three message bytes, and the low eight bits of the word are
  // kept. For example, 0x7F3C90 in a dirty object gives the word 0x7F3C9001.
  void SetValue(DWORD w) { m_dwFlags = (m_dwFlags & 0xFFu) | ((w & 0xFFFFFFu) << 8); }

  // Replaces the message type and keeps the channel in the low four bits: status 0x93 with 0x80
  // becomes 0x83. The low four bits of the argument are ignored.
  void SetStatusMSB(unsigned char msb) { SetStatusByte((BYTE)((msb & 0xF0) | (Status() & 0x0F))); }
  BYTE GetStatusLSB() const { return (BYTE)(Status() & 0x0F); }
  void SetStatusLSB(unsigned char lsb) { SetStatusByte((BYTE)((Status() & 0xF0) | (lsb & 0x0F))); }
  // Both data bytes stay, even when the new status is for a message with fewer of them.
  void SetStatusByte(unsigned char s) { SetValue((GetValue() & 0xFFFF00u) | s); }
  BYTE GetDataByte1() const { return (BYTE)(GetValue() >> 8); }
  // Data is cut to seven bits, so 0xC0 is stored as 0x40 and can never look like a status byte. A
  // whole word given to SetValue is not cut in this way.
  void SetDataByte1(unsigned char d) { SetValue((GetValue() & 0xFF00FFu) | ((DWORD)(d & 0x7F) << 8)); }
  BYTE GetDataByte2() const { return (BYTE)(GetValue() >> 16); }
  void SetDataByte2(unsigned char d) { SetValue((GetValue() & 0x00FFFFu) | ((DWORD)(d & 0x7F) << 16)); }

  virtual BYTE GetStatusByte() const { return Status(); }
  virtual BYTE GetStatusMSB() const { return (BYTE)(Status() & 0xF0); }
  // The status alone decides: a word with data bytes but status 0 counts as empty.
  virtual int HasData() const { return Status() != 0; }
  virtual int IsNote() const { return Msb() == 0x90 || Msb() == 0x80; }
  // By the MIDI convention a note-on with velocity 0 ends the note, so 0x003C90 is answered by
  // IsNoteOff and not here. Each message that passes IsNote is exactly one of the two.
  virtual int IsNoteOn() const { return Msb() == 0x90 && GetDataByte2() != 0; }
  virtual int IsNoteOff() const { return Msb() == 0x80 || (Msb() == 0x90 && GetDataByte2() == 0); }
  virtual int IsPolyPressureMsg() const { return Msb() == 0xA0; }
  virtual int IsControllerMsg() const { return Msb() == 0xB0; }
  virtual int IsProgramMsg() const { return Msb() == 0xC0; }
  virtual int IsChanPressureMsg() const { return Msb() == 0xD0; }
  virtual int IsPitchBendMsg() const { return Msb() == 0xE0; }
  virtual int IsVolumeMsg() const { return Msb() == 0xB0 && GetDataByte1() == 7; }
  // Controller 64 is the sustain pedal, and its value is read as a switch: 64 to 127 is down, 0 to
  // 63 up. The virtual GetStatusMSB makes this false for system-exclusive messages without an
  // override there.
  virtual int IsPedalDown() const { return GetStatusMSB() == 0xB0 && GetDataByte1() == 64 && GetDataByte2() >= 64; }
  virtual int IsPedalUp() const { return GetStatusMSB() == 0xB0 && GetDataByte1() == 64 && GetDataByte2() < 64; }
  virtual int IsControllerType(unsigned n) const { return GetStatusMSB() == 0xB0 && GetDataByte1() == n; }
  virtual int IsChannelMsg() const { return (Status() & 0x80) != 0 && Status() < 0xF0; }
  // Controller numbers 120 to 127 are channel mode messages and not ordinary controllers. They
  // still pass IsControllerMsg, so test for them first where the difference matters.
  virtual int IsChannelModeMsg() const { return Msb() == 0xB0 && GetDataByte1() >= 120; }
  virtual int IsChannelVoiceMsg() const { return IsChannelMsg() && !IsChannelModeMsg(); }
  // Starts at 0xF1, so a short message with status 0xF0 is not counted; FCMidiSysEx gives its own
  // answer of 1.
  virtual int IsSysMsg() const { return Status() >= 0xF1; }
  virtual int IsSysCommonMsg() const { return Status() >= 0xF1 && Status() <= 0xF7; }
  virtual int IsSysRealtimeMsg() const { return Status() >= 0xF8; }
  // A short message cannot hold a system-exclusive one, so these tests answer 0 here. They are
  // declared in this class so that callers can ask through an FCMidi reference; FCMidiSysEx
  // overrides them.
  virtual int IsSysExMsg() const { return 0; }
  virtual int IsGMSystemOnMsg() const { return 0; }
  virtual int IsGMSystemOffMsg() const { return 0; }
  virtual int IsGSSystemOnMsg() const { return 0; }
  virtual int IsXGSystemOnMsg() const { return 0; }
  virtual int IsMasterVolumeMsg() const { return 0; }
  virtual int IsMasterBalanceMsg() const { return 0; }

 private:
  // Reads the raw word and is not virtual. Tests built on it or on Msb see length bits in an
  // FCMidiSysEx, so that class has to override them.
  BYTE Status() const { return (BYTE)(m_dwFlags >> 8); }
  BYTE Msb() const { return (BYTE)(Status() & 0xF0); }
};

// A system-exclusive message: its length in bits 4-31 of the flags word and an
// owned byte buffer.
class FCMidiSysEx : public FCMidi {
 public:
  // An empty message has a null buffer and length 0. HasData then answers 0, while IsSysExMsg
  // still answers 1.
  FCMidiSysEx() : m_pBuffer(nullptr) {}
  FCMidiSysEx(unsigned char* data, unsigned int length);
  // Copying member by member would leave two objects owning one buffer, so the class declares its
  // own copy constructor and assignment.
  FCMidiSysEx(const FCMidiSysEx& o);
  ~FCMidiSysEx() override;
  FCMidiSysEx& operator=(const FCMidiSysEx& o);

  unsigned char* GetSysExBuf() const { return m_pBuffer; }
  // The length takes up the bits where FCMidi keeps its message. The inherited GetValue and byte
  // getters therefore return parts of the length, and the inherited setters would overwrite it;
  // work through the buffer functions instead.
  unsigned int GetSysExBufLength() const { return m_dwFlags >> 4; }
  // Replaces the message; with copy 0 the object takes over the buffer (new[]).
  void SetSysExBuf(unsigned char* data, unsigned int length, int copy);

  void SetGMSystemOn(unsigned char device);
  void SetGMSystemOff(unsigned char device);
  void SetGSSystemOn(unsigned char device);
  void SetXGSystemOn(unsigned char device);
  void SetMasterVolume(DWORD value);
  void SetMasterBalance(DWORD value);

  CString ConvertToString() const;
  int ConvertFromString(const CString& text);

  BYTE GetStatusByte() const override { return 0xF0; }
  BYTE GetStatusMSB() const override { return 0xF0; }
  // Asks for the length, because the status byte is the constant 0xF0 here and would make even an
  // empty message count as having data.
  int HasData() const override { return GetSysExBufLength() != 0; }
  // The base tests would take length bits for a status. A length of 2304 (0x900) is stored as
  // 0x9000, whose second byte is 0x90, and would pass as a note. A new status test in FCMidi that
  // uses Msb or Status needs an override here too.
  int IsNote() const override { return 0; }
  int IsNoteOn() const override { return 0; }
  int IsNoteOff() const override { return 0; }
  int IsPolyPressureMsg() const override { return 0; }
  int IsControllerMsg() const override { return 0; }
  int IsProgramMsg() const override { return 0; }
  int IsChanPressureMsg() const override { return 0; }
  int IsPitchBendMsg() const override { return 0; }
  int IsVolumeMsg() const override { return 0; }
  int IsChannelMsg() const override { return 0; }
  int IsChannelModeMsg() const override { return 0; }
  int IsChannelVoiceMsg() const override { return 0; }
  int IsSysMsg() const override { return 1; }
  int IsSysCommonMsg() const override { return 0; }
  int IsSysRealtimeMsg() const override { return 0; }
  int IsSysExMsg() const override { return 1; }
  int IsGMSystemOnMsg() const override;
  int IsGMSystemOffMsg() const override;
  int IsGSSystemOnMsg() const override;
  int IsXGSystemOnMsg() const override;
  int IsMasterVolumeMsg() const override;
  int IsMasterBalanceMsg() const override;

 private:
  // Keeps the four low bits with the dirty and override flags: a length of 20 in a dirty object
  // gives the word 0x141. Only 28 bits are left for the length, so it must stay below 268,435,456
  // or its top bits are lost.
  void SetLength(unsigned int length) { m_dwFlags = (m_dwFlags & 0xFu) | (length << 4); }
  void SetStandard(const BYTE* bytes, unsigned int length);
  int Matches(const BYTE* bytes, unsigned int length, bool valueBytes) const;
  unsigned char* m_pBuffer;
};
