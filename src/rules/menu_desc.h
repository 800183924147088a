// The pick-list descriptor: what the editor is asked to show.
#pragma once

#include <cstdint>

struct MenuDesc {
  int8_t width;         // the pick-list's width in character columns
  int8_t count;         // the number of items
  const char* title;    // zero-terminated Shift-JIS text, not owned
  char* const* items;   // `count` zero-terminated texts, not owned
};

// The pick-list's title, "換算ﾊﾟﾀｰﾝ" in Shift-JIS (9 bytes).
constexpr const char MENU_TITLE[] = "\x8A\xB7\x8E\x5A\xCA\xDF\xC0\xB0\xDD";
