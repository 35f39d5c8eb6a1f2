# Installing Brindle the usual way, and packaging it for Debian with CPack.
include(GNUInstallDirs)

install(TARGETS brindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brindle-ppf)
  install(TARGETS brindle-ppf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/resources/brindle.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/brindle-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME brindle.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/brindle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The manual page, compressed as Debian installs them.
configure_file(${CMAKE_SOURCE_DIR}/resources/brindle.1 ${CMAKE_BINARY_DIR}/brindle.1 @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/brindle.1.gz
                   COMMAND ${GZIP} -9nf -k ${CMAKE_BINARY_DIR}/brindle.1
                   DEPENDS ${CMAKE_BINARY_DIR}/brindle.1)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/brindle.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/brindle.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# `cpack -G DEB` in the build folder: name and version from project(), dependencies computed.
set(CPACK_PACKAGE_NAME brindle)
set(CPACK_PACKAGE_VENDOR "The Brindle developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool hub for Halo 2 map modders")
set(CPACK_PACKAGE_CONTACT "Brindle developers <brindle@example.org>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brindle)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine, xdg-utils")
# The long description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindle gathers the chores of Halo 2 map modding in one window: eight named
boxes of your own tools, a one-slot backup and restore of a map, applying and
making PPF patches (with the PPF 3.0 tools or its own engine), the console's
map folder over FTP, your mod folder, a page of new mods and your favourite
site. brindle-ppf applies, undoes and makes PPF patches from scripts.")
include(CPack)
