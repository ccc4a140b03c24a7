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

# The programs print this with --version; the package carries it too.
function(kalvora_program_version name)
  target_compile_definitions(${name} PRIVATE KALVORA_VERSION="${PROJECT_VERSION}")
endfunction()

# One line per test executable (PROPERTIES: more CTest properties). Every test case runs as its own CTest test; the
# shared test main pins TZ, the offscreen Qt platform and a settings folder of
# the process's own (tests/support/TestMain.cpp).
function(kalvora_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${KALVORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kalvora_testsupport kalvora_testmain)
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS ${ARG_LABELS})
  endif()
  list(APPEND props ${ARG_PROPERTIES})  # more CTest properties, e.g. FIXTURES_REQUIRED
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES ${props})
  # The pace test is one long case and the reliability cases drive other
  # processes: a second, whole-process run of them finds nothing new.
  if(KALVORA_WHOLE_PROCESS_TESTS AND NOT "pace" IN_LIST ARG_LABELS AND NOT "reliability" IN_LIST ARG_LABELS)
    # The whole program once more, every case in one process and in order: a
    # case that leaves the process changed (environment, handlers, Qt state)
    # fails the ones after it.
    add_test(NAME ${name}.whole COMMAND ${name})
    set_tests_properties(${name}.whole PROPERTIES TIMEOUT 900 LABELS "whole;${ARG_LABELS}" ${ARG_PROPERTIES})
  endif()
endfunction()
