/*
 * Keeps groups of staves in two tables of entries, each entry a range of staves with a kind and an
 * id. The primary table holds the outer groups, along with single-staff entries of kind 2, and the
 * secondary table holds what is nested in them. A new group is compared with the primary table
 * first, which decides whether it goes there, goes to the secondary table or is refused. Both
 * tables draw on one set of ids. Entries are freed by clearing their in-use flag and stay in place
 * until CleanTable drops them and sorts the rest, so an index does not outlive a cleaning, while
 * an id does.
 */
#include "kernwood/kinds/MCStaffGroup.h"

#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

namespace {

// Both ends are inclusive: 2-5 and 5-7 overlap.
bool Overlaps(const MCGroup::tag_group& e, int first, int last) { return e.GetLast() >= first && e.GetFirst() <= last; }

// An equal range counts as within, so removing a primary group also takes a secondary group on the
// very same staves.
bool Within(const MCGroup::tag_group& e, int first, int last) { return e.GetFirst() >= first && e.GetLast() <= last; }

MCGroup::tag_group MakeEntry(int first, int last, int kind, int id) {
  MCGroup::tag_group entry;
  entry.SetFirst(first);
  entry.SetLast(last);
  entry.SetKind(kind);
  entry.SetId(id);
  entry.SetInUse(1);
  return entry;
}

}  // namespace

MCGroup::MCGroup() = default;

MCGroup::~MCGroup() {
  m_primary.RemoveAll();
  m_secondary.RemoveAll();
}

// ---------------------------------------------------------------------------
// Table helpers

INT_PTR MCGroup::FreeEntry(GroupTable& table) {
  // Reusing a freed entry can break the order by first staff, which CleanTable restores later.
  for (INT_PTR i = 0; i < table.GetSize(); ++i)
    if (!table[i].IsInUse()) return i;
  return table.Add(tag_group());
}

INT_PTR MCGroup::FindId(GroupTable& table, int id) {
  // A freed entry keeps its old id, so the in-use flag has to be tested as well.
  for (INT_PTR i = 0; i < table.GetSize(); ++i)
    if (table[i].IsInUse() && table[i].GetId() == id) return i;
  return -1;
}

void MCGroup::UpdateFrom(GroupTable& table, INT_PTR index, int delta) {
  for (INT_PTR i = index + 1; i < table.GetSize(); ++i) {
    tag_group& e = table.ElementAt(i);
    if (!e.IsInUse()) continue;
    e.SetFirst(e.GetFirst() + delta);
    e.SetLast(e.GetLast() + delta);
  }
}

