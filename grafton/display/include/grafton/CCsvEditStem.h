// CCsvEditStem (3012): stem direction or length set by hand, one item per
// stem group (a lone note, a chord or a whole beam). The group's members
// take the wanted stem under their override flags, so that the automatic
// stem rules leave them alone afterwards. Undo applies a new edit with each
// item's stem as it was before its first processing.
#pragma once

#include "grafton/FCFields.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/collections.h"

class ECBase;

class CCsvEditStemItem : public CCEditItem {
 public:
  CCsvEditStemItem();
  explicit CCsvEditStemItem(ECBase* element);
  CCsvEditStemItem(ECBase* element, FCStem& stem);
  CCsvEditStemItem(ECBase* element, int direction, unsigned char length);
  ~CCsvEditStemItem() override;

  // Direction (0 up, 1 down) with its override; the side goes with it.
  void SetStemDirection(int direction);
  void SetStemLength(unsigned char length);
  void ChangeDirection(int on) { SetChange(1, on); }
  void ChangeLength(int on) { SetChange(2, on); }
  FCStem& GetNewStem() { return m_newStem; }
  FCStem& GetOldStem() { return m_oldStem; }
  int IsCaptured() const { return m_bCaptured; }
  CTypedPtrList<MCEventList, ECBase*>& GetEvents() { return m_events; }
  CTypedPtrList<MCEventList, ECBase*>& GetBeamChildren() { return m_beamChildren; }
  int GetStemDirection() const { return m_newStem.GetDirection(); }
  unsigned char GetStemLength() const { return m_newStem.GetLength(); }
  int IsChangeDirection() const { return m_byChange & 1; }
  int IsChangeLength() const { return (m_byChange >> 1) & 1; }
  void AddBeamChild(ECBase* element) { m_beamChildren.AddTail(element); }
  ECBase* GetGroup() const { return m_pGroup; }
  // The ticks the beam's end stems were lengthened by (0 when untouched).
  int GetEndDelta() const { return m_nEndDelta; }

  // Rebuilds the members from the tree as it stands.
  void UpdateStemList();
  void Process(int recorded) override;

 protected:
  void SetChange(int bit, int on) { m_byChange = (unsigned char)(on ? (m_byChange | bit) : (m_byChange & ~bit)); }
  void DoStem();
  void DoNote();
  void DoChord();
  void DoBeam();
  // which 1: the changed aspects; else bit 2 direction, bit 1 length. On the
  // chord and all its notes when the element is in one.
  void SetOverride(ECBase* element, int value, int which);

  CTypedPtrList<MCEventList, ECBase*> m_events;
  CTypedPtrList<MCEventList, ECBase*> m_beamChildren;
  ECBase* m_pGroup = nullptr;
  FCStem m_newStem;
  FCStem m_oldStem;
  int m_bCaptured = 0;
  int m_nEndDelta = 0;
  unsigned char m_byChange = 0;
};

class CCsvEditStem : public CCEdit {
  DECLARE_SERIAL(CCsvEditStem)
 public:
  CCsvEditStem() = default;
  int GetCommandId() override { return 3012; }
  int Prepare() override;
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }
  // The item covering the element (same element, beam or chord; a further
  // beam member is recorded as a beam child), else a new one.
  virtual CCsvEditStemItem* EditStem(ECBase* element);
  virtual CCsvEditStemItem* EditStem(ECBase* element, FCStem& stem, int direction, int length);

 private:
  CCsvEditStemItem* Find(ECBase* element);
};
