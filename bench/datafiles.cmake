# CSV conversion of recorded data files.
add_executable(bench_datafiles ${CMAKE_CURRENT_LIST_DIR}/bench_datafiles.cpp)
target_link_libraries(bench_datafiles PRIVATE km_datafiles_logic benchmark::benchmark_main)

# The converter's run on a large recording, for scripts/bench-csv (a plain program: it prints
# figures that the script sets against the Python peers).
add_executable(bench_csv_convert ${CMAKE_CURRENT_LIST_DIR}/bench_csv_convert.cpp)
target_link_libraries(bench_csv_convert PRIVATE km_datafiles_logic)
