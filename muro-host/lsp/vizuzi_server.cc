/*
 * Keeps the text and version of the documents a client has open and answers from them: rule files
 * get diagnostics on open and change, other documents get conversion actions for a range of lines.
 * initialize comes first, since it settles the column encoding and makes the choice of program and
 * rules that code_action needs. That choice is kept between requests and made again when the rule
 * file's stamp changes. Finished actions are cached under document, version, range and stamp.
 */
#include "muro-host/lsp/vizuzi_server.h"

#include <sys/stat.h>

#include <algorithm>

#include "muro-host/cli/version.h"
#include "muro-host/lsp/conversion_actions.h"
#include "muro-host/lsp/rule_diagnostics.h"
#include "muro-host/lsp/saved_encoding.h"

namespace {

// The answers kept for ranges asked again (a client asks on each cursor move).
constexpr std::size_t CACHED_RANGES_MAX = 16;
// Method names of the protocol.
constexpr const char* PUBLISH_DIAGNOSTICS = "textDocument/publishDiagnostics";
constexpr int MESSAGE_ERROR = 1;

// A path from a file: URI, its %XX escapes decoded; empty for another scheme.
std::string path_of_uri(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (!uri.starts_with(scheme)) return "";
  std::string path;
  for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
    // Or-ing 0x20 folds capitals onto small letters, so 'C' and 'c' both give 12; -1 marks a
    // character that is no hex digit.
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1; };
    // "%20" gives 2 * 16 + 0 = 32, a space. An escape cut short by the end, or with a wrong digit,
    // is copied as it stands.
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

// The workspace's root folder as the client names it; empty when none.
std::string workspace_root(const Json& params) {
  auto folders = params.find("workspaceFolders");
  if (folders != params.end() && folders->is_array() && !folders->empty() && (*folders)[0].contains("uri"))
    return path_of_uri((*folders)[0]["uri"].get<std::string>());
  // The protocol lets rootUri be null, so its type is tested and a null falls through to rootPath.
  auto root_uri = params.find("rootUri");
  if (root_uri != params.end() && root_uri->is_string()) return path_of_uri(root_uri->get<std::string>());
  auto root_path = params.find("rootPath");
  if (root_path != params.end() && root_path->is_string()) return root_path->get<std::string>();
  return "";
}

// UTF-8 columns where the client offers them or asks for them.
PositionEncoding chosen_encoding(const Json& params) {
  const Json* offered = nullptr;
  if (auto c = params.find("capabilities"); c != params.end() && c->is_object())
    if (auto g = c->find("general"); g != c->end() && g->is_object())
      if (auto e = g->find("positionEncodings"); e != g->end() && e->is_array()) offered = &*e;
  if (offered && std::find(offered->begin(), offered->end(), "utf-8") != offered->end())
    return PositionEncoding::UTF8;
  // A client that does not offer utf-8 can still ask for it here; any other value leaves the
  // protocol's default.
  if (auto o = params.find("initializationOptions"); o != params.end() && o->is_object())
    if (auto e = o->find("positionEncoding"); e != o->end() && *e == "utf-8") return PositionEncoding::UTF8;
  return PositionEncoding::UTF16;
}

// "1.0" of "muro-host 1.0 (link protocol version 2)".
std::string version_number() {
  std::string words = host_version();
  // In the example the first space is at 9, so from is 10, and the next space at 13 leaves three
  // characters. With no second space the rest of the text is taken.
  std::size_t from = words.find(' ') + 1;
  return words.substr(from, words.find(' ', from) - from);
}

Json log_message(const std::string& text) {
  return notification("window/logMessage", {{"type", MESSAGE_ERROR}, {"message", "muro-host: " + text}});
}

// Whether `only` (a CodeActionContext's kinds) lets `kind` through: a kind
// covers itself and the kinds below it ("refactor" covers
// "refactor.rewrite").
bool kind_asked(const Json& context, const std::string& kind) {
  auto only = context.find("only");
  // No list means no filter, while an empty list lets nothing through.
  if (only == context.end() || !only->is_array()) return true;
  return std::any_of(only->begin(), only->end(), [&](const Json& k) {
    if (!k.is_string()) return false;
    const std::string& asked = k.get_ref<const std::string&>();
    // The added dot makes the match end at a whole part of the name: "refactor" does not cover
    // "refactoring".
    return kind == asked || kind.starts_with(asked + ".");
  });
}

}  // namespace

