# Warnings for the project's own code: everything on, every warning an error.
# Generated lexers and parsers get quenda_relaxed_warnings instead.
function(quenda_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

function(quenda_relaxed_warnings)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
