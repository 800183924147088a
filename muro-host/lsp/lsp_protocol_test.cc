// The real `muro-host --lsp` over pipes: tables of messages and the
// answers they get, the framing and bad bodies, the lifecycle, and the
// code actions and diagnostics made by the real vizuzi.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "testing/lsp_client.h"
#include "testing/run_program.h"

namespace {

using Json = nlohmann::json;

// The params default to an empty object, so a request made here carries a params member even when
// the test gives none.
std::string request(int id, const std::string& method, const Json& params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

// The missing id is what makes the message a notification, so a test must not wait for a response
// to it.
std::string notice(const std::string& method, const Json& params = Json::object()) {
  return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump();
}

// The length counts the bytes of the body, not its characters, as the protocol's header does. It
// serves tests that build a raw stream themselves and place one frame directly behind another.
std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// An empty string from receive becomes a JSON null, since parsing it would throw; a caller can
// tell it from a message with is_object.
Json next(LspClient& client) {
  std::string body = client.receive();
  if (body.empty()) return nullptr;
  return Json::parse(body);
}

// The next message that is not a log message.
Json next_answer(LspClient& client) {
  // value() throws on anything but an object, so the loop tests is_object first; that test also
  // ends the loop on the null that next gives for an empty body.
  Json message = next(client);
  while (message.is_object() && message.value("method", "") == "window/logMessage") message = next(client);
  return message;
}

// Takes the server through the opening handshake: the answer to id 1 is read before initialized
// goes out, and is returned whole for tests that look at the capabilities. The requests that
// follow in a test count from 2.
Json initialize(LspClient& client, const Json& params = Json::object()) {
  Json full = params;
  // A caller may pass just rootUri or initializationOptions; capabilities are then filled in
  // empty, while those it does pass stay as they are.
  if (!full.contains("capabilities")) full["capabilities"] = Json::object();
  client.send(request(1, "initialize", full));
  Json answer = next_answer(client);
  client.send(notice("initialized"));
  return answer;
}

// A rule file in a folder of its own, the server started with --rules.
struct Server {
  // The rule file is written before the server starts, because its path is already on the command
  // line; further options follow --rules.
  explicit Server(const std::string& rules, const std::vector<std::string>& options = {}) {
    write_file(dir.file("rules.cfg"), rules);
    std::vector<std::string> all = {"--rules", dir.file("rules.cfg")};
    all.insert(all.end(), options.begin(), options.end());
    client = std::make_unique<LspClient>(all, dir.path);
  }
  // Declared before client, so it is constructed first and destroyed last: the folder with the
  // rule file outlives the client started on it.
  TempDir dir;
  std::unique_ptr<LspClient> client;
};

// The version matters beyond this message: the edit of a code action names the document version it
// was made for, and a test compares the two.
void open(LspClient& client, const std::string& uri, const std::string& text, int version = 1) {
  client.send(notice("textDocument/didOpen",
                     {{"textDocument", {{"uri", uri}, {"languageId", "text"}, {"version", version}, {"text", text}}}}));
}

// Lines and characters count from 0 and the end is exclusive, so range(1, 0, 1, 3) covers the
// three characters of "120" on a document's second line.
Json range(int l1, int c1, int l2, int c2) {
  return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

// The context has no `only`, so no kind is filtered out. Log messages before the answer are
// skipped, but any other message would be returned in its place, so published diagnostics have to
// be read first.
Json code_actions(LspClient& client, int id, const std::string& uri, const Json& where) {
  client.send(request(id, "textDocument/codeAction",
                      {{"textDocument", {{"uri", uri}}}, {"range", where}, {"context", {{"diagnostics", Json::array()}}}}));
  return next_answer(client);
}

// One rule for each outcome, and the tests index the actions in this order: 0 converts, 1 faults
// by dividing by zero, 2 leaves the number alone but has a control byte in its label.
const char* const RULES = "cm → inch\t/2.54\t%.2f in\nhalve\t/0\nbell\x07\t*1\t%.0f\n";

// The rows share one server and run in order, so each depends on the state left by those before
// it: the first needs a session not yet initialized, the last needs the shutdown just above it. A
// new row for ordinary requests belongs between initialize and shutdown.
TEST(LspProtocol, EachMessageGetsItsAnswerAndABadOneCostsOnlyItself) {
  struct Exchange {
    const char* what;
    std::string bytes;   // sent as they are
    std::vector<Json> answers;  // each expected answer's id and, of an error, its code
  } exchanges[] = {
      {"a request before initialize", request(7, "textDocument/codeAction"), {Json{{"id", 7}, {"code", -32002}}}},
      {"initialize", request(1, "initialize", {{"capabilities", Json::object()}}), {Json{{"id", 1}}}},
      {"a second initialize", request(2, "initialize", {{"capabilities", Json::object()}}),
       {Json{{"id", 2}, {"code", -32600}}}},
      {"a body that is no JSON", "Content-Length: 9\r\n\r\n{not json", {Json{{"id", nullptr}, {"code", -32700}}}},
      {"a string that is not UTF-8", "Content-Length: 21\r\n\r\n{\"id\":2,\"method\":\"\xff\"}",
       {Json{{"id", nullptr}, {"code", -32700}}}},
      {"an unknown method", request(3, "vizuzi/nothing"), {Json{{"id", 3}, {"code", -32601}}}},
      {"an unknown notification, then a request", notice("vizuzi/nothing") + request(4, "shutdownx"),
       {Json{{"id", 4}, {"code", -32601}}}},
      {"a cancellation is no message to answer", notice("$/cancelRequest", {{"id", 3}}) + request(5, "x/y"),
       {Json{{"id", 5}, {"code", -32601}}}},
      {"an id that is an object", R"({"jsonrpc":"2.0","id":{},"method":"x"})", {Json{{"id", nullptr}, {"code", -32600}}}},
      {"a Content-Length too long takes in the next header, which is read again",
       "Content-Length: 60\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":8,\"method\":\"a\"}" + framed(request(9, "b")),
       {Json{{"id", nullptr}, {"code", -32700}}, Json{{"id", 9}, {"code", -32601}}}},
      {"a Content-Length too short: the rest of its body is dropped, the next message answered",
       "Content-Length: 5\r\n\r\n" + request(10, "c") + framed(request(11, "d")),
       {Json{{"id", nullptr}, {"code", -32700}}, Json{{"id", nullptr}, {"code", -32600}}, Json{{"id", 11}, {"code", -32601}}}},
      {"a header without Content-Length", "Content-Type: x\r\n\r\n", {Json{{"id", nullptr}, {"code", -32600}}}},
      {"shutdown", request(12, "shutdown"), {Json{{"id", 12}}}},
      {"a request after shutdown", request(13, "initialize"), {Json{{"id", 13}, {"code", -32600}}}},
  };
  Server server(RULES);
  LspClient& client = *server.client;
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.what);
    if (!e.bytes.empty()) {
      // Bodies of requests go framed; bytes that start with a header go as they are.
      bool raw = e.bytes.rfind("Content-", 0) == 0;
      // Raw rows carry their own, partly wrong, lengths. With the length of 60, the first body is
      // 37 bytes, so the frame also takes the 22 bytes of the next header and the first byte of
      // its body. That does not parse (-32700), the header is given back to the reader, and
      // request 9 is still answered.
      if (raw) {
        client.send_raw(e.bytes);
      } else if (e.bytes.find("}{") != std::string::npos) {
        // A row of two messages is cut between the brace that closes the first and the one that
        // opens the second, and each half is framed alone. This works while neither body contains
        // "}{" itself.
        std::size_t split = e.bytes.find("}{") + 1;
        client.send(e.bytes.substr(0, split));
        client.send(e.bytes.substr(split));
      } else {
        client.send(e.bytes);
      }
    }
    // Read with next, not next_answer, so that a message nobody expected, such as a reply to the
    // unknown notification, shows up as a wrong id instead of being skipped.
    for (const Json& expected : e.answers) {
      Json answer = next(client);
      ASSERT_TRUE(answer.is_object());
      // `expected` is const, and indexing a const object needs the key to exist, so each row's
      // answer must have an id, null where the server could not tell it.
      EXPECT_EQ(answer["id"], expected["id"]);
      // An expected answer without a code stands for success: a result must then be present,
      // whatever its value.
      if (expected.contains("code")) {
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_EQ(answer["error"]["code"], expected["code"]);
      } else {
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
      }
    }
  }
  // The table ended with a shutdown, which the refused request after it does not undo, so exit
  // gives status 0.
  client.send(notice("exit"));
  EXPECT_EQ(client.finish(), 0);
}

TEST(LspProtocol, ABodyPastTheLimitIsRefusedAndTheNextMessageAnswered) {
  Server server(RULES);
  LspClient& client = *server.client;
  initialize(client);
  // One byte past 64 MiB, that is 67,108,865.
  std::size_t length = (std::size_t{64} << 20) + 1;
  client.send_raw("Content-Length: " + std::to_string(length) + "\r\n\r\n");
  // The refusal is read before any of the body has been sent, so the server has to decide on the
  // header alone.
  Json refused = next(client);
  EXPECT_EQ(refused["id"], nullptr);
  EXPECT_NE(refused["error"]["message"].get<std::string>().find("limit"), std::string::npos);
  // The announced body must still arrive in full, or the next header would be taken for part of
  // it. It goes out as 64 pieces of 1 MiB and a last one of a single byte, which the min cuts to
  // size.
  std::string piece(1 << 20, ' ');
  for (std::size_t sent = 0; sent < length; sent += piece.size())
    client.send_raw(piece.substr(0, std::min(piece.size(), length - sent)));
  client.send(request(2, "shutdown"));
  EXPECT_EQ(next(client)["id"], 2);
}

// Status 0 needs both messages. In the third row the session has been shut down, yet the loop ends
// on the end of its input and returns 1 without asking the session.
TEST(LspProtocol, TheExitStatusSaysWhetherShutdownCameFirst) {
  struct Case {
    const char* what;
    std::vector<std::string> messages;
    int status;
  } cases[] = {
      {"shutdown then exit", {request(2, "shutdown"), notice("exit")}, 0},
      {"exit without shutdown", {notice("exit")}, 1},
      {"the input ends without exit", {request(2, "shutdown")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case ends its server, so each needs a fresh one.
    Server server(RULES);
    initialize(*server.client);
    for (const std::string& m : c.messages) server.client->send(m);
    EXPECT_EQ(server.client->finish(), c.status);
  }
}

// UTF-16 is the encoding when the client says nothing. UTF-8 is taken when the client lists it,
// even in second place, or when initializationOptions asks for it.
TEST(LspProtocol, InitializeNamesWhatTheServerOffers) {
  struct Case {
    Json params;
    const char* encoding;
  } cases[] = {
      {{{"capabilities", Json::object()}}, "utf-16"},
      {{{"capabilities", {{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}}}, "utf-8"},
      {{{"capabilities", Json::object()}, {"initializationOptions", {{"positionEncoding", "utf-8"}}}}, "utf-8"},
  };
  for (const Case& c : cases) {
    Server server(RULES);
    Json caps = initialize(*server.client, c.params)["result"]["capabilities"];
    EXPECT_EQ(caps["positionEncoding"], c.encoding);
    // In the protocol 1 means full synchronization: a didChange carries the whole new text, which
    // is how the tests here send their changes.
    EXPECT_EQ(caps["textDocumentSync"], 1);
    EXPECT_EQ(caps["codeActionProvider"]["codeActionKinds"], Json::array({"refactor.rewrite"}));
  }
}

// Walks through the ranges on one server, with the numbers from the first rule: 120 / 2.54 is
// 47.244, shown as 47.24, and 240 and 250 give 94.49 and 98.43.
TEST(LspProtocol, ACodeActionEditsOnlyTheChangedLinesOfItsRange) {
  Server server(RULES);
  LspClient& client = *server.client;
  initialize(client);
  // The last line has no line break; lines 1, 3 and 4 are numeric.
  open(client, "file:///doc.txt", "x\n120\ny\n240\n250", 4);
  Json actions = code_actions(client, 2, "file:///doc.txt", range(0, 0, 4, 3))["result"];
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0]["title"], "cm → inch: 120 → 47.24 in");
  EXPECT_EQ(actions[0]["kind"], "refactor.rewrite");
  EXPECT_FALSE(actions[0].contains("disabled"));
  Json change = actions[0]["edit"]["documentChanges"][0];
  EXPECT_EQ(change["textDocument"], (Json{{"uri", "file:///doc.txt"}, {"version", 4}}));
  Json expected = Json::array({{{"range", range(1, 0, 1, 3)}, {"newText", "47.24 in"}},
                               {{"range", range(3, 0, 4, 3)}, {"newText", "94.49 in\n98.43 in"}}});
  EXPECT_EQ(change["edits"], expected);
  // The fault on the first numeric line: the document's line 2, nothing applied.
  EXPECT_EQ(actions[1]["disabled"]["reason"], "Divide by 0 on line 2");
  // A disabled action carries no edit, so a client has nothing to apply by mistake.
  EXPECT_FALSE(actions[1].contains("edit"));
  // A label's control byte is shown as an escape.
  EXPECT_EQ(actions[2]["title"], "bell\\x07: 120 → 120");
  // An empty range is the cursor's line alone; a range ending at a line's
  // start leaves that line out.
  Json line3 = code_actions(client, 3, "file:///doc.txt", range(3, 1, 3, 1))["result"];
  EXPECT_EQ(line3[0]["edit"]["documentChanges"][0]["edits"],
            Json::array({{{"range", range(3, 0, 3, 3)}, {"newText", "94.49 in"}}}));
  Json to_line2 = code_actions(client, 4, "file:///doc.txt", range(0, 0, 2, 0))["result"];
  EXPECT_EQ(to_line2[0]["edit"]["documentChanges"][0]["edits"].size(), 1u);
  EXPECT_EQ(to_line2[1]["disabled"]["reason"], "Divide by 0 on line 2");
  // Past the end, clamped to the last line.
  Json past = code_actions(client, 5, "file:///doc.txt", range(4, 0, 90, 90))["result"];
  EXPECT_EQ(past[0]["edit"]["documentChanges"][0]["edits"],
            Json::array({{{"range", range(4, 0, 4, 3)}, {"newText", "98.43 in"}}}));
  // No numeric line: no actions.
  EXPECT_EQ(code_actions(client, 6, "file:///doc.txt", range(0, 0, 0, 1))["result"], Json::array());
  // A document whose lines end in CR LF: the edits' inner breaks too.
  open(client, "file:///crlf.txt", "120\r\n240\r\n");
  Json crlf = code_actions(client, 10, "file:///crlf.txt", range(0, 0, 1, 3))["result"];
  EXPECT_EQ(crlf[0]["edit"]["documentChanges"][0]["edits"],
            Json::array({{{"range", range(0, 0, 1, 3)}, {"newText", "47.24 in\r\n94.49 in"}}}));
  // A line longer than muro-host holds: each rule disabled with the reason.
  open(client, "file:///long.txt", "120\n" + std::string(3000, '7') + "\n");
  // The overlong line is the second of the range, which the reason gives as "the range:2: ". The
  // valid 120 above it does not save the action: a rule is offered for the whole range or
  // disabled.
  Json both = code_actions(client, 7, "file:///long.txt", range(0, 0, 1, 3000))["result"];
  ASSERT_EQ(both.size(), 3u);
  EXPECT_NE(both[0]["disabled"]["reason"].get<std::string>().find("the range:2: "), std::string::npos) << both[0].dump();
  EXPECT_FALSE(both[0].contains("edit"));
}

// A kind covers those below it at a dot: "refactor" takes in "refactor.rewrite", but "refactor.re"
// is just a prefix of the letters and matches nothing. The 3 counts the disabled rule too.
TEST(LspProtocol, OnlyTheKindsAskedForAreOffered) {
  struct Case {
    Json only;
    std::size_t actions;
  } cases[] = {{Json::array({"quickfix"}), 0}, {Json::array({"refactor"}), 3}, {Json::array({"refactor.rewrite"}), 3},
               {Json::array({"refactor.re"}), 0}};
  Server server(RULES);
  initialize(*server.client);
  open(*server.client, "file:///doc.txt", "120\n");
  int id = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.only.dump());
    server.client->send(request(id++, "textDocument/codeAction",
                                {{"textDocument", {{"uri", "file:///doc.txt"}}},
                                 {"range", range(0, 0, 0, 0)},
                                 {"context", {{"diagnostics", Json::array()}, {"only", c.only}}}}));
    EXPECT_EQ(next_answer(*server.client)["result"].size(), c.actions);
  }
}

