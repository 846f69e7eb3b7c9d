#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// The local path a dropped URI names: only a file URI without a host or with
// "localhost". file://otherhost/etc/passwd is a file of another machine, and
// its path here would be a different file.
std::optional<std::string> local_path_of_uri(const char* uri);

// The local paths of a text/uri-list (RFC 2483: one URI a line, "#" lines
// are comments), in order, skipping every URI that names no local file. The
// list ends at its first NUL, as the toolkit hands it over.
std::vector<std::string> local_paths_of_uri_list(std::string_view list);

}  // namespace orvalis
