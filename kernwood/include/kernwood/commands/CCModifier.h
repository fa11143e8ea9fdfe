// Three add commands for one kind of element each: note modifiers (an accent
// or tremolo given for a chord goes onto every note of it), elements that
// come with a system-exclusive message (kept in the items for the command
// handlers), and tuplets (whose undo removes the notes inside, so that the
// emptied tuplet leaves its measure).
#pragma once

#include <vector>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"

class CCAddNoteModifier : public CCAdd {
  DECLARE_DYNCREATE(CCAddNoteModifier)
 public:
  CCAddNoteModifier() = default;
  CCAddNoteModifier(ECBase* modifier, ECBase* parent);
  ~CCAddNoteModifier() override;

  int GetCommandId() override { return 7; }
  void Undo() override { CCAdd::Undo(); }
  // By the modifier's kind: an accent or tremolo for a chord becomes one
  // copy per note of the chord (the given modifier is deleted when nobody
  // holds it) and the last item is returned, null for a chord without notes;
  // accidentals, arpeggios, mordents, ornaments, trills, turns and the other
  // accents and tremolos make one item; any other kind is not added (null).
  // The MIDI data is not used.
  CCAddItem* Add(ECBase* modifier, ECBase* parent, const FCMidi& midiData) override;
};

// An add item that keeps a system-exclusive message.
class CCAddSysExItem : public CCAddItem {
 public:
  CCAddSysExItem() = default;
  ~CCAddSysExItem() override;

  FCMidi& GetMidiData() override { return m_sysEx; }
  void SetMidiData(DWORD data) override { CCAddItem::SetMidiData(data); }
  // Takes a copy of the message; anything but a system-exclusive message
  // leaves the item's message empty.
  void SetMidiData(const FCMidi& data) override;

 protected:
  FCMidiSysEx m_sysEx;
};

class CCAddSysEx : public CCAdd {
  DECLARE_DYNCREATE(CCAddSysEx)
 public:
  CCAddSysEx() = default;
  CCAddSysEx(ECBase* event, ECBase* parent, const FCMidi& message);
  ~CCAddSysEx() override;

  int GetCommandId() override { return 9; }
  // An item keeping a copy of the message.
  CCAddItem* Add(ECBase* event, ECBase* parent, const FCMidi& message) override;
};

class CCAddTuplet : public CCAdd {
  DECLARE_DYNCREATE(CCAddTuplet)
 public:
  CCAddTuplet() = default;
  CCAddTuplet(ECBase* tuplet, ECBase* parent, const FCMidi& midiData);
  ~CCAddTuplet() override;

  int GetCommandId() override { return 13; }
  // A tuplet that an undo emptied gets its members back, as they were given.
  int Prepare() override;
  int Process() override { return CCAdd::Process(); }
  // Removes the notes of the tuplet.
  void Undo() override;
  // As CCAdd; the notes below the tuplet are recorded, with the links that
  // hold them inside it.
  CCAddItem* Add(ECBase* tuplet, ECBase* parent, const FCMidi& midiData) override;

  CTypedPtrList<MCEventList, ECBase*>& GetTupletNotes() { return m_tupletNotes; }

 protected:
  struct Inner {
    ECBase* parent;  // held
    ECBase* child;   // held
    int childIndex;
  };
  void ClearInner();

  CTypedPtrList<MCEventList, ECBase*> m_tupletNotes;
  std::vector<Inner> m_inner;  // the links inside the tuplet, from the top down
};