TEST(LspProtocol, ARuleFileThatCannotBeUsedIsSaidInALogMessage) {
  // Started without the Server helper, which would write a usable rule file.
  LspClient client({"--rules", "/nonexistent/units.cfg"});
  client.send(request(1, "initialize", {{"capabilities", Json::object()}}));
  Json answer = next(client);
  EXPECT_EQ(answer["id"], 1);
  // Read with next, since next_answer would skip the very message under test. It also fixes the
  // order: the answer to initialize first, then the log message.
  Json log = next(client);
  EXPECT_EQ(log["method"], "window/logMessage");
  std::string message = log["params"]["message"];
  EXPECT_EQ(message.rfind("muro-host: ", 0), 0u) << message;
  EXPECT_NE(message.find("/nonexistent/units.cfg"), std::string::npos) << message;
  client.send(notice("initialized"));
  open(client, "file:///doc.txt", "120\n");
  // The server goes on without rules: the request gets an empty list, not an error.
  EXPECT_EQ(code_actions(client, 2, "file:///doc.txt", range(0, 0, 0, 0))["result"], Json::array());
}

// Nothing is sent between the write and the second request, so the server has to notice the change
// by itself. Both contents have the same length, so comparing file sizes alone would miss it.
TEST(LspProtocol, AnEditedRuleFileIsReadAfreshForTheSameRange) {
  Server server("double\t*2\t%.0f\n");
  LspClient& client = *server.client;
  initialize(client);
  open(client, "file:///doc.txt", "21\n");
  EXPECT_EQ(code_actions(client, 2, "file:///doc.txt", range(0, 0, 0, 0))["result"][0]["title"], "double: 21 → 42");
  // The same document version and range: the answer kept, unless the rules changed.
  write_file(server.dir.file("rules.cfg"), "triple\t*3\t%.0f\n");
  EXPECT_EQ(code_actions(client, 3, "file:///doc.txt", range(0, 0, 0, 0))["result"][0]["title"], "triple: 21 → 63");
}

