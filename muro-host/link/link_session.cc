#include "muro-host/link/link_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/link_wait.h"
#include "muro-host/base/clock.h"
#include "muro-host/base/user_locale.h"

namespace {

LinkResult ended(LinkEnd end, std::string detail = {}) {
  LinkResult result;
  result.end = end;
  result.detail = std::move(detail);
  return result;
}

// Once the program has ended, all it sent is in the socket: the bytes
// waiting there now are the last to serve. SIZE_MAX when the count is
// unknown: then the socket is read until it is empty.
std::size_t bytes_waiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : SIZE_MAX;
}

// Whether the link is still open once the program's bytes are all read:
// then another process holds its end. A byte there is peeked at, not taken.
bool link_still_open(int fd) {
  char byte;
  ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && errno != ECONNRESET);
}

// poll, tried for `spin_nanoseconds` without waiting (host/link_wait.h),
// then waiting `wait_ms`.
int poll_soon(pollfd* watch, nfds_t count, int wait_ms, long spin_nanoseconds) {
  int ready = 0;
  if (wait_ms != 0 &&
      ready_before_sleeping([&] { return (ready = poll(watch, count, 0)) != 0; }, spin_nanoseconds))
    return ready;
  return poll(watch, count, wait_ms);
}

// What sending the answers came to.
struct SendState {
  bool want_write = false;  // the socket is full: wait until it takes more
  bool peer_gone = false;   // the program takes nothing more
};

// Pieces handed to the kernel in one write: a few frames' worth.
constexpr std::size_t PIECES_PER_SEND = 128;

// Sends what the answers hold, as much as the socket takes now.
void send_answers(int fd, AnswerBuffer* answers, SendState* state, long* last_progress) {
  state->want_write = false;
  while (!answers_all_sent(answers) && !state->peer_gone) {
    iovec pieces[PIECES_PER_SEND];
    msghdr message = {};
    message.msg_iov = pieces;
    message.msg_iovlen = answer_iovecs(answers, pieces, PIECES_PER_SEND);
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      answers_sent(answers, static_cast<std::size_t>(n));
      *last_progress = now_ms();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      state->want_write = true;
      return;
    } else {
      state->peer_gone = true;  // the program is gone; what it did not take, it never will
    }
  }
  if (state->peer_gone) answers_drop(answers);
}

}  // namespace

LinkResult serve_link(HostSession* session, LinkBuffers* buffers, int fd, int exit_fd,
                      int timeout_seconds) {
  FrameDecoder& decoder = buffers->decoder;
  AnswerBuffer& answers = buffers->answers;
  decoder_init(&decoder, SIDE_EDITOR);
  answers_drop(&answers);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool closed = false;     // the program will send nothing more
  SendState sending;       // and whether it takes more
  bool exited = false;     // the program has ended
  bool held = false;       // it ended with the link still open
  std::size_t owed = 0;    // once it ended: its bytes not read yet
  long last_progress = now_ms();
  bool heard = false;      // the program has sent something: it has started
  std::string err;

  for (;;) {
    // Serve every whole frame held, as long as the answers have room.
    bool frames_left = false;
    for (;;) {
      if (answer_room(&answers) < LINK_FRAME_MAX) {
        frames_left = true;
        break;
      }
      // The next batch a get-line call is owed is made once the ones before
      // it are all handed to the socket: in the same room, and while the
      // program works on them.
      if (lines_owed(*session) && answers_all_sent(&answers)) {
        append_owed_lines(session, &answers);
        send_answers(fd, &answers, &sending, &last_progress);
        continue;
      }
      Frame frame;
      DecodeResult r = decoder_next(&decoder, &frame, &err);
      if (r == DECODE_NEED_MORE) break;
      if (r == DECODE_ERROR ||
          !(frame.kind == FRAME_POSTS ? serve_posts(session, frame, &answers, &err)
                                      : serve_request(session, frame, &answers, &err)))
        return ended(LINK_BAD_FRAME, err);
      // The user's time in the pick-list is not the program's.
      if (request_op(frame.regs.bx) == OP_MENU) last_progress = now_ms();
    }

    // Send the answers: usually all of them at once.
    send_answers(fd, &answers, &sending, &last_progress);
    bool want_write = sending.want_write;
    // All handed over and lines still owed: make the next batch first.
    if (lines_owed(*session) && answers_all_sent(&answers)) continue;

    if (closed && !frames_left) {
      if (decoder_pending(&decoder) > 0)
        return ended(LINK_HALF_FRAME, std::to_string(decoder_pending(&decoder)));
      return ended(held ? LINK_HELD : LINK_CLOSED);
    }

    bool want_read = !frames_left && !closed;
    bool readable = exited;  // once the program has ended, nothing is on its way: no waiting
    if (!exited) {
      short events = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
      if (events == 0) continue;  // frames wait and the answers have room again
      int wait_ms = -1;
      if (timeout_seconds > 0) {
        long left = last_progress + timeout_seconds * 1000L - now_ms();
        if (left <= 0) return ended(LINK_SILENT);
        wait_ms = static_cast<int>(left);
      }
      pollfd watch[2] = {{fd, events, 0}, {exit_fd, POLLIN, 0}};
      int ready = poll_soon(watch, 2, wait_ms, heard ? LINK_SPIN_NANOSECONDS : LINK_START_SPIN_NANOSECONDS);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return ended(LINK_FAILED, std::string("poll: ") + system_error_text(errno));
      if (ready == 0) {
        if (timeout_seconds > 0 && now_ms() - last_progress >= timeout_seconds * 1000L)
          return ended(LINK_SILENT);
        continue;
      }
      if (watch[1].revents) {
        // A process it started may keep the link open: the run ends with
        // the requests it sent, and their answers have no one to take them.
        exited = sending.peer_gone = true;
        owed = bytes_waiting(fd);
      }
      readable = exited || (watch[0].revents & (POLLIN | POLLHUP | POLLERR));
    }
    if (!want_read || !readable) continue;
    if (exited && owed == 0) {
      closed = true;
      held = link_still_open(fd);
      continue;
    }
    std::size_t room = 0;
    unsigned char* space = decoder_space(&decoder, &room);
    if (exited && room > owed) room = owed;
    ssize_t n = recv(fd, space, room, MSG_DONTWAIT);
    if (n > 0) {
      decoder_commit(&decoder, static_cast<std::size_t>(n));
      last_progress = now_ms();
      heard = true;
      if (exited) owed -= static_cast<std::size_t>(n);
    } else if (n == 0 || errno == ECONNRESET) {
      closed = true;
    } else if (exited && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      closed = held = true;  // the count was unknown, and the socket is empty
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return ended(LINK_FAILED, std::string("read: ") + system_error_text(errno));
    }
  }
}
