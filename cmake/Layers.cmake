# valdrune_write_layers(FILE): writes, as a CMake script that the layer checks include, the
# engine's libraries with each one's folder, direct link dependencies on engine libraries
# (deps_<lib>), all it links directly or through others (reach_<lib>), its outside
# libraries and its source files. The checks (CheckLayers.cmake, LayerDiagram.cmake) thus
# take the layering from the same target_link_libraries calls that build the libraries.
# Call it once every library exists.
function(valdrune_write_layers file)
  get_property(libraries GLOBAL PROPERTY VALDRUNE_LIBRARIES)
  foreach(lib ${libraries})
    get_target_property(links ${lib} LINK_LIBRARIES)
    set(deps_${lib} "")
    set(outside_${lib} "")
    foreach(dep ${links})
      if(dep IN_LIST libraries)
        list(APPEND deps_${lib} ${dep})
      elseif(NOT dep STREQUAL "Threads::Threads")
        string(REGEX REPLACE ".*::" "" dep "${dep}")
        list(APPEND outside_${lib} ${dep})
      endif()
    endforeach()
  endforeach()

  set(text "# Written by CMake (cmake/Layers.cmake); do not edit.\n")
  string(APPEND text "set(libraries ${libraries})\n")
  foreach(lib ${libraries})
    set(todo ${deps_${lib}})
    set(reach "")
    while(todo)
      list(POP_FRONT todo dep)
      if(NOT dep IN_LIST reach)
        list(APPEND reach ${dep})
        list(APPEND todo ${deps_${dep}})
      endif()
    endwhile()
    get_target_property(folder ${lib} VALDRUNE_FOLDER)
    get_target_property(sources ${lib} SOURCES)
    set(own "")
    foreach(src ${sources})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(NOT rel MATCHES "^\\.\\.")
        list(APPEND own ${rel})
      endif()
    endforeach()
    string(APPEND text "set(folder_${lib} ${folder})\nset(deps_${lib} ${deps_${lib}})\n"
                       "set(reach_${lib} ${reach})\nset(outside_${lib} ${outside_${lib}})\n"
                       "set(sources_${lib} ${own})\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
