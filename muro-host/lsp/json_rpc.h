// JSON-RPC as the language server protocol uses it, apart from what any
// method means: a body parsed (never throwing), a request handed to its
// handler by name, the handler's result or error made into the response,
// and the lifecycle every server shares (initialize first; after shutdown
// only exit). A handler takes the parsed params and gives a result or an
// error, and notifications to send after it; it never writes anything.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

enum RpcErrorCode {
  RPC_PARSE_ERROR = -32700,
  RPC_INVALID_REQUEST = -32600,
  RPC_METHOD_NOT_FOUND = -32601,
  RPC_INVALID_PARAMS = -32602,
  RPC_INTERNAL_ERROR = -32603,
  RPC_SERVER_NOT_INITIALIZED = -32002,
};

struct RpcError {
  int code = RPC_INTERNAL_ERROR;
  std::string message;
};

struct Reply {
  Json result;                     // a request's result (null is a result)
  std::optional<RpcError> error;   // instead of the result
  std::vector<Json> notifications;  // {"method": ..., "params": ...}, sent after the response
};

// A handler may read its params with nlohmann's checked accessors: a
// type_error or out_of_range it throws is answered as invalid params.
using Handler = std::function<Reply(const Json& params)>;
using HandlerTable = std::map<std::string, Handler, std::less<>>;

// A notification to send, as a handler hands it back.
Json notification(std::string method, Json params);

class RpcSession {
 public:
  // `requests` answer requests (with an id), `notifications` take the
  // messages without one; "shutdown" and "exit" are the session's own.
  RpcSession(HandlerTable requests, HandlerTable notifications);

  // The messages to send for one body, in order, each serialized.
  std::vector<std::string> handle(std::string_view body);
  // The last body handled did not parse.
  bool last_unparsed() const { return last_unparsed_; }
  // The error response for a frame refused before it was a body.
  std::string refusal(const std::string& problem) const;

  bool exited() const { return exited_; }
  // 0 after shutdown then exit; 1 for an exit without shutdown.
  int exit_status() const { return shut_down_ ? 0 : 1; }

 private:
  std::vector<std::string> request(const Json& id, const std::string& method, const Json& params);
  std::vector<std::string> notified(const std::string& method, const Json& params);

  HandlerTable requests_;
  HandlerTable notifications_;
  bool initialized_ = false;
  bool shut_down_ = false;
  bool exited_ = false;
  bool last_unparsed_ = false;
};

// `message` as the wire takes it: never throwing on a string that is not
// UTF-8 (its bad bytes become U+FFFD).
std::string serialize(const Json& message);
