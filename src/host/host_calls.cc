/*
 * Turns each editor operation into a host_call: it builds the request's registers, names a
 * FarBuffer where bytes go out or come back, and decodes the answer. Cursor moves, commands and
 * put lines do not read their answers; presence, get line and the pick-list do. The state block
 * can be read at once or asked for ahead, in which case host_ask_state and host_asked_state share
 * asked_state_block.
 */
#include "host/host_calls.h"

#include <cstdlib>
#include <cstring>

#include "host/host_call.h"

uint16_t host_present() {
  return presence_result(host_call(present_request(), nullptr, ANSWER_READ));
}

const EditorState* host_state() {
  static EditorState state;
  // Zeroed because without an editor nothing is written here, and the block is decoded all the
  // same.
  unsigned char block[EDITOR_STATE_SIZE] = {};
  FarBuffer far = {block, 0, sizeof block};
  host_call(state_request(), &far, ANSWER_READ);
  decode_editor_state(block, &state);
  return &state;
}

namespace {
// Static storage, because the answer is written here after host_ask_state has returned.
unsigned char asked_state_block[EDITOR_STATE_SIZE];
}  // namespace

void host_ask_state() {
  std::memset(asked_state_block, 0, sizeof asked_state_block);
  FarBuffer far = {asked_state_block, 0, sizeof asked_state_block};
  host_call(state_request(), &far, ANSWER_READ_LATER);
}

const EditorState* host_asked_state() {
  static EditorState state;
  // Must come before the decoding: until the answer is taken, the block may still hold the zeros
  // from host_ask_state.
  host_take_later_answer();
  decode_editor_state(asked_state_block, &state);
  return &state;
}

void host_command(uint8_t number) { host_call(command_request(number), nullptr, ANSWER_NOT_READ); }

// A pass makes these three requests for every line: flattened, each is
// built and queued where it is made, its operation known.
[[gnu::flatten]] void host_set_cursor(int16_t line, uint8_t column, uint8_t mode) {
  host_call(set_cursor_request(line, column, mode), nullptr, ANSWER_NOT_READ);
}

[[gnu::flatten]] void host_get_line(char* buffer, int16_t line) {
  FarBuffer far = {reinterpret_cast<unsigned char*>(buffer), 0, LINE_BUFFER_SIZE};
  host_call(get_line_request(line), &far, ANSWER_READ);
}

void host_put_line(const char* buffer, int16_t line) {
  host_put_line(buffer, std::strlen(buffer), line);
}

[[gnu::flatten]] void host_put_line(const char* buffer, std::size_t length, int16_t line) {
  // The text goes out with its zero byte; nothing is written into the buffer.
  FarBuffer far = {reinterpret_cast<unsigned char*>(const_cast<char*>(buffer)), length + 1, 0};
  host_call(put_line_request(line), &far, ANSWER_NOT_READ);
}

int16_t host_menu(MenuStatus* status, const MenuDesc* desc, uint8_t mode, bool state_next) {
  if (desc->count > static_cast<int>(MENU_ITEMS_MAX)) return -1;  // no editor would take it
  MenuView menu;
  menu.width = desc->width;
  menu.count = desc->count;
  menu.title = desc->title;
  for (int i = 0; i < desc->count; ++i) menu.items[i] = desc->items[i];
  std::size_t size = menu_request_size(menu);
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (!block) return -1;
  pack_menu_request(menu, block);

  // The block only goes out; the user's choice comes back in the registers, so there is no room to
  // receive.
  FarBuffer far = {block, size, 0};
  Registers request = state_next ? menu_request_state_next(mode) : menu_request(mode);
  Registers answer = host_call(request, &far, ANSWER_READ);
  // The answer has been read by now, so the request no longer needs the block.
  std::free(block);
  MenuChoice choice = menu_choice(answer);
  *status = choice.status;
  return static_cast<int16_t>(choice.item);
}
