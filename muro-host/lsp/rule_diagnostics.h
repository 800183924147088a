// A rule file open in the editor: the rule checker's problems with it
// (rules/rule_check.h), each a diagnostic over its whole line.
#pragma once

#include <string_view>

#include "muro-host/lsp/json_rpc.h"
#include "muro-host/lsp/positions.h"
#include "muro-host/text/rule_encoding.h"

// Whether the document at `uri` is a rule file: its name ends in ".cfg".
bool is_rule_file(std::string_view uri);

// The params of textDocument/publishDiagnostics for the text `text` of the
// rule file at `uri` (an empty list when it is clean), its bytes counted as
// a file in `saved_as` holds them (saved_encoding.h).
Json rule_file_diagnostics(const std::string& uri, long version, std::string_view text,
                           PositionEncoding encoding, TextEncoding saved_as);
