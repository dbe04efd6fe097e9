# GoogleTest on both sides: Debian's build on Linux; the sources Debian ships,
# built with the cross compiler, for the Windows test binaries.
if(WIN32)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The Wine environment of a cross build: one fresh prefix and one Xvfb display
# per test run, set up and torn down as ctest fixtures.
set(TARVO_WINE_ENV ${CMAKE_SOURCE_DIR}/tools/wine-env.sh)
set(TARVO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# Registers a test binary: discovered case by case on Linux; one ctest entry
# under Wine, serialised within its prefix.
function(tarvo_add_test target)
  if(WIN32)
    add_test(NAME ${target}_wine_${CMAKE_SYSTEM_PROCESSOR}
             COMMAND ${TARVO_WINE_ENV} run ${TARVO_WINE_PREFIX} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${target}_wine_${CMAKE_SYSTEM_PROCESSOR} PROPERTIES
      FIXTURES_REQUIRED wine_${CMAKE_SYSTEM_PROCESSOR}
      RESOURCE_LOCK wineprefix_${CMAKE_SYSTEM_PROCESSOR}
      TIMEOUT 900
      LABELS wine)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

if(WIN32)
  add_test(NAME wine_setup_${CMAKE_SYSTEM_PROCESSOR} COMMAND ${TARVO_WINE_ENV} setup ${TARVO_WINE_PREFIX})
  set_tests_properties(wine_setup_${CMAKE_SYSTEM_PROCESSOR} PROPERTIES
    FIXTURES_SETUP wine_${CMAKE_SYSTEM_PROCESSOR} TIMEOUT 600 LABELS wine)
  add_test(NAME wine_cleanup_${CMAKE_SYSTEM_PROCESSOR} COMMAND ${TARVO_WINE_ENV} cleanup ${TARVO_WINE_PREFIX})
  set_tests_properties(wine_cleanup_${CMAKE_SYSTEM_PROCESSOR} PROPERTIES
    FIXTURES_CLEANUP wine_${CMAKE_SYSTEM_PROCESSOR} LABELS wine)
endif()

# The i686 build is for 32-bit Windows too: its tree has a second prefix, a 32-bit one
# (WINEARCH=win32), with a fixture and a resource lock of its own, so that its cases run
# beside the two 64-bit prefixes' cases.
set(TARVO_WIN32_PREFIX_TESTS OFF)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TARVO_WIN32_PREFIX_TESTS ON)
  set(TARVO_WINE_PREFIX_WIN32 ${CMAKE_BINARY_DIR}/wineprefix-win32)
  add_test(NAME wine_setup_i686_win32 COMMAND ${TARVO_WINE_ENV} setup ${TARVO_WINE_PREFIX_WIN32} --arch win32)
  set_tests_properties(wine_setup_i686_win32 PROPERTIES FIXTURES_SETUP wine_i686_win32 TIMEOUT 600 LABELS wine)
  add_test(NAME wine_cleanup_i686_win32 COMMAND ${TARVO_WINE_ENV} cleanup ${TARVO_WINE_PREFIX_WIN32})
  set_tests_properties(wine_cleanup_i686_win32 PROPERTIES FIXTURES_CLEANUP wine_i686_win32 LABELS wine)
endif()

# Registers a test binary of the i686 tree once more, in the 32-bit prefix.
function(tarvo_add_win32_prefix_test target)
  if(TARVO_WIN32_PREFIX_TESTS)
    add_test(NAME ${target}_wine_i686_win32
             COMMAND ${TARVO_WINE_ENV} run ${TARVO_WINE_PREFIX_WIN32} $<TARGET_FILE:${target}> ${ARGN})
    set_tests_properties(${target}_wine_i686_win32 PROPERTIES
      FIXTURES_REQUIRED wine_i686_win32
      RESOURCE_LOCK wineprefix_i686_win32
      TIMEOUT 900
      LABELS wine)
  endif()
endfunction()

# The Linux tree also runs the cross builds' tests, so one ctest run (and its
# one summary line) covers everything.
set(TARVO_CROSS_TEST_DIRS "" CACHE STRING "Build trees of the cross builds whose tests this tree also runs")
if(TARVO_CROSS_TEST_DIRS)
  set(_include ${CMAKE_BINARY_DIR}/CrossTests.cmake)
  file(WRITE ${_include} "")
  foreach(dir IN LISTS TARVO_CROSS_TEST_DIRS)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    file(APPEND ${_include} "if(EXISTS \"${abs}/CTestTestfile.cmake\")\n  subdirs(\"${abs}\")\nelse()\n  message(FATAL_ERROR \"cross build ${abs} is not configured\")\nendif()\n")
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endif()
