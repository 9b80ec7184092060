# Debian packages (cpack -G DEB in a build tree): vessom (quarn-run, the host library, the
# plug-in, the manual page, the completion), vessom-dev (headers, CMake package, pkg-config
# file for plug-in authors) and python3-quarn (the module for Debian's python3), one per
# install component, with the same version as quarn-run --version.
set(CPACK_PACKAGE_NAME vessom)
set(CPACK_PACKAGE_VENDOR "Vessom")
set(CPACK_PACKAGE_CONTACT "Vessom maintainers <maintainers@users.noreply.c-seed-8b5ba846.example>")
# Each package's description starts with its own summary line. CPackDeb puts the package
# summary before each of them unless it is CPack's default one, which it is then left at.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The install rules choose the Python package folder by the prefix: staging with DESTDIR
# keeps it /usr, as on the target system.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

set(CPACK_COMPONENTS_ALL runtime dev python)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host library has no shlibs file (its soname, libquarn-core-4.1.so, carries the
# framework release in the name, not a number after .so): the packages that link it depend
# on vessom of their own version instead, the one release of the host that their plug-ins
# and module fit. dpkg-shlibdeps finds it among the runtime package's files, in the folder
# cpack packages in (-B), which only cpack knows: set there, by the project config file.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-project.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME vessom)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION science)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${PROJECT_DESCRIPTION}
quarn-run runs a metric plug-in of the quarn framework on a graph file (GraphML,
CSV and edge lists, DOT, GML, GEXF, node-link JSON). Vessom gives every node of a
directed acyclic graph the weight of the heaviest path that starts there: the work
still ahead of a step of a build or a project plan.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME vessom-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# What the installed CMake package and quarn.pc ask for: Qt 5 Core's headers and CMake files.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "vessom (= ${PROJECT_VERSION}), qtbase5-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "quarn framework headers and CMake package, for plug-in authors
The framework headers, the CMake package quarn (with quarn_add_plugin) and the
pkg-config file quarn, to build quarn plug-ins against the host library that
the package vessom installs.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quarn)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# The module is built for one Python minor release.
set(python_release ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
math(EXPR python_next "${Python3_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "vessom (= ${PROJECT_VERSION}), \
python3 (>= ${python_release}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next})")
# Maintainer scripts named as dpkg wants them in the control archive.
foreach(script postinst prerm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/python3-quarn.${script}
                 ${PROJECT_BINARY_DIR}/packaging/debian/python/${script} COPYONLY)
  list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/debian/python/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-networkx, python3-numpy")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-igraph, python3-pandas")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python 3 module quarn: Vessom on networkx and igraph graphs
The module quarn runs quarn metric plug-ins, Vessom among them, on networkx and
igraph graphs and on graph files, and gives the values as dictionaries, NumPy
arrays or pandas frames.")

include(CPack)
