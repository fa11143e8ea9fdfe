// MIDI envelopes: one kind per kind of MIDI message, each holding the MIDI
// points of its kind. A kind adds the parameter it controls (controller
// number, key, parameter number), whether its values are 7-bit or 14-bit,
// and the value range and default that follow.
#pragma once

#include "kernwood/kinds/ECEnvelope.h"

// Controller curves; the controller number and the 14-bit flag live in the
// kind byte (bits 8-14 and bit 15).
class ECControllerEnv : public ECEnvelope {
  DECLARE_SERIAL(ECControllerEnv)
 public:
  // Controller 0, 7-bit, values 0 to 127.
  ECControllerEnv();
  ECControllerEnv(const ECControllerEnv& other);
  ~ECControllerEnv() override;
  // The envelope part, the controller number and the 14-bit flag.
  ECControllerEnv& operator=(const ECControllerEnv& other);

  // The envelope, then the kind byte (controller in bits 0-6, 14-bit flag in bit 7).
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  // Stores controllers 0 to 119 (others keep the old number); in every case
  // sets the default value of the type: 127 for volume and expression, 64 for
  // balance and pan, else 0.
  void SetControllerType(int type);
  int GetControllerType() const { return (int)((m_dwFlags >> 8) & 0x7F); }
  // The low bit of on; the upper limit becomes 16383 or 127.
  void Set14Bit(int on);
  int Is14Bit() const { return (m_dwFlags & 0x8000) ? 1 : 0; }
};

class ECChanPressureEnv : public ECEnvelope {
  DECLARE_SERIAL(ECChanPressureEnv)
 public:
  // Values 0 to 127.
  ECChanPressureEnv();
  ECChanPressureEnv(const ECChanPressureEnv& other) : ECEnvelope(other) {}
  ~ECChanPressureEnv() override;
  ECChanPressureEnv& operator=(const ECChanPressureEnv& other) {
    ECEnvelope::operator=(other);
    return *this;
  }
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
};

// Program changes. A point's value packs the patch: bank MSB x 16384 + bank
// LSB x 128 + program, each part cut to 7 bits.
class ECPatchEnv : public ECEnvelope {
  DECLARE_SERIAL(ECPatchEnv)
 public:
  ECPatchEnv() = default;
  ECPatchEnv(const ECPatchEnv& other) : ECEnvelope(other) {}
  ~ECPatchEnv() override;
  ECPatchEnv& operator=(const ECPatchEnv& other) {
    ECEnvelope::operator=(other);
    return *this;
  }
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  static float MakePatchValue(BYTE msb, BYTE lsb, BYTE program);
  // The parts of a packed value (truncated to a whole number first; values
  // below 0 or not a number count as 0).
  static DWORD GetBankMSB(float value);
  static DWORD GetBankLSB(float value);
  static DWORD GetProgram(float value);
  // The patch in force at the time; returns whether it changed since the
  // last question.
  int GetPatch(MCTime& time, DWORD& msb, DWORD& lsb, DWORD& program);
  // Does nothing.
  void SetPatch(MCTime& time, DWORD& msb, DWORD& lsb, DWORD& program);
};

class ECPitchBendEnv : public ECEnvelope {
  DECLARE_SERIAL(ECPitchBendEnv)
 public:
  // Values 0 to 16383, default 8192 (the centre).
  ECPitchBendEnv();
  ECPitchBendEnv(const ECPitchBendEnv& other) : ECEnvelope(other) {}
  ~ECPitchBendEnv() override;
  ECPitchBendEnv& operator=(const ECPitchBendEnv& other) {
    ECEnvelope::operator=(other);
    return *this;
  }
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
};

// Polyphonic pressure of one key, kept in the kind byte.
class ECPolyPressureEnv : public ECEnvelope {
  DECLARE_SERIAL(ECPolyPressureEnv)
 public:
  // Key 0, values 0 to 127.
  ECPolyPressureEnv();
  ECPolyPressureEnv(const ECPolyPressureEnv& other);
  ~ECPolyPressureEnv() override;
  ECPolyPressureEnv& operator=(const ECPolyPressureEnv& other);

  // The envelope, then the key.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  // Keys 0 to 127; others are ignored.
  void SetKey(int key);
  int GetKey() const { return (int)KindByteOf(m_dwFlags); }
};

// Non-registered parameter values. The kind byte is the 14-bit flag; the
// parameter number is two bytes. The archive record holds only the flag, so
// a loaded envelope takes its parameter number from its first point.
class ECNRPNEnv : public ECEnvelope {
  DECLARE_SERIAL(ECNRPNEnv)
 public:
  // 14-bit, parameter 0, 0, values 0 to 16383.
  ECNRPNEnv();
  ECNRPNEnv(const ECNRPNEnv& other);
  ~ECNRPNEnv() override;
  // The envelope part, the parameter number and the flag byte.
  ECNRPNEnv& operator=(const ECNRPNEnv& other);

  // The envelope, then the flag byte.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  // Stores both bytes only when both are 0 to 127.
  void SetNRPNType(int first, int second);
  void GetNRPNType(int& first, int& second) const {
    first = m_nFirst;
    second = m_nSecond;
  }
  // The low byte of on; the upper limit becomes 16383 when it is not 0, else 127.
  void Set14Bit(int on);
  int Is14Bit() const { return (int)KindByteOf(m_dwFlags); }

 protected:
  BYTE m_nFirst;
  BYTE m_nSecond;
};

// Registered parameter values, as ECNRPNEnv.
class ECRPNEnv : public ECEnvelope {
  DECLARE_SERIAL(ECRPNEnv)
 public:
  ECRPNEnv();
  ECRPNEnv(const ECRPNEnv& other);
  ~ECRPNEnv() override;
  ECRPNEnv& operator=(const ECRPNEnv& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  void SetRPNType(int first, int second);
  void GetRPNType(int& first, int& second) const {
    first = m_nFirst;
    second = m_nSecond;
  }
  void Set14Bit(int on);
  int Is14Bit() const { return (int)KindByteOf(m_dwFlags); }

 protected:
  BYTE m_nFirst;
  BYTE m_nSecond;
};
