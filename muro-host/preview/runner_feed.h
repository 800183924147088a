// The pick-list's previews (menu/preview_feed.h) made by preview helpers:
// what the terminal list is handed to show each rule's result as it comes.
#pragma once

#include "muro-host/menu/preview_feed.h"
#include "muro-host/preview/preview_runner.h"

class RunnerFeed : public PreviewFeed {
 public:
  void start(const std::string& program, const std::string& sample, int rules) override {
    start_previews(&runner_, program, sample, rules);
  }
  void watch(std::vector<pollfd>* watch) const override { watch_previews(runner_, watch); }
  int wait_ms() const override { return previews_wait_ms(runner_); }
  bool collect() override { return collect_previews(&runner_); }
  const std::vector<RulePreview>& previews() const override { return runner_.previews; }
  void stop() override { stop_previews(&runner_); }

 private:
  PreviewRunner runner_;
};
