// MIDI event points: the timed values of a staff's MIDI data beyond its
// notes. Each kind stands for one kind of MIDI message and keeps what is
// needed to build it: the point's value and, per kind, a controller number,
// a key, bank bytes, parameter bytes or a type. The messages themselves are
// built by the performance engine from these.
//
// Kind bytes (bits 8-15 of the flags word) hold the dynamic type, the pedal
// type (bits 8-14), the transposition type, the key of a polyphonic pressure
// and the type of a system message.
#pragma once

#include "kernwood/kinds/ECEnvelope.h"

class ECControlChange : public ECEnvPoint {
  DECLARE_SERIAL(ECControlChange)
 public:
  ECControlChange();
  explicit ECControlChange(BYTE controller);
  ECControlChange(const ECControlChange& other);
  ~ECControlChange() override;
  // The point part and the controller number.
  ECControlChange& operator=(const ECControlChange& other);

  // The point, then the controller number (read from documents of version 3 on).
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  BYTE GetControllerNum() const { return m_nController; }
  void SetControllerNum(BYTE controller) { m_nController = controller; }

  // The controller numbers alone.
  int operator==(const ECControlChange& other) const { return m_nController == other.m_nController; }
  int operator!=(const ECControlChange& other) const { return !(*this == other); }

 protected:
  BYTE GetKindByte() const { return KindByteOf(m_dwFlags); }
  void SetKindByte(BYTE kind) { m_dwFlags = WithKindByte(m_dwFlags, kind); }

  BYTE m_nController;
};

class ECBankMSB : public ECControlChange {
  DECLARE_SERIAL(ECBankMSB)
 public:
  ECBankMSB() = default;
  ECBankMSB(const ECBankMSB& other) : ECControlChange(other) {}
  ~ECBankMSB() override;
  ECBankMSB& operator=(const ECBankMSB& other) {
    ECControlChange::operator=(other);
    return *this;
  }
  int GetEventId() const override;
};

class ECBankLSB : public ECControlChange {
  DECLARE_SERIAL(ECBankLSB)
 public:
  ECBankLSB() = default;
  ECBankLSB(const ECBankLSB& other) : ECControlChange(other) {}
  ~ECBankLSB() override;
  ECBankLSB& operator=(const ECBankLSB& other) {
    ECControlChange::operator=(other);
    return *this;
  }
  int GetEventId() const override;
};

class ECChannelMode : public ECControlChange {
  DECLARE_SERIAL(ECChannelMode)
 public:
  // Channel-mode types, sent as controller messages by the engine.
  enum {
    kAllSoundOff = 0,
    kResetControllers = 1,
    kLocalOn = 2,
    kLocalOff = 3,
    kAllNotesOff = 4,
    kOmniOnPoly = 5,
    kOmniOnMono = 6,
    kOmniOffPoly = 7,
    kOmniOffMono = 8,
    kTypeCount = 9,
  };

  // Omni on and poly.
  ECChannelMode();
  ECChannelMode(const ECChannelMode& other);
  ~ECChannelMode() override;
  ECChannelMode& operator=(const ECChannelMode& other);

  // The control-change record and the type. Documents before version 4 hold
  // only the time and the voice/track word.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  BYTE GetChannelModeType() const { return m_nType; }
  // Types from 9 on are ignored.
  void SetChannelModeType(BYTE type);

 protected:
  BYTE m_nType;
};

class ECDynamic : public ECControlChange {
  DECLARE_SERIAL(ECDynamic)
 public:
  // mf, without duration.
  ECDynamic();
  ECDynamic(BYTE type, MCTime duration);
  ECDynamic(const ECDynamic& other);
  ~ECDynamic() override;
  // The control-change part, the type and the text; not the duration.
  ECDynamic& operator=(const ECDynamic& other);

  // The control-change record, the type, the duration (only for the types
  // that last) and the text.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  MCTime* GetDuration() override { return &m_duration; }
  void SetDuration(MCTime* duration) override;
  void PostSerialize(CArchive& ar) override;

  virtual BYTE GetDynamicType();
  virtual void SetDynamicType(BYTE type);
  // The mark's own text, or the type's name when it has none.
  virtual CString GetText();
  virtual void SetText(const CString& text);

  // Types 10 to 15 (crescendo, decrescendo, diminuendo, ...) last.
  static int HasDuration(BYTE type) { return type >= 10 && type <= 15; }

  // Type, duration and text.
  int operator==(const ECDynamic& other) const;
  int operator!=(const ECDynamic& other) const { return !(*this == other); }

 protected:
  MCTime m_duration;
  CString m_strText;
};

