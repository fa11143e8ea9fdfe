// Field classes of beams, noteheads and stems: each packs its editable
// attributes into one 32-bit word, with the same bit positions in all three
// (so one implementation per position serves them all):
//
//   bit    FCBeam               FCNotehead           FCStem
//   0                                                length dirty
//   1                                                length override
//   2      direction            position dirty       direction dirty
//   3      direction override   position override    direction override
//   4      direction dirty      notehead dirty       side dirty
//   5      break secondary      notehead override    side override
//   6      beam rests           style dirty          direction
//   7      flare                style override       side
//   8      flare direction      position (8-11)      length (8-15)
//   9      midway
//   10     user
//   12-15                       notehead (12-15)
//   16-23  left stem length     style                fraction
//   24-31  right stem length    grace (24)           lock (24)
//
// Copies take the values only; assignment takes the values and some
// overrides; what is not taken starts clear (copy) or keeps the target's
// value (assignment).
#pragma once

#include "kernwood/spine/FCValues.h"

class FCBitField : public FCBase {
 public:
  DWORD GetWord() const { return m_dwFlags; }
  void SetWord(DWORD word) { m_dwFlags = word; }

 protected:
  explicit FCBitField(DWORD word) { m_dwFlags = word; }
  FCBitField(const FCBitField& other, DWORD mask) : FCBase(other) { m_dwFlags = other.m_dwFlags & mask; }
  void Assign(const FCBitField& other, DWORD mask) { m_dwFlags = (m_dwFlags & ~mask) | (other.m_dwFlags & mask); }
  int Bit(int n) const { return (int)((m_dwFlags >> n) & 1u); }
  void SetBit(int n, int on) { m_dwFlags = (m_dwFlags & ~(1u << n)) | ((on ? 1u : 0u) << n); }
  BYTE Field(int pos, int width) const { return (BYTE)((m_dwFlags >> pos) & ((1u << width) - 1)); }
  void SetField(int pos, int width, BYTE v) {
    const DWORD mask = ((1u << width) - 1) << pos;
    m_dwFlags = (m_dwFlags & ~mask) | (((DWORD)v << pos) & mask);
  }
};

class FCBeam : public FCBitField {
 public:
  enum : DWORD {
    kCopied = 0xFFFF0000u | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9) | (1u << 10),
    kAssigned = kCopied | (1u << 3),
  };
  FCBeam() : FCBitField(0xFFFF0000u) {}
  FCBeam(const FCBeam& other) : FCBitField(other, kCopied) {}
  FCBeam& operator=(const FCBeam& other) {
    Assign(other, kAssigned);
    return *this;
  }
  ~FCBeam() override = default;

  void SetDirection(int v) { SetBit(2, v); }
  int GetDirection() const { return Bit(2); }
  void SetDirectionOverride(int v) { SetBit(3, v); }
  int GetDirectionOverride() const { return Bit(3); }
  void SetDirectionDirty(int v) { SetBit(4, v); }
  int GetDirectionDirty() const { return Bit(4); }
  void SetBreakSecondary(int v) { SetBit(5, v); }
  int GetBreakSecondary() const { return Bit(5); }
  void SetBeamRests(int v) { SetBit(6, v); }
  int GetBeamRests() const { return Bit(6); }
  void SetFlare(int v) { SetBit(7, v); }
  int GetFlare() const { return Bit(7); }
  void SetFlareDirection(int v) { SetBit(8, v); }
  int GetFlareDirection() const { return Bit(8); }
  void SetMidway(int v) { SetBit(9, v); }
  int GetMidway() const { return Bit(9); }
  void SetUser(int v) { SetBit(10, v); }
  int GetUser() const { return Bit(10); }
  void SetLeftStemLength(BYTE v) { SetField(16, 8, v); }
  BYTE GetLeftStemLength() const { return Field(16, 8); }
  void SetRightStemLength(BYTE v) { SetField(24, 8, v); }
  BYTE GetRightStemLength() const { return Field(24, 8); }
};

class FCNotehead : public FCBitField {
 public:
  enum : DWORD { kCopied = 0x01FFFF00u, kAssigned = kCopied };
  FCNotehead() : FCBitField((1u << 2) | (1u << 4) | (1u << 6)) {}
  FCNotehead(const FCNotehead& other) : FCBitField(other, kCopied) {}
  FCNotehead& operator=(const FCNotehead& other) {
    Assign(other, kAssigned);
    return *this;
  }
  ~FCNotehead() override = default;

  void SetPosition(BYTE v) { SetField(8, 4, v); }
  BYTE GetPosition() const { return Field(8, 4); }
  void SetPositionDirty(int v) { SetBit(2, v); }
  int IsPositionDirty() const { return Bit(2); }
  void SetPositionOverride(int v) { SetBit(3, v); }
  int IsPositionOverride() const { return Bit(3); }
  void SetNotehead(BYTE v) { SetField(12, 4, v); }
  BYTE GetNotehead() const { return Field(12, 4); }
  void SetNoteheadDirty(int v) { SetBit(4, v); }
  int IsNoteheadDirty() const { return Bit(4); }
  void SetNoteheadOverride(int v) { SetBit(5, v); }
  int IsNoteheadOverride() const { return Bit(5); }
  void SetStyle(BYTE v) { SetField(16, 8, v); }
  BYTE GetStyle() const { return Field(16, 8); }
  void SetStyleDirty(int v) { SetBit(6, v); }
  int IsStyleDirty() const { return Bit(6); }
  void SetStyleOverride(int v) { SetBit(7, v); }
  int IsStyleOverride() const { return Bit(7); }
  void SetGrace(int v) { SetBit(24, v); }
  int IsGrace() const { return Bit(24); }
};

class FCStem : public FCBitField {
 public:
  enum : DWORD {
    kCopied = 0x00FFFFC0u,  // direction, side, length, fraction
    kAssigned = kCopied | (1u << 1) | (1u << 3),
  };
  FCStem() : FCBitField((1u << 2) | (1u << 4) | 0xFF00u) {}
  FCStem(const FCStem& other) : FCBitField(other, kCopied) {}
  FCStem& operator=(const FCStem& other) {
    Assign(other, kAssigned);
    return *this;
  }
  ~FCStem() override = default;

  void SetLength(BYTE v) { SetField(8, 8, v); }
  BYTE GetLength() const { return Field(8, 8); }
  void SetLengthDirty(int v) { SetBit(0, v); }
  int IsLengthDirty() const { return Bit(0); }
  void SetLengthOverride(int v) { SetBit(1, v); }
  int IsLengthOverride() const { return Bit(1); }
  void SetDirection(int v) { SetBit(6, v); }
  int GetDirection() const { return Bit(6); }
  void SetDirectionDirty(int v) { SetBit(2, v); }
  int IsDirectionDirty() const { return Bit(2); }
  void SetDirectionOverride(int v) { SetBit(3, v); }
  int IsDirectionOverride() const { return Bit(3); }
  void SetSide(int v) { SetBit(7, v); }
  int GetSide() const { return Bit(7); }
  void SetSideDirty(int v) { SetBit(4, v); }
  int IsSideDirty() const { return Bit(4); }
  void SetSideOverride(int v) { SetBit(5, v); }
  int IsSideOverride() const { return Bit(5); }
  void SetFraction(BYTE v) { SetField(16, 8, v); }
  BYTE GetFraction() const { return Field(16, 8); }
  void SetLock(int v) { SetBit(24, v); }
  int IsLocked() const { return Bit(24); }
};
