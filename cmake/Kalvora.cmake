# Shared build helpers.

set(KALVORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(KALVORA_WERROR)
  list(APPEND KALVORA_WARNINGS -Werror)
endif()

# A library of this project: warnings on, sources relative to the caller.
function(kalvora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KALVORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

function(kalvora_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KALVORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# One line per test executable. Every test case runs as its own CTest test with
# an offscreen Qt platform, a pinned time zone and a settings folder of its own
# build tree (tests that write settings make a fresh one with TempSettingsDir).
function(kalvora_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KALVORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kalvora_testsupport GTest::gmock GTest::gtest_main)
  set(settings_dir ${CMAKE_BINARY_DIR}/test-settings/${name})
  file(MAKE_DIRECTORY ${settings_dir})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      LABELS "${ARG_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Europe/Stockholm;KALVORA_SETTINGS_DIR=${settings_dir};KALVORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KALVORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
