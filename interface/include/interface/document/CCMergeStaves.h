// Merging staves: the texts (but track names) and the notes and lyrics of
// several staves are copied into one output staff, each source staff's
// voices kept or remapped to voices of its own. The copies are added by
// further commands applied at once and without undo; the command's own undo
// does nothing (the effect that uses it warns that merging is final).
#pragma once

#include <map>

#include "kernwood/commands/CCEdit.h"
#include "kernwood/spine/MCEventList.h"

class MCCommandList;

class CCMergeStaves : public CCEdit {
  DECLARE_DYNCREATE(CCMergeStaves)
 public:
  enum { kCommandId = 38401 };
  enum : unsigned { kRecompute = 0x1, kPreserveVoices = 0x2 };
  CCMergeStaves() = default;
  ~CCMergeStaves() override = default;
  int GetCommandId() override { return kCommandId; }

  // Staves only, each once.
  void MergeStaff(ECBase* staff);
  void MergeStaves(CTypedPtrList<MCEventList, ECBase*>* list);
  CTypedPtrList<MCEventList, ECBase*>* GetMergedStaves() { return &m_staves; }
  void SetOutputStaff(ECBase* staff) { m_pOutputStaff = staff; }
  ECBase* GetOutputStaff() const { return m_pOutputStaff; }
  void SetPreserveVoices(int preserve) {
    m_flags = (preserve & 1) ? (m_flags | kPreserveVoices) : (m_flags & ~kPreserveVoices);
  }
  int GetPreserveVoices() const { return (m_flags & kPreserveVoices) ? 1 : 0; }

  // Recomputes the voice maps when the staves changed.
  void UpdateMergeInfo();
  // 15 for a staff never merged, 0 for a voice without an entry.
  int GetMergeVoice(ECBase* staff, int voice) const;

  int Prepare() override;
  int Process() override;
  void Undo() override {}
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

 protected:
  void DoMergeStaff(ECBase* staff, MCCommandList& commands);
  // The voice a copy takes: kept when voices are preserved or it has none.
  int MappedVoice(ECBase* staff, int voice) const;

  CTypedPtrList<MCEventList, ECBase*> m_staves;
  std::map<ECBase*, std::map<int, int>> m_voiceMaps;
  unsigned m_flags = kPreserveVoices;
  ECBase* m_pOutputStaff = nullptr;
};
