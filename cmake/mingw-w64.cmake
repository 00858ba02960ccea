# Cross build for 64-bit Windows with MinGW-w64 from a Debian machine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The posix thread variant of the compiler: the win32 variant's standard
# library has no std::mutex or std::thread, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TELV_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(TELV_MINGW_CXX NAMES ${TELV_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(TELV_MINGW_CC NAMES ${TELV_MINGW_TRIPLE}-gcc-posix ${TELV_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TELV_MINGW_CXX})
if(TELV_MINGW_CC)
  set(CMAKE_C_COMPILER ${TELV_MINGW_CC})
endif()
find_program(CMAKE_RC_COMPILER NAMES ${TELV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TELV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable of this build links its runtime in (the two programs
# already do): the test binary then runs under wine without MinGW DLLs on
# wine's path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest runs the Windows binaries under wine when it is installed (Debian
# keeps wine64 in wine's library folder, not on PATH), through
# tools/wine-run.sh: a prefix of its own for every run, headless, and not as
# root (see there why).
find_program(TELV_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(TELV_WINE)
  get_filename_component(TELV_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TELV_WINE_RUN})
endif()
