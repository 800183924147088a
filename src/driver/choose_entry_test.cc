/*
 * Checks that entry_from_answer turns items counted from 1 into entries counted from 0, and gives
 * -1 for statuses 1, 3 and 0xFFFF or items outside the table.
 */
#include "driver/choose_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(ChooseEntry, StatusAndItemGiveTheEntry) {
  struct Case {
    uint16_t status;
    int16_t item;
    int16_t entry;
  } cases[] = {
      {0, 1, 0},  {2, 3, 2},   {1, 3, -1},  {3, 1, -1}, {0xFFFF, 1, -1},
      {0, 0, -1},  // item 0 names no entry
      {0, 4, -1},  // beyond the three entries
      {2, -2, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(entry_from_answer(c.status, c.item, 3), c.entry) << c.status << "," << c.item;
}

}  // namespace
