#pragma once

#include <string_view>

namespace orvalis {

// Whole-label wildcard match: "*" matches any run of characters (also none),
// "?" exactly one; every other character must equal the label's, bytewise and
// case-sensitively.
bool label_pattern_matches(std::string_view pattern, std::string_view label);

}  // namespace orvalis
