# One of the two programs: its logic as a library, which the tests drive in
# process, and the program itself, main.cpp over that library and the
# platform, under the file name the other program starts it by.
#
#   telv_add_program(<library> <program> <file name> <suffix> SOURCES ...)

function(telv_add_program library program name suffix)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${library} STATIC ${ARG_SOURCES})
  target_include_directories(${library} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${library} PUBLIC telv_career telv_console telv_program)

  add_executable(${program} main.cpp)
  # The platform is linked, not included: main reaches it through programMain.
  target_link_libraries(${program} PRIVATE ${library} telv_platform)
  set_target_properties(${program} PROPERTIES OUTPUT_NAME ${name} SUFFIX ${suffix})
endfunction()
