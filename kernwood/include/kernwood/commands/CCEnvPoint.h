// Envelope point commands. CCAddEnvPoint adds points (tempo marks, dynamics,
// pedal marks, transpositions, controller points) to their envelopes; its
// kinds first give the new point its value and, for a point that lasts (a
// hairpin, a pedal, an octave shift, an accelerando, a pause), make its end
// point and bind both into an anchor group of the envelope. CCRemoveEnvPoint
// takes points out together with their whole anchor group. Each undoes the
// other.
#pragma once

#include <vector>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class ECEnvelope;
class ECEnvPoint;
class ECTempo;
class CCRemoveEnvPoint;

namespace cmdshared {
class LinkSet;
}

// The item of an add: the point, its envelope and the points of its anchor
// group (the point itself first), owned as a list of its own.
class CCAddEnvPtItem : public CCAddItem {
 public:
  CCAddEnvPtItem() : m_pAnchorList(nullptr) {}
  ~CCAddEnvPtItem() override;

  virtual CTypedPtrList<MCEventList, ECBase*>* GetAnchorList() { return m_pAnchorList; }
  // Ignored for null or when the item has a list already; otherwise the item
  // keeps a list of its own holding the same points in the same order.
  virtual void SetAnchorList(MCEventList* list);

  // The point's link counts as not made (its group was refused).
  void SetUnlinked() { m_bLinked = 0; }

 protected:
  CTypedPtrList<MCEventList, ECBase*>* m_pAnchorList;
};

class CCRemoveEnvPtItem : public CCRemoveItem {
 public:
  CCRemoveEnvPtItem() : m_pAnchorList(nullptr) {}
  ~CCRemoveEnvPtItem() override;

  virtual CTypedPtrList<MCEventList, ECBase*>* GetAnchorList() { return m_pAnchorList; }
  virtual void SetAnchorList(MCEventList* list);

 protected:
  CTypedPtrList<MCEventList, ECBase*>* m_pAnchorList;
};

class CCAddEnvPoint : public CCAdd {
  DECLARE_DYNCREATE(CCAddEnvPoint)
 public:
  CCAddEnvPoint() = default;
  ~CCAddEnvPoint() override;

  int GetCommandId() override { return 3; }
  // Every call adds an item.
  CCAddItem* Add(ECBase* point, ECBase* envelope, const FCMidi& midiData) override;
  // Drops the items whose PrepareItem answers 0.
  int Prepare() override;
  // Adds the points (the envelope refuses a second point at one time), then
  // each item's group. A group that cannot be added whole is not added.
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  // Removes the added points with their groups.
  void Undo() override;

  // 0 when the item's point belongs to another item's group.
  virtual int PrepareItem(CCAddEnvPtItem* item);
  virtual int ProcessItem(CCAddEnvPtItem* item);

 protected:
  // The removal that undoes this command (null when there is nothing to undo).
  CCRemoveEnvPoint* MakeUndo();
  // The item's point belongs to the group of another item of this command.
  int InOtherGroup(CCAddEnvPtItem* item);

  // Set on the add that undoes a removal: the points come back with the
  // values they had, so the kinds' value rules are skipped.
  int m_bRestoring = 0;

  friend class CCRemoveEnvPoint;
};

class CCAddDynamic : public CCAddEnvPoint {
  DECLARE_DYNCREATE(CCAddDynamic)
 public:
  int GetCommandId() override { return 2; }
  int PrepareItem(CCAddEnvPtItem* item) override;
};

class CCAddPedal : public CCAddEnvPoint {
  DECLARE_DYNCREATE(CCAddPedal)
 public:
  int GetCommandId() override { return 8; }
  int PrepareItem(CCAddEnvPtItem* item) override;
};

class CCAddTranspose : public CCAddEnvPoint {
  DECLARE_DYNCREATE(CCAddTranspose)
 public:
  int GetCommandId() override { return 12; }
  int PrepareItem(CCAddEnvPtItem* item) override;
};

// A pause (type 24) added at time zero takes over the start of the piece: the
// mark that stood there leaves the tempo map and the tempo it gave becomes
// the map's default value, the tempo before the first mark, from which the
// pause is measured. Undo puts that mark and the default back. A second pause
// at time zero, or one over a gradual change that starts there, is refused.
class CCAddTempo : public CCAddEnvPoint {
  DECLARE_DYNCREATE(CCAddTempo)
 public:
  CCAddTempo() : m_pReplacedMirrors(nullptr) {}
  ~CCAddTempo() override;