void MCGroup::CleanTable(GroupTable& table) {
  // Runs from the end, so that RemoveAt does not shift entries still to be looked at.
  for (INT_PTR i = table.GetSize() - 1; i >= 0; --i)
    if (!table[i].IsInUse()) table.RemoveAt(i);
  // Neighbours are exchanged, so entries with the same first staff keep their order.
  for (INT_PTR n = table.GetSize(); n > 1; --n) {
    bool swapped = false;
    for (INT_PTR i = 0; i + 1 < n; ++i) {
      if (table[i].GetFirst() > table[i + 1].GetFirst()) {
        const tag_group t = table[i];
        table[i] = table[i + 1];
        table[i + 1] = t;
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

int MCGroup::GetNextAvailableID() {
  // An id must be unique over both tables, since lookups by id search one after the other. With 0,
  // 1 and 3 in use the result is 2; with all 256 in use it is -1.
  bool used[256] = {};
  for (GroupTable* table : {&m_primary, &m_secondary})
    for (INT_PTR i = 0; i < table->GetSize(); ++i)
      if ((*table)[i].IsInUse()) used[(*table)[i].GetId()] = true;
  for (int id = 0; id < 256; ++id)
    if (!used[id]) return id;
  return -1;
}

// ---------------------------------------------------------------------------
// Grouping

int MCGroup::Relation(GroupTable& table, int first, int last) {
  // Entries of kind 2 do not make a range count as grouped; a range that meets nothing else is
  // free.
  bool grouped = false;
  for (INT_PTR i = 0; i < table.GetSize() && !grouped; ++i) {
    const tag_group& e = table[i];
    grouped = e.IsInUse() && e.GetKind() != 2 && Overlaps(e, first, last);
  }
  if (!grouped) return kFree;
  int result = kEncloses;
  for (INT_PTR i = 0; i < table.GetSize(); ++i) {
    const tag_group& e = table[i];
    if (!e.IsInUse()) continue;
    const int f = e.GetFirst(), l = e.GetLast();
    // An entry strictly inside the range does not settle the answer, because a later one may still
    // cross it. Against an entry 2-5, the range 1-6 encloses, 3-4 is inside, 2-5 is the same and
    // 4-7 crosses.
    if ((first < f && l <= last) || (f >= first && l < last)) {
      result = kEncloses;
      continue;
    }
    if ((f < first && last <= l) || (f <= first && last < l)) return kInside;
    if (f == first && l == last) return kSame;
    if ((f < first && first <= l) || (f <= first && first < l) || (f < last && last <= l) || (f <= last && last < l))
      return kCrossing;
  }
  return result;
}

int MCGroup::GroupTracks(int first, int last, unsigned char kind, int& id) {
  if (last < first || first < 0 || last > kMaxStaff) return 0;
  // With a primary group on 2-5, a group on 3-4 goes to the secondary table, and one on 1-6
  // becomes primary unless its kind is 1. A crossing range such as 4-7 is refused, as is 2-5 again
  // with a kind other than 1. The caller's id is written on success alone.
  const int r = Relation(m_primary, first, last);
  if (r == kFree || (r == kEncloses && kind != 1)) return GroupPrimary(first, last, kind, id);
  if (r == kInside || (r == kSame && kind == 1)) return GroupSecondary(first, last, kind, id);
  return 0;
}

int MCGroup::GroupPrimary(int first, int last, unsigned char kind, int& id) {
  // Kept to put back when no id is left for the new group.
  GroupTable primary, secondary;
  primary.Copy(m_primary);
  secondary.Copy(m_secondary);
  // Real groups inside the new range move to the secondary table under their old ids, so those ids
  // remain valid. Entries of kind 2 are simply freed.
  for (INT_PTR i = 0; i < m_primary.GetSize(); ++i) {
    tag_group& e = m_primary.ElementAt(i);
    if (!e.IsInUse() || !Within(e, first, last)) continue;
    if (e.GetKind() != 2) PromoteToSecondary(e.GetFirst(), e.GetLast(), (unsigned char)e.GetKind(), e.GetId());
    m_primary.ElementAt(i).SetInUse(0);
  }
  // Asked for after the entries inside are freed, so that the ids of single staves can be used
  // again.
  const int newId = GetNextAvailableID();
  if (newId < 0) {
    m_primary.Copy(primary);
    m_secondary.Copy(secondary);
    return 0;
  }
  const INT_PTR at = FreeEntry(m_primary);
  m_primary[at] = MakeEntry(first, last, kind, newId);
  id = newId;
  return 1;
}

void MCGroup::PromoteToSecondary(int first, int last, unsigned char kind, int id) {
  const INT_PTR at = FreeEntry(m_secondary);
  m_secondary[at] = MakeEntry(first, last, kind, id);
}

int MCGroup::GroupSecondary(int first, int last, unsigned char kind, int& id) {
  const int s = Relation(m_secondary, first, last);
  // Secondary groups do not nest in each other: a range inside, equal to or crossing an existing
  // one is refused, and one that encloses others replaces them. With 3-4 in the table, a new 2-5
  // removes it.
  if (s != kFree && s != kEncloses) return 0;
  GroupTable secondary;
  secondary.Copy(m_secondary);
  for (INT_PTR i = 0; i < m_secondary.GetSize(); ++i) {
    tag_group& e = m_secondary.ElementAt(i);
    if (e.IsInUse() && Within(e, first, last)) e.SetInUse(0);
  }
  const int newId = GetNextAvailableID();
  if (newId < 0) {
    m_secondary.Copy(secondary);
    return 0;
  }
  const INT_PTR at = FreeEntry(m_secondary);
  m_secondary[at] = MakeEntry(first, last, kind, newId);
  id = newId;
  return 1;
}

// ---------------------------------------------------------------------------
// Removing groups

int MCGroup::RemoveGroup(int id) {
  const INT_PTR p = FindId(m_primary, id);
  if (p >= 0) {
    // The range is copied because the loop below cleans the primary table, after which p may point
    // at another entry.
    const int first = m_primary[p].GetFirst(), last = m_primary[p].GetLast();
    // Removing a secondary group cleans both tables, so look again each time.
    for (;;) {
      int nested = -1;
      for (INT_PTR i = 0; i < m_secondary.GetSize() && nested < 0; ++i) {
        const tag_group& e = m_secondary[i];
        if (e.IsInUse() && e.GetKind() != 2 && Within(e, first, last)) nested = e.GetId();
      }
      if (nested < 0) break;
      RemoveSecondaryGroup(nested);
    }
    RemovePrimaryGroup(id);
    return 1;
  }
  if (FindId(m_secondary, id) >= 0) {
    RemoveSecondaryGroup(id);
    return 1;
  }
  return 0;
}

int MCGroup::RemovePrimaryGroup(int id) {
  const INT_PTR p = FindId(m_primary, id);
  if (p < 0) return 0;
  const int first = m_primary[p].GetFirst(), last = m_primary[p].GetLast();
  // The staves of the group get entries of their own: removing 2-4 leaves three entries of kind 2,
  // for staves 2, 3 and 4. The freed id is available to them at once.
  m_primary.ElementAt(p).SetInUse(0);
  for (int staff = first; staff <= last; ++staff) {
    // Drops the freed entry on the first pass and sorts in the staff added on the pass before; the
    // last one added stays at the end until the next cleaning.
    CleanTable(m_primary);
    const int newId = GetNextAvailableID();
    if (newId < 0) continue;  // no id left: the staff stands without an entry
    m_primary.Add(MakeEntry(staff, staff, 2, newId));
  }
  return 1;
}

int MCGroup::RemoveSecondaryGroup(int id) {
  const INT_PTR s = FindId(m_secondary, id);
  if (s < 0) return 0;
  // No single-staff entries are added here, unlike for a primary group.
  m_secondary.ElementAt(s).SetInUse(0);
  CleanTable(m_primary);
  CleanTable(m_secondary);
  return 1;
}

// When no entry has the id, the result is 0 and first, last and kind are left as they were.
int MCGroup::GetGroupInfo(int id, int& first, int& last, int& kind) {
  for (GroupTable* table : {&m_primary, &m_secondary}) {
    const INT_PTR i = FindId(*table, id);
    if (i < 0) continue;
    first = (*table)[i].GetFirst();
    last = (*table)[i].GetLast();
    kind = (*table)[i].GetKind();
    return 1;
  }
  return 0;
}

void MCGroup::SetBarEntireGroup(int id, int flag) {
  for (GroupTable* table : {&m_primary, &m_secondary}) {
    const INT_PTR i = FindId(*table, id);
    if (i < 0) continue;
    // The lowest bit of flag decides: 3 sets the mark, 2 clears it.
    table->ElementAt(i).SetBarEntireGroup(flag & 1);
    return;
  }
}

int MCGroup::IsBarEntireGroup(int id) {
  for (GroupTable* table : {&m_primary, &m_secondary}) {
    const INT_PTR i = FindId(*table, id);
    if (i >= 0) return (*table)[i].IsBarEntireGroup();
  }
  return 0;
}

void MCGroup::RemoveAll() {
  for (GroupTable* table : {&m_primary, &m_secondary})
    for (INT_PTR i = 0; i < table->GetSize(); ++i) table->ElementAt(i).SetInUse(0);
}

// ---------------------------------------------------------------------------
// Staves inserted and removed
//
// Every entry moves by its own place against the staff, so nested or
// coinciding groups (the secondary table may hold a group and a brace on the
// same staves) keep their ranges.

bool MCGroup::InsertInTable(GroupTable& table, int staff, unsigned char kind) {
  // With a group on 2-5, a staff inserted at 4 joins it, giving 2-6. One inserted at 2 goes in
  // front and moves the group to 3-6, and one at 6 leaves it alone; in both cases the staff needs
  // an entry of its own.
  bool joined = false;
  INT_PTR insertAt = -1;
  for (INT_PTR i = 0; i < table.GetSize(); ++i) {
    tag_group& e = table.ElementAt(i);
    if (!e.IsInUse()) continue;
    if (e.GetFirst() >= staff) {
      // The first entry that moves marks the place for the new one, which keeps a sorted table
      // sorted.
      if (insertAt < 0) insertAt = i;
      e.SetFirst(e.GetFirst() + 1);
      e.SetLast(e.GetLast() + 1);
    } else if (e.GetLast() >= staff) {
      e.SetLast(e.GetLast() + 1);
      joined = true;
    }
  }
  if (joined || staff > kMaxStaff) return joined;
  const int id = GetNextAvailableID();
  if (id < 0) return joined;  // no id left: the staff stands without an entry
  const tag_group entry = MakeEntry(staff, staff, kind, id);
  if (insertAt < 0)
    table.Add(entry);
  else
    table.InsertAt(insertAt, entry);
  return joined;
}

void MCGroup::InsertTrack(int staff, unsigned char kind) {
  // InsertInTable relies on sorted tables to place its entry.
  CleanTable(m_primary);
  CleanTable(m_secondary);
  if (staff < 0) return;
  // The primary table goes first because its answer picks the kind for the secondary one: the
  // given kind if the staff fell inside a primary entry, otherwise 2.
  const bool joinedPrimary = InsertInTable(m_primary, staff, kind);
  InsertInTable(m_secondary, staff, joinedPrimary && kind != 2 ? kind : (unsigned char)2);
}

void MCGroup::RemoveFromTable(GroupTable& table, int staff) {
  for (INT_PTR i = 0; i < table.GetSize(); ++i) {
    tag_group& e = table.ElementAt(i);
    if (!e.IsInUse()) continue;
    // Taking staff 2 or staff 4 out of 2-5 gives 2-4 in either case, and taking out staff 1 gives
    // 1-4. An entry on that staff alone is freed.
    const int f = e.GetFirst(), l = e.GetLast();
    if (f > staff) {
      e.SetFirst(f - 1);
      e.SetLast(l - 1);
    } else if (f == staff && l == staff) {
      e.SetInUse(0);
    } else if (l >= staff) {
      e.SetLast(l - 1);
    }
  }
}

void MCGroup::RemoveTrack(int staff) {
  CleanTable(m_primary);
  CleanTable(m_secondary);
  if (staff < 0 || staff > kMaxStaff) return;
  RemoveFromTable(m_primary, staff);
  RemoveFromTable(m_secondary, staff);
}

// ---------------------------------------------------------------------------
// Archive

void MCGroup::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Freed entries are written too, with their flag off, and the count includes them. Loading
    // must read the tables in this same order.
    for (GroupTable* table : {&m_primary, &m_secondary}) {
      ar.WriteCount((DWORD_PTR)table->GetSize());
      for (INT_PTR i = 0; i < table->GetSize(); ++i) ar << (DWORD)(*table)[i].value;
    }
    return;
  }
  for (GroupTable* table : {&m_primary, &m_secondary}) {
    const DWORD_PTR count = ar.ReadCount();
    // Comes before SetSize, which sizes the table by a count taken from the archive; 4 is the size
    // in bytes of one stored word.
    ar.CheckCount(count, 4);
    table->RemoveAll();
    table->SetSize((INT_PTR)count);
    for (DWORD_PTR i = 0; i < count; ++i) {
      DWORD word;
      ar >> word;
      table->ElementAt((INT_PTR)i).value = word;
    }
  }
  // Entries from these versions all get the bar mark and new ids, counted on from one table to the
  // next: three primary and two secondary entries become 0 to 2 and 3 to 4. The remainder keeps
  // ids below 256, the size of the table in GetNextAvailableID.
  if (ECPerformance::GetActiveVersion() <= 2) {
    const INT_PTR primaryCount = m_primary.GetSize();
    for (INT_PTR i = 0; i < primaryCount; ++i) {
      m_primary.ElementAt(i).SetBarEntireGroup(1);
      m_primary.ElementAt(i).SetId((int)(i % 256));
    }
    for (INT_PTR i = 0; i < m_secondary.GetSize(); ++i) {
      m_secondary.ElementAt(i).SetBarEntireGroup(1);
      m_secondary.ElementAt(i).SetId((int)((primaryCount + i) % 256));
    }
  }
}
