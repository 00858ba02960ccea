# The child under a pseudo-terminal that the tests and the benchmark start
# their programs as (pty_child.h); Linux only (it reads the child's times in
# /proc, and not every macOS toolchain has <util.h>, openpty's header there).
# Included by each folder that needs it; the first one defines it.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TARGET telv_pty_child)
  add_library(telv_pty_child STATIC ${CMAKE_CURRENT_LIST_DIR}/pty_child.cpp)
  target_include_directories(telv_pty_child PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  find_library(TELV_PTY_UTIL_LIBRARY util)
  if(TELV_PTY_UTIL_LIBRARY)
    target_link_libraries(telv_pty_child PUBLIC ${TELV_PTY_UTIL_LIBRARY})
  endif()
endif()
