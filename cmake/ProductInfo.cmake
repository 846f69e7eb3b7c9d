# Derives the product's composite texts from the declarations at the top of
# CMakeLists.txt and generates config/product.hpp from them.

if(NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "the project version must be MAJOR.MINOR.PATCH: ${PROJECT_VERSION}")
endif()
set(SHELL_PACKAGE_NAME "${PROJECT_NAME}")
set(SHELL_PRODUCT_DESCRIPTION "${SHELL_PRODUCT_NAME} — ${SHELL_PRODUCT_SUMMARY}")
set(SHELL_PRODUCT_AUTHORS "${SHELL_PRODUCT_MAINTAINER}, ${SHELL_PRODUCT_DEVELOPER}")

# shell_cxx_string_literal(<text> <out>): <text> as a C++ string literal.
function(shell_cxx_string_literal text out)
  if(text MATCHES "[\n\r\t]")
    message(FATAL_ERROR "a product text holds a control character: ${text}")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

foreach(name PRODUCT_NAME PACKAGE_NAME PRODUCT_DESCRIPTION PRODUCT_AUTHORS RPM_RELEASE)
  shell_cxx_string_literal("${SHELL_${name}}" SHELL_CXX_${name})
endforeach()
shell_cxx_string_literal("${PROJECT_VERSION}" SHELL_CXX_VERSION_TEXT)
set(_icons "")
foreach(icon IN LISTS SHELL_PACKAGE_ICONS)
  shell_cxx_string_literal("${icon}" literal)
  list(APPEND _icons "${literal}")
endforeach()
list(LENGTH SHELL_PACKAGE_ICONS SHELL_CXX_ICON_COUNT)
list(JOIN _icons ", " SHELL_CXX_PACKAGE_ICONS)

set(SHELL_PRODUCT_INCLUDE_DIR ${SHELL_GENERATED_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/config/product.hpp.in ${SHELL_PRODUCT_INCLUDE_DIR}/config/product.hpp @ONLY)
