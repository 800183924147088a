// The seven editor operations the program uses, built on host_call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/link_protocol.h"
#include "host/registers.h"
#include "rules/menu_desc.h"

// The editor's answer after a pick-list: 0 or 2 when an item was chosen.
using MenuStatus = uint16_t;

// Non-zero when the editor is there.
uint16_t host_present();
// The editor's state block (EditorState, link_protocol.h); valid until the
// next request.
const EditorState* host_state();
// The same in two steps, so that the program goes on while the editor
// answers: host_ask_state sends the request, and host_asked_state gives the
// block it brought (read then, unless a call since has read it), valid
// until the next host_ask_state.
void host_ask_state();
const EditorState* host_asked_state();
void host_command(uint8_t number);
void host_set_cursor(int16_t line, uint8_t column, uint8_t mode);
// Fills `buffer` (LINE_BUFFER_SIZE bytes) with line `line`'s text and a zero byte.
void host_get_line(char* buffer, int16_t line);
// Makes the zero-terminated text in `buffer` line `line`'s new text.
void host_put_line(const char* buffer, int16_t line);
// The same when the text's length (the bytes before its zero byte) is known.
void host_put_line(const char* buffer, std::size_t length, int16_t line);
// Shows the pick-list; stores the editor's status word and returns the item
// number, or returns -1 (status untouched) when the request could not be
// built (no memory, or more than MENU_ITEMS_MAX items). With `state_next`
// the program promises that, when the answer chooses an entry, its next
// request is host_state, whose answer the editor then sends along
// (MENU_STATE_NEXT).
int16_t host_menu(MenuStatus* status, const MenuDesc* desc, uint8_t mode, bool state_next = false);
