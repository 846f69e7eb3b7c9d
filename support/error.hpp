#pragma once

#include <expected>
#include <string>
#include <utility>

namespace orvalis {

// An error as a diagnostic text. GError and errno values become one of these
// at the edge; the text is what reaches a report or a page.
struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace orvalis
