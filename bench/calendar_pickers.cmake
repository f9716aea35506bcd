if(TARGET calendar_picker_core)
  add_executable(calendar_pickers_bench ${CMAKE_CURRENT_LIST_DIR}/calendar_pickers_bench.cpp)
  target_link_libraries(calendar_pickers_bench PRIVATE calendar_picker_core benchmark::benchmark
    benchmark::benchmark_main)
endif()
