cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix, then builds two programs outside the tree
# against it, once with find_package(Valdrune) and once with pkg-config, and runs them; then
# builds the guide's first game (which uses the SDL backend) with the guide's pkg-config
# line and plays it under its script from the demo's assets.
#
#   cmake -DBUILD=DIR -DCONSUMER=DIR -DWORK=DIR -DCXX=COMPILER -DGUIDE=DIR -DASSETS=DIR
#         [-DSANITIZE=ON] -P InstallTest.cmake
#
# It also checks that pkg-config's flags name every outside library the engine's libraries
# link (BUILD/layers.cmake), since a program links only what it uses and would not show a
# missing one until it used that library.
#
# Libraries built with the sanitizers need their runtime in the programs that link them.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect what text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: expected output matching '${pattern}', got:\n${text}")
  endif()
endfunction()

set(sanitize "")
if(SANITIZE)
  set(sanitize -fsanitize=address,undefined)
endif()

file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
foreach(f include/valdrune/sprite/DXSprite.h include/valdrune/core/SysUtils.h
          include/valdrune/runner/Runner.h lib/libvaldrune_sprite.a lib/libvaldrune_backend_sdl.a
          bin/assettool bin/formconv lib/cmake/Valdrune/ValdruneConfig.cmake
          lib/cmake/Valdrune/ValdruneTargets.cmake lib/pkgconfig/valdrune.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS ${prefix}/include/valdrune/game OR EXISTS ${prefix}/lib/libvaldrune_game.a)
  message(FATAL_ERROR "the demo game's library was installed")
endif()

# With find_package.
run("configure the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=${sanitize}" "-DCMAKE_EXE_LINKER_FLAGS=${sanitize}")
run("build the consumer" ${CMAKE_COMMAND} --build ${WORK}/consumer)
run("run the consumer" ${WORK}/consumer/consumer)
expect("consumer" "${output}" "frames 5, surface 64x48, sprites 1, window open")
run("run consumer_sprite" ${WORK}/consumer/consumer_sprite)
expect("consumer_sprite" "${output}" "sprite-only: count 1, hit yes")

# With pkg-config.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run("pkg-config" pkg-config --cflags --libs valdrune)
string(STRIP "${output}" flags)
set(pc_flags " ${flags} ")
separate_arguments(flags UNIX_COMMAND "${flags}")
# The linker flag of each outside library the build knows (cmake/Layers.cmake's names).
set(flag_SDL2 -lSDL2)
set(flag_X11 -lX11)
set(flag_ALSA -lasound)
set(flag_SDL2_TTF -lSDL2_ttf)
set(flag_FONTCONFIG -lfontconfig)
set(flag_FLUIDSYNTH -lfluidsynth)
set(flag_JPEG -ljpeg)
set(flag_PUGIXML -lpugixml)
set(flag_ZLIB -lz)
set(flag_VORBISFILE -lvorbisfile)
set(flag_SPNG -lspng)
include(${BUILD}/layers.cmake)
foreach(lib ${libraries})
  foreach(outside ${outside_${lib}})
    if(outside MATCHES "NOTFOUND")
      continue()
    endif()
    if(NOT DEFINED flag_${outside})
      message(FATAL_ERROR "${lib} links ${outside}: give its flag here and its module to valdrune.pc")
    endif()
    string(FIND "${pc_flags}" " ${flag_${outside}} " found)
    if(found EQUAL -1)
      message(FATAL_ERROR "valdrune.pc lacks ${outside} (${flag_${outside}}), which ${lib} links")
    endif()
  endforeach()
endforeach()
run("build with pkg-config" ${CXX} ${sanitize} ${CONSUMER}/main.cpp -o ${WORK}/consumer_pc ${flags})
run("run the pkg-config build" ${WORK}/consumer_pc)
expect("pkg-config build" "${output}" "frames 5, surface 64x48, sprites 1, window open")
# The guide's line: c++ main.cpp $(pkg-config --cflags --libs valdrune), on its first game.
run("build the guide's game with pkg-config"
    ${CXX} ${sanitize} ${GUIDE}/first_game.cpp -o ${WORK}/first_game ${flags})
file(MAKE_DIRECTORY ${WORK}/play)
execute_process(COMMAND ${WORK}/first_game ${ASSETS} --script ${GUIDE}/smoke.txt
                WORKING_DIRECTORY ${WORK}/play RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/play/wall.json)
  message(FATAL_ERROR "the guide's game built with pkg-config did not play (${status}):\n${out}")
endif()
file(READ ${WORK}/play/wall.json wall)
expect("the guide's game" "${wall}" "\"blocked\": *true")
message(STATUS "installed package builds and runs")
