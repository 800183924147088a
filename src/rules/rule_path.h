// Where a program's rule file lies.
#pragma once

#include <cstddef>

// Writes the rule file's name for the program at `program_path` into `out`
// (room for `capacity` bytes with the zero byte): a name ending in a dot and
// three characters has those three replaced by "cfg"; any other name gets
// ".cfg" appended. Returns false, leaving `out` empty, when the name does
// not fit or the path is empty.
bool rule_file_name(const char* program_path, char* out, std::size_t capacity);

// Turns the "cfg" that ends a name made by rule_file_name into "CFG": the
// second name tried where the first is absent, so that a case-sensitive file
// system finds `CONV.CFG` beside `CONV.EXE` as a case-blind one does.
void upper_case_extension(char* rule_file);

// Writes the path of the rule file that the program at `program_path` reads
// into `out` (room for `capacity` bytes): the name rule_file_name makes, or,
// where no file of that name exists (not even a folder or a broken one), the
// same with upper_case_extension when something of that name exists.
// `*present` tells whether something exists under the name written; only
// then is there a file to open. Returns false, leaving `out` empty, when
// the name does not fit or the path is empty.
bool find_rule_file(const char* program_path, char* out, std::size_t capacity, bool* present);

// Writes the path of the running executable into `out` (room for `capacity`
// bytes). Returns false when it cannot be found or does not fit.
bool own_executable_path(char* out, std::size_t capacity);
