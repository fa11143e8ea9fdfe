// The performance's lock as the passes take it. A pass running on a second
// thread for a caller that holds the lock over the whole of its work (the
// staves of a system notated on two threads) takes nothing: waiting there
// would wait for the caller, which waits for the pass.
#pragma once

#include "kernwood/spine/ECPerformance.h"

namespace autonote {

// Set on a thread whose caller holds the performance's lock for it.
extern thread_local bool t_lockHeldByCaller;

class PassLock {
 public:
  explicit PassLock(ECPerformance* performance) : m_pPerformance(t_lockHeldByCaller ? nullptr : performance) {
    if (m_pPerformance) m_pPerformance->Lock();
  }
  ~PassLock() {
    if (m_pPerformance) m_pPerformance->Unlock();
  }
  PassLock(const PassLock&) = delete;
  PassLock& operator=(const PassLock&) = delete;

 private:
  ECPerformance* m_pPerformance;
};

}  // namespace autonote
