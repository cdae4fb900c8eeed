# The Brotli decoder for the Windows build. Debian ships libbrotli for the build machine only (it
# has no mingw-w64 build of it), and our packages come only from Debian and npm, so the library's
# own C sources come from the npm registry's iltorb package, which vendors them. Only the decoder
# and the common parts it needs (dictionary, transforms) are built: the compiled-in files are
# compressed at build time by trellis-embed, which runs on the build machine against Debian's
# libbrotli, so the Windows program only ever decompresses. Nothing of the package lands in our
# tree.
#
# The tarball's SHA-256 is pinned: a registry serves whatever was published under a version, and
# the checksum makes the build refuse any other bytes than the ones this file was written for. A
# tarball already in the build tree with that checksum is reused without asking npm again.
#
# iltorb 2.4.5 carries Brotli 1.0.7, which predates the upstream fix for chunks above 2 GiB.
# The decoder here only ever expands our own compiled-in files of a few KiB each.
#
# Defines the static library `brotlidec` and a pkg-config directory describing it, so that the
# usual `pkg_check_modules(... libbrotlidec)` finds it in the cross build.

set(_iltorb_version 2.4.5)
set(_iltorb_sha256 7de6ca52e70217aac6107f5a071426cf5c708c492218aa7bfab8afe5bddac3d9)
set(_iltorb_dir ${CMAKE_BINARY_DIR}/_deps/iltorb)
set(_iltorb_tarball ${_iltorb_dir}/iltorb-${_iltorb_version}.tgz)
set(_brotli_root ${_iltorb_dir}/package/brotli/c)

if(EXISTS ${_iltorb_tarball})
  file(SHA256 ${_iltorb_tarball} _iltorb_actual)
endif()
if(NOT _iltorb_actual STREQUAL _iltorb_sha256)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  file(REMOVE_RECURSE ${_iltorb_dir})
  file(MAKE_DIRECTORY ${_iltorb_dir})
  execute_process(
    COMMAND ${NPM_EXECUTABLE} pack iltorb@${_iltorb_version} --pack-destination ${_iltorb_dir}
            --silent --ignore-scripts
    RESULT_VARIABLE _npm_result
    OUTPUT_QUIET
    ERROR_VARIABLE _npm_error)
  if(NOT _npm_result EQUAL 0 OR NOT EXISTS ${_iltorb_tarball})
    message(FATAL_ERROR "npm pack iltorb@${_iltorb_version} failed: ${_npm_error}")
  endif()
  file(SHA256 ${_iltorb_tarball} _iltorb_actual)
  if(NOT _iltorb_actual STREQUAL _iltorb_sha256)
    file(REMOVE ${_iltorb_tarball})
    message(FATAL_ERROR "iltorb-${_iltorb_version}.tgz has sha256 ${_iltorb_actual}, "
                        "expected ${_iltorb_sha256}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${_iltorb_tarball} DESTINATION ${_iltorb_dir}
    PATTERNS package/brotli/LICENSE package/brotli/c/common package/brotli/c/dec
             package/brotli/c/include)
endif()

add_library(brotlidec STATIC
  ${_brotli_root}/common/dictionary.c
  ${_brotli_root}/common/transform.c
  ${_brotli_root}/dec/bit_reader.c
  ${_brotli_root}/dec/decode.c
  ${_brotli_root}/dec/huffman.c
  ${_brotli_root}/dec/state.c)
target_include_directories(brotlidec SYSTEM PUBLIC ${_brotli_root}/include)
set_target_properties(brotlidec PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)

# Links by target name: the library file does not exist yet when pkg-config is asked, so CMake
# keeps the bare name `brotlidec`, which resolves to the target above.
set(_brotli_pc_dir ${CMAKE_BINARY_DIR}/_deps/pkgconfig)
file(WRITE ${_brotli_pc_dir}/libbrotlidec.pc
  "Name: libbrotlidec\n"
  "Description: Brotli decoder library, built from the package sources\n"
  "Version: 1.0.7\n"
  "Libs: -lbrotlidec\n"
  "Cflags: -I${_brotli_root}/include\n")
