# The script of a whole run (run_script.h): the questions in order with
# their answers, for the tests and the benchmark. Included by each folder
# that needs it; the first one defines it.
if(NOT TARGET telv_run_script)
  add_library(telv_run_script STATIC ${CMAKE_CURRENT_LIST_DIR}/run_script.cpp)
  target_include_directories(telv_run_script PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(telv_run_script PUBLIC career_builder telv_career telv_console)
endif()
