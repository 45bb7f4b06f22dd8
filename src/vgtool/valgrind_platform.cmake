# Where Valgrind's development files and tool folder are, for the tool and
# the engine that runs it.  Sets VALGRIND_FOUND and, when found:
#   VALGRIND_INCLUDE_DIRS, VALGRIND_STATIC_DIR (libcoregrind-*.a, libvex-*.a),
#   VALGRIND_LOAD_ADDRESS, VALGRIND_TOOL_LIBDIR (the installed tool folder),
#   OPCENSUS_VGTOOL_NAME, OPCENSUS_VGTOOL_BUILD_DIR, OPCENSUS_VGTOOL_INSTALL_DIR.

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VALGRIND QUIET valgrind)
endif()
if(VALGRIND_FOUND)
  pkg_get_variable(valgrind_prefix valgrind prefix)
  pkg_get_variable(valgrind_libdir valgrind libdir)
  pkg_get_variable(VALGRIND_LOAD_ADDRESS valgrind valt_load_address)
  set(VALGRIND_STATIC_DIR ${valgrind_libdir}/valgrind)
  find_path(VALGRIND_TOOL_LIBDIR NAMES vgpreload_core-amd64-linux.so vgpreload_core-x86-linux.so
            PATHS ${valgrind_prefix}/libexec/valgrind ${valgrind_prefix}/lib/valgrind ${VALGRIND_STATIC_DIR}
            NO_DEFAULT_PATH)
  if(NOT VALGRIND_TOOL_LIBDIR)
    set(VALGRIND_TOOL_LIBDIR "")
  endif()
endif()

set(OPCENSUS_VGTOOL_NAME opcensus)
set(OPCENSUS_VGTOOL_BUILD_DIR ${PROJECT_BINARY_DIR}/src/vgtool)
set(OPCENSUS_VGTOOL_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/opcensus)
