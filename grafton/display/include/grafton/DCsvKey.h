// Display data of a key signature (event id 29): the row of accidental
// glyphs of the music font at staff positions for the clef in force, placed
// in the key column of the measure prolog, and the key's pitch answers (its
// scale as semitones per degree, its tonic letter, the MIDI pitch a chosen
// accidental gives).
//
// Key types: 0 none, 1-7 C sharp to G major (7 down to 1 sharps), 8 C major,
// 9-15 F to C flat major (1 to 7 flats), 16-22 A sharp to E minor, 23 A minor,
// 24-30 D to A flat minor, 131-137 custom (1 to 7 accidentals from a list).
// Accidental codes: 0-6 F C G D A E B sharp, 7-13 B E A D G C F flat.
// Flag 20: cancel the previous key (naturals, the plain scale).
// Offsets are in staff spaces s (notehead height at size 3), y upward from
// the top line; halves truncate toward zero.
#pragma once

#include "grafton/DCsvBase.h"
#include "platform/collections.h"

class DCsvKey : public DCsvBase {
  DECLARE_SERIAL(DCsvKey)
  DCSV_KIND_TAG(DCsvKey, kKey, kKey)
 public:
  typedef int tag_keysignature;
  typedef int tag_accidentals;
  enum tag_keyflavortype { kNone = 0, kSharps = 1, kFlats = 2, kCustom = 3 };
  struct tag_keyacc {
    int x = 0;  // from the key's position
    int y = 0;  // from the top staff line
    BYTE glyph = 0;
    tag_accidentals code = 0;
  };

  // C major, the clef from the staff, a plain position record.
  DCsvKey();
  DCsvKey(const DCsvKey& other);
  ~DCsvKey() override;
  // The base part, flag 20, key type, row and clef; not the custom list.
  DCsvKey& operator=(const DCsvKey& other);

  // The key type (32 bits) alone.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* other) override;
  // Loading: the row's codes from the type (glyphs at the next assembly).
  void PostSerialize(CArchive& ar) override;
  int DrawInRect(CDC* dc, CRect* rect) override;
  int Draw(CDC* dc, CPoint origin, BYTE layout, CRect* clip) override;
  // x the ruler's key column at the key's time, y the lower staff's offset
  // for hand 1. 0 without root or ruler.
  int Position(ECBase* root, ECStaff* staff, ECMeasure* measure, ECBase* context, BYTE layout) override;
  void UpdateFrame(CDC* dc, BYTE layout) override;
  // Its accidentals' places and height.
  int GetMeasuredSizes(int* sizes) override;
  int SetMeasuredSizes(const int* sizes, int count) override;
  void GetFrame(BYTE layout, CRect* out, int option, int point, int piece) override;

  // Type 23 - balance (minor) or 8 - balance (major); balance = sharps -
  // flats. Clears the custom list and assembles.
  void SetKey(int accidentals, int minor);
  // A borrowed list, kept only for custom types; not stored.
  void SetKey(tag_keysignature type, const tag_accidentals* custom);
  tag_keysignature GetKeyType() const { return m_keyType; }
  // 0-8 a clef type, 9 the clef of the staff.
  void SetClef(BYTE clef) { m_clef = clef; }
  BYTE GetClef() const { return m_clef; }
  void SetCancelPreviousKey(int on) { SetBit(20, on); }
  int GetCancelPreviousKey() const { return Bit(20); }

  // None on a percussion staff, which shows no key signature.
  int GetAccidentalCount();
  const CArray<tag_keyacc, tag_keyacc&>& GetAccidentals() const { return m_row; }
  // 0 C ... 6 B, 7 none.
  int GetKeyDegree() const;
  // Semitones of C to B: natural, and altered by the key.
  const signed char* GetDiatonicVector() const { return s_diatonicVector; }
  const signed char* GetKeyVector();
  int GetXOfLastAccidental() const;
  int GetWidthOffset() const { return m_frame.GetWidthOffset(); }
  int GetHeightOffset() const { return m_frame.GetHeightOffset(); }
  // Codes 0/5 sharp, 1/6 flat, 2/7 double sharp, 3/8 double flat, 4/9
  // natural move the pitch from the key's alteration of its degree to that
  // one, kept to 0-127; other codes, and pitch classes outside the key,
  // leave it.
  BYTE AdjustMidiPitchForAccidental(BYTE pitch, BYTE accidental);

  // For setups without a score: a fixed key vector, and a fixed count and
  // width of the row, used until the key is set again.
  void SetKeyVector(const signed char key[7]);
  void SetAccidentals(int count, int xOfLast);

  static int NumberOfAccidentals(tag_keysignature type);
  static tag_keyflavortype KeyFlavor(tag_keysignature type);

 protected:
  void Assemble() override;
  BYTE GetHand();
  // The key stands on a percussion staff.
  int IsOnPercussionStaff();
  int IsMidiPitchInIntervalVector(BYTE pitch, int& alteration);
  // The clef offset of the type, in layout units.
  static int ClefOffset(int clefType, int s);

  static const signed char s_diatonicVector[7];

 private:
  void ReInitMembers() { m_row.RemoveAll(); }
  void CopyValues(const DCsvKey& other);
  // The code list of the flavour; null for none (or a custom key without
  // its list).
  const tag_accidentals* CodeList() const;

  tag_keysignature m_keyType = 8;
  BYTE m_clef = 9;
  const tag_accidentals* m_pCustom = nullptr;  // borrowed
  int m_accidentalHeight = 0;
  CArray<tag_keyacc, tag_keyacc&> m_row;
  int m_rowSpace = 0;  // the staff space s the row was made in
  signed char m_keyVector[7] = {0, 2, 4, 5, 7, 9, 11};
  int m_pinned = 0;
  int m_pinnedVector = 0;
  int m_pinnedCount = 0;
  int m_pinnedX = 0;
};
