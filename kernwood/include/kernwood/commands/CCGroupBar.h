// The whole-group barline flag of a staff group: whether the group's
// barlines run through the whole group or break between its staves. The
// flag lives in the conductor staff's group table under the group id; this
// command changes it as one undoable step, keeping the old value.
#pragma once

#include "kernwood/commands/CCBase.h"

class ECConductorStaff;

class CCGroupBar : public CCBase {
  DECLARE_SERIAL(CCGroupBar)
 public:
  CCGroupBar() = default;
  // Group `id`, barlines through the whole group when `entire` is not 0.
  CCGroupBar(int id, int entire) : m_nGroupId(id), m_bEntire(entire ? 1 : 0) {}

  int GetCommandId() override { return 43; }
  int Prepare() override;
  // Nothing for an id the table does not hold.
  int Process() override;
  // Puts back the value found by the last Process.
  void Undo() override;

  int GetGroupId() const { return m_nGroupId; }
  int GetEntire() const { return m_bEntire; }
  // Whether the last Process found the group, and its value before.
  int IsDone() const { return m_bDone; }
  int GetOldEntire() const { return m_bOldEntire; }

 private:
  int m_nGroupId = -1;
  int m_bEntire = 1;
  int m_bDone = 0;
  int m_bOldEntire = 1;
  ECConductorStaff* m_pConductorStaff = nullptr;
};
