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
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;VORLAN_TEST_SCHEMA=${PROJECT_SOURCE_DIR}/data_access/schema.sql"
    TIMEOUT ${timeout})
endfunction()

# vorlan_add_benchmark(NAME SOURCES src... LIBS lib...): a Google Benchmark program.
function(vorlan_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  vorlan_link_targets(${name} PRIVATE benchmark::benchmark ${B_LIBS})
endfunction()

# vorlan_area_library(NAME LIBS lib...): a static library of every *.cpp in the current
# folder (and in the extra folders given with DIRS).
function(vorlan_area_library name)
  cmake_parse_arguments(A "" "" "LIBS;DIRS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d IN LISTS A_DIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  vorlan_link_targets(${name} PUBLIC ${A_LIBS})
endfunction()

# vorlan_link_targets(TARGET PUBLIC|PRIVATE lib...): links the libraries by their exact
# target names; a name that is not a target of this build fails the build.
function(vorlan_link_targets target scope)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES_ONLY_TARGETS ON)
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()

# vorlan_area_tests(LIBS lib...): one Qt Test program per tst_*.cpp in the current folder.
function(vorlan_area_tests)
  vorlan_area_programs(vorlan_add_qt_test tst ${ARGN})
endfunction()

# vorlan_area_benchmarks(LIBS lib...): one benchmark program per bench_*.cpp in the folder.
function(vorlan_area_benchmarks)
  vorlan_area_programs(vorlan_add_benchmark bench ${ARGN})
endfunction()

# vorlan_area_programs(ADD PREFIX LIBS lib...): ADD(name SOURCES src LIBS ...) for every
# PREFIX_*.cpp in the current folder, each linked with the test support as well.
function(vorlan_area_programs add prefix)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${prefix}_*.cpp)
  foreach(src IN LISTS sources)
    get_filename_component(name ${src} NAME_WE)
    cmake_language(CALL ${add} ${name} SOURCES ${src} LIBS ${A_LIBS} vorlan_test_support)
  endforeach()
endfunction()
