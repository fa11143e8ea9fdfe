// Exact undo of the pages' Apply: each change typed into a page and applied
// is one step whose Undo gives back the whole tree as it was and whose Redo
// gives the tree after it, twice over.
#include <functional>
#include <sstream>

#include "engine_support.h"
#include "inspector/InspectorIds.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECTempo.h"
#include "sequencer/DCsqData.h"
#include "structure_support.h"

namespace inspectortest {
namespace {

// The whole tree, with each point's value.
std::string ApplyState(ECPerformance* perf) {
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = [](ECBase* e) {
    std::ostringstream out;
    if (auto* point = dynamic_cast<ECEnvPoint*>(e)) out << " value=" << point->GetValue();
    if (auto* note = dynamic_cast<DCsqNote*>(e->GetData(0, 0)))
      out << " key=" << (int)note->GetNoteOnData().GetDataByte1()
          << " vel=" << (int)note->GetNoteOnData().GetDataByte2();
    return out.str();
  };
  std::string text = structure::Picture(perf).text;
  more = saved;
  return text;
}

class ApplyUndo : public EnginePageTest {
 public:
  using EnginePageTest::manager;
  using EnginePageTest::Point;
  using InspectorTest::Notes;
  // The rows share the document: each element at a time of its own.
  float Next() { return next += 0.5f; }
  float next = 0.0f;
  struct Row {
    const char* name;
    // The elements shown (made before the step), the field and its text.
    std::function<ECBase*(ApplyUndo&)> make;
    int field;
    const char* text;
  };
  void Run(const Row& row) {
    SCOPED_TRACE(row.name);
    ECBase* shown = row.make(*this);
    ASSERT_NE(shown, nullptr);
    ECPerformance* perf = doc->GetBaseEvent();
    MCInspectorEvents events;
    events.AddTail(shown);
    ASSERT_EQ(sheet->ShowProperties(events), 1);
    CPropertyPage* page = sheet->GetActivePage();
    ASSERT_NE(page, nullptr);
    const std::string before = ApplyState(perf);
    const int steps = perf->GetUndoCount();
    Type(page, row.field, row.text);
    Apply();
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << "one step";
    const std::string after = ApplyState(perf);
    EXPECT_FALSE(after == before) << "Apply changed the tree";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // What Edit > Undo and Redo run.
      doc->OnEditUndo();
      PfUiProcessPending();
      EXPECT_TRUE(ApplyState(perf) == before) << "undo:\n" << ApplyState(perf);
      doc->OnEditRedo();
      PfUiProcessPending();
      EXPECT_TRUE(ApplyState(perf) == after) << "redo:\n" << ApplyState(perf);
    }
  }
};

TEST_F(ApplyUndo, EveryPagesApplyIsUndoneAndRedoneExactly) {
  auto controller = [](ApplyUndo& t) -> ECBase* {
    return t.Point(t.manager->GetControllerEnv(7, 1), new ECControlChange(7), t.Next(), 100.0f);
  };
  auto bend = [](ApplyUndo& t) -> ECBase* {
    return t.Point(t.manager->GetPitchBendEnv(1), new ECPitchBend, t.Next(), 9000.0f);
  };
  // The notes of the first measure, one for each row, with engine data.
  auto note = [](int i) {
    return [i](ApplyUndo& t) -> ECBase* {
      MCInspectorEvents notes;
      t.Notes(i + 1, notes);
      ECBase* n = notes.GetCount() > i ? notes.GetAt(notes.FindIndex(i)) : nullptr;
      if (n) n->GetData(0, 1);
      return n;
    };
  };
  const Row rows[] = {
      {"A note's velocity", note(0), IDC_NOTE_VELOCITY, "70"},
      {"A note's start", note(1), IDC_NOTE_START, "001:03:000"},
      {"A controller's value", controller, IDC_CC_VALUE, "64"},
      {"A controller's time", controller, IDC_CC_TIME, "001:04:000"},
      {"A pitch bend's value", bend, IDC_PB_VALUE, "100"},
      {"A pitch bend's time", bend, IDC_PB_TIME, "001:04:000"},
  };
  for (const Row& row : rows) {
    Run(row);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace inspectortest
