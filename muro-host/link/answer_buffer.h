// The answers waiting to be written to the program, oldest first: frames
// built in one buffer, and the long line texts of get-line answers, which
// go out from where the text holds them (a gathered write) instead of
// being copied in between the frames' other bytes.
#pragma once

#include <sys/uio.h>

#include <cstddef>

#include "host/link_protocol.h"

// Room for a whole get-line answer and one more frame, so that the server
// never stops reading the program's requests while the program has not
// yet read the batches of a get-line answer.
constexpr std::size_t ANSWER_BUFFER_SIZE = 2 * LINE_ANSWER_MAX;

// A text this long goes out from where it lies: below it, copying it costs
// less than the piece more that the write takes.
constexpr std::size_t ANSWER_GATHER_MIN = 512;
// Texts that may wait to go out so, as many as a whole get-line answer
// holds; past them, texts are copied.
constexpr std::size_t ANSWER_PIECES_MAX = LINE_ANSWER_MAX / ANSWER_GATHER_MIN + 1;

// `size` bytes at `bytes` that go out after the buffer's bytes before
// offset `at`. They must stay in place until sent: only texts that never
// change while the link is served (the text as read) are given so.
struct AnswerPiece {
  std::size_t at;
  const char* bytes;
  std::size_t size;
};

struct AnswerBuffer {
  std::size_t start = 0;  // first byte not yet written
  std::size_t end = 0;    // first free byte
  std::size_t first_piece = 0;  // pieces[first_piece, end_piece) wait to go out
  std::size_t end_piece = 0;
  std::size_t piece_sent = 0;  // bytes of pieces[first_piece] already written
  // The bytes first, in the page of the words above: a run without long
  // lines never touches the pieces.
  unsigned char bytes[ANSWER_BUFFER_SIZE];
  AnswerPiece pieces[ANSWER_PIECES_MAX];
};

inline bool answers_all_sent(const AnswerBuffer* answers) {
  return answers->start == answers->end && answers->first_piece == answers->end_piece;
}

// Moves the answers not yet written to the front.
void compact_answers(AnswerBuffer* answers);

// Forgets them all: the program will not take them, or all are written.
inline void answers_drop(AnswerBuffer* answers) {
  answers->start = answers->end = 0;
  answers->first_piece = answers->end_piece = answers->piece_sent = 0;
}

// Room at the end of the buffer: at least LINK_FRAME_MAX once the answers
// held are written. When all are written the next starts at the front, so
// the buffer's first pages serve the whole run.
inline std::size_t answer_room(AnswerBuffer* answers) {
  if (answers_all_sent(answers)) {
    answers_drop(answers);
  } else if (ANSWER_BUFFER_SIZE - answers->end < LINK_FRAME_MAX) {
    compact_answers(answers);
  }
  return ANSWER_BUFFER_SIZE - answers->end;
}

// Sends `size` bytes at `bytes` after the buffer's bytes before `at` (not
// before the end of the answers held); false, with nothing done, when no
// more pieces fit: then copy them.
inline bool answer_gather(AnswerBuffer* answers, std::size_t at, const char* bytes,
                          std::size_t size) {
  if (answers->end_piece == ANSWER_PIECES_MAX) return false;
  answers->pieces[answers->end_piece++] = AnswerPiece{at, bytes, size};
  return true;
}

// The answers not yet written, in order, as at most `most` pieces for one
// gathered write; returns how many.
std::size_t answer_iovecs(const AnswerBuffer* answers, iovec* out, std::size_t most);
// Records that the first `count` bytes of them were written.
void answers_sent(AnswerBuffer* answers, std::size_t count);
