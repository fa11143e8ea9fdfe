/*
 * Follows chains of tied notes. A tie's child list has the earlier note at its head and the later
 * one at its tail, while a note finds its ties among its parents. GetNext combines both lookups
 * into one step, and the head, tail and range queries repeat it.
 */
#include "grafton/CTie.h"

#include <unordered_set>

#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"

namespace {

enum : int { kNoteId = 37, kGraceNoteId = 27, kTieId = 60 };

bool IsNote(ECBase* e) { return e && (e->GetEventId() == kNoteId || e->GetEventId() == kGraceNoteId); }

}  // namespace

CTie::CTie() = default;
CTie::~CTie() = default;

ECNote* CTie::FindNoteChild(ECTie* tie, int earlier) {
  CTypedPtrList<MCEventList, ECBase*>* children = tie ? tie->GetChildren() : nullptr;
  if (!children || children->IsEmpty()) return nullptr;
  ECBase* child = earlier ? children->GetHead() : children->GetTail();
  return IsNote(child) ? static_cast<ECNote*>(child) : nullptr;
}

// A note in mid-chain has two ties: end nonzero finds the one it closes, zero the one it opens.
ECTie* CTie::FindTieParent(ECNote* note, int end) {
  if (!note) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>& parents = note->GetParents();
  for (POSITION pos = parents.GetHeadPosition(); pos;) {
    ECBase* parent = parents.GetNext(pos);
    if (parent->GetEventId() != kTieId) continue;
    ECTie* tie = static_cast<ECTie*>(parent);
    if (FindNoteChild(tie, end ? 0 : 1) == note) return tie;
  }
  return nullptr;
}

ECNote* CTie::GetNext(ECNote* note, int backward) {
  ECNote* next = FindNoteChild(FindTieParent(note, backward ? 1 : 0), backward ? 1 : 0);
  // A tie with a single child leads back to the same note, which counts as the chain's end.
  return next == note ? nullptr : next;
}

ECNote* CTie::Walk(ECNote* note, int backward) {
  // Remembering the notes met stops the walk if the ties form a circle.
  std::unordered_set<ECNote*> met{note};
  ECNote* last = note;
  for (ECNote* next = GetNext(note, backward); next && met.insert(next).second; next = GetNext(next, backward))
    last = next;
  return last;
}

ECNote* CTie::GetHeadOfTie(ECNote* note) { return note ? Walk(note, 1) : nullptr; }

ECNote* CTie::GetTailOfTie(ECNote* note) { return note ? Walk(note, 0) : nullptr; }

// The head is left out: A-B-C gives B and C. The list is a member refilled by the next call.
CTypedPtrList<MCEventList, ECBase*>* CTie::GetTiePartners(ECNote* note, int withTies) {
  m_partners.RemoveAll();
  ECNote* head = GetHeadOfTie(note);
  if (!head) return &m_partners;
  std::unordered_set<ECBase*> met{head};
  for (ECNote* at = head;;) {
    ECTie* tie = FindTieParent(at, 0);
    ECNote* next = FindNoteChild(tie, 0);
    if (!next || !met.insert(next).second) break;
    if (withTies) m_partners.AddTail(tie);
    m_partners.AddTail(next);
    at = next;
  }
  return &m_partners;
}

// A null note leaves both arguments untouched.
void CTie::GetTieRange(ECNote* note, MCTime& start, MCTime& end) {
  ECNote* head = GetHeadOfTie(note);
  ECNote* tail = GetTailOfTie(note);
  if (!head || !tail) return;
  start = *head->GetTime();
  end = *tail->GetTime();
  if (tail->GetDuration()) end += *tail->GetDuration();
}
