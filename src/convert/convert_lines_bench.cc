// The work the pass does for one numeric line, without the editor: through
// the rule taken apart once, as the pass does it, and beside it through the
// rule read anew for the line (read_number, apply_rule, rule_format and
// print_number in a row).
#include <benchmark/benchmark.h>

#include <cstring>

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

BENCHMARK(BM_convert_one_line);
BENCHMARK(BM_convert_one_line_rule_read_anew);

}  // namespace
