// host_call over the Unix-domain socket that the editor hands its child.
//
// Requests whose answer the program never reads go out as posts: they are
// gathered in one run of posts in `outgoing` and sent with the next call
// (or when the buffer fills, or at exit), so a pass does not wait once per
// line. Get-line calls
// ask for the lines after the requested one too; those are kept and served
// later, the request still reaching the editor as a post. The answer comes
// in batches: the program reads the next one when its lines are asked for,
// and any other call first reads what is left of it. The kept lines are the
// answer's own bytes in the decoder: another frame may land on them, so
// every other call forgets them first.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/host_call.h"
#include "host/host_calls.h"
#include "host/line_cache.h"
#include "host/link_wait.h"
#include "host/link_protocol.h"

namespace {

enum LinkState { LINK_UNKNOWN, LINK_NONE, LINK_OPEN };

LinkState link_state = LINK_UNKNOWN;
int link_fd = -1;
bool editor_found = false;

// Requests not sent yet. A run of posts is open from `run_start` to the
// end; the buffer is no bigger than the largest run.
unsigned char outgoing[LINK_FRAME_HEAD_SIZE + POSTS_DATA_MAX];
std::size_t outgoing_size = 0;
constexpr std::size_t NO_RUN = SIZE_MAX;
std::size_t run_start = NO_RUN;
FrameDecoder incoming;
LineCache line_cache;
// A batch of the last get-line answer still in the link, starting with
// line `coming_line`; `coming_stale` once a command made it out of date.
bool lines_coming = false;
bool coming_stale = false;
int coming_line = 0;
// A call sent with ANSWER_READ_LATER whose answer has not been read yet:
// it is read before the answer of any later call, into `owed_far`.
bool answer_owed = false;
Registers owed_request;
FarBuffer owed_far = {nullptr, 0, 0};

bool parse_descriptor(const char* text, int* fd) {
  if (!text || !*text) return false;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 65535) return false;
  }
  *fd = static_cast<int>(value);
  return true;
}

// The descriptor counts as the editor's link only when it is a Unix-domain
// stream socket whose peer runs as this user.
bool is_editor_socket(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &size) != 0 || value != AF_UNIX) return false;
  size = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &size) != 0 || value != SOCK_STREAM) return false;
  struct ucred peer;
  size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == geteuid();
}

[[gnu::cold, gnu::noinline]] bool find_link() {
  if (link_state == LINK_UNKNOWN) {
    int fd = -1;
    link_state = LINK_NONE;
    if (parse_descriptor(std::getenv(LINK_FD_VARIABLE), &fd) && is_editor_socket(fd)) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      link_fd = fd;
      link_state = LINK_OPEN;
      decoder_init(&incoming, SIDE_PROGRAM);
      // Posts still waiting in the buffer reach the editor however the
      // program ends, an arithmetic fault included.
      std::atexit(host_flush_posts);
    }
  }
  return link_state == LINK_OPEN;
}

inline bool open_link() { return link_state == LINK_OPEN || find_link(); }

// Before the editor has answered the presence request, a broken link means
// no editor; afterwards it ends the program.
[[noreturn]] void link_broke(const std::string& reason) {
  link_state = LINK_NONE;
  std::string line = "vizuzi: the editor link broke: " + reason + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  _exit(LINK_BROKEN_STATUS);
}

