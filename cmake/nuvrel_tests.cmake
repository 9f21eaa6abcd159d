# One test executable per *_test.cpp file in DIR, linked with LIBS and labelled
# LABEL, so that adding a test file never means editing a CMakeLists.txt.
function(nuvrel_add_tests dir label)
  file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  foreach(src IN LISTS test_sources)
    get_filename_component(name "${src}" NAME_WE)
    set(target "${label}_${name}")
    add_executable(${target} "${src}")
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      NUVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      NUVREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
