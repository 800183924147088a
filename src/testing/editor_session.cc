/*
 * Runs a private copy of vizuzi under muro-host and keeps what the run did to the text. The
 * constructor copies the program, set_rules adds its rule file, and run writes the input, launches
 * the host and reads the text and the trace back into the members, replacing those of the run
 * before.
 */
#include "testing/editor_session.h"

#include <filesystem>
#include <sstream>

EditorSession::EditorSession() {
  program = dir.file("vizuzi");
  std::filesystem::copy_file(bin_dir() + "/vizuzi", program);
  text_path = dir.file("text.txt");
}

void EditorSession::set_rules(const std::string& contents) {
  write_file(program + ".cfg", contents);
}

std::string EditorSession::copy_into(const std::string& folder) const {
  std::string copy = folder + "/vizuzi";
  std::filesystem::copy_file(program, copy);
  // Needs set_rules to have been called: copy_file throws when there is no rule file.
  std::filesystem::copy_file(program + ".cfg", copy + ".cfg");
  return copy;
}

RunResult EditorSession::run(const std::string& input, const std::vector<std::string>& options) {
  write_file(text_path, input);
  std::string trace_path = dir.file("trace");
  // Otherwise a run that records nothing would be credited with the previous trace.
  std::filesystem::remove(trace_path);
  std::vector<std::string> argv = {bin_dir() + "/muro-host", "--program", program, "--trace",
                                   trace_path};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(text_path);
  RunResult result = run_program(argv);
  text = read_file(text_path);
  trace.clear();
  std::istringstream lines(read_file(trace_path));
  for (std::string line; std::getline(lines, line);) trace.push_back(line);
  return result;
}

std::vector<std::string> opening_requests() {
  return {"host_present", "host_command 10", "host_command 2", "host_state"};
}

std::vector<std::string> closing_requests(int line) {
  return {"host_set_cursor " + std::to_string(line) + " 1 0", "host_command 1", "host_command 9",
          "host_command 5"};
}
