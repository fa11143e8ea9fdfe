// The notation controller: its two command tables and their gates, the
// resolution and tuplet settings it hands the passes, the chunked walks
// with their progress states, the first notation of a document, recording,
// ranges and the list of pasted events, through the headless host where a
// batch reaches it the way the view's batches do.
#include <atomic>
#include <chrono>
#include <thread>

#include "grafton/CAutoNote.h"
#include "grafton/CNotationHost.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvStaff.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/states/SCBase.h"
#include "passes_support.h"
#include "platform/messages.h"
#include "platform/ui.h"

namespace controller_test {

namespace {

// A command of any id, doing nothing.
class IdCommand : public CCBase {
 public:
  explicit IdCommand(int id) : m_id(id) {}
  int GetCommandId() override { return m_id; }

 private:
  int m_id;
};

// The controller with its inner parts in reach.
class Controller : public CAutoNote {
 public:
  using CAutoNote::GetEventRange;
  using CAutoNote::NotateNextChunk;
  using CAutoNote::Process;
  ANTimeCorrect& Time() { return m_timeCorrect; }
  ANMultivoice& Voices() { return m_multivoice; }
  int& ResolutionReset() { return m_resolutionReset; }
  int ProgressState() const { return m_progressState; }
};

class ControllerTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    perf->AddStateHandler(&ControllerTest::OnStatus, this);
  }
  void TearDown() override {
    auto_.reset();
    PassTest::TearDown();
  }
  // A controller on the performance, its log kept here.
  Controller& Make() {
    auto_ = std::make_unique<Controller>();
    auto_->SetBaseEvent(perf);
    auto_->SetCallLog(&log);
    return *auto_;
  }
  // The names logged for one batch of commands of the ids, phase 0 then 1.
  std::vector<std::string> Batch(std::initializer_list<int> ids, int phase) {
    MCCommandList batch;
    for (int id : ids) batch.AddTail(new IdCommand(id));
    log.clear();
    if (phase == 0) {
      for (POSITION pos = batch.GetHeadPosition(); pos;) auto_->OnPrepareCommands(&batch, batch.GetNextCommand(pos));
    } else {
      auto_->OnProcessCommands(&batch);
    }
    return std::vector<std::string>(log.begin(), log.end());
  }
  static int OnStatus(ECBase*, int, void* data, void* user) {
    auto* self = static_cast<ControllerTest*>(user);
    auto* status = dynamic_cast<SCStatus*>(static_cast<SCBase*>(data));
    if (!status) return 0;
    int lower = 0, upper = 0;
    status->GetProgressRange(lower, upper);
    const int code = status->GetCode();
    self->statuses.push_back(code == 1801 ? "1801 " + std::to_string(lower) + ".." + std::to_string(upper) + " " +
                                                std::string((LPCTSTR)status->GetMessage())
                                          : std::to_string(code));
    if (code == 1803 && self->onStep) self->onStep();
    return 0;
  }

  std::unique_ptr<Controller> auto_;
  std::vector<const char*> log;
  std::vector<std::string> statuses;
  std::function<void()> onStep;
};

typedef std::vector<std::string> Names;

