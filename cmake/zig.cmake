# Cross builds with Zig as the C and C++ compiler, for the systems whose
# C library Zig carries (Apple's headers and libSystem's link stubs, musl,
# the UCRT):
#   cmake -S . -B build-macos-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake \
#         -DTELV_ZIG_TARGET=aarch64-macos
#
# TELV_ZIG_TARGET: aarch64-macos, x86_64-macos, x86_64-linux-musl,
#   aarch64-windows-gnu (Zig's names of the targets).
# TELV_ZIG: the zig binary; by default the one tools/install-deps.sh
#   unpacks into build/tools/zig.
#
# Zig is reached through small wrapper scripts in the build folder, one per
# tool (CMake takes a compiler, an archiver and a ranlib as one program
# each), which also give Zig cache folders of this build's own.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TELV_ZIG TELV_ZIG_TARGET TELV_ZIG_WRAPPERS)

if(NOT TELV_ZIG_TARGET)
  message(FATAL_ERROR "cmake/zig.cmake: set TELV_ZIG_TARGET (aarch64-macos, x86_64-macos, x86_64-linux-musl, ...)")
endif()
if(NOT TELV_ZIG)
  set(TELV_ZIG ${CMAKE_CURRENT_LIST_DIR}/../build/tools/zig/zig)
  get_filename_component(TELV_ZIG ${TELV_ZIG} ABSOLUTE)
endif()
if(NOT EXISTS ${TELV_ZIG})
  message(FATAL_ERROR "cmake/zig.cmake: no zig at ${TELV_ZIG} (tools/install-deps.sh test installs it)")
endif()

string(REGEX MATCH "^[^-]+" TELV_ZIG_ARCH ${TELV_ZIG_TARGET})
if(TELV_ZIG_TARGET MATCHES "-macos")
  set(CMAKE_SYSTEM_NAME Darwin)
  if(TELV_ZIG_ARCH STREQUAL "aarch64")
    set(CMAKE_SYSTEM_PROCESSOR arm64)
  else()
    set(CMAKE_SYSTEM_PROCESSOR ${TELV_ZIG_ARCH})
  endif()
  # Zig brings Apple's headers and stubs itself: no SDK, no -arch, no
  # version flag of CMake's own.
  set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
  set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
  set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
elseif(TELV_ZIG_TARGET MATCHES "-linux")
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${TELV_ZIG_ARCH})
  # Every executable static: one binary that runs on any Linux.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  if(TELV_ZIG_ARCH STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    # The binaries run on this machine as they are: the tests are run,
    # and listed at build time, as in a native build.
    set(TELV_TARGET_RUNS_HERE ON)
  endif()
elseif(TELV_ZIG_TARGET MATCHES "-windows")
  set(CMAKE_SYSTEM_NAME Windows)
  if(TELV_ZIG_ARCH STREQUAL "aarch64")
    set(CMAKE_SYSTEM_PROCESSOR ARM64)
  else()
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
  endif()
else()
  message(FATAL_ERROR "cmake/zig.cmake: no system known for ${TELV_ZIG_TARGET}")
endif()

# Written once, by the first configuration; the compiler checks' own
# projects are handed the folder (CMAKE_TRY_COMPILE_PLATFORM_VARIABLES).
if(NOT TELV_ZIG_WRAPPERS)
  set(TELV_ZIG_WRAPPERS ${CMAKE_BINARY_DIR}/zig)
endif()
foreach(tool cc c++ ar ranlib)
  if(tool MATCHES "^c")
    set(command "\"${TELV_ZIG}\" ${tool} -target ${TELV_ZIG_TARGET}")
  else()
    set(command "\"${TELV_ZIG}\" ${tool}")
  endif()
  file(CONFIGURE OUTPUT ${TELV_ZIG_WRAPPERS}/${tool} @ONLY CONTENT "#!/bin/sh
ZIG_GLOBAL_CACHE_DIR=\"${TELV_ZIG_WRAPPERS}/cache\"
ZIG_LOCAL_CACHE_DIR=\"${TELV_ZIG_WRAPPERS}/cache\"
export ZIG_GLOBAL_CACHE_DIR ZIG_LOCAL_CACHE_DIR
exec ${command} \"$@\"
")
  file(CHMOD ${TELV_ZIG_WRAPPERS}/${tool} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  # CMake asks for one on Apple's systems; Zig has none, and nothing here
  # (no shared library, no install paths rewritten) calls it.
  file(CONFIGURE OUTPUT ${TELV_ZIG_WRAPPERS}/install_name_tool CONTENT "#!/bin/sh
echo \"install_name_tool: none in a Zig build\" >&2
exit 1
")
  file(CHMOD ${TELV_ZIG_WRAPPERS}/install_name_tool PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_INSTALL_NAME_TOOL ${TELV_ZIG_WRAPPERS}/install_name_tool CACHE FILEPATH "" FORCE)
endif()

set(CMAKE_C_COMPILER ${TELV_ZIG_WRAPPERS}/cc)
set(CMAKE_CXX_COMPILER ${TELV_ZIG_WRAPPERS}/c++)
set(CMAKE_AR ${TELV_ZIG_WRAPPERS}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${TELV_ZIG_WRAPPERS}/ranlib CACHE FILEPATH "" FORCE)

# Nothing of this machine's own libraries or headers (glibc's) is taken:
# what the target needs comes with Zig or is built from source here.
set(CMAKE_FIND_ROOT_PATH ${TELV_ZIG_WRAPPERS}/no-system-root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
