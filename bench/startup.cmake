# The empty window that bench/startup.sh measures NorvakRunner against.
if(TARGET norvak_runner_plugins)
  add_executable(empty_window ${CMAKE_CURRENT_LIST_DIR}/empty_window.cpp)
  target_link_libraries(empty_window PRIVATE norvak_runner_plugins Qt6::Widgets)
endif()
