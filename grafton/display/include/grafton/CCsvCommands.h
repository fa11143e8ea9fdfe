// The notation view's own undoable commands over runs of selected notes:
// ties (add 3008, remove 3009, consolidate 3000), beams (join 3001, break
// 3002) and glissandi (3010). Callers order the selection with
// CollectByVoiceAndTrack, loop the command's ParseSelection while it returns
// 1 (skipping empty runs), make one command per run in one command list and
// apply it inside one labelled undo step. Each undo applies a new command of
// the inverse kind.
//
// Ticks are those of the notation display data, 256 to the quarter; two
// notes follow each other when the second starts less than 8 ticks from the
// first's end (sounding values). Tie-chain sums are kept in 32 bits.
#pragma once

#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCEditGraph.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCLists.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class CSequence;
class ECBase;
class ECGlissando;
class ECNote;
class ECTie;

typedef CTypedPtrList<MCEventList, ECBase*> CsvEventList;

// Orders a selection by track, then voice (0 to 7 first, unassigned voices
// after), keeping the selection order within a voice; out is emptied first.
void CollectByVoiceAndTrack(CsvEventList& selection, CsvEventList& out);

// The engine of the document that holds the element's performance: the one
// its staff's engine data plays in; null when the staff has none.
CSequence* CsvEngineOf(ECBase* element);

// One run of notes to tie.
class CCAddTieItem {
 public:
  CCAddTieItem();
  // Head = the first note, partners = the rest, parent = the head's staff.
  explicit CCAddTieItem(CsvEventList& notes);
  // Re-adds one existing tie between the list's first and last note.
  CCAddTieItem(ECTie* tie, CsvEventList& notes, ECBase* parent);
  ~CCAddTieItem();
  CCAddTieItem(const CCAddTieItem&) = delete;
  CCAddTieItem& operator=(const CCAddTieItem&) = delete;

  void SetHead(ECBase* head);
  void SetParent(ECBase* parent);
  void SetPartners(CsvEventList& notes);  // appends
  void SetTies(ECBase* tie);              // appends one
  void SetTies(CsvEventList& ties);       // appends all
  void SetHeadDuration(MCTime* duration) { m_headDuration = *duration; }
  ECBase* GetHead() const { return m_pHead; }
  ECBase* GetParent() const { return m_pParent; }
  CsvEventList& GetPartners() { return m_partners; }
  CsvEventList& GetTies() { return m_ties; }
  MCTime* GetHeadDuration() { return &m_headDuration; }

 private:
  ECBase* m_pParent = nullptr;
  ECBase* m_pHead = nullptr;
  CsvEventList m_partners;
  CsvEventList m_ties;
  MCTime m_headDuration;
};

class CCsvAddTie : public CCBase {
  DECLARE_SERIAL(CCsvAddTie)
 public:
  CCsvAddTie() = default;
  // One item for the run, with a new tie for each pair of neighbours.
  explicit CCsvAddTie(CsvEventList& run);
  ~CCsvAddTie() override;

  // The next run of two or more notes of one pitch and track that follow
  // each other, from pos; 0 ends the caller's loop (a run of one note too).
  static int ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run);

  int GetCommandId() override { return 3008; }
  // Sums each resulting chain into its head's duration.
  int Prepare() override;
  int Process() override;
  int Finish() override;
  // One CCsvRemoveTie per tie made, in one list.
  void Undo() override;

  CCAddTieItem* AddTie(ECTie* tie, CsvEventList& notes, ECBase* parent);
  MCPtrList& GetAddList() { return m_items; }

 private:
  MCPtrList m_items;  // CCAddTieItem*
};

// One tie to cut, with its staff and its earlier (A) and later (B) note.
class CCRemoveTieItem {
 public:
  explicit CCRemoveTieItem(ECTie* tie);
  ~CCRemoveTieItem();
  CCRemoveTieItem(const CCRemoveTieItem&) = delete;
  CCRemoveTieItem& operator=(const CCRemoveTieItem&) = delete;

  void SetTie(ECTie* tie);
  void SetLater(ECBase* note);
  ECBase* GetStaff() const { return m_pStaff; }
  ECTie* GetTie() const { return m_pTie; }
  ECBase* GetEarlier() const { return m_pEarlier; }
  ECBase* GetLater() const { return m_pLater; }

 private:
  ECBase* m_pStaff = nullptr;
  ECTie* m_pTie = nullptr;
  ECBase* m_pEarlier = nullptr;
  ECBase* m_pLater = nullptr;
};

class CCsvRemoveTie : public CCBase {
  DECLARE_SERIAL(CCsvRemoveTie)
 public:
  CCsvRemoveTie() = default;
  explicit CCsvRemoveTie(ECTie* tie);
  ~CCsvRemoveTie() override;

  CCRemoveTieItem* RemoveTie(ECTie* tie);

