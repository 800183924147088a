/*
 * Runs the language server loop: chunks read from one descriptor pass through a frame reader and a
 * session, and the framed answers go to the other. Both objects live across reads, so a message
 * may arrive in pieces.
 */
#include "muro-host/lsp/lsp_server.h"

#include <unistd.h>

#include <cerrno>

#include "muro-host/base/io.h"
#include "muro-host/base/signal_guard.h"
#include "muro-host/lsp/message_loop.h"
#include "muro-host/lsp/vizuzi_server.h"

int serve_language_server(const HostOptions& options, const std::string& program, int in_fd, int out_fd) {
  guard_install("");  // before anything is staged, so that a signal removes it
  VizuziServer server(options, program);
  RpcSession session(server.requests(), server.notifications());
  FrameReader reader;
  char chunk[64 * 1024];
  while (!session.exited()) {
    ssize_t got = read(in_fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 1;  // the client went away without exit
    std::string out = take_bytes(&reader, &session, std::string_view(chunk, static_cast<std::size_t>(got)));
    if (!out.empty() && !write_all(out_fd, out.data(), out.size())) return 1;
  }
  // Reached through the client's exit; end of input, a failed read or a failed write return 1
  // above, even after shutdown.
  return session.exit_status();
}
