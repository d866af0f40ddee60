# kx_add_bench(name SOURCES a.cpp ... [LIBS lib ...]): a Google Benchmark program, not run by ctest.
find_package(benchmark REQUIRED)
function(kx_add_bench name)
  cmake_parse_arguments(KX "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KX_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${KX_LIBS})
endfunction()
