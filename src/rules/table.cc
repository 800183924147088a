#include "rules/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rules/rule_path.h"

char work_buffer[WORK_BUFFER_SIZE];
char table_path[TABLE_PATH_SIZE];
ConversionTable conversion_table = {0, {}, {}, {MENU_MIN_WIDTH, 0, MENU_TITLE, conversion_table.label}};

namespace {

constexpr int CTRL_Z = 0x1A;

// Reads one line of the rule file into work_buffer the way a DOS text file
// reads: carriage returns vanish and a Ctrl-Z ends the file. At most 255
// bytes are kept; the rest of a longer line, up to its line feed, is
// dropped, so an over-long line gives one entry cut at 255 bytes rather
// than stray entries made of its tail. Returns false at the end of the file.
bool read_rule_line(std::FILE* file, bool* at_end) {
  std::size_t length = 0;
  bool got_any = false;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF || c == CTRL_Z) {
      *at_end = true;
      break;
    }
    if (c == '\r') continue;
    got_any = true;
    if (c == '\n') break;
    if (length < WORK_BUFFER_SIZE - 1) work_buffer[length++] = static_cast<char>(c);
  }
  work_buffer[length] = '\0';
  return got_any;
}

// The width grows in file order: a label longer than the current width sets
// it to the label's length plus one. The signed 8-bit field holds at most
// 127, so a label of 126 bytes or more sets that widest value.
void widen_menu(std::size_t label_length) {
  MenuDesc& menu = conversion_table.menu;
  if (static_cast<std::size_t>(menu.width) < label_length)
    menu.width = static_cast<int8_t>(label_length + 1 > 127 ? 127 : label_length + 1);
}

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
  widen_menu(std::strlen(block));
  conversion_table.entry_count = static_cast<int16_t>(i + 1);
  return true;
}

// Opens the rule file for reading, or gives null. Only a regular file is a
// rule file: a folder, a device or a pipe in its place counts as no file, so
// reading always meets the file's end (a device such as /dev/zero has none)
// and opening never waits for a pipe's writer.
std::FILE* open_rule_file(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info;
  std::FILE* file = nullptr;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

}  // namespace

int16_t load_table_from(const char* program_path) {
  if (!rule_file_name(program_path, table_path, sizeof table_path)) return -1;
  std::FILE* file = open_rule_file(table_path);
  if (!file) return -1;

  bool at_end = false;
  while (!at_end && conversion_table.entry_count < MAX_ENTRIES) {
    if (!read_rule_line(file, &at_end)) break;
    if (work_buffer[0] == ';') continue;
    if (!add_entry()) break;  // out of memory: keep what was loaded
  }
  std::fclose(file);
  return 0;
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
