#include "rules/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rules/rule_line.h"
#include "rules/rule_path.h"

char work_buffer[WORK_BUFFER_SIZE];
char table_path[TABLE_PATH_SIZE];
ConversionTable conversion_table = {0, {}, {}, {MENU_MIN_WIDTH, 0, MENU_TITLE, conversion_table.label}};

namespace {

bool add_entry() {
  // A zero byte inside the line ends its text, as the reader's C string does.
  std::size_t length = std::strlen(work_buffer);
  char* block = static_cast<char*>(std::malloc(length + 1));
  if (!block) return false;
  std::memcpy(block, work_buffer, length + 1);

  int16_t i = conversion_table.entry_count;
  conversion_table.label[i] = block;
  conversion_table.rule[i] = block;
  if (char* tab = std::strchr(block, '\t')) {
    *tab = '\0';
    conversion_table.rule[i] = tab + 1;
  }
  conversion_table.menu.width = menu_width_after(conversion_table.menu.width, std::strlen(block));
  conversion_table.entry_count = static_cast<int16_t>(i + 1);
  return true;
}

// The rule file's bytes one at a time, read a block at a time straight
// from its descriptor (no stdio stream: it would ask for the descriptor's
// flags and size again). EOF at the end and on a read error.
struct RuleFileBytes {
  explicit RuleFileBytes(int descriptor) : fd(descriptor) {}
  int fd;
  std::size_t at = 0, end = 0;
  unsigned char block[4096];
  int next() {
    if (at == end) {
      ssize_t n;
      while ((n = read(fd, block, sizeof block)) < 0 && errno == EINTR) {
      }
      if (n <= 0) return EOF;
      at = 0;
      end = static_cast<std::size_t>(n);
    }
    return block[at++];
  }
};

// Opens the rule file for reading, or gives -1. Only a regular file is a
// rule file: a folder, a device or a pipe in its place counts as no file, so
// reading always meets the file's end (a device such as /dev/zero has none)
// and opening never waits for a pipe's writer.
int open_rule_file(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  close(fd);
  return -1;
}

}  // namespace

int8_t menu_width_after(int8_t width, std::size_t label_length) {
  if (static_cast<std::size_t>(width) >= label_length) return width;
  return static_cast<int8_t>(label_length + 1 > MENU_MAX_WIDTH ? MENU_MAX_WIDTH : label_length + 1);
}

int16_t load_table_file(const char* rule_path) {
  RuleFileBytes file(open_rule_file(rule_path));
  if (file.fd < 0) return -1;

  bool at_end = false;
  while (!at_end && conversion_table.entry_count < MAX_ENTRIES) {
    RuleLine line = read_rule_line([&file] { return file.next(); }, work_buffer, sizeof work_buffer);
    if (!line.got_any) break;
    at_end = line.at_end;
    if (is_comment_line(work_buffer)) continue;
    if (!add_entry()) break;  // out of memory: keep what was loaded
  }
  close(file.fd);
  return 0;
}

int16_t load_table_from(const char* program_path) {
  bool present = false;
  if (!find_rule_file(program_path, table_path, sizeof table_path, &present) || !present) return -1;
  return load_table_file(table_path);
}

int16_t load_table(char** argv) {
  // The rule file lies beside the executable itself, wherever argv[0] points.
  char program_path[TABLE_PATH_SIZE];
  if (own_executable_path(program_path, sizeof program_path)) return load_table_from(program_path);
  if (argv[0] && std::strchr(argv[0], '/')) return load_table_from(argv[0]);
  return -1;
}

void free_table() {
  for (int16_t i = 0; i < conversion_table.entry_count; ++i) {
    std::free(conversion_table.label[i]);
    conversion_table.label[i] = conversion_table.rule[i] = nullptr;
  }
  conversion_table.entry_count = 0;
  conversion_table.menu.width = MENU_MIN_WIDTH;
  conversion_table.menu.count = 0;
}