class ECPan : public ECControlChange {
  DECLARE_SERIAL(ECPan)
 public:
  ECPan() = default;
  ECPan(const ECPan& other) : ECControlChange(other) {}
  ~ECPan() override;
  ECPan& operator=(const ECPan& other) {
    ECControlChange::operator=(other);
    return *this;
  }
  void Serialize(CArchive& ar) override;
  int GetEventId() const override;
};

class ECPedal : public ECControlChange {
  DECLARE_SERIAL(ECPedal)
 public:
  // Type 0, lasting a whole note.
  ECPedal();
  // The type is kept to 7 bits.
  ECPedal(BYTE type, MCTime duration);
  ECPedal(const ECPedal& other);
  ~ECPedal() override;
  // The control-change part and the type; not the duration.
  ECPedal& operator=(const ECPedal& other);

  // The control-change record, the kind byte (the type in its low 7 bits)
  // and the duration.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  MCTime* GetDuration() override { return &m_duration; }
  void SetDuration(MCTime* duration) override;

  BYTE GetPedalType() const { return (BYTE)(GetKindByte() & 0x7F); }
  void SetPedalType(BYTE type) { SetKindByte((BYTE)((GetKindByte() & 0x80) | (type & 0x7F))); }
  static int HasDuration(BYTE) { return 1; }

  // Type and duration.
  int operator==(const ECPedal& other) const;
  int operator!=(const ECPedal& other) const { return !(*this == other); }

 protected:
  MCTime m_duration;
};

class ECTranspose : public ECEnvPoint {
  DECLARE_SERIAL(ECTranspose)
 public:
  // Type 0, lasting a whole note.
  ECTranspose();
  ECTranspose(BYTE type, MCTime duration);
  ECTranspose(const ECTranspose& other);
  ~ECTranspose() override;
  // The point part and the type; not the duration.
  ECTranspose& operator=(const ECTranspose& other);

  // The point, the type and the duration.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  MCTime* GetDuration() override { return &m_duration; }
  void SetDuration(MCTime* duration) override;

  BYTE GetTransposeType() const { return KindByteOf(m_dwFlags); }
  void SetTransposeType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }
  static int HasDuration(BYTE) { return 1; }

  // Type and duration.
  int operator==(const ECTranspose& other) const;
  int operator!=(const ECTranspose& other) const { return !(*this == other); }

 protected:
  MCTime m_duration;
};

class ECChannelPressure : public ECEnvPoint {
  DECLARE_SERIAL(ECChannelPressure)
 public:
  ECChannelPressure() = default;
  ECChannelPressure(const ECChannelPressure& other) : ECEnvPoint(other) {}
  ~ECChannelPressure() override;
  ECChannelPressure& operator=(const ECChannelPressure& other) {
    ECEnvPoint::operator=(other);
    return *this;
  }
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
};

class ECPitchBend : public ECEnvPoint {
  DECLARE_SERIAL(ECPitchBend)
 public:
  ECPitchBend() = default;
  ECPitchBend(const ECPitchBend& other) : ECEnvPoint(other) {}
  ~ECPitchBend() override;
  ECPitchBend& operator=(const ECPitchBend& other) {
    ECEnvPoint::operator=(other);
    return *this;
  }
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
};

class ECPolyPressure : public ECEnvPoint {
  DECLARE_SERIAL(ECPolyPressure)
 public:
  ECPolyPressure() = default;
  explicit ECPolyPressure(BYTE key) { SetKey(key); }
  ECPolyPressure(const ECPolyPressure& other);
  ~ECPolyPressure() override;
  // The point part and the key.
  ECPolyPressure& operator=(const ECPolyPressure& other);

  // The point, then the key.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  BYTE GetKey() const { return KindByteOf(m_dwFlags); }
  void SetKey(BYTE key) { m_dwFlags = WithKindByte(m_dwFlags, key); }

  // The keys alone.
  int operator==(const ECPolyPressure& other) const { return GetKey() == other.GetKey(); }
  int operator!=(const ECPolyPressure& other) const { return !(*this == other); }
};

