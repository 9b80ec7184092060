# Install rules and the exported quarn package: program, host library, plug-in, headers.
include(CMakePackageConfigHelpers)

set(QUARN_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarn)
set(QUARN_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installed, the targets keep the names they have in this tree: qrn::framework, qrn::core,
# and qrn::quarn-run for third parties that want to run their plug-ins in tests.
set_target_properties(quarn_framework PROPERTIES EXPORT_NAME framework)
set_target_properties(quarn_core PROPERTIES EXPORT_NAME core)
# DataSet.h needs std::any: a plug-in cannot include the headers below C++17.
set_property(TARGET quarn_framework APPEND PROPERTY INTERFACE_COMPILE_FEATURES cxx_std_17)

# Components: runtime (the program, the host library, the plug-in), dev (what plug-in
# authors build with), python (the module); the packages follow them.
install(TARGETS quarn_framework quarn_core quarn-run
  EXPORT quarnTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/quarn/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarn COMPONENT dev
  FILES_MATCHING PATTERN "*.h" PATTERN "*.cxx")

install(EXPORT quarnTargets
  NAMESPACE qrn::
  FILE quarnTargets.cmake
  DESTINATION ${QUARN_CMAKE_INSTALL_DIR}
  COMPONENT dev)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/quarnConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/quarnConfig.cmake
  INSTALL_DESTINATION ${QUARN_CMAKE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR QUARN_PLUGIN_SUBDIR)
# Plug-ins and host share class layouts and standard containers: only the same minor
# release is compatible.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/cmake/quarnConfigVersion.cmake
  VERSION ${QUARN_FRAMEWORK_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/cmake/quarnConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/quarnConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/quarnPlugin.cmake
  DESTINATION ${QUARN_CMAKE_INSTALL_DIR} COMPONENT dev)

# The .pc file finds its prefix from its own place, so that `cmake --install --prefix`
# (which overrides the configured prefix at install time) gets a correct one.
file(RELATIVE_PATH QUARN_PKGCONFIG_TO_PREFIX "/prefix/${QUARN_PKGCONFIG_INSTALL_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" QUARN_PKGCONFIG_TO_PREFIX "${QUARN_PKGCONFIG_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/quarn.pc.in ${PROJECT_BINARY_DIR}/cmake/quarn.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/quarn.pc DESTINATION ${QUARN_PKGCONFIG_INSTALL_DIR}
        COMPONENT dev)
