// The engine's settings at construction and its archive.
#include "kernwood/kinds/ECNote.h"
#include "sequencer/DCsqData.h"
#include "sequencer/LCsqBase.h"
#include "support.h"

namespace sequence_test {

TEST(Sequence, FreshEngineIsStoppedWithItsDefaultOptions) {
  TestSequence seq;
  EXPECT_EQ(seq.GetState(), 0x1001u);
  EXPECT_EQ(seq.TestState(CSequence::kStopped), 1);
  EXPECT_EQ(seq.TestState(CSequence::kPlaying | CSequence::kRecording), 0);
  EXPECT_EQ(seq.LoopRegionEnabled(), 0);
  EXPECT_EQ(seq.GetNumLeadInMeasures(), 2);
  EXPECT_FLOAT_EQ(seq.GetUserSpeed(), 1.0f);
  EXPECT_FLOAT_EQ(seq.GetFastSpeed(), 4.0f);
  EXPECT_FLOAT_EQ(seq.GetMasterGain(), 1.0f);
  EXPECT_FLOAT_EQ(seq.GetStepPlayThreshold().GetSeconds(), 0.1f);
  EXPECT_FLOAT_EQ(seq.GetPreRecordAllowance().GetSeconds(), 0.5f);
  EXPECT_TRUE(seq.GetLocation() == MCTime::TimeNull());
  EXPECT_EQ(seq.GetHead(), nullptr);
  // The lead-in count has a floor of 1: 0 and -3 are both stored as 1, so neither a zero nor a
  // negative count gets past this setter.
  seq.SetNumLeadInMeasures(0);
  EXPECT_EQ(seq.GetNumLeadInMeasures(), 1);
  seq.SetNumLeadInMeasures(-3);
  EXPECT_EQ(seq.GetNumLeadInMeasures(), 1);
}

TEST(Sequence, MidiFileOptionsHoldOnlyWhileAFileIsWritten) {
  TestSequence seq;
  EXPECT_EQ(seq.IgnoreTrackStates(), 0);  // on by default, but not writing
  // The option is stored at once but reads as 0 until kMidiWriting is part of the state. The same
  // getter gives 1 after _AddState below, with no second call of the setter.
  seq.SetIgnoreFilters(1);
  EXPECT_EQ(seq.IgnoreFilters(), 0);
  EXPECT_EQ(seq.IgnoreTrack(3), 0);
  seq._AddState(CSequence::kMidiWriting);
  EXPECT_EQ(seq.IgnoreTrackStates(), 1);
  EXPECT_EQ(seq.IgnoreFilters(), 1);
  EXPECT_EQ(seq.IgnoreTrack(3), 0);  // every track is written
  // Choosing one track narrows the file to it. With 2 as the write track, track 3 is ignored and
  // track 2 is not, whereas before the choice track 3 was written too.
  seq.SetWriteTrack(2);
  EXPECT_EQ(seq.IgnoreTrack(3), 1);
  EXPECT_EQ(seq.IgnoreTrack(2), 0);
  // Unwrapped time is normalised time plus the offset of the jumps taken.
  seq.SetUnwrappedOffset(8.0f);
  // UnwrappedTime changes its argument in place: 1.0 plus the offset of 8.0 gives 9.0, and the
  // mode becomes kUnwrapped. After the reset the offset is 0, so another 1.0 stays 1.0.
  MCTime t(1.0f);
  seq.UnwrappedTime(t);
  EXPECT_FLOAT_EQ(t.GetSeconds(), 9.0f);
  EXPECT_EQ(t.GetMode(), MCTime::kUnwrapped);
  seq.ResetUnwrappedTimeOffset();
  MCTime u(1.0f);
  seq.UnwrappedTime(u);
  EXPECT_FLOAT_EQ(u.GetSeconds(), 1.0f);
}

class SequenceArchive : public ScoreTest {};

TEST_F(SequenceArchive, TheFullRecordReadsBack) {
  ECNote* note = Add(new ECNote, 1.0f);
  seq._InsertData(Data(note));
  seq.EnableLoopRegion(1);
  seq.EnableRecordRegion(1);
  seq.EnableLoopRecordSameTrack(1);
  seq.SetNumLeadInMeasures(3);
  LCsqAccent* in = new LCsqAccent;
  LCBase* out = new LCBase;
  seq.AddInputFilter(in);
  seq.AddOutputFilter(out);
  seq.SetLoopMarks(Data(note), nullptr);
  const Bytes bytes = StoreBytes([&](CArchive& ar) {
    // The element archive wrote the performance and the data before.
    ar.MapObject(perf);
    // Mapped objects are numbered in call order, so the performance is 1 and the note's data 2.
    // The load must map the same objects in the same order, or the references inside the engine
    // record resolve to the wrong ones.
    ar.MapObject(Data(note));
    seq.Serialize(ar);
  });
  TestSequence back;
  {
    ActiveVersion active(4);
    const ULONGLONG left = LoadBytes(bytes, [&](CArchive& ar) {
      ar.MapObject(perf);
      ar.MapObject(Data(note));
      back.Serialize(ar);
    });
    EXPECT_EQ(left, 0u);
  }
  EXPECT_EQ(back.GetPerformance(), perf);
  EXPECT_EQ(back.GetHead(), Data(note));
  EXPECT_EQ(back.GetTail(), Data(note));
  EXPECT_EQ(back.LoopRegionEnabled(), 1);
  EXPECT_EQ(back.PlayRegionEnabled(), 1);
  EXPECT_EQ(back.RecordRegionEnabled(), 1);
  EXPECT_EQ(back.LoopRecordSameTrackEnabled(), 1);
  EXPECT_EQ(back.GetNumLeadInMeasures(), 3);
  EXPECT_EQ(back.GetLoopStart(), Data(note));
  EXPECT_EQ(back.GetLoopEnd(), nullptr);
  ASSERT_EQ(back.GetInputFilters().GetCount(), 1);
  ASSERT_EQ(back.GetOutputFilters().GetCount(), 1);
  EXPECT_NE(dynamic_cast<LCsqAccent*>(back.GetInputFilters().GetHead()), nullptr);
  // Loading made new filter objects, distinct from in and out, and the test frees them itself.
  delete back.GetInputFilters().GetHead();
  delete back.GetOutputFilters().GetHead();
  back.Detach();
  delete in;
  delete out;
}

TEST_F(SequenceArchive, OldDocumentsHoldTheSpeedOnly) {
  ByteWriter w;
  // A version 2 record: the performance by reference, three null references, then the speed as an
  // eight-byte double, where version 4 uses a four-byte float. No lead-in count follows, so the
  // constructor's 2 remains.
  w.ref(1).null().null().null().f64(1.25);
  TestSequence back;
  {
    ActiveVersion active(2);
    const ULONGLONG left = LoadBytes(w.get(), [&](CArchive& ar) {
      ar.MapObject(perf);
      back.Serialize(ar);
    });
    EXPECT_EQ(left, 0u);
  }
  EXPECT_FLOAT_EQ(back.GetUserSpeed(), 1.25f);
  EXPECT_EQ(back.GetNumLeadInMeasures(), 2);
  EXPECT_EQ(back.OnFileInit(), 1);
  EXPECT_EQ(back.GetPerformance(), perf);
}

TEST_F(SequenceArchive, DamagedEngineRecords) {
  ECNote* note = Add(new ECNote, 1.0f);
  DCsqBase* data = Data(note);
  seq._InsertData(data);
  auto load = [&](const Bytes& bytes, TestSequence& into) {
    ActiveVersion active(4);
    LoadBytes(bytes, [&](CArchive& ar) {
      ar.MapObject(perf);
      ar.MapObject(data);
      into.Serialize(ar);
    });
  };
  auto head = [](ByteWriter& w) {
    // performance, no conductor, head and tail the note's data, speed, no regions
    w.ref(1).null().ref(2).ref(2).f32(1.0f).u8(0);
  };
  // A filter list longer than the data left.
  {
    ByteWriter w;
    head(w);
    w.null().null().u32(1);
    for (int i = 0; i < 4; ++i) w.u8(0).f32(0.0f);
    // The count promises 400 filters but the bytes end here, so reading the entries runs out of
    // data and fails with endOfFile.
    w.u16(400);
    TestSequence back;
    EXPECT_EQ(ArchiveFailure([&] { load(w.get(), back); }), CArchiveException::endOfFile);
  }
  // A filter that is not a filter.
  {
    ByteWriter w;
    head(w);
    w.null().null().u32(1);
    for (int i = 0; i < 4; ++i) w.u8(0).f32(0.0f);
    // Reference 2 is the note's data, a valid object of this archive but of no filter class, so it
    // is the type check that has to refuse it.
    w.u16(1).ref(2).u16(0);
    TestSequence back;
    EXPECT_EQ(ArchiveFailure([&] { load(w.get(), back); }), CArchiveException::badClass);
  }
  // A loop mark that is no entry of the list, and a lead-in of 0: the list is
  // rebuilt, the mark dropped and the lead-in kept at least 1.
  {
    // The stranger has an engine data type and a valid archive index of 3, so only a look through
    // the rebuilt list can tell that it does not belong there.
    DCsqNote stranger;
    ByteWriter w;
    head(w);
    w.ref(3).null().u32(0);
    for (int i = 0; i < 4; ++i) w.u8(0).f32(0.0f);
    w.u16(0).u16(0);
    TestSequence back;
    {
      ActiveVersion active(4);
      LoadBytes(w.get(), [&](CArchive& ar) {
        ar.MapObject(perf);
        ar.MapObject(data);
        ar.MapObject(&stranger);
        back.Serialize(ar);
      });
    }
    EXPECT_EQ(back.GetLoopStart(), nullptr);
    EXPECT_EQ(back.GetHead(), data);
    EXPECT_EQ(back.GetNumLeadInMeasures(), 1);
    back.Detach();
  }
}

}  // namespace sequence_test
