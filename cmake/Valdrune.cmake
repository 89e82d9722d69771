# valdrune_library(NAME [PUBLIC deps...] [PRIVATE deps...]): one static library per folder,
# made of the .cpp files directly in that folder. Its public headers live under
# <folder>/include/valdrune/<NAME>/ and are included as "valdrune/<NAME>/Header.h"; its
# private headers sit beside its sources and are included by plain name. PUBLIC deps are
# those the public headers need, PRIVATE deps those only the sources need.
#
# Unless NO_INSTALL is given, the library is installed (cmake/Install.cmake) as
# libvaldrune_<NAME>.a with its public headers, and exported as Valdrune::<Name>
# (e.g. Valdrune::Sprite, Valdrune::BackendSdl); in the tree that name is an alias.
function(valdrune_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_INSTALL" "" "PUBLIC;PRIVATE")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
                                            $<INSTALL_INTERFACE:include>
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT arg_NO_INSTALL)
    valdrune_export_name(${name} export_name)
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name}
                                             OUTPUT_NAME valdrune_${name})
    add_library(Valdrune::${export_name} ALIAS ${name})
    set_property(GLOBAL APPEND PROPERTY VALDRUNE_INSTALLED_LIBRARIES ${name})
  endif()
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  # For the layer check (cmake/Layers.cmake): the folder and the engine's own libraries.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(TARGET ${name} PROPERTY VALDRUNE_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY VALDRUNE_LIBRARIES ${name})
endfunction()

# valdrune_test(NAME DEPS...): one GoogleTest program made of every .cpp file in the
# calling folder, its cases registered one by one with ctest. It links the shared test
# support (tests/support: "valdrune/test/..."); test sources include the helpers of their
# own folder from the repository root ("tests/...").
function(valdrune_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} test_support GTest::gtest GTest::gtest_main
                                        GTest::gmock)
  target_compile_definitions(${name} PRIVATE VALDRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 120)
endfunction()

# valdrune_export_name(NAME OUT): the package's name for a library: each word of the
# target's name capitalised ("backend_sdl" -> "BackendSdl"), the display libraries "DX...".
function(valdrune_export_name name out)
  set(special_dx DX)
  set(special_dxsound DXSound)
  if(DEFINED special_${name})
    set(${out} ${special_${name}} PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "_" ";" words ${name})
  set(result "")
  foreach(word ${words})
    string(SUBSTRING ${word} 0 1 first)
    string(SUBSTRING ${word} 1 -1 rest)
    string(TOUPPER ${first} first)
    string(APPEND result ${first}${rest})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
