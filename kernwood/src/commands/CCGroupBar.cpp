// The undoable change of a staff group's whole-group barline flag.
#include "kernwood/commands/CCGroupBar.h"

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/MCStaffGroup.h"

IMPLEMENT_SERIAL(CCGroupBar, CCBase, 1)

int CCGroupBar::Prepare() {
  // The base has to succeed first; a conductor of another class leaves the staff null, and Process
  // then changes nothing.
  if (!CCBase::Prepare()) return 0;
  auto* conductor = dynamic_cast<ECConductor*>(m_pConductor);
  m_pConductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  return 1;
}

int CCGroupBar::Process() {
  CCBase::Process();
  // Cleared first, so that after an early return below Undo finds nothing to reverse.
  m_bDone = 0;
  if (!m_pConductorStaff || m_nGroupId < 0) return 1;
  int first = 0, last = 0, kind = 0;
  MCGroup& group = m_pConductorStaff->GetGroup();
  if (!group.GetGroupInfo(m_nGroupId, first, last, kind)) return 1;
  // Read before it is overwritten, as Undo builds its inverse from the old flag.
  m_bOldEntire = group.IsBarEntireGroup(m_nGroupId);
  group.SetBarEntireGroup(m_nGroupId, m_bEntire);
  m_bDone = 1;
  return 1;
}

void CCGroupBar::Undo() {
  if (!m_bDone) return;
  // The inverse is a second command of this class; the reference holds it until Apply has
  // returned.
  auto* inverse = new CCGroupBar(m_nGroupId, m_bOldEntire);
  inverse->SetSynchronous(IsSynchronous());
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
