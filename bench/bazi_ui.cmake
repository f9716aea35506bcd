if(TARGET bazi_ui)
  add_executable(bazi_ui_bench ${CMAKE_CURRENT_LIST_DIR}/bazi_ui_bench.cpp)
  target_link_libraries(bazi_ui_bench PRIVATE bazi_ui norvak_platform_fakes benchmark::benchmark)
endif()
