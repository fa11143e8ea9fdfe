/*
 * Checks the small value classes that carry a dirty and an override flag beside their value, then
 * the MIDI message types built in the same family. The numeric tests pin down what happens at the
 * edges: bit numbers out of range, division by zero, overflow and shift counts above 31. The MIDI
 * tests cover a short message packed into one word, and system exclusive messages with a byte
 * buffer of their own, including who owns that buffer. Much of it is table driven, with each row
 * naming an input, an operation and the expected result.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kernwood/spine/FCValues.h"

namespace fields_test {

namespace {

std::vector<BYTE> BytesOf(const FCMidiSysEx& m) {
  const BYTE* p = m.GetSysExBuf();
  return std::vector<BYTE>(p, p + m.GetSysExBufLength());
}

// The status goes into the lowest byte and the data bytes above it, so 0x90, 60, 64 becomes
// 0x403C90.
FCMidi Msg(BYTE status, BYTE d1 = 0, BYTE d2 = 0) { return FCMidi((DWORD)(status | (d1 << 8) | (d2 << 16))); }

}  // namespace

TEST(FCBase, Flags) {
  FCInt a(5);
  EXPECT_EQ(a.IsDirty(), 1);
  EXPECT_EQ(a.IsOverride(), 0);
  a.SetDirty(0);
  a.SetOverride(3);  // bit 0 of the argument
  EXPECT_EQ(a.IsDirty(), 0);
  EXPECT_EQ(a.IsOverride(), 1);
  a = 7;  // setting a value does not mark it dirty
  EXPECT_EQ(a.IsDirty(), 0);

  FCInt copy(a);  // copies the value only: a new value starts dirty
  EXPECT_EQ(copy.GetValue(), 7);
  EXPECT_EQ(copy.IsDirty(), 1);
  EXPECT_EQ(copy.IsOverride(), 0);

  FCInt other(1);
  // The casts pick the base class assignment, which carries the flags across. Copying an FCInt, as
  // above, does the opposite: it takes the value and starts dirty.
  static_cast<FCBase&>(other) = static_cast<const FCBase&>(a);  // the base copies both flags
  EXPECT_EQ(other.IsDirty(), 0);
  EXPECT_EQ(other.IsOverride(), 1);

  FCByte b(0x5A);
  b.SetDirty(0);
  FCByte bcopy(b);
  EXPECT_EQ(bcopy.GetValue(), 0x5A);
  EXPECT_EQ(bcopy.IsDirty(), 1);
  // Setting all eight value bits must not spill into the flag bits next to them.
  b.SetValue(0xFF);  // the value shares the word with the flags
  EXPECT_EQ(b.IsDirty(), 0);
}

TEST(FCInt, BitsAndHalves) {
  FCInt v;
  v.SetBitValue(31, 1);
  EXPECT_EQ((unsigned)v.GetValue(), 0x80000000u);
  EXPECT_EQ(v.GetBitValue(31), 1);
  EXPECT_EQ(v.GetBitValue(32), 0);
  EXPECT_EQ(v.GetBitValue(-1), 0);
  // Bit numbers outside 0 to 31 are ignored on writing and read as 0. A plain shift by 32 or -1
  // would be undefined in C++.
  v.SetBitValue(32, 1);
  v.SetBitValue(-1, 1);
  EXPECT_EQ((unsigned)v.GetValue(), 0x80000000u);
  v.SetBitValue(31, 0);
  EXPECT_EQ(v.GetValue(), 0);
  v.SetHighValue(300);
  // A low half of 0xFFFF must leave the 300 in the high half alone.
  v.SetLowValue(0xFFFF);
  EXPECT_EQ(v.GetHighValue(), 300);
  EXPECT_EQ(v.GetLowValue(), 0xFFFF);

  FCByte b;
  // Any nonzero argument sets the bit, so 2 works like 1, whereas SetOverride looks at bit 0 only.
  b.SetBitValue(7, 2);
  EXPECT_EQ(b.GetValue(), 0x80);
  EXPECT_EQ(b.GetBitValue(8), 0);
  b.SetBitValue(8, 1);
  EXPECT_EQ(b.GetValue(), 0x80);
}

// These overloads work in place: a bare !f or v | 0x0F changes its operand, although the built-in
// operators would only yield a result. Overloaded || and && also evaluate both sides, with no
// short cut.
TEST(FCValues, OperatorsChangeTheValue) {
  FCBool f(1);
  !f;
  EXPECT_EQ(f.GetValue(), 0);
  f || 0;
  EXPECT_EQ(f.GetValue(), 0);
  f || 5;
  EXPECT_EQ(f.GetValue(), 1);
  f && 0;
  EXPECT_EQ(f.GetValue(), 0);

  struct {
    int start;
    void (*op)(FCInt&);
    int result;
  } cases[] = {
      {7, [](FCInt& v) { v += 3; }, 10},
      {7, [](FCInt& v) { v -= 10; }, -3},
      {7, [](FCInt& v) { v *= 3; }, 21},
      {7, [](FCInt& v) { v /= 2; }, 3},
      {7, [](FCInt& v) { v %= 4; }, 3},
      {7, [](FCInt& v) { v /= 0; }, 7},  // division by 0 leaves the value
      {7, [](FCInt& v) { v %= 0; }, 7},
      {std::numeric_limits<int>::min(), [](FCInt& v) { v /= -1; }, std::numeric_limits<int>::min()},
      {std::numeric_limits<int>::max(), [](FCInt& v) { v += 1; }, std::numeric_limits<int>::min()},
      {1, [](FCInt& v) { v <<= 33; }, 2},   // count modulo 32
      {-8, [](FCInt& v) { v >>= 1; }, -4},  // arithmetic shift
      {0xF0, [](FCInt& v) { v & 0x3C; }, 0x30},
      {0xF0, [](FCInt& v) { v | 0x0F; }, 0xFF},
      {0, [](FCInt& v) { ~v; }, -1},
  };
  // A new value is made for each row, so one operation cannot affect the next. The smallest int
  // divided by -1 has no int result; the row expects the value to stay as it is.
  for (auto& c : cases) {
    FCInt v(c.start);
    c.op(v);
    EXPECT_EQ(v.GetValue(), c.result) << c.start;
  }

  FCChar ch('A');
  ch += 1;
  EXPECT_EQ(ch.GetValue(), 'B');
  ch >>= 1;
  EXPECT_EQ(ch.GetValue(), 'B' >> 1);

  FCFloat x(1.5f);
  x *= 2.0f;
  EXPECT_TRUE(x == 3.0f);
  EXPECT_TRUE(FCFloat(std::numeric_limits<float>::quiet_NaN()) == 1.0f);  // unordered counts as equal

  EXPECT_TRUE(FCPoint(1, 2) == CPoint(1, 2));
  EXPECT_TRUE(FCRect(1, 2, 3, 4) != FCRect(1, 2, 3, 5));
  EXPECT_TRUE(FCSize(3, 4) == FCSize(3, 4));
  EXPECT_TRUE(FCTime(MCTime(2.0f)) == FCTime(MCTime(2.0f)));
  EXPECT_TRUE(FCTime() == MCTime(0.0f));
  FCDWord dw(5);
  dw = FCDWord(9);
  EXPECT_TRUE(dw == 9u);
}

TEST(FCMidi, MessageQuestions) {
  FCMidi m = Msg(0x90, 60, 64);
  EXPECT_EQ(m.GetValue(), 0x403C90u);
  EXPECT_EQ(m.IsNoteOn(), 1);
  EXPECT_EQ(m.IsNote(), 1);
  // A note-on status with velocity 0 counts as a note off, the usual MIDI convention.
  m.SetDataByte2(0);
  EXPECT_EQ(m.IsNoteOff(), 1);
  EXPECT_EQ(m.IsNoteOn(), 0);

  FCMidi s = Msg(0x93);
  // Each setter keeps only its own bits: the high half of 0xB5 over 0x93 gives 0xB3, a data byte
  // of 200 is cut to seven bits and becomes 72, and 0x1F as low half becomes 0x0F.
  s.SetStatusMSB(0xB5);
  EXPECT_EQ(s.GetStatusByte(), 0xB3);
  s.SetDataByte1(200);
  EXPECT_EQ(s.GetDataByte1(), 72);
  s.SetStatusLSB(0x1F);
  EXPECT_EQ(s.GetStatusLSB(), 0x0F);

  struct {
    FCMidi msg;
    const char* what;
    int (FCMidi::*ask)() const;
    int answer;
  } cases[] = {
      {Msg(0xF0), "F0 sys", &FCMidi::IsSysMsg, 0},
      {Msg(0xF1), "F1 sys", &FCMidi::IsSysMsg, 1},
      {Msg(0xF1), "F1 common", &FCMidi::IsSysCommonMsg, 1},
      {Msg(0xF8), "F8 realtime", &FCMidi::IsSysRealtimeMsg, 1},
      {Msg(0xF8), "F8 common", &FCMidi::IsSysCommonMsg, 0},
      {Msg(0xB0, 7, 100), "volume", &FCMidi::IsVolumeMsg, 1},
      {Msg(0xB2, 64, 64), "pedal down", &FCMidi::IsPedalDown, 1},
      {Msg(0xB2, 64, 63), "pedal up", &FCMidi::IsPedalUp, 1},
      {Msg(0xB0, 121, 0), "mode", &FCMidi::IsChannelModeMsg, 1},
      {Msg(0xB0, 121, 0), "voice", &FCMidi::IsChannelVoiceMsg, 0},
      {Msg(0xC3, 5), "program voice", &FCMidi::IsChannelVoiceMsg, 1},
      {Msg(0xE0), "bend", &FCMidi::IsPitchBendMsg, 1},
      {Msg(0x00), "empty", &FCMidi::HasData, 0},
      {Msg(0x7F), "running data", &FCMidi::IsChannelMsg, 0},
  };
  // The question is called through a member pointer, so the table holds only those without
  // arguments; IsControllerType needs one and is asked separately.
  for (auto& c : cases) EXPECT_EQ((c.msg.*c.ask)(), c.answer) << c.what;
  EXPECT_EQ(Msg(0xB0, 10, 1).IsControllerType(10), 1);
  EXPECT_EQ(FCMidi::MidiNull().HasData(), 0);
}

TEST(FCMidiSysEx, StandardMessages) {
  FCMidiSysEx m;
  EXPECT_EQ(m.HasData(), 0);
  m.SetGSSystemOn(0x11);
  EXPECT_EQ(BytesOf(m), (std::vector<BYTE>{0xF0, 0x41, 0x11, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}));
  EXPECT_EQ(m.IsGSSystemOnMsg(), 1);
  EXPECT_EQ(m.IsGMSystemOnMsg(), 0);
  m.SetMasterVolume(16383);
  EXPECT_EQ(BytesOf(m), (std::vector<BYTE>{0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x7F, 0xF7}));
  EXPECT_EQ(m.IsMasterVolumeMsg(), 1);
  EXPECT_EQ(m.IsMasterBalanceMsg(), 0);
  // The value is split into seven-bit halves, low half first: 0x81 is 129 = 1 * 128 + 1, so both
  // bytes are 1. Above, 16383 fills both with 0x7F.
  m.SetMasterBalance(0x81);
  EXPECT_EQ(BytesOf(m), (std::vector<BYTE>{0xF0, 0x7F, 0x7F, 0x04, 0x02, 0x01, 0x01, 0xF7}));
  m.SetXGSystemOn(0x90);
  EXPECT_EQ(m.GetSysExBuf()[2], 0x10);
  EXPECT_EQ(m.IsXGSystemOnMsg(), 1);
  m.SetGMSystemOff(3);
  EXPECT_EQ(m.IsGMSystemOffMsg(), 1);

  // Longer messages still match; shorter ones do not.
  BYTE longer[] = {0xF0, 0x7E, 0x05, 0x09, 0x01, 0xF7, 0x00};
  // The array holds a complete message and one extra byte. The five-byte version below lacks the
  // closing 0xF7.
  FCMidiSysEx l(longer, sizeof longer);
  EXPECT_EQ(l.IsGMSystemOnMsg(), 1);
  FCMidiSysEx shorter(longer, 5);
  EXPECT_EQ(shorter.IsGMSystemOnMsg(), 0);

  // The virtual questions answer for system exclusive, whatever the length bits.
  const FCMidi& asMidi = l;
  EXPECT_EQ(asMidi.GetStatusByte(), 0xF0);
  EXPECT_EQ(asMidi.IsSysExMsg(), 1);
  EXPECT_EQ(asMidi.IsSysMsg(), 1);
  EXPECT_EQ(asMidi.IsNote(), 0);
  EXPECT_EQ(asMidi.IsPedalDown(), 0);
  EXPECT_EQ(asMidi.HasData(), 1);
}

TEST(FCMidiSysEx, BuffersAndText) {
  FCMidiSysEx m;
  m.SetGMSystemOn(0x7F);
  EXPECT_STREQ(m.ConvertToString(), "f0 7e 7f 09 01 f7 ");

  FCMidiSysEx r;
  // Blanks and commas separate in any number and mix, and hex digits may be of either case.
  EXPECT_EQ(r.ConvertFromString(CString("  F0,7E , 7F,,09 01   F7 ")), 1);
  EXPECT_EQ(BytesOf(r), BytesOf(m));
  // With no usable token the call returns 0 and also drops the bytes held before.
  EXPECT_EQ(r.ConvertFromString(CString("zz, qq ,")), 0);
  EXPECT_EQ(r.GetSysExBufLength(), 0u);
  EXPECT_EQ(r.ConvertFromString(CString("")), 0);
  EXPECT_EQ(r.ConvertFromString(CString("1ff xx 0x10")), 1);  // low byte kept, bad token skipped
  EXPECT_EQ(BytesOf(r), (std::vector<BYTE>{0xFF, 0x10}));
  EXPECT_STREQ(FCMidiSysEx().ConvertToString(), "");

  // Copies own their bytes; a handed-over buffer is owned.
  FCMidiSysEx copy(m);
  FCMidiSysEx assigned;
  assigned = m;
  m.SetGMSystemOff(0);
  EXPECT_EQ(copy.IsGMSystemOnMsg(), 1);
  EXPECT_EQ(assigned.IsGMSystemOnMsg(), 1);
  // A last argument of 0 hands the array over, so it must come from new[] and the test does not
  // delete it.
  BYTE* owned = new BYTE[3]{0xF0, 0x01, 0xF7};
  m.SetSysExBuf(owned, 3, 0);
  EXPECT_EQ(m.GetSysExBuf(), owned);
  // Here source and old buffer are the same memory, so the bytes must be copied before the old
  // buffer is released.
  m.SetSysExBuf(m.GetSysExBuf(), m.GetSysExBufLength(), 1);  // from its own bytes
  EXPECT_EQ(BytesOf(m), (std::vector<BYTE>{0xF0, 0x01, 0xF7}));
  // A null buffer empties the message, whatever length comes with it.
  m.SetSysExBuf(nullptr, 5, 1);
  EXPECT_EQ(m.HasData(), 0);
  EXPECT_EQ(m.GetSysExBuf(), nullptr);
}

}  // namespace fields_test
