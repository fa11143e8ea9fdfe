// The walk that feeds the rulers from the score: notes, rests, chords,
// clefs, keys, lyrics, mirrors and tuplets go into their staff measure's
// ruler; a meter into the rulers of every staff measure of its column;
// barlines of types 1 and 3, repeat bars, tempo marks and rehearsal texts
// into the column's measure ruler (repeat bars at a column's start also into
// its staff rulers); title-page texts into the first page of the selected
// layout. Staff measures whose ruler reported a change are listed for the
// caller to mediate again.
#pragma once

#include "grafton/ACsvBase.h"

class ECConductorMeasure;
class MCRuler;

class ACUpdateRuler : public ACsvBase {
 public:
  ACUpdateRuler() : m_bRemove(0), m_bUpdate(1) {}
  // Both go unchanged to every MCRuler::UpdateRuler: remove takes the
  // element out, update lets the ruler recompute.
  void SetRemove(int on) { m_bRemove = on & 1; }
  void SetUpdate(int on) { m_bUpdate = on & 1; }
  // A measure may be listed more than once.
  CTypedPtrList<MCEventList, ECBase*>& GetReRulerMeasures() { return m_reRuler; }
  int DoAction(ECBase* event) override;

 protected:
  void UpdateBarline(ECBase* event);
  void UpdateEvent(ECBase* event);
  void UpdateFlowControl(ECBase* event);
  void UpdateMeasure(ECBase* event);
  void UpdateMeter(ECBase* event);
  void UpdateTempo(ECBase* event);
  void UpdateText(ECBase* event);

  ECConductor* ConductorOf(ECBase* event);
  // The measure ruler of the column at a time; null at a missing link.
  MCRuler* ColumnRuler(ECConductor* conductor, MCTime& time);
  // The element into the rulers of the column's staff measures, tracks 1
  // upwards to the first without a measure.
  void FeedStaffRulers(ECBase* column, ECBase* event);

  int m_bRemove;
  int m_bUpdate;
  CTypedPtrList<MCEventList, ECBase*> m_reRuler;
};
