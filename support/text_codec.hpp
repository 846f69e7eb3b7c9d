#pragma once

#include <string>
#include <string_view>

namespace orvalis {

// Byte-wise percent-decoding: "%" followed by two hex digits becomes that
// byte; any other "%" stays as it is. The result may be any byte sequence.
std::string percent_decode(std::string_view text);

// Reads bytes as UTF-8, replacing each maximal invalid subsequence with
// U+FFFD (the WHATWG decoder's rule). Valid input comes back unchanged.
std::string repair_utf8(std::string_view bytes);

// True when `bytes` is valid UTF-8 as it stands (repair_utf8 would return it unchanged).
bool is_valid_utf8(std::string_view bytes);

// percent_decode followed by repair_utf8: how a URL path becomes text.
std::string percent_decode_utf8(std::string_view text);

}  // namespace orvalis
