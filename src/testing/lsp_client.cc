/*
 * Drives a language server child over two pipes, one into its standard input and one from its
 * standard output. The constructor forks and keeps the parent's two ends; send frames a body for
 * send_raw, and receive gathers bytes in pending until a whole message is there. finish ends the
 * session in order, while the destructor kills a server that is still running.
 */
#include "testing/lsp_client.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "testing/run_program.h"

LspClient::LspClient(const std::vector<std::string>& options, const std::string& folder) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  // Absolute: the server starts in `folder`.
  std::vector<std::string> argv = {std::filesystem::absolute(bin_dir() + "/muro-host").string(), "--lsp"};
  argv.insert(argv.end(), options.begin(), options.end());
  pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    if (chdir(folder.c_str()) != 0) _exit(127);
    exec_program(argv, {});
  }
  close(in[0]);
  // While the parent held this write end too, reading would not see end of file when the server
  // exits.
  close(out[1]);
  to_server = in[1];
  from_server = out[0];
  // Writing to a server that has ended then fails with EPIPE, which send_raw throws, instead of a
  // signal ending the test process.
  signal(SIGPIPE, SIG_IGN);
}

LspClient::~LspClient() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (to_server >= 0) close(to_server);
  if (from_server >= 0) close(from_server);
}

void LspClient::send_raw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(to_server, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("write to the server: ") + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

void LspClient::send(const std::string& body) {
  send_raw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Takes a message from pending before reading more, since one read may bring several. For
// "Content-Length: 2", a blank line and "{}", end is 17 and 17 + 4 + 2 = 23 bytes are needed;
// anything beyond stays for the next call. A header without a length counts as an empty body.
std::string LspClient::receive(int wait_ms) {
  while (true) {
    std::size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::size_t at = pending.find("Content-Length: ");
      std::size_t length = at < end ? std::stoul(pending.substr(at + 16)) : 0;
      if (pending.size() >= end + 4 + length) {
        std::string body = pending.substr(end + 4, length);
        pending.erase(0, end + 4 + length);
        return body;
      }
    }
    pollfd watch{from_server, POLLIN, 0};
    if (poll(&watch, 1, wait_ms) <= 0) return "";
    char chunk[65536];
    ssize_t n = read(from_server, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    pending.append(chunk, static_cast<std::size_t>(n));
  }
}

int LspClient::finish() {
  close(to_server);
  // Marks descriptor and pid as used up, so that the destructor neither closes nor kills something
  // that has since taken the same number.
  to_server = -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
