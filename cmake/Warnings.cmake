# tarvo_settings: the one interface target every target of ours links (PRIVATE), carrying
# what all of them are built with: warnings on everywhere and treated as errors; on Windows
# the runtime linked inside and the Unicode Win32 headers; the sanitizer and fuzzer flags of
# cmake/Sanitizers.cmake. Nothing is set globally, so GoogleTest and the other build's
# sources keep their own options.
add_library(tarvo_settings INTERFACE)
target_compile_options(tarvo_settings INTERFACE -Wall -Wextra -Werror)
if(WIN32)
  # Windows binaries carry their runtime inside: no DLL beyond Windows' own and ours.
  target_link_options(tarvo_settings INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(tarvo_settings INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
