add_executable(meihua_bench ${CMAKE_CURRENT_LIST_DIR}/meihua_bench.cpp)
target_link_libraries(meihua_bench PRIVATE meihua_engine benchmark::benchmark benchmark::benchmark_main)
set_target_properties(meihua_bench PROPERTIES AUTOMOC OFF)