// Every command id the tables name, and some they leave out, in both
// phases: what each reaches. Id 0 goes to Process, which finds no note in a
// command that adds nothing and so does not notate.
TEST_F(ControllerTest, BothDispatchTables) {
  MakeScore(1, 2);
  Make();
  const struct {
    int id;
    const char* prepare;
    const char* process;
  } rows[] = {
      {0, "PrepareAdd", "Process"},
      {1, "PrepareAddClef", "Process"},
      {2, "PrepareAddEnvelopePoint", ""},
      {3, "PrepareAddEnvelopePoint", ""},
      {4, "PrepareAddKey", "Process"},
      {5, "PrepareAddMeasure", "ProcessAddMeasure"},
      {6, "PrepareAddMeter", "ProcessAddMeter"},
      {7, "PrepareAdd", "Process"},
      {8, "PrepareAddEnvelopePoint", ""},
      {9, "", ""},
      {10, "PrepareAddEnvelopePoint", ""},
      {11, "PrepareAddTrack", "ProcessAddTrack"},
      {12, "PrepareAddEnvelopePoint", ""},
      {13, "PrepareAdd", "Process"},
      {14, "", ""},
      {15, "", ""},
      {16, "", ""},
      {17, "", ""},
      {18, "PrepareCopyTracks", "ProcessCopyTracks"},
      {19, "", ""},
      {20, "", ""},
      {21, "PrepareEdit", "ProcessEdit"},
      {23, "PrepareEditData", "ProcessEditData"},
      {24, "PrepareEditDuration", "ProcessEdit"},
      {25, "", ""},
      {26, "PrepareEditGraph", "ProcessEditGraph"},
      {29, "PrepareEditTime", "ProcessEditTime"},
      {31, "PrepareGroupStaves", ""},
      {32, "PrepareOrderTracks", ""},
      {33, "", ""},
      {36, "PrepareRemove", "Process"},
      {37, "PrepareRemoveClef", "Process"},
      {38, "PrepareRemove", ""},
      {39, "PrepareRemoveKey", "Process"},
      {40, "PrepareRemoveMeasure", "ProcessRemoveMeasure"},
      {41, "PrepareRemoveMeter", "ProcessRemoveMeter"},
      {42, "PrepareRemoveTrack", "ProcessRemoveTrack"},
      {3000, "PrepareEditGraph", ""},
      {3001, "PrepareEditGraph", ""},
      {3002, "PrepareEditGraph", ""},
      {3003, "", ""},
      {3004, "PrepareChangeLayout", ""},
      {3005, "", ""},
      {3007, "", ""},
      {3008, "PrepareAddTie", "ProcessTie"},
      {3009, "PrepareRemoveTie", "ProcessTie"},
      {3010, "PrepareAddGlissando", ""},
      {3011, "", ""},
      {3012, "PrepareEditStem", "ProcessEdit"},
      {38400, "PrepareTranspose", "ProcessTranspose"},
      {38401, "PrepareMergeStaves", "ProcessMergeStaves"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const Names none;
    // A copy leaves its flag set for the rest of its batch only.
    auto_->GetNotateInfo().Reset();
    EXPECT_EQ(*row.prepare ? Names{row.prepare} : none, Batch({row.id}, 0));
    Names processed = Batch({row.id}, 1);
    // The edits notate the pending span, which holds nothing here.
    if (!processed.empty() && processed.back() == "notate") processed.pop_back();
    EXPECT_EQ(*row.process ? Names{row.process} : none, processed);
  }
  // The recording flag sends an added note to ProcessRecord.
  auto_->GetNotateInfo().SetRealTimeRecording(1);
  EXPECT_EQ(Names{"ProcessRecord"}, Batch({0}, 1));
}

// While tracks are copied, transposed, merged or added, only the commands
// of that edit pass; phase 1 stops at the first other command.
TEST_F(ControllerTest, EditFlagsGateTheBatch) {
  MakeScore(1, 2);
  Controller& notes = Make();
  CNotateInfo& info = notes.GetNotateInfo();
  info.SetCopyTrack(1);
  EXPECT_EQ((Names{"PrepareCopyTracks", "PrepareCopyTracks"}), Batch({18, 21, 18}, 0));
  EXPECT_EQ((Names{"ProcessCopyTracks"}), Batch({18, 21, 18}, 1));
  info.SetCopyTrack(0);
  info.SetTransposeTrack(1);
  EXPECT_EQ((Names{"ProcessTranspose", "ProcessTranspose"}), Batch({38400, 38400, 42, 38400}, 1));
  info.SetTransposeTrack(0);
  info.SetMergeTrack(1);
  // Merged staves are notated by the merge's own handler.
  EXPECT_EQ((Names{"ProcessMergeStaves", "notate", "ProcessRemoveTrack", "ProcessRemoveTrack"}),
            Batch({38401, 42, 42, 21, 38401}, 1));
  info.SetMergeTrack(0);
  info.SetAddTrack(1);
  EXPECT_EQ((Names{"ProcessAddTrack"}), Batch({11, 5, 11}, 1));
}

// A document whose first measure has no notation data is left alone by
// every hook, Finish included, until it is loaded.
TEST_F(ControllerTest, DelayNotateUntilTheLoad) {
  Build(1, 4 * 4.0f);  // no display data
  Controller& notes = Make();
  EXPECT_TRUE(notes.GetNotateInfo().IsDelayNotate());
  EXPECT_EQ(Names{}, Batch({0, 21, 11}, 0));
  EXPECT_EQ(Names{}, Batch({0, 21, 11}, 1));
  notes.ResolutionReset() = 1;
  notes.Finish(nullptr);
  EXPECT_EQ(1, notes.ResolutionReset());
  EXPECT_EQ(1, notes.ProcessFileLoad());
  EXPECT_FALSE(notes.GetNotateInfo().IsDelayNotate());
  EXPECT_NE(nullptr, M(1, 1)->GetData(2, 0));
  EXPECT_EQ((Names{"PrepareEdit"}), Batch({21}, 0));
}

// The grid and tuplet settings: a measure change makes GetResolution read
// the saved preference and SetResolution keep the member, until Finish;
// "Tuplets" -1, 0 and 9 tell the time correction to look for no tuplets
// (count 3), duplets, or groups of 11.
TEST_F(ControllerTest, ResolutionResetAndTupletSearch) {
  WriteNotationSettings("\"Resolution\"=dword:00000080\n\"Tuplets\"=dword:00000000\n");
  MakeScore(1, 2);
  Controller& notes = Make();
  EXPECT_EQ(128, notes.GetResolution());
  EXPECT_EQ(0, notes.GetLookForTuplet());
  notes.SetResolution(32);
  EXPECT_EQ(32, notes.GetResolution());
  notes.ResolutionReset() = 1;
  notes.SetResolution(16);
  EXPECT_EQ(128, notes.GetResolution()) << "the saved grid while a measure change is pending";
  EXPECT_EQ(16, notes.Time().GetResolution()) << "the pass gets the grid in any case";
  notes.Finish(nullptr);
  EXPECT_EQ(0, notes.ResolutionReset());
  EXPECT_EQ(32, notes.GetResolution());

  const struct { int setting, look, count; } tuplets[] = {{-1, 0, 3}, {0, 1, 2}, {9, 1, 11}, {10, 1, 3}};
  for (const auto& t : tuplets) {
    SCOPED_TRACE(t.setting);
    notes.SetLookForTuplet(t.setting);
    EXPECT_EQ(t.setting, notes.GetLookForTuplet());
    EXPECT_EQ(t.look, notes.Time().IsLookForBorrowed());
    EXPECT_EQ(t.count, notes.Time().GetTupletCount());
  }
}

// A batch through the host: adding a text notates nothing; adding a note
// notates the pending span.
TEST_F(ControllerTest, TextOnlyBatchIsNotNotated) {
  MakeScore(1, 2);
  CNotationHost host;
  host.Attach(perf);
  host.GetAutoNote().SetCallLog(&log);
  auto* text = new ECText;
  text->SetTime(M(1, 1)->GetTime());
  Step(new CCAdd(text, M(1, 1), FCMidi::MidiNull()));
  EXPECT_EQ((Names{"PrepareAdd", "Process"}), Names(log.begin(), log.end()));
  log.clear();
  auto* note = new ECNote(*M(1, 1)->GetTime(), MCTime(1.0f));
  Step(new CCAdd(note, M(1, 1), FCMidi::MidiNull()));
  EXPECT_EQ((Names{"PrepareAdd", "Process", "notate"}), Names(log.begin(), log.end()));
}

// Progress: a span of measure numbers 1 to 5 shows none; 1 to 6 opens it
// with the range 0..5 and the file message, steps once per measure and
// closes it. A recording or notate range 7 shows nothing.
TEST_F(ControllerTest, ProgressFromFiveMeasuresOn) {
  MakeScore(1, 10);
  Controller& notes = Make();
  for (int last : {5, 6}) {
    SCOPED_TRACE(last);
    statuses.clear();
    CNotateInfo& info = notes.GetNotateInfo();
    info.SetNotateRange(0);
    info.SetMeasureStart(*M(0, 1)->GetTime());
    info.SetMeasureEnd(*M(0, last)->GetTime());
    notes.Process(nullptr);
    info.Reset();
    if (last == 5) {
      EXPECT_EQ(Names{}, statuses);
    } else {
      EXPECT_EQ((Names{"1801 0..5 Notating file...", "1803", "1803", "1803", "1803", "1803", "1804"}), statuses);
    }
    EXPECT_EQ(-1, notes.ProgressState());
  }
  statuses.clear();
  CNotateInfo& info = notes.GetNotateInfo();
  info.SetNotateRange(0);
  info.SetMeasureStart(MCTime(0.0f));
  info.SetMeasureEnd(MCTime::TimeMax());
  info.SetStepRecording(1);
  notes.Process(nullptr);
  EXPECT_EQ(Names{}, statuses);
}

// A run never nests: a Process reached from inside a run (here from a
// progress state) returns at once with 4.
TEST_F(ControllerTest, NestedRunReturnsFour) {
  MakeScore(1, 8);
  Controller& notes = Make();
  std::vector<int> nested;
  onStep = [&] { nested.push_back(notes.NotateNextChunk()); };
  notes.ProcessFileLoad();
  EXPECT_FALSE(notes.GetNotateInfo().IsAutoNotating());
  notes.GetNotateInfo().Reset();
  notes.GetNotateInfo().SetNotateRange(0);
  notes.GetNotateInfo().SetMeasureStart(MCTime(0.0f));
  notes.GetNotateInfo().SetMeasureEnd(MCTime::TimeMax());
  notes.Process(nullptr);
  ASSERT_EQ(8u, nested.size());
  for (int r : nested) EXPECT_EQ(4, r);
  EXPECT_FALSE(notes.GetNotateInfo().IsAutoNotating());
}

// Notate range 5 with entries for tracks 3 and 5: each staff over its own
// measure span, nothing else.
TEST_F(ControllerTest, StaffWalkOverEachTrackSpan) {
  MakeScore(5, 6);
  for (int staff = 1; staff <= 5; ++staff)
    for (int m = 1; m <= 6; ++m) PlayedAt(M(staff, m), 10, 250, 72);
  Controller& notes = Make();
  CNotateInfo& info = notes.GetNotateInfo();
  info.SetNotateRange(5);
  info.AddTrack(3, *M(3, 2)->GetTime(), *M(3, 4)->GetTime(), *M(3, 2)->GetTime(), *M(3, 4)->GetTime());
  info.AddTrack(5, *M(5, 4)->GetTime(), *M(5, 6)->GetTime(), *M(5, 4)->GetTime(), *M(5, 6)->GetTime());
  notes.Process(nullptr);
  for (int staff = 1; staff <= 5; ++staff)
    for (int m = 1; m <= 6; ++m) {
      const bool done = (staff == 3 && (m == 2 || m == 3)) || (staff == 5 && (m == 4 || m == 5));
      EXPECT_EQ(done ? "v0: 0+256 r256+256 r512+512" : "v0: ?", Ticks(M(staff, m)))
          << "staff " << staff << " measure " << m;
    }
}

// The window of this thread and what reached it.
struct Watched {
  static std::atomic<int> paints;
  static std::atomic<int> answered;
  static std::atomic<int> answeredDuringRun;
  static CNotateInfo* info;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
      ++paints;
      PAINTSTRUCT ps;
      ::BeginPaint(hwnd, &ps);
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    if (message == WM_USER + 7) {
      ++answered;
      if (info && info->IsAutoNotating()) ++answeredDuringRun;
      return 42;
    }
    return ::DefWindowProc(hwnd, message, wParam, lParam);
  }
};
std::atomic<int> Watched::paints{0};
std::atomic<int> Watched::answered{0};
std::atomic<int> Watched::answeredDuringRun{0};
CNotateInfo* Watched::info = nullptr;

