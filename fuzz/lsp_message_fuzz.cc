// The language server's framing and dispatch on any bytes: the frame
// reader, the JSON-RPC session and the server's own handlers (a rule
// file's diagnostics, the document notifications; no program is there to
// run, so code actions come back empty). Whatever comes in, each frame is
// answered or dropped and nothing throws out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "muro-host/lsp/frame_reader.h"
#include "muro-host/lsp/json_rpc.h"
#include "muro-host/lsp/message_loop.h"
#include "muro-host/lsp/vizuzi_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HostOptions options;
  options.mode = MODE_LSP;
  options.rules = "/nonexistent/vizuzi-fuzz.cfg";
  VizuziServer server(options, "/nonexistent/vizuzi");
  RpcSession session(server.requests(), server.notifications());
  FrameReader reader;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // In two pieces, as a pipe may give them.
  std::size_t half = size / 2;
  take_bytes(&reader, &session, bytes.substr(0, half));
  take_bytes(&reader, &session, bytes.substr(half));
  return 0;
}
