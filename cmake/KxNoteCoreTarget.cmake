# The module library; each subsystem folder adds its own sources with target_sources().
add_library(kxNoteCore SHARED)
add_library(kxNoteCore::kxNoteCore ALIAS kxNoteCore)
target_compile_definitions(kxNoteCore PRIVATE KXNOTECORE_LIBRARY)
target_include_directories(kxNoteCore PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  # The generated form header (the frame's private object is built on it), in the build
  # tree only: code built against the library here may look at the private object.
  $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/kxNoteCore_autogen/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/frame>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kxNoteCore/common>)
target_link_libraries(kxNoteCore PUBLIC kxNoteHost Qt5::Widgets Qt5::Sql Qt5::Network
                                 PRIVATE Qt5::Svg)
set_target_properties(kxNoteCore PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
