// The score of the effect tests with a profile of its own and a picture that
// also shows what the transpose and staff effects change: each staff's
// playback transposition, type and voice maps' channels, and the conductor
// staff's staff groups.
#pragma once

#include <cstdlib>
#include <string>

#include "effects_support.h"
#include "interface/document/CCTranspose.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "morphel/XCStaffForms.h"
#include "platform/profile.h"
#include "sequencer/DCsqTrack.h"

namespace effects {

inline std::string DescribeScore(ECBase* e) {
  std::string text = DescribeNote(e);
  if (auto* staff = dynamic_cast<ECStaff*>(e)) {
    text += " type=" + std::to_string(staff->GetStaffType());
    if (auto* data = dynamic_cast<DCsqTrack*>(e->GetData(0, 0))) {
      text += " tr=" + std::to_string((int)data->GetTrackTransposition()) + " ch=";
      for (unsigned v = 0; v < 8; ++v) text += std::to_string(data->GetVoiceMap(v)->GetChannel()) + ",";
    }
  }
  if (auto* cs = dynamic_cast<ECConductorStaff*>(e)) {
    text += " groups=";
    for (int id = 0; id < 256; ++id) {
      int first = 0, last = 0, kind = 0;
      if (cs->GetGroupInfo(id, first, last, kind))
        text += std::to_string(first) + ".." + std::to_string(last) + "/" + std::to_string(kind) + ";";
    }
  }
  return text;
}

class StaffScore : public EffectScore {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morphel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    PfProfileTestReset();
    EffectScore::SetUp();
    structure::DescribeMore() = &DescribeScore;
    // The staves' engine data, as a loaded score has it.
    Data(1);
    Data(2);
  }
  void TearDown() override {
    EffectScore::TearDown();
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  // What a form's command list held.
  struct Made {
    int count = 0, edits = 0;  // commands; engine-data edits (23)
    bool transpose = false;
    int amount = 0, quality = 0, quantity = 0, changeKey = 0;
  };
  // Runs the form as the page does and checks the tree before the form ran
  // against the tree after Undo (nothing the form made outlives the step)
  // and the tree after it against the tree after Redo. False when the form
  // made no command.
  bool FormStep(MCInspectorForm& form, const char* name, std::vector<ECBase*> selected, Made* made = nullptr) {
    selection.RemoveAll();
    for (ECBase* e : selected) selection.AddTail(e);
    form.SetEventList(&selection);
    form.UpdateForm();
    const structure::Picture before(perf);
    MCInspectorCommands commands;
    form.UpdateEvent(perf, commands);
    if (made) {
      *made = Made();
      for (POSITION pos = commands.GetHeadPosition(); pos;) {
        CCBase* c = commands.GetNext(pos);
        ++made->count;
        made->edits += c->GetCommandId() == 23;
        if (auto* t = dynamic_cast<CCTranspose*>(c)) {
          made->transpose = true;
          made->amount = t->GetTransposeAmount();
          made->quality = t->GetTransposeQuality();
          made->quantity = t->GetTransposeQuantity();
          made->changeKey = t->GetChangeKey();
        }
      }
    }
    if (commands.IsEmpty()) return false;
    const int steps = perf->GetUndoCount();
    commands.SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, name);
    commands.Apply(perf);
    MCCommandMgr::EndUndo(perf);
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << name;
    const structure::Picture after(perf);
    EXPECT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, structure::Picture(perf).text) << name << " after undo";
    EXPECT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after.text, structure::Picture(perf).text) << name << " after redo";
    return true;
  }
  // Runs a form that applies its own commands as the page does. With a step
  // made: one step labelled `name` that Undo and Redo take back and forth;
  // without: the tree as it was. True when a step was made.
  bool SelfStep(MCInspectorForm& form, const char* name, std::vector<ECBase*> selected, bool update = true) {
    selection.RemoveAll();
    for (ECBase* e : selected) selection.AddTail(e);
    form.SetEventList(&selection);
    if (update) form.UpdateForm();
    const structure::Picture before(perf);
    const int steps = perf->GetUndoCount();
    MCInspectorCommands commands;
    form.UpdateEvent(perf, commands);
    EXPECT_TRUE(commands.IsEmpty()) << name << " adds nothing to the page's list";
    if (perf->GetUndoCount() == steps) {
      EXPECT_EQ(before.text, structure::Picture(perf).text) << name << ": a change without a step";
      return false;
    }
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << name;
    CString label;
    perf->GetUndoString(label, -1);
    EXPECT_STREQ((const char*)label, name);
    const structure::Picture after(perf);
    EXPECT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, structure::Picture(perf).text) << name << " after undo";
    EXPECT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after.text, structure::Picture(perf).text) << name << " after redo";
    return true;
  }
  // The first line of a staff's track name, "" without one.
  std::string NameOf(int staff) {
    auto* data = Staff(staff) ? dynamic_cast<DCsqTrack*>(Staff(staff)->GetData(0, 0)) : nullptr;
    ECText* text = data ? data->GetTrackName() : nullptr;
    return text ? (const char*)text->GetText() : "";
  }
  int Staves() { return conductor->GetMaxTrackNumber(1); }
  DCsqStaff* Data(int staff) { return dynamic_cast<DCsqStaff*>(Staff(staff)->GetData(0, 1)); }
  std::string dir;
};

}  // namespace effects
