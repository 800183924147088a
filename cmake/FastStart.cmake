# A pass through muro-host starts two programs, and most of a small pass is
# their start: the dynamic loader binding the C++ runtime's symbols. Linked
# into the programs, the runtime costs nothing at load. vizuzi uses the C
# library alone (no locale, no iconv, no name service), so it is linked
# whole, as a position-independent static program; muro-host keeps the
# shared C library for iconv and the locale.
option(VIZUZI_FAST_START "Link the C++ runtime into vizuzi and muro-host (vizuzi wholly static)" ON)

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
