# terminal_library(<target> <terminal file name> SOURCES ...)
# A shared library placed in the program folder under its terminal name.
function(terminal_library target file)
  cmake_parse_arguments(TL "" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${TL_SOURCES})
  get_filename_component(base ${file} NAME_WE)
  get_filename_component(ext ${file} EXT)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext}
    LIBRARY_OUTPUT_DIRECTORY ${TERMINAL_PROGRAM_DIR}
    BUILD_RPATH "$ORIGIN")
endfunction()

# terminal_program(<target> <terminal file name> SOURCES ...)
function(terminal_program target file)
  cmake_parse_arguments(TP "" "" "SOURCES" ${ARGN})
  add_executable(${target} ${TP_SOURCES})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${file}
    RUNTIME_OUTPUT_DIRECTORY ${TERMINAL_PROGRAM_DIR}
    BUILD_RPATH "$ORIGIN")
endfunction()

# terminal_test(<target> SOURCES ... LIBS ...)
# A GoogleTest program; each case runs in its own process with a fresh
# temporary device root (see testsupport).
function(terminal_test target)
  cmake_parse_arguments(TT "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TERMINAL_TESTS)
    return()
  endif()
  add_executable(${target} ${TT_SOURCES})
  target_link_libraries(${target} PRIVATE ${TT_LIBS} terminal_testmain GTest::gtest GTest::gmock)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
