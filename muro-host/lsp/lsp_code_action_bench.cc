// How long `muro-host --lsp` takes to answer textDocument/codeAction for
// 20 rules on a range of 1,000 numeric lines: each rule's run of the real
// vizuzi over the range, measured from the request to its answer. A new
// document version for each request keeps the cache out of it; the cached
// answer is measured on its own.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "testing/lsp_client.h"
#include "testing/run_program.h"

namespace {

constexpr int RULES = 20;
constexpr int LINES = 1000;

std::string frame_params(int version, const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "{\"textDocument\":{\"uri\":\"file:///bench.txt\",\"version\":" + std::to_string(version) +
         "},\"contentChanges\":[{\"text\":\"" + escaped + "\"}]}";
}

struct BenchServer {
  BenchServer() {
    std::string rules;
    for (int i = 1; i <= RULES; ++i) rules += "times " + std::to_string(i) + "\t*" + std::to_string(i) + "\t%.2f\n";
    write_file(dir.file("rules.cfg"), rules);
    client = std::make_unique<LspClient>(std::vector<std::string>{"--rules", dir.file("rules.cfg")}, dir.path);
    client->send(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    client->receive();
    for (int i = 0; i < LINES; ++i) text += std::to_string(i * 7 + 1) + ".5\n";
    std::string escaped;
    for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    client->send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///bench.txt","languageId":"text","version":0,"text":")" +
                 escaped + "\"}}}");
  }
  std::string ask(int id) {
    client->send("{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) +
                 R"(,"method":"textDocument/codeAction","params":{"textDocument":{"uri":"file:///bench.txt"},"range":{"start":{"line":0,"character":0},"end":{"line":999,"character":5}},"context":{"diagnostics":[]}}})");
    return client->receive(60000);
  }
  TempDir dir;
  std::unique_ptr<LspClient> client;
  std::string text;
};

void BM_CodeAction20Rules1000Lines(benchmark::State& state) {
  BenchServer server;
  int version = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server.client->send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":" +
                        frame_params(++version, server.text) + "}");
    state.ResumeTiming();
    std::string answer = server.ask(version);
    if (answer.find("times 20") == std::string::npos) state.SkipWithError("no action for rule 20");
  }
}
BENCHMARK(BM_CodeAction20Rules1000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CodeActionCached(benchmark::State& state) {
  BenchServer server;
  server.ask(1);
  int id = 1;
  for (auto _ : state) benchmark::DoNotOptimize(server.ask(++id));
}
BENCHMARK(BM_CodeActionCached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
