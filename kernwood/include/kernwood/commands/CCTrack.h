// Commands that change the staves and wave tracks of the conductor and their
// arrangement: CCAddTrack inserts tracks at a position, CCRemoveTrack takes
// them out (never undoable), CCGroupStaves groups a range of staves or
// dissolves a group, CCOrderTracks gives tracks new numbers and reorders them.
// Every staff and every element on it carries the staff's number in its
// voice/track word; these commands keep those numbers, the staff table and the
// group tables in step.
#pragma once

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "platform/collections.h"

class ECConductorStaff;
class ECStaff;
class ECTrack;

class CCAddTrack : public CCAdd {
  DECLARE_SERIAL(CCAddTrack)
 public:
  CCAddTrack();
  // The position, then the track as an item without parent.
  CCAddTrack(ECTrack* track, int position);
  // An add that stands undone dismantles the tracks it had added that are
  // outside every performance now.
  ~CCAddTrack() override;

  int GetCommandId() override { return 11; }
  // Inserts the items' tracks: staves from the insert position on (a staff
  // first loses the measures the performance does not have), wave tracks from
  // the same position as an index; the conductor staff at the end. -1 appends.
  int Process() override;
  // Removes exactly the added tracks with a synchronous CCRemoveTrack.
  void Undo() override;

  // The staff number (and wave-track index) of the first new track; -1 appends.
  void SetInsertPosition(int position) { m_nInsertPosition = position; }
  int GetInsertPosition() const { return m_nInsertPosition; }
  // Adds count new staves of the staff type, or count new wave tracks.
  void AddMidiTrack(BYTE staffType, int count);
  void AddWaveTrack(int count);

 protected:
  // Drops the staff's measures beyond the number the performance has, the
  // last first.
  void RemoveExtraMeasures(ECStaff* staff);

  int m_nInsertPosition;
};

class CCRemoveTrack : public CCRemove {
  DECLARE_SERIAL(CCRemoveTrack)
 public:
  // Not undoable.
  CCRemoveTrack();
  explicit CCRemoveTrack(ECTrack* track);
  // Dismantles the removed tracks that are outside every performance now,
  // unless the removal undid an add (the add keeps them for its redo).
  ~CCRemoveTrack() override;

  int GetCommandId() override { return 42; }
  // Unlinks the mirrors in a removed staff's measures, then takes each track
  // out of the conductor (the later ones are renumbered).
  int Process() override;
  void Undo() override {}

  void Remove(MCEventList* events) override;
  // Staves and wave tracks only, each once; their mirrors are not discarded.
  CCRemoveItem* Remove(ECBase* event) override;

 protected:
  int m_bForUndo;

  friend class CCAddTrack;
};

class CCGroupStaves : public CCEdit {
  DECLARE_SERIAL(CCGroupStaves)
 public:
  // Grouping staves 0 to the largest int, kind 1, no group id.
  CCGroupStaves();
  ~CCGroupStaves() override;

  int GetCommandId() override { return 31; }
  // Takes the conductor staff; when grouping, brings first and last into the
  // staves there are.
  int Prepare() override;
  int Process() override;
  // Dissolves the group made, or makes again the group dissolved.
  void Undo() override;
  // Elements are not edited through the item list.
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  void GroupStaves(int first, int last, int kind);
  void UngroupStaves(int id);

  int IsGrouping() const { return m_bGroupMode & 1; }
  int GetFirstStaff() const { return m_nFirst; }
  int GetLastStaff() const { return m_nLast; }
  int GetGroupKind() const { return m_nKind; }
  // The id grouping returned (-1 when it was refused), or the group to dissolve.
  int GetGroupId() const { return m_nGroupId; }

 protected:
  BYTE m_bGroupMode;
  int m_nFirst;
  int m_nLast;
  int m_nKind;
  int m_nGroupId;
  ECConductorStaff* m_pConductorStaff;
  // Whether the last ungrouping found its group.
  int m_bUngrouped;
};

class CCOrderTracks : public CCEdit {
  DECLARE_SERIAL(CCOrderTracks)
 public:
  CCOrderTracks();
  // Releases the listed tracks.
  ~CCOrderTracks() override;

  int GetCommandId() override { return 32; }
  int Prepare() override;
  // Gives each listed track (and every element on it) its new number, then
  // sorts the staff table and the conductor's children by number.
  int Process() override;
  // Orders the tracks back to their old numbers.
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  // Lists the track (held by the command) with its new number and its
  // current one.
  void OrderTrack(ECTrack* track, int newNumber);
  // The map entries, or -1.
  int GetNewTrackNum(ECTrack* track);
  int GetOldTrackNum(ECTrack* track);
  // The new number of the listed track whose old number is given, or -1.
  int GetNewTrackNum(int oldNumber);

 protected:
  CMap<ECTrack*, ECTrack*, int, int> m_newNumbers;
  CMap<ECTrack*, ECTrack*, int, int> m_oldNumbers;
};
