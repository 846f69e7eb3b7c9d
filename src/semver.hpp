#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace orvalis {

// A Semantic Versioning 2.0.0 version.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  std::string to_string() const;
  bool operator==(const SemVer&) const = default;
};

// Parses the full grammar: numeric parts without leading zeros, dot-separated
// pre-release identifiers (numeric ones without leading zeros) after "-",
// build identifiers after "+". Nothing else is accepted (no "v" prefix, no
// surrounding space, no overflow beyond 64 bits).
Result<SemVer> parse_semver(std::string_view text);

}  // namespace orvalis
