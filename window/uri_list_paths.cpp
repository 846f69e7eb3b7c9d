/*
 * Turns dropped URIs into local paths: the list function splits the text and keeps the entries for
 * which local_path_of_uri finds a path.
 */
#include "window/uri_list_paths.hpp"

#include <glib.h>

#include "support/gerror.hpp"
#include "support/glib_ptr.hpp"

namespace orvalis {

std::optional<std::string> local_path_of_uri(const char* uri) {
  char* host = nullptr;
  GErrorSlot not_a_file;  // such an entry is skipped
  GCharPtr path(g_filename_from_uri(uri, &host, not_a_file.out()));
  // Owned before the early returns, which would otherwise leak it.
  GCharPtr owned_host(host);
  if (!path) return std::nullopt;
  if (host && *host && g_ascii_strcasecmp(host, "localhost") != 0) return std::nullopt;
  return std::string(path.get());
}

std::vector<std::string> local_paths_of_uri_list(std::string_view list) {
  std::vector<std::string> paths;
  // Makes the terminated copy GLib needs; without a NUL, find gives npos and the whole list is
  // kept.
  const std::string text(list.substr(0, list.find('\0')));
  char** uris = g_uri_list_extract_uris(text.c_str());
  for (char** uri = uris; uri && *uri; ++uri)
    if (auto path = local_path_of_uri(*uri)) paths.push_back(std::move(*path));
  g_strfreev(uris);
  return paths;
}

}  // namespace orvalis
