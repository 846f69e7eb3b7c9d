# cmake -DSOURCE_DIR=<tree> -P service_url_test.cmake
# The identifier rule of cmake/ServiceUrl.cmake, run through the function itself.
include(${SOURCE_DIR}/cmake/ServiceUrl.cmake)

if(DEFINED BAD_URL)
  # One refused URL per run: the function stops the configuration.
  shell_parse_service_url("${BAD_URL}" host identifier)
  message(STATUS "accepted ${BAD_URL} as ${host} -> ${identifier}")
  return()
endif()

set(failures 0)
# url | host | identifier
set(cases
  "https://pagos.vorlan.example/|pagos.vorlan.example|example.vorlan.pagos.desktop"
  "http://127.0.0.1:47831/|127.0.0.1|1.0.0.127.desktop"
  "https://PAGOS.Vorlan.Example/|pagos.vorlan.example|example.vorlan.pagos.desktop"
  "https://localhost/|localhost|localhost.desktop"
  "https://a-b.example:8443/|a-b.example|example.a-b.desktop")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 url)
  list(GET fields 1 want_host)
  list(GET fields 2 want_identifier)
  shell_parse_service_url("${url}" host identifier)
  if(NOT host STREQUAL want_host OR NOT identifier STREQUAL want_identifier)
    message(SEND_ERROR "${url}: got ${host} -> ${identifier}, want ${want_host} -> ${want_identifier}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Not an http(s) origin root ending in "/".
set(refused
  "https://pagos.vorlan.example"
  "https://pagos.vorlan.example/app/"
  "ftp://pagos.vorlan.example/"
  "https://user@pagos.vorlan.example/"
  "https://pagos.vorlan.example/?q=1"
  "https://pagos_vorlan.example/"
  "")
foreach(url IN LISTS refused)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DBAD_URL=${url} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(rc EQUAL 0)
    message(SEND_ERROR "'${url}' was accepted as a service URL")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} service URL case(s) failed")
endif()
