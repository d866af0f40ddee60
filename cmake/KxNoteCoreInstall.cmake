# Install rules and a package config so a host can find_package(kxNoteCore).
include(CMakePackageConfigHelpers)
install(TARGETS kxNoteCore kxNoteHost EXPORT kxNoteCoreTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore)
get_target_property(_kx_public_headers kxNoteCore KX_PUBLIC_HEADERS)
get_target_property(_kx_host_headers kxNoteHost KX_PUBLIC_HEADERS)
foreach(_h IN LISTS _kx_public_headers _kx_host_headers)
  if(_h)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_h})
    get_filename_component(_dir ${_rel} DIRECTORY)
    install(FILES ${_h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/${_dir})
  endif()
endforeach()
install(EXPORT kxNoteCoreTargets NAMESPACE kxNoteCore::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxNoteCore)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kxNoteCoreConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/kxNoteCoreConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxNoteCore)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kxNoteCoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kxNoteCoreConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kxNoteCoreConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kxNoteCore)
