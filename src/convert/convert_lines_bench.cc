// The work the pass does for one numeric line, without the editor:
// read_number, apply_rule, rule_format and print_number in a row.
#include <benchmark/benchmark.h>

#include "convert/convert_lines.h"
#include "convert/fault.h"
#include "convert/print_number.h"
#include "convert/read_number.h"
#include "rules/rule_fields.h"

namespace {

const char* const LINES[] = {"120",          "  45.5",        "1,250",       "2,500.75 cm",
                             "-3",           "1,234,567 円",  "98.6 kg",     "0.0254",
                             "    7,000 mm", "12 apples",     "3.5e2 m",     "65,535.875"};
constexpr int LINE_COUNT = sizeof LINES / sizeof LINES[0];

void BM_convert_one_line(benchmark::State& state) {
  set_fp_environment();
  const char* rule = "/2.54\t%.2f in";
  int i = 0;
  for (auto _ : state) {
    double value = static_cast<double>(read_number(LINES[i]));
    value = apply_rule(rule, value);
    rule_format(format_buffer, rule);
    print_number(line_buffer, sizeof line_buffer, format_buffer, value);
    benchmark::DoNotOptimize(line_buffer);
    i = (i + 1) % LINE_COUNT;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_convert_one_line);

}  // namespace
