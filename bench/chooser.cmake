# The data file chooser opening a folder of program-saved recordings, at one size and ten times it.
add_executable(bench_chooser ${CMAKE_CURRENT_LIST_DIR}/bench_chooser.cpp)
target_link_libraries(bench_chooser PRIVATE km_viewer benchmark::benchmark)
