/*
 * Puts failed runs into words: a short text to show in place of a result and a reason for people.
 * failed_run_preview picks the kind of failure from the run's outcome, and preview_failed fills in
 * the fields that go with it, also for silent_preview. failed_previews_line later reads the kind
 * and reason back from the finished previews and joins them into one line. Nothing is kept between
 * calls.
 */
#include "muro-host/preview/preview_failure.h"

#include <sys/statvfs.h>

#include <cstring>
#include <utility>

#include "muro-host/base/path_parts.h"
#include "muro-host/rules/program_path.h"

namespace {

// Whether `folder` lies on a file system mounted noexec, where no program
// can be run whatever its mode.
bool mounted_noexec(const std::string& folder) {
  struct statvfs info;
  // When statvfs itself fails the answer is false, and the caller reports a plain failure to
  // start.
  return statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_NOEXEC);
}

std::string signal_name(int sig) {
  // sigabbrev_np leaves out the prefix, "SEGV" for 11, and gives null for a number it does not
  // know.
  const char* name = sigabbrev_np(sig);
  return name ? std::string("SIG") + name : "signal " + std::to_string(sig);
}

// "rules 1 to 3, 5 and 7", "rule 2": runs of three or more as a range.
std::string rule_numbers(const std::vector<int>& rules) {
  // The numbers must rise for runs to be found, as they do from failed_previews_line.
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < rules.size();) {
    std::size_t end = i;
    while (end + 1 < rules.size() && rules[end + 1] == rules[end] + 1) ++end;
    // A run of two is listed singly: 4, 5, 9 gives "rules 4, 5 and 9", not "4 to 5".
    if (end - i >= 2) {
      parts.push_back(std::to_string(rules[i]) + " to " + std::to_string(rules[end]));
    } else {
      for (std::size_t k = i; k <= end; ++k) parts.push_back(std::to_string(rules[k]));
    }
    i = end + 1;
  }
  // Counted by rules, not parts: "1 to 3" is one part but still needs the plural.
  std::string out = rules.size() == 1 ? "rule " : "rules ";
  for (std::size_t i = 0; i < parts.size(); ++i)
    out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

}  // namespace

// `number` is the signal for PREVIEW_KILLED and the exit status for PREVIEW_STATUS; the other
// kinds ignore it.
RulePreview preview_failed(PreviewFailure failure, int number, std::string reason) {
  RulePreview preview;
  preview.kind = PREVIEW_FAILED;
  preview.failure = failure;
  preview.reason = std::move(reason);
  switch (failure) {
    case PREVIEW_NOT_STARTED:
    case PREVIEW_NOEXEC: preview.text = "failed: cannot start"; break;
    case PREVIEW_KILLED: preview.text = "failed: killed by " + signal_name(number); break;
    case PREVIEW_STATUS: preview.text = "failed: status " + std::to_string(number); break;
    case PREVIEW_SILENT:
      preview.text = "failed: no answer in " + std::to_string(PREVIEW_SECONDS) + " s";
      break;
    case PREVIEW_FLOODED: preview.text = "failed: too much output"; break;
    case PREVIEW_DID_NOT_FAIL:
    case PREVIEW_BROKEN: preview.text = "failed"; break;
  }
  return preview;
}

RulePreview failed_run_preview(const RunOutcome& outcome, const std::string& program) {
  // The order decides which cause is named: a program that never started comes before a signal,
  // and a signal before silence on the link.
  if (outcome.start_failed) {
    std::string folder = folder_of(program);
    if (mounted_noexec(folder))
      return preview_failed(PREVIEW_NOEXEC, 0,
                            outcome.error + " (" + folder + " is on a file system mounted noexec)");
    return preview_failed(PREVIEW_NOT_STARTED, 0, outcome.error);
  }
  if (outcome.program_signal) return preview_failed(PREVIEW_KILLED, outcome.program_signal, outcome.error);
  if (outcome.link.end == LINK_SILENT) return silent_preview(program_label(program));
  return preview_failed(PREVIEW_BROKEN, 0, outcome.error);
}

RulePreview silent_preview(const std::string& name) {
  return preview_failed(PREVIEW_SILENT, 0,
                        name + " gave no result within " + std::to_string(PREVIEW_SECONDS) + " seconds; ended it");
}

std::string failed_previews_line(const std::vector<RulePreview>& previews) {
  // The reasons in the order their first rule comes, each with its rules.
  std::vector<std::pair<std::string, std::vector<int>>> groups;
  for (std::size_t i = 0; i < previews.size(); ++i) {
    if (previews[i].kind != PREVIEW_FAILED) continue;
    const std::string& reason = previews[i].reason;
    std::size_t g = 0;
    while (g < groups.size() && groups[g].first != reason) ++g;
    // `g` is the old size here, so after the push it is the index of the new group.
    if (g == groups.size()) groups.push_back({reason, {}});
    // Previews are stored from 0 and rules count from 1, so previews[2] is rule 3.
    groups[g].second.push_back(static_cast<int>(i) + 1);
  }
  std::string line;
  for (const auto& [reason, rules] : groups) {
    if (!line.empty()) line += "; ";
    line += std::string(rules.size() == 1 ? "the preview of " : "the previews of ") + rule_numbers(rules) +
            " failed: " + reason;
  }
  return line;
}
