/*
 * Decides where a bridge call goes from its key, the caller's labels, its origin and the policy.
 * classify_origin turns the page URL into a local or remote origin; decide_call splits the key,
 * asks authorize_call when the policy applies, and returns a dispatch or a refusal. Authorisation
 * looks at deny rows before allow rows, and the allow entries that match travel with the dispatch.
 */
#include "bridge/call_decision.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "support/uri_parts.hpp"

namespace orvalis {
namespace {

// Labels are UTF-8: "?" stands for one character, not one byte.
std::size_t next_character(std::string_view text, std::size_t at) {
  // The first step is unconditional so that a scan always advances; continuation bytes (10xxxxxx)
  // are then skipped, as in "é", where offset 0 moves to 2.
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

bool context_matches(const EntryContext& context, const CallOrigin& origin) {
  if (const auto* remote_context = std::get_if<RemoteContext>(&context)) {
    const auto* remote_origin = std::get_if<RemoteOrigin>(&origin);
    return remote_origin != nullptr && label_pattern_matches(remote_context->url_pattern, remote_origin->url);
  }
  // An entry without a remote context covers local pages alone, so it gives a remote page nothing,
  // just as a remote pattern never covers a local page.
  return is_local(origin);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return label_pattern_matches(pattern, label); });
}

bool labels_match(const GrantEntry& entry, std::string_view window_label, std::string_view webview_label) {
  return any_matches(entry.webview_patterns, webview_label) || any_matches(entry.window_patterns, window_label);
}

}  // namespace

CallOrigin classify_origin(std::string_view page_url) {
  const auto parts = UriParts::parse(page_url);
  if (!parts) return RemoteOrigin{std::string(page_url)};

  // The internal origin by scheme and host name.
  if (parts->scheme == kInternalScheme && parts->host == kInternalHost) return LocalOrigin{};

  // A page that can be expressed relative to the base URL, the internal
  // origin: same scheme, host and port.
  static const UriParts base = *UriParts::parse(kInternalOrigin);
  if (*parts == base) return LocalOrigin{};

  // Any page of a scheme the shell itself answers.
  if (parts->scheme == kInternalScheme || parts->scheme == kBridgeScheme) return LocalOrigin{};

  return RemoteOrigin{std::string(page_url)};
}

CommandKey split_command_key(std::string_view key) {
  if (!key.starts_with(kModuleCommandPrefix)) return CommandKey{};
  const std::string_view rest = key.substr(kModuleCommandPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return CommandKey{true, rest, {}};
  // Text after a second bar is dropped from the command name: "plugin:window|inner_size|x" yields
  // "inner_size". Authorisation still looks up the whole key, so that spelling needs a row of its
  // own.
  const std::string_view after = rest.substr(bar + 1);
  return CommandKey{true, rest.substr(0, bar), after.substr(0, after.find('|'))};
}

bool label_pattern_matches(std::string_view pattern, std::string_view label) {
  // Greedy scan that backtracks only to the last "*": linear in practice,
  // never exponential.
  std::size_t p = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_label = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      l = next_character(label, l);
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and the rest of the pattern is
      // retried. With "a*c" and "abcc" the star first holds nothing, then "b", then "bc", after
      // which the final "c" matches.
      p = star + 1;
      star_label = next_character(label, star_label);
      l = star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::vector<GrantEntry>> authorize_call(const PermissionPolicy& policy, std::string_view key,
                                                      std::string_view window_label, std::string_view webview_label,
                                                      const CallOrigin& origin) {
  // A deny entry counts on its context alone; its window and webview patterns are not consulted,
  // so one match refuses the call for every label.
  if (const auto denied = policy.deny_table.find(key); denied != policy.deny_table.end()) {
    const auto& entries = denied->second;
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const GrantEntry& entry) { return context_matches(entry.context, origin); })) {
      return std::nullopt;
    }
  }

  const auto allowed = policy.allow_table.find(key);
  if (allowed == policy.allow_table.end()) return std::nullopt;

  std::vector<GrantEntry> kept;
  for (const GrantEntry& entry : allowed->second) {
    if (context_matches(entry.context, origin) && labels_match(entry, window_label, webview_label)) {
      kept.push_back(entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::string refusal_text(std::string_view key) {
  std::string text = "Command ";
  text += key;
  text += " not allowed by ACL";
  return text;
}

CallDecision decide_call(const PermissionPolicy& policy, std::string_view key, std::string_view window_label,
                         std::string_view webview_label, const CallOrigin& origin) {
  const CommandKey parts = split_command_key(key);
  // A local page's application command skips the policy, deny rows included, unless
  // checks_app_commands is set.
  const bool applies = parts.is_module_command || !is_local(origin) || policy.checks_app_commands;

  std::vector<GrantEntry> entries;
  if (applies) {
    // A failed authorisation ends in a refusal except for the channel fetch, which goes on with no
    // entries; ChannelCache::take then limits it to the document that owns the data.
    if (auto granted = authorize_call(policy, key, window_label, webview_label, origin)) {
      entries = std::move(*granted);
    } else if (key != kChannelFetchCommand) {
      return Refuse{refusal_text(key)};
    }
  }

  if (parts.is_module_command) {
    return ModuleDispatch{std::string(parts.module_name), std::string(parts.command_name), std::move(entries)};
  }
  return AppDispatch{std::string(key), std::move(entries)};
}

}  // namespace orvalis
