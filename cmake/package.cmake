# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cpack -G DEB` in the build folder (scripts/package does the build and
# this). Everything `cmake --install` puts down goes in, under /usr, with what Debian adds
# (package_debian.cmake); the libraries it needs are found by dpkg-shlibdeps from the
# program itself.
set(CPACK_PACKAGE_NAME kelparo)
set(CPACK_PACKAGE_VENDOR "The Kelparo developers")
set(CPACK_PACKAGE_CONTACT "Quorrin <quorrin@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network throughput on speedometers, one window per adapter")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kelparo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_debian.cmake)
set(CPACK_KELPARO_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/data/changelog.Debian)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kelparo.example.org/)
# The long description under the summary; cpack indents it as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION
    "Kelparo opens a small always-on-top window for every network adapter that
has an IPv4 address and shows its live download and upload rate in kB/s, on
two analog speedometers or on two bars of coloured LEDs, with a detail panel
and a scale panel. It is driven from a tray icon and keeps each adapter's
settings in a small INI file.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Besides the libraries: the faces the windows are laid out in. Without them the texts are
# drawn narrowed in DejaVu.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, fonts-comic-neue")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
# The source release is scripts/release (git archive of the commit); CPack's would take
# whatever lies in the tree. Its configuration is replaced by one that says so.
file(WRITE ${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake
     "message(FATAL_ERROR \"The source release is made by scripts/release, from the commit's files\")\n")
