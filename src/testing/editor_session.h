// Test support: a copy of the real vizuzi in a folder of its own, with a
// rule file beside it, run under the real muro-host on a text file.
#pragma once

#include <string>
#include <vector>

#include "testing/run_program.h"

struct EditorSession {
  EditorSession();

  // Writes the rule file beside the copied program; without a call there is none.
  void set_rules(const std::string& contents);
  // Copies the program and its rule file into `folder`; gives the copy's path.
  std::string copy_into(const std::string& folder) const;
  // Runs muro-host on `text` (written to a file) with `options` before the
  // file name, recording the requests; text and trace are read back after.
  RunResult run(const std::string& text, const std::vector<std::string>& options);

  TempDir dir;
  std::string program;  // the copied vizuzi
  std::string text_path;
  std::string text;     // the file after the run
  std::vector<std::string> trace;
};

// The requests that open every run under the editor.
std::vector<std::string> opening_requests();
// The requests after the pass: the cursor put back on `line`, the closing commands.
std::vector<std::string> closing_requests(int line);
