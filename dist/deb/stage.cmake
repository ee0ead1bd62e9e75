# Run by cpack on the staged tree of the Debian package, before it is packed: Debian's layout.
# - /etc gets the settings, the init script and the logrotate file (conffiles);
# - manual pages and the changelog are compressed with gzip -9n;
# - binaries lose the .comment and .note sections (they are stripped already);
# - the install manifest, which serves `make uninstall`, is left out (dpkg keeps its own).
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(usr "${root}/usr")
set(doc "${usr}/share/doc/cronella")

file(COPY "${usr}/share/cronella/etc/" DESTINATION "${root}/etc")
file(REMOVE_RECURSE "${usr}/share/cronella/etc")
file(REMOVE "${usr}/share/cronella/install_manifest.txt")

file(COPY "${CPACK_CRONELLA_CHANGELOG}" DESTINATION "${doc}")
file(GLOB_RECURSE pages "${usr}/share/man/*.[1-8]")
foreach(f ${pages} "${doc}/changelog")
  execute_process(COMMAND gzip -9nf "${f}" RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "gzip ${f} failed")
  endif()
endforeach()

file(GLOB programs "${usr}/bin/*")
foreach(f ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${f}"
                  RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "strip ${f} failed")
  endif()
endforeach()

# Tags lintian reports only for information, each with its reason in the file.
file(COPY "${CPACK_CRONELLA_SOURCE}/dist/deb/lintian/cronella"
     DESTINATION "${usr}/share/lintian/overrides")
