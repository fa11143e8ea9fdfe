// The conductor's signs: barlines and brackets (children of a conductor
// measure) and flow-control marks (children of the conductor staff, telling
// the performance where to repeat or jump: endings, "D.C.", "D.S.", "Fine").
#pragma once

#include "kernwood/spine/ECBase.h"
#include "platform/cstring.h"

// A barline's type (bits 8-13 of the flags word, 0 to 63) and position (bits
// 14-15, 0 to 3).
class ECBarline : public ECBase {
  DECLARE_SERIAL(ECBarline)
 public:
  ECBarline();
  ECBarline(const ECBarline& other);
  ~ECBarline() override;
  ECBarline& operator=(const ECBarline& other);

  // One byte: the type in bits 0-5, the position in bits 6-7. Documents
  // before version 3 hold two bytes, the type and the position.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  virtual BYTE GetBarlineType();
  // Keeps the low 6 bits.
  virtual void SetBarlineType(BYTE type);
  virtual BYTE GetBarlinePos();
  // Keeps the low 2 bits.
  virtual void SetBarlinePos(BYTE pos);

  // Type and position.
  int operator==(const ECBarline& other) const;
  int operator!=(const ECBarline& other) const { return !(*this == other); }
};

// A bracket or brace joining staves of a system: its type (bits 8-14), the
// primary flag (bit 15) and the id of the staff group it draws.
class ECBrac : public ECBase {
  DECLARE_SERIAL(ECBrac)
 public:
  ECBrac();
  // The low 7 bits of type; not primary, group 0.
  explicit ECBrac(BYTE type);
  ECBrac(const ECBrac& other);
  ~ECBrac() override;
  ECBrac& operator=(const ECBrac& other);

  // One byte: the type in bits 0-6, the primary flag in bit 7. The group id
  // has no place in that record; it travels in the element's kept values
  // (DCKeptValues) when it is not 0.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  virtual BYTE GetBracType();
  // Keeps the low 7 bits.
  virtual void SetBracType(BYTE type);
  virtual int GetGroupID();
  // 0 or 1.
  virtual int GetPrimary();
  // Sets the id and the low bit of primary together.
  virtual void SetGroupID(BYTE id, int primary);

  // Type, group id and primary flag.
  int operator==(const ECBrac& other) const;
  int operator!=(const ECBrac& other) const { return !(*this == other); }

 protected:
  BYTE m_nGroupID;
};

// A flow-control mark. Its type is the kind byte; type 2 (an ending) carries
// an ending number and type 14 a sequence number.
class ECFlowControl : public ECWithTimeChild {
  DECLARE_SERIAL(ECFlowControl)
 public:
  ECFlowControl();
  explicit ECFlowControl(BYTE type);
  ECFlowControl(const ECFlowControl& other);
  ~ECFlowControl() override;
  // The word, the type, both numbers and the text; not the time.
  ECFlowControl& operator=(const ECFlowControl& other);

  // The element record, the type byte, then the ending number (type 2 only;
  // 32 bits, one byte in documents of version 0) or the sequence number
  // (type 14 only, 32 bits). The text has no place in that record; it travels
  // in the element's kept values (DCKeptValues) when it is not empty.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;

  BYTE GetFlowControlType() const { return KindByteOf(m_dwFlags); }
  void SetFlowControlType(BYTE type) { m_dwFlags = WithKindByte(m_dwFlags, type); }
  int GetEndingNumber() const { return m_nEndingNumber; }
  void SetEndingNumber(int number) { m_nEndingNumber = number; }
  int GetSequenceNumber() const { return m_nSequenceNumber; }
  void SetSequenceNumber(int number) { m_nSequenceNumber = number; }
  // The mark's own text, or the name of its type when it has none.
  CString GetText();
  void SetText(const CString& text);

  // Type, both numbers and the text (case counts).
  int operator==(const ECFlowControl& other) const;
  int operator!=(const ECFlowControl& other) const { return !(*this == other); }

 private:
  // Type 0, ending 1, sequence 0, no text.
  void InitECFlowControl();

  int m_nEndingNumber;
  int m_nSequenceNumber;
  CString m_strText;
};
