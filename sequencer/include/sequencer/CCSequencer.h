// The engine's own commands and tree actions: CCAdvanceClock moves the
// step-recording clock, CCEditPatch changes the program and bank of a staff
// voice at a time and the voice's output; ACRemoveData takes the engine data
// of the elements it visits off the play list; ACChannelContent collects the
// MIDI channels used under an element.
#pragma once

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/MCLists.h"
#include "kernwood/spine/MCTime.h"

class CSequence;
class ECEnvPoint;
class ECStaff;
class MCEventList;

class CCAdvanceClock : public CCBase {
  DECLARE_SERIAL(CCAdvanceClock)
 public:
  enum { kCommandId = 38145 };
  CCAdvanceClock();
  ~CCAdvanceClock() override;
  int GetCommandId() override { return kCommandId; }
  // Tells the views the position (inside an undo group) and locates there.
  int Process() override;
  // Moves the clock back.
  void Undo() override;

  MCTime m_from;
  MCTime m_to;
};

class CCEditPatchItem {
 public:
  CCEditPatchItem();
  // Holds a reference on the staff.
  CCEditPatchItem(ECStaff* staff, int voice, const MCTime& time);
  virtual ~CCEditPatchItem();
  CCEditPatchItem(const CCEditPatchItem&) = delete;
  CCEditPatchItem& operator=(const CCEditPatchItem&) = delete;

  // Writes the voice map and the program change at the time, keeping the
  // values found before.
  virtual void Process(int saveOld);

  // -1 keeps the value.
  void SetPatch(int program, int bank) {
    m_nProgram = program;
    m_nBank = bank;
  }
  void SetVoiceMap(int device, int channel) {
    m_nDevice = device;
    m_nChannel = channel;
  }
  ECEnvPoint* GetNewEnvPoint() const { return m_pNewPoint; }

  ECStaff* m_pStaff;
  int m_nVoice;
  MCTime m_time;
  int m_nProgram;
  int m_nBank;
  int m_nDevice;
  int m_nChannel;
  int m_nOldProgram;
  int m_nOldBank;
  int m_nOldDevice;
  int m_nOldChannel;
  ECEnvPoint* m_pNewPoint;
  // Whether Process made the point (rather than changing one at the time).
  int m_bMadePoint;
};

class CCEditPatch : public CCBase {
  DECLARE_SERIAL(CCEditPatch)
 public:
  enum { kCommandId = 38144 };
  CCEditPatch();
  // Deletes the items.
  ~CCEditPatch() override;
  int GetCommandId() override { return kCommandId; }
  int Prepare() override { return CCBase::Prepare(); }
  int Process() override;
  // Sends each edited voice's patch in force at the engine's location (all
  // sound off first) to the voice's output at once.
  int Finish() override;
  // Gives every voice its old output and patch back and removes the points
  // the edit made, as one synchronous batch.
  void Undo() override;

  // The item of the staff, voice and time; a new one when none matches.
  CCEditPatchItem* EditPatch(ECStaff* staff, int voice, MCTime& time);
  // Appends every new or changed point; 1 when out is then non-empty.
  int GetEditEvents(MCEventList& out);
  MCPtrList& GetItems() { return m_items; }

 protected:
  MCPtrList m_items;  // CCEditPatchItem*
};

// Unlinks the engine data of every element it visits from the play list.
class ACRemoveData : public ACBase {
 public:
  explicit ACRemoveData(CSequence* sequence) : m_pSequence(sequence) {}
  ~ACRemoveData() override = default;
  int DoAction(ECBase* event) override;

 protected:
  CSequence* m_pSequence;
};

// Collects the MIDI channels of the notes, points, programs and banks met.
class ACChannelContent : public ACBase {
 public:
  ACChannelContent() : m_wChannels(0) {}
  ~ACChannelContent() override = default;
  int DoAction(ECBase* event) override;
  // Bit n for channel n (0 to 15).
  unsigned short GetChannelContent() const { return m_wChannels; }

 protected:
  unsigned short m_wChannels;
};
