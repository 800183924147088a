// Feeding fuzz bytes to a link FrameDecoder, shared by the two decoder
// targets. The input is a control byte, an 8-byte seed and the stream:
// - a control byte of 0xFF repeats the stream to some one and a half
//   largest frames in all, so that a small input fills the decoder past its
//   buffer and makes it move its tail to the front (such inputs are slow,
//   so the mark is a single value that mutation seldom makes);
// - the seed picks the chunk sizes in which the stream arrives.
// The stream is decoded twice: in those chunks written through
// decoder_space/decoder_commit, as a socket read would, and in one piece
// through decoder_feed. Both must give the same frames and the same end.
// Every frame must also be the stream's next bytes exactly: encode_frame
// of what was decoded gives them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/link_protocol.h"

// Aborts with a message: what a fuzz target counts as a finding.
[[noreturn]] void stream_fail(const std::string& what);

// An error message from the link must be one line starting "link: ".
void check_link_message(const std::string& err, const char* from);

// Decodes the stream of `data` on `side`, calling `check` on every frame
// that the chunked decoding takes out.
void decode_fuzz_input(LinkSide side, const std::uint8_t* data, std::size_t size,
                       void (*check)(const Frame&));
