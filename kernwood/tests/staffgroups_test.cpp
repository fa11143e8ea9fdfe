// Staff groups: grouping by the relation of a range to the existing groups,
// nested groups, staves inserted and removed, dissolving groups, ids when
// they run out, and the archive form of the two tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kernwood/kinds/MCStaffGroup.h"
#include "support.h"

namespace staffgroups_test {

namespace {

// A valid entry as "first-last:kind#id".
std::vector<std::string> Entries(MCGroup::GroupTable& table, bool withIds = false) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < table.GetSize(); ++i) {
    const MCGroup::tag_group& e = table[i];
    if (!e.IsInUse()) continue;
    std::string s =
        std::to_string(e.GetFirst()) + "-" + std::to_string(e.GetLast()) + ":" + std::to_string(e.GetKind());
    if (withIds) s += "#" + std::to_string(e.GetId());
    out.push_back(s);
  }
  return out;
}

typedef std::vector<std::string> Lines;

// Every valid entry of both tables has an id of its own.
bool IdsUnique(MCGroup& g) {
  std::set<int> ids;
  size_t n = 0;
  for (MCGroup::GroupTable* t : {&g.GetPrimaryGroup(), &g.GetSecondaryGroup()})
    for (INT_PTR i = 0; i < t->GetSize(); ++i)
      if ((*t)[i].IsInUse()) {
        ids.insert((*t)[i].GetId());
        ++n;
      }
  return ids.size() == n;
}

void Staves(MCGroup& g, int count) {
  for (int i = 1; i <= count; ++i) g.InsertTrack(i, 2);
}

}  // namespace

TEST(MCGroup, EntryWordLayout) {
  MCGroup::tag_group e;
  EXPECT_EQ(e.value, 1u << 27);
  e.SetFirst(3);
  e.SetLast(9);
  e.SetKind(3);
  e.SetInUse(1);
  e.SetId(200);
  EXPECT_EQ(e.value, 3u | (9u << 8) | (3u << 16) | (1u << 18) | (200u << 19) | (1u << 27));
  e.SetLast(300);  // beyond what the field holds: kept at 255, nothing else touched
  EXPECT_EQ(e.GetLast(), 255);
  EXPECT_EQ(e.GetId(), 200);
}

// The grouping sequence of a score, step by step.
TEST(MCGroup, GroupingByRelation) {
  MCGroup g;
  Staves(g, 2);
  EXPECT_EQ(Entries(g.GetPrimaryGroup(), true), (Lines{"1-1:2#0", "2-2:2#2"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup(), true), (Lines{"1-1:2#1", "2-2:2#3"}));

  int bracket = -1;
  ASSERT_EQ(1, g.GroupTracks(1, 2, 0, bracket));  // free: replaces the placeholders
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-2:0"}));
  int first, last, kind;
  ASSERT_EQ(1, g.GetGroupInfo(bracket, first, last, kind));
  EXPECT_EQ((Lines{std::to_string(first), std::to_string(last), std::to_string(kind)}), (Lines{"1", "2", "0"}));
  EXPECT_EQ(1, g.IsBarEntireGroup(bracket));

  int brace = -1, refused = -1;
  EXPECT_EQ(0, g.GroupTracks(1, 2, 3, refused));  // a second group of another kind on the same staves
  EXPECT_EQ(refused, -1);
  ASSERT_EQ(1, g.GroupTracks(1, 2, 1, brace));  // a brace on the same staves: secondary
  EXPECT_EQ(Entries(g.GetSecondaryGroup()), (Lines{"1-2:1"}));
  EXPECT_NE(brace, bracket);

  g.InsertTrack(3, 2);
  int outer = -1;
  ASSERT_EQ(1, g.GroupTracks(1, 3, 0, outer));  // encloses: the bracket moves in with its id
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-3:0"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup()), (Lines{"1-2:1", "3-3:2", "1-2:0"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup(), true)[0], "1-2:1#" + std::to_string(brace));
  EXPECT_EQ(Entries(g.GetSecondaryGroup(), true)[2], "1-2:0#" + std::to_string(bracket));
  EXPECT_TRUE(IdsUnique(g));

  struct Case {
    int first, last, kind;
  } refusedCases[] = {{3, 2, 0}, {2, 4, 0}, {0, 300, 0}, {-1, 2, 0}};
  for (const Case& c : refusedCases) {
    int id = -5;
    EXPECT_EQ(0, g.GroupTracks(c.first, c.last, (unsigned char)c.kind, id)) << c.first << "-" << c.last;
    EXPECT_EQ(id, -5);
  }
}

TEST(MCGroup, CrossingRangeIsRefused) {
  MCGroup g;
  Staves(g, 3);
  int id;
  ASSERT_EQ(1, g.GroupTracks(1, 2, 0, id));
  const Lines before = Entries(g.GetPrimaryGroup());
  EXPECT_EQ(0, g.GroupTracks(2, 3, 0, id));
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), before);
}

