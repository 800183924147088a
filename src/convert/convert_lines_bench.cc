// The work the pass does for one numeric line, without the editor: through
// the rule taken apart once, as the pass does it, and beside it through the
// rule read anew for the line (read_number, apply_rule, rule_format and
// print_number in a row).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/convert_lines.h"
#include "convert/fault.h"
#include "convert/prepared_rule.h"
#include "convert/print_number.h"
#include "convert/read_number.h"
#include "rules/rule_fields.h"

namespace {

const char* const LINES[] = {"120",          "  45.5",        "1,250",       "2,500.75 cm",
                             "-3",           "1,234,567 円",  "98.6 kg",     "0.0254",
                             "    7,000 mm", "12 apples",     "3.5e2 m",     "65,535.875"};
constexpr int LINE_COUNT = sizeof LINES / sizeof LINES[0];
constexpr const char RULE[] = "/2.54\t%.2f in";

void BM_convert_one_line(benchmark::State& state) {
  set_fp_environment();
  PreparedRule rule;
  prepare_rule(RULE, &rule);
  int i = 0;
  for (auto _ : state) {
    std::strcpy(line_buffer, LINES[i]);
    benchmark::DoNotOptimize(convert_line(&rule, line_buffer, sizeof line_buffer));
    i = (i + 1) % LINE_COUNT;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_convert_one_line_rule_read_anew(benchmark::State& state) {
  set_fp_environment();
  int i = 0;
  for (auto _ : state) {
    double value = static_cast<double>(read_number(LINES[i]));
    value = apply_rule(RULE, value);
    rule_format(format_buffer, RULE);
    print_number(line_buffer, sizeof line_buffer, format_buffer, value);
    benchmark::DoNotOptimize(line_buffer);
    i = (i + 1) % LINE_COUNT;
  }
  state.SetItemsProcessed(state.iterations());
}

// Lines in the mix of a text being converted: four in five numeric, with
// thousands commas, decimals, leading spaces and a unit after the number,
// the rest headings. Unlike the dozen lines above, their lengths and shapes
// vary from line to line as a text's do.
std::vector<std::string> make_text_lines() {
  static const char* const UNITS[] = {"", " cm", " mm", " kg", " (approx.)"};
  static const char* const HEADINGS[] = {"== Parts ==", "Section summary", "Total"};
  std::mt19937_64 random(11);
  std::vector<std::string> lines;
  char line[128];
  for (int i = 0; i < 4096; ++i) {
    std::uint64_t n = random();
    const char* indent = n % 5 < 3 ? "" : n % 5 == 3 ? "  " : "    ";
    const char* unit = UNITS[n / 5 % 5];
    unsigned value = static_cast<unsigned>(n >> 20);
    switch (n / 25 % 5) {
      case 0: std::snprintf(line, sizeof line, "%s", HEADINGS[n / 125 % 3]); break;
      case 1: std::snprintf(line, sizeof line, "%s%u%s", indent, value % 999 + 1, unit); break;
      case 2:
        std::snprintf(line, sizeof line, "%s%u,%03u,%03u%s", indent, value % 9 + 1, value / 10 % 1000,
                      value / 10000 % 1000, unit);
        break;
      case 3:
        std::snprintf(line, sizeof line, "%s%u,%03u.%u%s", indent, value % 99 + 1, value / 100 % 1000,
                      value / 100000 % 10, unit);
        break;
      default:
        std::snprintf(line, sizeof line, "%s-%u.%02u%s", indent, value % 999, value / 1000 % 100, unit);
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

// What the pass does to each line of such a text: the numeric test and,
// for a numeric line, the conversion in the line's buffer.
void BM_convert_text_lines(benchmark::State& state) {
  set_fp_environment();
  PreparedRule rule;
  prepare_rule(RULE, &rule);
  const std::vector<std::string> lines = make_text_lines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      std::memcpy(line_buffer, line.c_str(), line.size() + 1);
      if (!is_numeric_line(line_buffer)) continue;
      benchmark::DoNotOptimize(convert_line(&rule, line_buffer, sizeof line_buffer));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}

BENCHMARK(BM_convert_one_line);
BENCHMARK(BM_convert_text_lines);
BENCHMARK(BM_convert_one_line_rule_read_anew);

}  // namespace
