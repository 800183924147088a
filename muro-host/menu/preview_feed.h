// The previews that the terminal pick-list shows beside its labels, as they
// arrive: what each rule makes of the sample line. The pick-list knows only
// this interface; the layer that makes the previews (preview/) implements
// it and hands it in with the answerer (menu/menu_answer.h).
#pragma once

#include <poll.h>

#include <string>
#include <vector>

enum PreviewKind {
  PREVIEW_NONE,    // not in yet
  PREVIEW_LINE,    // `text` is the line as the program left it, in the rule file's encoding
  PREVIEW_FAULT,   // `text` is the fault word: "Divide by 0", "Domain" or "Overflow"
  PREVIEW_FAILED,  // the run did not give a result: `failure` says how, `text` is its word
};

// How a preview's run failed.
enum PreviewFailure {
  PREVIEW_DID_NOT_FAIL,
  PREVIEW_NOT_STARTED,  // the program could not be started
  PREVIEW_NOEXEC,       // the same, from a folder on a file system mounted noexec
  PREVIEW_KILLED,       // a signal ended the program
  PREVIEW_STATUS,       // it ended with a status that is neither a result nor a fault
  PREVIEW_SILENT,       // no result within PREVIEW_SECONDS
  PREVIEW_FLOODED,      // its output passed PREVIEW_OUTPUT_MAX
  PREVIEW_BROKEN,       // anything else: a bad request, a broken link, a helper gone wrong
};

struct RulePreview {
  PreviewKind kind = PREVIEW_NONE;
  // PREVIEW_FAILED: the word shown in its place, ASCII and never empty
  // ("failed: killed by SIGSEGV"); preview_failed makes it.
  std::string text;
  PreviewFailure failure = PREVIEW_DID_NOT_FAIL;
  std::string reason;  // PREVIEW_FAILED: one line for people, what went wrong
};

// The line that previews are made on (menu/sample_line.h chooses it).
struct PreviewSample {
  int line = 0;      // from 1; 0: no line to preview
  std::string text;  // the line's text, as the file has it
};

class PreviewFeed {
 public:
  virtual ~PreviewFeed() = default;
  // Starts the previews of rules 1 to `rules` of `program` on `sample`.
  virtual void start(const std::string& program, const std::string& sample, int rules) = 0;
  // A pollfd (POLLIN) for each preview still to come, appended to *watch.
  virtual void watch(std::vector<pollfd>* watch) const = 0;
  // Milliseconds that poll may wait before collect is due; -1: no bound.
  virtual int wait_ms() const = 0;
  // Takes in what arrived, without waiting; true when a preview came in or
  // was given up.
  virtual bool collect() = 0;
  // previews()[rule - 1], PREVIEW_NONE until it is in.
  virtual const std::vector<RulePreview>& previews() const = 0;
  // Ends what still runs; the previews not in stay PREVIEW_NONE.
  virtual void stop() = 0;
};
