# Validators and the package smoke test; exit code 77 means "tool missing".
set(_skip 77)

add_test(NAME packaging.desktop_entry
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_if_present.sh desktop-file-validate ${PACKAGING_DESKTOP_FILE})
add_test(NAME packaging.metainfo
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_if_present.sh appstreamcli validate --no-net ${PACKAGING_METAINFO_FILE})
add_test(NAME packaging.deb_smoke
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/smoke_test.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
                 ${PKG_PACKAGE_NAME} ${PROJECT_VERSION} ${PKG_APP_ID} "${PKG_PRODUCT_NAME}" "${PKG_WM_CLASS}"
                 ${PACKAGING_ICON_SIZES})
add_test(NAME packaging.rpm
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/rpm_check.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
                 ${PKG_PACKAGE_NAME} ${PROJECT_VERSION} ${PKG_RPM_RELEASE} ${PKG_APP_ID} ${PACKAGING_ICON_SIZES})
set_tests_properties(packaging.desktop_entry packaging.metainfo packaging.deb_smoke packaging.rpm PROPERTIES
                     LABELS packaging SKIP_RETURN_CODE ${_skip})
set_tests_properties(packaging.desktop_entry PROPERTIES FAIL_REGULAR_EXPRESSION "(error|warning):")
set_tests_properties(packaging.deb_smoke packaging.rpm PROPERTIES TIMEOUT 300)
