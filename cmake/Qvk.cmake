# Build conventions shared by every folder.

set(QVK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
# Single-precision colour arithmetic must not be fused or reordered. Modules
# loaded by file name must be able to unload: no symbol may be GNU-unique.
# (clang makes no GNU-unique symbols and has no flag to refuse them.)
set(QVK_CODEGEN -ffp-contract=off -fno-fast-math $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

# A compiler cache where one is installed and none was chosen (the
# environment's CMAKE_CXX_COMPILER_LAUNCHER counts): an unchanged file, in
# this checkout or another on the machine, is not compiled again. Never
# required; QVK_COMPILER_CACHE=OFF (or CCACHE_DISABLE=1) builds without.
option(QVK_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(QVK_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QVK_CCACHE ccache)
  if(QVK_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${QVK_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QVK_CCACHE})
  endif()
endif()

# The LLVM linker where one is installed: it links the instrumented test
# programs in a third of the time GNU ld takes. Never required;
# QVK_FAST_LINKER=OFF links with the compiler's default linker.
option(QVK_FAST_LINKER "Link with ld.lld when it is installed" ON)
if(QVK_FAST_LINKER)
  find_program(QVK_LLD ld.lld)
  if(QVK_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A static library is written with its index in one step (ar's "s"), instead
# of a second program run (ranlib) for each.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcs <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "")

# qvk_system_library(name HEADER file [INCLUDE_SUFFIX folder]) - the system's
# library libNAME.so with its header, as the target qvk::name. Found by file
# name: pkg-config would be asked some twenty questions for each library, a
# good part of the time a fresh configure takes.
function(qvk_system_library name)
  cmake_parse_arguments(ARG "" "HEADER;INCLUDE_SUFFIX" "" ${ARGN})
  find_path(QVK_${name}_INCLUDE_DIR ${ARG_HEADER} PATH_SUFFIXES ${ARG_INCLUDE_SUFFIX} REQUIRED)
  find_library(QVK_${name}_LIBRARY ${name} REQUIRED)
  add_library(qvk::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(qvk::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${QVK_${name}_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES ${QVK_${name}_LIBRARY})
endfunction()

# In a unity build gcc sees each source as a header of the group's unit, and
# so takes a class of a source that holds a type of its file-local namespace
# for one that breaks the one-definition rule in every unit that includes it.
set(QVK_UNITY_WARNINGS
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>)

function(qvk_apply_conventions target)
  target_compile_options(${target} PRIVATE ${QVK_WARNINGS} ${QVK_UNITY_WARNINGS} ${QVK_CODEGEN})
  if(QVK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qvk_cold_code(target) - code that runs once per program start or build step
# (reading a command line, compiling resources), built at -O1 where the build
# type optimises: the header-only libraries it uses (CLI11, JSON) put most of
# their code into these units, and -O2 takes much longer over it for no
# speed that counts.
function(qvk_cold_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
endfunction()

# qvk_pixel_code(target) - a library or program whose loops run over every
# pixel of a card or cell of a matrix (rendering, colour conversion,
# screening, decoding, the matrix and picture generators) is compiled with
# QVK_PIXEL_CODE_FLAGS after the build type's own: the sanitizer build keeps
# them at -O1 (unoptimised and instrumented, they took most of its suite's
# time), the demo's build at -O2 while the rest of it, run once, takes less.
set(QVK_PIXEL_CODE_FLAGS "" CACHE STRING "Optimisation of the pixel loops, after the build type's")
function(qvk_pixel_code target)
  separate_arguments(flags UNIX_COMMAND "${QVK_PIXEL_CODE_FLAGS}")
  target_compile_options(${target} PRIVATE ${flags})
endfunction()

# qvk_unoptimised_test_code(target) - a test program's own code (its cases,
# fixtures, assertion macros and mocks) is compiled without optimisation
# whatever the build type: the code under test comes optimised from its
# libraries, and optimising the cases took a third of the suite's build.
function(qvk_unoptimised_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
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

# qvk_probe(name SOURCES ... [DEPS ...]) - a helper program that the tests
# start (test::ProbeDir()), built into bin/probes: it answers its tests in
# words and exit codes of its own, so it stays out of the programs of bin/.
function(qvk_probe name)
  qvk_program(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/probes)
endfunction()

# qvk_test(name SOURCES ... [DEPS ...] [TEST_PREFIX text] [ROAD]) - GoogleTest
# cases discovered by CTest (their names prefixed when a prefix is given), each
# given two minutes. ROAD: cases whose roads run through many processes of
# their own (sheets, uiview, print jobs and their decoding, an X server); under
# the sanitizers on a loaded machine one takes minutes, so they are given six.
# Their own waits stay bounded: a case that hangs still fails with its reason.
set(QVK_TEST_TIMEOUT 120)
set(QVK_ROAD_TEST_TIMEOUT 360)
# Listing a program's cases runs it before its cases do; a sanitizer build
# on a loaded machine can take longer to start than CTest's five seconds.
set(QVK_TEST_DISCOVERY_TIMEOUT 60)
# With QVK_WHOLE_TEST_PROGRAMS (the sanitizer build) CTest runs each test
# program whole, all its cases in one process, instead of each case in a
# process of its own: an instrumented process takes a good part of a second
# to start, which over the suite's cases was a quarter of its time. It also
# shows a case that leaves something behind for the next one.
option(QVK_WHOLE_TEST_PROGRAMS "CTest runs each test program whole" OFF)
set(QVK_WHOLE_TEST_PROGRAM_TIMEOUT 1800)
function(qvk_test name)
  cmake_parse_arguments(ARG "ROAD" "TEST_PREFIX" "SOURCES;DEPS" ${ARGN})
  set(timeout ${QVK_TEST_TIMEOUT})
  if(ARG_ROAD)
    set(timeout ${QVK_ROAD_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  qvk_apply_conventions(${name})
  qvk_unoptimised_test_code(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qvk_testing GTest::gtest GTest::gmock qvk_test_main)
  set(environment "QVK_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(QVK_WHOLE_TEST_PROGRAMS)
    add_test(NAME ${name} COMMAND ${name})
    # Road programs are the longest: started first, they do not end the run alone.
    set(cost 0)
    if(ARG_ROAD)
      set(cost 1000)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}"
      TIMEOUT ${QVK_WHOLE_TEST_PROGRAM_TIMEOUT} COST ${cost})
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${QVK_TEST_DISCOVERY_TIMEOUT}
    TEST_PREFIX "${ARG_TEST_PREFIX}" PROPERTIES ENVIRONMENT "${environment}" TIMEOUT ${timeout})
endfunction()

include(GoogleTest)

# qvk_fuzz(name SOURCES ... [DEPS ...]) - a libFuzzer target beside the reader
# it feeds. A target is named as its source (name.cpp); its seeds, and every
# input that once made it fail, are in name_seeds/ beside it.
# - With QVK_FUZZ (clang, the fuzz preset, which instruments every library
#   for coverage and the sanitizers) it is a fuzzer in build/<preset>/fuzz;
#   `qvk_fuzz_targets` builds them all, tools/run-fuzz.sh runs them.
# - Otherwise it is the test name_replay, which runs the target's code over
#   each of its seeds: the inputs found once stay fixed in the ordinary suite.
option(QVK_FUZZ "Build the libFuzzer targets (clang only)" OFF)
# The input splitter the targets use comes with clang, header only; other
# compilers get a copy of that one header (not clang's whole include folder).
file(GLOB QVK_FUZZ_PROVIDER_FILES /usr/lib/llvm-*/lib/clang/*/include/fuzzer/FuzzedDataProvider.h)
if(QVK_FUZZ_PROVIDER_FILES)
  list(GET QVK_FUZZ_PROVIDER_FILES 0 provider)
  set(QVK_FUZZ_PROVIDER_INCLUDE ${CMAKE_BINARY_DIR}/fuzz_include)
  configure_file(${provider} ${QVK_FUZZ_PROVIDER_INCLUDE}/fuzzer/FuzzedDataProvider.h COPYONLY)
endif()
if(QVK_FUZZ AND NOT TARGET qvk_fuzz_targets)
  add_custom_target(qvk_fuzz_targets)
endif()
# HOST_ROOT: the target's code uses the host root; it gets one of its own
# before the first input.
function(qvk_fuzz name)
  cmake_parse_arguments(ARG "HOST_ROOT" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_HOST_ROOT)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/platform/testing/fuzz_host_root_init.cpp)
  endif()
  # The replay's main asks whether the target defines LLVMFuzzerInitialize
  # (a weak symbol): each stays a translation unit of its own in a unity
  # build, where the definition would be in sight.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/testing/fuzz_host_root_init.cpp
    ${PROJECT_SOURCE_DIR}/platform/testing/fuzz_replay.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(QVK_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    qvk_apply_conventions(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(qvk_fuzz_targets ${name})
    return()
  endif()
  if(NOT QVK_FUZZ_PROVIDER_INCLUDE)
    message(WARNING "clang's fuzzer headers are missing: ${name}_replay is not built")
    return()
  endif()
  qvk_test(${name}_replay SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testing/fuzz_replay.cpp
    DEPS ${ARG_DEPS} TEST_PREFIX "${name}.")
  target_include_directories(${name}_replay SYSTEM PRIVATE ${QVK_FUZZ_PROVIDER_INCLUDE})
  target_compile_definitions(${name}_replay PRIVATE
    QVK_FUZZ_SEEDS="${CMAKE_CURRENT_SOURCE_DIR}/${name}_seeds")
endfunction()

# qvk_resources(TARGET <module-or-program> DESCRIPTION <file> [DEFINES NAME=path ...]
#               [DEPENDS ...]) - compiles the resource description (tools/qvkrc
# compile.h gives its format) and the data files it names into the target's
# resources, which FindResourceW and the rest find on the target's module
# handle (platform/process/resources.h). DEFINES name data files made at build
# time ("file": "${NAME}"); DEPENDS names what makes them.
function(qvk_resources)
  cmake_parse_arguments(ARG "" "TARGET;DESCRIPTION" "DEFINES;DEPENDS" ${ARGN})
  get_filename_component(description ${ARG_DESCRIPTION} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_resources)
  set(defines)
  foreach(definition ${ARG_DEFINES})
    list(APPEND defines --define ${definition})
  endforeach()
  add_custom_command(OUTPUT ${out}.cpp ${out}.bin
    COMMAND qvkrc --description ${description} --image ${out}.bin --source ${out}.cpp
            --symbol ${ARG_TARGET} --depfile ${out}.d ${defines}
    DEPENDS qvkrc ${description} ${ARG_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Compiling the resources of ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${out}.cpp)
  # The generated source stays a translation unit of its own in a unity
  # build: a unit that included it would not wait for qvkrc to write it, nor
  # be compiled again when only the image it brings in (.incbin) changed.
  set_source_files_properties(${out}.cpp TARGET_DIRECTORY ${ARG_TARGET}
    PROPERTIES OBJECT_DEPENDS ${out}.bin SKIP_UNITY_BUILD_INCLUSION ON)
  # For a target that compiles the same sources again in a folder of its own
  # (qvk_resources_from), whose source properties are that folder's.
  set_property(TARGET ${ARG_TARGET} APPEND PROPERTY QVK_RESOURCE_IMAGES ${out})
  target_link_libraries(${ARG_TARGET} PRIVATE qvk_process)
endfunction()

# qvk_resources_from(target FROM other) - target, another folder's build of
# other's sources ($<TARGET_PROPERTY:other,SOURCES>), compiles other's
# generated resource sources as other does.
function(qvk_resources_from target)
  cmake_parse_arguments(ARG "" "FROM" "" ${ARGN})
  get_target_property(images ${ARG_FROM} QVK_RESOURCE_IMAGES)
  foreach(out ${images})
    set_source_files_properties(${out}.cpp TARGET_DIRECTORY ${target}
      PROPERTIES OBJECT_DEPENDS ${out}.bin SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