// During a 500-measure run a message sent from another thread is answered,
// and a pending paint is taken off the queue without being dispatched.
TEST_F(ControllerTest, LongRunAnswersSentMessagesAndPaintsNothing) {
  MakeScore(1, 500);
  Controller& notes = Make();
  WNDCLASS wc = {};
  wc.lpfnWndProc = &Watched::Proc;
  wc.lpszClassName = "ControllerWatched";
  ::RegisterClass(&wc);
  HWND hwnd =
      ::CreateWindow("ControllerWatched", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, hwnd);
  ::ShowWindow(hwnd, SW_SHOW);
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
  Watched::paints = 0;
  Watched::answered = 0;
  Watched::answeredDuringRun = 0;
  Watched::info = &notes.GetNotateInfo();
  ::InvalidateRect(hwnd, nullptr, TRUE);
  std::atomic<LRESULT> result{0};
  std::atomic<bool> started{false};
  std::atomic<bool> sending{false};
  // At the first measure: let the other thread reach its send, so that the
  // run has it waiting from the next measure on.
  onStep = [&] {
    if (started) return;
    started = true;
    while (!sending) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  std::atomic<bool> finished{false};
  std::thread sender([&] {
    while (!started) std::this_thread::yield();
    sending = true;
    DWORD_PTR answer = 0;
    ::SendMessageTimeout(hwnd, WM_USER + 7, 0, 0, SMTO_BLOCK, 20000, &answer);
    result = (LRESULT)answer;
    finished = true;
  });
  CNotateInfo& info = notes.GetNotateInfo();
  info.SetNotateRange(0);
  info.SetMeasureStart(MCTime(0.0f));
  info.SetMeasureEnd(MCTime::TimeMax());
  notes.Process(nullptr);
  started = true;
  // Should the run end first, the message is answered here (and counted as
  // answered outside the run).
  while (!finished) {
    ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::yield();
  }
  sender.join();
  Watched::info = nullptr;
  EXPECT_EQ(42, result.load());
  EXPECT_EQ(1, Watched::answeredDuringRun.load()) << "answered while the run lasted";
  EXPECT_EQ(0, Watched::paints.load()) << "nothing painted during the run";
  ::DestroyWindow(hwnd);
}

}  // namespace

