# The release archives, made by `cpack` (or the `package` target):
#   Windows: a ZIP for players with the two programs (statically linked,
#            nothing else to install), the players' readme and the licence;
#   Linux:   a tarball of the same.
#   cmake --build build-win --target package
set(TELV_RELEASE_TEXTS ${CMAKE_SOURCE_DIR}/docs/PLAYERS.txt ${CMAKE_SOURCE_DIR}/LICENSE)
if(WIN32)
  # Notepad before Windows 10 shows a text with bare line feeds on one line.
  set(TELV_SHIPPED_TEXTS)
  foreach(text ${TELV_RELEASE_TEXTS})
    get_filename_component(name ${text} NAME)
    if(name STREQUAL "LICENSE")
      set(name LICENSE.txt)
    endif()
    configure_file(${text} ${CMAKE_BINARY_DIR}/release/${name} COPYONLY)
    file(READ ${CMAKE_BINARY_DIR}/release/${name} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_BINARY_DIR}/release/${name} "${content}")
    list(APPEND TELV_SHIPPED_TEXTS ${CMAKE_BINARY_DIR}/release/${name})
  endforeach()
  install(FILES ${TELV_SHIPPED_TEXTS} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  install(FILES ${TELV_RELEASE_TEXTS} DESTINATION .)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME telvora)
set(CPACK_PACKAGE_VENDOR "the TELVORA authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Carries a pilot's record from a finished career into a new one")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
# One folder in the archive, holding everything that goes into savedata.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
