// A rule file's bytes as the checker reads them, and the checker's word on
// each of its rules (rule_check.h), for --check-rules and for the
// pick-list, which marks the rules that have a problem.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "muro-host/rules/rule_source.h"

// The most of a rule file that is checked. vizuzi reads at most 20 rules
// of 255 bytes, so a file this large is no rule file meant as one; past it
// the check stops with one more problem on the line where it stopped.
constexpr std::size_t RULE_FILE_CHECKED_MAX = 1 << 20;

// Reads at most `limit` bytes of the regular file at `path` into *bytes;
// *more tells whether the file goes on. Opened as vizuzi's loader opens it,
// never waiting for a pipe's writer. False with *err.
bool read_rule_bytes(const std::string& path, std::size_t limit, std::string* bytes, bool* more,
                     std::string* err);

// One line for each rule of `rules`, in pick-list order: the checker's
// first problem on the rule's line, with how many more there are, or ""
// for a rule without one. Empty when there is no file to read.
std::vector<std::string> rule_problem_lines(const RuleSource& rules);
