# Run by ctest (cmake -P): installs BUILD_DIR into WORK_DIR/prefix, builds the
# consumer in CONSUMER_DIR through the CMake package and through pkg-config,
# each with both include styles (<file.h>, <jovbibtex/file.h>), runs them and
# compares their output with CONSUMER_DIR/expected.txt; runs the installed quenda on
# EXAMPLE with the analysis that opens its module.
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR CONSUMER_DIR WORK_DIR LIBDIR GENERATOR CXX_COMPILER PKG_CONFIG)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "run_install_test.cmake: ${var} not given")
  endif()
endforeach()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# run(<what> COMMAND ...): runs the command, stops the test with its output on failure.
function(run what)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT" "COMMAND")
  execute_process(COMMAND ${arg_COMMAND} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${arg_COMMAND}\n${out}\n${err}")
  endif()
  if(arg_OUTPUT)
    set(${arg_OUTPUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

function(check_output what actual)
  file(READ "${CONSUMER_DIR}/expected.txt" expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: output differs\n--- expected\n${expected}--- got\n${actual}")
  endif()
  message(STATUS "${what}: output as expected")
endfunction()

run("install" COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(f "${LIBDIR}/cmake/jovbibtex/jovbibtexConfig.cmake" "${LIBDIR}/pkgconfig/jovbibtex.pc"
          "include/jovbibtex/file.h" "include/jovbibtex/entry.h")
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "install: ${f} missing from the prefix")
  endif()
endforeach()

# The installed quenda opens its analysis module (igraph's communities and measures)
# from the installed tree.
if(DEFINED EXAMPLE AND EXISTS "${prefix}/bin/quenda")
  run("the installed quenda with --communities --measures" COMMAND "${prefix}/bin/quenda" import "${EXAMPLE}"
      -o "${WORK_DIR}/analysed.json" --communities --measures)
  file(READ "${WORK_DIR}/analysed.json" analysed)
  string(FIND "${analysed}" "\"community\"" community)
  string(FIND "${analysed}" "\"betweenness\"" betweenness)
  if(community EQUAL -1 OR betweenness EQUAL -1)
    message(FATAL_ERROR "the installed quenda wrote no communities or measures: ${WORK_DIR}/analysed.json")
  endif()
  message(STATUS "the installed quenda found its analysis module")
endif()

# 1. find_package(jovbibtex): only the scratch prefix is searched for it.
set(cmake_build "${WORK_DIR}/cmake-consumer")
set(configure_args -S "${CONSUMER_DIR}" -B "${cmake_build}" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_PREFIX_PATH=${prefix}"
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LD_FLAGS}"
    "-DCMAKE_SHARED_LINKER_FLAGS=${LD_FLAGS}")
if(MAKE_PROGRAM)
  list(APPEND configure_args "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
run("configure with find_package" COMMAND "${CMAKE_COMMAND}" ${configure_args})
file(STRINGS "${cmake_build}/CMakeCache.txt" found_dir REGEX "^jovbibtex_DIR:")
string(FIND "${found_dir}" "${prefix}/" at)
if(NOT at GREATER -1)
  message(FATAL_ERROR "find_package found another jovbibtex: ${found_dir}")
endif()
run("build with find_package" COMMAND "${CMAKE_COMMAND}" --build "${cmake_build}")
foreach(program consumer consumer_prefixed)
  run("run the find_package build of ${program}" COMMAND "${cmake_build}/${program}" OUTPUT out)
  check_output("find_package ${program}" "${out}")
endforeach()

# 2. pkg-config, with PKG_CONFIG_PATH at the prefix and no rpath: the library
# is found at run time through LD_LIBRARY_PATH, as a user of such a prefix would.
set(pc_env "PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig" "PKG_CONFIG_LIBDIR=${prefix}/${LIBDIR}/pkgconfig")
run("pkg-config" COMMAND "${CMAKE_COMMAND}" -E env ${pc_env} "${PKG_CONFIG}" --cflags --libs jovbibtex OUTPUT pc_flags)
string(STRIP "${pc_flags}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
separate_arguments(ld_flags UNIX_COMMAND "${LD_FLAGS}")
foreach(style plain prefixed)
  set(defines "")
  if(style STREQUAL "prefixed")
    set(defines -DCONSUMER_PREFIXED)
  endif()
  set(pc_exe "${WORK_DIR}/pkg-config-consumer-${style}")
  run("build with pkg-config (${style} includes)" COMMAND "${CXX_COMPILER}" -std=c++17 ${cxx_flags} ${defines}
      "${CONSUMER_DIR}/main.cpp" ${pc_flags} ${ld_flags} -o "${pc_exe}")
  run("run the pkg-config build (${style} includes)" COMMAND "${CMAKE_COMMAND}" -E env
      "LD_LIBRARY_PATH=${prefix}/${LIBDIR}" "${pc_exe}" OUTPUT out)
  check_output("pkg-config consumer (${style} includes)" "${out}")
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
