# Packages to install from, made by cpack from the install tree: a Debian
# package on POSIX, a zip for Windows.
set(CPACK_PACKAGE_NAME rain)
set(CPACK_PACKAGE_VENDOR "the rain developers")
set(CPACK_PACKAGE_CONTACT "rain developers <maintainers@users.noreply.c-seed-9c77ca95.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "digital rain of green digits over the terminal, and the picture of 2003 in it")
set(CPACK_PACKAGE_DESCRIPTION
    "Started from a terminal, rain writes a one-line caption on row 25, then for\n"
    "10000 frames lets drops of green digits fall over the rows above while a\n"
    "blanking pass wears the screen away. Every so often the drops leave digits\n"
    "only on the cells of a built-in picture of the digits 2003, so that the\n"
    "picture stands out of the rain. Echo back on and the colours reset,\n"
    "whichever way it ends but SIGKILL and SIGSTOP, and nothing else of the\n"
    "terminal's modes changed. Keys typed while it runs are not echoed and\n"
    "never read.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
# For the Debian package's pre-build script, which takes out what strip leaves.
set(CPACK_RAIN_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_RAIN_NM "${CMAKE_NM}")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME rain-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Its dependencies from the libraries it links (dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-games.cmake)
endif()
include(CPack)