VizuziServer::VizuziServer(const HostOptions& options, std::string program)
    : options_(options), program_(std::move(program)) {}

// The handlers here and in notifications hold `this`, so the server must outlive both tables.
HandlerTable VizuziServer::requests() {
  return {{"initialize", [this](const Json& p) { return initialize(p); }},
          {"textDocument/codeAction", [this](const Json& p) { return code_action(p); }}};
}

HandlerTable VizuziServer::notifications() {
  return {{"initialized", [](const Json&) { return Reply{}; }},
          {"textDocument/didOpen", [this](const Json& p) { return opened(p); }},
          {"textDocument/didChange", [this](const Json& p) { return changed(p); }},
          {"textDocument/didClose", [this](const Json& p) { return closed(p); }}};
}

Reply VizuziServer::initialize(const Json& params) {
  encoding_ = chosen_encoding(params);
  // The rules: --rules FILE, else initializationOptions.rules (from the
  // workspace's root when relative), else the usual lookup.
  rules_options_ = options_;
  if (auto o = params.find("initializationOptions"); !options_.rules && o != params.end() && o->is_object())
    if (auto r = o->find("rules"); r != o->end() && r->is_string() && !r->get_ref<const std::string&>().empty()) {
      rules_path_ = r->get<std::string>();
      std::string root = workspace_root(params);
      // With root /w, "r.cfg" becomes "/w/r.cfg"; without a root a relative path stays relative.
      if (rules_path_[0] != '/' && !root.empty()) rules_path_ = root + "/" + rules_path_;
      rules_options_.rules = rules_path_.c_str();
    }
  Reply reply;
  // A failed choice does not fail the handshake: the client still gets the capabilities, with the
  // reason as a log message.
  if (!choose_rules()) reply.notifications.push_back(log_message(choice_error_));
  // Sync kind 1 is full text, and changed depends on it: it reads a change's text and no range.
  reply.result = {
      {"capabilities",
       {{"positionEncoding", position_encoding_name(encoding_)},
        {"textDocumentSync", 1},
        {"codeActionProvider", {{"codeActionKinds", Json::array({"refactor.rewrite"})}}}}},
      {"serverInfo", {{"name", "muro-host"}, {"version", version_number()}}}};
  return reply;
}

// The encoding on disk is looked up on each call, so a file saved anew in another encoding is
// counted by it from the next change on. The text checked is the open document's, not the disk's.
Reply VizuziServer::diagnostics_of(const std::string& uri) {
  Reply reply;
  auto doc = documents_.find(uri);
  if (doc != documents_.end() && is_rule_file(uri))
    reply.notifications.push_back(
        notification(PUBLISH_DIAGNOSTICS, rule_file_diagnostics(uri, doc->second.version, doc->second.text, encoding_,
                                                                saved_encoding(path_of_uri(uri)))));
  return reply;
}

Reply VizuziServer::opened(const Json& params) {
  const Json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  documents_[uri] = {item.at("version").get<long>(), item.at("text").get<std::string>()};
  return diagnostics_of(uri);
}

Reply VizuziServer::changed(const Json& params) {
  const Json& item = params.at("textDocument");
  std::string uri = item.at("uri").get<std::string>();
  auto doc = documents_.find(uri);
  const Json& changes = params.at("contentChanges");
  // A change to a document that is not open is dropped, and an empty list of changes leaves text
  // and version alone.
  if (doc == documents_.end() || !changes.is_array() || changes.empty()) return {};
  // Full sync: each change is the whole text; the last one stands.
  doc->second = {item.at("version").get<long>(), changes.back().at("text").get<std::string>()};
  return diagnostics_of(uri);
}

