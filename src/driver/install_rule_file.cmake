# Run by `cmake --install`, and by the build beside the built vizuzi: puts
# the bundled rules beside vizuzi as vizuzi.cfg only where no vizuzi.cfg is
# there yet, so a second install or a rebuild keeps the rules a user wrote
# there. Set before it runs (install(CODE), or -D with cmake -P):
# vizuzi_rules_source, the bundled file; vizuzi_rules_bindir, the folder
# of the program, relative to the prefix or absolute.
if(IS_ABSOLUTE "${vizuzi_rules_bindir}")
  set(dir "${vizuzi_rules_bindir}")
else()
  set(dir "${CMAKE_INSTALL_PREFIX}/${vizuzi_rules_bindir}")
endif()
# file(INSTALL) puts DESTDIR before an absolute destination; the check
# must look where it would write.
set(installed "$ENV{DESTDIR}${dir}/vizuzi.cfg")
# A symbolic link counts even when it names nothing yet: it is the user's.
if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
  message(STATUS "Kept: ${installed} (a rule file is there already)")
else()
  file(INSTALL DESTINATION "${dir}" TYPE FILE FILES "${vizuzi_rules_source}")
endif()
