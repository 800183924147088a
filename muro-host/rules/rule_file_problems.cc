/*
 * Turns a rule file on disk into one string for each rule that vizuzi loads: the bytes are read up
 * to a limit, checked by problems_of_each_rule, and each rule's messages condensed. A file that is
 * not present or cannot be read gives an empty list, and its error text is dropped.
 */
#include "muro-host/rules/rule_file_problems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "muro-host/base/io.h"
#include "muro-host/base/user_locale.h"
#include "muro-host/rules/rule_check.h"

bool read_rule_bytes(const std::string& path, std::size_t limit, std::string* bytes, bool* more,
                     std::string* err) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before fstat could
  // refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *err = path + ": cannot be read (" + system_error_text(errno) + "); give the path of a rule file with --rules FILE";
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *err = path + ": is not a regular file; give the path of a rule file with --rules FILE";
    close(fd);
    return false;
  }
  bytes->clear();
  ReadEnd end = read_all(fd, bytes, limit);  // one byte more tells whether the file goes on
  // close may change errno, so the value left by the read is kept for the message.
  int read_errno = errno;
  close(fd);
  if (end != READ_AT_END && end != READ_PAST_MOST) {
    *err = path + ": cannot be read (" + system_error_text(read_errno) + ")";
    return false;
  }
  *more = end == READ_PAST_MOST;
  bytes->resize(std::min(bytes->size(), limit));
  return true;
}

std::vector<std::string> rule_problem_lines(const RuleSource& rules) {
  std::string bytes, err;
  bool more = false;
  if (!rules.present || !read_rule_bytes(rules.path, RULE_FILE_CHECKED_MAX, &bytes, &more, &err)) return {};
  std::vector<std::string> lines;
  for (const std::vector<RuleProblem>& problems : problems_of_each_rule(bytes, more)) {
    // A rule without problems still gets an empty string, so index i stays rule i + 1. Three
    // problems give the first message and " (and 2 more problems)".
    std::string line = problems.empty() ? "" : problems.front().message;
    if (problems.size() > 1)
      line += " (and " + std::to_string(problems.size() - 1) + (problems.size() == 2 ? " more problem)" : " more problems)");
    lines.push_back(line);
  }
  return lines;
}