Reply VizuziServer::closed(const Json& params) {
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  Reply reply;
  // erase returns how many entries went, so closing an unknown document sends nothing. The empty
  // list clears the problems the client would otherwise go on showing.
  if (documents_.erase(uri) && is_rule_file(uri))
    reply.notifications.push_back(
        notification(PUBLISH_DIAGNOSTICS, {{"uri", uri}, {"diagnostics", Json::array()}}));
  return reply;
}

// choice_ is filled only after both steps succeed, so an empty choice_ is how the other methods
// see a failure.
bool VizuziServer::choose_rules() {
  choice_.reset();  // its hold on the staged folder goes before the next staging
  ProgramChoice choice;
  std::string err;
  if (!choose_program(rules_options_, program_, &choice, &err) ||
      !bridge_program(program_, TextEncoding::UTF8, true, &choice, &err)) {
    choice_error_ = err;
    return false;
  }
  choice_ = std::move(choice);
  // rules_stamp takes the path from choice_, so this must follow the assignment above.
  chosen_stamp_ = rules_stamp();
  return true;
}

// A file replaced by a rename shows in the inode, one rewritten in place in its size or time. A
// file that cannot be read by stat gives an empty stamp, which differs from that of a file that
// was there, so a removal counts as a change too.
std::string VizuziServer::rules_stamp() const {
  struct stat info;
  if (!choice_ || stat(choice_->rules.path.c_str(), &info) != 0) return "";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
         ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

Reply VizuziServer::code_action(const Json& params) {
  Reply reply;
  // Set before the early returns, so that they answer with an empty list.
  reply.result = Json::array();
  std::string uri = params.at("textDocument").at("uri").get<std::string>();
  auto doc = documents_.find(uri);
  if (doc == documents_.end() || is_rule_file(uri)) return reply;
  if (auto context = params.find("context"); context != params.end() && !kind_asked(*context, "refactor.rewrite"))
    return reply;
  if (!choice_) {
    reply.notifications.push_back(log_message(choice_error_));
    return reply;
  }
  // The lines are views into the stored text, which nothing below changes. A single CRLF anywhere
  // in the document selects CRLF as its line break.
  ActionRange range{uri, doc->second.version, document_lines(doc->second.text), 0, 0, encoding_,
                    doc->second.text.find("\r\n") != std::string::npos ? "\r\n" : "\n"};
  // Whole lines: a range that ends at the start of a line leaves it out,
  // and lines past the end are the last one.
  const Json& given = params.at("range");
  // document_lines returns at least one line even for an empty text, so this cannot wrap below
  // zero.
  std::size_t last_line = range.lines.size() - 1;
  std::size_t first = std::min(given.at("start").at("line").get<std::size_t>(), last_line);
  std::size_t last = std::min(given.at("end").at("line").get<std::size_t>(), last_line);
  if (last < first) std::swap(first, last);
  if (last > first && given.at("end").at("character").get<long>() == 0 &&
      given.at("end").at("line").get<std::size_t>() <= last_line)
    --last;
  range.first = first;
  range.last = last;

  // Taken before any new choice: if the file changes again in between, the answer is cached under
  // the older stamp and the next request does not match it.
  std::string stamp = rules_stamp();
  // A rule file changed meanwhile is carried over afresh.
  if (stamp != chosen_stamp_ && !choose_rules()) {
    reply.notifications.push_back(log_message(choice_error_));
    return reply;
  }
  // Entries for an older version or stamp are not removed here; they fail to match and age out.
  for (const CachedActions& cached : cache_)
    if (cached.uri == uri && cached.version == range.version && cached.first == first && cached.last == last &&
        cached.rules_stamp == stamp) {
      reply.result = cached.actions;
      return reply;
    }
  // choice_ is set at this point: it was tested above, and a failed new choice has returned. The
  // program points into it, so it must not be reset while the actions are made.
  RuleProgram program{choice_->program, choice_->rules.path, {}, &choice_->bridge};
  load_rules_of(choice_->program, &program.rules);
  reply.result = conversion_actions(program, range);
  // New entries go to the back, so the front is the oldest. A hit does not move its entry, so the
  // order is that of making, not of use.
  if (cache_.size() == CACHED_RANGES_MAX) cache_.erase(cache_.begin());
  cache_.push_back({uri, range.version, first, last, stamp, reply.result});
  return reply;
}