TEST(LspProtocol, ColumnsAreUtf16UnitsOrBytesAsAgreed) {
  // "120 " then two Japanese characters (3 bytes, 1 unit each) and one
  // outside the BMP (4 bytes, 2 units).
  std::string line = "120 日本\U0001F600";
  // The same line ends at 4 + 2 + 2 = 8 in UTF-16 units and at 4 + 6 + 4 = 14 in bytes. The edit
  // replaces the whole line, so its end shows which unit was used.
  struct Case {
    Json params;
    int end;
  } cases[] = {{{{"capabilities", Json::object()}}, 8},
               {{{"capabilities", {{"general", {{"positionEncodings", {"utf-8"}}}}}}}, 14}};
  for (const Case& c : cases) {
    Server server(RULES);
    initialize(*server.client, c.params);
    open(*server.client, "file:///j.txt", "a\n" + line + "\n");
    Json actions = code_actions(*server.client, 2, "file:///j.txt", range(1, 0, 1, 0))["result"];
    EXPECT_EQ(actions[0]["edit"]["documentChanges"][0]["edits"],
              Json::array({{{"range", range(1, 0, 1, c.end)}, {"newText", "47.24 in"}}}));
  }
}

// Documents come in UTF-8: a Shift-JIS rule file is carried over into it,
// and a rule that cannot be (a character UTF-8 has, Shift-JIS lacks, the
// other way round: here a format past 80 bytes once converted) is offered
// disabled with the reason, never run.
TEST(LspProtocol, AShiftJisRuleFileIsCarriedOverIntoTheUtf8Document) {
  // 4 bytes of "%.0f" and 38 characters of 2 bytes make exactly 80, so the rule fits as written in
  // the file and passes the limit just through conversion.
  std::string wide = "%.0f";
  for (int i = 0; i < 38; ++i) wide += "\x82\xa0";  // あ: 80 bytes in Shift-JIS, 118 in UTF-8
  Server server("cm \x81\xa8 inch\t/2.54\t%.2f \x83\x43\x83\x93\x83\x60\n"  // "→", "インチ" in Shift-JIS
                "wide\t*1\t" + wide + "\n");
  initialize(*server.client);
  open(*server.client, "file:///doc.txt", "120\n");
  Json actions = code_actions(*server.client, 2, "file:///doc.txt", range(0, 0, 0, 0))["result"];
  // The rule that cannot be converted keeps its place in the list and does not affect the one
  // before it.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0]["title"], "cm → inch: 120 → 47.24 インチ");
  EXPECT_EQ(actions[0]["edit"]["documentChanges"][0]["edits"],
            Json::array({{{"range", range(0, 0, 0, 3)}, {"newText", "47.24 インチ"}}}));
  EXPECT_NE(actions[1]["disabled"]["reason"].get<std::string>().find("cannot be carried over to UTF-8"),
            std::string::npos)
      << actions[1].dump();
  EXPECT_EQ(actions[1].find("edit"), actions[1].end());
}

