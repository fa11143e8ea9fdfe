// Intervals between MIDI pitches and between spelled pitches, and the pitch
// an interval away from another. Stateless: callers make a local one.
#pragma once

#include "grafton/MCPitch.h"
#include "kernwood/spine/ECBase.h"

typedef CTypedPtrList<MCEventList, ECBase*> MCPitchList;

class MCPitchUtils {
 public:
  // Bits 0-3 quality (0 perfect, 1 major, 2 minor, 3 augmented, 4 diminished,
  // 5/6 doubly augmented/diminished, 7/8 triply augmented/diminished), bits
  // 4-14 size in steps (0 unison, 7 octave), bit 15 descending.
  struct INTERVAL {
    WORD m_word = 0;

    INTERVAL() = default;
    INTERVAL(int quality, int size, int descending) {
      m_word = (WORD)((quality & 0x0F) | ((size & 0x7FF) << 4) | (descending ? 0x8000 : 0));
    }
    int GetQuality() const { return m_word & 0x0F; }
    int GetSize() const { return (m_word >> 4) & 0x7FF; }
    int IsDescending() const { return (m_word >> 15) & 1; }
    void SetQuality(int q) { m_word = (WORD)((m_word & ~0x000F) | (q & 0x0F)); }
    void SetSize(int s) { m_word = (WORD)((m_word & ~0x7FF0) | ((s & 0x7FF) << 4)); }
    void SetDescending(int on) { m_word = (WORD)(on ? (m_word | 0x8000) : (m_word & 0x7FFF)); }
  };

  enum {
    kPerfect,
    kMajor,
    kMinor,
    kAugmented,
    kDiminished,
    kDoublyAugmented,
    kDoublyDiminished,
    kTriplyAugmented,
    kTriplyDiminished
  };

  MCPitchUtils() = default;
  MCPitchUtils(const MCPitchUtils&) {}
  MCPitchUtils& operator=(const MCPitchUtils&) { return *this; }
  virtual ~MCPitchUtils() = default;

  // MIDI pitches: b - a, |b - a|, (b - a) mod 12 in 0..11, and the smaller of
  // the two pitch-class distances (0..6).
  int OrderedInterval(BYTE& a, BYTE& b);
  int UnorderedInterval(BYTE& a, BYTE& b);
  int OrderedPCInterval(BYTE& a, BYTE& b);
  int UnorderedPCInterval(BYTE& a, BYTE& b);

  // Spelled pitches: the interval from p to q; unordered clears the
  // descending bit; the PC forms reduce to one octave (a descending interval
  // is inverted, its quality exchanged, the descending bit kept).
  INTERVAL OrderedInterval(MCPitch& p, MCPitch& q);
  INTERVAL UnorderedInterval(MCPitch& p, MCPitch& q);
  INTERVAL OrderedPCInterval(MCPitch& p, MCPitch& q);
  INTERVAL UnorderedPCInterval(MCPitch& p, MCPitch& q);
  // Diatonic number (degree + 7 * octave) of q minus that of p.
  int OrderedDiatonic(MCPitch& p, MCPitch& q);
  int UnorderedDiatonic(MCPitch& p, MCPitch& q);

  // The pitch the interval away from p, not dirty. A result below MIDI 0 or
  // above 127 is moved by whole octaves into range, keeping its spelling.
  MCPitch GetPitchFromInterval(MCPitch& p, INTERVAL& interval);

  // Lists of elements. Sort empties target and inserts the notes and chords
  // of source in order, by pitch or (byPosition) by height on the page.
  void Sort(MCPitchList& source, MCPitchList& target, BYTE byPosition, int order);
  int SetCardinality(MCPitchList&) { return 0; }
  void NormalizeForm(MCPitchList&, MCPitchList&) {}
  // The lowest (or highest) note, chord or grace note of the list by pitch
  // or by position; null when the list has none.
  ECBase* GetExtreme(MCPitchList& list, BYTE byPosition, int lowest, int headsOnly);

 protected:
  // Before the first entry whose spelling is lower (order 1) or higher
  // (order 0); appends otherwise, for any other order, and for an element
  // without display data. Always 1.
  int InsertByPitch(MCPitchList& list, ECBase* element, int order);
  // The same by height: order 0 before the first entry that lies higher,
  // any other order before the first that lies lower.
  int InsertByYPosition(MCPitchList& list, ECBase* element, int order);
  static int PerfectQuality(int d);
  static int MajMinQuality(int d);
  // The chromatic correction turning actual into wanted.
  static int QualityDifference(INTERVAL& wanted, INTERVAL& actual);
  // The interval between two pitches given by diatonic number and semitone.
  static INTERVAL IntervalOf(int diatonicP, int midiP, int diatonicQ, int midiQ);
  static int IsPerfectKind(int size) {
    const int k = size % 7;
    return k == 0 || k == 3 || k == 4;
  }
};
