/*
 * Keeps one active performance in a static pointer, which the destructor clears when it names the
 * dying object; with none active, GetActiveVersion returns 0x7FFFFFFF.
 */
#include "kernwood/ECPerformance.h"

IMPLEMENT_SERIAL(ECPerformance, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

ECPerformance* ECPerformance::s_pActivePerformance = nullptr;

ECPerformance::ECPerformance() : m_nVersion(0) { m_time = 0.0f; }

ECPerformance::~ECPerformance() {
  if (s_pActivePerformance == this) s_pActivePerformance = nullptr;
}

int ECPerformance::GetEventId() const { return 44; }

// Returns the previous pointer so that a caller can put it back.
ECPerformance* ECPerformance::SetActivePerformance(ECPerformance* performance) {
  ECPerformance* previous = s_pActivePerformance;
  s_pActivePerformance = performance;
  return previous;
}

int ECPerformance::GetActiveVersion() {
  return s_pActivePerformance ? s_pActivePerformance->m_nVersion : 0x7FFFFFFF;
}
