// Display data of keys, meters, tuplets, lyrics and groups (and, through
// DCsvMirror.h, mirrors).
//
// Stand-ins until the full display kinds are written: stored values with
// setters and getters for what the layout engine reads. The full kinds
// replace these keeping the signatures.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/DCsvMirror.h"

class ECTuplet;
class MCRulerRuler;

// Stand-in: a key's display data.
class DCsvKey : public DCsvBase {
  DECLARE_SERIAL(DCsvKey)
 public:
  // Semitones of C to B: natural, and altered by the key signature.
  const signed char* GetDiatonicVector() const { return s_diatonic; }
  const signed char* GetKeyVector() const { return m_key; }
  void SetKeyVector(const signed char key[7]) {
    for (int i = 0; i < 7; ++i) m_key[i] = key[i];
  }
  int GetAccidentalCount() const { return m_accidentals; }
  int GetXOfLastAccidental() const { return m_xOfLast; }
  void SetAccidentals(int count, int xOfLast) {
    m_accidentals = count;
    m_xOfLast = xOfLast;
  }

 private:
  static const signed char s_diatonic[7];
  signed char m_key[7] = {0, 2, 4, 5, 7, 9, 11};
  int m_accidentals = 0;
  int m_xOfLast = 0;
};

// Stand-in: a meter's display data.
class DCsvMeter : public DCsvBase {
  DECLARE_SERIAL(DCsvMeter)
 public:
  int GetXOfLastNumerator() const { return m_xOfLast; }
  void SetXOfLastNumerator(int x) { m_xOfLast = x; }

 private:
  int m_xOfLast = 0;
};

// Stand-in: a tuplet's display data.
class DCsvTuplet : public DCsvBase {
  DECLARE_SERIAL(DCsvTuplet)
 public:
  // Unit code 0: 1024, 1: 512, 2: 256, 3: 128, 4: 64, 5: 32, 6: 16, 7: 8,
  // any other 128.
  static unsigned short GetUnitTickDuration(ECTuplet* tuplet);
  // 1024: 0, 512: 1, 256: 2, 64: 4, 32: 5, 16: 6, 8: 7, any other 3.
  static BYTE ConvertToUnit(unsigned short ticks);
  unsigned short GetBase(unsigned short which) const { return which == 1 || which == 2 ? m_base1 : m_base0; }
  void SetBase(unsigned short base1, unsigned short base0) {
    m_base1 = base1;
    m_base0 = base0;
  }

 private:
  unsigned short m_base1 = 0;
  unsigned short m_base0 = 0;
};

// Stand-in: a lyric's display data.
class DCsvLyric : public DCsvBase {
  DECLARE_SERIAL(DCsvLyric)
 public:
  int IsSpacing() const { return m_spacing; }
  void SetSpacing(int on) { m_spacing = on ? 1 : 0; }
  unsigned short GetBase(unsigned short which) const { return which == 1 || which == 2 ? m_base1 : m_base0; }
  void SetBase(unsigned short base1, unsigned short base0) {
    m_base1 = base1;
    m_base0 = base0;
  }
  short GetTotalWidthLeft(BYTE) const { return 0; }
  short GetTotalWidthRight(BYTE) const { return 0; }

 private:
  int m_spacing = 0;
  unsigned short m_base1 = 256;
  unsigned short m_base0 = 256;
};

// Stand-in: a group's display data, owning the measure ruler of a
// free-standing fragment of notation.
class DCsvGroup : public DCsvBase {
  DECLARE_SERIAL(DCsvGroup)
 public:
  DCsvGroup();
  ~DCsvGroup() override;
  DCsvGroup(const DCsvGroup&) = delete;
  DCsvGroup& operator=(const DCsvGroup&) = delete;
  MCRulerRuler* GetRuler() { return m_pRuler; }
  ECMeasure* GetMeasure(int, MCTime&) { return nullptr; }

 private:
  MCRulerRuler* m_pRuler;  // owned
};
