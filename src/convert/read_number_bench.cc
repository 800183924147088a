// read_number over lines like those of a text being converted, beside the
// C library's strtold over the same lines with their commas taken out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "convert/fault.h"
#include "convert/read_number.h"

namespace {

// Integers, decimals with thousands commas, exponents, leading spaces and
// trailing words, in a fixed mix.
std::vector<std::string> make_corpus() {
  std::mt19937_64 random(7);
  std::vector<std::string> lines;
  char line[128];
  for (int i = 0; i < 4096; ++i) {
    std::uint64_t n = random();
    switch (i % 8) {
      case 0: std::snprintf(line, sizeof line, "%u", static_cast<unsigned>(n % 100000)); break;
      case 1: std::snprintf(line, sizeof line, "  %u", static_cast<unsigned>(n % 1000)); break;
      case 2:
        std::snprintf(line, sizeof line, "%u,%03u,%03u.%02u", static_cast<unsigned>(n % 999 + 1),
                      static_cast<unsigned>(n / 1000 % 1000), static_cast<unsigned>(n / 7 % 1000),
                      static_cast<unsigned>(n / 13 % 100));
        break;
      case 3:
        std::snprintf(line, sizeof line, "%u,%03u kg", static_cast<unsigned>(n % 99 + 1),
                      static_cast<unsigned>(n / 100 % 1000));
        break;
      case 4:
        std::snprintf(line, sizeof line, "%u.%06ue%d", static_cast<unsigned>(n % 9 + 1),
                      static_cast<unsigned>(n / 10 % 1000000), static_cast<int>(n % 61) - 30);
        break;
      case 5:
        std::snprintf(line, sizeof line, "-%u.%u", static_cast<unsigned>(n % 10000),
                      static_cast<unsigned>(n / 10000 % 100));
        break;
      case 6:
        std::snprintf(line, sizeof line, "    %u.%03u apples and pears",
                      static_cast<unsigned>(n % 500), static_cast<unsigned>(n / 500 % 1000));
        break;
      case 7:
        std::snprintf(line, sizeof line, "0.%015llu", static_cast<unsigned long long>(n % 1000000000000000));
        break;
    }
    lines.push_back(line);
  }
  return lines;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> lines = make_corpus();
  return lines;
}

const std::vector<std::string>& corpus_without_commas() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> copies;
    for (const std::string& line : corpus()) {
      std::string copy;
      for (char c : line) {
        if (c != ',') copy += c;
      }
      copies.push_back(copy);
    }
    return copies;
  }();
  return lines;
}

void BM_read_number(benchmark::State& state) {
  set_fp_environment();
  const std::vector<std::string>& lines = corpus();
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(read_number(line.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_read_number);

void BM_strtold_without_commas(benchmark::State& state) {
  set_fp_environment();
  const std::vector<std::string>& lines = corpus_without_commas();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      benchmark::DoNotOptimize(std::strtold(line.c_str(), nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(BM_strtold_without_commas);

}  // namespace
