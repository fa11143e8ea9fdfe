// The value edits: commands of the edit family that each change one kind of
// value with undo. CCEditData edits the per-view data objects of elements,
// CCEditFilter MIDI filter objects, CCEditDuration the durations of elements
// and CCEditTime their times (moving an element into another measure when
// its new time lies there). Each command keeps one item per target; an item
// saves the prior value when the command is counted in an undo group, and
// the command's undo applies a command of its own class that writes the saved
// values back. EditEvent answers null on all four.
#pragma once

#include <memory>
#include <vector>

#include "kernwood/commands/CCEdit.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"

class DCBase;
class ECBase;
class LCBase;
class MCEventList;

// ---------------------------------------------------------------------------
// Per-view data

class CCEditDataItem : public CCEditItem {
 public:
  // The new copy is made with the data's class and copies the data; the
  // data's owner is held.
  CCEditDataItem(DCBase* data, int viewCode);
  ~CCEditDataItem() override;

  // With saveOld, first keeps a copy of the current data (once); then the
  // data takes the new copy's values.
  void Process(int saveOld) override;

  DCBase* GetData() const { return m_pData; }
  int GetViewCode() const { return m_nViewCode; }
  DCBase* GetNewData() const { return m_pNewData; }
  DCBase* GetOldData() const { return m_pOldData; }

 protected:
  DCBase* m_pData;
  int m_nViewCode;
  DCBase* m_pNewData;
  DCBase* m_pOldData;
};

class CCEditData : public CCEdit {
  DECLARE_DYNCREATE(CCEditData)
 public:
  CCEditData() = default;
  ~CCEditData() override;

  int GetCommandId() override { return 23; }
  // Without a saved copy for every item nothing is applied.
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  // The data's item, made when the command has none; the caller changes its
  // new copy.
  virtual CCEditDataItem* EditData(DCBase* data, int viewCode);
};

// ---------------------------------------------------------------------------
// MIDI filters

class CCEditFilterItem : public CCEditItem {
 public:
  // The filter is not held; the new copy is made with its class.
  explicit CCEditFilterItem(LCBase* filter);
  ~CCEditFilterItem() override;

  void Process(int saveOld) override;

  LCBase* GetFilter() const { return m_pFilter; }
  LCBase* GetNewFilter() const { return m_pNewFilter; }
  LCBase* GetOldFilter() const { return m_pOldFilter; }

 protected:
  LCBase* m_pFilter;
  LCBase* m_pNewFilter;
  LCBase* m_pOldFilter;
};

class CCEditFilter : public CCEdit {
  DECLARE_DYNCREATE(CCEditFilter)
 public:
  CCEditFilter() = default;
  ~CCEditFilter() override;

  int GetCommandId() override { return 25; }
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  virtual CCEditFilterItem* EditFilter(LCBase* filter);
};

// ---------------------------------------------------------------------------
// Durations

class CCEditDurItem : public CCEditItem {
 public:
  // A copy of the element carrying the new duration. A dynamic, pedal, tempo
  // mark or transposition in an anchor group keeps the group's points: its
  // duration is the distance from the first to the last.
  CCEditDurItem(ECBase* event, MCTime* duration);
  ~CCEditDurItem() override;

  // With saveOld, first keeps the current duration (once); then writes the
  // new one (moving the group's last point to first + duration).
  void Process(int saveOld) override;

  // The copy's duration, MCTime::TimeZero() without a copy.
  MCTime GetNewDuration() const;
  MCTime GetOldDuration() const;
  MCEventList* GetAnchorList() const { return m_pAnchorList; }
  // Used when the command is asked for the same element again.
  void SetNewDuration(MCTime* duration);

 protected:
  MCEventList* m_pAnchorList;
};

class CCEditDuration : public CCEdit {
  DECLARE_DYNCREATE(CCEditDuration)
 public:
  CCEditDuration() = default;
  CCEditDuration(ECBase* event, MCTime* duration);
  ~CCEditDuration() override;

  int GetCommandId() override { return 24; }
  // Writes each new duration, then puts the points of every envelope that
  // holds an edited element back in time order.
  int Process() override;
  // Writes the saved durations back; without a saved duration for every item
  // nothing is applied.
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  // The element's item (a new one, or the existing one given the new
  // duration).
  virtual CCEditDurItem* EditDuration(ECBase* event, MCTime* duration);
};

// ---------------------------------------------------------------------------
// Times

class CCEditTimeItem : public CCEditItem {
 public:
  // A link the move cut: the parent, the element's index among its children
  // and the parent's index among the element's parents; a parent that left
  // the tree with the element (an emptied chord or tuplet) comes with the
  // links it had itself.
  struct Link {
    ECBase* parent;
    int childIndex;
    int parentIndex;
    std::vector<Link> above;
  };

  // Finds where the element goes: the measure of its staff at the new time
  // when that is another measure, or its own measure when it leaves a chord
  // or tuplet there. Grace notes and elements outside measures only change
  // their time.
  CCEditTimeItem(ECBase* event, MCTime* time);
  ~CCEditTimeItem() override;

  void Process(int saveOld) override;

  MCTime GetNewTime() const { return m_newTime; }
  MCTime GetOldTime() const { return m_oldTime; }
  ECBase* GetNewParent() const { return m_pNewParent; }
  ECBase* GetTuplet() const { return m_pTuplet; }
  // Used when the command is asked for the same element again.
  void SetNewTime(MCTime* time);

  // The links the last move into a new parent cut.
  const std::vector<Link>& GetCutLinks() const { return m_cut; }

 protected:
  void FindNewParent();
  void ReleaseNewParent();
  // Moves the element into its new parent; the tuplet copy that elements
  // leaving one tuplet for one parent share is given by the command.
  void MoveToNewParent(ECBase* sharedTuplet);
  // Puts the element back into the places the links record.
  void RestoreLinks();
  void SetRestoreLinks(const std::vector<Link>& links);
  static void ReleaseLinks(std::vector<Link>& links);
  static void CopyLinks(const std::vector<Link>& from, std::vector<Link>& to);

  MCTime m_newTime;
  MCTime m_oldTime;
  ECBase* m_pNewParent;
  ECBase* m_pTuplet;
  std::vector<Link> m_cut;      // what the last move cut
  std::vector<Link> m_restore;  // set on an undo: where the element goes back
  ECBase* m_pSharedTuplet;      // during Process only

  friend class CCEditTime;
};

class CCEditTime : public CCEdit {
  DECLARE_DYNCREATE(CCEditTime)
 public:
  CCEditTime() = default;
  CCEditTime(ECBase* event, MCTime* time);
  ~CCEditTime() override;

  int GetCommandId() override { return 29; }
  // Moves every element; members of one tuplet that move into one measure
  // share one copy of the tuplet. Parents whose children changed times are
  // sorted again.
  int Process() override;
  // Moves every element back to its saved time and into the places it left;
  // without a saved time for every item nothing is applied.
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  // The element's item (a new one, or the existing one given the new time).
  virtual CCEditTimeItem* EditTime(ECBase* event, MCTime* time);

 private:
  // A parent sorted again and its children's order before the sort.
  struct ChildOrder {
    ECBase* parent;
    std::unique_ptr<MCEventList> children;
  };
  static void ReleaseOrders(std::vector<ChildOrder>& orders);
  std::vector<ChildOrder> m_sorted;   // recorded by the last Process
  std::vector<ChildOrder> m_restore;  // given by Undo: the orders to go back to
};
