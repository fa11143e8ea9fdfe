// The re-notation tests: a score notated by the headless host (built in
// code or read from a MIDI fixture), commands applied to it in undo steps,
// what the controller prepared in phase 0 (read by a command handler
// registered after the host's), the notation text after the batch, and
// undo and redo compared with the tree's picture and the text.
//
// Which measures a batch notated: every ruler's divisions are emptied
// before the step (Visit), and the measures the controller notates get them
// back when it runs the passes on them (Visited).
#pragma once

// First: its tree picture must not see the conductor tests' list helper.
#include "structure_support.h"
// Then the rest.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "grafton/CAutoNote.h"
#include "grafton/CNotationHost.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRuler.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "passes_support.h"

// The controller's protected members, reached on any controller through
// member pointers named in a derived class.
struct NoteMembers : CAutoNote {
  using CAutoNote::VOICETRACKRANGE;
  using CAutoNote::VoiceTrackRanges;
  static constexpr auto kCollect = &NoteMembers::CollectVoiceTrackRange;
  static constexpr auto kRemoveCollected = &NoteMembers::PrepareRemoveCollectedNotes;
  static constexpr auto kIntersect = &NoteMembers::GetIntersectRange;
  static constexpr auto kEditIntersecting = &NoteMembers::EditNotesThatIntersect;
  static constexpr auto kEditNoteData = &NoteMembers::PrepareEditNoteData;
  static constexpr auto kEditBeamData = &NoteMembers::PrepareEditBeamData;
  static constexpr auto kEditConductorMeasureData = &NoteMembers::PrepareEditConductorMeasureData;
  static constexpr auto kChangePitch = &NoteMembers::ChangePitch;
  static constexpr auto kPrepareEdit = &NoteMembers::PrepareEdit;
  static constexpr auto kPrepareAdd = &NoteMembers::PrepareAdd;
  static constexpr auto kPrepareRemove = &NoteMembers::PrepareRemove;
  static constexpr auto kPrepareEditStem = &NoteMembers::PrepareEditStem;
  static constexpr auto kPrepareAddTie = &NoteMembers::PrepareAddTie;
  static constexpr auto kPrepareRemoveTie = &NoteMembers::PrepareRemoveTie;
  static constexpr auto kPrepareAddGlissando = &NoteMembers::PrepareAddGlissando;
};

// What phase 0 left in the notation state, in ticks at 256 per quarter.
struct NotePrepared {
  int notateRange = -1;
  int range = 0;
  int paginateStyle = 0;
  int paginateRange = 0;
  // "track timeStart-timeEnd measureStart-measureEnd" per entry.
  std::vector<std::string> tracks;
  // Event ids on the discard lists of the batch's commands.
  std::vector<int> discarded;
  int resolution = 0;
};

class NoteRenotateTest : public PassTest {
 protected:
  void TearDown() override {
    host.reset();
    PassTest::TearDown();
  }