// A staff inserted inside a group joins it; one inserted at a group's first
// staff stands before it. Nested and coinciding groups keep their ranges.
TEST(MCGroup, StavesInsertedAndRemoved) {
  MCGroup g;
  Staves(g, 4);
  int group, brace, inner;
  ASSERT_EQ(1, g.GroupTracks(1, 3, 0, group));
  ASSERT_EQ(1, g.GroupTracks(1, 3, 1, brace));
  ASSERT_EQ(1, g.GroupTracks(4, 4, 0, inner));
  g.InsertTrack(2, 1);
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-4:0", "5-5:0"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup()), (Lines{"1-4:1", "5-5:2"}));
  g.InsertTrack(1, 2);
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-1:2", "2-5:0", "6-6:0"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup()), (Lines{"1-1:2", "2-5:1", "6-6:2"}));
  g.InsertTrack(8, 1);  // beyond every group: a new entry of its kind (2 in the secondary)
  EXPECT_EQ(Entries(g.GetPrimaryGroup()).back(), "8-8:1");
  EXPECT_EQ(Entries(g.GetSecondaryGroup()).back(), "8-8:2");
  EXPECT_TRUE(IdsUnique(g));

  g.RemoveTrack(1);  // a single-staff entry goes
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-4:0", "5-5:0", "7-7:1"}));
  g.RemoveTrack(1);  // the first staff of a group: the group shrinks
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-3:0", "4-4:0", "6-6:1"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup()), (Lines{"1-3:1", "4-4:2", "6-6:2"}));

  // A bracket and a brace on the same staves both grow and shrink.
  MCGroup h;
  Staves(h, 3);
  int a, b, c;
  ASSERT_EQ(1, h.GroupTracks(1, 2, 0, a));
  ASSERT_EQ(1, h.GroupTracks(1, 2, 1, b));
  ASSERT_EQ(1, h.GroupTracks(1, 3, 0, c));
  h.InsertTrack(2, 2);
  EXPECT_EQ(Entries(h.GetSecondaryGroup()), (Lines{"1-3:1", "1-3:0", "4-4:2"}));
  h.RemoveTrack(3);
  EXPECT_EQ(Entries(h.GetSecondaryGroup()), (Lines{"1-2:1", "1-2:0", "3-3:2"}));
  EXPECT_EQ(Entries(h.GetPrimaryGroup()), (Lines{"1-3:0"}));
}

TEST(MCGroup, RemovingGroups) {
  MCGroup g;
  Staves(g, 3);
  int group, brace;
  ASSERT_EQ(1, g.GroupTracks(1, 3, 0, group));
  ASSERT_EQ(1, g.GroupTracks(2, 3, 1, brace));
  const Lines primary = Entries(g.GetPrimaryGroup(), true);
  const Lines secondary = Entries(g.GetSecondaryGroup(), true);
  EXPECT_EQ(0, g.RemoveGroup(250));
  EXPECT_EQ(Entries(g.GetPrimaryGroup(), true), primary);
  EXPECT_EQ(Entries(g.GetSecondaryGroup(), true), secondary);

  EXPECT_EQ(1, g.RemoveGroup(group));  // its braces go with it; the staves stand alone
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-1:2", "2-2:2", "3-3:2"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup()), (Lines{"1-1:2"}));
  EXPECT_TRUE(IdsUnique(g));

  ASSERT_EQ(1, g.GroupTracks(1, 2, 0, group));
  ASSERT_EQ(1, g.GroupTracks(1, 2, 1, brace));
  EXPECT_EQ(1, g.RemoveGroup(brace));  // a secondary group alone
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{"1-2:0", "3-3:2"}));

  g.SetBarEntireGroup(group, 0);
  EXPECT_EQ(0, g.IsBarEntireGroup(group));
  g.SetBarEntireGroup(group, 3);
  EXPECT_EQ(1, g.IsBarEntireGroup(group));
  EXPECT_EQ(0, g.IsBarEntireGroup(250));
  g.SetBarEntireGroup(250, 1);  // nothing to change

  g.RemoveAll();
  EXPECT_EQ(Entries(g.GetPrimaryGroup()), (Lines{}));
  g.InsertTrack(1, 1);  // the freed entries are cleaned away first
  EXPECT_EQ(g.GetPrimaryGroup().GetSize(), 1);
}

