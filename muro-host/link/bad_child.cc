// muro_bad_child: a program that breaks the link on purpose, for testing
// how muro-host copes with a faulty peer. MURO_BAD_CHILD picks the fault:
//   half-frame     the first bytes of a call, then exit 0
//   bad-magic      a frame that does not start with the magic byte
//   oversized      a frame header claiming a payload over the limit
//   bad-request    a well-framed call with a wrong AX
//   silent         a presence call, then wait forever
//   busy           a presence call, then another every 50 ms forever, so
//                  that no --timeout ends it
// silent and busy append "PID PARENT-PID" to the file MURO_BAD_CHILD_PIDS,
// when it is set, once the first presence call is answered.
//   put-then-exit  rewrite line 1, then exit with MURO_BAD_CHILD_STATUS
//   put-line-break rewrite line 1 with a text holding a CR and an LF, then exit 0
//   menu-then-die  ask for a pick-list, then end by SIGKILL after 1.5 seconds
//   leave-holder   start a process that keeps the link open without using it
//                  (appending its pid to the file MURO_BAD_CHILD_HOLDERS), then
//                  as put-then-exit; the holder ends when the link closes under
//                  it, or after 10 seconds
//   put-on-input   say "waiting" on standard output, wait for a byte on
//                  standard input, then rewrite line 1 and exit 0 (95 at
//                  once if it started with a signal of muro-host's blocked)
//   cpus           a presence call, then write the CPUs it may run on and
//                  those its parent may (their Cpus_allowed_list lines) to
//                  the file MURO_BAD_CHILD_CPUS, exit 0
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/link_protocol.h"
#include "muro-host/base/io.h"

namespace {

int link_fd = -1;
FrameDecoder decoder;

void send_bytes(const unsigned char* bytes, std::size_t size) {
  if (!write_all(link_fd, reinterpret_cast<const char*>(bytes), size)) _exit(90);
}

void send_frame(FrameKind kind, uint16_t bx, uint16_t cx, const void* data, std::size_t size) {
  static unsigned char frame[LINK_FRAME_MAX];
  Registers regs;
  regs.ax = HOST_CALL_ID;
  regs.bx = bx;
  regs.cx = cx;
  send_bytes(frame, encode_frame(frame, sizeof frame, kind, regs, data, size));
}

void await_answer() {
  Frame frame;
  std::string err;
  for (;;) {
    DecodeResult r = decoder_next(&decoder, &frame, &err);
    if (r == DECODE_FRAME) return;
    if (r == DECODE_ERROR) _exit(91);
    std::size_t room = 0;
    unsigned char* space = decoder_space(&decoder, &room);
    ssize_t n = read(link_fd, space, room);
    if (n <= 0) _exit(92);
    decoder_commit(&decoder, static_cast<std::size_t>(n));
  }
}

void call_present() {
  send_frame(FRAME_CALL, REQUEST_PRESENT, HOST_SIGNATURE, nullptr, 0);
  await_answer();
}

[[noreturn]] void put_then_exit() {
  call_present();
  const char text[] = "rewritten";
  send_frame(FRAME_POST, REQUEST_PUT_LINE, 1, text, sizeof text);
  const char* status = std::getenv("MURO_BAD_CHILD_STATUS");
  std::exit(status ? std::atoi(status) : 0);
}

// Forks the holder. It lets go of the standard streams, which are
// muro-host's or its caller's, so that only the link stays held.
void start_holder() {
  pid_t pid = fork();
  if (pid < 0) _exit(93);
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
    pollfd watch = {link_fd, 0, 0};  // no events asked: only the hang-up wakes it
    poll(&watch, 1, 10 * 1000);
    _exit(0);
  }
  const char* holders = std::getenv("MURO_BAD_CHILD_HOLDERS");
  if (FILE* out = holders ? std::fopen(holders, "a") : nullptr) {
    std::fprintf(out, "%d\n", static_cast<int>(pid));
    std::fclose(out);
  }
}

