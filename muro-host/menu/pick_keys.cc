/*
 * Turns terminal bytes into keys, and keys into changes of the list's selection. The caller
 * decodes one key, applies it, then moves on by `*used` bytes; after KEY_INCOMPLETE it must keep
 * the bytes and call again with more, or with `final` set.
 */
#include "muro-host/menu/pick_keys.h"

#include <cstring>

namespace {

constexpr unsigned char ESC = 0x1B;

struct Sequence {
  const char* bytes;
  PickKey key;
};

// What terminals send for the keys the pick-list knows (normal and
// application cursor mode).
const Sequence SEQUENCES[] = {
    {"\x1b[A", KEY_UP},    {"\x1bOA", KEY_UP},    {"\x1b[B", KEY_DOWN}, {"\x1bOB", KEY_DOWN},
    {"\x1b[H", KEY_HOME},  {"\x1bOH", KEY_HOME},  {"\x1b[1~", KEY_HOME}, {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},   {"\x1bOF", KEY_END},   {"\x1b[4~", KEY_END}, {"\x1b[8~", KEY_END},
    {"\x1bOM", KEY_ENTER},
};

// The length of the escape sequence at the start of `bytes`, 0 if it is not
// finished within `size` bytes: ESC, then '[' or 'O', parameters, one final
// byte from '@' to '~'.
std::size_t sequence_length(const unsigned char* bytes, std::size_t size) {
  // Esc alone cannot yet be told from the start of an arrow key.
  if (size < 2) return 0;
  if (bytes[1] != '[' && bytes[1] != 'O') return 1;  // Esc followed by an unrelated key
  for (std::size_t i = 2; i < size; ++i)
    if (bytes[i] >= '@' && bytes[i] <= '~') return i + 1;
  return 0;
}

}  // namespace

PickKey decode_key(const unsigned char* bytes, std::size_t size, bool final, std::size_t* used,
                   int* digit) {
  *used = 1;
  unsigned char b = bytes[0];
  if (b == ESC) {
    std::size_t length = sequence_length(bytes, size);
    if (length == 0) {
      if (!final) return KEY_INCOMPLETE;
      *used = size;
      return KEY_LEAVE;
    }
    // `*used` is still 1, so the byte after Esc is left to be decoded as a key of its own.
    if (length == 1) return KEY_LEAVE;
    *used = length;
    for (const Sequence& s : SEQUENCES)
      if (std::strlen(s.bytes) == length && std::memcmp(s.bytes, bytes, length) == 0) return s.key;
    // The whole unknown sequence is taken, otherwise the 5 in "Esc [ 5 ~" would be read next as a
    // typed digit.
    return KEY_OTHER;
  }
  if (b == '\r' || b == '\n') return KEY_ENTER;
  if (b == 'q' || b == 'Q') return KEY_LEAVE;
  if (b == 'k') return KEY_UP;
  if (b == 'j') return KEY_DOWN;
  if (b >= '0' && b <= '9') {
    *digit = b - '0';
    return KEY_DIGIT;
  }
  return KEY_OTHER;
}

void apply_key(PickState* state, PickKey key, int digit) {
  // Any other key, even an ignored one, ends the number being typed, so the next digit starts a
  // new one.
  if (key != KEY_DIGIT) state->typed = 0;
  switch (key) {
    case KEY_UP:
      if (state->current > 1) --state->current;
      break;
    case KEY_DOWN:
      if (state->current < state->count) ++state->current;
      break;
    case KEY_HOME:
      state->current = 1;
      break;
    case KEY_END:
      // An empty list keeps `current` at 1 rather than 0.
      if (state->count > 0) state->current = state->count;
      break;
    case KEY_ENTER:
      state->done = true;
      // Enter on an empty list still ends it, but without a choice.
      state->chosen = state->count > 0;
      break;
    case KEY_LEAVE:
      state->done = true;
      state->chosen = false;
      break;
    case KEY_DIGIT: {
      // With 12 items, 1 then 2 gives 12. 1 then 3 gives 13, which is too large, so 3 alone is
      // selected and becomes the typed number.
      int longer = state->typed * 10 + digit;
      if (longer >= 1 && longer <= state->count) {
        state->current = state->typed = longer;
      } else if (digit >= 1 && digit <= state->count) {
        state->current = state->typed = digit;
      } else {
        // Reached by a 0 that extends nothing, or a digit beyond the count; the highlighted item
        // stays.
        state->typed = 0;
      }
      break;
    }
    case KEY_INCOMPLETE:
    case KEY_OTHER:
      break;
  }
}
