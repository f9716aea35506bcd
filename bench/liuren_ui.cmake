if(TARGET liuren_ui)
  add_executable(liuren_ui_bench ${CMAKE_CURRENT_LIST_DIR}/liuren_ui_bench.cpp)
  target_link_libraries(liuren_ui_bench PRIVATE liuren_ui norvak_platform_fakes benchmark::benchmark)
endif()
