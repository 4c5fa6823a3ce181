# Drawing: the viewer's first draw and redraws, and the monitor pass, each against plain work.
add_executable(bench_drawing ${CMAKE_CURRENT_LIST_DIR}/bench_drawing.cpp)
target_link_libraries(bench_drawing PRIVATE km_viewer km_monitors km_sim km_platform_testing)
if(TARGET km5534_lib)
  add_dependencies(bench_drawing km5534_lib)
endif()
# The plain scan the viewer is measured against is built with every loop optimisation, so the
# comparison is with the fastest plain code rather than with a slow baseline.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bench_drawing.cpp PROPERTIES COMPILE_OPTIONS "-O3")
