# The HTML export from an installed tree: installs the build into a scratch prefix,
# runs the installed quenda on the example bibliography with -o page.html, and checks
# that the page is the viewer filled with the graph (the plugin found the page beside itself).
# Arguments: BUILD_DIR, WORK_DIR, EXAMPLE.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD_DIR} failed")
endif()
execute_process(COMMAND "${WORK_DIR}/prefix/bin/quenda" import "${EXAMPLE}" -o "${WORK_DIR}/page.html"
                RESULT_VARIABLE exported ERROR_VARIABLE errors)
if(NOT exported EQUAL 0)
  message(FATAL_ERROR "the installed quenda failed: ${errors}")
endif()
file(READ "${WORK_DIR}/page.html" page)
string(FIND "${page}" "<script type=\"application/json\" id=\"quenda-graph\">{\"version\":1," data)
string(FIND "${page}" "@QUENDA_GRAPH_DATA@" marker)
if(data EQUAL -1 OR NOT marker EQUAL -1)
  message(FATAL_ERROR "${WORK_DIR}/page.html is not the viewer filled with the graph")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "the installed quenda wrote the HTML view of ${EXAMPLE}")
