# SPDX-License-Identifier: GPL-3.0-or-later
# Brindle for Windows users: the program folder as a portable zip (`cpack -G ZIP`) and a per-user
# installer (`cpack -G NSIS`, Debian's nsis). Both hold brindle.exe, brindle-ppf.exe, Resources\
# and the translations, as the build's program folder has them.
install(TARGETS brindle RUNTIME DESTINATION .)
if(TARGET brindle-ppf)
  install(TARGETS brindle-ppf RUNTIME DESTINATION .)
endif()
install(DIRECTORY DESTINATION Resources)
install(DIRECTORY ${BRINDLE_PROGRAM_DIR}/translations/ DESTINATION translations OPTIONAL)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_PACKAGE_NAME Brindle)
set(CPACK_PACKAGE_VENDOR "The Brindle developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tool hub for Halo 2 map modders")
set(CPACK_PACKAGE_FILE_NAME Brindle-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Brindle)
set(CPACK_PACKAGE_EXECUTABLES brindle Brindle)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The zip unpacks to one folder, Brindle-<version>-windows-x64\, that is a portable copy: settings
# are kept beside brindle.exe.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_FILE_NAME Brindle-${PROJECT_VERSION}-windows-x64)

# The installer: for the user alone, without administrator rights, into
# %LOCALAPPDATA%\Programs\Brindle. Its uninstaller (Uninstall.exe beside brindle.exe, which also
# tells brindle.exe that it is installed and keeps its settings in %APPDATA%\Brindle) removes the
# program and its registry entries and leaves the user's settings alone.
set(CPACK_NSIS_PACKAGE_NAME Brindle)
set(CPACK_NSIS_DISPLAY_NAME Brindle)
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/resources/windows/brindle.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/resources/windows/brindle.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME brindle.exe)
set(CPACK_NSIS_URL_INFO_ABOUT ${BRINDLE_HOMEPAGE})
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\Programs")
# A 64-bit installer for a 64-bit program (Debian's NSIS has the stubs), which 64-bit Wine runs.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
# CPack's installer asks for administrator rights and installs for all users when it may; this
# one stays with the user who runs it: CPack's own script, with those two choices turned round.
file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in brindle_nsis)
string(REPLACE "RequestExecutionLevel admin" "RequestExecutionLevel user" brindle_nsis "${brindle_nsis}")
string(REPLACE "SetShellVarContext all" "SetShellVarContext current" brindle_nsis "${brindle_nsis}")
file(WRITE ${CMAKE_BINARY_DIR}/cpack-nsis/NSIS.template.in "${brindle_nsis}")
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/cpack-nsis)
# .ppf files open in Brindle: registered for this user alone (HKCU\Software\Classes).
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  WriteRegStr HKCU "Software\Classes\.ppf" "" "Brindle.PPFPatch"
  WriteRegStr HKCU "Software\Classes\Brindle.PPFPatch" "" "PPF patch"
  WriteRegStr HKCU "Software\Classes\Brindle.PPFPatch\DefaultIcon" "" "$INSTDIR\brindle.exe,0"
  WriteRegStr HKCU "Software\Classes\Brindle.PPFPatch\shell\open\command" "" '"$INSTDIR\brindle.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  ReadRegStr $0 HKCU "Software\Classes\.ppf" ""
  StrCmp $0 "Brindle.PPFPatch" 0 +2
    DeleteRegKey HKCU "Software\Classes\.ppf"
  DeleteRegKey HKCU "Software\Classes\Brindle.PPFPatch"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
]=])
# The install commands hold quotes and blanks that must reach the script as written.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR ZIP NSIS)
include(CPack)
