#include "muro-host/text/text_output.h"

#include <cstring>

#include "muro-host/text/text_file.h"

namespace {

// Big enough for few writes, small enough that its pages are few.
constexpr std::size_t OUTPUT_CHUNK = 1 << 16;
char chunk[OUTPUT_CHUNK];

}  // namespace

bool write_text(int fd, const HostText& text) {
  std::size_t used = 0;
  bool ok = true;
  for_each_piece(text, [&](const char* bytes, std::size_t size) {
    if (!ok) return;
    if (OUTPUT_CHUNK - used < size) {
      ok = write_all(fd, chunk, used);
      used = 0;
      // A piece as big as the buffer goes out as it is.
      if (ok && size >= OUTPUT_CHUNK) {
        ok = write_all(fd, bytes, size);
        return;
      }
    }
    std::memcpy(chunk + used, bytes, size);
    used += size;
  });
  return ok && write_all(fd, chunk, used);
}