TEST(LspProtocol, TheRulesOfInitializationOptionsAreFoundFromTheWorkspaceRoot) {
  TempDir workspace;
  write_file(workspace.file("units.cfg"), "double\t*2\t%.0f\n");
  LspClient client({}, "/");
  // The rule file's name is relative and no --rules is given, so the rule is found by joining the
  // name to the folder in rootUri.
  initialize(client, {{"rootUri", "file://" + workspace.path}, {"initializationOptions", {{"rules", "units.cfg"}}}});
  open(client, "file:///doc.txt", "21\n");
  Json actions = code_actions(client, 2, "file:///doc.txt", range(0, 0, 0, 0))["result"];
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["title"], "double: 21 → 42");
}

TEST(LspProtocol, ARuleFileGetsItsProblemsAsDiagnosticsUntilItIsClean) {
  Server server(RULES);
  LspClient& client = *server.client;
  initialize(client);
  const std::string uri = "file:///rules.cfg";
  // Three lines with one finding each: the first is 8 characters long, the second is empty, so its
  // range is empty too, and the third is 10 characters with a space where the tab belongs.
  open(client, uri, "cm\t/2.54\n\ninch *2.54\n", 1);
  Json published = next_answer(client);
  EXPECT_EQ(published["method"], "textDocument/publishDiagnostics");
  Json diagnostics = published["params"]["diagnostics"];
  ASSERT_EQ(diagnostics.size(), 3u) << diagnostics.dump();
  // A rule without a format: a note, which is no problem.
  EXPECT_EQ(diagnostics[0]["range"], range(0, 0, 0, 8));
  // Severities are the protocol's: 3 is information, 2 is a warning.
  EXPECT_EQ(diagnostics[0]["severity"], 3);
  EXPECT_EQ(diagnostics[1]["range"], range(1, 0, 1, 0));
  EXPECT_EQ(diagnostics[1]["severity"], 2);
  EXPECT_EQ(diagnostics[2]["range"], range(2, 0, 2, 10));
  EXPECT_NE(diagnostics[2]["message"].get<std::string>().find("no tab"), std::string::npos);
  EXPECT_EQ(code_actions(client, 2, uri, range(0, 0, 2, 0))["result"], Json::array());
  client.send(notice("textDocument/didChange",
                     {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {{{"text", "cm\t/2.54\t%.2f\n"}}}}}));
  // The change is answered by a new list for version 2. It is published although empty, because
  // that is how a client learns to drop the old diagnostics.
  published = next_answer(client);
  EXPECT_EQ(published["params"]["version"], 2);
  EXPECT_EQ(published["params"]["diagnostics"], Json::array());
}

