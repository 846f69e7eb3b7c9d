#pragma once

#include <string>

#include "support/error.hpp"

namespace orvalis {

// Puts a finished download (the file `from_name` in the directory open as
// `from_dir`) into the directory open as `to_dir` without ever replacing an
// entry there, a dangling symlink included: it takes `name`, or else the
// first free one of "name (1).ext", "name (2).ext"… Returns the name taken.
// Renames where the filesystem can refuse to replace, else copies.
Result<std::string> move_download(int from_dir, const std::string& from_name, int to_dir, const std::string& name);

// The copying half of move_download, for another filesystem or one without
// a non-replacing rename: the copy is written unnamed (or under a hidden
// temporary name) and only linked in under its name once complete. The
// source is removed when the copy is in place.
Result<std::string> copy_download(int from_dir, const std::string& from_name, int to_dir, const std::string& name);

}  // namespace orvalis
