// The Vim recipe of docs/editors.md, run for real: a range of lines piped
// through muro-host in filter mode by the Vim on the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "testing/editor_session.h"

namespace {

std::string find_vim() {
  for (const char* path : {"/usr/bin/vim", "/usr/local/bin/vim", "/bin/vim"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// Runs the Ex command `filter` on `text` in a Vim without any user setup and
// returns the file as Vim wrote it.
std::string vim_filter(const std::string& vim, EditorSession& s, const std::string& text,
                       const std::string& filter) {
  write_file(s.text_path, text);
  RunResult r = run_program({vim, "-es", "-u", "NONE", "-i", "NONE", "-N", "-c", filter, "-c", "wq",
                             s.text_path});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return read_file(s.text_path);
}

TEST(VimFilter, ARangeFilteredThroughMuroHostIsConvertedInPlace) {
  std::string vim = find_vim();
  if (vim.empty()) GTEST_SKIP() << "vim is not installed: the Vim recipe is not tried";
  EditorSession s;
  s.set_rules("double\t*2\t%g\nhalve\t/2\t%g\n");
  std::string filter = "2,4!" + bin_dir() + "/muro-host --program " + s.program;
  const std::string text = "title\n12\n  3,000 cm\nnote\n7\n";

  EXPECT_EQ(vim_filter(vim, s, text, filter + " --pick 1 -"), "title\n24\n6000\nnote\n7\n");
  EXPECT_EQ(vim_filter(vim, s, text, filter + " --pick 2 -"), "title\n6\n1500\nnote\n7\n");
  // A failed run gives the region back as it was, so Vim loses nothing.
  // Vim reads the command's standard error into the buffer as well, so the
  // message line is sent elsewhere here.
  std::string failed = vim_filter(vim, s, text, filter + " --pick 9 - 2>/dev/null");
  EXPECT_EQ(failed, text);
}

}  // namespace
