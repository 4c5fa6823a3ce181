# The instrument link through the real library and the socket stand-in.
add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
target_link_libraries(bench_link PRIVATE km5534_lib km_usbdriver_testpeer benchmark::benchmark_main)
