# vexlo_module(NAME DIR DEPS...): a static library made of every .cpp in DIR
# (not recursive), linked to DEPS. Each module is one folder of one layer.
function(vexlo_module name dir)
  file(GLOB _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  _vexlo_library(${name} "${_srcs}" ${ARGN})
endfunction()

# vexlo_module_tree(NAME DIR DEPS...): one library for a layer whose concerns
# sit in subfolders of DIR (every .cpp under DIR).
function(vexlo_module_tree name dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  _vexlo_library(${name} "${_srcs}" ${ARGN})
endfunction()

function(_vexlo_library name _srcs)
  if(NOT _srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Seconds CTest allows each test executable; the sanitizer build raises it.
set(VEXLO_TEST_TIMEOUT 600 CACHE STRING "CTest time-out per test executable, seconds")

# vexlo_tests(DIR DEPS...): one GoogleTest executable per test_*.cpp under DIR
# (its subfolders too), named after the layer and the file, registered with
# CTest; the support_*.cpp files at the top of DIR go into each of them. Fixture paths are passed
# through the environment so tests never hard-code them.
function(vexlo_tests dir)
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${dir}/test_*.cpp")
  file(GLOB _support CONFIGURE_DEPENDS "${dir}/support_*.cpp")
  foreach(_t ${_tests})
    get_filename_component(_name ${_t} NAME_WE)
    get_filename_component(_layer ${dir} NAME)
    set(_exe ${_layer}_${_name})
    add_executable(${_exe} ${_t} ${_support})
    target_include_directories(${_exe} PRIVATE ${dir})
    target_link_libraries(${_exe} PRIVATE ${ARGN} vexlo_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${_exe} COMMAND ${_exe})
    set_tests_properties(${_exe} PROPERTIES
      TIMEOUT ${VEXLO_TEST_TIMEOUT}
      # A suite with a skipped test shows as skipped, never as passed.
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\] [0-9]+ test"
      ENVIRONMENT "VEXLO_SHARED_DIR=${VEXLO_SHARED_DIR};VEXLO_SOURCE_DIR=${CMAKE_SOURCE_DIR};VEXLO_BINARY_DIR=${CMAKE_BINARY_DIR};QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
