#pragma once

#include <string_view>

namespace orvalis {

// Facts fixed by the build's service URL; defined in a generated source file,
// one per build variant.
std::string_view service_url();     // e.g. "https://pagos.vorlan.example/"
std::string_view service_host();    // e.g. "pagos.vorlan.example"
std::string_view app_identifier();  // e.g. "example.vorlan.pagos.desktop"

}  // namespace orvalis
