// The editor's end of the link (what muro-host reads from vizuzi) on any
// bytes: calls, posts and runs of posts through a SIDE_EDITOR FrameDecoder,
// in random chunks (see frame_stream.h). Every request that comes out, alone
// or taken out of a run with next_post, goes through decode_request, and its
// data through parse_menu_request. The posts of a run lie one after another
// inside its data, each within REQUEST_DATA_MAX, until the run ends or one is
// refused. Checked: a
// request that decode_request accepts has exactly the shape that its request
// word carries, and the fields it took out are the registers' and data's,
// so the editor may use them unchecked, and request_registers builds the
// same request word and fields from them; a pick-list that parses lies wholly
// inside the data, its texts zero-terminated and short enough; every refusal
// is one "link: " line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame_stream.h"
#include "host/link_protocol.h"

namespace {

std::string word(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

// The texts of a parsed pick-list follow one another from data + 2 to the
// end of the data, each with its zero byte.
void check_menu_view(const MenuView& menu, const unsigned char* data, std::size_t size) {
  if (menu.count < 0 || static_cast<std::size_t>(menu.count) > MENU_ITEMS_MAX)
    stream_fail("pick-list of " + std::to_string(menu.count) + " items accepted");
  const unsigned char* p = data + 2;
  const unsigned char* end = data + size;
  for (int i = -1; i < menu.count; ++i) {
    const char* text = i < 0 ? menu.title : menu.items[i];
    if (reinterpret_cast<const unsigned char*>(text) != p)
      stream_fail("pick-list text " + std::to_string(i) + " is not where the data puts it");
    const void* zero = std::memchr(p, 0, static_cast<std::size_t>(end - p));
    if (!zero) stream_fail("pick-list text " + std::to_string(i) + " runs past the data");
    std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p);
    if (length > MENU_TEXT_MAX) stream_fail("pick-list text of " + std::to_string(length) + " bytes accepted");
    p += length + 1;
  }
  if (p != end) stream_fail("pick-list accepted with bytes after its last item");
  if (menu.width != static_cast<int8_t>(data[0]) || menu.count != static_cast<int8_t>(data[1]))
    stream_fail("pick-list width or count not taken from the data");
}

void check_accepted_shape(const Frame& f, const Request& q) {
  const Registers& r = f.regs;
  std::size_t n = f.data_size;
  bool call = f.kind == FRAME_CALL;
  bool ok = r.ax == HOST_CALL_ID && q.is_call == call && q.regs.bx == r.bx && q.regs.cx == r.cx &&
            q.regs.dx == r.dx;
  switch (r.bx) {
    case REQUEST_PRESENT:
    case REQUEST_STATE: ok = ok && call && n == 0; break;
    case REQUEST_SET_CURSOR:
      ok = ok && n == 0 && q.op == OP_SET_CURSOR && q.line == static_cast<int16_t>(r.dx) &&
           q.column == (r.cx & 0xFF) && q.mode == (r.cx >> 8);
      break;
    case REQUEST_GET_LINE:
      ok = ok && q.op == OP_GET_LINE && q.line == static_cast<int16_t>(r.cx) &&
           (call ? n == GET_LINE_DATA_SIZE && load_u16(f.data) >= 1 &&
                       load_u16(f.data) <= READ_AHEAD_MAX && q.lines_wanted == load_u16(f.data)
                 : n == 0);
      break;
    case REQUEST_PUT_LINE:
      ok = ok && n >= 1 && n <= LINE_BUFFER_SIZE && f.data[n - 1] == 0 &&
           std::memchr(f.data, 0, n - 1) == nullptr && std::memchr(f.data, '\r', n - 1) == nullptr &&
           std::memchr(f.data, '\n', n - 1) == nullptr && q.op == OP_PUT_LINE &&
           q.line == static_cast<int16_t>(r.cx) &&
           q.text == reinterpret_cast<const char*>(f.data) && q.text_length == n - 1;
      break;
    case REQUEST_MENU: {
      MenuView menu;
      std::string err;
      ok = ok && call && q.op == OP_MENU && parse_menu_request(f.data, n, &menu, &err);
      if (ok) check_menu_view(q.menu, f.data, n);
      break;
    }
    default:
      ok = ok && request_group(r.bx) == GROUP_COMMAND && n == 0 && q.op == OP_COMMAND &&
           q.command == request_function(r.bx);
  }
  if (!ok)
    stream_fail("decode_request accepted kind " + word(f.kind) + " AX " + word(r.ax) + " BX " +
                word(r.bx) + " with " + std::to_string(n) + " data bytes");

  // The program's encoder, given the fields decoded, builds a request with
  // the same request word that decodes to the same fields.
  Registers again = request_registers(q.op, q);
  RequestFields back;
  take_fields(REQUEST_LAYOUTS[q.op], again, &back);
  if (again.bx != r.bx || back.line != q.line || back.column != q.column || back.mode != q.mode ||
      back.command != q.command)
    stream_fail("the fields decoded from BX " + word(r.bx) + " do not build the same request");
}

void check_request(const Frame& f) {
  if (f.data_size > REQUEST_DATA_MAX) stream_fail("request data beyond REQUEST_DATA_MAX");

  std::string err;
  Request request;
  if (decode_request(f, &request, &err)) check_accepted_shape(f, request);
  else check_link_message(err, "decode_request");

  // Any data as a pick-list, whatever the request word says.
  MenuView menu;
  err.clear();
  if (parse_menu_request(f.data, f.data_size, &menu, &err)) check_menu_view(menu, f.data, f.data_size);
  else check_link_message(err, "parse_menu_request");
}

void check_posts(const Frame& run) {
  if (run.data_size > POSTS_DATA_MAX) stream_fail("a run of posts beyond POSTS_DATA_MAX");
  std::size_t at = 0;
  for (;;) {
    Frame post;
    std::string err;
    std::size_t before = at;
    PostStep step = next_post(run, &at, &post, &err);
    if (step == POST_RUN_END) {
      if (at != run.data_size) stream_fail("a run of posts ended before its data did");
      return;
    }
    if (step == POST_MALFORMED) {
      if (at != before) stream_fail("a refused post moved the run on");
      check_link_message(err, "next_post");
      return;
    }
    if (post.kind != FRAME_POST || post.regs.ax != HOST_CALL_ID || post.regs.es != 0 ||
        post.data != run.data + before + POST_HEAD_SIZE || at != before + POST_HEAD_SIZE + post.data_size ||
        at > run.data_size)
      stream_fail("a post taken from a run is not the bytes it came from");
    check_request(post);
  }
}

void check_request_frame(const Frame& f) {
  if (f.kind == FRAME_POSTS) return check_posts(f);
  if (f.kind != FRAME_CALL && f.kind != FRAME_POST) stream_fail("the editor decoded a non-request");
  check_request(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_fuzz_input(SIDE_EDITOR, data, size, check_request_frame);
  return 0;
}
