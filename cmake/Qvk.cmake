# Build conventions shared by every folder.

set(QVK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
# Single-precision colour arithmetic must not be fused or reordered. Modules
# loaded by file name must be able to unload: no symbol may be GNU-unique.
set(QVK_CODEGEN -ffp-contract=off -fno-fast-math -fno-gnu-unique)

function(qvk_apply_conventions target)
  target_compile_options(${target} PRIVATE ${QVK_WARNINGS} ${QVK_CODEGEN})
  if(QVK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qvk_library(name SOURCES ... [DEPS ...]) - a static library of one folder.
# The services of platform/ are shared objects instead: a process has one
# spooler, one per-thread last error and one debug capture, however many of
# its modules (loaded by file name) use them, as on Windows.
function(qvk_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/platform/")
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    # Linked into the modules: only a module's own exports leave it.
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  qvk_apply_conventions(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qvk_module(name OUTPUT file-stem SOURCES ... [DEPS ...]) - a shared object
# loaded by its Windows file name ("NAME.dll" -> NAME.so).
function(qvk_module name)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  qvk_apply_conventions(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# qvk_program(name OUTPUT file-name SOURCES ... [DEPS ...]) - "NAME.exe" -> NAME.
function(qvk_program name)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qvk_apply_conventions(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(ARG_OUTPUT)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME "${ARG_OUTPUT}")
  endif()
endfunction()

# qvk_test(name SOURCES ... [DEPS ...]) - GoogleTest cases discovered by CTest.
function(qvk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qvk_apply_conventions(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qvk_testing GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QVK_BIN_DIR=${CMAKE_BINARY_DIR}/bin" TIMEOUT 120)
endfunction()

include(GoogleTest)

# qvk_fuzz(name SOURCES ... [DEPS ...]) - a libFuzzer target beside the reader
# it feeds; built only when QVK_FUZZ is on (clang, the fuzz preset), so the
# ordinary builds never need clang's fuzzer runtime.
option(QVK_FUZZ "Build the libFuzzer targets (clang only)" OFF)
function(qvk_fuzz name)
  if(NOT QVK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qvk_apply_conventions(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