// Appends this process's pid and its parent's to MURO_BAD_CHILD_PIDS.
void note_pid() {
  const char* pids = std::getenv("MURO_BAD_CHILD_PIDS");
  if (FILE* out = pids ? std::fopen(pids, "a") : nullptr) {
    std::fprintf(out, "%d %d\n", static_cast<int>(getpid()), static_cast<int>(getppid()));
    std::fclose(out);
  }
}

}  // namespace

int main() {
  const char* fd_text = std::getenv(LINK_FD_VARIABLE);
  const char* mode = std::getenv("MURO_BAD_CHILD");
  if (!fd_text || !mode) return 99;
  link_fd = std::atoi(fd_text);
  decoder_init(&decoder, SIDE_PROGRAM);
  std::string fault = mode;

  if (fault == "half-frame") {
    unsigned char frame[LINK_FRAME_MAX];
    Registers regs;
    regs.ax = HOST_CALL_ID;
    std::size_t size = encode_frame(frame, sizeof frame, FRAME_CALL, regs, nullptr, 0);
    send_bytes(frame, size - 4);
    return 0;
  }
  if (fault == "bad-magic") {
    unsigned char frame[LINK_FRAME_MAX];
    Registers regs;
    regs.ax = HOST_CALL_ID;
    std::size_t size = encode_frame(frame, sizeof frame, FRAME_CALL, regs, nullptr, 0);
    frame[0] = 'X';
    send_bytes(frame, size);
    pause();
  }
  if (fault == "oversized") {
    const unsigned char header[LINK_HEADER_SIZE] = {LINK_MAGIC, LINK_VERSION, FRAME_POST, 0,
                                                    0x00, 0x00, 0x10, 0x00};  // 1 MiB
    send_bytes(header, sizeof header);
    pause();
  }
  if (fault == "bad-request") {
    unsigned char frame[LINK_FRAME_MAX];
    Registers regs;
    regs.ax = 0x1234;
    send_bytes(frame, encode_frame(frame, sizeof frame, FRAME_CALL, regs, nullptr, 0));
    pause();
  }
  if (fault == "silent") {
    call_present();
    note_pid();
    for (;;) pause();
  }
  if (fault == "busy") {
    call_present();
    note_pid();
    for (;;) {
      usleep(50 * 1000);
      call_present();
    }
  }
  if (fault == "put-then-exit") put_then_exit();
  if (fault == "leave-holder") {
    start_holder();
    put_then_exit();
  }
  if (fault == "put-line-break") {
    call_present();
    const char text[] = "one\rtwo\nthree";
    send_frame(FRAME_POST, REQUEST_PUT_LINE, 1, text, sizeof text);
    return 0;
  }
  if (fault == "menu-then-die") {
    call_present();
    // Width 6: the second item is wider than the list.
    const char menu[] = "\x06\x02Title\0one\0truncated label";
    send_frame(FRAME_CALL, REQUEST_MENU, 1, menu, sizeof menu);
    usleep(1500 * 1000);
    raise(SIGKILL);
  }
  if (fault == "cpus") {
    call_present();
    const char* cpus = std::getenv("MURO_BAD_CHILD_CPUS");
    FILE* out = cpus ? std::fopen(cpus, "w") : nullptr;
    if (!out) return 93;
    for (std::string process : {std::string("self"), std::to_string(getppid())}) {
      std::string status;
      int in = open(("/proc/" + process + "/status").c_str(), O_RDONLY);
      if (in < 0 || read_all(in, &status, 1 << 16) != READ_AT_END) return 96;
      close(in);
      std::size_t at = status.find("Cpus_allowed_list:");
      if (at == std::string::npos) return 97;
      std::fputs((status.substr(at, status.find('\n', at) - at) + "\n").c_str(), out);
    }
    return std::fclose(out) == 0 ? 0 : 93;
  }
  if (fault == "put-on-input") {
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      if (sigismember(&blocked, sig)) return 95;
    call_present();
    const char waiting[] = "waiting\n";
    if (write(STDOUT_FILENO, waiting, sizeof waiting - 1) != sizeof waiting - 1) return 93;
    char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) return 94;
    const char text[] = "rewritten";
    send_frame(FRAME_POST, REQUEST_PUT_LINE, 1, text, sizeof text);
    return 0;
  }
  return 98;
}
