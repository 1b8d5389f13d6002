# qnd_add_resources(<target> NAME <name> PREFIX <dir> [BASE <dir>] FILES <files...>)
# embeds files in <target> as the resource collection <name>. A file's resource path is
# PREFIX joined with its path relative to BASE (default: the calling folder), as Qt does:
# PREFIX / with FILES bibtex/author.png gives ":/bibtex/author.png". At build time a C++
# source is generated holding the bytes and the exported functions
# extern "C" int qInitResources_<name>() and qCleanupResources_<name>(), which register and
# unregister the collection with the host (return 1), and a static object that calls them
# when the library is loaded and unloaded. <target> must link qnd::core.
function(qnd_add_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;PREFIX;BASE" "FILES")
  if(NOT arg_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "qnd_add_resources: NAME must be a C identifier, got '${arg_NAME}'")
  endif()
  if(NOT DEFINED arg_PREFIX OR arg_PREFIX STREQUAL "")
    set(arg_PREFIX "/")
  endif()
  if(NOT arg_BASE)
    set(arg_BASE "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  string(REGEX REPLACE "/+$" "" prefix "${arg_PREFIX}")
  if(NOT prefix MATCHES "^/")
    set(prefix "/${prefix}")
  endif()
  if(prefix STREQUAL "/")
    set(prefix "")
  endif()

  set(manifest "")
  set(inputs "")
  foreach(file IN LISTS arg_FILES)
    if(IS_ABSOLUTE "${file}")
      set(absolute "${file}")
    else()
      set(absolute "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    endif()
    file(RELATIVE_PATH relative "${arg_BASE}" "${absolute}")
    if(relative MATCHES "^\\.\\./")
      message(FATAL_ERROR "qnd_add_resources: ${file} lies outside ${arg_BASE}")
    endif()
    string(APPEND manifest "${prefix}/${relative}|${absolute}\n")
    list(APPEND inputs "${absolute}")
  endforeach()

  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/qnd_resources")
  set(manifest_file "${output_dir}/${arg_NAME}.manifest")
  set(output "${output_dir}/${arg_NAME}.cpp")
  file(CONFIGURE OUTPUT "${manifest_file}" CONTENT "${manifest}" @ONLY)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DNAME=${arg_NAME}" "-DMANIFEST=${manifest_file}" "-DOUTPUT=${output}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QndResourcesGenerate.cmake"
    DEPENDS ${inputs} "${manifest_file}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QndResourcesGenerate.cmake"
    COMMENT "Embedding the resource collection ${arg_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
