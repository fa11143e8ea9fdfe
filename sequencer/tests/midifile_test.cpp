// The engine's MIDI-file stream: windows of unwrapped time, repeats written
// out, the loop region ignored, one track's chunk, and marks that would jump
// for ever cut at a bound.
#include <algorithm>

#include "kernwood/kinds/ECBarline.h"
#include "play_fixture.h"
#include "sequencer/DCsqFlowControl.h"
#include "sequencer/MCFlowControl.h"

namespace midifile_test {

using namespace playtest;

namespace {

class MidiFileStream : public Score {
 protected:
  // Four bars of 4/4 (to quarter 16), tempo 120 then 60 from quarter 6,
  // a repeat of bars 2 and 3 (quarters 4 to 8), and a loop region 0 to 4.
  void Piece() {
    conductor->GetMeasure(0, MCTime(15.999f), 1, 1);
    Tempo(0.0f, 120.0f);
    Tempo(6.0f, 60.0f);
    Note(0.0f, 1.0f, 60, 100);
    Note(4.0f, 2.0f, 62, 90);
    Note(7.5f, 0.5f, 64, 80);
    Note(8.0f, 1.0f, 65, 70);
    Note(12.0f, 4.0f, 67, 60);
    left = Mark(DCsqFlowControl::kLeftRepeat, 4.0f);
    right = Mark(DCsqFlowControl::kRightRepeat, 8.0f);
    Ready();
    MCFlowControl().Coordinate(&seq);
    MCTime from(0.0f), to(4.0f);
    seq.SetLoopRegion(from, to);
    seq.EnableLoopRegion(1);
    seq._SetLoopPoints(0);
  }
  ECFlowControl* Mark(int type, float time) {
    auto* mark = new ECFlowControl((BYTE)type);
    MCTime t(time);
    mark->SetTime(&t);
    conductor->GetConductorStaff()->AddChild(mark, 1);
    mark->GetData(0, 1);
    return mark;
  }
  // Windows of five quarter notes from 0 until the engine reports the end.
  std::vector<Out> Stream(int track, float* end = nullptr, int maxWindows = 400) {
    MD_EventList list;
    float from = 0.0f;
    for (int i = 0; i < maxWindows; ++i) {
      MCTime a(from), b(from + 5.0f);
      a.SetMode(MCTime::kUnwrapped);
      b.SetMode(MCTime::kUnwrapped);
      const int last = seq.GetMidiFileEvents(a, b, track, list);
      from = b.GetSeconds();
      if (last) {
        if (end) *end = from;
        return Take(list);
      }
    }
    ADD_FAILURE() << "the stream did not end";
    return Take(list);
  }
  // The staff's mixer settings that open its chunk: none while each is at
  // its start value (a file gets only what the staff holds).
  static std::vector<Out> Mixer() { return {}; }
  ECFlowControl* left = nullptr;
  ECFlowControl* right = nullptr;
};

TEST_F(MidiFileStream, RepeatsAreWrittenOutInQuarterNotesAndTheLoopRegionIsIgnored) {
  Piece();
  ASSERT_EQ(seq.LoopRegionEnabled(), 1);
  seq.SetMidiWriting(1);
  seq.SetIgnoreFlowControl(0);
  float end = 0.0f;
  // The staff's mixer settings (none here), then the notes; a release
  // velocity of 0 ends a note as a note-on with velocity 0.
  std::vector<Out> expected = Mixer();
  const std::vector<Out> notes = {
      {0, 1, Msg(0x92, 60, 100)},
      {1000, 1, Msg(0x92, 60, 0)},
      {4000, 1, Msg(0x92, 62, 90)},
      {6000, 1, Msg(0x92, 62, 0)},
      {7500, 1, Msg(0x92, 64, 80)},
      {8000, 1, Msg(0x92, 64, 0)},
      // the repeat: quarters 4 to 8 again, a tempo change between makes no
      // difference to quarter-note times
      {8000, 1, Msg(0x92, 62, 90)},
      {10000, 1, Msg(0x92, 62, 0)},
      {11500, 1, Msg(0x92, 64, 80)},
      {12000, 1, Msg(0x92, 64, 0)},
      {12000, 1, Msg(0x92, 65, 70)},
      {13000, 1, Msg(0x92, 65, 0)},
      {16000, 1, Msg(0x92, 67, 60)},
      {20000, 1, Msg(0x92, 67, 0)},
  };
  expected.insert(expected.end(), notes.begin(), notes.end());
  EXPECT_EQ(Stream(2046), expected);
  // The chunk ends at the end of the last bar, unwrapped.
  end = 0.0f;
  Stream(2046, &end);
  EXPECT_FLOAT_EQ(end, 20.0f);
  EXPECT_EQ(seq.MidiWritingWasCut(), 0);
  // With repeats ignored the music is written once.
  seq.SetIgnoreFlowControl(1);
  std::vector<Out> once = Mixer();
  const std::vector<Out> onceNotes = {
      {0, 1, Msg(0x92, 60, 100)},   {1000, 1, Msg(0x92, 60, 0)},  {4000, 1, Msg(0x92, 62, 90)},
      {6000, 1, Msg(0x92, 62, 0)},  {7500, 1, Msg(0x92, 64, 80)}, {8000, 1, Msg(0x92, 64, 0)},
      {8000, 1, Msg(0x92, 65, 70)}, {9000, 1, Msg(0x92, 65, 0)},  {12000, 1, Msg(0x92, 67, 60)},
      {16000, 1, Msg(0x92, 67, 0)},
  };
  once.insert(once.end(), onceNotes.begin(), onceNotes.end());
  EXPECT_EQ(Stream(2046, &end), once);
  EXPECT_FLOAT_EQ(end, 16.0f);
  seq.SetMidiWriting(0);
  // Out of writing mode the loop region is in force again.
  EXPECT_EQ(seq.LoopRegionEnabled(), 1);
  EXPECT_EQ(seq.TestState(CSequence::kMidiWriting), 0);
}

TEST_F(MidiFileStream, AChunkOfOneTrackHoldsNoEventOfAnother) {
  Piece();
  ECStaff* second = static_cast<ECStaff*>(conductor->GetTrack(1, 2, 1));
  auto* data = dynamic_cast<DCsqStaff*>(second->GetData(0, 1));
  data->SetSequence(&seq);
  for (unsigned v = 0; v < 8; ++v) {
    data->GetVoiceMap(v)->SetDevice(1);
    data->GetVoiceMap(v)->SetChannel(5);
  }
  second->SetStaffEmpty(0);
  ECNote* note = Note(1.0f, 1.0f, 72, 50);
  note->SetVoiceTrack(0, 2);
  seq.CheckDataIntegrity();
  MCFlowControl().Coordinate(&seq);
  seq.SetMidiWriting(1);
  // (staff 2 has no envelopes, so no mixer settings either)
  const std::vector<Out> two = {{1000, 1, Msg(0x95, 72, 50)}, {2000, 1, Msg(0x95, 72, 0)}};
  EXPECT_EQ(Stream(2), two);
  for (const Out& o : Stream(1)) EXPECT_NE(o.msg & 0x0F, 5u) << o;
  seq.SetMidiWriting(0);
}

TEST_F(MidiFileStream, OneTrackChunksAmongOtherTracksTakeTheRepeatsAndFollowChangesToTheList) {
  Piece();
  ECStaff* second = static_cast<ECStaff*>(conductor->GetTrack(1, 2, 1));
  auto* data = dynamic_cast<DCsqStaff*>(second->GetData(0, 1));
  data->SetSequence(&seq);
  for (unsigned v = 0; v < 8; ++v) {
    data->GetVoiceMap(v)->SetDevice(1);
    data->GetVoiceMap(v)->SetChannel(5);
  }
  second->SetStaffEmpty(0);
  // Staff 2 plays between and at the times of staff 1's notes, inside and
  // outside the repeat.
  for (float at : {0.0f, 2.0f, 4.0f, 5.0f, 7.5f, 9.0f, 12.0f, 14.0f}) Note(at, 0.5f, 72, 50)->SetVoiceTrack(0, 2);
  seq.CheckDataIntegrity();
  MCFlowControl().Coordinate(&seq);
  seq.SetMidiWriting(1);
  seq.SetIgnoreFlowControl(0);
  std::vector<Out> one = Mixer();
  const std::vector<Out> notes = {
      {0, 1, Msg(0x92, 60, 100)},    {1000, 1, Msg(0x92, 60, 0)},   {4000, 1, Msg(0x92, 62, 90)},
      {6000, 1, Msg(0x92, 62, 0)},   {7500, 1, Msg(0x92, 64, 80)},  {8000, 1, Msg(0x92, 64, 0)},
      {8000, 1, Msg(0x92, 62, 90)},  {10000, 1, Msg(0x92, 62, 0)},  {11500, 1, Msg(0x92, 64, 80)},
      {12000, 1, Msg(0x92, 64, 0)},  {12000, 1, Msg(0x92, 65, 70)}, {13000, 1, Msg(0x92, 65, 0)},
      {16000, 1, Msg(0x92, 67, 60)}, {20000, 1, Msg(0x92, 67, 0)},
  };
  one.insert(one.end(), notes.begin(), notes.end());
  float end = 0.0f;
  EXPECT_EQ(Stream(1, &end), one);
  EXPECT_FLOAT_EQ(end, 20.0f);
  // Staff 2's chunk: its notes, those in bars 2 and 3 twice.
  std::vector<DWORD> starts;
  for (const Out& o : Stream(2, &end))
    if ((o.msg & 0xFF) == 0x95 && ((o.msg >> 16) & 0x7F)) starts.push_back(o.ms);
  EXPECT_EQ(starts, (std::vector<DWORD>{0, 2000, 4000, 5000, 7500, 8000, 9000, 11500, 13000, 16000, 18000}));
  EXPECT_FLOAT_EQ(end, 20.0f);
  // A note that joins the list between two chunks is in the next one.
  ECNote* late = Note(14.0f, 1.0f, 69, 40);
  seq._InsertData(dynamic_cast<DCsqBase*>(late->GetData(0, 0)));
  std::vector<Out> more = Stream(1);
  const std::vector<Out> added = {{18000, 1, Msg(0x92, 69, 40)}, {19000, 1, Msg(0x92, 69, 0)}};
  EXPECT_TRUE(std::search(more.begin(), more.end(), added.begin(), added.end()) != more.end());
  EXPECT_EQ(more.size(), one.size() + 2);
  seq.SetMidiWriting(0);
}

TEST_F(MidiFileStream, MarksThatWouldJumpForEverAreCutAndTheCutReported) {
  Piece();
  // A first-time ending at 7 whose way on leads back to bar 2: every pass
  // after the first jumps back again.
  ECFlowControl* ending = Mark(DCsqFlowControl::kEnding, 7.0f);
  seq.CheckDataIntegrity();
  MCFlowControl().Coordinate(&seq);
  auto* endingData = dynamic_cast<DCsqFlowControl*>(ending->GetData(0, 0));
  ASSERT_NE(endingData, nullptr);
  endingData->SetTargets(nullptr, dynamic_cast<DCsqBase*>(left->GetData(0, 0)), &seq);
  seq.SetMidiWriting(1);
  float end = 0.0f;
  const std::vector<Out> out = Stream(2046, &end);
  EXPECT_EQ(seq.MidiWritingWasCut(), 1);
  EXPECT_FLOAT_EQ(seq.GetMidiWritingCutTime().GetSeconds(), end);
  ASSERT_FALSE(out.empty());
  // Every note that started is ended, no later than the cut, in order.
  int sounding = 0;
  DWORD last = 0;
  for (const Out& o : out) {
    EXPECT_GE(o.ms, last);
    last = o.ms;
    EXPECT_LE(o.ms, (DWORD)(end * 1000.0f + 0.5f));
    if ((o.msg & 0xF0) == 0x90) sounding += ((o.msg >> 16) & 0x7F) ? 1 : -1;
  }
  EXPECT_EQ(sounding, 0);
  // A new chunk starts again from the beginning, and is cut the same way.
  float again = 0.0f;
  EXPECT_EQ(Stream(2046, &again), out);
  EXPECT_FLOAT_EQ(again, end);
  seq.SetMidiWriting(0);
}

}  // namespace

}  // namespace midifile_test
