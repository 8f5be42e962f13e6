# Run by CPack after it has installed into its staging folder and before it builds the package: gives
# the Debian package Debian's layout. The licence becomes /usr/share/doc/phonesel/copyright, the
# changelog and the manual page are compressed, the lintian overrides go where lintian looks, and the
# program is stripped as Debian's own tools strip: symbols, and the compiler's notes in .comment and
# .note. Other generators are left alone.
cmake_policy(VERSION 3.20)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# Runs one step; a failing step stops the package build.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot ${what} (${status})")
  endif()
endfunction()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/phonesel")
file(RENAME "${doc}/LICENSE" "${doc}/copyright")
file(COPY_FILE "${CPACK_PHONESEL_DEBIAN_FILES}/changelog" "${doc}/changelog.Debian")
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_PHONESEL_DEBIAN_FILES}/lintian-overrides" "${root}/share/lintian/overrides/phonesel")
step("compress the changelog" gzip -9 -n -f "${doc}/changelog.Debian")
step("compress the manual page" gzip -9 -n -f "${root}/share/man/man1/phonesel.1")
step("strip the program" "${CPACK_PHONESEL_STRIP}" --remove-section=.comment --remove-section=.note
     --strip-unneeded "${root}/bin/phonesel")
