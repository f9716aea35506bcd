add_executable(server_records_bench ${CMAKE_CURRENT_LIST_DIR}/server_records_bench.cpp)
target_link_libraries(server_records_bench PRIVATE server_records stored_cipher benchmark::benchmark
  benchmark::benchmark_main)
