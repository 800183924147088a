// The report that ends a run after an arithmetic fault.
#include "convert/fault.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char* fault_word(ArithmeticFault kind) {
  switch (kind) {
    case FAULT_INVALID: return "Domain";
    case FAULT_ZERO_DIVIDE: return "Divide by 0";
    case FAULT_OVERFLOW: return "Overflow";
  }
  return "Domain";
}

// Straight to the descriptor: nothing waits in a buffer when the program ends.
void write_error(const char* text, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(STDERR_FILENO, text, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to say it; the exit status still tells
    }
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void report_fault(ArithmeticFault kind) {
  static const char SUFFIX[] = ".\r\n";
  static const char LAST_LINE[] = "Abnormal program termination\r\n";

  // The first line goes out in one write, so it cannot be split by others.
  char line[64];
  const char* word = fault_word(kind);
  std::size_t size = 0;
  std::memcpy(line, FAULT_LINE_PREFIX, sizeof FAULT_LINE_PREFIX - 1);
  size += sizeof FAULT_LINE_PREFIX - 1;
  std::memcpy(line + size, word, std::strlen(word));
  size += std::strlen(word);
  std::memcpy(line + size, SUFFIX, sizeof SUFFIX - 1);
  size += sizeof SUFFIX - 1;
  write_error(line, size);
  write_error(LAST_LINE, sizeof LAST_LINE - 1);

  // exit, not _exit: see fault.h (host_flush_posts runs at exit).
  std::exit(FAULT_EXIT_STATUS);
}
