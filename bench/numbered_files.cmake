# Work that grows with the number of numbered files: the CSV dialog's divided preview and divided
# saves into a folder of many files, each at one size and ten times that size.
add_executable(bench_numbered_files ${CMAKE_CURRENT_LIST_DIR}/bench_numbered_files.cpp)
target_link_libraries(bench_numbered_files PRIVATE km_viewer benchmark::benchmark)
