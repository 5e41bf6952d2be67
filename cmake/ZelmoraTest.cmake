# SPDX-License-Identifier: GPL-3.0-or-later
# One GoogleTest binary per module, registered with CTest test by test:
#   zelmora_add_test(NAME SOURCES ... LIBS ... [ENV VAR=value ...])
find_package(GTest REQUIRED)
include(GoogleTest)

function(zelmora_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZELMORA_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # The variables reach the binary through "cmake -E env", for the test
  # listing and for every test it runs: an ENVIRONMENT list handed through
  # gtest_discover_tests keeps only its first item. A cross-built binary
  # still runs under the build's emulator (Wine), behind the variables.
  if(T_ENV AND WIN32 AND CMAKE_CROSSCOMPILING)
    # Wine keeps the Unix side's QT_ variables from Windows programs and
    # hands WINEQT_ ones over without the prefix.
    list(TRANSFORM T_ENV REPLACE "^QT_" "WINEQT_")
  endif()
  if(T_ENV)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${T_ENV}
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
