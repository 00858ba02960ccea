# Warnings are a property of each target, not of the whole build: the
# programs' own code holds to the strict set (no silent narrowing, no sign
# change, no C cast), the tests, tools and benchmark to the usual one, and
# code that is not ours (GoogleTest built from its sources for a cross
# build) to its own.
#
#   telv_warnings(<target> [STRICT])
#   telv_warnings_below(<folder> [STRICT]): every target defined in <folder>
#     and the folders below it

function(telv_warnings target)
  cmake_parse_arguments(ARG "STRICT" "" "" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(TELV_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(ARG_STRICT)
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion -Wold-style-cast)
  endif()
  if(TELV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(telv_warnings_below folder)
  cmake_parse_arguments(ARG "STRICT" "" "" ${ARGN})
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(ARG_STRICT)
      telv_warnings(${target} STRICT)
    else()
      telv_warnings(${target})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${folders})
    if(sub MATCHES "googletest")
      continue()
    endif()
    if(ARG_STRICT)
      telv_warnings_below(${sub} STRICT)
    else()
      telv_warnings_below(${sub})
    endif()
  endforeach()
endfunction()
