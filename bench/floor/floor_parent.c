// floor_parent CHILD < TEXT > OUT: the editor's half of the floor. Starts
// CHILD (floor_child) on one end of a socket pair, maps the text (standard
// input, a regular file), streams it to the child, which reads it in 64 KiB
// pieces, while it reads the answers, then writes the text out with writev:
// kept lines straight from the mapping, new ones from the answers. What
// two processes cost when they do nothing but move the text; it checks
// only what it needs to be correct on well-formed input.
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

enum { LINK_FD = 3, FIRST_ANSWERS = 1 << 16, IOV_BATCH = 1024 };

static void fail(const char *what) {
  perror(what);
  exit(2);
}

// The answers: 'K' per kept line, 'R' + new line + '\n' per changed one.
struct answers {
  char *bytes;
  size_t used, capacity;
};

// Sends TEXT to the child and gathers its answers until it closes the socket.
static void stream_text(int link, const char *text, size_t size, struct answers *got) {
  size_t sent = 0;
  if (size == 0) shutdown(link, SHUT_WR);
  for (;;) {
    struct pollfd wait_for = {link, POLLIN | (sent < size ? POLLOUT : 0), 0};
    if (poll(&wait_for, 1, -1) < 0) fail("poll");
    if (wait_for.revents & POLLOUT) {
      // All that is left: the socket takes what room it has, so there are
      // as few sends as it can hold pieces.
      ssize_t n = send(link, text + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0 && (sent += (size_t)n) == size) shutdown(link, SHUT_WR);
    }
    if (wait_for.revents & (POLLIN | POLLHUP)) {
      if (got->used == got->capacity && !(got->bytes = realloc(got->bytes, got->capacity *= 2))) fail("realloc");
      ssize_t n = recv(link, got->bytes + got->used, got->capacity - got->used, MSG_DONTWAIT);
      if (n == 0) return;
      if (n > 0) got->used += (size_t)n;
    }
  }
}

// Writes the text with each line replaced as its answer says.
static void write_merged(const char *text, size_t size, const struct answers *got) {
  struct iovec pieces[IOV_BATCH];
  int count = 0;
  const char *answer = got->bytes, *answers_end = got->bytes + got->used;
  for (const char *line = text, *end = text + size; line < end && answer < answers_end;) {
    const char *nl = memchr(line, '\n', (size_t)(end - line));
    const char *next = nl ? nl + 1 : end;
    if (*answer == 'K') {
      pieces[count++] = (struct iovec){(void *)line, (size_t)(next - line)};
      answer++;
    } else {
      const char *answer_end = (const char *)memchr(answer, '\n', (size_t)(answers_end - answer)) + 1;
      pieces[count++] = (struct iovec){(void *)(answer + 1), (size_t)(answer_end - answer - 1)};
      answer = answer_end;
    }
    if (count == IOV_BATCH) {
      if (writev(1, pieces, count) < 0) fail("writev");
      count = 0;
    }
    line = next;
  }
  if (count && writev(1, pieces, count) < 0) fail("writev");
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: floor_parent CHILD < TEXT > OUT\n", stderr);
    return 2;
  }
  int link[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link)) fail("socketpair");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, link[1], LINK_FD);
  char *child_argv[] = {argv[1], NULL};
  pid_t child;
  int error = posix_spawn(&child, argv[1], &actions, NULL, child_argv, environ);
  if (error) {
    fprintf(stderr, "floor_parent: cannot start %s: %s\n", argv[1], strerror(error));
    return 2;
  }
  close(link[1]);

  struct stat st;
  if (fstat(0, &st) || !S_ISREG(st.st_mode)) {
    fputs("floor_parent: standard input must be a regular file\n", stderr);
    return 2;
  }
  size_t size = (size_t)st.st_size;
  const char *text = "";
  if (size && (text = mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, 0, 0)) == MAP_FAILED) fail("mmap");
  fcntl(link[0], F_SETFL, O_NONBLOCK);
  struct answers got = {malloc(FIRST_ANSWERS), 0, FIRST_ANSWERS};
  if (!got.bytes) fail("malloc");
  stream_text(link[0], text, size, &got);
  write_merged(text, size, &got);

  int status;
  if (waitpid(child, &status, 0) < 0) fail("waitpid");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
