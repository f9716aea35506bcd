if(TARGET bazi_engine)
  add_executable(bazi_bench ${CMAKE_CURRENT_LIST_DIR}/bazi_bench.cpp)
  target_link_libraries(bazi_bench PRIVATE bazi_engine benchmark::benchmark benchmark::benchmark_main)
endif()
