# Warnings and, when asked, sanitizers for the project's own targets. Test
# fixtures and the Valgrind tool are built without them on purpose: the
# fixtures must contain exactly the instructions they are written with, and
# the tool runs without a C library.
function(opcensus_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(OPCENSUS_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
