#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/bridge_call.hpp"
#include "bridge/reply.hpp"
#include "support/http_message.hpp"

namespace orvalis {

// How a call's body is read once the call has been admitted.
enum class BodyType { kRaw, kJson };

// A POST whose headers passed every step. Its body is not read yet: a body is
// read only for a call that needs it (the engine cannot hand over every kind
// of body safely, and a refused or dropped call needs none).
struct PendingCall {
  BridgeCall call;  // body left empty
  BodyType body_type = BodyType::kRaw;
};
// OPTIONS.
struct PreflightAsked {};
// Any method other than POST and OPTIONS.
struct MethodRefused {};
// A POST that failed a step: the step's text, answered with status 500.
struct RequestRejected {
  std::string text;
};

using SchemeCall = std::variant<PendingCall, PreflightAsked, MethodRefused, RequestRejected>;

// Parses a request to the "ipc" scheme up to (not including) its body, in
// the fixed order: command from the still-percent-encoded path, content
// type, Shell-Invoke-Key, Origin, Shell-Callback, Shell-Error, and whether
// the content type is one the bridge reads. The first failure wins.
SchemeCall parse_scheme_call(std::string_view method, std::string_view encoded_path, const HeaderList& headers);

// The body by its type: raw bytes as they are, JSON parsed as one value (a
// parse failure gives the parser's own message).
std::expected<CallBody, std::string> parse_call_body(BodyType type, RawBytes bytes);

// Header values: visible ASCII (0x20-0x7E) and tab only.
bool is_visible_ascii(std::string_view text);
// A decimal unsigned 32-bit number: digits only, at most 4294967295.
std::optional<std::uint32_t> parse_u32(std::string_view text);

// A media type "type/subtype" with optional ";name=value" parameters; the
// essence comes back lower-cased ("application/json").
std::optional<std::string> media_type_essence(std::string_view text);

// The answers of the scheme: OPTIONS, a refused method, a rejected request,
// and a reply to a parsed call. Each carries the headers every bridge answer
// has (Access-Control-Allow-Origin "*", Access-Control-Expose-Headers
// "Shell-Response") and an explicit Content-Type where it has a body.
HttpResponse preflight_response();
HttpResponse method_refused_response();
HttpResponse rejected_response(std::string_view text);
// Status 200; Shell-Response "ok" or "error"; "application/json" for JSON and
// every error, "application/octet-stream" for bytes.
HttpResponse reply_response(BridgeReply reply);

}  // namespace orvalis
