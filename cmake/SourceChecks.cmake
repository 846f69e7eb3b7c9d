# format-check, format and lint over the tracked C++ sources (git ls-files),
# by default the whole tree; SHELL_SOURCE_CHECK_PATHS narrows them to some
# folders or files. The tools are clang 16's, found by their Debian names.
find_program(SHELL_CLANG_FORMAT NAMES clang-format-16 clang-format)
find_program(SHELL_CLANG_TIDY NAMES clang-tidy-16 clang-tidy)
find_package(Python3 QUIET COMPONENTS Interpreter)
find_package(Git QUIET)
set(SHELL_SOURCE_CHECK_PATHS "" CACHE STRING
    "Folders or files (relative to the source tree) that format-check, format and lint cover; empty: all")

string(REPLACE ";" "|" _check_paths "${SHELL_SOURCE_CHECK_PATHS}")
set(_check_args -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DGIT=${GIT_EXECUTABLE}
    -DPATHS=${_check_paths} -DCLANG_FORMAT=${SHELL_CLANG_FORMAT} -DCLANG_TIDY=${SHELL_CLANG_TIDY} -DPYTHON=${Python3_EXECUTABLE}
    -DCOMPILER_ID=${CMAKE_CXX_COMPILER_ID})
foreach(mode format-check format lint)
  add_custom_target(${mode}
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} ${_check_args} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSources.cmake
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Running ${mode}"
    VERBATIM USES_TERMINAL)
endforeach()
