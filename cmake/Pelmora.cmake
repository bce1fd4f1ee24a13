# Shared helpers for module and test targets.

# Warnings are errors where we choose the compiler and its flags (scripts/build,
# CI); a packager's compiler or flags may warn where ours do not.
option(PELMORA_WERROR "Treat compiler warnings as errors" OFF)
set(PELMORA_WARNINGS -Wall -Wextra)
if(PELMORA_WERROR)
  list(APPEND PELMORA_WARNINGS -Werror)
endif()
list(APPEND PELMORA_WARNINGS -Wno-missing-field-initializers)
# GCC's flow analysis reports false maybe-uninitialized warnings inside the
# standard library (std::regex, std::function) once sanitizers instrument it.
if(PELMORA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND PELMORA_WARNINGS -Wno-maybe-uninitialized)
endif()
# Asio's executors use std::atomic_thread_fence, which GCC warns TSan cannot
# model; the fences sit beside the mutexes TSan does see.
if(PELMORA_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND PELMORA_WARNINGS -Wno-tsan)
endif()

# pelmora_module(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# One static library per module; headers are included as "module/file.h"
# relative to src/.
function(pelmora_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(pelmora_${name} STATIC ${M_SOURCES})
  add_library(pelmora::${name} ALIAS pelmora_${name})
  target_include_directories(pelmora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(pelmora_${name} PRIVATE ${PELMORA_WARNINGS})
  target_link_libraries(pelmora_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# pelmora_test(<name> SOURCES ... DEPS ... [LABELS unit|integration|ui]
#              [ONE_PER_PROCESS] [ENVIRONMENT VAR=value ...])
# A GoogleTest binary; each test case is its own ctest entry.
function(pelmora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS;ENVIRONMENT" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${PELMORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PELMORA_BUILD_RES="${PELMORA_BUILD_RES}")
  add_dependencies(${name} res_copy)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()

# Fuzz builds (clang only): every module is compiled with coverage and
# sanitizers so the libFuzzer targets under tests/fuzz see into the parsers.
option(PELMORA_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(PELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PELMORA_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
