# Warnings as errors for the project's own targets only; generated and
# third-party code is compiled without them.
function(shell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
endfunction()
