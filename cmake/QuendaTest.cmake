# quenda_add_test(<name> [SOURCES ...] [LIBRARIES ...] [DEFINITIONS ...]): one GoogleTest
# executable made of every test_*.cpp of the calling folder and SOURCES, with the
# project's warnings, gtest_main and gmock, the folders of the test inputs
# (QUENDA_TEST_DATA, QUENDA_CORPUS) and the tests discovered for ctest.
function(quenda_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;DEFINITIONS;EXCLUDE")
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  foreach(pattern IN LISTS arg_EXCLUDE)
    list(FILTER test_sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_executable(${name} ${test_sources} ${arg_SOURCES})
  quenda_warnings(${name})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QUENDA_TEST_DATA="${QUENDA_TEST_DATA}" QUENDA_CORPUS="${QUENDA_CORPUS}" ${arg_DEFINITIONS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
