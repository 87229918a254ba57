# The Debian package, which scripts/release.sh makes with "cpack -G DEB": the install
# rules' tree under /usr, with what Debian's tools ask of a package added by deb_stage.cmake.
if(CMAKE_VERSION VERSION_LESS 3.19)
  message(STATUS "No Debian package: cpack runs deb_stage.cmake from CMake 3.19 on")
  return()
endif()
set(CPACK_PACKAGE_CONTACT "zeb maintainers <maintainers@users.noreply.c-seed-713d9521.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "kit files to XD-5 sysex dumps")
set(CPACK_PACKAGE_DESCRIPTION "zeb converts a drum kit for the XD-5 sound module, written as a
plain-text kit file, into the 462-byte MIDI System Exclusive dump that
stores it in one of the module's kit patches. unzeb reads such dumps
back into kit files. The page /usr/share/zeb/zeb.html runs both in a
web browser, with an editor, the kit on a keyboard and Web MIDI.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules keep the programs' symbols; the package's programs are stripped.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_stage.cmake)
include(CPack)
