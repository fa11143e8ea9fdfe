// A batch of commands: from Begin to End (they nest) every synchronous
// command applied to the performance from this thread, when it is the thread
// of the command window, runs at once in the caller, through its steps and
// the command handlers as a send would run it, but with no message of its
// own. The batch holds the performance meanwhile. From any other thread, or
// for another performance, nothing changes.
//
// In a batch, the notification that gathers the commands keeps a run of
// plain adds, outside any undo step, as one CCAddRecord of their elements;
// each add is released as soon as it has run.
//
// A caller may gather adds in an open batch to apply them later as one
// command: its gatherer is called before any other command of the batch runs
// and when the batch ends, so that the commands keep their order.
#pragma once

#include <vector>

#include "kernwood/commands/CCAdd.h"

class ECPerformance;

// The elements of a run of plain adds, each held once, in their order, for
// the handlers of the notification: it answers GetAddEvents as the adds
// would. It links nothing and has nothing to undo.
class CCAddRecord : public CCAdd {
 public:
  CCAddRecord() = default;
  ~CCAddRecord() override;

  int Process() override { return 1; }
  void Undo() override {}
  int GetAddEvents(MCEventList& out) override;

  // Appends the add's elements.
  void Take(CCAdd* add);
  // The elements, in their order.
  const std::vector<ECBase*>& GetChildren() const { return m_children; }

 private:
  std::vector<ECBase*> m_children;
};

class MCCommandBatch {
 public:
  static void Begin(ECPerformance* performance);
  static void End(ECPerformance* performance);
  // Whether a batch on the performance is open in this thread.
  static bool IsOpen(ECPerformance* performance);
  // Sets (or with a null apply, clears) the gatherer of the batch open on
  // the performance in this thread; none when no batch is open.
  static void SetGatherer(ECPerformance* performance, void (*apply)(void* user), void* user);
  // Calls the gatherer, if any and not already running, to apply what it
  // holds.
  static void ApplyGathered(ECPerformance* performance);
};
