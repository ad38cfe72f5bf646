# `find_package(qor)` support: installs the library, the public header and the
# internal headers it may reach, plus a CMake package configuration.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qor EXPORT qorTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/qor DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT qorTargets NAMESPACE qor:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qor)
configure_package_config_file(cmake/qorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qor)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qorConfig.cmake ${PROJECT_BINARY_DIR}/qorConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qor)
