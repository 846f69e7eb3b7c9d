# The service URL is fixed at build time. Everything that depends on it (the
# application identifier, the pages' literal URL and host) is generated into
# one small object library per build variant, so that a second executable that
# points at another service shares every other object with the first.
#
# The identifier is the host with its labels reversed, then "desktop":
# pagos.vorlan.example -> example.vorlan.pagos.desktop.
function(shell_parse_service_url url out_host out_identifier)
  if(NOT url MATCHES "^(https?)://([A-Za-z0-9.-]+)(:[0-9]+)?/$")
    message(FATAL_ERROR "service URL must be an http(s) origin root ending in '/': ${url}")
  endif()
  string(TOLOWER "${CMAKE_MATCH_2}" host)
  string(REPLACE "." ";" labels "${host}")
  list(REVERSE labels)
  list(APPEND labels desktop)
  list(JOIN labels "." identifier)
  set(${out_host} "${host}" PARENT_SCOPE)
  set(${out_identifier} "${identifier}" PARENT_SCOPE)
endfunction()

# shell_service_variant(<name> <url>) defines the object library <name> with
# the service identity and the asset table generated for <url>.
function(shell_service_variant name url)
  shell_parse_service_url("${url}" host identifier)
  set(dir ${SHELL_GENERATED_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  set(SHELL_VARIANT_URL "${url}")
  set(SHELL_VARIANT_HOST "${host}")
  set(SHELL_VARIANT_IDENTIFIER "${identifier}")
  configure_file(${PROJECT_SOURCE_DIR}/config/service_identity.cpp.in ${dir}/service_identity.cpp @ONLY)
  shell_generate_asset_table(${dir} "${url}" "${host}" asset_source)
  add_library(${name} OBJECT ${dir}/service_identity.cpp ${asset_source})
  shell_target_options(${name} LOG_DOMAIN ${PROJECT_NAME}-core)
  target_link_libraries(${name} PUBLIC core)
  message(STATUS "${name}: service ${url}, identifier ${identifier}")
endfunction()
