# SPDX-License-Identifier: GPL-3.0-or-later
# Installing Brindle the usual way, and packaging it for Debian with CPack.
include(GNUInstallDirs)

install(TARGETS brindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET brindle-ppf)
  install(TARGETS brindle-ppf RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Debian's strip leaves no .comment (the compilers' names) in what it installs; neither does this.
find_program(BRINDLE_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program brindle brindle-ppf)
      set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
      if(EXISTS \"\${file}\")
        execute_process(COMMAND \"${BRINDLE_OBJCOPY}\" --remove-section=.comment \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()")
install(FILES ${CMAKE_SOURCE_DIR}/resources/${BRINDLE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_SOURCE_DIR}/resources/${BRINDLE_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${BRINDLE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${BRINDLE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/brindle-ppf.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/brindle-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME brindle.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/brindle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The manual pages and the changelog, compressed as Debian installs them; the licence.
find_program(GZIP gzip REQUIRED)
set(brindle_compressed)
foreach(doc resources/brindle.1 resources/brindle-ppf.1 resources/debian/changelog)
  get_filename_component(name ${doc} NAME)
  configure_file(${CMAKE_SOURCE_DIR}/${doc} ${CMAKE_BINARY_DIR}/${name} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
                     COMMAND ${GZIP} -9nf -k ${CMAKE_BINARY_DIR}/${name}
                     DEPENDS ${CMAKE_BINARY_DIR}/${name})
  list(APPEND brindle_compressed ${CMAKE_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(manpage ALL DEPENDS ${brindle_compressed})
install(FILES ${CMAKE_BINARY_DIR}/brindle.1.gz ${CMAKE_BINARY_DIR}/brindle-ppf.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${CMAKE_SOURCE_DIR}/resources/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brindle)

# `cpack -G DEB` in the build folder: name and version from project(), dependencies computed.
set(CPACK_PACKAGE_NAME brindle)
set(CPACK_PACKAGE_VENDOR "The Brindle developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool hub for Halo 2 map modders")
set(CPACK_PACKAGE_CONTACT "Brindle developers <brindle@example.org>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY brindle)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What opening pages and folders needs; Wine only for the Windows tools a user may add.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# The long description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindle gathers the chores of Halo 2 map modding in one window: eight named
boxes of your own tools, a one-slot backup and restore of a map, applying and
making PPF patches (with the PPF 3.0 tools or its own engine), the console's
map folder over FTP, your mod folder, a page of new mods and your favourite
site. brindle-ppf applies, undoes and makes PPF patches from scripts.")
include(CPack)
