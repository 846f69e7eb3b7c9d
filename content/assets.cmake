# Asset table, internal origin and content types.
target_sources(core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/asset_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asset_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/internal_origin_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/start_address.cpp
)

# The packer runs on the build host.
add_executable(asset_packer ${PROJECT_SOURCE_DIR}/tools/asset_packer.cpp)
shell_target_options(asset_packer HOST_TOOL)
target_include_directories(asset_packer PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(asset_packer PRIVATE PkgConfig::BROTLIENC)

# The pages of www/, relative to it. Every file there must be listed.
set(SHELL_WWW_PAGES error.html index.html CACHE INTERNAL "pages packed into the asset table")

# shell_generate_asset_table(<dir> <url> <host> <out_var>): generates the asset
# table source for a service URL into <dir> and returns its path.
function(shell_generate_asset_table dir url host out_var)
  set(www ${PROJECT_SOURCE_DIR}/www)
  set(output ${dir}/asset_table_data.cpp)
  set(sources "")
  foreach(page IN LISTS SHELL_WWW_PAGES)
    list(APPEND sources ${www}/${page})
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND asset_packer --root ${www} --url ${url} --host ${host} --out ${output} ${SHELL_WWW_PAGES}
    DEPENDS asset_packer ${sources}
    COMMENT "Packing www/ for ${url}"
    VERBATIM)
  set(${out_var} ${output} PARENT_SCOPE)
endfunction()

# The table must hold every file of www/; catch a page added without listing it.
file(GLOB_RECURSE _www_present RELATIVE ${PROJECT_SOURCE_DIR}/www ${PROJECT_SOURCE_DIR}/www/*)
list(SORT _www_present)
set(_www_listed ${SHELL_WWW_PAGES})
list(SORT _www_listed)
if(NOT _www_present STREQUAL _www_listed)
  message(FATAL_ERROR "www/ holds '${_www_present}' but SHELL_WWW_PAGES lists '${_www_listed}'")
endif()
