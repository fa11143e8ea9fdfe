// Clef and key changes. CCAddClef and CCAddKey put a clef or key signature
// into a measure of a staff; CCRemoveClef and CCRemoveKey take one out. A
// sign governs its staff, for its hand, up to the next sign of its kind and
// hand. Adding also takes out the sign of the kind and hand that stood at
// exactly that time (it is replaced) and the next one when it has become
// redundant (it equals the new sign); removing takes out the next one when it
// equals the sign that now governs. The records (index 0 the changed sign,
// 1 the one in force around it, 2 the next one) are read by the command
// handlers. Undo puts back exactly what the command took out, the mirrors of
// the signs included.
#pragma once

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/spine/MCTime.h"

class ECClef;
class ECKey;
class ECMeasure;

namespace cmdshared {
class LinkSet;
}

// One clef a command touched: the clef and its measure (both held; the
// clef's own measure when none is given), its time and hand when the record
// was made, and whether the command takes it out.
class CCClefInfo {
 public:
  CCClefInfo(ECClef* clef, ECMeasure* measure);
  ~CCClefInfo();
  CCClefInfo(const CCClefInfo&) = delete;
  CCClefInfo& operator=(const CCClefInfo&) = delete;

  ECClef* GetClef() const { return m_pClef; }
  ECMeasure* GetMeasure() const { return m_pMeasure; }
  const MCTime& GetTime() const { return m_Time; }
  unsigned char GetHand() const { return m_Hand; }
  int IsRemoved() const { return m_bRemoved; }
  void SetRemove(int removed) { m_bRemoved = removed; }

  ECClef* m_pClef;
  ECMeasure* m_pMeasure;
  MCTime m_Time;
  unsigned char m_Hand;
  int m_bRemoved;
};

class CCKeyInfo {
 public:
  CCKeyInfo(ECKey* key, ECMeasure* measure);
  ~CCKeyInfo();
  CCKeyInfo(const CCKeyInfo&) = delete;
  CCKeyInfo& operator=(const CCKeyInfo&) = delete;

  ECKey* GetKey() const { return m_pKey; }
  ECMeasure* GetMeasure() const { return m_pMeasure; }
  const MCTime& GetTime() const { return m_Time; }
  unsigned char GetHand() const { return m_Hand; }
  int IsRemoved() const { return m_bRemoved; }
  void SetRemove(int removed) { m_bRemoved = removed; }

  ECKey* m_pKey;
  ECMeasure* m_pMeasure;
  MCTime m_Time;
  unsigned char m_Hand;
  int m_bRemoved;
};

class CCAddClef : public CCAdd {
  DECLARE_DYNCREATE(CCAddClef)
 public:
  CCAddClef();
  CCAddClef(ECClef* clef, ECMeasure* measure);
  ~CCAddClef() override;

  int GetCommandId() override { return 1; }
  // Fails without a clef given in a measure of a staff.
  int Prepare() override;
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  void Undo() override;
  // Only the first call counts: the clef (time and hand set) and the measure
  // it goes into.
  CCAddItem* Add(ECBase* clef, ECBase* measure, const FCMidi& midiData) override;

  CCClefInfo* GetClefInfo(int index) const;
  ECClef* GetClef(int index) const;
  MCTime GetClefTime(int index) const;
  unsigned char GetClefHand(int index) const;

 protected:
  CCClefInfo* m_pInfo[3];
  int m_nPlace[3];                 // where a removed sign stood in its measure
  cmdshared::LinkSet* m_pMirrors;  // the mirrors of the signs taken out

 private:
  void InitCCAddClef();
};

class CCRemoveClef : public CCRemove {
  DECLARE_DYNCREATE(CCRemoveClef)
 public:
  CCRemoveClef();
  explicit CCRemoveClef(ECClef* clef);
  ~CCRemoveClef() override;

  int GetCommandId() override { return 37; }
  int Prepare() override;
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  void Undo() override;
  void Remove(MCEventList* events) override { CCRemove::Remove(events); }
  // For a clef only the first call counts; other elements as CCRemove.
  CCRemoveItem* Remove(ECBase* event) override;

  CCClefInfo* GetClefInfo(int index) const;
  ECClef* GetClef(int index) const;
  MCTime GetClefTime(int index) const;
  unsigned char GetClefHand(int index) const;

 protected:
  CCClefInfo* m_pInfo[3];
  int m_nPlace[3];
  cmdshared::LinkSet* m_pMirrors;

 private:
  void InitCCRemoveClef();
};

class CCAddKey : public CCAdd {
  DECLARE_DYNCREATE(CCAddKey)
 public:
  CCAddKey();
  CCAddKey(ECKey* key, ECMeasure* measure);
  ~CCAddKey() override;

  int GetCommandId() override { return 4; }
  int Prepare() override;
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  void Undo() override;
  CCAddItem* Add(ECBase* key, ECBase* measure, const FCMidi& midiData) override;

  CCKeyInfo* GetKeyInfo(int index) const;
  ECKey* GetKey(int index) const;
  MCTime GetKeyTime(int index) const;
  unsigned char GetKeyHand(int index) const;

 protected:
  CCKeyInfo* m_pInfo[3];
  int m_nPlace[3];
  cmdshared::LinkSet* m_pMirrors;

 private:
  void InitCCAddKey();
};

class CCRemoveKey : public CCRemove {
  DECLARE_DYNCREATE(CCRemoveKey)
 public:
  CCRemoveKey();
  explicit CCRemoveKey(ECKey* key);
  ~CCRemoveKey() override;

  int GetCommandId() override { return 39; }
  int Prepare() override;
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  void Undo() override;
  void Remove(MCEventList* events) override { CCRemove::Remove(events); }
  CCRemoveItem* Remove(ECBase* event) override;

  CCKeyInfo* GetKeyInfo(int index) const;
  ECKey* GetKey(int index) const;
  MCTime GetKeyTime(int index) const;
  unsigned char GetKeyHand(int index) const;

 protected:
  CCKeyInfo* m_pInfo[3];
  int m_nPlace[3];
  cmdshared::LinkSet* m_pMirrors;

 private:
  void InitCCRemoveKey();
};
