// Note modifier, system-exclusive and tuplet commands.
#include <gtest/gtest.h>

#include <cstring>

#include "kernwood/commands/CCModifier.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "structure_support.h"

namespace modifiercmd_test {

using namespace structure;

namespace {

// Checks what the add commands for note modifiers, system-exclusive events and tuplets gather, and
// how the tree looks once they have run. Three tests make a command on the heap, hold it with Ref,
// look at what it collected and then pass it to StepAndRoundTrip; the remaining one calls Add on a
// local command and never runs it. Undo and Redo go through perf, so they have to follow the step.
class ModifierCmdTest : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    Build(1, 16);
  }
  ECChord* Chord(ECMeasure* measure, float time, int notes) {
    ECChord* chord = new ECChord;
    MCTime t(time);
    chord->SetTime(&t);
    measure->AddChild(chord, 1);
    for (int i = 0; i < notes; ++i) Note(chord, time);
    return chord;
  }
  // Looks at direct children only, so an accent on a note does not count for the chord above it.
  // Id 0 is ECAccent.
  int CountOf(ECBase* parent, int id) {
    int n = 0;
    for (ECBase* c : Listed(parent->GetChildren())) n += c->GetEventId() == id ? 1 : 0;
    return n;
  }
};

TEST_F(ModifierCmdTest, AnAccentForAChordGoesOnEveryNote) {
  ECChord* chord = Chord(M(1, 1), 0, 3);
  CCAddNoteModifier* add = new CCAddNoteModifier(new ECAccent(2), chord);
  add->Ref();
  // One accent was passed in, but the command holds one item for each of the chord's three notes.
  EXPECT_EQ(3, add->GetAddList().GetCount());
  StepAndRoundTrip(add);
  EXPECT_EQ(0, CountOf(chord, 0));
  for (ECBase* note : Listed(chord->GetChildren())) {
    ASSERT_EQ(1, CountOf(note, 0));
    EXPECT_EQ(2, static_cast<ECAccent*>(note->GetChildren()->GetHead())->GetAccentType());
  }
  ASSERT_EQ(1, perf->Undo(1));
  for (ECBase* note : Listed(chord->GetChildren())) EXPECT_EQ(0, CountOf(note, 0));
  add->Unref(1);
}

TEST_F(ModifierCmdTest, WhatIsAddedDependsOnTheKind) {
  ECChord* empty = new ECChord;  // a chord without notes, outside the tree
  empty->Ref();
  ECNote* note = Note(M(1, 2), 4.0f);
  struct Case {
    const char* name;
    ECBase* modifier;
    ECBase* parent;
    int items;
  };
  // The test keeps its own reference, because a dot yields no item here and is still released by
  // hand at the end.
  ECDot* dot = new ECDot;
  dot->Ref();
  const Case cases[] = {
      {"a tremolo for a chord without notes", new ECTremolo(1), empty, 0},
      {"a dot", dot, note, 0},
      {"an accidental", new ECAccidental, note, 1},
      {"an accent for a note", new ECAccent(1), note, 1},
      {"a trill", new ECTrill, note, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCAddNoteModifier command;
    CCAddItem* item = command.Add(c.modifier, c.parent, FCMidi(0x90u));
    EXPECT_EQ(c.items, command.GetAddList().GetCount());
    // Add returns null exactly when it has put nothing in the list.
    EXPECT_EQ(c.items != 0, item != nullptr);
    if (item) {
      EXPECT_EQ(0u, item->GetMidiData().GetValue());  // the MIDI data is not used
    }
  }
  dot->Unref(1);
  empty->Unref(1);
}

TEST_F(ModifierCmdTest, ASystemExclusiveItemKeepsItsMessage) {
  unsigned char bytes[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  FCMidiSysEx message(bytes, sizeof bytes);
  ECNote* event = new ECNote(MCTime(8.0f), MCTime(1.0f));
  CCAddSysEx* add = new CCAddSysEx(event, M(1, 3), message);
  add->Ref();
  CCAddItem* item = static_cast<CCAddItem*>(add->GetAddList().GetHead());
  // The cast succeeds only if the item kept the message's own class and not just a plain FCMidi.
  FCMidiSysEx* kept = dynamic_cast<FCMidiSysEx*>(&item->GetMidiData());
  ASSERT_NE(nullptr, kept);
  ASSERT_EQ(sizeof bytes, kept->GetSysExBufLength());
  EXPECT_EQ(0, memcmp(bytes, kept->GetSysExBuf(), sizeof bytes));
  // A plain MIDI word is no message: the item's message is empty.
  item->SetMidiData(FCMidi(0x90u));
  EXPECT_EQ(0u, static_cast<FCMidiSysEx&>(item->GetMidiData()).GetSysExBufLength());
  // Puts the six bytes back before the command runs, as the check above emptied the item's
  // message.
  item->SetMidiData(message);
  StepAndRoundTrip(add);
  EXPECT_EQ(M(1, 3), event->GetParents().GetHead());
  add->Unref(1);
}

TEST_F(ModifierCmdTest, UndoingATupletRemovesItsNotesAndRedoBringsThemBack) {
  ECTuplet* tuplet = new ECTuplet;
  MCTime one(1.0f);
  tuplet->SetTime(&one);
  tuplet->SetVoiceTrack(0, 1);
  ECNote* a = Note(tuplet, 1.0f, 0.5f);
  ECChord* chord = new ECChord;
  MCTime half(1.5f);
  chord->SetTime(&half);
  tuplet->AddChild(chord, 1);
  ECNote* b = Note(chord, 1.5f, 0.5f);
  ECNote* c = Note(chord, 1.5f, 0.5f);
  b->AddChild(new ECAccent(3), 1);
  CCAddTuplet* add = new CCAddTuplet(tuplet, M(1, 1), FCMidi::MidiNull());
  add->Ref();
  // The notes are collected through the chord, in tree order: the tuplet has two children, a and
  // the chord, but three notes.
  EXPECT_EQ((std::vector<ECBase*>{a, b, c}), Listed(&add->GetTupletNotes()));
  StepAndRoundTrip(add);
  EXPECT_EQ(M(1, 1), tuplet->GetParents().GetHead());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(tuplet->GetParents().IsEmpty());
  EXPECT_TRUE(a->GetParents().IsEmpty());
  // Undo also takes b out of its chord, not just the tuplet out of the measure.
  EXPECT_TRUE(b->GetParents().IsEmpty());
  ASSERT_EQ(1, perf->Redo(1));
  // Redo restores the nesting: b and c return under the chord and not directly under the tuplet.
  EXPECT_EQ((std::vector<ECBase*>{a, chord}), Listed(tuplet->GetChildren()));
  // The accent put on b before the command was made is still there after undo and redo.
  EXPECT_EQ(1, CountOf(b, 0));
  add->Unref(1);
}

}  // namespace

}  // namespace modifiercmd_test
