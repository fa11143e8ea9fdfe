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

 private:
  std::vector<ECBase*> m_children;
};

class MCCommandBatch {
 public:
  static void Begin(ECPerformance* performance);
  static void End(ECPerformance* performance);
  // Whether a batch on the performance is open in this thread.
  static bool IsOpen(ECPerformance* performance);
};
