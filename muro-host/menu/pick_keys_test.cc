/*
 * Checks key decoding and selection without a terminal. Decoding is tested first on single
 * sequences and on Esc cut short, then whole key strings run through `press`, which joins
 * `decode_key` and `apply_key` in the loop a caller needs: decode, apply, advance by the bytes
 * used.
 */
#include "muro-host/menu/pick_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the keys in `bytes` (all arrived at once) through a list of `count`.
PickState press(int count, const std::string& bytes, int start = 1) {
  PickState state;
  state.count = count;
  state.current = start;
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 0;
  // Stops at the key that ends the list, so bytes after Enter or Esc are not read.
  while (at < bytes.size() && !state.done) {
    std::size_t used = 0;
    int digit = 0;
    // `final` is true because nothing follows the string, so an Esc at its end leaves instead of
    // waiting.
    PickKey key = decode_key(p + at, bytes.size() - at, true, &used, &digit);
    apply_key(&state, key, digit);
    at += used;
  }
  return state;
}

TEST(PickKeys, EscapeSequencesDecodeWhole) {
  struct Case {
    const char* bytes;
    PickKey key;
    std::size_t used;
  } cases[] = {
      {"\x1b[A", KEY_UP, 3},   {"\x1bOB", KEY_DOWN, 3}, {"\x1b[1~", KEY_HOME, 4},
      {"\x1b[F", KEY_END, 3},  {"\x1b[5~", KEY_OTHER, 4}, {"\x1b[1;5A", KEY_OTHER, 6},
      {"\r", KEY_ENTER, 1},    {"\n", KEY_ENTER, 1},    {"q", KEY_LEAVE, 1},
      {"\x1bq", KEY_LEAVE, 1}, {"x", KEY_OTHER, 1},
  };
  // `final` is false here, which shows that a complete sequence is recognised without waiting for
  // more bytes.
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    std::size_t used = 0;
    int digit = 0;
    EXPECT_EQ(decode_key(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), false,
                         &used, &digit),
              c.key)
        << bytes.substr(1);
    // The message drops the first byte, so that a failure does not print a raw Esc.
    EXPECT_EQ(used, c.used) << bytes.substr(1);
  }
}

TEST(PickKeys, ALoneEscWaitsThenLeaves) {
  const unsigned char esc[] = {0x1B, '['};
  std::size_t used = 0;
  int digit = 0;
  EXPECT_EQ(decode_key(esc, 1, false, &used, &digit), KEY_INCOMPLETE);
  // "Esc [" is still the start of several keys, so it waits just as Esc alone does.
  EXPECT_EQ(decode_key(esc, 2, false, &used, &digit), KEY_INCOMPLETE);
  EXPECT_EQ(decode_key(esc, 1, true, &used, &digit), KEY_LEAVE);
  EXPECT_EQ(decode_key(esc, 2, true, &used, &digit), KEY_LEAVE);
  // Both bytes are consumed; a leftover '[' would otherwise be decoded as another key.
  EXPECT_EQ(used, 2u);
}

// In the case with a move between digits, 1 selects item 1, Down moves to 2 and clears the typed
// number, and 2 selects item 2. Were the number kept, the last digit would make 12.
TEST(PickKeys, MovingChoosingAndLeaving) {
  struct Case {
    int count;
    const char* keys;
    bool chosen;
    int item;
  } cases[] = {
      {3, "\r", true, 1},
      {3, "\x1b[B\x1b[B\r", true, 3},
      {3, "\x1b[B\x1b[B\x1b[B\x1b[B\r", true, 3},  // stops at the last item
      {3, "\x1b[A\r", true, 1},                    // and at the first
      {3, "jjk\r", true, 2},
      {3, "\x1b[F\r", true, 3},
      {3, "2\r", true, 2},
      {3, "9\r", true, 1},   // no item 9: the selection stays
      {12, "12\r", true, 12},
      {12, "13\r", true, 3},  // no item 13: the last digit alone
      {12, "1\x1b[B" "2\r", true, 2},  // a move ends the typed number
      {3, "\x1b[B\x1b", false, 0},
      {3, "\x1b[Bq", false, 0},
      {0, "\r", false, 0},  // an empty list offers nothing to choose
  };
  for (const Case& c : cases) {
    PickState state = press(c.count, c.keys);
    EXPECT_TRUE(state.done) << c.keys;
    EXPECT_EQ(state.chosen, c.chosen) << c.keys;
    // When the list is left, `current` may be wherever the keys moved it, so the 0 in those cases
    // is not compared.
    if (c.chosen) {
      EXPECT_EQ(state.current, c.item) << c.keys;
    }
  }
}

}  // namespace
