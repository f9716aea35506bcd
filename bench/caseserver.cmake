# The load client of bench/caseserver_load.sh.
if(TARGET caseserver_core)
  add_executable(caseserver_load ${CMAKE_CURRENT_LIST_DIR}/caseserver_load.cpp)
  target_link_libraries(caseserver_load PRIVATE caseserver_core)
endif()
# One page build at the caps (bench/caseserver_pages_bench.cpp).
if(TARGET caseserver_core)
  add_executable(caseserver_pages_bench ${CMAKE_CURRENT_LIST_DIR}/caseserver_pages_bench.cpp)
  target_link_libraries(caseserver_pages_bench PRIVATE caseserver_core benchmark::benchmark)
endif()
