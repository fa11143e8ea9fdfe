// MCLoadScope: keeps account of one load from an archive, so that a load that
// fails, or whose result is refused, costs nothing: everything the archive
// made is let go. Elements lose every link and go with their last holder;
// objects that no element took over (CArchive::ClaimObject) are deleted.
//
// Made on the loading thread before the load begins and kept until the load
// is over; while it lives, it notes which elements are made and destroyed on
// that thread, so that it never touches one that is gone already.
#pragma once

#include <unordered_map>

class CArchive;
class ECBase;
class ECPerformance;
class MCEventList;

class MCLoadScope {
 public:
  explicit MCLoadScope(CArchive& ar);
  ~MCLoadScope();
  MCLoadScope(const MCLoadScope&) = delete;
  MCLoadScope& operator=(const MCLoadScope&) = delete;

  // Lets go of everything the archive made. root, when given, is the element
  // the load filled (a document's performance): it stays, without children.
  // list, when given, is a list the load filled (a transfer's elements): it
  // is emptied.
  void ReleaseAll(ECBase* root = nullptr, MCEventList* list = nullptr);
  // After a load that went through: every element the archive made must be
  // in the tree read (below root, or below an element of list), and every
  // other object it made must have an owner. One that is not was named only
  // by a reference (a damaged document or transfer) and would be lost: the
  // archive exception (badIndex) is thrown, and the caller lets go of the load
  // as of a failed one.
  void CheckNothingLoose(ECBase* root, MCEventList* list);

  // Called by every element on its thread as it is made and destroyed.
  static void NoteMade(ECBase* e);
  static void NoteGone(ECBase* e);

 private:
  CArchive& m_ar;
  MCLoadScope* m_pOuter;
  // Every element made during the scope, and whether it is still alive.
  std::unordered_map<const void*, bool> m_made;
  bool IsLive(const void* e) const;
};

// Reads a whole document into the performance from the archive, as a
// document does: the performance enters the archive's map (so that elements
// may refer back to it), reads its tree, then every element resolves its
// references (the second pass). When the read fails, or leaves an element
// that nothing holds (CheckNothingLoose), what it made is let go and the
// performance is left without children before the exception goes on.
void LoadPerformance(CArchive& ar, ECPerformance* performance);

// Takes a whole tree apart without the rules of the kinds, for a tree that
// need not follow them (what a transfer or a damaged document held): every
// element below root, and root, loses every link, and goes with its last
// other holder.
void DismantleTree(ECBase* root);
