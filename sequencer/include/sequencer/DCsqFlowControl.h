// DCsqFlowControl: the engine data of a repeat, ending, jump or loop mark. Each
// time play reaches its element it says where play goes on: the next entry of
// the play list, a jump back or forward, or nowhere (the end).
#pragma once

#include "sequencer/DCsqBase.h"

class DCsqFlowControl : public DCsqBase {
  DECLARE_SERIAL(DCsqFlowControl)
 public:
  // Bits of the engine's flow-state word.
  enum : unsigned long {
    kDaCapoTaken = 0x1,
    kDalSegnoTaken = 0x2,
    kDaCapoAlSegnoTaken = 0x4,
    kFineReached = 0x8,
  };
  // Flow-control types of the owner element.
  enum {
    kLeftRepeat = 0,
    kRightRepeat = 1,
    kEnding = 2,
    kSegno = 3,
    kCoda = 4,
    kFine = 5,
    kDaCapo = 6,
    kDaCapoAlFine = 7,
    kDaCapoAlSegno = 8,
    kDaCapoAlSegnoCoda = 9,
    kDalSegno = 10,
    kDalSegnoAlFine = 11,
    kDalSegnoAlCoda = 12,
    kSmpteOffset = 13,
    kSequenceNumber = 14,
    kTrackEnd = 15,
    kLoopStart = 17,
    kLoopEnd = 18,
    kIntroBegin = 19,
    kIntroEnd = 20,
  };

  // Enabled, one repetition, no loop, no targets.
  DCsqFlowControl();
  // Loop, enabled and repetitions; never the count, targets or engine.
  DCsqFlowControl(const DCsqFlowControl& other);
  ~DCsqFlowControl() override;
  DCsqFlowControl& operator=(const DCsqFlowControl& other);
  int operator==(const DCsqFlowControl&) const { return 0; }
  int operator!=(const DCsqFlowControl&) const { return 1; }

  // The base form; documents before version 4 are read as enabled.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataFlowControl; }

  void SetTargets(DCsqBase* initial, DCsqBase* final, CSequence* sequence);
  void ClearTargets();
  DCsqBase* GetInitialTarget() const { return m_pInitialTarget; }
  DCsqBase* GetFinalTarget() const { return m_pFinalTarget; }
  void Reset() { m_nCount = 0; }
  int GetCount() const { return m_nCount; }

  void SetLoop(int loop);
  int LoopSet() const;
  void SetEnabled(int enabled);
  int IsEnabled() const;
  void SetNumRepetitions(unsigned short count);
  unsigned short GetNumRepetitions() const;

  // The entry where play goes on after this mark (null: play ends here);
  // jumped tells whether that is a jump. Counts the pass and updates the
  // engine's flow-state word.
  DCsqBase* GetNextTarget(int& jumped);
  // The same answer, leaving the count and the flow state as they were.
  DCsqBase* PeekNextTarget(int& jumped);

 protected:
  int GetFlowType() const;

  int m_nCount;
  DCsqBase* m_pInitialTarget;  // not owned
  DCsqBase* m_pFinalTarget;    // not owned
  CSequence* m_pSequence;      // not owned
};
