// The longest line the editor holds: the link checks it on both sides, and
// the program's line buffer is sized by it.
#pragma once

#include <cstddef>

constexpr std::size_t LINE_TEXT_MAX = 2047;     // bytes of a line's text
constexpr std::size_t LINE_BUFFER_SIZE = 2048;  // a line's text and its zero byte
