if(TARGET calendar_views)
  add_executable(calendar_views_bench ${CMAKE_CURRENT_LIST_DIR}/calendar_views_bench.cpp)
  target_link_libraries(calendar_views_bench PRIVATE calendar_views norvak_platform_fakes benchmark::benchmark)
endif()
