# The viewer's per-column reduction of recorded samples.
add_executable(bench_viewer ${CMAKE_CURRENT_LIST_DIR}/bench_viewer.cpp)
target_link_libraries(bench_viewer PRIVATE km_viewer_logic benchmark::benchmark_main)
