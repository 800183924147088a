// The frames of a stream handed to a JSON-RPC session, and its answers
// framed back: what a language server does between its descriptors,
// whatever its methods are. A frame refused by the reader is answered
// with an error whose id is null, and a body that does not parse but holds
// the next message's header gives that header back to the reader.
#pragma once

#include <string>
#include <string_view>

#include "muro-host/lsp/frame_reader.h"
#include "muro-host/lsp/json_rpc.h"

// Takes `bytes` in and returns what to write back, framed; stops at exit.
std::string take_bytes(FrameReader* reader, RpcSession* session, std::string_view bytes);
