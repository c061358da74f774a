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

