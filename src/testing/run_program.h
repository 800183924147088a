// Test support: running the built programs and reading what they did.
#pragma once

#include <set>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// The folder holding the built programs (VIZUZI_BIN_DIR, set by CTest).
std::string bin_dir();

// Runs `argv` (argv[0] a path) with `input` on standard input and the
// environment changed by `env` ("NAME=value" sets, "NAME" unsets). Throws
// (so the test fails) when the pipes or the process cannot be made.
RunResult run_program(const std::vector<std::string>& argv, const std::string& input = "",
                      const std::vector<std::string>& env = {});

// In a child after fork: changes the environment as `env` says ("NAME=value"
// sets, "NAME" unsets) and runs `argv` (argv[0] a path), or ends with 127.
[[noreturn]] void exec_program(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// Starts `argv` as exec_program runs it, its standard input from `in_path`
// and its output and errors into `out_path` and `err_path` (one file where
// they are the same), without waiting for it: its pid.
pid_t start_program(const std::vector<std::string>& argv, const std::string& in_path, const std::string& out_path,
                    const std::string& err_path, const std::vector<std::string>& env = {});

// Exactly one line, from muro-host: what its errors are.
bool one_host_line(const std::string& err);

// The names of the files in `folder`.
std::set<std::string> names_in(const std::string& folder);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);

// A fresh folder under /tmp, removed with its files when the object goes.
// Throws (so the test fails) when it cannot be made.
struct TempDir {
  explicit TempDir(const std::string& root = "/tmp");  // the folder is made under `root`
  ~TempDir();
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// muro-host and the vizuzi beside it (with its rule file), where a test
// that mounts a file system over /tmp still finds them: the built ones, or,
// when those lie under /tmp, copies in a folder under /var/tmp.
struct ProgramsOutsideTmp {
  ProgramsOutsideTmp();
  TempDir dir{"/var/tmp"};
  std::string host;  // the muro-host to run
};

// A fresh folder on a tmpfs of its own mounted noexec, where no program can
// be run whatever its mode; unmounted and removed when the object goes.
// `mounted` is false where this process may not mount one (not root).
struct NoexecFolder {
  NoexecFolder();
  ~NoexecFolder();
  NoexecFolder(const NoexecFolder&) = delete;
  NoexecFolder& operator=(const NoexecFolder&) = delete;
  TempDir dir;
  bool mounted = false;
};
