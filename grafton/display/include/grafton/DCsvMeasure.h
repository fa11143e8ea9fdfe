// Display data of a staff measure (event id 32): its staff ruler, the room
// kept for ledger lines, the heights of its staves and the left-hand offset
// of a two-staff measure.
//
// Stand-in until the display foundations land: it keeps only the values the
// layout engine reads and writes (stored values, setters, getters). The full
// kind replaces it keeping these signatures.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/MCRuler.h"

class CDC;
class DCsvNotate;
class ECClef;

class DCsvMeasure : public DCsvBase {
  DECLARE_SERIAL(DCsvMeasure)
 public:
  DCsvMeasure();
  DCsvMeasure(const DCsvMeasure& other);
  ~DCsvMeasure() override;
  DCsvMeasure& operator=(const DCsvMeasure& other);

  DCBase* Copy(CObject* other) override;

  // Owned, created with the data; never null.
  MCRuler* GetRuler() { return m_pRuler; }

  // Room for ledger lines, in notehead heights.
  void SetLedgersAboveStaff(BYTE n) { m_ledgersAbove = n; }
  void SetLedgersBelowStaff(BYTE n) { m_ledgersBelow = n; }
  void SetLedgersBetweenStaff(BYTE n) { m_ledgersBetween = n; }
  BYTE GetLedgersAboveStaff() const { return m_ledgersAbove; }
  BYTE GetLedgersBelowStaff() const { return m_ledgersBelow; }
  BYTE GetLedgersBetweenStaff() const { return m_ledgersBetween; }

  // y of the lower staff of a two-staff measure from the upper (negative
  // downwards).
  short GetLeftHandOffset() const { return m_leftHandOffset; }
  void SetLeftHandOffset(short offset) { m_leftHandOffset = offset; }
  // Heights in twips; GetHeight is the whole measure's.
  int GetHeightUpperStaff() const { return m_heightUpper; }
  int GetHeightLowerStaff() const { return m_heightLower; }
  int GetHeight() override { return m_height; }
  void SetHeights(int upper, int lower, int whole) {
    m_heightUpper = upper;
    m_heightLower = lower;
    m_height = whole;
  }

  // Voices present, bit v for voice v (0-7); twoStaff 1 for a two-staff
  // measure (voices 0-3 upper, 4-7 lower).
  void SetVoices(BYTE mask, int twoStaff) {
    m_voices = mask;
    m_twoStaff = twoStaff ? 1 : 0;
  }
  // 1 when the asked staff (or the single staff) holds fewer than two voices.
  int IsSingleVoice(int lower) const;

  // Records the item and clef of the last call.
  void SetLedgerLines(DCsvNotate* item, ECClef* clef) {
    m_pLedgerItem = item;
    m_pLedgerClef = clef;
  }
  DCsvNotate* GetLedgerItem() const { return m_pLedgerItem; }
  ECClef* GetLedgerClef() const { return m_pLedgerClef; }

  // Records the mirrored element and its hand; the mirror itself comes with
  // the full kind.
  void AddMirror(ECBase* element, int hand, int, CDC*) {
    m_pMirrored = element;
    m_mirrorHand = hand;
  }
  ECBase* GetMirrored() const { return m_pMirrored; }
  int GetMirrorHand() const { return m_mirrorHand; }

  // The column's width.
  void SetWidth(int width) { m_width = width; }
  int GetWidth() override { return m_width; }

  void SetCollapsedMeasure(int on) { m_collapsedHead = on ? 1 : 0; }
  int IsCollapsedMeasure() const { return m_collapsedHead; }

 private:
  void CopyValues(const DCsvMeasure& other);

  MCRuler* m_pRuler;  // owned
  BYTE m_ledgersAbove = 0;
  BYTE m_ledgersBelow = 0;
  BYTE m_ledgersBetween = 0;
  short m_leftHandOffset = 0;
  int m_heightUpper = 0;
  int m_heightLower = 0;
  int m_height = 0;
  BYTE m_voices = 0;
  int m_twoStaff = 0;
  DCsvNotate* m_pLedgerItem = nullptr;
  ECClef* m_pLedgerClef = nullptr;
  ECBase* m_pMirrored = nullptr;
  int m_mirrorHand = 0;
  int m_width = 0;
  int m_collapsedHead = 0;
};
