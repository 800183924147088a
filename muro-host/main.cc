// muro-host: the editor side of vizuzi's link, for the shell and for other
// editors. See docs/muro-host.1.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "muro-host/base/user_locale.h"
#include "muro-host/cli/options.h"
#include "muro-host/commands/host_commands.h"
#include "muro-host/rules/program_path.h"

namespace {

// A standard descriptor that the caller closed would go to the next file
// opened (the trace would take standard output, the link standard error),
// so /dev/null takes its place first. open gives the lowest free number,
// which is `fd` itself once those below it are open. One poll finds the
// closed ones (POLLNVAL), one fcntl each where poll cannot be had.
void fill_closed_standard_descriptors() {
  pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  bool polled = poll(standard, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    bool closed = polled ? (standard[fd].revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    int null_fd = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  fill_closed_standard_descriptors();
  HostOptions options;
  std::string err;
  if (!parse_options(argc, argv, &options, &err)) return refuse_command(err, owes_input_back(argc, argv));
  // A run takes the user's locale only where it shows the pick-list, or
  // decides a text's encoding from it, or says a system error; these modes
  // show rules and read messages in it throughout.
  if (options.mode & (MODE_LIST | MODE_CHECK_RULES | MODE_LSP)) use_user_locale();
  if (options.mode == MODE_HELP) return help_command(options);
  if (options.mode == MODE_VERSION) return version_command();
  std::string program;
  if (!find_program(options.program, &program, &err))
    return refuse_command(err, options.mode == MODE_FILTER && !options.diff);
  if (options.mode == MODE_CHECK_RULES) return check_rules_command(options, program);
  if (options.mode == MODE_LIST) return list_command(options, program);
  if (options.mode == MODE_LSP) return lsp_command(options, program);
  run_command(options, program);
}
