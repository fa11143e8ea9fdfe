// Repeats and jumps: where play goes on after each kind of mark, played out on
// short scores of numbered notes and marks.
#include <string>

#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECNote.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqFlowControl.h"
#include "support.h"

namespace flowcontrol_test {

// Builds a short event list by hand and walks it the way playback would, turning the route into a
// string that a test can compare. N and M append notes and marks in list order, Targets wires
// where a mark may jump, and Play follows GetNext from a note and GetNextTarget from a mark. Marks
// keep their pass counts and the sequence keeps its flow state after a play, so a second Play in
// the same test carries on from them unless they are reset first.
class FlowControl : public ScoreTest {
 protected:
  // Appends a note numbered id at the next time.
  DCsqBase* N(int id) {
    ECNote* note = new ECNote;
    DCsqNote* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
    // The id travels as data byte 1 of a packed note-on with velocity 100: id 3 gives 0x640390.
    // Play reads the same byte back to print the note.
    FCMidi on((DWORD)(0x90 | (id << 8) | (100 << 16)));
    data->SetNoteOnData(on);
    Add(note, m_time);
    m_time += 1.0f;
    seq._InsertData(data);
    return data;
  }
  // Appends a mark of the type at the next time (before the note there).
  DCsqFlowControl* M(int type) {
    DCsqFlowControl* data = Data<DCsqFlowControl>(Add(new ECFlowControl((BYTE)type), m_time));
    seq._InsertData(data);
    // Even a mark without targets needs its sequence; one that never received it goes straight on
    // and counts nothing.
    data->SetTargets(nullptr, nullptr, &seq);
    return data;
  }
  static void Targets(DCsqFlowControl* mark, DCsqBase* initial, DCsqBase* final, CSequence* s) {
    mark->SetTargets(initial, final, s);
  }
  // Plays from the beginning: note numbers in order, '>' for each jump taken,
  // '.' when play ended at a mark or the end of the list.
  std::string Play(int maxSteps = 40) {
    std::string out;
    DCsqBase* at = seq.GetBeginning();
    int steps = 0;
    // Marks use up steps as well as notes, so the bound also stops a walk that would jump for
    // ever.
    while (at && steps++ < maxSteps) {
      if (DCsqFlowControl* mark = dynamic_cast<DCsqFlowControl*>(at)) {
        int jumped = -1;
        at = mark->GetNextTarget(jumped);
        EXPECT_TRUE(jumped == 0 || jumped == 1);
        if (jumped) out += '>';
      } else {
        // Whatever is not a mark is cast to a note unchecked, which holds while the list is filled
        // only through N and M.
        out += std::to_string(static_cast<DCsqNote*>(at)->GetNoteOnData().GetDataByte1());
        at = at->GetNext();
      }
    }
    // A missing '.' in the result therefore means that the steps ran out.
    if (!at) out += '.';
    return out;
  }

