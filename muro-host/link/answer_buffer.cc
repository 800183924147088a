/*
 * Walks the queue of unsent answers, where buffer bytes and outside texts interleave by each
 * piece's offset. A write gathers with answer_iovecs, then answers_sent advances start,
 * first_piece and piece_sent by what went out, so the next gather resumes mid-piece. This relies
 * on pieces in ascending offset order, none before start.
 */
#include "muro-host/link/answer_buffer.h"

#include <cstring>

void compact_answers(AnswerBuffer* answers) {
  std::size_t pending = answers->end - answers->start;
  std::memmove(answers->bytes, answers->bytes + answers->start, pending);
  std::size_t pieces = answers->end_piece - answers->first_piece;
  std::memmove(answers->pieces, answers->pieces + answers->first_piece, pieces * sizeof(AnswerPiece));
  // Offsets count from the buffer's front: with start 100, a piece at 120 moves to 20.
  for (std::size_t i = 0; i < pieces; ++i) answers->pieces[i].at -= answers->start;
  answers->start = 0;
  answers->end = pending;
  // piece_sent stays, since the same piece is still first.
  answers->first_piece = 0;
  answers->end_piece = pieces;
}

std::size_t answer_iovecs(const AnswerBuffer* answers, iovec* out, std::size_t most) {
  std::size_t count = 0;
  std::size_t at = answers->start;
  std::size_t sent = answers->piece_sent;
  unsigned char* bytes = const_cast<unsigned char*>(answers->bytes);
  // With start 100, end 160 and 600 bytes at 120, the entries are 20, 600 and 40 bytes.
  for (std::size_t i = answers->first_piece; i < answers->end_piece; ++i) {
    const AnswerPiece& piece = answers->pieces[i];
    if (piece.at > at) {
      if (count == most) return count;
      out[count++] = iovec{bytes + at, piece.at - at};
      at = piece.at;
    }
    if (count == most) return count;
    out[count++] = iovec{const_cast<char*>(piece.bytes) + sent, piece.size - sent};
    // Only the first waiting piece can be partly written.
    sent = 0;
  }
  if (at < answers->end && count < most) out[count++] = iovec{bytes + at, answers->end - at};
  return count;
}

void answers_sent(AnswerBuffer* answers, std::size_t count) {
  while (count > 0) {
    // start stands still while a piece goes out, so pieces sharing an offset follow one another.
    bool at_piece = answers->first_piece < answers->end_piece &&
                    answers->pieces[answers->first_piece].at == answers->start;
    if (!at_piece) {
      std::size_t to = answers->first_piece < answers->end_piece
                           ? answers->pieces[answers->first_piece].at
                           : answers->end;
      std::size_t n = count < to - answers->start ? count : to - answers->start;
      if (n == 0) return;  // more than was held: nothing left to count
      answers->start += n;
      count -= n;
      continue;
    }
    const AnswerPiece& piece = answers->pieces[answers->first_piece];
    std::size_t left = piece.size - answers->piece_sent;
    std::size_t n = count < left ? count : left;
    answers->piece_sent += n;
    count -= n;
    if (answers->piece_sent == piece.size) {
      ++answers->first_piece;
      answers->piece_sent = 0;
    }
  }
}
