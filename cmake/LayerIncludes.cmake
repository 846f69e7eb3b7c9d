# Each layer's headers are reached through an include root of its own in the
# build tree, holding links to just that layer's source folders (or single
# headers). A target sees the roots of the layers it links and no other, so a
# lower layer that includes a higher layer's header fails to compile. The
# include lines stay "<folder>/<file>.hpp" as in the source tree.

# shell_layer_headers(<target> <entry>...): <entry> is a source folder
# ("config") or one header ("window/window_geometry.hpp").
function(shell_layer_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(entry IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${entry})
      message(FATAL_ERROR "shell_layer_headers(${target}): no ${entry} in the source tree")
    endif()
    get_filename_component(parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${root}/${entry} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
