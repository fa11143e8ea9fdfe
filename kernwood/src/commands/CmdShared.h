// Helpers shared by the value, graph, envelope, meter, measure, clef and key
// commands.
#pragma once

#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"

class CCAdd;
class CCBase;
class ECPerformance;
class ECConductor;
class ECEnvelope;

namespace cmdshared {

// The envelope kinds (controller curves, tempo and meter maps and the rest).
extern const int kEnvelopeIds[10];

// The nearest of the element and its ancestors with one of the ids, walking
// toward the parents without clipping or bypassing; null when none.
ECBase* FindNearestUp(ECBase* event, const int* ids, int count);
// Sorts the children of every element of the list by time, one level deep.
void SortChildrenOf(MCEventList& parents);
// After points were moved: the envelope's cursor, and the clock times of a
// tempo map or the bar positions of a meter map.
void RefreshEnvelope(ECBase* envelope);
// Shifts the times of the performance's elements in [start, TimeMax) by
// delta, passing through (not moving) the kinds given.
void ShiftTimes(ECBase* performance, const MCTime& delta, const MCTime& start, const int* keep = nullptr,
                int keepCount = 0);
// Sorts the children of the conductor staff, the staves and the wave tracks.
void SortTracks(ECBase* conductor);
// Applies a nested command at once (synchronous) and outside the undo
// history, then lets it go; the result of Apply.
int ApplyNested(CCBase* command, ECPerformance* performance);

// One cut link between an element and a parent, with the element's index
// among the parent's children and the parent's index among its parents.
struct PlacedLink {
  ECBase* child;   // held
  ECBase* parent;  // held
  int childIndex;
  int parentIndex;
};

// Links cut and later made again in their places. Holds what it lists.
class LinkSet {
 public:
  LinkSet() = default;
  ~LinkSet() { Clear(); }
  LinkSet(const LinkSet&) = delete;
  LinkSet& operator=(const LinkSet&) = delete;

  // Unlinks the element from every parent, recording each link.
  void Detach(ECBase* child);
  // Unlinks every mirror of a clef, key, meter or tempo mark.
  void DetachMirrors(ECBase* sign);
  // Makes every recorded link again in its place (last cut first); the
  // records stay.
  void Restore();
  // Appends an item per recorded link, placed, to an add command.
  void AppendTo(CCAdd* add) const;
  void Clear();
  bool IsEmpty() const { return m_links.empty(); }

 private:
  std::vector<PlacedLink> m_links;
};

// The mirror list of a clef, key, meter or tempo mark; null for other kinds.
CTypedPtrList<MCEventList, ECBase*>* MirrorsOf(ECBase* sign);
// The sign's mirrors that are out of the tree leave its list: a removal that
// is never undone keeps nothing that would put them back.
void DropLooseMirrors(ECBase* sign);

}  // namespace cmdshared
