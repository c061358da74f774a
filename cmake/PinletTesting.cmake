# pinlet_add_test(NAME SOURCES ... LIBS ... [DESKTOP])
# One test binary = one ctest entry. Label "unit" runs anywhere; label "desktop" needs the
# test desktop (scripts/test-desktop) and is run by it.
function(pinlet_add_test name)
  cmake_parse_arguments(T "DESKTOP" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    PINLET_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PINLET_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  if(T_DESKTOP)
    set_tests_properties(${name} PROPERTIES LABELS desktop)
  else()
    set_tests_properties(${name} PROPERTIES LABELS unit)
  endif()
endfunction()


# pinlet_add_opaque_test(NAME BINARY target FILTER gtest-filter)
# Cases of a desktop test binary that need a screen nobody composites (the default test desktop
# runs a compositor): label "opaque", run by scripts/run-tests on a test desktop without one. A
# case that skips there fails, since that desktop is where it has to run.
function(pinlet_add_opaque_test name)
  cmake_parse_arguments(T "" "BINARY;FILTER" "" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_BINARY} --gtest_filter=${T_FILTER})
  set_tests_properties(${name} PROPERTIES LABELS opaque FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()
