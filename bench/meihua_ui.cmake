if(TARGET meihua_ui)
  add_executable(meihua_ui_bench ${CMAKE_CURRENT_LIST_DIR}/meihua_ui_bench.cpp)
  target_link_libraries(meihua_ui_bench PRIVATE meihua_ui norvak_platform_fakes benchmark::benchmark)
endif()