namespace {

// Mend: a loaded file has its voices guessed. A whole note under four
// quarters on one channel is a second voice, not a chord with the first
// quarter; an edit after the load keeps the user's voices.
TEST_F(ControllerTest, LoadedMusicHasItsVoicesGuessed) {
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  Staff0()->GetMeterEnv()->AddChild(meter, 1);
  Build(1, 2 * 4.0f);  // no display data: never notated
  const int keys[] = {76, 77, 79, 81};
  for (int i = 0; i < 4; ++i) Played(M(1, 1), (float)i, 1.0f, keys[i]);
  Played(M(1, 1), 0.0f, 4.0f, 60);
  Controller& notes = Make();
  ASSERT_EQ(1, notes.ProcessFileLoad());
  EXPECT_EQ("v0: 0+256 256+256 512+256 768+256 v1: 0+1024", Ticks(M(1, 1)));
}

// A loaded staff whose notes already hold voices other than 0 keeps them
// (a native file saved before any notation): guessing would put the second
// of alternating quarters back into voice 0, and the whole note under the
// quarters into voice 1. A staff with every note in voice 0 is still guessed.
TEST_F(ControllerTest, LoadedVoicesAreKept) {
  auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  Staff0()->GetMeterEnv()->AddChild(meter, 1);
  Build(3, 2 * 4.0f);  // no display data: never notated
  for (int i = 0; i < 4; ++i) Played(M(1, 1), (float)i, 1.0f, 72 + i, i % 2 ? 2 : 0);
  const int keys[] = {76, 77, 79, 81};
  for (int i = 0; i < 4; ++i) Played(M(2, 1), (float)i, 1.0f, keys[i]);
  Played(M(2, 1), 0.0f, 4.0f, 60, 3);
  for (int i = 0; i < 4; ++i) Played(M(3, 1), (float)i, 1.0f, keys[i]);
  Played(M(3, 1), 0.0f, 4.0f, 60);
  Controller& notes = Make();
  ASSERT_EQ(1, notes.ProcessFileLoad());
  EXPECT_EQ("v0: 0+256 r256+256 512+256 r768+256 v2: r0+256 256+256 r512+256 768+256", Ticks(M(1, 1)));
  EXPECT_EQ("v0: 0+256 256+256 512+256 768+256 v3: 0+1024", Ticks(M(2, 1)));
  EXPECT_EQ("v0: 0+256 256+256 512+256 768+256 v1: 0+1024", Ticks(M(3, 1)));
}

// Removing verse 1 of three: the verses left are renumbered 1 and 2 and
// their verse-number lyrics read "1." and "2."; the staff counts two.
TEST_F(ControllerTest, VersesRenumberedInFinish) {
  MakeScore(1, 2);
  Controller& notes = Make();
  auto lyric = [&](int verse, int aux, const char* text) {
    auto* l = new ECLyric(CString(text));
    l->SetVerse(verse);
    l->SetAuxType(aux);
    l->SetTime(M(1, 1)->GetTime());
    M(1, 1)->AddChild(l, 1);
    return l;
  };
  ECLyric* second = lyric(2, 0, "la");
  ECLyric* secondNumber = lyric(2, 3, "2.");
  ECLyric* third = lyric(3, 0, "lo");
  ECLyric* thirdNumber = lyric(3, 3, "3.");
  ECStaff* staff = static_cast<ECStaff*>(conductor->GetTrack(1, 1, 0));
  auto* staffData = dynamic_cast<DCsvStaff*>(staff->GetData(2, 1));
  ASSERT_NE(nullptr, staffData);
  staffData->SetNumberOfVerses(3);
  notes.GetNotateInfo().SetRemoveLyric(1);
  notes.GetNotateInfo().RemoveLyric(1, 1);
  notes.Finish(nullptr);
  EXPECT_EQ(2, staffData->GetNumberOfVerses());
  EXPECT_EQ(1, second->GetVerse());
  EXPECT_EQ(1, secondNumber->GetVerse());
  EXPECT_EQ(2, third->GetVerse());
  EXPECT_STREQ("1.", (const char*)secondNumber->GetText());
  EXPECT_STREQ("2.", (const char*)thirdNumber->GetText());
  EXPECT_STREQ("lo", (const char*)third->GetText());
}

// On load every lyric counts in the pulse of its measure's meter: a
// quarter under 4/4, a dotted quarter under 6/8.
TEST_F(ControllerTest, LyricBasesOnLoad) {
  auto meter = [&](int n, int d, float at) {
    auto* m = new ECMeter((unsigned char)n, (unsigned char)d, ECMeter::kComputeType);
    MCTime t(at);
    m->SetTime(&t);
    Staff0()->GetMeterEnv()->AddChild(m, 1);
  };
  meter(4, 4, 0.0f);
  meter(6, 8, 4.0f);
  Build(1, 4.0f + 3.0f);
  ASSERT_NE(nullptr, M(1, 2));
  Played(M(1, 1), 0.0f, 1.0f, 60);
  std::vector<ECLyric*> lyrics;
  for (int n : {1, 2}) {
    auto* l = new ECLyric(CString("la"));
    l->SetVerse(1);
    l->SetTime(M(1, n)->GetTime());
    M(1, n)->AddChild(l, 1);
    lyrics.push_back(l);
  }
  Controller& notes = Make();
  ASSERT_EQ(1, notes.ProcessFileLoad());
  for (int i = 0; i < 2; ++i) {
    auto* data = dynamic_cast<DCsvLyric*>(lyrics[i]->GetData(2, 0));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(i == 0 ? 256 : 384, data->GetBase(0)) << "measure " << i + 1;
  }
}

// Mend: one recorded batch of three notes in two measures quantises each
// note against its own measure; none is dropped.
TEST_F(ControllerTest, RecordedBatchGroupedByMeasure) {
  MakeScore(1, 4);
  CNotationHost host;
  host.Attach(perf);
  host.GetAutoNote().GetNotateInfo().SetRealTimeRecording(1);
  auto* add = new CCAdd;
  const struct {
    int measure;
    float at;
  } played[] = {{1, 0.03f}, {2, 4.97f}, {1, 2.02f}};
  std::vector<ECNote*> added;
  for (const auto& p : played) {
    auto* note = new ECNote(MCTime(p.at), MCTime(0.95f));
    note->SetVoiceTrack(0, 1);
    FCMidi on((DWORD)(0x90 | 72 << 8 | 100 << 16));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
    note->GetData(2, 1);
    add->Add(note, M(1, p.measure), FCMidi::MidiNull());
    added.push_back(note);
  }
  Step(add);
  EXPECT_EQ("0+256", TicksOf(added[0]));
  EXPECT_EQ("256+256", TicksOf(added[1])) << "measure 2 from 4.0: a note just before 5.0";
  EXPECT_EQ("512+256", TicksOf(added[2]));
}

// Stopping a recording notates the recorded tracks in one run, after no
// pass ran while it lasted.
TEST_F(ControllerTest, RecordingNotatedWhenTheTransportStops) {
  MakeScore(4, 3);
  CNotationHost host;
  host.Attach(perf);
  CNotateInfo& info = host.GetAutoNote().GetNotateInfo();
  SCBase* start = new SCBase(3304);
  start->SetSynchronous(1);
  start->Apply(perf);
  ASSERT_TRUE(info.IsRealTimeRecording());
  ECNote* two = PlayedAt(M(2, 2), 5, 250, 67);
  ECNote* four = PlayedAt(M(4, 1), 260, 500, 48);
  two->GetData(2, 1);
  four->GetData(2, 1);
  info.AddRecordTrack(2, *M(2, 1)->GetTime());
  info.AddRecordTrack(4, *M(4, 1)->GetTime());
  host.GetAutoNote().SetCallLog(&log);
  auto* add = new CCAdd;
  add->Add(new ECText, M(2, 1), FCMidi::MidiNull());
  Step(add);
  EXPECT_EQ((Names{"PrepareAdd", "ProcessRecord"}), Names(log.begin(), log.end()));
  const std::string during = Ticks(M(2, 2));
  log.clear();
  SCBase* stop = new SCBase(3300);
  stop->SetSynchronous(1);
  stop->Apply(perf);
  EXPECT_FALSE(info.IsRealTimeRecording());
  EXPECT_EQ((Names{"notate"}), Names(log.begin(), log.end())) << "one run";
  EXPECT_EQ("v0: 0+256 r256+256 r512+512", Ticks(M(2, 2)));
  EXPECT_NE(during, Ticks(M(2, 2))) << "no pass while recording";
  EXPECT_EQ("v0: r0+256 256+512 r768+256", Ticks(M(4, 1)));
}

// Mend: a key's span ends at the next key of its own hand.
TEST_F(ControllerTest, KeySpanInTheKeysOwnHand) {
  MakeScore(1, 4);
  Staff(1)->SetStaffType(1);
  ECKey* lower = Key(M(1, 1), 2, 0);
  lower->SetHand(1);
  Staff(1)->RecacheEvent(lower, 1);
  Key(M(1, 2), 3, 0);  // the upper hand
  ECKey* lowerLater = Key(M(1, 3), 1, 0);
  lowerLater->SetHand(1);
  Staff(1)->RecacheEvent(lowerLater, 1);
  Controller& notes = Make();
  MCTime start, end;
  notes.GetKeySpan(start, end, lower, Staff(1));
  EXPECT_EQ(*M(1, 1)->GetTime(), start);
  EXPECT_EQ(*M(1, 3)->GetTime(), end);
}

// Ranges: a rest without notation data counts no length (mend); a tuplet
// of a rest and two notes spans from its first child to its last child's
// end; a note played early starts at its played time.
TEST_F(ControllerTest, EventRanges) {
  MakeScore(1, 2);
  Controller& notes = Make();
  auto* bare = new ECRest;
  MCTime at = *M(1, 1)->GetTime();
  at += MCTime(1.0f);
  bare->SetTime(&at);
  M(1, 1)->AddChild(bare, 1);
  MCTime start(9.0f), end(9.0f);
  notes.GetEventRange(bare, start, end);
  EXPECT_EQ(at, start);
  EXPECT_EQ(at, end);

  ECTuplet* tuplet = Tuplet(M(1, 2), 0, 3, 2, 3);
  WrittenRest(tuplet, 0, 128);
  Written(tuplet, 128, "C5", 128);
  Written(tuplet, 256, "D5", 128);
  notes.GetEventRange(tuplet, start, end);
  EXPECT_EQ(*M(1, 2)->GetTime(), start);
  MCTime tupletEnd = *M(1, 2)->GetTime();
  tupletEnd += MCTime(1.5f);
  EXPECT_EQ(tupletEnd, end);

  ECNote* early = PlayedAt(M(1, 1), 250, 256, 72);
  notes.GetEventRange(early, start, end);
  MCTime played = *M(1, 1)->GetTime();
  MCTime offset;
  offset.SetTicks(250, 256);
  played += offset;
  EXPECT_EQ(played, start);
}

// Pasted and removed events: a chord is flattened and a copy's notes lose
// dots and accidentals, a zero-length note goes, a copied tuplet loses its
// tied notes and, left with rests only, leaves the list. Mend: elements
// still in the score only leave the list, nothing is taken from them.
TEST_F(ControllerTest, PreparedEventLists) {
  MakeScore(1, 2);
  Controller& notes = Make();
  // Copies outside the score.
  auto* chord = new ECChord;
  auto* dotted = new ECNote(MCTime(0.0f), MCTime(1.5f));
  dotted->AddChild(new ECDot(1), 1);
  dotted->AddChild(new ECAccidental(0), 1);
  chord->AddChild(dotted, 1);
  auto* silent = new ECNote(MCTime(0.0f), MCTime(0.0f));
  auto* copied = new ECTuplet(3, 2, 3);
  auto* tiedA = new ECNote(MCTime(0.0f), MCTime(0.5f));
  auto* tiedB = new ECNote(MCTime(0.5f), MCTime(0.5f));
  auto* rest = new ECRest;
  MCTime zero(0.0f);
  rest->SetTime(&zero);
  copied->AddChild(rest, 1);
  copied->AddChild(tiedA, 1);
  copied->AddChild(tiedB, 1);
  auto* tie = new ECTie;
  tie->Ref();  // held here, as a copy's list holds its ties
  tie->AddChild(tiedA, 1);
  tie->AddChild(tiedB, 1);
  CAutoNote::EventList list;
  list.AddTail(chord);
  list.AddTail(silent);
  list.AddTail(copied);
  notes.PrepareEventList(list);
  ASSERT_EQ(1, list.GetCount());
  EXPECT_EQ(dotted, list.GetHead());
  EXPECT_EQ(nullptr, dotted->GetChildren() ? (dotted->GetChildren()->IsEmpty() ? nullptr : dotted) : nullptr);
  EXPECT_EQ(1, copied->GetChildren()->GetCount()) << "only the rest is left";

  // Live elements in the score.
  ECTuplet* tuplet = Tuplet(M(1, 1), 0, 3, 2, 3);
  ECNote* a = Written(tuplet, 0, "C5", 128);
  ECNote* b = Written(tuplet, 128, "C5", 128);
  Tie(a, b);
  Shown(a, 0);
  CAutoNote::EventList removed;
  removed.AddTail(tuplet);
  notes.PrepareEventList(removed);
  EXPECT_EQ(2, tuplet->GetChildren()->GetCount()) << "live notes stay in their tuplet";
  EXPECT_EQ(1, a->GetChildren()->GetCount()) << "and keep their accidentals";
  chord->RemoveChildren(1);
  tie->RemoveChildren(0);
  tie->Unref(1);
  copied->RemoveChildren(1);
}

}  // namespace

}  // namespace controller_test