// With all 256 ids in use, nothing is given an id twice: a new group is
// refused with the tables as they were, and a new staff stands without an
// entry rather than sharing an id.
TEST(MCGroup, IdsRunningOut) {
  MCGroup g;
  Staves(g, 128);  // 256 placeholders
  int a, b;
  ASSERT_EQ(1, g.GroupTracks(1, 2, 0, a));  // frees two ids, takes one
  ASSERT_EQ(1, g.GroupTracks(3, 4, 0, b));
  g.InsertTrack(129, 2);  // takes the last two
  EXPECT_TRUE(IdsUnique(g));
  const Lines primary = Entries(g.GetPrimaryGroup(), true);
  const Lines secondary = Entries(g.GetSecondaryGroup(), true);

  int id = -7;
  EXPECT_EQ(0, g.GroupTracks(1, 4, 0, id));  // encloses two groups, frees no id
  EXPECT_EQ(id, -7);
  EXPECT_EQ(Entries(g.GetPrimaryGroup(), true), primary);
  EXPECT_EQ(Entries(g.GetSecondaryGroup(), true), secondary);

  g.InsertTrack(131, 2);
  EXPECT_TRUE(IdsUnique(g));
  EXPECT_EQ(Entries(g.GetPrimaryGroup()).size(), primary.size());
}

TEST(MCGroup, TablesRoundTrip) {
  MCGroup g;
  Staves(g, 4);
  int group, brace;
  ASSERT_EQ(1, g.GroupTracks(1, 3, 0, group));
  ASSERT_EQ(1, g.GroupTracks(1, 3, 1, brace));
  g.SetBarEntireGroup(group, 0);
  ASSERT_GT(g.GetPrimaryGroup().GetSize(), (INT_PTR)Entries(g.GetPrimaryGroup()).size());  // free entries too

  const Bytes bytes = StoreBytes([&](CArchive& ar) { g.Serialize(ar); });
  EXPECT_EQ(bytes.size(),
            2 + 4 * (size_t)g.GetPrimaryGroup().GetSize() + 2 + 4 * (size_t)g.GetSecondaryGroup().GetSize());
  MCGroup back;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { back.Serialize(ar); }));
  for (bool secondary : {false, true}) {
    MCGroup::GroupTable& a = secondary ? g.GetSecondaryGroup() : g.GetPrimaryGroup();
    MCGroup::GroupTable& b = secondary ? back.GetSecondaryGroup() : back.GetPrimaryGroup();
    ASSERT_EQ(a.GetSize(), b.GetSize());
    for (INT_PTR i = 0; i < a.GetSize(); ++i) EXPECT_EQ(a[i].value, b[i].value);
  }
  EXPECT_EQ(0, back.IsBarEntireGroup(group));
}

// Documents of version 2 and lower: every entry gets bit 27 and the ids of
// its place, primary entries first.
TEST(MCGroup, OlderTablesGetNewIds) {
  const DWORD inUse = 1u << 18;
  ByteWriter w;
  w.u16(2).u32(1u | (1u << 8) | inUse | (9u << 19)).u32(2u | (2u << 8) | (2u << 16) | inUse);
  w.u16(1).u32(1u | (2u << 8) | (1u << 16) | inUse | (40u << 19));
  MCGroup g;
  {
    ActiveVersion old(2);
    EXPECT_EQ(0u, LoadBytes(w.get(), [&](CArchive& ar) { g.Serialize(ar); }));
  }
  EXPECT_EQ(Entries(g.GetPrimaryGroup(), true), (Lines{"1-1:0#0", "2-2:2#1"}));
  EXPECT_EQ(Entries(g.GetSecondaryGroup(), true), (Lines{"1-2:1#2"}));
  EXPECT_EQ(1, g.IsBarEntireGroup(0));
  EXPECT_EQ(1, g.IsBarEntireGroup(2));

  // A count beyond the data is refused, never read past.
  ByteWriter cut;
  cut.u16(50).u32(inUse);
  MCGroup h;
  EXPECT_EQ(CArchiveException::endOfFile,
            ArchiveFailure([&] { LoadBytes(cut.get(), [&](CArchive& ar) { h.Serialize(ar); }); }));
}

}  // namespace staffgroups_test