  int GetCommandId() override { return 3009; }
  int Prepare() override { return 1; }
  // Checks every item first (both notes there, the chain's head with engine
  // data) and fails with the document untouched; then splits each chain:
  // both halves sound their own sums, the later half's head gets engine data
  // from the old head's message.
  int Process() override;
  int Finish() override;
  // One CCsvAddTie re-adding every tie.
  void Undo() override;
  MCPtrList& GetRemoveList() { return m_items; }

 private:
  MCPtrList m_items;  // CCRemoveTieItem*
};

// Replaces a tie chain by one note of the summed written value when that is
// a plain, dotted or double-dotted value (else changes nothing). Beams over
// the chain are dissolved in the same graph edit, so one undo restores them
// with the chain.
class CCsvConsolidateTies : public CCEditGraph {
  DECLARE_SERIAL(CCsvConsolidateTies)
 public:
  CCsvConsolidateTies() = default;
  explicit CCsvConsolidateTies(CsvEventList& chain) : CCEditGraph(chain) {}

  // One element per call: chain = a head with its partners, all in one
  // measure and one tuplet; empty when the element is none such. 0 ends the
  // caller's loop (a note outside a measure too).
  static int ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& chain);

  int GetCommandId() override { return 3000; }
  int Prepare() override;
  int Process() override { return CCBase::Process(); }
  // The actual change: a plain graph edit of both graphs.
  int Finish() override;
  void CalculateNewGraph() override;
};

// Beam commands: graph edits recalculated from the tree at every Prepare,
// so a redo rebuilds afresh.
class CCsvBreakBeam : public CCEditGraph {
  DECLARE_SERIAL(CCsvBreakBeam)
 public:
  CCsvBreakBeam() = default;
  explicit CCsvBreakBeam(CsvEventList& run) : CCEditGraph(run) {}
  static int ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run);
  int GetCommandId() override { return 3002; }
  int Prepare() override;
  int Process() override { return CCEditGraph::Process(); }
  int Finish() override { return CCBase::Finish(); }
  void Undo() override { CCEditGraph::Undo(); }
  void CalculateNewGraph() override;
};

class CCsvJoinBeam : public CCEditGraph {
  DECLARE_SERIAL(CCsvJoinBeam)
 public:
  CCsvJoinBeam() = default;
  explicit CCsvJoinBeam(CsvEventList& run) : CCEditGraph(run) {}
  static int ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run);
  int GetCommandId() override { return 3001; }
  int Prepare() override;
  int Process() override { return CCEditGraph::Process(); }
  int Finish() override { return CCBase::Finish(); }
  void Undo() override { CCEditGraph::Undo(); }
  void CalculateNewGraph() override;
};

// 0 first child of its beam, 1 last, 2 middle (or unbeamed shorter than a
// quarter), 3 unbeamed quarter or longer.
int GetBeamPlace(ECBase* element);
// Bits: 8 other measure, 64 same beam, 16 other voice, 32 other track, 128
// same written start, 2 second starts where the first ends, 1 a note or
// chord starts between them, 4 none does.
int CompareForBeam(ECBase* first, ECBase* second);

// One glissando to add between two notes of a staff.
class CCAddGlissandoItem {
 public:
  CCAddGlissandoItem() = default;
  explicit CCAddGlissandoItem(CsvEventList& notes);
  CCAddGlissandoItem(ECBase* head, ECBase* tail);
  CCAddGlissandoItem(ECGlissando* glissando, ECBase* head, ECBase* tail, ECBase* parent);
  ~CCAddGlissandoItem();
  CCAddGlissandoItem(const CCAddGlissandoItem&) = delete;
  CCAddGlissandoItem& operator=(const CCAddGlissandoItem&) = delete;

  void SetHead(ECBase* e);
  void SetTail(ECBase* e);
  void SetParent(ECBase* e);
  void SetGlissando(ECGlissando* e);
  ECBase* GetHead() const { return m_pHead; }
  ECBase* GetTail() const { return m_pTail; }
  ECBase* GetParent() const { return m_pParent; }
  ECGlissando* GetGlissando() const { return m_pGlissando; }

 private:
  ECBase* m_pParent = nullptr;
  ECBase* m_pHead = nullptr;
  ECBase* m_pTail = nullptr;
  ECGlissando* m_pGlissando = nullptr;
};

class CCsvAddGlissando : public CCBase {
  DECLARE_SERIAL(CCsvAddGlissando)
 public:
  CCsvAddGlissando() = default;
  // One item from the run's first and last note with a new glissando.
  explicit CCsvAddGlissando(CsvEventList& run);
  ~CCsvAddGlissando() override;

  // The next pair of successive notes on one track, from pos.
  static int ParseSelection(CsvEventList& list, POSITION& pos, CsvEventList& run);

  CCAddGlissandoItem* AddGlissando(ECGlissando* glissando, CsvEventList& notes, ECBase* parent);
  int GetCommandId() override { return 3010; }
  int Prepare() override { return CCBase::Prepare(); }
  int Process() override;
  int Finish() override { return CCBase::Finish(); }
  // One CCRemove of every glissando added.
  void Undo() override;
  MCPtrList& GetAddList() { return m_items; }

 private:
  MCPtrList m_items;  // CCAddGlissandoItem*
};
