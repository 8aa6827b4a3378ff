# Install layout (GNUInstallDirs) and the Debian package made by
# `cpack -G DEB` in a build directory.
#
#   bin/vantorel
#   share/applications/vantorel.desktop
#   share/metainfo/io.github.vantorel.vantorel.metainfo.xml
#   share/icons/hicolor/<N>x<N>/apps/vantorel.png
#
# The desktop file keeps the name the program announces through
# QGuiApplication::setDesktopFileName("vantorel"), so launchers and window
# managers can match the running window to its entry and icon.

include(GNUInstallDirs)

set(VANTOREL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VANTOREL_METAINFO_FILE io.github.vantorel.vantorel.metainfo.xml)
set(VANTOREL_ICON_SIZES 16 22 24 32 48 64 128 256)

if(TARGET vantorel)
  install(TARGETS vantorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  message(STATUS "No vantorel target yet: the install rules cover the desktop files only")
endif()

install(FILES ${VANTOREL_PACKAGING_DIR}/vantorel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VANTOREL_PACKAGING_DIR}/${VANTOREL_METAINFO_FILE}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS VANTOREL_ICON_SIZES)
  install(FILES ${VANTOREL_PACKAGING_DIR}/icons/hicolor/${size}x${size}/apps/vantorel.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# --- Debian package ---------------------------------------------------------

set(VANTOREL_PACKAGE_MAINTAINER "Vantorel maintainers <maintainers@users.noreply.c-seed-d1d4af6c.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantorel)
set(CPACK_PACKAGE_VENDOR "Vantorel maintainers")
set(CPACK_PACKAGE_CONTACT "${VANTOREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, wrapped as Debian control files want it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vantorel converts a car's fuel consumption between miles per imperial\n"
    "gallon and litres per 100 km, in either direction, and prices a journey\n"
    "from its length in miles and the fuel price in pence per litre.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executable links (Qt, libstdc++, libc) come from
# dpkg-shlibdeps. Fonts are invisible to it, since Qt finds them through
# fontconfig at run time, so the package of Liberation Sans, the face the
# windows fall back to from their Windows font names, is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")

# `cpack --config CPackSourceConfig.cmake` makes a source tarball; keep build
# trees and version-control data out of it.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/out/" "/\\\\.git/")

include(CPack)
