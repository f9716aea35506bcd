add_executable(liuyao_bench ${CMAKE_CURRENT_LIST_DIR}/liuyao_bench.cpp)
target_link_libraries(liuyao_bench PRIVATE liuyao_engine benchmark::benchmark benchmark::benchmark_main)
