# valdrune_library(NAME [PUBLIC deps...] [PRIVATE deps...]): one static library per folder,
# made of the .cpp files directly in that folder. Its public headers live under
# <folder>/include/valdrune/<NAME>/ and are included as "valdrune/<NAME>/Header.h"; its
# private headers sit beside its sources and are included by plain name. PUBLIC deps are
# those the public headers need, PRIVATE deps those only the sources need.
function(valdrune_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  # For the layer check (cmake/Layers.cmake): the folder and the engine's own libraries.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(TARGET ${name} PROPERTY VALDRUNE_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY VALDRUNE_LIBRARIES ${name})
endfunction()

# valdrune_test(NAME DEPS...): one GoogleTest program made of every .cpp file in the
# calling folder, its cases registered one by one with ctest. Test sources include their
# own helpers from the repository root ("tests/...").
function(valdrune_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE VALDRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 120)
endfunction()
