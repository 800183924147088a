// print_number beside the C library's snprintf, same formats, same values.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "convert/print_number.h"

namespace {

constexpr std::size_t LINE_CAPACITY = 2048;

const char* const FORMATS[] = {"%f", "%.2f in", "%g", "%.3e", "%10.1f kg"};
constexpr int FORMAT_COUNT = sizeof FORMATS / sizeof FORMATS[0];

// Values as they come out of typical rules: unit conversions of line numbers.
const double VALUES[] = {1234.5,    492.12598425196853, 0.0254,  -12.5,   98.6,
                         3.1415927, 25400,              1e6 / 3, 0.00042, -7.25e5,
                         180.34,    2.2046226218487757, 0,       42,      65535.875,
                         0.1};
constexpr int VALUE_COUNT = sizeof VALUES / sizeof VALUES[0];

// The argument picks the format. Each iteration prints one value and the index wraps after the
// last, so the time reported is an average over the whole mix of magnitudes.
void BM_print_number(benchmark::State& state) {
  const char* format = FORMATS[state.range(0)];
  char line[LINE_CAPACITY];
  int i = 0;
  for (auto _ : state) {
    print_number(line, sizeof line, format, VALUES[i]);
    // Without this the compiler could drop work whose result nothing reads.
    benchmark::DoNotOptimize(line);
    i = (i + 1) % VALUE_COUNT;
  }
  state.SetLabel(format);
}

// Same loop, buffer and value order as BM_print_number, so that the two times differ only by the
// printer called.
void BM_snprintf(benchmark::State& state) {
  const char* format = FORMATS[state.range(0)];
  char line[LINE_CAPACITY];
  int i = 0;
  for (auto _ : state) {
    std::snprintf(line, sizeof line, format, VALUES[i]);
    benchmark::DoNotOptimize(line);
    i = (i + 1) % VALUE_COUNT;
  }
  state.SetLabel(format);
}

// DenseRange includes both ends, hence the - 1: five formats give arguments 0 to 4.
BENCHMARK(BM_print_number)->DenseRange(0, FORMAT_COUNT - 1);
BENCHMARK(BM_snprintf)->DenseRange(0, FORMAT_COUNT - 1);

}  // namespace
