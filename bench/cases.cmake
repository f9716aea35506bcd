if(TARGET cases_ui)
  add_executable(cases_bench ${CMAKE_CURRENT_LIST_DIR}/cases_bench.cpp)
  target_link_libraries(cases_bench PRIVATE cases_ui cases_text norvak_platform_fakes benchmark::benchmark)
endif()
