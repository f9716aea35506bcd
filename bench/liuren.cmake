add_executable(liuren_bench ${CMAKE_CURRENT_LIST_DIR}/liuren_bench.cpp)
target_link_libraries(liuren_bench PRIVATE liuren_engine benchmark::benchmark benchmark::benchmark_main)