  int GetCommandId() override { return 10; }
  int Prepare() override { return CCAddEnvPoint::Prepare(); }
  int Process() override;
  int Finish() override { return CCAddEnvPoint::Finish(); }
  void Undo() override;
  int PrepareItem(CCAddEnvPtItem* item) override;
  int ProcessItem(CCAddEnvPtItem* item) override { return CCAddEnvPoint::ProcessItem(item); }

  // A mark and a time it had (the mark held by the owner of the record).
  struct Retime {
    ECBase* mark;
    MCTime time;
  };

 protected:
  // Set on the add that undoes a removal: marks the tempo map moved when the
  // removal took its first mark, with the times they go back to.
  void SetRetimes(const std::vector<Retime>& retimes);
  std::vector<Retime> m_retime;

  // A mark taken from time zero by a pause, with the default it replaced.
  struct Replaced {
    ECEnvelope* envelope;  // held
    ECTempo* mark;         // held
    float oldDefault;
  };
  void PutBackReplaced();
  void ClearReplaced();

  std::vector<Replaced> m_replaced;
  cmdshared::LinkSet* m_pReplacedMirrors;  // the mirrors of the replaced marks

  friend class CCRemoveEnvPoint;
};

class CCRemoveEnvPoint : public CCRemove {
  DECLARE_DYNCREATE(CCRemoveEnvPoint)
 public:
  CCRemoveEnvPoint();
  explicit CCRemoveEnvPoint(ECEnvPoint* point);
  ~CCRemoveEnvPoint() override;

  int GetCommandId() override { return 38; }
  // Null when the point is in the command already. The mirrors of a tempo
  // mark leave with it and come back with it on undo.
  CCRemoveItem* Remove(ECBase* event) override;
  void Remove(MCEventList* events) override { CCRemove::Remove(events); }
  // Drops the items whose PrepareItem answers 0.
  int Prepare() override;
  int Process() override;
  // Adds the points back with their groups, first the other points, then the
  // tempo marks.
  void Undo() override;

  // 0 when the item's point belongs to another item's group; otherwise the
  // group of the point in its envelope becomes the item's anchor list.
  virtual int PrepareItem(CCRemoveEnvPtItem* item);
  virtual int ProcessItem(CCRemoveEnvPtItem* item);

 protected:
  // What removing a pause at time zero puts back at time zero: a mark and
  // the map's default value.
  struct Restore {
    ECEnvelope* envelope;  // held
    ECTempo* mark;         // held
    float defaultValue;
    int hasDefault;
  };
  void SetRestore(ECEnvelope* envelope, ECTempo* mark, float defaultValue);
  void RestoreStart(ECEnvelope* envelope);
  void ClearRestores();
  // Gives the marks of the map that its recalculation moved their times back.
  void UnmoveMarks(ECEnvelope* envelope);
  void SetRetimes(const std::vector<CCAddTempo::Retime>& retimes);

  std::vector<Restore> m_restores;
  std::vector<CCAddTempo::Retime> m_before;  // during Process: the maps' times (not held)
  std::vector<CCAddTempo::Retime> m_moved;   // the marks the last processing moved (held)
  cmdshared::LinkSet* m_pMirrors;            // the tempo marks' mirrors the last processing took out

  friend class CCAddEnvPoint;
  friend class CCAddTempo;
};

// A tempo mark with the time it had when the record was made. Holds the mark.
class CCTempoInfo {
 public:
  explicit CCTempoInfo(ECTempo* tempo);
  CCTempoInfo(const CCTempoInfo& other);
  CCTempoInfo& operator=(const CCTempoInfo& other);
  ~CCTempoInfo();

  ECTempo* GetTempo() const { return m_pTempo; }
  const MCTime& GetTime() const { return m_Time; }
  int GetFlag() const { return m_nFlag; }
  void SetFlag(int flag) { m_nFlag = flag; }

 protected:
  ECTempo* m_pTempo;
  MCTime m_Time;
  int m_nFlag;
};
