// What the language server knows of Vizuzi: the documents the client has
// open, the rule file the runs read, and the handlers of the methods it
// offers (initialize, the document notifications, textDocument/codeAction).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "muro-host/cli/options.h"
#include "muro-host/lsp/json_rpc.h"
#include "muro-host/lsp/positions.h"
#include "muro-host/run/program_choice.h"

struct OpenDocument {
  long version = 0;
  std::string text;
};

class VizuziServer {
 public:
  // `options`: --rules and --program as given; `program`: the program as
  // find_program found it.
  VizuziServer(const HostOptions& options, std::string program);

  HandlerTable requests();
  HandlerTable notifications();

 private:
  struct CachedActions {
    std::string uri;
    long version;
    std::size_t first, last;
    std::string rules_stamp;
    Json actions;
  };

  Reply initialize(const Json& params);
  Reply opened(const Json& params);
  Reply changed(const Json& params);
  Reply closed(const Json& params);
  Reply code_action(const Json& params);
  // The rule file's diagnostics, when `uri` is one.
  Reply diagnostics_of(const std::string& uri);
  std::string rules_stamp() const;
  // Chooses the program and its rules from rules_options_, carried over
  // into UTF-8 (documents come in UTF-8 whatever their files are in), and
  // notes the rule file's stamp; false with choice_error_ set.
  bool choose_rules();

  HostOptions options_;
  std::string program_;
  PositionEncoding encoding_ = PositionEncoding::UTF16;
  std::string rules_path_;      // initializationOptions.rules, made absolute; empty: none
  HostOptions rules_options_;   // options_ with rules_path_ as --rules when given
  std::optional<ProgramChoice> choice_;
  std::string chosen_stamp_;    // the rule file's stamp when choice_ was made
  std::string choice_error_;  // why there is no choice
  std::map<std::string, OpenDocument> documents_;
  std::vector<CachedActions> cache_;  // the newest last
};
