# A pass through muro-host starts two programs, and most of a small pass is
# their start: the dynamic loader binding the C++ runtime's symbols. Linked
# into the programs, the runtime costs nothing at load. vizuzi uses the C
# library alone (no locale, no iconv, no name service), so it is linked
# whole, as a position-independent static program; muro-host keeps the
# shared C library for iconv and the locale.
option(VIZUZI_FAST_START "Link the C++ runtime into vizuzi and muro-host (vizuzi wholly static); optimize release builds across files" ON)

# Every function and datum in a section of its own, and those that no code
# of a program reaches left out of its link: smaller programs, fewer pages
# touched at their start, fewer C library symbols for the loader to bind.
if(VIZUZI_FAST_START)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

# The flags a program of this tree is compiled and linked with, beyond the
# ones try_compile passes by itself (CMAKE_CXX_FLAGS, CMAKE_EXE_LINKER_FLAGS):
# the build type's, and this folder's own options (VIZUZI_SANITIZE's).
string(TOUPPER "${CMAKE_BUILD_TYPE}" _vizuzi_config)
get_directory_property(_vizuzi_compile_options COMPILE_OPTIONS)
get_directory_property(_vizuzi_link_options LINK_OPTIONS)
separate_arguments(_vizuzi_config_link_flags UNIX_COMMAND "${CMAKE_EXE_LINKER_FLAGS_${_vizuzi_config}}")
list(JOIN _vizuzi_compile_options " " _vizuzi_compile_flags)
set(_vizuzi_flags_in_force
    "${CMAKE_CXX_COMPILER};${CMAKE_CXX_FLAGS};${CMAKE_CXX_FLAGS_${_vizuzi_config}};${CMAKE_EXE_LINKER_FLAGS};${CMAKE_EXE_LINKER_FLAGS_${_vizuzi_config}};${_vizuzi_compile_options};${_vizuzi_link_options}")

# A sanitizer's runtime takes the place of the C++ runtime's allocation and
# exception entry points, which a copy of the runtime linked into the
# program would hide from it, even where a small program runs: with any
# sanitizer, whether from VIZUZI_SANITIZE or from the flags, the programs
# keep the shared runtime.
string(FIND "${_vizuzi_flags_in_force}" "-fsanitize=" _vizuzi_sanitizer_at)
if(VIZUZI_SANITIZE OR NOT _vizuzi_sanitizer_at EQUAL -1)
  set(VIZUZI_SANITIZERS_IN_FORCE ON)
else()
  set(VIZUZI_SANITIZERS_IN_FORCE OFF)
endif()

# Each static link is used only where a program so linked, with every flag
# in force, links AND runs: some runtimes and flags link statically into a
# program that crashes at its start (clang's -pg with -static-pie). The
# results are kept, and checked again when the flags change.
string(SHA1 _vizuzi_flags_key "${_vizuzi_flags_in_force}")
if(NOT _vizuzi_flags_key STREQUAL "${VIZUZI_FAST_START_CHECKED_FOR}")
  unset(VIZUZI_STATIC_PIE_RUNS CACHE)
  unset(VIZUZI_STATIC_RUNTIME_RUNS CACHE)
  set(VIZUZI_FAST_START_CHECKED_FOR "${_vizuzi_flags_key}" CACHE INTERNAL "the flags the static links were checked with")
endif()

# vizuzi_check_static_link(RESULT LINK_OPTIONS...): whether a program that
# uses the C++ runtime (a string, an exception) runs when linked so.
function(vizuzi_check_static_link result)
  include(CheckCXXSourceRuns)
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${CMAKE_BUILD_TYPE}")
  set(CMAKE_REQUIRED_FLAGS "${_vizuzi_compile_flags}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${_vizuzi_link_options} ${_vizuzi_config_link_flags} ${ARGN})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_runs([[
#include <cstdio>
#include <stdexcept>
#include <string>
int main(int argc, char**) {
  std::string text(static_cast<std::size_t>(argc) + 40, 'x');
  try {
    throw std::runtime_error(text);
  } catch (const std::exception& e) {
    return std::puts(e.what()) < 0 ? 1 : 0;
  }
}
]] ${result})
endfunction()

if(VIZUZI_FAST_START AND NOT VIZUZI_SANITIZERS_IN_FORCE)
  vizuzi_check_static_link(VIZUZI_STATIC_PIE_RUNS -static-pie)
  vizuzi_check_static_link(VIZUZI_STATIC_RUNTIME_RUNS -static-libstdc++ -static-libgcc)
  if(VIZUZI_STATIC_PIE_RUNS)
    message(STATUS "Fast start: vizuzi linked whole (-static-pie), muro-host with the C++ runtime inside")
  elseif(VIZUZI_STATIC_RUNTIME_RUNS)
    message(STATUS "Fast start: vizuzi and muro-host linked with the C++ runtime inside; "
                   "a -static-pie program does not run with these flags")
  else()
    message(STATUS "Fast start: none; no statically linked program runs with these flags")
  endif()
