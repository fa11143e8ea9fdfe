/*
 * Decides which element plays next when a performance reaches a flow mark such as a repeat, an
 * ending, a coda or a da capo. GetNextTarget picks it from the owner's mark type, the mark's own
 * pass count and the flow state bits, which are kept in the sequence and so shared by its marks.
 * SetTargets must supply the sequence and the jump targets first; without a sequence a mark just
 * passes on to the next element. PeekNextTarget runs the same decision and then undoes its
 * effects.
 */
#include "sequencer/DCsqFlowControl.h"

#include "ArchiveRead.h"
#include "kernwood/kinds/ECBarline.h"
#include "platform/archive.h"
#include "sequencer/CSequence.h"

IMPLEMENT_SERIAL(DCsqFlowControl, DCsqBase, VERSIONABLE_SCHEMA | 2)

DCsqFlowControl::DCsqFlowControl()
    : m_nCount(0), m_pInitialTarget(nullptr), m_pFinalTarget(nullptr), m_pSequence(nullptr) {
  SetEnabled(1);
  SetNumRepetitions(1);
}

// Only settings are copied: the pass count starts at 0 and the copy has no targets until
// SetTargets runs.
DCsqFlowControl::DCsqFlowControl(const DCsqFlowControl& other)
    : DCsqBase(other), m_nCount(0), m_pInitialTarget(nullptr), m_pFinalTarget(nullptr), m_pSequence(nullptr) {
  SetLoop(other.LoopSet());
  SetEnabled(other.IsEnabled());
  SetNumRepetitions(other.GetNumRepetitions());
}

DCsqFlowControl::~DCsqFlowControl() = default;

DCsqFlowControl& DCsqFlowControl::operator=(const DCsqFlowControl& other) {
  DCsqBase::operator=(other);
  SetLoop(other.LoopSet());
  SetEnabled(other.IsEnabled());
  SetNumRepetitions(other.GetNumRepetitions());
  return *this;
}

DCBase* DCsqFlowControl::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqFlowControl)))
    *this = *static_cast<DCsqFlowControl*>(source);
  return this;
}

void DCsqFlowControl::Serialize(CArchive& ar) {
  DCsqBase::Serialize(ar);
  // Older documents did not keep the enabled setting: every mark played.
  if (ar.IsLoading() && SeqDocumentVersion() <= 3) SetEnabled(1);
}

void DCsqFlowControl::SetTargets(DCsqBase* initial, DCsqBase* final, CSequence* sequence) {
  m_pInitialTarget = initial;
  m_pFinalTarget = final;
  m_pSequence = sequence;
}

void DCsqFlowControl::ClearTargets() { SetTargets(nullptr, nullptr, nullptr); }

// Only the lowest bit of the argument counts, so 1 sets the flag and 2 clears it.
void DCsqFlowControl::SetLoop(int loop) { m_flags.SetBitValue(kMutedOrLoop, (unsigned char)(loop & 1)); }

int DCsqFlowControl::LoopSet() const { return m_flags.GetBitValue(kMutedOrLoop); }

void DCsqFlowControl::SetEnabled(int enabled) { m_flags.SetBitValue(kSoloedOrEnabled, (unsigned char)(enabled & 1)); }

int DCsqFlowControl::IsEnabled() const { return m_flags.GetBitValue(kSoloedOrEnabled); }

void DCsqFlowControl::SetNumRepetitions(unsigned short count) { m_flags.SetHighValue(count); }

unsigned short DCsqFlowControl::GetNumRepetitions() const { return m_flags.GetHighValue(); }

// Gives -1 when the owner is null or not an ECFlowControl, as the cast yields null for both.
int DCsqFlowControl::GetFlowType() const {
  ECFlowControl* mark = dynamic_cast<ECFlowControl*>(m_pOwner);
  return mark ? mark->GetFlowControlType() : -1;
}

