/*
 * Compile-time product texts as inline string_view constants: sources that include them share one
 * definition, and reading them needs no allocation or start-up initialization.
 */
#pragma once

#include <string_view>

namespace orvalis {

inline constexpr std::string_view kProductName = "Tramonte Orvalis";
inline constexpr std::string_view kVersionText = "2.3.1";
inline constexpr std::string_view kPackageName = "tramonte-orvalis";
inline constexpr std::string_view kDescription =
    "Tramonte Orvalis \u2014 Vorlan Middleware Payment Gateway (escritorio)";
inline constexpr std::string_view kAuthors = "Equipo de Escritorio <escritorio@vorlan.example>, Vorlan Middleware S.A.";

}  // namespace orvalis
