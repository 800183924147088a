// The previews of many rules at once: each rule's preview runs in a helper
// process of its own (a fork of muro-host that runs preview_rule and sends
// back what it got), so a caller can wait for keys and show each preview as
// it comes, and a program that hangs, faults or floods its output holds up
// nothing else. What each helper and its program send is read here, as it
// comes, and only up to a bound.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "muro-host/preview/rule_preview.h"

// Helpers still running this long after the start are ended, their
// previews failed (PREVIEW_SILENT).
constexpr long PREVIEW_BOUND_MS = PREVIEW_SECONDS * 1000L;
// What is kept of the program's standard output and error together, which
// are read only for the fault line ("Floating point error: WORD."): a
// program that writes more is ended, its preview failed (PREVIEW_FLOODED).
constexpr std::size_t PREVIEW_OUTPUT_MAX = 4096;
// The most a helper's report holds: a kind, then a line (at most 2047
// bytes) or a failure's word and reason, cut to fit. A helper that sends
// more is ended, its preview failed.
constexpr std::size_t PREVIEW_REPORT_MAX = 4096;

struct PreviewHelper {
  int rule = 0;        // from 1
  pid_t pid = 0;       // 0: waited for
  int fd = -1;         // the read end of its report; -1 once it is all in or given up
  int output_fd = -1;  // the read end of the program's output; -1 once closed
  std::string report;  // what it sent so far, at most PREVIEW_REPORT_MAX bytes
  std::string output;  // what the program wrote so far, at most PREVIEW_OUTPUT_MAX bytes
};

struct PreviewRunner {
  std::vector<PreviewHelper> helpers;
  std::vector<RulePreview> previews;  // previews[rule - 1]; PREVIEW_NONE until it is in
  std::string program_name;           // the program's name, for the reasons
  long deadline_ms = 0;               // on the monotonic clock
};

// Starts the previews of rules `first` to `rules` of `program` on
// `sample` (those before `first` stay PREVIEW_NONE). A rule whose helper
// cannot be started has its preview failed at once.
void start_previews(PreviewRunner* runner, const std::string& program, const std::string& sample,
                    int rules, int first = 1);

// A pollfd (POLLIN) for each preview still to come, appended to *watch.
void watch_previews(const PreviewRunner& runner, std::vector<pollfd>* watch);

// Milliseconds until the helpers still running are ended: a bound for
// poll. -1 when none is running.
int previews_wait_ms(const PreviewRunner& runner);

// Takes in what the helpers and their programs sent without waiting, and
// ends those past the deadline or past a bound. True when a preview came
// in or was given up.
bool collect_previews(PreviewRunner* runner);

bool previews_done(const PreviewRunner& runner);

// Ends the helpers still running and waits for every helper; the previews
// not in are left PREVIEW_NONE.
void stop_previews(PreviewRunner* runner);

// The previews of rules `first` to `rules`, all of them waited for (at
// most PREVIEW_BOUND_MS): each is a line, a fault or a failure; those
// before `first` are PREVIEW_NONE.
std::vector<RulePreview> run_previews(const std::string& program, const std::string& sample,
                                      int rules, int first = 1);
