// Test support: the real `muro-host --lsp` as a child on two pipes, spoken
// to as a client would: messages framed and sent, answers read back whole.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct LspClient {
  // Starts `muro-host --lsp` with `options` after --lsp, in `folder` (its
  // working folder). Throws (so the test fails) when it cannot.
  explicit LspClient(const std::vector<std::string>& options = {}, const std::string& folder = ".");
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;

  // Writes `bytes` as they are, or `body` framed with its Content-Length.
  void send_raw(const std::string& bytes);
  void send(const std::string& body);
  // The body of the next message from the server; empty when none came
  // within `wait_ms` (a bound so a broken server fails the test instead of
  // hanging it) or the server closed its output.
  std::string receive(int wait_ms = 10000);
  // Closes the server's input and waits for it: its exit status, or 128 +
  // the signal that ended it.
  int finish();

  pid_t pid = -1;
  int to_server = -1;
  int from_server = -1;
  std::string pending;  // bytes read past the last message
};
