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

# Test folders hold one CMakeLists.txt per subsystem; pick up whichever exist.
function(pinlet_add_test_folders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
