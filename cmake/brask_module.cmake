# brask_library(NAME SOURCES... DEPS ...): one static library per module.
function(brask_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# brask_test(NAME SOURCES... DEPS ...): a GoogleTest program registered with ctest.
function(brask_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE BRASK_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "BRASK_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()

# brask_bench(NAME SOURCES... DEPS ...): a Google Benchmark program.
function(brask_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds every listed subfolder that exists, so modules can land one at a time.
macro(brask_subdirs)
  foreach(d ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endmacro()

# Coverage instrumentation for a library under fuzzing and the project libraries it links, each
# once: the fuzzer sees the code it tests, not only its own entry point. Imported libraries and
# anything but the project's static libraries are left as they are.
function(brask_fuzz_instrument target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  get_target_property(done ${target} BRASK_FUZZ_INSTRUMENTED)
  if(imported OR done OR NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set_property(TARGET ${target} PROPERTY BRASK_FUZZ_INSTRUMENTED ON)
  # Without UBSan's function-type check: clang 14 cannot assemble it together with coverage in
  # coroutines ("Cannot represent a difference across sections").
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -fno-sanitize=function)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib ${libs})
    brask_fuzz_instrument(${lib})
  endforeach()
endfunction()

# brask_fuzz(NAME SOURCES... DEPS... SEEDS... [RUNS n]): a libFuzzer program (clang only) and its
# short, seeded smoke run "NAME_fuzz_smoke"; scripts/fuzz-smoke builds `fuzz_targets` and runs
# every such test. Seeds are files; the run writes no corpus. With BRASK_FUZZ_COVERAGE (the fuzz
# build) the libraries in DEPS are instrumented too.
function(brask_fuzz name)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;DEPS;SEEDS" ${ARGN})
  if(NOT ARG_RUNS)
    set(ARG_RUNS 10000)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(BRASK_FUZZ_COVERAGE)
    foreach(dep ${ARG_DEPS})
      brask_fuzz_instrument(${dep})
    endforeach()
  endif()
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${name})
  list(JOIN ARG_SEEDS "," seed_list)
  add_test(NAME ${name}_fuzz_smoke
    COMMAND ${name} -runs=${ARG_RUNS} -seed=1 -max_len=4096 -seed_inputs=${seed_list}
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/)
endfunction()
