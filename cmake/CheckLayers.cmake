# The include-direction check, run by ctest: cmake -DLAYERS=<build>/layers.cmake
# -DSOURCE_DIR=<repository> -P CheckLayers.cmake. Fails when
# - a file of a library (its headers, its sources) includes "valdrune/<lib>/..." of a
#   library that is neither itself nor among its link dependencies, direct or indirect
#   (layers.cmake, written by CMake from the libraries' target_link_libraries);
# - any file includes a library's file by its folder path ("sprite/Wrap.h",
#   "platform/..."): public headers are reached as "valdrune/<lib>/...", private ones only
#   from their own folder.
cmake_minimum_required(VERSION 3.25)

include(${LAYERS})
set(folders "")
foreach(lib ${libraries})
  list(APPEND folders ${folder_${lib}})
endforeach()

set(errors 0)
macro(report text)
  message(SEND_ERROR "${text}")
  math(EXPR errors "${errors} + 1")
endmacro()

# The folder-path prefixes a file may not include by: every library's folder and, for the
# platform's layers, their common parent.
set(prefixes platform)
foreach(folder ${folders})
  string(REGEX REPLACE "/.*" "" top "${folder}")
  list(APPEND prefixes ${top})
endforeach()
list(REMOVE_DUPLICATES prefixes)

function(scan_file file lib)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "include[ \t]*[<\"]valdrune/([A-Za-z0-9_]+)/")
      set(used ${CMAKE_MATCH_1})
      if(lib AND NOT used STREQUAL lib AND NOT used IN_LIST reach_${lib})
        report("${rel}: includes valdrune/${used}/, but ${lib} does not link ${used}")
      endif()
    elseif(line MATCHES "include[ \t]*\"(([A-Za-z0-9_]+)/[^\"]*)\"")
      if(CMAKE_MATCH_2 IN_LIST prefixes)
        report("${rel}: includes \"${CMAKE_MATCH_1}\" by its folder path")
      endif()
    endif()
  endforeach()
  set(errors ${errors} PARENT_SCOPE)
endfunction()

set(scanned "")
foreach(lib ${libraries})
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder_${lib}}/*.h)
  foreach(src ${sources_${lib}})
    list(APPEND files ${SOURCE_DIR}/${src})
  endforeach()
  foreach(file ${files})
    scan_file(${file} ${lib})
  endforeach()
  list(APPEND scanned ${files})
endforeach()
# Programs and the files of no library: only the folder-path rule.
file(GLOB_RECURSE others ${SOURCE_DIR}/game/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/*.cpp
     ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/bench/*.h
     ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/*.cpp)
foreach(file ${others})
  if(NOT file IN_LIST scanned)
    scan_file(${file} "")
  endif()
endforeach()

list(LENGTH libraries count)
if(errors GREATER 0)
  message(FATAL_ERROR "layers: ${errors} include(s) against the layering")
endif()
message(STATUS "layers: the includes of ${count} libraries follow their link dependencies")