bool send_all(const unsigned char* data, std::size_t size, std::string* reason) {
  while (size > 0) {
    ssize_t n = send(link_fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *reason = std::string("cannot send to the editor: ") + std::strerror(errno);
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Puts the frame head in front of the open run of posts.
void close_run() {
  if (run_start == NO_RUN) return;
  put_frame_head(outgoing + run_start, FRAME_POSTS, Registers{},
                 outgoing_size - run_start - LINK_FRAME_HEAD_SIZE);
  run_start = NO_RUN;
}

bool flush_outgoing(std::string* reason) {
  close_run();
  std::size_t size = outgoing_size;
  outgoing_size = 0;
  return size == 0 || send_all(outgoing, size, reason);
}

void flush_or_break() {
  std::string reason;
  if (!flush_outgoing(&reason)) link_broke(reason);
}

[[gnu::cold, gnu::noinline]] void request_too_large(std::size_t size) {
  link_broke("a request of " + std::to_string(size) + " bytes exceeds the link's limit");
}

// Appends a call to the outgoing requests, after the posts before it.
void queue_call(const Registers& regs, const unsigned char* data, std::size_t size) {
  close_run();
  if (sizeof outgoing - outgoing_size < LINK_FRAME_HEAD_SIZE + size) flush_or_break();
  if (size > REQUEST_DATA_MAX) request_too_large(size);
  unsigned char* out = outgoing + outgoing_size;
  put_frame_head(out, FRAME_CALL, regs, size);
  if (size) std::memcpy(out + LINK_FRAME_HEAD_SIZE, data, size);
  outgoing_size += LINK_FRAME_HEAD_SIZE + size;
}

// Starts a run of posts with room for a post of `post_size` bytes after
// its head, sending what the buffer holds first when they do not fit.
// Called with no run open, or with the open one full: sending closes it.
[[gnu::noinline]] void open_run(std::size_t post_size) {
  if (sizeof outgoing - outgoing_size < LINK_FRAME_HEAD_SIZE + post_size) flush_or_break();
  run_start = outgoing_size;
  outgoing_size += LINK_FRAME_HEAD_SIZE;
}

// Appends a post to the open run of posts, or to a new one.
inline void post(const Registers& regs, const unsigned char* data, std::size_t size) {
  if (run_start == NO_RUN || sizeof outgoing - outgoing_size < POST_HEAD_SIZE + size)
    open_run(POST_HEAD_SIZE + size);
  if (size > REQUEST_DATA_MAX) request_too_large(size);
  std::size_t at = outgoing_size;
  outgoing_size += POST_HEAD_SIZE + size;
  put_post(outgoing + at, regs, data, size);
}

// recv, tried for a while without waiting (host/link_wait.h), then waiting.
ssize_t receive(void* where, std::size_t room) {
  ssize_t n = -1;
  if (ready_before_sleeping([&] {
        n = recv(link_fd, where, room, MSG_DONTWAIT);
        return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      }))
    return n;
  return recv(link_fd, where, room, 0);
}

// Reads the next frame from the editor as the answer to request `request_bx`.
bool read_answer(uint16_t request_bx, Frame* answer, std::string* reason) {
  for (;;) {
    DecodeResult result = decoder_next(&incoming, answer, reason);
    if (result == DECODE_ERROR) return false;
    if (result == DECODE_FRAME) return check_answer(*answer, request_bx, reason);
    // One frame at a time: a batch of the next answer arrives at the front
    // of an emptied buffer, where it is decoded in place, never moved.
    std::size_t room = 0;
    unsigned char* where = decoder_space(&incoming, &room);
    std::size_t rest = decoder_frame_rest(&incoming);
    ssize_t n = receive(where, rest < room ? rest : room);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      *reason = decoder_pending(&incoming) ? "the editor closed the link inside an answer"
                                           : "the editor closed the link";
      return false;
    }
    if (n < 0) {
      *reason = std::string("cannot read from the editor: ") + std::strerror(errno);
      return false;
    }
    decoder_commit(&incoming, static_cast<std::size_t>(n));
  }
}

// Reads the next batch of the last get-line answer.
bool read_batch(LineBatch* batch, std::string* reason) {
  Frame frame;
  if (!read_answer(REQUEST_GET_LINE, &frame, reason)) return false;
  *batch = line_batch_of(frame);
  coming_line += static_cast<int>(batch->count);
  lines_coming = batch->more;
  return true;
}

// An answer's data into the buffer its call named, when it fits there.
void put_answer_data(const FarBuffer& far, const Frame& answer) {
  if (far.receive_capacity >= answer.data_size) std::memcpy(far.data, answer.data, answer.data_size);
}

// The answer to the call sent with ANSWER_READ_LATER, when it is still
// owed: read, its data put where the call said.
bool read_owed_answer(std::string* reason) {
  if (!answer_owed) return true;
  answer_owed = false;
  Frame answer;
  if (!read_answer(owed_request.bx, &answer, reason)) return false;
  put_answer_data(owed_far, answer);
  return true;
}

// Reads what comes before the answer to a later call: the batches of an
// earlier get-line answer that were not asked for, then the answer owed to
// an earlier call.
bool read_answers_before(std::string* reason) {
  for (LineBatch skipped; lines_coming;)
    if (!read_batch(&skipped, reason)) return false;
  return read_owed_answer(reason);
}

// Waits for the answer to the call just queued, past what comes before it.
bool await_answer(uint16_t request_bx, Frame* answer, std::string* reason) {
  return flush_outgoing(reason) && read_answers_before(reason) && read_answer(request_bx, answer, reason);
}

Registers call(const Registers& request, const unsigned char* data, std::size_t size, Frame* answer) {
  queue_call(request, data, size);
  std::string reason;
  if (!await_answer(request.bx, answer, &reason)) {
    if (!editor_found) {
      // A socket that does not speak the link is no editor.
      link_state = LINK_NONE;
      return request;
    }
    link_broke(reason);
  }
  return answer->regs;
}

// Copies a line's text into the program's buffer, zero-terminated; a
// request that names no buffer takes nothing.
inline void copy_line(const char* text, std::size_t length, const FarBuffer* far) {
  if (!far || far->receive_capacity == 0) return;
  std::size_t n = length < far->receive_capacity ? length : far->receive_capacity - 1;
  copy_bytes(far->data, text, n);
  far->data[n] = 0;
}

// The line a get-line or put-line request names.
inline int request_line(RequestOp op, const Registers& request) {
  RequestFields fields;
  take_fields(REQUEST_LAYOUTS[op], request, &fields);
  return fields.line;
}

// A line not kept: asked for together with the lines after it, which are
// kept in its stead.
[[gnu::noinline]] Registers fetch_lines(const Registers& request, const FarBuffer* far) {
  int line = request_line(OP_GET_LINE, request);
  unsigned char wanted[GET_LINE_DATA_SIZE];
  put_lines_wanted(wanted, READ_AHEAD_MAX);
  Frame answer;
  Registers regs = call(request, wanted, sizeof wanted, &answer);
  if (link_state != LINK_OPEN) return regs;
  LineBatch batch = line_batch_of(answer);
  line_cache_fill(&line_cache, line, batch);
  coming_line = line + static_cast<int>(batch.count);
  lines_coming = batch.more;
  coming_stale = false;
  const char* text = nullptr;
  std::size_t length = 0;
  if (line_cache_find(&line_cache, line, &text, &length)) copy_line(text, length, far);
  return regs;
}

// The line that the next batch of the answer starts with: read it. The
// editor sent it unasked, so nothing goes out and the request is a post.
[[gnu::noinline]] bool take_coming_batch() {
  LineBatch batch;
  int first = coming_line;
  std::string reason;
  if (!read_batch(&batch, &reason)) link_broke(reason);
  line_cache_next(&line_cache, first, batch);
  return true;
}

// A get-line request: a line kept, or in the batch that comes next, is
// copied and the request goes out as a post; any other line is fetched.
inline Registers get_line(const Registers& request, const FarBuffer* far) {
  const char* text = nullptr;
  std::size_t length = 0;
  int line = request_line(OP_GET_LINE, request);
  if (!line_cache_find(&line_cache, line, &text, &length) &&
      !(lines_coming && !coming_stale && line == coming_line && take_coming_batch() &&
        line_cache_find(&line_cache, line, &text, &length)))
    return fetch_lines(request, far);
  // The post only goes into the buffer; the text stays where it is.
  post(request, nullptr, 0);
  copy_line(text, length, far);
  return request;
}

// The editor's text changes only through the program's own requests: a put
// line changes its line, and a command might change anything.
inline void note_change(RequestOp op, const Registers& request) {
  if (op == OP_PUT_LINE) {
    line_cache_drop(&line_cache, request_line(OP_PUT_LINE, request));
  } else if (op == OP_COMMAND) {
    line_cache_clear(&line_cache);
    coming_stale = true;
  }
}

// A request whose answer the program reads: it waits for the answer.
[[gnu::noinline]] Registers make_call(RequestOp op, const Registers& request,
                                      const FarBuffer* far) {
  note_change(op, request);
  line_cache_clear(&line_cache);  // this answer may land on the kept lines
  Frame answer;
  Registers regs =
      call(request, far ? far->data : nullptr, far ? far->send_size : 0, &answer);
  if (link_state != LINK_OPEN) return regs;
  if (op == OP_PRESENT) editor_found = presence_result(regs) != 0;
  if (far) put_answer_data(*far, answer);
  return regs;
}

// Reads the answer owed, if any, past the batches of a get-line answer
// that came before it (as any call reads them first).
void take_owed_answer() {
  if (!answer_owed) return;
  line_cache_clear(&line_cache);  // the answer may land on the kept lines
  std::string reason;
  if (!read_answers_before(&reason)) link_broke(reason);
}

// A call whose answer is read later: it goes out now, with the posts
// before it, and the program goes on meanwhile.
[[gnu::noinline]] Registers send_call(RequestOp op, const Registers& request, const FarBuffer* far) {
  take_owed_answer();  // one answer owed at a time: an earlier one is read first
  std::string reason;
  note_change(op, request);
  line_cache_clear(&line_cache);  // its answer may land on the kept lines
  queue_call(request, far ? far->data : nullptr, far ? far->send_size : 0);
  if (!flush_outgoing(&reason)) link_broke(reason);
  answer_owed = true;
  owed_request = request;
  owed_far = far ? *far : FarBuffer{nullptr, 0, 0};
  return request;
}

}  // namespace

void host_flush_posts() {
  if (link_state == LINK_OPEN) flush_or_break();
}

void host_take_later_answer() {
  if (link_state == LINK_OPEN) take_owed_answer();
}

// Each request takes the one path of its operation: a get line through the
// kept lines, a request whose answer is read as a call, any other as a post.
Registers host_call(const Registers& request, const FarBuffer* far, AnswerUse use) {
  if (!open_link()) return request;
  RequestOp op = request_op(request.bx);
  if (op == OP_GET_LINE) return get_line(request, far);
  if (use == ANSWER_READ) return make_call(op, request, far);
  if (use == ANSWER_READ_LATER) return send_call(op, request, far);
  note_change(op, request);
  post(request, far ? far->data : nullptr, far ? far->send_size : 0);
  return request;
}
