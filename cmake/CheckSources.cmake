# Run by the format-check, format and lint targets (cmake/SourceChecks.cmake).
#   cmake -DMODE=format-check|format|lint -DSOURCE_DIR=… -DBUILD_DIR=… -DGIT=…
#         -DPATHS=a|b -DCLANG_FORMAT=… -DCLANG_TIDY=… -DPYTHON=… -DCOMPILER_ID=… -P CheckSources.cmake
string(REPLACE "|" ";" paths "${PATHS}")
execute_process(COMMAND ${GIT} ls-files -- ${paths}
                WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
endif()
string(REPLACE "\n" ";" listed "${listed}")
set(sources "")
set(units "")
foreach(file IN LISTS listed)
  if(file MATCHES "\\.(cpp|hpp)$")
    list(APPEND sources ${file})
  endif()
  if(file MATCHES "\\.cpp$")
    list(APPEND units ${file})
  endif()
endforeach()

if(MODE STREQUAL "format-check" OR MODE STREQUAL "format")
  if(NOT CLANG_FORMAT)
    message(FATAL_ERROR "clang-format not found (scripts/deps.sh installs clang-format-16)")
  endif()
  if(MODE STREQUAL "format")
    set(flags -i)
  else()
    set(flags --dry-run --Werror)
  endif()
  execute_process(COMMAND ${CLANG_FORMAT} ${flags} ${sources} WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${MODE}: clang-format reported files that need formatting (run the format target)")
  endif()
elseif(MODE STREQUAL "lint")
  if(NOT CLANG_TIDY)
    message(FATAL_ERROR "clang-tidy not found (scripts/deps.sh installs clang-tidy-16)")
  endif()
  if(NOT PYTHON)
    message(FATAL_ERROR "python3 not found (scripts/deps.sh installs it)")
  endif()
  # clang-tidy parses with clang, which needs clang's own flags and, for
  # std::expected, libc++: the lint preset configures such a tree.
  if(NOT COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "lint needs a clang build tree: cmake --preset lint && cmake --build --preset lint --target lint")
  endif()
  # Only translation units that this tree compiles (the compile database
  # knows them); the others are another configuration's.
  file(READ ${BUILD_DIR}/compile_commands.json database)
  set(checked "")
  foreach(unit IN LISTS units)
    string(FIND "${database}" "\"file\": \"${SOURCE_DIR}/${unit}\"" at)
    if(NOT at EQUAL -1)
      list(APPEND checked ${SOURCE_DIR}/${unit})
    endif()
  endforeach()
  list(LENGTH checked total)
  if(total EQUAL 0)
    message(STATUS "lint: no translation unit of this tree in the chosen paths")
    return()
  endif()
  # One clang-tidy per unit in parallel; a unit whose preprocessed text,
  # flags, configuration and clang-tidy are those of a pass before is skipped
  # (scripts/lint.py), so a repeat run checks only what changed.
  execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/scripts/lint.py --clang-tidy ${CLANG_TIDY} --build-dir ${BUILD_DIR}
                          --cache-dir ${BUILD_DIR}/lint-passed ${checked}
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lint: clang-tidy found faults")
  endif()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
