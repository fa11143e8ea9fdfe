#include "kernwood/spine/ECPerformance.h"

#include "platform/archive.h"

IMPLEMENT_SERIAL(ECPerformance, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

std::atomic<ECPerformance*> ECPerformance::s_pActivePerformance{nullptr};

ECPerformance::ECPerformance() : m_nVersion(0), m_pConductor(nullptr) {
  m_time = 0.0f;
  m_commandMgr.SetOwner(this);
  m_stateMgr.SetOwner(this);
}

ECPerformance::~ECPerformance() {
  ECPerformance* self = this;
  s_pActivePerformance.compare_exchange_strong(self, nullptr);
}

void ECPerformance::Serialize(CArchive& ar) {
  CSingleLock lock(&m_lock, TRUE);
  ECWithTimeChild::Serialize(ar);
  if (ar.IsLoading()) GetConductor();
}

ECBase* ECPerformance::Copy(CObject* source) { return ECWithTimeChild::Copy(source); }

int ECPerformance::GetEventId() const { return 44; }

ECConductor* ECPerformance::GetConductor() {
  // The cache holds no reference: it is trusted only while the conductor is
  // still a child of this performance, so a removed one is never handed out.
  if (m_pConductor && !m_children.Find(m_pConductor)) m_pConductor = nullptr;
  if (!m_pConductor) m_pConductor = dynamic_cast<ECConductor*>(GetDescendant(15, -1));
  return m_pConductor;
}

ECPerformance* ECPerformance::SetActivePerformance(ECPerformance* performance) {
  ECPerformance* previous = s_pActivePerformance.exchange(performance);
  return previous;
}

int ECPerformance::GetActiveVersion() {
  ECPerformance* active = s_pActivePerformance;
  return active ? active->m_nVersion : 0x7FFFFFFF;
}