elseif(VIZUZI_FAST_START)
  message(STATUS "Fast start: none; with a sanitizer the programs keep the shared runtime")
endif()

# vizuzi_fast_start(TARGET [WHOLE]): links TARGET for a fast start; WHOLE
# links the C library in too. Each link only where it was seen to run.
function(vizuzi_fast_start target)
  if(NOT VIZUZI_FAST_START OR VIZUZI_SANITIZERS_IN_FORCE)
    return()
  endif()
  if("WHOLE" IN_LIST ARGN AND VIZUZI_STATIC_PIE_RUNS)
    target_link_options(${target} PRIVATE -static-pie)
  elseif(VIZUZI_STATIC_RUNTIME_RUNS)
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
# Every program of a release build links libraries of src/ whose objects
# are made for that optimization; clang's linker reads such objects only
# when the link itself is told so, whether or not the program's own files
# are optimized across (muro-host, the tests, the benchmarks are not).
if(VIZUZI_ACROSS_FILES)
  add_link_options("$<$<CONFIG:Release>:${CMAKE_CXX_COMPILE_OPTIONS_IPO}>")
endif()

# vizuzi_plain_build(TARGET): a test or benchmark program, compiled file by
# file: only the code it tests is optimized across files.
function(vizuzi_plain_build target)
  set_target_properties(${target} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF
                                             INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
endfunction()

# vizuzi_flags_build_test(NAME COMPILER CMAKE_OPTION... [-- PROGRAM...]):
# a CTest test that configures this source afresh in a folder of its own
# with COMPILER and the options, builds vizuzi (and the PROGRAMs) alone and
# runs them (cmake/flags_build_test.sh).
function(vizuzi_flags_build_test name compiler)
  add_test(NAME ${name}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/flags_build_test.sh ${CMAKE_COMMAND} ${PROJECT_SOURCE_DIR}
            -G ${CMAKE_GENERATOR} -DCMAKE_CXX_COMPILER=${compiler} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# vizuzi_fast_start_tests(): builds of vizuzi with flags that no static link
# survives, each run (with g++ and with clang++, where each is installed);
# a release build with clang++; and, in a tree built without flags of the
# user's, a test that its vizuzi is linked whole.
function(vizuzi_fast_start_tests)
  if(NOT VIZUZI_FAST_START OR VIZUZI_SANITIZERS_IN_FORCE)
    return()
  endif()
  set(sanitizers "-fsanitize=address,undefined")
  find_program(VIZUZI_GXX g++)
  find_program(VIZUZI_CLANGXX clang++)
  if(VIZUZI_GXX)
    vizuzi_flags_build_test(FlagsBuild.SanitizerFlagsGiveAVizuziThatStarts/gcc ${VIZUZI_GXX}
                            -DCMAKE_CXX_FLAGS=${sanitizers} -DCMAKE_EXE_LINKER_FLAGS=${sanitizers})
  endif()
  if(VIZUZI_CLANGXX)
    vizuzi_flags_build_test(FlagsBuild.SanitizerFlagsGiveAVizuziThatStarts/clang ${VIZUZI_CLANGXX}
                            -DCMAKE_CXX_FLAGS=${sanitizers} -DCMAKE_EXE_LINKER_FLAGS=${sanitizers})
    # Not a sanitizer: only the check that runs a program keeps it dynamic.
    vizuzi_flags_build_test(FlagsBuild.ProfilingFlagsGiveAVizuziThatStarts/clang ${VIZUZI_CLANGXX}
                            -DCMAKE_CXX_FLAGS=-pg -DCMAKE_EXE_LINKER_FLAGS=-pg)
    # A test linking the libraries made for optimizing across files.
    vizuzi_flags_build_test(FlagsBuild.ReleaseBuildLinksItsTests/clang ${VIZUZI_CLANGXX}
                            -DCMAKE_BUILD_TYPE=Release -- print_number_test)
  endif()
  # Built with no flags of the user's, vizuzi must keep its fast start.
  if("${CMAKE_CXX_FLAGS}${CMAKE_EXE_LINKER_FLAGS}" STREQUAL "")
    add_test(NAME FlagsBuild.OrdinaryBuildLinksVizuziWhole
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/linked_whole_test.sh $<TARGET_FILE:vizuzi>)
  endif()
endfunction()
