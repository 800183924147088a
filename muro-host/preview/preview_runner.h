// The previews of many rules at once: each rule's preview runs in a helper
// process of its own (a fork of muro-host that runs preview_rule and sends
// back what it got), so a caller can wait for keys and show each preview as
// it comes, and a program that hangs or faults holds up nothing else.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "muro-host/preview/rule_preview.h"

// Helpers still running this long after the start are ended, their
// previews left none.
constexpr long PREVIEW_BOUND_MS = PREVIEW_SECONDS * 1000L;

struct PreviewHelper {
  int rule = 0;        // from 1
  pid_t pid = 0;       // 0: waited for
  int fd = -1;         // the read end of its report; -1 once it is all in
  std::string report;  // what it sent so far
};

struct PreviewRunner {
  std::vector<PreviewHelper> helpers;
  std::vector<RulePreview> previews;  // previews[rule - 1]; PREVIEW_NONE until it is in
  long deadline_ms = 0;               // on the monotonic clock
};

// Starts the previews of rules 1 to `rules` of `program` on `sample`. A
// rule whose helper cannot be started keeps no preview.
void start_previews(PreviewRunner* runner, const std::string& program, const std::string& sample,
                    int rules);

// A pollfd (POLLIN) for each preview still to come, appended to *watch.
void watch_previews(const PreviewRunner& runner, std::vector<pollfd>* watch);

// Milliseconds until the helpers still running are ended: a bound for
// poll. -1 when none is running.
int previews_wait_ms(const PreviewRunner& runner);

// Takes in what the helpers sent without waiting, and ends those past the
// deadline. True when a preview came in or was given up.
bool collect_previews(PreviewRunner* runner);

bool previews_done(const PreviewRunner& runner);

// Ends the helpers still running and waits for every helper; the previews
// not in are left none.
void stop_previews(PreviewRunner* runner);

// The previews of rules 1 to `rules`, all of them waited for (at most
// PREVIEW_BOUND_MS).
std::vector<RulePreview> run_previews(const std::string& program, const std::string& sample,
                                      int rules);
