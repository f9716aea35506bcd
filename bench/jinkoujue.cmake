add_executable(jinkoujue_bench ${CMAKE_CURRENT_LIST_DIR}/jinkoujue_bench.cpp)
target_link_libraries(jinkoujue_bench PRIVATE jinkoujue_engine benchmark::benchmark benchmark::benchmark_main)
