// A batch of commands: from Begin to End (they nest) every synchronous
// command applied to the performance from this thread, when it is the thread
// of the command window, runs at once in the caller, through its steps and
// the command handlers as a send would run it, but with no message of its
// own. The batch holds the performance meanwhile. From any other thread, or
// for another performance, nothing changes.
#pragma once

class ECPerformance;

class MCCommandBatch {
 public:
  static void Begin(ECPerformance* performance);
  static void End(ECPerformance* performance);
  // Whether a batch on the performance is open in this thread.
  static bool IsOpen(ECPerformance* performance);
};
