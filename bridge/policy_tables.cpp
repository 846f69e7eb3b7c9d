/*
 * Decides whether a call may go ahead by looking its command key up in the deny table, then in the
 * allow table. A deny row that fits the origin ends the check; otherwise the allow rows that fit
 * both origin and labels are copied out as the result. A key without an allow row is refused.
 */
#include "bridge/policy_tables.hpp"

#include "bridge/label_pattern.hpp"

#include <algorithm>

namespace orvalis {
namespace {

bool context_matches(const EntryContext& context, const CallOrigin& origin) {
  if (const auto* remote_context = std::get_if<RemoteContext>(&context)) {
    const auto* remote_origin = std::get_if<RemoteOrigin>(&origin);
    return remote_origin != nullptr && label_pattern_matches(remote_context->url_pattern, remote_origin->url);
  }
  // Reached for LocalContext, the variant's only other alternative; a new alternative would be
  // treated as local unless handled above.
  return is_local(origin);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return label_pattern_matches(pattern, label); });
}

bool labels_match(const GrantEntry& entry, std::string_view window_label, std::string_view webview_label) {
  // One matching list is enough, and an empty list matches nothing, so an entry with both lists
  // empty never applies.
  return any_matches(entry.webview_patterns, webview_label) || any_matches(entry.window_patterns, window_label);
}

}  // namespace

std::optional<std::vector<GrantEntry>> authorize_call(const PolicyTables& tables, std::string_view key,
                                                      std::string_view window_label, std::string_view webview_label,
                                                      const CallOrigin& origin) {
  if (const auto denied = tables.deny_table.find(key); denied != tables.deny_table.end()) {
    const auto& entries = denied->second;
    // Deny rows are judged by origin alone; their label patterns are not consulted.
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const GrantEntry& entry) { return context_matches(entry.context, origin); })) {
      return std::nullopt;
    }
  }

  const auto allowed = tables.allow_table.find(key);
  if (allowed == tables.allow_table.end()) return std::nullopt;

  std::vector<GrantEntry> kept;
  for (const GrantEntry& entry : allowed->second) {
    if (context_matches(entry.context, origin) && labels_match(entry, window_label, webview_label)) {
      kept.push_back(entry);
    }
  }
  // No match becomes nullopt, so a returned list holds at least one entry.
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace orvalis
