# Warnings for the project's own targets; call rorur_warnings(target).
function(rorur_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough)
  if(RORUR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A layer library: rorur_layer(name SOURCES ... DEPS ...)
function(rorur_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(L_SOURCES)
    add_library(rorur_${name} STATIC ${L_SOURCES})
    target_include_directories(rorur_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(rorur_${name} PUBLIC ${L_DEPS})
    rorur_warnings(rorur_${name})
  else()
    # A layer whose code has not been written yet still links.
    add_library(rorur_${name} INTERFACE)
    target_include_directories(rorur_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(rorur_${name} INTERFACE ${L_DEPS})
  endif()
  add_library(rorur::${name} ALIAS rorur_${name})
endfunction()

# A test program of one layer: rorur_test(name SOURCES ... DEPS ...)
function(rorur_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # The test's source folder: __FILE__ may be relative (ccache's base_dir).
  target_compile_definitions(${name} PRIVATE RORUR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    RORUR_TEST_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}")
  rorur_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
