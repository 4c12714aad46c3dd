# Warnings for the project's own targets; call rorur_warnings(target).
function(rorur_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual -Wnull-dereference
    -Wimplicit-fallthrough)
  if(RORUR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The layers, lowest first: a layer may include only its own headers and
# those of the layers before it.
set(RORUR_LAYERS text store net core ui)

# The include root of a layer: a folder in the build tree with a link to the
# source folder of the layer and of each layer below it, and nothing else, so
# that "core/cycle.h" is not found from net and a wrong-way include fails.
function(rorur_layer_include_root name out_var)
  list(FIND RORUR_LAYERS ${name} rank)
  if(rank EQUAL -1)
    message(FATAL_ERROR "rorur_layer: ${name} is not one of ${RORUR_LAYERS}")
  endif()
  set(root ${PROJECT_BINARY_DIR}/layer_include/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(layer IN LISTS RORUR_LAYERS)
    if(NOT EXISTS ${root}/${layer})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
    endif()
    if(layer STREQUAL name)
      break()
    endif()
  endforeach()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# A layer library: rorur_layer(name SOURCES ... DEPS ...)
function(rorur_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  rorur_layer_include_root(${name} root)
  if(L_SOURCES)
    add_library(rorur_${name} STATIC ${L_SOURCES})
    target_include_directories(rorur_${name} PUBLIC ${root})
    target_link_libraries(rorur_${name} PUBLIC ${L_DEPS})
    rorur_warnings(rorur_${name})
  else()
    # A layer whose code has not been written yet still links.
    add_library(rorur_${name} INTERFACE)
    target_include_directories(rorur_${name} INTERFACE ${root})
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