// vizuzi reads a rule file's own bytes, so a document's label is counted
// in the encoding of its file on disk: 50 kana are 100 bytes in Shift-JIS,
// within the limit of 125, and 150 in UTF-8, past it. A character that
// Shift-JIS lacks would be lost when saved, a problem on its own line.
TEST(LspProtocol, ARuleFileIsCheckedInTheEncodingOfItsFileOnDisk) {
  std::string kana;
  for (int i = 0; i < 50; ++i) kana += "あ";
  const std::string text = "; 単位\n" + kana + "\t*1\t%.0f\neuro €\t*1\t%.0f\n";
  struct Case {
    const char* what;
    const char* on_disk;  // nullptr: no file yet
    std::vector<int> lines;  // of the problems, from 0
    const char* first;       // words of the first problem's message
  } cases[] = {
      {"Shift-JIS on disk", "; \x92\x50\x88\xca\n", {2}, "Shift-JIS, the encoding of the file on disk, cannot hold"},
      {"UTF-8 on disk", "; 単位\n", {1}, "the label is 150 bytes"},
      {"no file yet", nullptr, {1}, "the label is 150 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Server server(RULES);
    initialize(*server.client);
    std::string path = server.dir.file("units.cfg");
    // Written before the document is opened, since opening it triggers the check. The content
    // differs from the opened text: what counts is its encoding.
    if (c.on_disk) write_file(path, c.on_disk);
    open(*server.client, "file://" + path, text);
    Json diagnostics = next_answer(*server.client)["params"]["diagnostics"];
    std::vector<int> lines;
    for (const Json& d : diagnostics) lines.push_back(d["range"]["start"]["line"]);
    EXPECT_EQ(lines, c.lines) << diagnostics.dump();
    // The comparison above has already failed if the list is empty; going on would index an
    // element that does not exist.
    if (diagnostics.empty()) continue;
    EXPECT_NE(diagnostics[0]["message"].get<std::string>().find(c.first), std::string::npos) << diagnostics.dump();
    EXPECT_EQ(diagnostics[0]["severity"], 2);
  }
}

}  // namespace