DCsqBase* DCsqFlowControl::GetNextTarget(int& jumped) {
  jumped = 0;
  DCsqBase* next = GetNext();
  if (!m_pSequence) return next;
  const int type = GetFlowType();
  // A MIDI file is written once through: the loop region does not stand in
  // for the repeats there (and its loop end does not jump, below).
  const bool loopRegion = m_pSequence->LoopRegionEnabled() && !m_pSequence->TestState(CSequence::kMidiWriting);
  // Returning before the count goes up means that a pass over a disabled mark, or one skipped for
  // the loop region, does not use up a repetition.
  if (!IsEnabled() || (loopRegion && type != kLoopEnd)) return next;
  ++m_nCount;
  const bool firstPass = m_nCount == 1;
  unsigned long state = m_pSequence->GetFlowState();
  DCsqBase* result = next;
  switch (type) {
    // With one repetition the first pass has count 1 and jumps back, the second has count 2 and
    // goes on, so the section plays twice.
    case kRightRepeat:
      // Writing a file never repeats without end: a looping repeat counts
      // its repetitions there.
      if (m_nCount <= (int)GetNumRepetitions() || (LoopSet() && !m_pSequence->TestState(CSequence::kMidiWriting))) {
        jumped = 1;
        result = m_pInitialTarget ? m_pInitialTarget : m_pSequence->GetBeginning();
      }
      break;
    case kEnding:
      if (!firstPass) {
        jumped = 1;
        if (m_pFinalTarget) result = m_pFinalTarget;
      }
      break;
    case kSegno:
      if ((state & kDaCapoAlSegnoTaken) && m_pFinalTarget) {
        jumped = 1;
        result = m_pFinalTarget;
      }
      break;
    case kCoda:
      if ((state & (kDaCapoTaken | kDalSegnoTaken | kDaCapoAlSegnoTaken)) && m_pFinalTarget) {
        jumped = 1;
        result = m_pFinalTarget;
      }
      break;
    // Ends playback with a null result, but only after a da capo or dal segno; before that the
    // mark is passed over.
    case kFine:
      if (state & (kDaCapoTaken | kDalSegnoTaken)) {
        state |= kFineReached;
        result = nullptr;
      }
      break;
    // The bit is set on later passes too, but the jump is made on the first only; otherwise the
    // piece would return to the beginning without end.
    case kDaCapo:
    case kDaCapoAlFine:
      state |= kDaCapoTaken;
      if (firstPass) {
        jumped = 1;
        result = m_pSequence->GetBeginning();
      }
      break;
    case kDaCapoAlSegno:
    case kDaCapoAlSegnoCoda:
      state |= kDaCapoAlSegnoTaken;
      if (firstPass) {
        jumped = 1;
        result = m_pSequence->GetBeginning();
      }
      break;
    case kDalSegno:
    case kDalSegnoAlFine:
    case kDalSegnoAlCoda:
      state |= kDalSegnoTaken;
      if (firstPass && m_pInitialTarget) {
        jumped = 1;
        result = m_pInitialTarget;
      }
      break;
    case kLoopEnd:
      if (!m_pSequence->TestState(CSequence::kMidiWriting)) {
        jumped = 1;
        result = m_pInitialTarget ? m_pInitialTarget : m_pSequence->GetBeginning();
      }
      break;
    case kIntroEnd:
      if (firstPass) {
        jumped = 1;
        result = m_pSequence->GetBeginning();
      }
      break;
    default: break;
  }
  m_pSequence->SetFlowState(state);
  return result;
}

// The real step is run, then the count and flow state are put back, so a following GetNextTarget
// gives the same answer.
DCsqBase* DCsqFlowControl::PeekNextTarget(int& jumped) {
  const int count = m_nCount;
  const unsigned long state = m_pSequence ? m_pSequence->GetFlowState() : 0;
  DCsqBase* result = GetNextTarget(jumped);
  m_nCount = count;
  if (m_pSequence) m_pSequence->SetFlowState(state);
  return result;
}
