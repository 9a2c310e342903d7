# vorlan_add_qt_test(NAME SOURCES src... LIBS lib...)
# One Qt Test executable, run by CTest on the offscreen platform, under a machine locale that is
# not Persian (the program's own locale is Persian whatever the machine's).
function(vorlan_add_qt_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vorlan_link_targets(${name} PRIVATE Qt6::Test ${T_LIBS})
  set(timeout 300)
  if(CMAKE_CROSSCOMPILING)
    # A Windows test program writes its report to a pipe only when told to; under Wine every
    # file call is slower.
    add_test(NAME ${name} COMMAND ${name} -o -,txt)
    set(timeout 2400)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;VORLAN_TEST_SCHEMA=${PROJECT_BINARY_DIR}/data_access/schema/schema.sql"
    TIMEOUT ${timeout})
endfunction()

# vorlan_add_benchmark(NAME SOURCES src... LIBS lib...): a Google Benchmark program.
function(vorlan_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  vorlan_link_targets(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# vorlan_link_targets(TARGET PUBLIC|PRIVATE lib...): links the libraries by their exact
# target names; a name that is not a target of this build fails the build.
function(vorlan_link_targets target scope)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES_ONLY_TARGETS ON)
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()

# One program per name through the adder (vorlan_add_qt_test or vorlan_add_benchmark), each
# built from the file of that name (tst_a.cpp) in the current folder and linked with the given
# libraries and the test support as well.
function(vorlan_add_each adder)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  foreach(name IN LISTS A_UNPARSED_ARGUMENTS)
    cmake_language(CALL ${adder} ${name} SOURCES ${name}.cpp LIBS ${A_LIBS} vorlan_test_support)
  endforeach()
endfunction()

# vorlan_add_qt_tests(tst_a tst_b ... LIBS lib...): one Qt Test program per name.
function(vorlan_add_qt_tests)
  vorlan_add_each(vorlan_add_qt_test ${ARGN})
endfunction()

# vorlan_add_benchmarks(bench_a bench_b ... LIBS lib...): one benchmark program per name.
function(vorlan_add_benchmarks)
  vorlan_add_each(vorlan_add_benchmark ${ARGN})
endfunction()
