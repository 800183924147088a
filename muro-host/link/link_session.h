// The link's I/O: bytes from the program go in big reads into the frame
// decoder, every whole frame is served, and the answers go out in as few
// writes as they fit in.
#pragma once

#include <string>

#include "muro-host/link/request_server.h"

enum LinkEnd {
  LINK_CLOSED,      // the program closed the link between requests
  LINK_HELD,        // the program ended between requests, but another process
                    // (one it started) still holds the link open
  LINK_BAD_FRAME,   // a malformed frame or request; `detail` is the decoder's line
  LINK_HALF_FRAME,  // the link closed inside a frame
  LINK_SILENT,      // nothing moved for the timeout
  LINK_FAILED,      // a read or poll failed; `detail` says how
};

struct LinkResult {
  LinkEnd end = LINK_CLOSED;
  std::string detail;
};

// The link's two buffers: requests not yet decoded, answers not yet sent.
// Too big for the stack; one object lives for the run.
struct LinkBuffers {
  FrameDecoder decoder;
  AnswerBuffer answers;
};

// Serves the program on `fd` through `buffers` until the link ends, or the
// program has ended (`exit_fd` readable; -1: not watched) and every request
// it sent is served. With `timeout_seconds` > 0, a program that sends and
// takes nothing for that long ends the wait; the time the user spends in
// the pick-list does not count.
LinkResult serve_link(HostSession* session, LinkBuffers* buffers, int fd, int exit_fd,
                      int timeout_seconds);
