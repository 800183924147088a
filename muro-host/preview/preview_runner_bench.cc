// How long the pick-list waits for its previews: twenty rules of the real
// vizuzi (a copy beside this program's folder's vizuzi, with a rule file of
// twenty rules) previewed on one line, from the start of the helpers until
// the last preview is in. The argument is the size of a text this process
// holds meanwhile, in MiB, up to the 64 MiB that muro-host holds at most:
// each helper is a fork of muro-host, and a fork of a process holding a
// large text costs more.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "muro-host/preview/preview_runner.h"
#include "testing/run_program.h"

namespace {

constexpr int RULES = 20;

// The vizuzi built beside this benchmark, copied with twenty rules.
struct Program {
  Program() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string built = n > 0 ? std::filesystem::path(std::string(self, n)).parent_path() / "vizuzi" : "";
    path = dir.file("vizuzi");
    std::filesystem::copy_file(built, path);
    std::string rules;
    for (int i = 1; i <= RULES; ++i)
      rules += "rule " + std::to_string(i) + "\t/" + std::to_string(i) + ".54\t%.2f in\n";
    write_file(path + ".cfg", rules);
  }
  TempDir dir;
  std::string path;
};

void BM_PreviewTwentyRules(benchmark::State& state) {
  static Program program;
  std::string held(static_cast<std::size_t>(state.range(0)) << 20, 'x');  // touched, so resident
  benchmark::DoNotOptimize(held.data());
  for (auto _ : state) {
    std::vector<RulePreview> previews = run_previews(program.path, "120", RULES);
    if (previews[RULES - 1].text != "5.84 in") {
      state.SkipWithError(("rule 20 gave '" + previews[RULES - 1].text + "'").c_str());
      break;
    }
  }
}
BENCHMARK(BM_PreviewTwentyRules)->Arg(0)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
