# Finds the ANTLR 2 tool (runantlr) and its C++ runtime, and turns a grammar file
# into the list of C++ files it generates, in the build tree.
#
#   antlr2_generate(<out-var> GRAMMAR <file.g> CLASSES <parser> <lexer> ... VOCABULARY <name>)
#
# sets <out-var> to the generated .cpp/.hpp files, one pair per class plus the
# vocabulary header <name>TokenTypes.hpp, and adds the rule that runs runantlr.
# Target antlr2::runtime is the position-independent runtime (libantlr-pic.a), so
# that it links into shared libraries.
find_program(ANTLR2_TOOL NAMES runantlr antlr2 REQUIRED)
find_path(ANTLR2_INCLUDE_DIR antlr/CharScanner.hpp REQUIRED)
find_library(ANTLR2_PIC_LIBRARY NAMES antlr-pic REQUIRED)

if(NOT TARGET antlr2::runtime)
  add_library(antlr2::runtime STATIC IMPORTED GLOBAL)
  set_target_properties(antlr2::runtime PROPERTIES
    IMPORTED_LOCATION "${ANTLR2_PIC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ANTLR2_INCLUDE_DIR}")
endif()

function(antlr2_generate out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "GRAMMAR;VOCABULARY;OUTPUT_DIRECTORY" "CLASSES")
  get_filename_component(grammar "${arg_GRAMMAR}" ABSOLUTE)
  if(arg_OUTPUT_DIRECTORY)
    set(outdir "${arg_OUTPUT_DIRECTORY}")
  else()
    set(outdir "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(outputs "")
  foreach(cls IN LISTS arg_CLASSES)
    list(APPEND outputs "${outdir}/${cls}.cpp" "${outdir}/${cls}.hpp")
  endforeach()
  list(APPEND outputs "${outdir}/${arg_VOCABULARY}TokenTypes.hpp")
  add_custom_command(
    OUTPUT ${outputs} "${outdir}/${arg_VOCABULARY}TokenTypes.txt"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
    COMMAND ${ANTLR2_TOOL} -o "${outdir}" "${grammar}"
    DEPENDS "${grammar}"
    COMMENT "ANTLR 2: generating ${arg_CLASSES} from ${arg_GRAMMAR}"
    VERBATIM)
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
