# Run by cpack for each generator (CPACK_PROJECT_CONFIG_FILE). The executable
# reports the package type it was built for (SHELL_PACKAGE_TYPE) to pages as
# the bundle type, so a package of another type would report a wrong one.
string(TOLOWER "${CPACK_GENERATOR}" _package_type)
if(_package_type MATCHES "^(deb|rpm)$" AND NOT CPACK_SHELL_PACKAGE_TYPE STREQUAL _package_type)
  if(CPACK_SHELL_PACKAGE_TYPE STREQUAL "")
    message(WARNING "this tree was configured without SHELL_PACKAGE_TYPE: the ${CPACK_GENERATOR} package's "
                    "shell reports no bundle type (use cmake --preset ${_package_type})")
  else()
    message(FATAL_ERROR "this tree was built for SHELL_PACKAGE_TYPE=${CPACK_SHELL_PACKAGE_TYPE}; a "
                        "${CPACK_GENERATOR} package of it would report that (use cmake --preset ${_package_type})")
  endif()
endif()
