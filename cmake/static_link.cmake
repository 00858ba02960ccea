# The two programs linked statically where the toolchain can: a whole
# transfer is two process starts, and most of what a dynamically linked
# start costs is the loading and relocating of the C++ runtime. A static
# program also runs as it is on any Linux distribution.
#
# Fully static first; where the C library cannot be linked statically (no
# static libc installed), only the C++ runtime and the compiler's
# support library; where not even that links, as the toolchain links by
# default. Each choice is tried on a program that uses what the two
# programs use.
include(CheckCXXSourceCompiles)

set(TELV_STATIC_PROBE [=[
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    std::error_code ec;
    std::string name = argc > 0 ? argv[0] : "";
    std::puts(std::filesystem::exists(name, ec) ? "there" : "not there");
    return 0;
}
]=])

function(telv_check_static_link variable options)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${options})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${TELV_STATIC_PROBE}" ${variable})
  set(${variable} ${${variable}} PARENT_SCOPE)
endfunction()

function(telv_link_statically)
  if(APPLE)
    # Apple's linker refuses -static (there is no static libSystem), and its
    # C++ runtime is part of the system: the toolchain's default is all
    # there is.
    message(STATUS "The programs are linked as the toolchain links by default")
    return()
  endif()
  telv_check_static_link(TELV_CAN_LINK_FULLY_STATIC "-static")
  if(TELV_CAN_LINK_FULLY_STATIC)
    set(options -static)
  else()
    telv_check_static_link(TELV_CAN_LINK_STATIC_RUNTIME "-static-libstdc++;-static-libgcc")
    if(TELV_CAN_LINK_STATIC_RUNTIME)
      set(options -static-libstdc++ -static-libgcc)
    endif()
  endif()
  if(options)
    message(STATUS "The programs are linked with ${options}")
    foreach(target ${ARGN})
      target_link_options(${target} PRIVATE ${options})
    endforeach()
  else()
    message(STATUS "The programs are linked as the toolchain links by default")
  endif()
endfunction()
