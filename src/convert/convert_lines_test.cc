/*
 * Checks, without an editor, which lines the pass covers for a given editor state and which texts
 * count as numeric. Each test runs a table of cases through one function and labels a failure with
 * its case.
 */
#include "convert/convert_lines.h"

#include <gtest/gtest.h>

#include "host/host_calls.h"

namespace {

EditorState state(uint8_t follows, uint8_t active, int16_t cursor, int16_t count, int16_t start,
                  int16_t end) {
  return EditorState{follows, active, cursor, count, 0, start, end};
}

// Start, end and cursor count from 0 but lines from 1, so 4 and 9 give 5 to 10. When `follows` is
// 1 the cursor replaces the end: cursor 4 with start 9 also gives 5 to 10, and end 20 is ignored.
TEST(PassRange, BlockTextOrCursor) {
  struct Case {
    const char* name;
    EditorState state;
    // An empty range is 1 to 0, which a loop running while line <= last never enters.
    int first, last;
  } cases[] = {
      {"no block: the whole text", state(0, 0, 3, 12, 4, 9), 1, 12},
      {"block_active 2 is no block", state(0, 2, 3, 12, 4, 9), 1, 12},
      {"a block, both ends included", state(0, 1, 0, 30, 4, 9), 5, 10},
      {"a block marked upwards", state(0, 1, 0, 30, 9, 4), 5, 10},
      {"a block that follows the cursor", state(1, 1, 4, 30, 9, 20), 5, 10},
      {"follows only when exactly 1", state(2, 1, 4, 30, 9, 20), 10, 21},
      {"a block of one line", state(0, 1, 0, 30, 6, 6), 7, 7},
      {"an empty text visits nothing", state(0, 0, 0, 0, 0, 0), 1, 0},
      {"a negative count visits nothing", state(0, 0, 0, -5, 0, 0), 1, 0},
      {"the last line number does not wrap", state(0, 0, 0, 32767, 0, 0), 1, 32767},
      {"a block ending on line 32767", state(0, 1, 0, 32767, 32760, 32766), 32761, 32767},
  };
  for (const Case& c : cases) {
    LineRange range = pass_range(c.state);
    EXPECT_EQ(range.first, c.first) << c.name;
    EXPECT_EQ(range.last, c.last) << c.name;
  }
}

// The first byte after the spaces decides alone, so "- item" passes and ".5" does not.
TEST(NumericLine, DigitOrMinusAfterSpacesOnly) {
  struct Case {
    // The full-width space literal is split because a hex escape would take the following 5 as
    // another digit.
    const char* text;
    bool numeric;
  } cases[] = {
      {"12", true},         {"   7 kg", true},   {"-", true},       {"- item", true},
      {"0x1A", true},       {"1. Intro", true},  {".5", false},     {"+3", false},
      {"\t12", false},      {"   ", false},      {"abc", false},
      {"\x82\x4f", false},  // a full-width digit
      {"\x81\x40" "5", false},  // a full-width space
  };
  for (const Case& c : cases) EXPECT_EQ(is_numeric_line(c.text), c.numeric) << c.text;
}

}  // namespace
