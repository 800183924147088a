// One request to the editor: the platform's way of reaching it.
#pragma once

#include <cstddef>

#include "host/registers.h"

// The program buffer that a request's far address (ES:DX) names: the bytes
// sent with the request and the room for what the answer puts there.
struct FarBuffer {
  unsigned char* data;
  std::size_t send_size;         // bytes of `data` that go out with the request
  std::size_t receive_capacity;  // bytes the answer may write into `data`
};

// Whether the program reads the request's answer, and when. An answer that
// is never read need not be waited for; one read later (a call that is not
// a get line) is not waited for until then, so the program goes on while
// the editor answers. Requests still reach the editor in order.
enum AnswerUse { ANSWER_READ, ANSWER_NOT_READ, ANSWER_READ_LATER };

// Makes one request and returns the registers of the answer. `far` may be
// null when the request names no buffer. Without an editor the request
// reaches nobody and the registers come back as they went.
Registers host_call(const Registers& request, const FarBuffer* far, AnswerUse use);

// For the last call made with ANSWER_READ_LATER: reads its answer now,
// unless a call since has (every call reads the answers owed before its
// own), its data written into the FarBuffer it named (which must live
// until then). Without an editor, nothing.
void host_take_later_answer();

// Sends the requests still gathered for the editor (posts wait until the
// next call); nothing without an editor. The link registers it with atexit
// when it opens, so a program that ends through std::exit, report_fault's
// end included (convert/fault.h), delivers every request it made; _exit
// skips it.
void host_flush_posts();

// Exit status when the link to the editor breaks after the editor was found.
constexpr int LINK_BROKEN_STATUS = 4;
