/*
 * Answers JSON-RPC messages: one body goes in, and the serialized messages to send back come out,
 * possibly none. handle checks the message's shape, then passes it on as a request if it has an id
 * and as a notification if not. Both paths look the method up in their own table and follow the
 * session's state, which goes from uninitialized to initialized to shut down. Exceptions from
 * handlers end here, as error responses for requests and as silence for notifications.
 */
#include "muro-host/lsp/json_rpc.h"

#include <exception>
#include <utility>

namespace {

// The id is null where the message had none that could be used.
Json error_response(const Json& id, const RpcError& error) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", error.code}, {"message", error.message}}}};
}

// An id is a number or a string; anything else makes the message invalid.
bool is_id(const Json& id) { return id.is_number_integer() || id.is_string(); }

}  // namespace

// Bytes that are not UTF-8 are replaced in the output; dump's default handling would throw on
// them.
std::string serialize(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json notification(std::string method, Json params) {
  return {{"jsonrpc", "2.0"}, {"method", std::move(method)}, {"params", std::move(params)}};
}

RpcSession::RpcSession(HandlerTable requests, HandlerTable notifications)
    : requests_(std::move(requests)), notifications_(std::move(notifications)) {}

// For input that never became a message, such as a refused frame, so there is no id to answer to.
std::string RpcSession::refusal(const std::string& problem) const {
  return serialize(error_response(nullptr, {RPC_INVALID_REQUEST, problem}));
}

std::vector<std::string> RpcSession::handle(std::string_view body) {
  // No exception: a body that does not parse (bad JSON, or a string that
  // is not UTF-8) is discarded.
  Json message = Json::parse(body.begin(), body.end(), nullptr, false);
  // Set anew for each body, so it tells only about the latest one.
  last_unparsed_ = message.is_discarded();
  if (last_unparsed_)
    return {serialize(error_response(nullptr, {RPC_PARSE_ERROR, "the message is not JSON in UTF-8"}))};
  if (!message.is_object())
    return {serialize(error_response(nullptr, {RPC_INVALID_REQUEST, "the message is not a JSON object"}))};
  auto id = message.find("id");
  auto method = message.find("method");
  bool has_id = id != message.end();
  if (method == message.end()) return {};  // a response to a request of ours: none are sent
  // An id that is present but null is refused here and does not turn the message into a
  // notification.
  if (!method->is_string() || (has_id && !is_id(*id)))
    return {serialize(error_response(has_id && is_id(*id) ? *id : Json(nullptr),
                                     {RPC_INVALID_REQUEST, "a message needs a method name and an id "
                                                           "that is a number or a string"}))};
  auto params = message.find("params");
  Json none = Json::object();
  // Missing params reach the handler as an empty object. `none` is a named local because `given`
  // only refers to it.
  const Json& given = params == message.end() ? none : *params;
  const std::string& name = method->get_ref<const std::string&>();
  return has_id ? request(*id, name, given) : notified(name, given);
}

std::vector<std::string> RpcSession::request(const Json& id, const std::string& method, const Json& params) {
  auto respond = [&](const Reply& reply) {
    std::vector<std::string> out;
    out.push_back(serialize(reply.error ? error_response(id, *reply.error)
                                        : Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", reply.result}}));
    for (const Json& note : reply.notifications) out.push_back(serialize(note));
    return out;
  };
  // Checked before everything else, so a second shutdown is refused as well.
  if (shut_down_) return respond({{}, RpcError{RPC_INVALID_REQUEST, "the server is shutting down"}, {}});
  // Comes before the check for initialize, so a session that was never initialized can be shut
  // down too.
  if (method == "shutdown") {
    shut_down_ = true;
    return respond({});
  }
  if (!initialized_ && method != "initialize")
    return respond({{}, RpcError{RPC_SERVER_NOT_INITIALIZED, "initialize comes first"}, {}});
  if (initialized_ && method == "initialize")
    return respond({{}, RpcError{RPC_INVALID_REQUEST, "the server is initialized already"}, {}});
  auto handler = requests_.find(method);
  if (handler == requests_.end())
    return respond({{}, RpcError{RPC_METHOD_NOT_FOUND, "no method " + method}, {}});
  Reply reply;
  // Json::exception derives from std::exception and has to be caught first, or params of the wrong
  // shape would be reported as an internal error.
  try {
    reply = handler->second(params);
  } catch (const Json::exception& e) {
    reply = {{}, RpcError{RPC_INVALID_PARAMS, std::string("the params do not fit ") + method + ": " + e.what()}, {}};
  } catch (const std::exception& e) {
    reply = {{}, RpcError{RPC_INTERNAL_ERROR, e.what()}, {}};
  }
  // An initialize that failed leaves the session as it was, and the client may try again.
  if (method == "initialize" && !reply.error) initialized_ = true;
  return respond(reply);
}

std::vector<std::string> RpcSession::notified(const std::string& method, const Json& params) {
  // Taken in any state, even before initialize or after shutdown.
  if (method == "exit") {
    exited_ = true;
    return {};
  }
  // Dropped without an answer, where a request in the same state would get an error.
  if (!initialized_ || shut_down_) return {};
  auto handler = notifications_.find(method);
  if (handler == notifications_.end()) return {};  // "$/cancelRequest" and the rest: nothing to do
  std::vector<std::string> out;
  try {
    for (const Json& note : handler->second(params).notifications) out.push_back(serialize(note));
  } catch (const std::exception&) {
    // A notification is never answered, not even with an error.
  }
  return out;
}
