# The default window icon and the packaging icons, all drawn by one host tool
# so that they are the same picture at every size.
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)

add_executable(icon_drawer ${PROJECT_SOURCE_DIR}/tools/icon_drawer.cpp)
shell_target_options(icon_drawer HOST_TOOL)
target_link_libraries(icon_drawer PRIVATE PkgConfig::ZLIB)

set(SHELL_ICON_SOURCE ${SHELL_GENERATED_DIR}/default_window_icon_rgba.cpp)
add_custom_command(
  OUTPUT ${SHELL_ICON_SOURCE}
  COMMAND icon_drawer source ${SHELL_ICON_SOURCE}
  DEPENDS icon_drawer
  COMMENT "Drawing the default window icon"
  VERBATIM)
# core belongs to the top directory, which does not see this directory's
# custom commands; the target carries the rule to it.
add_custom_target(default_window_icon_source DEPENDS ${SHELL_ICON_SOURCE})
add_dependencies(core default_window_icon_source)
target_sources(core PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/default_window_icon.cpp
  ${SHELL_ICON_SOURCE})

# The packaging icons are committed in icons/; this target redraws them there.
add_custom_target(update-icons
  COMMAND icon_drawer icons ${PROJECT_SOURCE_DIR}/icons
  DEPENDS icon_drawer
  COMMENT "Redrawing the packaging icons in ${PROJECT_SOURCE_DIR}/icons"
  VERBATIM)

# The same icons drawn into the build directory, for the test that checks the
# committed ones are current.
set(SHELL_ICON_BUILD_DIR ${SHELL_GENERATED_DIR}/icons)
set(SHELL_ICON_FILES 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico)
list(TRANSFORM SHELL_ICON_FILES PREPEND ${SHELL_ICON_BUILD_DIR}/ OUTPUT_VARIABLE _icon_outputs)
add_custom_command(
  OUTPUT ${_icon_outputs}
  COMMAND icon_drawer icons ${SHELL_ICON_BUILD_DIR}
  DEPENDS icon_drawer
  COMMENT "Drawing the packaging icons into the build directory"
  VERBATIM)
add_custom_target(icon_files DEPENDS ${_icon_outputs})
set_property(GLOBAL PROPERTY SHELL_ICON_BUILD_DIR ${SHELL_ICON_BUILD_DIR})
