#include "muro-host/lsp/message_loop.h"

std::string take_bytes(FrameReader* reader, RpcSession* session, std::string_view bytes) {
  std::string out;
  reader->feed(bytes);
  while (!session->exited()) {
    Frame frame = reader->next();
    if (frame.kind == FRAME_NONE) break;
    if (frame.kind == FRAME_REFUSED) {
      out += frame_message(session->refusal(frame.problem));
      continue;
    }
    for (const std::string& message : session->handle(frame.body)) out += frame_message(message);
    // A Content-Length too long took in the next message's header: it is
    // read again from there.
    std::size_t next = session->last_unparsed() ? find_content_length(frame.body) : std::string::npos;
    if (next != std::string::npos) reader->give_back(std::string_view(frame.body).substr(next));
  }
  return out;
}
