/*
 * Gathers the pieces of a text into a fixed array on the stack and hands each full batch to
 * writev, finishing one batch before gathering the next so that the bytes keep their order.
 */
#include "muro-host/text/text_output.h"

#include <limits.h>
#include <sys/uio.h>

#include <cerrno>

namespace {

// Pieces handed to the kernel in one call.
constexpr int PIECES_PER_WRITE = IOV_MAX < 1024 ? IOV_MAX : 1024;

// Writes all of `count` pieces, picking up after a short write.
bool write_pieces(int fd, iovec* pieces, int count) {
  while (count > 0) {
    ssize_t n = writev(fd, pieces, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    auto done = static_cast<std::size_t>(n);
    // With pieces of 5 and 4 bytes and 7 written, the first is dropped and the second goes on 2
    // bytes in.
    while (count > 0 && done >= pieces->iov_len) {
      done -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + done;
      pieces->iov_len -= done;
    }
  }
  return true;
}

}  // namespace

bool write_text(int fd, const HostText& text) {
  iovec pieces[PIECES_PER_WRITE];
  int count = 0;
  bool ok = true;
  for_each_piece(text, [&](const char* bytes, std::size_t size) {
    if (!ok) return;
    pieces[count++] = iovec{const_cast<char*>(bytes), size};
    if (count == PIECES_PER_WRITE) {
      ok = write_pieces(fd, pieces, count);
      count = 0;
    }
  });
  // An empty last batch makes no call.
  return ok && write_pieces(fd, pieces, count);
}
