# Drawing: the viewer's first draw and redraws, and the monitor pass, each against plain work.
add_executable(bench_drawing ${CMAKE_CURRENT_LIST_DIR}/bench_drawing.cpp)
target_link_libraries(bench_drawing PRIVATE km_viewer km_monitors km_sim km_platform_testing)
if(TARGET km5534_lib)
  add_dependencies(bench_drawing km5534_lib)
endif()
