// The rule table: the entries of the rule file beside the program, loaded
// once per run, and the pick-list descriptor built from their labels.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "rules/menu_desc.h"

constexpr int MAX_ENTRIES = 20;     // reading stops when the table is full
constexpr int MENU_MIN_WIDTH = 20;  // the pick-list width before any label
constexpr int MENU_MAX_WIDTH = 127; // the most the signed 8-bit width holds

// Scratch line buffer of the rule-file reader: 255 bytes and a zero byte.
constexpr std::size_t WORK_BUFFER_SIZE = 256;
extern char work_buffer[WORK_BUFFER_SIZE];

// The rule file's name; a path that does not fit counts as a file that
// cannot be opened.
constexpr std::size_t TABLE_PATH_SIZE = PATH_MAX;
extern char table_path[TABLE_PATH_SIZE];

struct ConversionTable {
  int16_t entry_count;
  char* label[MAX_ENTRIES];  // entry i's label; the start of its heap block
  char* rule[MAX_ENTRIES];   // entry i's rule, inside the same block
  MenuDesc menu;             // items refer to `label`
};
extern ConversionTable conversion_table;

// Loads the rule file named after the running program's own executable
// (argv is taken as main received it): its extension "cfg", or "CFG" where
// no "cfg" file exists (find_rule_file); table_path holds that name. Returns -1
// when the file cannot be opened (nothing changes), 0 otherwise, also when
// no entry was loaded.
int16_t load_table(char** argv);

// The same for the program at `program_path`: muro-host uses it to list the
// rules of the vizuzi it would start.
int16_t load_table_from(const char* program_path);

// The same for the rule file at `rule_path` itself (-1: it cannot be
// opened, or is not a regular file): muro-host reads the one it found
// without looking for it again. table_path is left as it was.
int16_t load_table_file(const char* rule_path);

// The pick-list width after a label of `label_length` bytes is loaded with
// the width at `width`. It grows in file order: a label longer than the
// width sets it to the label's length plus one, and a label of 126 bytes or
// more sets MENU_MAX_WIDTH.
int8_t menu_width_after(int8_t width, std::size_t label_length);

// Releases the block of every loaded entry and leaves the table as it was
// before any load: no entries, the pick-list at its narrowest.
void free_table();
