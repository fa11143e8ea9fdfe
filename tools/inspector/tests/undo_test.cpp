// Exact undo of the pages' Apply: each change typed into a page and applied
// is one step whose Undo gives back the whole tree as it was and whose Redo
// gives the tree after it, twice over.
#include <functional>
#include <sstream>

#include "engine_support.h"
#include "inspector/EnginePageIds.h"
#include "inspector/InspectorIds.h"
#include "inspector/PCsqForm.h"
#include "kernwood/kinds/ECEnvelope.h"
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
    if (auto* tempo = dynamic_cast<ECTempo*>(e))
      out << " type=" << tempo->GetTempoType() << " beat=" << tempo->GetBeat() << " rate=" << tempo->GetRate()
          << " pause=" << tempo->GetPausePercent();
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
  using InspectorTest::doc;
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
    perf->ClearUndo();  // each row's step, within the history's limit
    MCInspectorEvents events;
    events.AddTail(shown);
    ASSERT_EQ(sheet->ShowProperties(events), 1);
    CPropertyPage* page = sheet->GetActivePage();
    ASSERT_NE(page, nullptr);
    const std::string before = ApplyState(perf);
    const int steps = perf->GetUndoCount();
    // A page of forms takes the field on the form its element shows.
    CWnd* fields = page;
    if (auto* forms = dynamic_cast<PCsqFormPage*>(page)) fields = forms->GetChosenForm();
    ASSERT_NE(fields, nullptr);
    Type(fields, row.field, row.text);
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
  auto tempo = [](int type, float value) {
    return [type, value](ApplyUndo& t) -> ECBase* {
      auto* mark = new ECTempo((unsigned char)type, MCTime(2.0f));
      MCTime at(t.Next());
      mark->SetTime(&at);
      if (value > 0.0f) mark->SetTempo(value, 1.0f);
      t.doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->GetTempoEnv()->AddChild(mark, 1);
      return mark;
    };
  };
  // A changing dynamic (a length) ends at a point of its anchor group.
  auto dynamic = [](float length) {
    return [length](ApplyUndo& t) -> ECBase* {
      auto* mark = new ECDynamic(5, MCTime(length));
      mark->SetControllerNum(7);
      ECBase* envelope = t.manager->GetControllerEnv(7, 1);
      const float at = t.Next();
      t.Point(envelope, mark, at, 40.0f);
      if (length > 0.0f) {
        MCEventList group;
        group.AddTail(mark);
        group.AddTail(t.Point(envelope, new ECControlChange(7), at + length, 100.0f));
        static_cast<ECEnvelope*>(envelope)->AddAnchorGroup(&group);
        t.next += length;
      }
      return mark;
    };
  };
  const Row rows[] = {
      {"A note's velocity", note(0), IDC_NOTE_VELOCITY, "70"},
      {"A note's start", note(1), IDC_NOTE_START, "001:03:000"},
      {"A controller's value", controller, IDC_CC_VALUE, "64"},
      {"A controller's time", controller, IDC_CC_TIME, "001:04:000"},
      {"A pitch bend's value", bend, IDC_PB_VALUE, "100"},
      {"A pitch bend's time", bend, IDC_PB_TIME, "001:04:000"},
      {"A tempo's value", tempo(1, 100.0f), IDC_TC_TEMPO, "150"},
      {"A tempo's time", tempo(1, 100.0f), IDC_TC_TIME, "003:02:000"},
      {"A gradual tempo's stop", tempo(ECTempo::kAccelerando, 0.0f), IDC_TG_STOP, "004:01:000"},
      {"A pause's length", tempo(ECTempo::kGeneralPause, 0.0f), IDC_TP_PERCENT, "150"},
      {"A dynamic's value", dynamic(0.0f), IDC_D1_VALUE, "90"},
      {"A dynamic's time", dynamic(0.0f), IDC_D1_TIME, "002:03:000"},
      {"A changing dynamic's stop", dynamic(2.0f), IDC_D2_STOP, "004:01:000"},
      {"A changing dynamic's start level", dynamic(2.0f), IDC_D2_FROM, "80"},
  };
  for (const Row& row : rows) {
    Run(row);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace inspectortest
