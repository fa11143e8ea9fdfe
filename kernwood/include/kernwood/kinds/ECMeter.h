// Meters and the bar/pulse map. A meter (ECMeter) is the time signature in
// force from its time on; the meters of a performance are the points of one
// meter envelope (ECMeterEnv), which converts between normalised time and
// bar/pulse/tick positions.
//
// Lengths inside a meter count 1/256 of a quarter note (a quarter is 256, a
// whole note 1024). Stress lengths are kept and archived in 16 bits, so a
// meter whose stresses would not fit is refused; lengths in ticks are
// computed and returned in 32 bits.
#pragma once

#include "kernwood/kinds/ECEnvelope.h"

class ECMirror;

class ECMeter : public ECEnvPoint {
  DECLARE_SERIAL(ECMeter)
 public:
  // Meter types, kept in the kind byte.
  enum {
    kCommonTime = 0,
    kCutTime = 1,
    kSimple = 2,
    kTernary = 3,
    kImperfect = 4,
    kCombined = 5,
    kCompound = 6,
  };
  // Pass as the type to have it computed from the numerator.
  enum { kComputeType = 255 };

  // 4/4, common time.
  ECMeter();
  ECMeter(unsigned char numerator, unsigned char denominator, unsigned char type);
  // As the assignment; the copy starts at bar 0 with no mirrors.
  ECMeter(const ECMeter& other);
  // Removes every mirror.
  ~ECMeter() override;
  // The point part and the meter itself; not the bar/pulse/tick or the mirrors.
  ECMeter& operator=(const ECMeter& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  // Returns 0 and changes nothing when the numerator is 0, the denominator is
  // not a power of two or a stress would be longer than 65535 units. Types 0
  // and 1 are kept, any other is computed from the numerator.
  int SetMeter(unsigned char numerator, unsigned char denominator, unsigned char type);
  // A compound meter from group numerators and denominators (one denominator
  // for all groups, or one per group). Mode 1 makes one stress per group;
  // any other mode stresses each group by its own type.
  int SetMeter(const CByteArray& numerators, const CByteArray& denominators, int mode);

  int GetMeterType() const { return (int)KindByteOf(m_dwFlags); }
  unsigned char GetNumerator() const { return m_nNumerator; }
  unsigned char GetDenominator() const { return m_nDenominator; }
  const CByteArray& GetCompoundNumerator() const { return m_compoundNumerator; }
  const CByteArray& GetCompoundDenominator() const { return m_compoundDenominator; }
  // The number of stresses.
  int GetStressPulsesPerMeasure() const { return m_nStressCount; }

  // Quarter notes per measure.
  float GetMeasureLength();
  UINT GetTicksPerMeasure(unsigned short ppq);
  // One pulse, in quarter notes and in ticks.
  float GetPulse();
  UINT GetPulseTicks(unsigned short ppq);
  // Stress i (0 for an index outside the stresses).
  float GetStress(unsigned short i);
  UINT GetStressTicks(unsigned short i, unsigned short ppq);
  int GetPulsesPerStress(unsigned short i);
  // Beats: the pulses for types 0-2, the stresses for the others (type 3
  // beats are all as long as stress 0).
  int GetBeatsPerMeasure();
  float GetBeat(int i);
  UINT GetBeatTicks(int i, unsigned short ppq);
  int GetPulsesPerBeat(int i);
  // Replaces out with the lengths of one measure's parts: kind 0 the measure,
  // 1 the stresses or beats, 2 the beats or pulses, k >= 3 those split in
  // 2^(k-2). Kinds outside 0 to 10 leave out unchanged.
  void GetSubdivision(int kind, CArray<UINT, UINT>& out, unsigned short ppq);
  void GetSubdivision(int kind, CArray<float, float>& out);

  void SetBarPulseTick(int bar, int pulse, int tick, int ppq);
  void SetBarPulseTick(const BPTTime& bpt) { m_bpt = bpt; }
  const BPTTime& GetBarPulseTick() const { return m_bpt; }

  void AddMirror(ECMirror* mirror);
  void RemoveMirror(ECMirror* mirror);
  void RemoveMirrors();
  CTypedPtrList<MCEventList, ECBase*>& GetMirrors() { return m_mirrors; }

  int operator==(const ECMeter& other) const;
  int operator!=(const ECMeter& other) const { return !(*this == other); }

  // The type a numerator gets when none is given.
  static int ComputeType(unsigned n);

 private:
  struct Stresses;
  void SetType(int type) { m_dwFlags = WithKindByte(m_dwFlags, (BYTE)type); }
  void Commit(const Stresses& stresses);
  UINT ToTicks(UINT length, unsigned short ppq) const;

  unsigned char m_nNumerator;
  unsigned char m_nDenominator;
  CByteArray m_compoundNumerator;
  CByteArray m_compoundDenominator;
  WORD m_nStressCount;
  WORD m_nPulseLength;
  CArray<unsigned short, unsigned short> m_stressLengths;
  CArray<unsigned short, unsigned short> m_pulsesPerStress;
  BPTTime m_bpt;
  CTypedPtrList<MCEventList, ECBase*> m_mirrors;
};

class ECMeterEnv : public ECEnvelope {
  DECLARE_SERIAL(ECMeterEnv)
 public:
  ECMeterEnv();
  ECMeterEnv(const ECMeterEnv& other);
  ~ECMeterEnv() override;
  ECMeterEnv& operator=(const ECMeterEnv& other);

  // Loading rebuilds the bar/pulse/tick positions.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  // Meters only. A meter added takes the envelope's voice/track word; every
  // change of the meters rebuilds the bar/pulse/tick positions.
  int AddChild(ECBase* child, int sorted) override;
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;

  // A normalised time into bar/pulse/tick at ppq ticks per quarter; other
  // modes (and a ppq below 1) are left alone.
  void GetBarPulseTick(MCTime& t, int ppq);
  // A bar/pulse/tick time into normalised time; other modes are left alone.
  void GetNormalizedTime(MCTime& t);
  // Sets every meter's bar/pulse/tick at MCTime::GlobalPPQ, when the first
  // meter lies at time 0.
  void RecalculateBPTTimes();
};
