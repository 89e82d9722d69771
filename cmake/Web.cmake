# The browser build (emcmake cmake): the libraries that the native build finds with
# pkg-config come from the prefix that scripts/web/deps.sh fills, under the same target names,
# so that the subsystem folders link them unchanged. The host tools (the form converter) and
# the generated assets come from a native build folder, VALDRUNE_HOST_BUILD.
set(VALDRUNE_WEB_DEPS "" CACHE PATH "The web dependencies' prefix (build/web-deps/prefix)")
set(VALDRUNE_HOST_BUILD "" CACHE PATH "A native build folder: its formconv and its run/ assets")
if(NOT EXISTS "${VALDRUNE_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "VALDRUNE_WEB_DEPS must name the prefix built by scripts/web/deps.sh")
endif()
if(NOT EXISTS "${VALDRUNE_HOST_BUILD}/bin/formconv")
  message(FATAL_ERROR "VALDRUNE_HOST_BUILD must name a native build folder with bin/formconv")
endif()

# C++ exceptions carry the engine's errors: catching them must work.
add_compile_options(-fexceptions)
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/web/compat/LibraryCompat.h")
add_link_options(-fexceptions)

set(web_lib ${VALDRUNE_WEB_DEPS}/lib)
set(web_inc ${VALDRUNE_WEB_DEPS}/include)

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_inc}/SDL2"
  INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL2.a")

add_library(PkgConfig::SDL2_TTF INTERFACE IMPORTED)
set_target_properties(PkgConfig::SDL2_TTF PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_inc}/SDL2;${web_inc}/freetype2"
  INTERFACE_LINK_LIBRARIES "${web_lib}/libSDL2_ttf.a;${web_lib}/libfreetype.a;${web_lib}/libz.a")

add_library(JPEG::JPEG INTERFACE IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${web_inc}"
  INTERFACE_LINK_LIBRARIES "${web_lib}/libjpeg.a")

# The synthesizer runs in its own WebAssembly module beside the game; the game reaches it
# through a bridge with FluidSynth's interface (web/fluidsynth).
add_library(web_fluidsynth STATIC ${PROJECT_SOURCE_DIR}/web/fluidsynth/FluidBridge.cpp)
target_include_directories(web_fluidsynth PUBLIC ${PROJECT_SOURCE_DIR}/web/fluidsynth)
add_library(PkgConfig::FLUIDSYNTH INTERFACE IMPORTED)
set_target_properties(PkgConfig::FLUIDSYNTH PROPERTIES INTERFACE_LINK_LIBRARIES web_fluidsynth)

# Fonts are files of the preloaded package, found without fontconfig.
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)
# The SDL backend's X display watch does nothing in a page.
add_library(PkgConfig::X11 INTERFACE IMPORTED)
# Nor has it ALSA, whose complaints the SDL backend quiets natively.
add_library(PkgConfig::ALSA INTERFACE IMPORTED)
# Nor Ogg Vorbis: the sound list's Ogg reader says it is not built in.
add_library(PkgConfig::VORBISFILE INTERFACE IMPORTED)

add_executable(formconv IMPORTED)
set_target_properties(formconv PROPERTIES IMPORTED_LOCATION "${VALDRUNE_HOST_BUILD}/bin/formconv")

# The side panel's picture data, as the native asset generator made it.
set(web_panel_data ${CMAKE_BINARY_DIR}/gen/SidePanel.picdata)
add_custom_command(
  OUTPUT ${web_panel_data}
  COMMAND ${CMAKE_COMMAND} -E copy ${VALDRUNE_HOST_BUILD}/gen/SidePanel.picdata ${web_panel_data}
  DEPENDS ${VALDRUNE_HOST_BUILD}/gen/SidePanel.picdata
  VERBATIM)
add_custom_target(demo_assets_files DEPENDS ${web_panel_data})
set(VALDRUNE_RUN_DIR ${VALDRUNE_HOST_BUILD}/run CACHE INTERNAL "The folder the game runs from")

# JSON for the state dump: the header-only library of the native build's packages, its own
# folder alone on the include path (not the rest of the host's headers).
find_path(VALDRUNE_HOST_NLOHMANN nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT VALDRUNE_HOST_NLOHMANN)
  message(FATAL_ERROR "nlohmann/json.hpp not found: the native set-up installs it")
endif()
file(COPY ${VALDRUNE_HOST_NLOHMANN}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/host-headers)