  // Staves of measures of 4/4 without display data, as a file reads them.
  void Unnotated(int staves, int measures) {
    auto* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    Build(staves, 4.0f * measures);
  }
  // The host on the test's performance, with the probe after it; notates.
  void Host() {
    host = std::make_unique<CNotationHost>();
    host->Attach(perf);
    Probed(perf);
    ASSERT_EQ(1, host->Notate());
    Loaded();
  }
  // The host on a MIDI file it reads; notates. 0 when it cannot be read.
  int HostFile(const std::string& path) {
    host = std::make_unique<CNotationHost>();
    if (!host->OpenMidiFile(path.c_str())) return 0;
    Probed(host->GetPerformance());
    const int notated = host->Notate();
    Loaded();
    return notated;
  }
  // The first notation's request is done with once the score is shown.
  void Loaded() {
    Notes().Finish(nullptr);
    Notes().GetNotateInfo().Reset();
  }
  void Probed(ECPerformance* performance) {
    doc = performance;
    doc->AddCommandHandler(&NoteRenotateTest::Probe, this);
  }
  CAutoNote& Notes() { return host->GetAutoNote(); }
  // Selects the conductor's first layout ("Score", added when there is none)
  // and starts its page 1 at measure 1 and its two systems at measures 1 and
  // 3. The conductor staff's data goes to *staffData; null when it is missing.
  MCPage* FirstPageOfTwoSystems(DCsvConductorStaff** staffData) {
    *staffData = dynamic_cast<DCsvConductorStaff*>(Staff0()->GetData(2, 0));
    if (!*staffData) return nullptr;
    MCLayoutMgr* mgr = (*staffData)->GetLayoutMgr();
    CArray<int, int&> visible;
    if (mgr->GetLayouts().GetSize() == 0) mgr->AddLayout(CString("Score"), visible, 0, 0, 0, 0);
    mgr->SelectLayout(0);
    MCLayout* layout = mgr->GetSelectedLayout();
    MCPage* page = layout ? layout->GetPage(0, 1) : nullptr;
    if (!page) return nullptr;
    page->SetTime(M(0, 1)->GetTime());
    for (int i : {0, 1}) page->GetSystem(i, 1)->SetTime(*M(0, 1 + 2 * i)->GetTime());
    return page;
  }
  // Measure n (from 1) of staff 1 of the served document.
  ECMeasure* Bar(int n) { return doc->GetConductor()->GetMeasure(1, n); }

  // The texts of staff 1, measures joined by " | ".
  std::string Score() {
    std::string text;
    for (int n = 1; Bar(n); ++n) text += (n > 1 ? " | " : "") + NotationText(Bar(n));
    return text;
  }
  // The tree's picture (kernwood's, structure::Picture) with the children of
  // every element in time order, elements of one time by kind: the passes
  // give back the elements they make as new objects, in the order they
  // make them.
  std::string Picture() {
    std::map<ECBase*, int> index;
    std::vector<ECBase*> order;
    std::function<void(ECBase*)> number = [&](ECBase* e) {
      if (index.count(e)) return;
      index[e] = (int)order.size();
      order.push_back(e);
      for (ECBase* c : Sorted(e->GetChildren())) number(c);
    };
    number(doc);
    auto name = [&](ECBase* e) { return index.count(e) ? "#" + std::to_string(index[e]) : std::string("out"); };
    std::ostringstream out;
    for (ECBase* e : order) {
      out << name(e) << " " << e->GetRuntimeClass()->m_lpszClassName;
      if (MCTime* t = e->GetTime()) out << " t=" << t->GetSeconds();
      if (MCTime* d = e->GetDuration()) out << " d=" << d->GetSeconds();
      if (e->GetVoiceTrack()) out << " vt=" << e->GetVoiceTrack()->GetValue();
      out << " parents=";
      for (ECBase* p : structure::Listed(&e->GetParents())) out << name(p) << ",";
      out << " children=";
      for (ECBase* c : Sorted(e->GetChildren())) out << name(c) << ",";
      out << "\n";
    }
    return out.str();
  }
  static std::vector<ECBase*> Sorted(CTypedPtrList<MCEventList, ECBase*>* list) {
    std::vector<ECBase*> out = structure::Listed(list);
    std::stable_sort(out.begin(), out.end(), [](ECBase* a, ECBase* b) {
      const float ta = a->GetTime() ? a->GetTime()->GetSeconds() : 0,
                  tb = b->GetTime() ? b->GetTime()->GetSeconds() : 0;
      return ta != tb ? ta < tb : a->GetEventId() < b->GetEventId();
    });
    return out;
  }