// A program change. Its value is the packed patch (bank MSB x 16384 + bank
// LSB x 128 + program, see ECPatchEnv); the two bank bytes are kept beside
// it. The archive record holds the value alone, so the bank bytes read back
// from the patch the value carries.
class ECProgramChange : public ECEnvPoint {
  DECLARE_SERIAL(ECProgramChange)
 public:
  ECProgramChange();
  ECProgramChange(const ECProgramChange& other);
  ~ECProgramChange() override;
  // The point part and both bank bytes.
  ECProgramChange& operator=(const ECProgramChange& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  BYTE GetBankMSB() const { return m_nBankMSB; }
  void SetBankMSB(BYTE msb) { m_nBankMSB = msb; }
  BYTE GetBankLSB() const { return m_nBankLSB; }
  void SetBankLSB(BYTE lsb) { m_nBankLSB = lsb; }

  // The two bank bytes alone.
  int operator==(const ECProgramChange& other) const;
  int operator!=(const ECProgramChange& other) const { return !(*this == other); }

 protected:
  BYTE m_nBankMSB;
  BYTE m_nBankLSB;
};

// The messages of a parameter value (select MSB and LSB, data entry 6 and
// 38, the closing selects of 127) a MIDI file held, in their order.
enum : BYTE {
  kHeldSelectMsb = 0x01,
  kHeldSelectLsb = 0x02,
  kHeldDataMsb = 0x04,
  kHeldDataLsb = 0x08,
  kHeldResetMsb = 0x10,
  kHeldResetLsb = 0x20,
};

// A non-registered parameter value; the two bytes are the parameter number.
class ECNRPNPoint : public ECEnvPoint {
  DECLARE_SERIAL(ECNRPNPoint)
 public:
  ECNRPNPoint();
  ECNRPNPoint(BYTE first, BYTE second);
  ECNRPNPoint(const ECNRPNPoint& other);
  ~ECNRPNPoint() override;
  // The point part and both bytes.
  ECNRPNPoint& operator=(const ECNRPNPoint& other);

  // The point, then the two bytes.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  void GetNRPNValue(BYTE& first, BYTE& second) const {
    first = m_nFirst;
    second = m_nSecond;
  }
  void SetNRPNValue(BYTE first, BYTE second) {
    m_nFirst = first;
    m_nSecond = second;
  }

  // The two bytes alone.
  int operator==(const ECNRPNPoint& other) const { return m_nFirst == other.m_nFirst && m_nSecond == other.m_nSecond; }
  int operator!=(const ECNRPNPoint& other) const { return !(*this == other); }

  // Which of the six messages of a parameter value a MIDI file held for this
  // point (kHeld* bits; 0: not from a file, all six are sent). Neither
  // archived nor copied: an edited point is the user's.
  BYTE GetFileHeld() const { return m_fileHeld; }
  void SetFileHeld(BYTE held) { m_fileHeld = held; }

 protected:
  BYTE m_nFirst;
  BYTE m_nSecond;
  BYTE m_fileHeld = 0;
};

// A registered parameter value; the two bytes are the parameter number.
class ECRPNPoint : public ECEnvPoint {
  DECLARE_SERIAL(ECRPNPoint)
 public:
  ECRPNPoint();
  ECRPNPoint(BYTE first, BYTE second);
  ECRPNPoint(const ECRPNPoint& other);
  ~ECRPNPoint() override;
  ECRPNPoint& operator=(const ECRPNPoint& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  void GetRPNValue(BYTE& first, BYTE& second) const {
    first = m_nFirst;
    second = m_nSecond;
  }
  void SetRPNValue(BYTE first, BYTE second) {
    m_nFirst = first;
    m_nSecond = second;
  }

  int operator==(const ECRPNPoint& other) const { return m_nFirst == other.m_nFirst && m_nSecond == other.m_nSecond; }
  int operator!=(const ECRPNPoint& other) const { return !(*this == other); }

  // Which of the six messages of a parameter value a MIDI file held for this
  // point (kHeld* bits; 0: not from a file, all six are sent). Neither
  // archived nor copied: an edited point is the user's.
  BYTE GetFileHeld() const { return m_fileHeld; }
  void SetFileHeld(BYTE held) { m_fileHeld = held; }

 protected:
  BYTE m_nFirst;
  BYTE m_nSecond;
  BYTE m_fileHeld = 0;
};

// A system message on the conductor staff.
class ECSystemMessage : public ECWithTime {
  DECLARE_SERIAL(ECSystemMessage)
 public:
  ECSystemMessage();
  explicit ECSystemMessage(BYTE type);
  // Time, voice/track word, name and type.
  ECSystemMessage(const ECSystemMessage& other);
  ~ECSystemMessage() override;
  // The voice/track word and the name; the type stays.
  ECSystemMessage& operator=(const ECSystemMessage& other);

  // The time and voice/track word, the type, then the name (read from
  // documents of version 3 on).
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetMessageType() const { return KindByteOf(m_dwFlags); }
  void SetMessageType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }
  CString GetMessageName() const { return m_strName; }
  void SetMessageName(const CString& name) { m_strName = name; }

 protected:
  CString m_strName;
};
