# libFuzzer targets (TRELLIS_FUZZ, clang). Each target lives in a fuzz/ folder beside the code it
# feeds, with its seed inputs in corpus/ there. scripts/fuzz reads the list this file writes into
# the build folder and runs every target for its time; the preset `fuzz` builds them all through
# the target of the same name.
add_custom_target(fuzz)

# trellis_fuzz_target(<name> SECONDS <run time> SOURCES <file>... [LIBRARIES <lib>...]
#                     [DICT <dictionary>])
# The seeds are read from ${CMAKE_CURRENT_SOURCE_DIR}/corpus/<name>.
function(trellis_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "SECONDS;DICT" "SOURCES;LIBRARIES")
  if(NOT FUZZ_SECONDS OR NOT FUZZ_SOURCES)
    message(FATAL_ERROR "trellis_fuzz_target(${name}) needs SECONDS and SOURCES")
  endif()
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "trellis_fuzz_target(${name}): no seed folder ${corpus}")
  endif()
  set(dict "")
  if(FUZZ_DICT)
    set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_DICT})
  endif()
  add_executable(${name} ${FUZZ_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES} trellis_warnings)
  add_dependencies(fuzz ${name})
  set_property(GLOBAL APPEND PROPERTY TRELLIS_FUZZ_TARGETS
    "${name}\t$<TARGET_FILE:${name}>\t${corpus}\t${FUZZ_SECONDS}\t${dict}")
endfunction()

# One line per target: name, executable, seed folder, seconds, dictionary (may be empty).
function(trellis_write_fuzz_list)
  get_property(lines GLOBAL PROPERTY TRELLIS_FUZZ_TARGETS)
  list(JOIN lines "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.tsv CONTENT "${content}\n")
endfunction()
