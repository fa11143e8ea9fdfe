// Display data of tuplets and lyrics.
//
// Stand-ins until the full display kinds are written: stored values with
// setters and getters for what the layout engine reads. The full kinds
// replace these keeping the signatures. The mirror, key, meter and group
// kinds have headers of their own, included here for the files that name
// them through this one.
#pragma once

#include "grafton/DCsvBase.h"
#include "grafton/DCsvGroup.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvMeter.h"
#include "grafton/DCsvMirror.h"

class DCsvNotate;
class ECTuplet;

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
  // The tuplet's start in written ticks.
  void SetTickStart(unsigned short t) { m_tickStart = t; }
  // which non-zero: the stored start; 0: the real offset from the measure
  // parent at 256 ticks to the quarter (0 without one).
  unsigned short GetTickStart(int which);
  // (the item's raw start - the tuplet's start) x the item's base / its
  // borrowed base + the tuplet's real offset, in 16 bits; 0 when the item's
  // borrowed base is 0.
  unsigned short GetNormalizedTickStart(DCsvNotate* item);

 private:
  unsigned short m_base1 = 0;
  unsigned short m_base0 = 0;
  unsigned short m_tickStart = 0;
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
