// The tempo map. A tempo mark (ECTempo) sets the tempo from its time on; the
// marks of a performance are the points of one tempo envelope (ECTempoEnv),
// which gives every mark its clock time and converts between normalised
// time (quarter notes) and clock time (seconds, MCTime mode 3).
//
// Between two marks the tempo holds (the earlier mark's style is 0) or ramps:
// the rate starts at the earlier mark's and changes by
// k = (q.rate - p.rate) / (q.time - p.time) per second, so that after dt
// seconds the score has advanced p.rate * dt + k * dt^2 / 2 quarter notes.
// Where that ramp cannot reach the next mark (equal rates, or a slowing ramp
// so steep that the score would stop before it), the segment steps instead,
// so clock time is defined and rising everywhere.
#pragma once

#include "kernwood/kinds/ECEnvelope.h"

class ECMirror;

class ECTempo : public ECEnvPoint {
  DECLARE_SERIAL(ECTempo)
 public:
  // Tempo types, kept in the kind byte: 0 and 1 a metronome figure, 2-20 the
  // tempo words, 21-23 gradual changes, 24-26 pauses, 27 "a tempo", 28 rubato.
  enum {
    kFigure = 1,
    kFirstWord = 2,
    kLastWord = 20,
    kAccelerando = 21,
    kRallentando = 22,
    kRitardando = 23,
    kPause = 24,
    kGeneralPause = 25,
    kLongPause = 26,
    kATempo = 27,
    kRubato = 28,
    kTypeCount = 30,
  };

  // A figure of 60 quarter notes per minute.
  ECTempo();
  ECTempo(unsigned char type, MCTime duration);
  // As the assignment, with the time and the duration.
  ECTempo(const ECTempo& other);
  // Removes every mirror.
  ~ECTempo() override;
  // The point part, type, text, tempo, rate, speed, beat and pause percent;
  // not the duration, the clock time or the mirrors.
  ECTempo& operator=(const ECTempo& other);

  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  MCTime* GetDuration() override { return &m_duration; }
  // Stores the duration and recomputes the clock times of the envelope.
  void SetDuration(MCTime* duration) override;
  // The tempo in quarter notes per minute; setting it is SetTempo(v, 1.0).
  float GetValue() override;
  void SetValue(float value) override;

  // tempo figures per minute of beat quarter notes each. Returns 0 and
  // changes nothing unless tempo * beat is a positive number.
  int SetTempo(float tempo, float beat);
  // Quarter notes per minute for a beat of exactly 1.0, otherwise the figure
  // in the mark's own beat unit; 0 without a beat unit.
  float GetTempo(float beat);
  float GetRate() const { return m_fRate; }
  float GetSpeed() const { return m_fSpeed; }
  float GetBeat() const { return m_fBeat; }
  // Words take their tempo from the preferences, gradual changes the
  // duration. Types from 30 on are refused (0) and change nothing.
  int SetTempoType(unsigned char type, MCTime duration);
  int GetTempoType() const { return (int)KindByteOf(m_dwFlags); }
  // The lengthening of a pause, 0..400; 0 for marks that are not pauses.
  float GetPausePercent() const;
  void SetPausePercent(float percent);
  MCTime& GetClockTime() { return m_clockTime; }
  void SetClockTime(const MCTime& clock) { m_clockTime = clock; }
  // The mark's text, or the word of its type when it has none.
  CString GetText();
  void SetText(const CString& text) { m_strText = text; }

  static int HasDuration(BYTE type) { return type >= kAccelerando && type <= kLongPause; }
  static int IsRelativeTempo(BYTE type) { return type >= kAccelerando && type <= kATempo; }
  static int IsPauseTempo(BYTE type) { return type >= kPause && type <= kLongPause; }

  void AddMirror(ECMirror* mirror);
  void RemoveMirror(ECMirror* mirror);
  void RemoveMirrors();
  CTypedPtrList<MCEventList, ECBase*>& GetMirrors() { return m_mirrors; }

  int operator==(const ECTempo& other) const;
  int operator!=(const ECTempo& other) const { return !(*this == other); }

 private:
  void SetType(int type) { m_dwFlags = WithKindByte(m_dwFlags, (BYTE)type); }

  MCTime m_duration;
  MCTime m_clockTime;
  CString m_strText;
  float m_fTempo;
  float m_fRate;
  float m_fSpeed;
  float m_fBeat;
  float m_fPausePercent;
  CTypedPtrList<MCEventList, ECBase*> m_mirrors;
};

class ECTempoEnv : public ECEnvelope {
  DECLARE_SERIAL(ECTempoEnv)
 public:
  // Default 60, limits 20 and 400, float values.
  ECTempoEnv();
  ECTempoEnv(const ECTempoEnv& other);
  ~ECTempoEnv() override;
  ECTempoEnv& operator=(const ECTempoEnv& other);

  // Loading recomputes the clock times.
  void Serialize(CArchive& ar) override;
  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  // Tempo marks only. A mark added takes the envelope's voice/track word;
  // every change of the marks recomputes the clock times.
  int AddChild(ECBase* child, int sorted) override;
  int RemoveChild(ECBase* child, int recurse) override;
  int RemoveChildren(int recurse) override;

  // A normalised time into clock time; other modes are left alone, and a
  // time before the first mark only changes its mode.
  void GetClockTime(MCTime& t);
  // A clock time into normalised time; other modes are left alone, and a
  // time before the first mark only changes its mode.
  void GetNormalizedTime(MCTime& t);
  // The tempo of the pause marks, then the clock time of every mark (the
  // first mark is moved to time 0).
  void RecalculateClockTimes();
  // While deferred, adding and removing marks leaves the clock times alone;
  // the end of the deferral recalculates them once, so that a map of many
  // marks is built in time linear in their number.
  void DeferClockTimes(int defer);
  int IsDeferringClockTimes() const { return m_bDeferClockTimes; }

 private:
  int m_bDeferClockTimes = 0;
};
