// The group tool: inserts the palette's ready-made group of notes into the
// measure under the mouse. The press sounds the group's first chord (each
// note 250 ms, when "PlayNotes" is on); the release adds every note at the
// tool's time plus its offset in the group, as one undo step.
#pragma once

#include "grafton/CInsertCursor.h"

class ECStaff;

class CGroupCursor : public CInsertCursor {
 public:
  enum : unsigned char { kPlay = 0x01 };
  enum { kAuditionMs = 250 };
  // With the prototype's parents given, the target is a measure.
  CGroupCursor(CGrafton* view, CArray<int, int>* parents);
  ~CGroupCursor() override;

  // Groups (id 28) while there is a target.
  int CanAccept(int type) override;
  // On a two-hand staff each note keeps its own voice.
  int Apply(ECBase* element, MCCommandList* list) override;
  int OnMouseDown(UINT flags, CPoint* point) override;
  int OnMouseDrag(UINT flags, CPoint* point) override;
  int OnMouseUp(UINT flags, CPoint* point) override;
  void UpdateTime(CDC* dc, CPoint* point) override;
  void UpdatePoint(CDC* dc, CPoint* point) override;
  // A note-on of the element's message on the voice map's channel, with the
  // element's velocity or "DefaultVelocity" (kept to 1..127); 0 without a
  // staff, its engine data or the voice's map.
  int FillMidi(ECBase* element, FCMidi* midi) override;
  // The notes of a fresh prototype, cut from it, in order.
  void CollectGroupNotes(MCEventPtrList& notes, int flag);

  int GetDevice() const { return m_nDevice; }
  int GetChannel() const { return m_nChannel; }
  ECStaff* GetStaff() const { return m_pStaff; }

 protected:
  void Audition();
  unsigned char m_groupFlags;
  int m_nDevice;
  int m_nChannel;
  ECStaff* m_pStaff;  // not counted
};
