# CSV conversion of recorded data files.
add_executable(bench_datafiles ${CMAKE_CURRENT_LIST_DIR}/bench_datafiles.cpp)
target_link_libraries(bench_datafiles PRIVATE km_datafiles_logic benchmark::benchmark_main)
