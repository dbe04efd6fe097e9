# Warnings on everywhere, and treated as errors in our own code.
set(TARVO_WARNINGS -Wall -Wextra -Werror)
if(WIN32)
  # Windows binaries carry their runtime inside: no DLL beyond Windows' own and ours.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

function(tarvo_warnings target)
  target_compile_options(${target} PRIVATE ${TARVO_WARNINGS})
endfunction()
