# Run by CPack after it has installed into its staging folder and before it builds the package: gives
# the Debian package Debian's layout. The licence becomes /usr/share/doc/phonesel/copyright and the
# manual page is compressed, as Debian's policy asks. Other generators are left alone.
cmake_policy(VERSION 3.20)
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/phonesel")
file(RENAME "${doc}/LICENSE" "${doc}/copyright")

set(page "${root}/share/man/man1/phonesel.1")
execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot compress the manual page ${page}")
endif()
