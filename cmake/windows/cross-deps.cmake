# Included right after project(vireon) in the Windows cross build (CMAKE_PROJECT_vireon_INCLUDE
# in the `windows` preset). Debian packages its libraries for the build machine only, so this
# provides their Windows builds under the names the rest of the tree already asks for:
#   find_package(GTest)                -> GoogleTest built from /usr/src/googletest
#   find_package(nlohmann_json)        -> Debian's header-only package
#   pkg_check_modules(... libbrotlidec) -> the decoder built from the npm package's sources
#                                          (Debian has no mingw-w64 libbrotli; brotli-decoder.cmake)
# Nothing here changes what the build machine's own builds use.

# The program's resources (native/resources) are compiled with windres.
enable_language(RC)

set(_redirects ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR})

# GoogleTest is compiled from Debian's source copy for the target, like any of our libraries.
if(TRELLIS_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  file(WRITE ${_redirects}/gtest-config.cmake
    "# GoogleTest targets come from the cross build itself (cmake/windows/cross-deps.cmake).\n"
    "set(GTest_FOUND TRUE)\n")
  # Listing a test program's cases runs it through Wine; doing that when the tests run, rather
  # than after every link, keeps the build itself free of Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Header-only packages: only their own folder is put on the include path. /usr/include itself
# must never be, or the build machine's C library headers would shadow the Windows ones.
set(_host_headers ${CMAKE_BINARY_DIR}/_deps/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
file(CREATE_LINK /usr/include/nlohmann ${_host_headers}/nlohmann SYMBOLIC)
file(WRITE ${_redirects}/nlohmann_json-config.cmake
  "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
  "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
  "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES ${_host_headers})\n"
  "endif()\n"
  "set(nlohmann_json_FOUND TRUE)\n")

include(${CMAKE_CURRENT_LIST_DIR}/brotli-decoder.cmake)
# pkg-config sees only the Windows libraries described above, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${_brotli_pc_dir})
set(ENV{PKG_CONFIG_PATH} "")
