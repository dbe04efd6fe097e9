# The sanitized tree: every target of the Linux build under AddressSanitizer and
# UndefinedBehaviorSanitizer. Any finding ends the process, so a test fails on it.
option(TARVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TARVO_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "TARVO_SANITIZE is for the Linux build")
  endif()
  set(TARVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(tarvo_settings INTERFACE ${TARVO_SANITIZER_FLAGS} -O1)
  target_link_options(tarvo_settings INTERFACE ${TARVO_SANITIZER_FLAGS})
endif()

# libFuzzer harnesses (fuzz/): they need clang's libFuzzer runtime.
option(TARVO_FUZZ "Build the libFuzzer harnesses and run each briefly as a test" OFF)
if(TARVO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TARVO_FUZZ needs clang (libFuzzer)")
endif()
if(TARVO_FUZZ)
  # Coverage for the fuzzers in every library they link; only the harnesses link libFuzzer.
  target_compile_options(tarvo_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
