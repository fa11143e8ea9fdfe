// MCFlowControl: links the repeat, jump and loop marks of the conductor staff
// to one another, resets their pass counters before a performance and finds
// the intro a performance starts at. It keeps nothing between calls.
#pragma once

#include <vector>

#include "kernwood/spine/MCTime.h"

class CSequence;
class DCsqFlowControl;
class ECConductor;
class ECConductorStaff;
class ECFlowControl;

class MCFlowControl {
 public:
  virtual ~MCFlowControl() = default;

  // Every mark's pass counter back to 0, and the engine's flow state to 0.
  void Reset(CSequence* sequence);
  // Clears and sets again the targets of every mark of the conductor staff.
  void Coordinate(CSequence* sequence);
  // The time of the first enabled intro begin, or null.
  MCTime* PerformIntro(CSequence* sequence);
  // The conductor's staff when it exists, never made here: making one is a
  // command, which device threads and holders of the engine's locks must not apply.
  static ECConductorStaff* ExistingConductorStaff(ECConductor* conductor);

 protected:
  typedef std::vector<ECFlowControl*> Marks;
  // The conductor staff's marks in time order (none without a conductor staff).
  static Marks _Collect(CSequence* sequence);
  // The nearest mark of the type strictly before (after) the mark at index;
  // its engine data, made when missing; null when there is none.
  static DCsqFlowControl* _GetPrevFlow(int type, const Marks& marks, size_t index);
  static DCsqFlowControl* _GetNextFlow(int type, const Marks& marks, size_t index);
};
