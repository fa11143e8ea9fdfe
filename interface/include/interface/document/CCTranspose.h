// Transposition of a selection as one undoable command: the MIDI pitches of
// the elements' engine data move by a number of half steps and, when asked,
// the key signatures of transposed staves follow the interval. Undo puts the
// pitches and keys back as they were, clamped ones included.
#pragma once

#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/spine/MCEventList.h"

// Moves the pitch of notes, poly pressure and portamento control (84) by
// the amount, clamped to 0..127, and remembers each original pitch.
class ACTranspose : public ACBase {
 public:
  ACTranspose() : m_nAmount(12) {}
  explicit ACTranspose(int amount) : m_nAmount(amount) {}
  ~ACTranspose() override;
  int GetTransposeAmount() const { return m_nAmount; }
  void SetTransposeAmount(int amount) { m_nAmount = amount; }
  // 1 for the handled kinds (the walk goes no deeper), else 0.
  int DoAction(ECBase* element) override;

  // An element and the pitch it had; the list holds a reference on each.
  struct Change {
    ECBase* element;
    int pitch;
  };
  // Hands the changes to the caller, who then owns their references.
  std::vector<Change> TakeChanges();
  // The pitch byte an element's engine data holds, -1 for none; and sets it.
  static int GetPitch(ECBase* element);
  static void SetPitch(ECBase* element, int pitch);

 protected:
  int m_nAmount;
  std::vector<Change> m_changes;
};

class CCTranspose : public CCEdit {
  DECLARE_DYNCREATE(CCTranspose)
 public:
  enum { kCommandId = 38400 };
  CCTranspose();
  ~CCTranspose() override;
  int GetCommandId() override { return kCommandId; }

  int GetTransposeType() const { return m_nType; }
  void SetTransposeType(int type) { m_nType = type; }
  int GetTransposeAmount() const { return m_nAmount; }
  void SetTransposeAmount(int amount) { m_nAmount = amount; }
  int GetTransposeQuality() const { return m_nQuality; }
  int GetTransposeQuantity() const { return m_nQuantity; }
  void SetTransposeInterval(int quality, int quantity) {
    m_nQuality = quality;
    m_nQuantity = quantity;
  }
  int GetChangeKey() const { return m_bChangeKey; }
  void SetChangeKey(int change) { m_bChangeKey = change; }

  void TransposeEvent(ECBase* element);
  void TransposeEvents(CTypedPtrList<MCEventList, ECBase*>* list);
  CTypedPtrList<MCEventList, ECBase*>* GetTransposeEvents() { return &m_events; }

  int Prepare() override;
  int Process() override;
  // Applies the opposite transposition through the pipeline; it puts the
  // pitches and keys the command changed back to what they were.
  void Undo() override;
  CCEditItem* EditEvent(ECBase*) override { return nullptr; }

  // The shift in fifths of the interval (negated for a downward amount).
  int GetFifths() const;
  // New sharps and flats of a key moved by fifths.
  static void TransposeKey(int& sharps, int& flats, int fifths);

 protected:
  void ChangeKey();
  // Edits the keys to the numbers given, as one synchronous batch without undo.
  void EditKeys(const std::vector<std::pair<ECBase*, std::pair<int, int>>>& keys);
  void ReleaseRecords();

  int m_nType = 0;
  int m_nAmount = 12;
  int m_nQuality = 0;
  int m_nQuantity = 0;
  int m_bChangeKey = 0;
  CTypedPtrList<MCEventList, ECBase*> m_events;
  // What Process changed, for Undo: pitches, and keys with their old numbers.
  std::vector<ACTranspose::Change> m_pitches;
  std::vector<std::pair<ECBase*, std::pair<int, int>>> m_keys;
  // Set on an undo's inverse: Process restores the records above.
  int m_bRestore = 0;
};
