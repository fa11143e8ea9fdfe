// The pointer table of the layout walks: every key added is found with its
// first value through growth and neighbouring addresses, a key added again
// keeps its entry, and a cleared table is empty but takes keys again.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "grafton/PointerTable.h"

TEST(PointerTableTest, KeepsEveryKeyThroughGrowthAndClear) {
  // Neighbouring addresses (as elements of one block lie) collide in the
  // low bits; a few thousand make the table grow several times.
  std::vector<int> cells(5000);
  PointerTable<int, int> table;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < (int)cells.size(); ++i) {
      auto [entry, added] = table.Insert(&cells[i], i);
      ASSERT_TRUE(added);
      EXPECT_EQ(entry->key, &cells[i]);
    }
    EXPECT_EQ(table.Size(), cells.size());
    for (int i = 0; i < (int)cells.size(); ++i) {
      auto [entry, added] = table.Insert(&cells[i], -1);
      EXPECT_FALSE(added);
      EXPECT_EQ(entry->value, i);
      ASSERT_NE(table.Find(&cells[i]), nullptr);
      EXPECT_EQ(table.Find(&cells[i])->value, i);
    }
    int outside = 0;
    EXPECT_EQ(table.Find(&outside), nullptr);
    EXPECT_EQ(table.Find(nullptr), nullptr);
    std::set<int*> visited;
    table.ForEach([&](int* key, int value) {
      EXPECT_EQ(key, &cells[value]);
      visited.insert(key);
    });
    EXPECT_EQ(visited.size(), cells.size());
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(&cells[0]), nullptr);
  }
  PointerTable<int, int> empty;
  EXPECT_EQ(empty.Find(&cells[0]), nullptr);
  empty.Clear();
  EXPECT_EQ(empty.Size(), 0u);
}
