// A score for the effect forms: a performance with two staves of 4/4
// measures whose notes carry engine data (pitch and velocity), a form run as
// the page runs it (its commands as one undo step named after the effect),
// and pictures of the tree that show voices, pitches and velocities.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECNote.h"
#include "morphel/XCForms.h"
#include "sequencer/DCsqData.h"
#include "sequencer/Sequencer.h"
#include "structure_support.h"

namespace effects {

inline std::string DescribeNote(ECBase* e) {
  std::string text;
  if (MCVoiceTrack* word = e->GetVoiceTrack()) text += " vt=" + std::to_string(word->GetValue());
  if (DCsqNote* data = morphel::NoteData(e))
    text += " key=" + std::to_string(data->GetNoteOnData().GetDataByte1()) +
            " vel=" + std::to_string(data->GetNoteOnData().GetDataByte2()) +
            " off=" + std::to_string(data->GetNoteOffData().GetDataByte1());
  return text;
}

class EffectScore : public structure::StructureTest {
 protected:
  void SetUp() override {
    static const int sequencer = InitSequencer();
    (void)sequencer;
    StructureTest::SetUp();
    Build(2, 16.0f);
    structure::DescribeMore() = &DescribeNote;
  }
  void TearDown() override {
    structure::DescribeMore() = nullptr;
    StructureTest::TearDown();
  }

  // A note of a staff at a time (quarters), with engine data.
  ECNote* Put(int staff, float time, float duration, int pitch, int velocity = 64, int voice = 0) {
    ECNote* note = Note(M(staff, (int)(time / 4.0f) + 1), time, duration, Staff(staff)->GetTrack());
    note->SetVoice(voice);
    SetMidi(note, pitch, velocity);
    return note;
  }
  static void SetMidi(ECBase* note, int pitch, int velocity) {
    auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1));
    ASSERT_NE(data, nullptr);
    FCMidi on((DWORD)(0x90 | pitch << 8 | velocity << 16)), off((DWORD)(0x80 | pitch << 8));
    data->SetNoteOnData(on);
    data->SetNoteOffData(off);
  }
  static int Vel(ECBase* note) { return morphel::NoteData(note)->GetNoteOnData().GetDataByte2(); }
  static int Key(ECBase* note) { return morphel::NoteData(note)->GetNoteOnData().GetDataByte1(); }
  static float Start(ECBase* e) { return structure::T(e); }
  static float Length(ECBase* e) { return e->GetDuration() ? e->GetDuration()->GetSeconds() : -1.0f; }

  // Runs the form on the selection as the page does; false when the form
  // made no command (and so no step). A step (which changes the tree unless
  // `changes` is false) is checked both ways: undo
  // gives back the tree before, redo the tree after, and its label is the
  // effect's name.
  bool Run(MCInspectorForm& form, const char* name, std::vector<ECBase*> selected, bool changes = true) {
    selection.RemoveAll();
    for (ECBase* e : selected) selection.AddTail(e);
    form.SetEventList(&selection);
    MCInspectorCommands commands;
    form.UpdateEvent(perf, commands);
    if (commands.IsEmpty()) return false;
    const structure::Picture before(perf);
    const int steps = perf->GetUndoCount();
    commands.SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, name);
    commands.Apply(perf);
    MCCommandMgr::EndUndo(perf);
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << name;
    CString label;
    perf->GetUndoString(label, -1);
    EXPECT_STREQ((const char*)label, name);
    const structure::Picture after(perf);
    if (changes) {
      EXPECT_NE(before.text, after.text) << name << ": a step that changes nothing";
    }
    EXPECT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, structure::Picture(perf).text) << name << " after undo";
    EXPECT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after.text, structure::Picture(perf).text) << name << " after redo";
    return true;
  }

  MCInspectorEvents selection;
};

}  // namespace effects
