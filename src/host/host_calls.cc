#include "host/host_calls.h"

#include <cstdlib>
#include <cstring>

#include "host/host_call.h"

namespace {

Registers request(uint16_t bx) {
  Registers r;
  r.ax = HOST_CALL_ID;
  r.bx = bx;
  return r;
}

}  // namespace

uint16_t presence_result(const Registers& answer) {
  return answer.ax == HOST_SIGNATURE ? answer.bx : 0;
}

uint16_t host_present() {
  Registers r = request(REQUEST_PRESENT);
  r.cx = HOST_SIGNATURE;
  return presence_result(host_call(r, nullptr, ANSWER_READ));
}

const EditorState* host_state() {
  static EditorState state;
  Registers r = request(REQUEST_STATE);
  r.dx = STATE_REQUEST_WORD;
  FarBuffer far = {reinterpret_cast<unsigned char*>(&state), 0, sizeof state};
  host_call(r, &far, ANSWER_READ);
  return &state;
}

void host_command(uint8_t number) {
  host_call(request(static_cast<uint16_t>(number << 8 | GROUP_COMMAND)), nullptr, ANSWER_NOT_READ);
}

void host_set_cursor(int16_t line, uint8_t column, uint8_t mode) {
  Registers r = request(REQUEST_SET_CURSOR);
  r.dx = static_cast<uint16_t>(line);
  r.cx = static_cast<uint16_t>(mode << 8 | column);
  host_call(r, nullptr, ANSWER_NOT_READ);
}

void host_get_line(char* buffer, int16_t line) {
  Registers r = request(REQUEST_GET_LINE);
  r.cx = static_cast<uint16_t>(line);
  FarBuffer far = {reinterpret_cast<unsigned char*>(buffer), 0, LINE_BUFFER_SIZE};
  host_call(r, &far, ANSWER_READ);
}

void host_put_line(const char* buffer, int16_t line) {
  Registers r = request(REQUEST_PUT_LINE);
  r.cx = static_cast<uint16_t>(line);
  // The text goes out with its zero byte; nothing is written into the buffer.
  FarBuffer far = {reinterpret_cast<unsigned char*>(const_cast<char*>(buffer)),
                   std::strlen(buffer) + 1, 0};
  host_call(r, &far, ANSWER_NOT_READ);
}

std::size_t menu_request_size(const MenuDesc* desc) {
  std::size_t size = 3 + std::strlen(desc->title);
  for (int i = 0; i < desc->count; ++i) size += std::strlen(desc->items[i]) + 1;
  return size;
}

void pack_menu_request(const MenuDesc* desc, unsigned char* block) {
  block[0] = static_cast<unsigned char>(desc->width);
  block[1] = static_cast<unsigned char>(desc->count);
  unsigned char* p = block + 2;
  auto put = [&p](const char* text) {
    std::size_t n = std::strlen(text) + 1;
    std::memcpy(p, text, n);
    p += n;
  };
  put(desc->title);
  for (int i = 0; i < desc->count; ++i) put(desc->items[i]);
}

int16_t host_menu(MenuStatus* status, const MenuDesc* desc, uint8_t mode) {
  std::size_t size = menu_request_size(desc);
  auto* block = static_cast<unsigned char*>(std::malloc(size));
  if (!block) return -1;
  pack_menu_request(desc, block);

  Registers r = request(REQUEST_MENU);
  r.cx = mode;  // CL = mode, CH = 0
  FarBuffer far = {block, size, 0};
  Registers answer = host_call(r, &far, ANSWER_READ);
  std::free(block);
  *status = answer.cx;
  return static_cast<int16_t>(answer.bx);
}
