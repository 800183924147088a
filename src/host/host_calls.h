// The seven editor operations the program uses, built on host_call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/link_protocol.h"
#include "host/registers.h"
#include "rules/menu_desc.h"

// The editor's state block, as the editor sends it (little-endian words).
struct EditorState {
  uint8_t block_follows_cursor;  // 1: the block ends at the cursor line
  uint8_t block_active;          // 1: a block is marked
  int16_t cursor_line;           // lines counted from 0
  int16_t line_count;
  uint16_t unused;
  int16_t block_start;
  int16_t block_end;
};
static_assert(sizeof(EditorState) == EDITOR_STATE_SIZE, "the state block is 12 bytes");

// The editor's answer after a pick-list: 0 or 2 when an item was chosen.
using MenuStatus = uint16_t;

// Non-zero when the editor is there.
uint16_t host_present();
// The editor's state block; valid until the next request.
const EditorState* host_state();
void host_command(uint8_t number);
void host_set_cursor(int16_t line, uint8_t column, uint8_t mode);
// Fills `buffer` (LINE_BUFFER_SIZE bytes) with line `line`'s text and a zero byte.
void host_get_line(char* buffer, int16_t line);
// Makes the zero-terminated text in `buffer` line `line`'s new text.
void host_put_line(const char* buffer, int16_t line);
// Shows the pick-list; stores the editor's status word and returns the item
// number, or returns -1 (status untouched) when the request could not be built.
int16_t host_menu(MenuStatus* status, const MenuDesc* desc, uint8_t mode);

// The presence answer's meaning: its BX when AX brings the signature back, else 0.
uint16_t presence_result(const Registers& answer);

// Size of the packed pick-list request for `desc`, and the packing itself
// into a block of that size.
std::size_t menu_request_size(const MenuDesc* desc);
void pack_menu_request(const MenuDesc* desc, unsigned char* block);
