# What `cmake --install` puts under the prefix: every engine library (static, as
# lib/libvaldrune_<name>.a) with its public headers under include/valdrune/<name>/, the
# asset tool and the form converter, the CMake package (find_package(Valdrune CONFIG):
# Valdrune::Engine for everything, Valdrune::<Name> per library) and valdrune.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

get_property(valdrune_installed GLOBAL PROPERTY VALDRUNE_INSTALLED_LIBRARIES)

# Everything a game needs in one name.
add_library(engine INTERFACE)
target_link_libraries(engine INTERFACE ${valdrune_installed})
set_target_properties(engine PROPERTIES EXPORT_NAME Engine)
add_library(Valdrune::Engine ALIAS engine)

install(TARGETS ${valdrune_installed} engine EXPORT ValdruneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(lib ${valdrune_installed})
  get_target_property(folder ${lib} VALDRUNE_FOLDER)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endforeach()
install(TARGETS assettool formconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(valdrune_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Valdrune)
install(EXPORT ValdruneTargets NAMESPACE Valdrune:: DESTINATION ${valdrune_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ValdruneConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/ValdruneConfig.cmake
                              INSTALL_DESTINATION ${valdrune_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ValdruneConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ValdruneConfig.cmake
              ${CMAKE_BINARY_DIR}/ValdruneConfigVersion.cmake
        DESTINATION ${valdrune_cmake_dir})

# pkg-config: the libraries highest layer first, so that a single-pass linker resolves them.
set(valdrune_pc_libs "")
foreach(lib ${valdrune_installed})
  string(PREPEND valdrune_pc_libs "-lvaldrune_${lib} ")
endforeach()
string(STRIP "${valdrune_pc_libs}" valdrune_pc_libs)
# The prefix is found from the file's own place, so the package can be moved.
file(RELATIVE_PATH valdrune_pc_up /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
configure_file(${PROJECT_SOURCE_DIR}/cmake/valdrune.pc.in ${CMAKE_BINARY_DIR}/valdrune.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/valdrune.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
