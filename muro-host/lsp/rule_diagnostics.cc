#include "muro-host/lsp/rule_diagnostics.h"

#include <algorithm>

#include "muro-host/lsp/saved_encoding.h"
#include "muro-host/rules/rule_check.h"

namespace {

// Every problem is a line vizuzi reads otherwise than its writer meant:
// the file still loads, so a warning. A note says what a line does that
// its writer may not know (a rule without a format prints six decimals).
constexpr int SEVERITY_WARNING = 2;
constexpr int SEVERITY_INFORMATION = 3;

}  // namespace

bool is_rule_file(std::string_view uri) { return uri.ends_with(".cfg"); }

Json rule_file_diagnostics(const std::string& uri, long version, std::string_view text,
                           PositionEncoding encoding, TextEncoding saved_as) {
  std::vector<std::string_view> lines = document_lines(text);
  // Line breaks are the same bytes in both encodings: a problem's line in
  // the saved bytes is its line in the document.
  SavedText saved = text_as_saved(text, saved_as);
  std::vector<RuleProblem> problems = check_rules(saved.bytes);
  problems.insert(problems.end(), saved.lost.begin(), saved.lost.end());
  std::stable_sort(problems.begin(), problems.end(),
                   [](const RuleProblem& a, const RuleProblem& b) { return a.line < b.line; });
  Json diagnostics = Json::array();
  for (const RuleProblem& problem : problems) {
    std::size_t line = problem.line - 1;
    long end = line < lines.size() ? column_of_byte(lines[line], lines[line].size(), encoding) : 0;
    diagnostics.push_back({{"range",
                            {{"start", {{"line", line}, {"character", 0}}},
                             {"end", {{"line", line}, {"character", end}}}}},
                           {"severity", problem.note ? SEVERITY_INFORMATION : SEVERITY_WARNING},
                           {"source", "muro-host"},
                           {"message", problem.message}});
  }
  return {{"uri", uri}, {"version", version}, {"diagnostics", std::move(diagnostics)}};
}
