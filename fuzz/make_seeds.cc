// Writes the seed corpora under fuzz/corpus/ (run from the repository's top:
// build-fuzz/bin/make_fuzz_seeds fuzz/corpus). The results are kept in the
// repository; this program is how they were made. Frames are built with
// encode_frame, so they are exactly what the two programs send.
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/link_protocol.h"
#include "rules/menu_desc.h"

namespace {

using Bytes = std::string;

std::string root;

// Writes one seed as root/target/name, replacing a file of that name. The result of mkdir is
// ignored because the directory is already there from a target's second seed on; one that could
// not be made shows up as a failed fopen, which ends the program with status 1.
void write_seed(const char* target, const char* name, const Bytes& bytes) {
  std::string dir = root + "/" + target;
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fclose counts as part of the write, since buffered bytes may go out only there and fail.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// The data goes by pointer and length, so zero bytes in it survive. The result keeps the n bytes
// that encode_frame reports.
Bytes frame(FrameKind kind, uint16_t bx, uint16_t cx, uint16_t dx, const Bytes& data,
            uint16_t ax = HOST_CALL_ID) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  std::vector<unsigned char> out(LINK_FRAME_MAX);
  std::size_t n = encode_frame(out.data(), out.size(), kind, r, data.data(), data.size());
  return Bytes(reinterpret_cast<const char*>(out.data()), n);
}

// Low byte first whatever the host's order: u16(64) is 40 00.
Bytes u16(uint16_t v) { return Bytes{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The decoder targets read a control byte and an 8-byte chunk seed first.
Bytes stream_input(const Bytes& stream, unsigned char control = 0, uint64_t seed = 1) {
  Bytes in(1, static_cast<char>(control));
  // The seed goes in as it lies in memory; with the control byte before it, the stream starts at
  // offset 9.
  in.append(reinterpret_cast<const char*>(&seed), sizeof seed);
  return in + stream;
}

// The number is BX's high byte, the group is or-ed in below: command(10) has BX 0x0A00 |
// GROUP_COMMAND.
Bytes command(uint8_t n) { return frame(FRAME_POST, static_cast<uint16_t>(n << 8 | GROUP_COMMAND), 0, 0, ""); }

// A run of posts holding the posts given as their own frames (which carry
// AX HOST_CALL_ID), as the program gathers them.
Bytes run_of(const std::vector<Bytes>& posts) {
  Bytes data;
  for (const Bytes& f : posts) {
    auto* p = reinterpret_cast<const unsigned char*>(f.data());
    Registers r;
    // AX takes the first two bytes behind the header and is passed over.
    r.bx = load_u16(p + LINK_HEADER_SIZE + 2);
    r.cx = load_u16(p + LINK_HEADER_SIZE + 4);
    r.dx = load_u16(p + LINK_HEADER_SIZE + 6);
    // Each item must be a whole frame; a shorter one would make this unsigned difference wrap to a
    // huge size.
    std::size_t size = f.size() - LINK_FRAME_HEAD_SIZE;
    Bytes post(POST_HEAD_SIZE + size, '\0');
    put_post(reinterpret_cast<unsigned char*>(post.data()), r, p + LINK_FRAME_HEAD_SIZE, size);
    data += post;
  }
  // Unlike the frames it gathers, the run itself carries AX 0. Its posts must together fit one
  // frame of LINK_FRAME_MAX bytes.
  return frame(FRAME_POSTS, 0, 0, 0, data, 0);
}

// Two number bytes, then the title and two labels. Each + '\0' adds the end byte that a literal
// loses when it becomes a Bytes.
Bytes menu_data() {
  Bytes d;
  d += static_cast<char>(22);
  d += static_cast<char>(2);
  d += Bytes(MENU_TITLE) + '\0';
  d += Bytes("cm \x81\xa8 inch") + '\0';
  d += Bytes("inch \x81\xa8 cm") + '\0';
  return d;
}

void editor_side() {
  Bytes presence = frame(FRAME_CALL, REQUEST_PRESENT, HOST_SIGNATURE, 0, "");
  Bytes state = frame(FRAME_CALL, REQUEST_STATE, 0, STATE_REQUEST_WORD, "");
  Bytes menu = frame(FRAME_CALL, REQUEST_MENU, 0, 0, menu_data());
  Bytes cursor = frame(FRAME_POST, REQUEST_SET_CURSOR, 0x0001, 3, "");
  Bytes get_call = frame(FRAME_CALL, REQUEST_GET_LINE, 3, 0, u16(64));
  Bytes get_post = frame(FRAME_POST, REQUEST_GET_LINE, 4, 0, "");
  Bytes put = frame(FRAME_POST, REQUEST_PUT_LINE, 3, 0, Bytes("492.13 in") + '\0');
  Bytes next_cursor = frame(FRAME_POST, REQUEST_SET_CURSOR, 0x0001, 4, "");
  // Posts go in runs here, while the put_line seed holds one as a frame of its own, so the corpus
  // has both forms.
  Bytes session = presence + run_of({command(10), command(2)}) + state + menu +
                  run_of({cursor}) + get_call +
                  run_of({put, next_cursor, get_post, cursor, command(1), command(9), command(5)});
  const char* t = "frame_decoder_editor_fuzz";
  write_seed(t, "presence", stream_input(presence));
  write_seed(t, "menu", stream_input(menu));
  write_seed(t, "put_line", stream_input(put, 0, 7));
  write_seed(t, "posts", stream_input(run_of({cursor, get_post, put}), 0, 11));
  write_seed(t, "session", stream_input(session, 0, 12345));
  write_seed(t, "session_repeated", stream_input(session, 0xFF, 99));
  // Only the first byte changes, so the frame keeps its length.
  write_seed(t, "bad_magic", stream_input("X" + presence.substr(1)));
}

// A count word, one length word per line, then the texts run together without end bytes: {"-3",
// ""} gives 02 00, 02 00, 00 00 and "-3". LINE_BATCH_MORE shares the count word, so the count has
// to stay clear of that bit.
Bytes line_batch(const std::vector<Bytes>& lines, bool more = false) {
  Bytes lengths = u16(static_cast<uint16_t>(lines.size() | (more ? LINE_BATCH_MORE : 0))), texts;
  for (const Bytes& l : lines) {
    lengths += u16(static_cast<uint16_t>(l.size()));
    texts += l;
  }
  return lengths + texts;
}

void program_side() {
  Bytes presence = frame(FRAME_ANSWER, 0x0001, HOST_SIGNATURE, 0, "", HOST_SIGNATURE);
  // The length 2 is given because a plain literal would end at its first zero byte and come out
  // empty. With the five words the block is 12 bytes.
  Bytes state_block = Bytes("\x00\x00", 2) + u16(2) + u16(9) + u16(0) + u16(0) + u16(0);
  Bytes state = frame(FRAME_ANSWER, REQUEST_STATE, 0, STATE_REQUEST_WORD, state_block);
  Bytes menu = frame(FRAME_ANSWER, 1, 2, 0, "");
  // Two answers, the first flagged that more follows. Its texts are 7, 11, 2, 0 and 6 bytes long,
  // so it carries 2 + 10 + 26 = 38 bytes of data.
  Bytes lines = frame(FRAME_ANSWER, REQUEST_GET_LINE, 3, 0,
                      line_batch({"  1,250", "2,500.75 cm", "-3", "", "\x8c\xa9\x90\xcf\x8f\x91"}, true)) +
                frame(FRAME_ANSWER, REQUEST_GET_LINE, 3, 0, line_batch({"== \x95\x94 ==", "42 mm"}));
  const char* t = "frame_decoder_program_fuzz";
  write_seed(t, "presence", stream_input(presence));
  write_seed(t, "state", stream_input(state));
  write_seed(t, "lines", stream_input(lines, 0, 3));
  write_seed(t, "session", stream_input(presence + state + menu + lines, 0, 4242));
  write_seed(t, "session_repeated", stream_input(presence + state + menu + lines, 0xFF, 5));
  write_seed(t, "bad_version", stream_input(state.substr(0, 1) + '\x01' + state.substr(2)));
}

void reading() {
  // Bare text, with no control bytes ahead. Without its commas "1,2,3.4,5e,1" is 123.45e1, or
  // 1234.5; 2e4932 passes the largest extended value, and 4.94e-324 lies just under the smallest
  // double.
  const char* texts[] = {"1,250",   "  45.5",     "-3",         "2,500.75 cm",
                         "1e3",     "-INF",       "+NAN",       "12 apples",
                         "0.00001", "1.7976931348623157e308", "123456789012345678901234",
                         "-1e-999", "2e4932",     "4.94e-324",  "1,2,3.4,5e,1"};
  int i = 0;
  // Files are numbered by position, so an entry put in the middle shifts the names of those after
  // it.
  for (const char* text : texts) write_seed("read_number_fuzz", ("text" + std::to_string(i++)).c_str(), text);
}

void printing() {
  // 1250 / 2.54 under "%.2f in" is "492.13 in"; DBL_MAX under "%f" has 309 digits before the
  // point.
  struct Seed {
    double value;
    const char* format;
  } seeds[] = {
      {1250 / 2.54, "%.2f in"}, {12.5, "%e"},       {100000, "%g"},
      {0.00001, "%G"},          {-1.5, "%08.2f"},   {1.5, "%-8.2f|"},
      {0.1, "%.20f"},           {DBL_MAX, "%f"},    {2, "%#.0f"},
      {3, "%q %f"},             {1, "100%%"},       {-0.0, "%+.3E kg"},
      {-std::numeric_limits<double>::infinity(), "%10f"},
      {std::numeric_limits<double>::quiet_NaN(), "[%-6g]"},
      {4.9406564584124654e-324, "%.40e"},
      {2, "%-0+8.1f|"},
  };
  int i = 0;
  for (const Seed& s : seeds) {
    // The value's raw bytes come first, then the format without an end byte, the layout
    // print_number_fuzz takes apart.
    Bytes in(reinterpret_cast<const char*>(&s.value), sizeof s.value);
    write_seed("print_number_fuzz", ("format" + std::to_string(i++)).c_str(), in + s.format);
  }
}

void tables() {
  const char* t = "load_table_fuzz";
  write_seed(t, "crlf_with_comment",
             "; units\r\ncm to inch\t/2.54\t%.2f in\r\ninch to cm\t*2.54\t%.2f cm\r\n"
             "tidy\t=\t%.2f\r\n");
  write_seed(t, "ctrl_z", "a\t*1,000\t%.0f\nb\t/0\n\x1A" "ignored\tafter\n");
  // Four entries: one with an empty label, "plain" without a tab, the blank line, and " lead" with
  // its space kept. The lone ';' is skipped.
  write_seed(t, "fields", "\t\t*3\t\t%g\nplain\n\n;\n lead\t*2\t%.1f\tkg\n");
  // The 130-byte label passes the pick-list width's cap of 127, and the 300-byte line is cut at
  // 255.
  write_seed(t, "long_label", Bytes(130, 'L') + "\t*2\t%f\n" + Bytes(300, 'x') + "\n");
  Bytes many;
  // Comment lines do not count towards the 20 entries a table takes, so e0 to e19 are loaded and
  // the last four are left out.
  for (int i = 0; i < 24; ++i) many += "e" + std::to_string(i) + "\t*" + std::to_string(i) + "\n;c\n";
  write_seed(t, "many_entries", many);
}

// Language server messages, each framed with its Content-Length.
Bytes lsp_frame(const Bytes& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

void language_server() {
  const Bytes init = lsp_frame(
      R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}},)"
      R"("initializationOptions":{"rules":"r.cfg"},"rootUri":"file:///w"}})");
  write_seed("lsp_message_fuzz", "initialize", init);
  // In these raw strings \t and \n stay as two characters, the JSON escapes, so the body holds no
  // bare control characters.
  write_seed("lsp_message_fuzz", "rule_file",
             init +
                 lsp_frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                           R"({"languageId":"cfg","text":"cm → inch\t/2.54\t%.2f in\n\nx *2\n","uri":"file:///w/r.cfg","version":1}}})") +
                 lsp_frame(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"contentChanges":[{"text":"cm\t/0\n"}],)"
                           R"("textDocument":{"uri":"file:///w/r.cfg","version":2}}})"));
  write_seed("lsp_message_fuzz", "code_action",
             init +
                 lsp_frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                           R"({"languageId":"text","text":"120\n日本\n","uri":"file:///w/a.txt","version":1}}})") +
                 lsp_frame(R"({"id":2,"jsonrpc":"2.0","method":"textDocument/codeAction","params":{"context":{"diagnostics":[],)"
                           R"("only":["refactor"]},"range":{"end":{"character":2,"line":1},"start":{"character":0,"line":0}},)"
                           R"("textDocument":{"uri":"file:///w/a.txt"}}})"));
  write_seed("lsp_message_fuzz", "shutdown",
             init + lsp_frame(R"({"id":3,"jsonrpc":"2.0","method":"shutdown"})") +
                 lsp_frame(R"({"jsonrpc":"2.0","method":"exit"})"));
  // The first header announces 5 bytes but 21 follow, so the other 16 run into the next header.
  // That block has no Content-Length, and the third length is beyond 32 bits. The good message
  // comes last, behind all the damage.
  write_seed("lsp_message_fuzz", "bad_frames",
             "Content-Length: 5\r\n\r\n{\"id\":1,\"method\":\"x\"}Content-Type: y\r\n\r\n"
             "Content-Length: 99999999999\r\n\r\n" +
                 init);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_DIR\n");
    return 2;
  }
  // This has to come before the writers, which build their paths from root. mkdir makes just the
  // last directory of the path, so its parent must exist.
  root = argv[1];
  mkdir(root.c_str(), 0755);
  editor_side();
  program_side();
  reading();
  printing();
  tables();
  language_server();
  return 0;
}
