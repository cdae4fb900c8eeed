# In a debug build, test programs (every executable that links GoogleTest) compile their own
# sources without optimisation; the code they test keeps the build's flags. A test program is
# compiled once per change and run once: optimising it made a test batch take 1.7 times as long
# to compile and bought nothing. Other builds keep their flags: the Windows test programs,
# unoptimised, took mingw-w64's linker 195 s where they had taken 51 s.
function(trellis_unoptimised_test_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if("${libraries}" MATCHES "(^|;)GTest::")
        target_compile_options(${target} PRIVATE -O0)
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    trellis_unoptimised_test_programs(${subdirectory})
  endforeach()
endfunction()
