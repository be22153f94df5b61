# The download a player unpacks and runs: `cmake --build <build> --target package`.
#
# For Windows it is a zip holding norvak.exe and the text on using it from a console, at the
# top of one folder. Only the "player" component goes in, so whatever else the project
# installs (the library, headers, CMake package) stays out of the player's zip.
#
# NORVAK_WEB_PAGE names the browser page made by the wasm preset (build/wasm/web/norvak.html):
# it then goes into the zip beside the program and is installed with it. Without it the
# zip's guide leaves out its paragraphs on the page, so it names no file the zip lacks.

include(GNUInstallDirs)
set(NORVAK_WEB_PAGE "" CACHE FILEPATH "A norvak.html built by the wasm preset, to ship and install with the program")
if(NORVAK_WEB_PAGE AND NOT EXISTS "${NORVAK_WEB_PAGE}")
  message(FATAL_ERROR "NORVAK_WEB_PAGE: ${NORVAK_WEB_PAGE} does not exist (build the wasm preset first)")
endif()
if(NORVAK_WEB_PAGE AND WIN32)
  install(FILES ${NORVAK_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_BINDIR})
elseif(NORVAK_WEB_PAGE)
  install(FILES ${NORVAK_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/norvak)
endif()

# Without the page, the guide without its paragraphs (lines between empty ones) that name
# it. file(READ) drops the CRs, which every line of the guide ends in: put back.
set(NORVAK_GUIDE ${PROJECT_SOURCE_DIR}/packaging/README.txt)
if(NOT NORVAK_WEB_PAGE)
  file(READ ${NORVAK_GUIDE} guide)
  string(REPLACE "\r\n" "\n" guide "${guide}")
  string(REGEX REPLACE "\n\n([^\n]+\n)*[^\n]*norvak\\.html[^\n]*\n([^\n]+\n)*" "\n" guide "${guide}")
  string(REPLACE "\n" "\r\n" guide "${guide}")
  set(NORVAK_GUIDE ${CMAKE_BINARY_DIR}/packaging/README.txt)
  file(WRITE ${NORVAK_GUIDE} "${guide}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/README.txt)
endif()

if(WIN32)
  # The linked program is sealed in place after the build; a verbatim copy keeps the seal
  # (no strip: PROGRAMS are installed as they are, even with `cmake --install --strip`).
  # Installed only for the zip, or by `cmake --install <build> --component player`.
  install(PROGRAMS $<TARGET_FILE:norvak> DESTINATION . COMPONENT player EXCLUDE_FROM_ALL)
  install(FILES ${NORVAK_GUIDE} DESTINATION . COMPONENT player EXCLUDE_FROM_ALL)
  if(NORVAK_WEB_PAGE)
    install(FILES ${NORVAK_WEB_PAGE} DESTINATION . COMPONENT player EXCLUDE_FROM_ALL)
  endif()

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL player)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  # Unpacks into one folder named after the package, not loose files.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME norvak-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
else()
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_PACKAGE_NAME norvak)
set(CPACK_PACKAGE_VENDOR norvak)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Converter for the packed save files of the game")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES OFF)
include(CPack)
