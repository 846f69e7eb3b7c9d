#include "bridge/json_input.hpp"

namespace orvalis {
namespace {

struct TooDeep {};

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_input(std::string_view text) {
  using nlohmann::json;
  auto limit = [](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
      throw TooDeep{};
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), limit);
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const TooDeep&) {
    return std::unexpected("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
}

std::string dump_lossy(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvalis
