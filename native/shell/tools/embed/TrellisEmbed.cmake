# Build rules that run trellis-embed (the host tool defined in this folder) to turn files into
# C++ sources. Each function generates one .cpp in the calling folder's build directory and adds
# it to TARGET; nothing generated ever lands in the source tree. The rules may be called before
# the tool's own folder is processed: CMake resolves the tool target when it generates.

# The generated source for NAME in the calling folder's build directory, into `out_var`.
function(_trellis_embed_output name out_var)
  string(REPLACE "::" "_" stem "${name}")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/trellis_embed")
  file(MAKE_DIRECTORY "${dir}")
  # Each generated file defines its bytes under the same file-local name, and batching data gains
  # nothing, so these compile alone.
  set_source_files_properties("${dir}/${stem}.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${out_var} "${dir}/${stem}.cpp" PARENT_SCOPE)
endfunction()

# trellis_embed_assets(TARGET <lib> NAME <qualified function> FOLDER <dir> [CSP <policy>])
#   Defines `const trellis::AssetTable& <NAME>();` holding every regular file under FOLDER.
#   With CSP, the table carries that policy and the hashes of each page's inline scripts.
function(trellis_embed_assets)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;NAME;FOLDER;CSP" "")
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${arg_FOLDER}/*")
  _trellis_embed_output("${arg_NAME}" out)
  # A policy holds ";", which must reach the tool as part of one argument, never split as a list.
  set(command trellis-embed assets "${arg_FOLDER}" "${out}" "${arg_NAME}")
  if(DEFINED arg_CSP)
    add_custom_command(OUTPUT "${out}"
      COMMAND ${command} --csp "${arg_CSP}"
      DEPENDS trellis-embed ${inputs}
      COMMENT "Embedding ${arg_FOLDER} as ${arg_NAME}"
      VERBATIM)
  else()
    add_custom_command(OUTPUT "${out}"
      COMMAND ${command}
      DEPENDS trellis-embed ${inputs}
      COMMENT "Embedding ${arg_FOLDER} as ${arg_NAME}"
      VERBATIM)
  endif()
  target_sources(${arg_TARGET} PRIVATE "${out}")
endfunction()

# trellis_embed_icon(TARGET <lib> NAME <qualified function> ICO <file.ico>)
#   Defines `std::span<const std::uint8_t, 4096> <NAME>();`: the file's first picture (a 32x32
#   PNG) as straight RGBA, rows top-down.
function(trellis_embed_icon)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;NAME;ICO" "")
  _trellis_embed_output("${arg_NAME}" out)
  add_custom_command(OUTPUT "${out}"
    COMMAND trellis-embed icon "${arg_ICO}" "${out}" "${arg_NAME}"
    DEPENDS trellis-embed "${arg_ICO}"
    COMMENT "Embedding the icon ${arg_ICO} as ${arg_NAME}"
    VERBATIM)
  target_sources(${arg_TARGET} PRIVATE "${out}")
endfunction()

# trellis_embed_text(TARGET <lib> NAME <qualified constant> FILE <path>)
#   Defines `extern const std::string_view <NAME>;` holding the file's exact bytes (line ends and
#   encoding untouched). Declare it in a header of your own with the same line and include that
#   wherever the text is used. The view is constant-initialised, so it may be read during static
#   initialisation too.
function(trellis_embed_text)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;NAME;FILE" "")
  _trellis_embed_output("${arg_NAME}" out)
  add_custom_command(OUTPUT "${out}"
    COMMAND trellis-embed text "${arg_FILE}" "${out}" "${arg_NAME}"
    DEPENDS trellis-embed "${arg_FILE}"
    COMMENT "Embedding ${arg_FILE} as ${arg_NAME}"
    VERBATIM)
  target_sources(${arg_TARGET} PRIVATE "${out}")
endfunction()
