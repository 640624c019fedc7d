# Shared warning flags for every target of the project.
add_library(bongaro_warnings INTERFACE)
target_compile_options(bongaro_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor)
if(BONGARO_WERROR)
  target_compile_options(bongaro_warnings INTERFACE -Werror)
endif()

# bongaro_library(NAME DIR [DEPS ...]): a static library of every .cpp below DIR.
function(bongaro_library name dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC bongaro_warnings ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# bongaro_test(NAME DIR [DEPS ...]): one GoogleTest executable of every .cpp below DIR.
function(bongaro_test name dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE bongaro_warnings ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # The test presets set the environment (no sound card: OpenAL's null output, SDL's dummy audio).
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  # The whole executable once more, in one process and in a shuffled order: a test that depends on
  # what another left behind fails here, and the output names the seed that repeats it.
  add_test(NAME ${name}.Shuffled COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/run_shuffled.sh $<TARGET_FILE:${name}>)
  set_tests_properties(${name}.Shuffled PROPERTIES TIMEOUT 1800)
endfunction()
