# valdrune_write_layers(FILE): writes, as a CMake script that the layer checks include, the
# engine's libraries with each one's folder, direct link dependencies (engine libraries
# only) and source files. The checks (CheckLayers.cmake) thus take the allowed includes
# from the same target_link_libraries calls that build the libraries. Call it once every
# library exists.
function(valdrune_write_layers file)
  get_property(libraries GLOBAL PROPERTY VALDRUNE_LIBRARIES)
  set(text "# Written by CMake (cmake/Layers.cmake); do not edit.\n")
  string(APPEND text "set(libraries ${libraries})\n")
  foreach(lib ${libraries})
    get_target_property(folder ${lib} VALDRUNE_FOLDER)
    get_target_property(links ${lib} LINK_LIBRARIES)
    get_target_property(sources ${lib} SOURCES)
    set(deps "")
    foreach(dep ${links})
      if(dep IN_LIST libraries)
        list(APPEND deps ${dep})
      endif()
    endforeach()
    set(own "")
    foreach(src ${sources})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(NOT rel MATCHES "^\\.\\.")
        list(APPEND own ${rel})
      endif()
    endforeach()
    string(APPEND text "set(folder_${lib} ${folder})\nset(deps_${lib} ${deps})\n"
                       "set(sources_${lib} ${own})\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
