# A pass through muro-host starts two programs, and most of a small pass is
# their start: the dynamic loader binding the C++ runtime's symbols. Linked
# into the programs, the runtime costs nothing at load. vizuzi uses the C
# library alone (no locale, no iconv, no name service), so it is linked
# whole, as a position-independent static program; muro-host keeps the
# shared C library for iconv and the locale.
option(VIZUZI_FAST_START "Link the C++ runtime into vizuzi and muro-host (vizuzi wholly static); optimize release builds across files" ON)

include(CheckLinkerFlag)
if(VIZUZI_FAST_START AND NOT VIZUZI_SANITIZE)
  check_linker_flag(CXX -static-pie VIZUZI_HAVE_STATIC_PIE)
  check_linker_flag(CXX "-static-libstdc++;-static-libgcc" VIZUZI_HAVE_STATIC_RUNTIME)
endif()

# vizuzi_fast_start(TARGET [WHOLE]): links TARGET for a fast start; WHOLE
# links the C library in too. Sanitizer builds keep the shared runtime.
function(vizuzi_fast_start target)
  if(NOT VIZUZI_FAST_START OR VIZUZI_SANITIZE)
    return()
  endif()
  if("WHOLE" IN_LIST ARGN AND VIZUZI_HAVE_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie)
  elseif(VIZUZI_HAVE_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# A release build of vizuzi optimizes across its files too: the link's
# request functions and the number reading and printing are small and
# called once a line (the top CMakeLists.txt turns it on for src/).
set(VIZUZI_ACROSS_FILES OFF)
if(VIZUZI_FAST_START AND NOT VIZUZI_SANITIZE)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT VIZUZI_HAVE_IPO OUTPUT VIZUZI_IPO_WHY LANGUAGES CXX)
  set(VIZUZI_ACROSS_FILES ${VIZUZI_HAVE_IPO})
endif()

# vizuzi_plain_build(TARGET): a test or benchmark program, compiled file by
# file: only the code it tests is optimized across files.
function(vizuzi_plain_build target)
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF
                                             INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
endfunction()
