/*
 * Sets the target's command rate to 0 when the state is a stop.
 */
#include "sequencer/SCSequence.h"

#include "kernwood/spine/ECPerformance.h"

std::atomic<int> SCMaster::s_iMessageCount{0};

void SCPerform::DoState() {
  SCBase::DoState();
  if (GetCode() == kStop && m_pTarget) m_pTarget->SetCommandRate(0);
}
