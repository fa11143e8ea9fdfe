// The fixture of the structure re-notation tests: a notated score whose
// edits are applied as kernwood's commands in undo steps, a controller that
// is driven by the batches as the notation host drives its own, and the
// notation state read right after phase 0 of each step's own batch.
#pragma once

#include <sstream>
#include <string>

#include "grafton/ACPosition.h"
#include "grafton/CAutoNote.h"
#include "grafton/DCsvBase.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/states/SCBase.h"
#include "notation_support.h"

// kernwood's picture of the whole tree (structure::Picture), for undo and
// redo compared with the trees before and after.
std::string TreePicture(ECPerformance* performance);

// The controller with the members these tests call and look into.
class StructureProbe : public CAutoNote {
 public:
  using CAutoNote::ClearTiesOverBarline;
  using CAutoNote::ExtendKeyChangeStart;
  using CAutoNote::PrepareEditClef;
  using CAutoNote::PrepareEditKey;
  using CAutoNote::PrepareEditMeterData;
  using CAutoNote::Process;
  using CAutoNote::ProcessAddTrack;
  using CAutoNote::ProcessCopyTracks;
  using CAutoNote::ProcessMergeStaves;
  using CAutoNote::ProcessTie;
  using CAutoNote::ProcessTranspose;
  int ResolutionReset() const { return m_resolutionReset; }
  ANMultivoice& Voices() { return m_multivoice; }
  ANSpell& Spelling() { return m_spell; }
};

class RenotateTest : public NotationTest {
 protected:
  void SetUp() override { NotationTest::SetUp(); }
  void TearDown() override {
    if (m_attached) m_attached->probe = nullptr;
    m_attached = nullptr;
    NotationTest::TearDown();
    probe.~StructureProbe();
    new (&probe) StructureProbe;
  }

  // The controller serves the performance: every batch passes through it,
  // and the end of each step finishes the notation.
  void Attach() {
    static std::vector<std::unique_ptr<Link>> links;
    links.push_back(std::make_unique<Link>());
    m_attached = links.back().get();
    m_attached->probe = this;
    perf->AddCommandHandler(&RenotateTest::OnCommand, m_attached);
    perf->AddStateHandler(&RenotateTest::OnState, m_attached);
    probe.SetBaseEvent(perf);
    probe.SetWindowVisible(1);
  }

  // Staves of measures of one meter without notation data: a document
  // never notated, as a file is read.
  void MakeRaw(int staves, int measures, int numerator = 4, int denominator = 4) {
    ECMeter* meter = new ECMeter((unsigned char)numerator, (unsigned char)denominator, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    Build(staves, meter->GetMeasureLength() * measures);
  }
  // Notated as a loaded file: clefs and keys guessed, every measure notated.
  void Notate() {
    Attach();
    ASSERT_EQ(1, probe.ProcessFileLoad());
    probe.GetNotateInfo().Reset();
  }

  // The measures of a track notated again from their notes, as an edit's
  // batch would.
  void Renotate(int track, float from, float to) {
    CNotateInfo& info = probe.GetNotateInfo();
    info.SetNotateRange(CNotateInfo::kNotateEdits);
    info.AddTrack(track, MCTime(from), MCTime(to), MCTime(from), MCTime(to));
    ACDirty dirty;
    EventList measures;
    conductor->GetMeasures(track, MCTime(from), MCTime(to), measures);
    dirty.Apply(&measures, 1);
    probe.Process(nullptr);
    info.Reset();
  }
  typedef CAutoNote::EventList EventList;

  // One undo step with the command, applied at once.
  void Edit(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "edit");
    command->Apply(perf);
    MCCommandMgr::EndUndo(perf);
  }