  // Applies the command in an undo step with the probe armed.
  void Apply(CCBase* command) {
    probed = false;
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(doc, "step");
    EXPECT_EQ(1, command->Apply(doc));
    MCCommandMgr::EndUndo(doc);
  }
  // Applies the command in an undo step; checks that undo gives back the
  // text and tree before it and redo those after it. The text after.
  std::string RoundTrip(CCBase* command) {
    const std::string textBefore = Score(), treeBefore = Picture();
    Apply(command);
    const std::string textAfter = Score(), treeAfter = Picture();
    EXPECT_EQ(1, doc->Undo(1));
    EXPECT_EQ(textBefore, Score()) << "after undo";
    EXPECT_EQ(treeBefore, Picture()) << "after undo";
    EXPECT_EQ(1, doc->Redo(1));
    EXPECT_EQ(textAfter, Score()) << "after redo";
    EXPECT_EQ(treeAfter, Picture()) << "after redo";
    return textAfter;
  }

  // Empties the divisions of every staff measure's ruler.
  void Visit() {
    for (int n = 1; Bar(n); ++n)
      if (auto* data = dynamic_cast<DCsvMeasure*>(Bar(n)->GetData(2, 0)))
        if (data->GetRuler()) data->GetRuler()->ChangeMeter(nullptr, 0);
  }
  // The numbers of the measures notated since Visit.
  std::vector<int> Visited() {
    std::vector<int> out;
    for (int n = 1; Bar(n); ++n)
      if (auto* data = dynamic_cast<DCsvMeasure*>(Bar(n)->GetData(2, 0)))
        if (MCRuler* ruler = data->GetRuler())
          if (ruler->GetNumberOfRulerGroups() > 0 && ruler->GetRulerGroup()[0].GetCount() > 0) out.push_back(n);
    return out;
  }

  static int Ticks(const MCTime& t) {
    return t == MCTime::TimeNull() ? -1 : t == MCTime::TimeMax() ? 99999 : (int)t.GetTicks(kPPQ);
  }
  static std::string Entry(const CNotateInfo::StaffInfo& s) {
    return std::to_string(s.track) + " " + std::to_string(Ticks(s.timeStart)) + "-" + std::to_string(Ticks(s.timeEnd)) +
           " " + std::to_string(Ticks(s.measureStart)) + "-" + std::to_string(Ticks(s.measureEnd));
  }
  static std::vector<std::string> Entries(CNotateInfo& info) {
    std::vector<std::string> out;
    CNotateInfo::StaffInfoArray& tracks = info.GetTracks();
    for (INT_PTR i = 0; i < tracks.GetSize(); ++i)
      if (tracks[i].track != -1) out.push_back(Entry(tracks[i]));
    return out;
  }
  // Phase 0 of every batch: onPrepared; of the first after Apply: read.
  static int Probe(ECBase*, int phase, void* data, void* user) {
    auto* self = static_cast<NoteRenotateTest*>(user);
    if (phase != 0 || !self->host) return 1;
    auto* batch = static_cast<MCCommandList*>(data);
    if (self->onPrepared) self->onPrepared(batch);
    if (self->probed) return 1;
    self->probed = true;
    CNotateInfo& info = self->Notes().GetNotateInfo();
    NotePrepared& p = self->prepared;
    p = NotePrepared();
    p.notateRange = info.GetNotateRange();
    p.range = info.GetRange();
    p.paginateStyle = info.GetPaginateStyle();
    p.paginateRange = info.GetPaginateRange();
    p.tracks = Entries(info);
    for (POSITION pos = batch->GetHeadPosition(); pos;)
      if (MCEventList* discard = batch->GetNextCommand(pos)->GetDiscardList())
        for (POSITION d = discard->GetHeadPosition(); d;)
          p.discarded.push_back(static_cast<ECBase*>(discard->GetNext(d))->GetEventId());
    p.resolution = self->Notes().GetResolution();
    if (self->onProbed) self->onProbed();
    return 1;
  }

  std::unique_ptr<CNotationHost> host;
  ECPerformance* doc = nullptr;
  NotePrepared prepared;
  bool probed = true;
  // Run in phase 0 of every batch after the host prepared it.
  std::function<void(MCCommandList*)> onPrepared;
  // Run in phase 0 after it was read.
  std::function<void()> onProbed;
};
