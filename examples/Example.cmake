# valdrune_example(NAME): the program NAME from NAME.cpp, linked against the engine's
# package target only (the same Valdrune::Engine a program outside the tree uses).
function(valdrune_example name)
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE Valdrune::Engine)
  add_dependencies(${name} demo_assets_files)
endfunction()

# valdrune_example_test(NAME TEST SCRIPT ARGS args... CHECKS checks...): a smoke test of
# the example NAME: the program runs with ARGS, then --script SCRIPT (a replay script in
# the example's folder) on the headless backend, in build/examples/NAME/TEST/, where its
# state files are then checked (CheckState.cmake) and its screenshots stay.
function(valdrune_example_test name test script)
  if(NOT VALDRUNE_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "ARGS;CHECKS")
  set(args ${arg_ARGS} --script ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  string(REPLACE ";" "$<SEMICOLON>" args "${args}")
  string(REPLACE ";" "$<SEMICOLON>" checks "${arg_CHECKS}")
  add_test(NAME example_${name}_${test}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> "-DARGS=${args}"
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${test} "-DCHECKS=${checks}"
                   -P ${PROJECT_SOURCE_DIR}/examples/CheckState.cmake)
  set_tests_properties(example_${name}_${test} PROPERTIES TIMEOUT 300)
endfunction()
