# One configuration for both package formats. The shell records the package
# type at build time (SHELL_PACKAGE_TYPE), so each format has its own tree:
# `cmake --preset deb && cmake --build --preset deb && cpack --preset deb`
# makes tramonte-orvalis_<version>_<arch>.deb in build/deb, the same with
# `rpm` tramonte-orvalis-<version>-<release>.<arch>.rpm in build/rpm.
set(CPACK_PACKAGE_NAME "${PKG_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${PKG_DEVELOPER_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${PKG_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PKG_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "${PKG_LONG_DESCRIPTION_WRAPPED}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The desktop finds the entry, metainfo and icons only under /usr.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(SHELL_PACKAGE_TYPE)
  string(TOUPPER "${SHELL_PACKAGE_TYPE}" CPACK_GENERATOR)
else()
  set(CPACK_GENERATOR "DEB;RPM")
endif()
set(CPACK_SHELL_PACKAGE_TYPE "${SHELL_PACKAGE_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/CPackCheck.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PKG_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE "${PKG_RPM_RELEASE}")
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_SUMMARY "${PKG_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${PKG_LONG_DESCRIPTION_WRAPPED}")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
# Directories that belong to the filesystem and icon-theme packages.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications
    /usr/share/metainfo
    /usr/share/doc
    /usr/share/man
    /usr/share/man/man1
    /usr/share/icons
    /usr/share/icons/hicolor)
foreach(size IN LISTS PACKAGING_ICON_SIZES)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
       /usr/share/icons/hicolor/${size}x${size}
       /usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()

include(CPack)
