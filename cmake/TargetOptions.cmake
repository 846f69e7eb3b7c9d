# Compile and link options of the project's own targets, applied per target by
# shell_target_options() so that generated and third-party code keeps its own.

option(SHELL_WERROR "Treat compiler warnings as errors (the developer presets and CI turn this on)" OFF)
option(SHELL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# The oldest platform the program is built for (Debian 12). Deprecated calls
# of these releases warn (and fail with SHELL_WERROR); newer API does too, so
# that a build on a newer system cannot pick up what Debian 12 lacks. WebKitGTK
# and JavaScriptCore have no such macros: their deprecations always warn.
set(SHELL_PLATFORM_API_DEFINITIONS
  GLIB_VERSION_MIN_REQUIRED=GLIB_VERSION_2_74
  GLIB_VERSION_MAX_ALLOWED=GLIB_VERSION_2_74
  GDK_VERSION_MIN_REQUIRED=GDK_VERSION_3_24
  GDK_VERSION_MAX_ALLOWED=GDK_VERSION_3_24
  SOUP_VERSION_MIN_REQUIRED=SOUP_VERSION_3_2
  SOUP_VERSION_MAX_ALLOWED=SOUP_VERSION_3_2)

set(_shell_sanitizers address,undefined)
# UB findings stop the run like ASan findings do, or a test would pass over them.
set(_shell_sanitizer_flags -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# shell_target_options(<target> [LOG_DOMAIN <domain>] [HOST_TOOL])
#   Warnings (errors with SHELL_WERROR), the platform API pins, the GLib log
#   domain (default: the target's name), the sanitizers of SHELL_SANITIZE, the
#   fuzzing instrumentation of SHELL_BUILD_FUZZERS (not for HOST_TOOL targets,
#   which only run during the build) and source fortification in optimised
#   builds without sanitizers.
function(shell_target_options target)
  cmake_parse_arguments(ARG "HOST_TOOL" "LOG_DOMAIN" "" ${ARGN})
  if(NOT ARG_LOG_DOMAIN)
    set(ARG_LOG_DOMAIN ${target})
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wno-missing-field-initializers
    $<$<BOOL:${SHELL_WERROR}>:-Werror>
    # GCC 12 reports -Wrestrict inside std::string at -O2 and above (a known
    # false positive of that release).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
    # With the sanitizers GCC 12 also reports -Wmaybe-uninitialized inside
    # libstdc++ (std::function in <regex>), another false positive.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${SHELL_SANITIZE}>>:-Wno-maybe-uninitialized>)
  target_compile_definitions(${target} PRIVATE ${SHELL_PLATFORM_API_DEFINITIONS}
    "G_LOG_DOMAIN=\"${ARG_LOG_DOMAIN}\"")

  get_target_property(type ${target} TYPE)
  set(instrument "")
  set(runtime "")
  if(SHELL_SANITIZE)
    list(APPEND instrument -fsanitize=${_shell_sanitizers} ${_shell_sanitizer_flags})
    set(runtime -fsanitize=${_shell_sanitizers})
  endif()
  if(SHELL_BUILD_FUZZERS AND NOT ARG_HOST_TOOL)
    # Coverage for libFuzzer and the sanitizers' checks in everything the fuzz
    # targets reach; the fortified libc wrappers would hide accesses from ASan.
    list(APPEND instrument -fsanitize=fuzzer-no-link,${_shell_sanitizers} ${_shell_sanitizer_flags}
         -U_FORTIFY_SOURCE)
    set(runtime -fsanitize=${_shell_sanitizers})
  endif()
  target_compile_options(${target} PRIVATE ${instrument})
  if(runtime AND type MATCHES "EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY")
    target_link_options(${target} PRIVATE ${runtime})
  endif()
  if(NOT instrument)
    target_compile_definitions(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()