  float m_time = 0.0f;
};

TEST_F(FlowControl, RightRepeatGoesBackAsOftenAsItsRepetitions) {
  DCsqBase* one = N(1);
  N(2);
  DCsqFlowControl* repeat = M(DCsqFlowControl::kRightRepeat);
  N(3);
  Targets(repeat, one, nullptr, &seq);
  EXPECT_EQ(Play(), "12>123.");
  repeat->Reset();
  repeat->SetNumRepetitions(2);
  EXPECT_EQ(Play(), "12>12>123.");
  // The count covers each arrival, including the one that goes on: two jumps and one pass make 3.
  EXPECT_EQ(repeat->GetCount(), 3);
  // With loop set it never goes on.
  repeat->Reset();
  repeat->SetLoop(1);
  // One round is note 1, note 2 and the mark, so twelve steps give four rounds and no final '.'.
  EXPECT_EQ(Play(12), "12>12>12>12>");
}

TEST_F(FlowControl, RightRepeatWithoutStartGoesBackToTheBeginning) {
  N(1);
  M(DCsqFlowControl::kLeftRepeat);
  N(2);
  M(DCsqFlowControl::kRightRepeat);
  N(3);
  // The left repeat has no say here: the right repeat has a null initial target, so note 1 is
  // played again too.
  EXPECT_EQ(Play(), "12>123.");
}

TEST_F(FlowControl, EndingIsSkippedOnTheSecondPass) {
  DCsqBase* one = N(1);
  DCsqFlowControl* ending = M(DCsqFlowControl::kEnding);
  N(2);
  DCsqFlowControl* repeat = M(DCsqFlowControl::kRightRepeat);
  DCsqBase* three = N(3);
  Targets(ending, nullptr, three, &seq);
  Targets(repeat, one, nullptr, &seq);
  // The ending lets the first pass through to 2; on the second it jumps to 3, so the repeat is not
  // met again.
  EXPECT_EQ(Play(), "12>1>3.");
  // Without a final target the second pass says it jumped, yet goes on.
  Targets(ending, nullptr, nullptr, &seq);
  int jumped = 0;
  // The ending's count still stands from the play above, so this call is already past the first
  // pass.
  EXPECT_EQ(ending->GetNextTarget(jumped), ending->GetNext());
  EXPECT_EQ(jumped, 1);
}

TEST_F(FlowControl, DaCapoAlFineEndsAtFine) {
  N(1);
  M(DCsqFlowControl::kFine);
  N(2);
  M(DCsqFlowControl::kDaCapoAlFine);
  N(3);
  // Fine ends play by returning null with jumped at 0, hence no '>' before the '.'.
  EXPECT_EQ(Play(), "12>1.");
  EXPECT_EQ(seq.GetFlowState(), DCsqFlowControl::kDaCapoTaken | DCsqFlowControl::kFineReached);
}

TEST_F(FlowControl, FineIsPassedWithoutAJumpBeforeIt) {
  N(1);
  M(DCsqFlowControl::kFine);
  N(2);
  EXPECT_EQ(Play(), "12.");
  EXPECT_EQ(seq.GetFlowState(), 0u);
}

TEST_F(FlowControl, DaCapoJumpsOncePerReset) {
  N(1);
  DCsqFlowControl* dc = M(DCsqFlowControl::kDaCapo);
  N(2);
  EXPECT_EQ(Play(), "1>12.");
  dc->Reset();
  // The pass count lives in the mark and the flow state in the sequence, so a fresh start has to
  // clear both.
  seq.SetFlowState(0);
  EXPECT_EQ(Play(), "1>12.");
}

TEST_F(FlowControl, DalSegnoAlCodaJumpsToTheSignThenToTheCoda) {
  N(1);
  DCsqFlowControl* segno = M(DCsqFlowControl::kSegno);
  N(2);
  DCsqFlowControl* toCoda = M(DCsqFlowControl::kCoda);
  N(3);
  DCsqFlowControl* ds = M(DCsqFlowControl::kDalSegnoAlCoda);
  DCsqBase* four = N(4);
  Targets(toCoda, nullptr, four, &seq);
  Targets(ds, segno, nullptr, &seq);
  // The coda is passed on the way to 3, and jumps to 4 only once the dal segno has been taken.
  EXPECT_EQ(Play(), "123>2>4.");
  EXPECT_EQ(seq.GetFlowState(), (unsigned long)DCsqFlowControl::kDalSegnoTaken);
}

TEST_F(FlowControl, DalSegnoAndDalSegnoAlFine) {
  N(1);
  DCsqFlowControl* segno = M(DCsqFlowControl::kSegno);
  N(2);
  M(DCsqFlowControl::kFine);
  N(3);
  DCsqFlowControl* ds = M(DCsqFlowControl::kDalSegnoAlFine);
  N(4);
  Targets(ds, segno, nullptr, &seq);
  EXPECT_EQ(Play(), "123>2.");
  // Without a sign to go to it goes on, but still counts as taken.
  seq.SetFlowState(0);
  for (DCsqBase* d = seq.GetHead(); d; d = d->GetNext())
    if (DCsqFlowControl* m = dynamic_cast<DCsqFlowControl*>(d)) m->Reset();
  Targets(ds, nullptr, nullptr, &seq);
  EXPECT_EQ(Play(), "1234.");
  EXPECT_EQ(seq.GetFlowState(), (unsigned long)DCsqFlowControl::kDalSegnoTaken);
}

TEST_F(FlowControl, DaCapoAlSegnoArmsTheSign) {
  N(1);
  DCsqFlowControl* segno = M(DCsqFlowControl::kSegno);
  N(2);
  M(DCsqFlowControl::kDaCapoAlSegnoCoda);
  DCsqBase* three = N(3);
  Targets(segno, nullptr, three, &seq);
  // The sign is passed the first time; after the jump back to the beginning it leads to its own
  // final target, leaving out 2.
  EXPECT_EQ(Play(), "12>1>3.");
  EXPECT_EQ(seq.GetFlowState(), (unsigned long)DCsqFlowControl::kDaCapoAlSegnoTaken);
}

TEST_F(FlowControl, CodaWaitsForAJumpBeforeIt) {
  N(1);
  DCsqFlowControl* coda = M(DCsqFlowControl::kCoda);
  N(2);
  DCsqBase* three = N(3);
  Targets(coda, nullptr, three, &seq);
  EXPECT_EQ(Play(), "123.");
  coda->Reset();
  // Setting the state by hand stands in for a jump taken earlier, so the coda acts on its first
  // arrival.
  seq.SetFlowState(DCsqFlowControl::kDaCapoAlSegnoTaken);
  EXPECT_EQ(Play(), "1>3.");
}

TEST_F(FlowControl, LoopEndAlwaysGoesBackExceptWhileAFileIsWritten) {
  N(1);
  DCsqBase* two = N(2);
  DCsqFlowControl* end = M(DCsqFlowControl::kLoopEnd);
  N(3);
  Targets(end, two, nullptr, &seq);
  // Nine steps are note 1 followed by four rounds of note 2 and the mark.
  EXPECT_EQ(Play(9), "12>2>2>2>");
  seq._AddState(CSequence::kMidiWriting);
  EXPECT_EQ(Play(), "123.");
  // The state must be cleared again, or the loop end would be passed in the next play as well.
  seq._ClearState(CSequence::kMidiWriting);
  // Without a start it goes back to the beginning.
  Targets(end, nullptr, nullptr, &seq);
  EXPECT_EQ(Play(5), "12>12");
}

TEST_F(FlowControl, IntroEndGoesBackOnce) {
  N(1);
  M(DCsqFlowControl::kIntroEnd);
  N(2);
  EXPECT_EQ(Play(), "1>12.");
}

TEST_F(FlowControl, OtherMarksGoStraightOnAndCountThePass) {
  for (int type : {0, 13, 14, 15, 16, 17, 19, 21}) {
    SCOPED_TRACE(type);
    DCsqFlowControl* mark = M(type);
    // Starting from -1 shows that the flag is written even when no jump is taken.
    int jumped = -1;
    EXPECT_EQ(mark->GetNextTarget(jumped), mark->GetNext());
    EXPECT_EQ(jumped, 0);
    EXPECT_EQ(mark->GetCount(), 1);
  }
}

TEST_F(FlowControl, DisabledMarksAndMarksInALoopRegionNeitherJumpNorCount) {
  DCsqBase* one = N(1);
  DCsqFlowControl* repeat = M(DCsqFlowControl::kRightRepeat);
  N(2);
  Targets(repeat, one, nullptr, &seq);
  repeat->SetEnabled(0);
  EXPECT_EQ(Play(), "12.");
  EXPECT_EQ(repeat->GetCount(), 0);
  // Enabled again, so that only the loop region can be what holds the repeat back.
  repeat->SetEnabled(1);
  seq.EnableLoopRegion(1);
  EXPECT_EQ(Play(), "12.");
  EXPECT_EQ(repeat->GetCount(), 0);
  // A loop end is still obeyed in the loop region.
  DCsqFlowControl* end = M(DCsqFlowControl::kLoopEnd);
  Targets(end, one, nullptr, &seq);
  int jumped = 0;
  EXPECT_EQ(end->GetNextTarget(jumped), one);
  EXPECT_EQ(jumped, 1);
  // Without an engine (targets never set) a mark goes straight on.
  DCsqFlowControl loose;
  EXPECT_EQ(loose.GetNextTarget(jumped), nullptr);
  EXPECT_EQ(jumped, 0);
  EXPECT_EQ(loose.GetCount(), 0);
}

TEST_F(FlowControl, PeekLeavesCountAndFlowStateAsTheyWere) {
  N(1);
  DCsqFlowControl* dc = M(DCsqFlowControl::kDaCapo);
  N(2);
  int jumped = 0;
  DCsqBase* first = dc->PeekNextTarget(jumped);
  EXPECT_EQ(jumped, 1);
  int again = 0;
  // A repeated peek gives the same answer because the first one did not use up the da capo's
  // single jump.
  EXPECT_EQ(dc->PeekNextTarget(again), first);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(dc->GetCount(), 0);
  EXPECT_EQ(seq.GetFlowState(), 0u);
  EXPECT_EQ(first, seq.GetBeginning());
}

TEST_F(FlowControl, CopiesTakeTheSettingsButNotTheCountOrTargets) {
  DCsqBase* one = N(1);
  DCsqFlowControl* repeat = M(DCsqFlowControl::kRightRepeat);
  Targets(repeat, one, one, &seq);
  repeat->SetNumRepetitions(4);
  repeat->SetLoop(1);
  repeat->SetEnabled(0);
  int jumped;
  // A disabled mark does not count, so it is enabled just long enough for one arrival; the copy's
  // count of 0 then differs from the source's.
  repeat->SetEnabled(1);
  repeat->GetNextTarget(jumped);
  repeat->SetEnabled(0);
  DCsqFlowControl copy(*repeat);
  EXPECT_EQ(copy.GetNumRepetitions(), 4);
  EXPECT_EQ(copy.LoopSet(), 1);
  EXPECT_EQ(copy.IsEnabled(), 0);
  EXPECT_EQ(copy.GetCount(), 0);
  EXPECT_EQ(copy.GetInitialTarget(), nullptr);
  DCsqFlowControl assigned;
  assigned.Copy(repeat);
  EXPECT_EQ(assigned.GetNumRepetitions(), 4);
  EXPECT_EQ(assigned.GetFinalTarget(), nullptr);
  EXPECT_FALSE(assigned == copy);
  DCsqFlowControl fresh;
  EXPECT_EQ(fresh.IsEnabled(), 1);
  EXPECT_EQ(fresh.GetNumRepetitions(), 1);
  EXPECT_EQ(fresh.LoopSet(), 0);
}

// Writing a file is never caught in a loop: a looping repeat counts its
// repetitions there.
TEST_F(FlowControl, ALoopingRepeatEndsWhileAFileIsWritten) {
  DCsqBase* one = N(1);
  DCsqFlowControl* repeat = M(DCsqFlowControl::kRightRepeat);
  N(2);
  Targets(repeat, one, nullptr, &seq);
  repeat->SetLoop(1);
  seq._AddState(CSequence::kMidiWriting);
  // The loop setting gives way to the default single repetition: one jump back, then on to 2.
  EXPECT_EQ(Play(), "1>12.");
  seq._ClearState(CSequence::kMidiWriting);
}

}  // namespace flowcontrol_test
