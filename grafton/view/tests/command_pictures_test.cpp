// Pictures of one staff before and after the notation commands, drawn by
// the view's own drawing after the score is laid out again.
#include "grafton/CCsvCommands.h"
#include "grafton/CCsvEditStem.h"
#include "kernwood/kinds/ECGroup.h"
#include "sequencer/DCsqData.h"
#include "tool_support.h"

namespace {

using tooltest::ToolTest;

class CommandPictures : public ToolTest {
 protected:
  // Display data for what the commands added, the pages laid out again and
  // the window repainted.
  void Relayout() {
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
    {
      ECPerformanceLock lock(perf);
      info.SetPaginateRange(0);
      paginator.Prepare(&screen.dc);
      paginator.BeginPaginate(1);
    }
    view->SetNeedsDraw(TRUE);
    view->Invalidate(FALSE);
    view->UpdateWindow();
    Pump();
  }
  void Run(MCCommandList& list) {
    MCCommandMgr::BeginUndo(perf, "step");
    list.SetSynchronous(1);
    list.Apply(perf);
    MCCommandMgr::EndUndo(perf);
  }
  template <class Command>
  void Each(std::vector<ECBase*> selected) {
    CsvEventList in, ordered, run;
    for (ECBase* e : selected) in.AddTail(e);
    CollectByVoiceAndTrack(in, ordered);
    MCCommandList list;
    POSITION pos = ordered.GetHeadPosition();
    while (Command::ParseSelection(ordered, pos, run))
      if (!run.IsEmpty()) list.AddTail(new Command(run));
    Run(list);
  }
};

// A beam joined over four eighths, then its stems turned down: each
// picture differs from the one before it. (Ties and glissandi are drawn once
// the notation passes position them after a batch.)
TEST_F(CommandPictures, BeforeAndAfterEachCommand) {
  MakeScore(1, 8);
  std::vector<ECNote*> n;
  for (int i = 0; i < 4; ++i) n.push_back(AddNote(M(1, 1), M(1, 1), i * 256, 256, 72));
  for (int i = 0; i < 4; ++i) n.push_back(AddNote(M(1, 2), M(1, 2), i * 128, 128, 67 + i));
  for (ECNote* note : n)
    dynamic_cast<DCsvNotate*>(Data(note))->SetValue(dynamic_cast<DCsvNotate*>(Data(note))->GetTickDuration(1), 0);
  for (ECNote* note : n) {
    FCMidi on((DWORD)(0x90 | (72 << 8) | (100 << 16)));
    doc->GetSequence()->GetMidiScoreMgr()->AddEventData(note, on);
  }
  Show();
  QImage last = Grab();
  Save("commands-0-before");
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Step> steps = {
      {"commands-2-beam",
       [&] {
         Each<CCsvJoinBeam>({n[4], n[5], n[6], n[7]});
       }},
      {"commands-4-stems-down",
       [&] {
         auto* edit = new CCsvEditStem;
         edit->EditStem(n[5])->SetStemDirection(1);
         MCCommandList list;
         list.AddTail(edit);
         Run(list);
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    Relayout();
    QImage now = Grab();
    EXPECT_NE(last, now);
    Save(s.name);
    last = now;
  }
}

}  // namespace