  // The notation state as text: the notate range, the record's span, the
  // track entries, range bits and the paginate range, in quarters.
  static std::string Time(const MCTime& t) {
    if (t == MCTime::TimeNull()) return "null";
    if (t >= MCTime::TimeMax()) return "max";
    std::ostringstream out;
    out << t.GetSeconds();
    return out.str();
  }
  std::string StateText(CNotateInfo& info) {
    std::ostringstream out;
    out << "range " << (int)info.GetNotateRange();
    if (info.GetNotateRange() != CNotateInfo::kNotateEdits && info.GetNotateRange() != CNotateInfo::kNotateAddedTracks)
      out << " time " << Time(info.GetTimeStart()) << "-" << Time(info.GetTimeEnd()) << " measures "
          << Time(info.GetMeasureStart()) << "-" << Time(info.GetMeasureEnd());
    CNotateInfo::StaffInfoArray& tracks = info.GetTracks();
    for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i)
      out << " track " << tracks[i].track << " " << Time(tracks[i].timeStart) << "-" << Time(tracks[i].timeEnd) << "/"
          << Time(tracks[i].measureStart) << "-" << Time(tracks[i].measureEnd);
    out << " bits " << (int)info.GetRange() << " paginate " << (int)info.GetPaginateRange();
    if (probe.ResolutionReset()) out << " grid reset";
    return out.str();
  }

  // A fresh performance for the next row of a table.
  void Fresh(bool again) {
    if (!again) return;
    TearDown();
    SetUp();
  }

  // Undo gives back the tree and the notation before the step, redo those
  // after it.
  void ExpectUndoRedo(const std::string& treeBefore, const std::string& textBefore, int staff = 1) {
    const std::string treeAfter = TreePicture(perf);
    const std::string textAfter = Texts(staff);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(treeBefore, TreePicture(perf)) << "tree after undo";
    if (!textBefore.empty()) {
      EXPECT_EQ(textBefore, Texts(staff)) << "notation after undo";
    }
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(treeAfter, TreePicture(perf)) << "tree after redo";
    if (!textBefore.empty()) {
      EXPECT_EQ(textAfter, Texts(staff)) << "notation after redo";
    }
  }

  std::string Texts(int staff) { return NotationText(M(staff, 1), M(staff, conductor->GetMaxMeasureNumber())); }

  StructureProbe probe;
  // The notation state right after phase 0 of the last step's own batch.
  std::string prepared;
  int discarded = 0;
  // Whether the watched element was queued for repainting in phase 0.
  ECBase* watch = nullptr;
  int watchQueued = -1;

 private:
  struct Link {
    RenotateTest* probe = nullptr;
  };
  static int OnCommand(ECBase*, int phase, void* data, void* user) {
    RenotateTest* self = static_cast<Link*>(user)->probe;
    auto* batch = static_cast<MCCommandList*>(data);
    if (!self || !batch) return 1;
    ++self->m_depth;
    if (phase == 0) {
      for (POSITION pos = batch->GetHeadPosition(); pos;)
        self->probe.OnPrepareCommands(batch, batch->GetNextCommand(pos));
      if (self->m_depth == 1) {
        self->prepared = self->StateText(self->probe.GetNotateInfo());
        self->discarded = 0;
        self->watchQueued =
            self->watch ? (self->probe.GetDirtyRect().GetUpdateList().Find(self->watch) != nullptr) : -1;
        for (POSITION pos = batch->GetHeadPosition(); pos;) {
          CCBase* command = batch->GetNextCommand(pos);
          if (command->GetDiscardList()) self->discarded += command->GetDiscardList()->GetCount();
        }
      }
    } else if (phase == 1) {
      self->probe.OnProcessCommands(batch);
    }
    --self->m_depth;
    return 1;
  }
  static int OnState(ECBase*, int, void* data, void* user) {
    RenotateTest* self = static_cast<Link*>(user)->probe;
    auto* state = static_cast<SCBase*>(data);
    if (!self || !state || state->GetCode() != 500) return 0;
    self->probe.Finish(nullptr);
    self->probe.GetNotateInfo().Reset();
    self->probe.GetDirtyRect().Reset();
    return 0;
  }

  Link* m_attached = nullptr;
  int m_depth = 0;
};
