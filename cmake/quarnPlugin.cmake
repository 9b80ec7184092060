# quarn_add_plugin(): builds a quarn plug-in library and installs it where quarn-run looks.
#
#   quarn_add_plugin(<target> [OUTPUT_NAME <name>] [DESTINATION <dir>] [NO_INSTALL]
#                    <source>...)
#
# Makes a MODULE library lib<name>.so, <name> being <target>-<framework version> unless
# given (as libvessom-4.1.0.so), linked with the host library qrn::core. In the build tree
# it goes to <build>/lib/quarn/plugins, ready for `quarn-run --plugins`; installed, to
# DESTINATION, by default lib/quarn/plugins of the install prefix, which is the folder that
# the quarn-run of that prefix reads without options.

function(quarn_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_INSTALL" "OUTPUT_NAME;DESTINATION" "")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quarn_add_plugin(${target}): no source files")
  endif()
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target}-${QUARN_FRAMEWORK_VERSION})
  endif()
  if(NOT arg_DESTINATION)
    set(arg_DESTINATION ${QUARN_PLUGIN_INSTALL_DIR})
  endif()

  add_library(${target} MODULE ${arg_UNPARSED_ARGUMENTS})
  set_target_properties(${target} PROPERTIES
    PREFIX lib
    OUTPUT_NAME ${arg_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${QUARN_PLUGIN_INSTALL_DIR})
  target_link_libraries(${target} PRIVATE qrn::core)
  # g++ marks some inline statics as GNU unique symbols, which keep a library loaded after
  # dlclose; the host unloads plug-ins and expects their static objects to go.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)

  # Installed, the plug-in finds the host library by its place relative to the prefix's
  # lib/, and else in this package's lib/ (for a plug-in folder in another prefix).
  set(rpath "")
  if(NOT IS_ABSOLUTE "${arg_DESTINATION}")
    file(RELATIVE_PATH to_lib "/prefix/${arg_DESTINATION}" "/prefix/lib")
    list(APPEND rpath "$ORIGIN/${to_lib}")
  endif()
  if(QUARN_LIBRARY_DIR AND NOT QUARN_LIBRARY_DIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    list(APPEND rpath "${QUARN_LIBRARY_DIR}")
  endif()
  # The same RUNPATH in the build tree: it finds the host library there through the
  # package's lib/. Rewriting it at install would pad it with ':' in the build tree, empty
  # entries that make the loader search the current folder.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}" BUILD_WITH_INSTALL_RPATH ON)

  if(NOT arg_NO_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${arg_DESTINATION})
  endif()
endfunction()
