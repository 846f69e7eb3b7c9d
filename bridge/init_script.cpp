/*
 * Turns a script template into its final text by cutting it into pieces at each placeholder and
 * joining them again. render_init_script fixes the placeholder list and passes three of the values
 * through script_literal; render_template does the cutting and treats the values as plain text.
 */
#include "bridge/init_script.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace orvalis {

std::string script_literal(std::string_view text) {
  // dump() throws a type_error when the text is not valid UTF-8.
  const std::string json = nlohmann::json(std::string(text)).dump();
  std::string out = "JSON.parse('";
  for (char c : json) {
    // The script engine undoes this layer and JSON.parse the other: a newline is \n in the JSON
    // and \\n in the script.
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out += "')";
  return out;
}

std::string render_template(std::string_view script_template,
                            std::span<const std::pair<std::string_view, std::string>> replacements) {
  // One pass per placeholder in order; the pieces already produced are kept
  // apart from the text still to scan, so inserted values are never rescanned.
  struct Piece {
    std::string text;
    bool scan;
  };
  std::vector<Piece> pieces{{std::string(script_template), true}};
  for (const auto& [name, value] : replacements) {
    std::vector<Piece> next;
    for (auto& piece : pieces) {
      if (!piece.scan) {
        next.push_back(std::move(piece));
        continue;
      }
      std::size_t start = 0;
      while (true) {
        // The name must not be empty: it would match at start each time and the loop would never
        // end.
        std::size_t at = piece.text.find(name, start);
        if (at == std::string::npos) break;
        // "a@@PLATFORM@@b" becomes "a", the value and "b", with only the value closed to later
        // placeholders.
        next.push_back({piece.text.substr(start, at - start), true});
        next.push_back({value, false});
        start = at + name.size();
      }
      next.push_back({piece.text.substr(start), true});
    }
    pieces = std::move(next);
  }
  std::string out;
  for (const auto& piece : pieces) out += piece.text;
  return out;
}

std::string render_init_script(std::string_view script_template, const InitScriptValues& values) {
  const std::array<std::pair<std::string_view, std::string>, 4> replacements = {{
      {"@@PROCESS_MESSAGE_FN@@", std::string(values.process_message_fn)},
      {"@@PLATFORM@@", script_literal(values.platform)},
      {"@@CHANNEL_FETCH_COMMAND@@", script_literal(values.channel_fetch_command)},
      {"@@BRIDGE_KEY@@", script_literal(values.bridge_key)},
  }};
  return render_template(script_template, replacements);
}

}  // namespace orvalis
