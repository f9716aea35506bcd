add_executable(qimen_bench ${CMAKE_CURRENT_LIST_DIR}/qimen_bench.cpp)
target_link_libraries(qimen_bench PRIVATE qimen_engine benchmark::benchmark benchmark::benchmark_main)
