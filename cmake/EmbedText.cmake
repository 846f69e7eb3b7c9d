# Run as a script: cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<name> -P EmbedText.cmake
# Writes a C++ source that defines `std::string_view orvalis::<SYMBOL>()`
# returning the file's text.
file(READ "${INPUT}" content)
string(FIND "${content}" ")orvalis_embed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace orvalis {\n"
  "std::string_view ${SYMBOL}() {\n  static constexpr std::string_view text = R\"orvalis_embed(${content})orvalis_embed\";\n"
  "  return text;\n}\n}  // namespace orvalis\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
