// Taking in the text of a run: reading it and splitting it into lines,
// beside other work. Starting a program holds its caller until the program
// is loaded, and a large text takes about as long to read (or, mapped, to
// split into lines), so a large text file is read and split on a second
// thread while the program starts.
#pragma once

#include <functional>
#include <string>

#include "muro-host/run/run_outcome.h"
#include "muro-host/run/run_plan.h"
#include "muro-host/text/text_bytes.h"

// Texts of at least this many bytes are taken in on a thread of their own:
// for smaller ones, starting the thread costs more than it saves.
constexpr long TEXT_THREAD_MIN_BYTES = 256 * 1024;
// A text of fewer bytes than this makes a short run, whose program starts
// on muro-host's CPU (start_child's short_run): a longer pass wants the two
// processes on CPUs of their own from the start, and would lose by it.
constexpr long SHORT_RUN_TEXT_BYTES = 16 * 1024;
inline bool makes_short_run(long text_bytes) { return text_bytes >= 0 && text_bytes < SHORT_RUN_TEXT_BYTES; }

// How taking the text in went.
struct TextLoad {
  bool read = false;       // the bytes came in
  std::string read_error;  // !read: one line that says why
  // The bytes read (all of them, or those before a failure to read) until
  // they are split; outcome->text.original once they are.
  TextBytes bytes;
  bool split = false;       // outcome->text holds them, split into lines
  std::string split_error;  // read && !split: one line that says why
};

// Runs `meanwhile`, and reads plan.source (outcome->stamp) and splits what
// it read into outcome->text: for a large text file, the reading and the
// split on a second thread while `meanwhile` runs, else `meanwhile` first.
// `meanwhile` is told whether the text makes a short run, as far as its
// size can be told before it is read (a file's size, what a pipe holds).
// While the text is read and split, every guarded signal is taken on the
// thread that reads it, as the signal guard's fallback output
// expects; in filter mode the fallback is the whole text once it is split.
void load_text_beside(const RunPlan& plan, RunOutcome* outcome, TextLoad* load,
                      const std::function<void(bool short_run)>& meanwhile);
