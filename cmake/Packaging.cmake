# The release: the version the program reports, what `cmake --install` puts where, and the Debian
# package that CPack builds from the same install rules (`cpack -G DEB` in a build folder).

# The program answers --version with the project's own version.
target_compile_definitions(phonesel PRIVATE PHONESEL_VERSION="${PROJECT_VERSION}")

install(TARGETS phonesel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/phonesel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The stand-in service program and a sample list, to try a whole round without the real service.
install(PROGRAMS examples/prodigy DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES examples/tlfdata DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(PHONESEL_PACKAGE_CONTACT "The phonesel developers <phonesel@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME phonesel)
set(CPACK_PACKAGE_VENDOR "The phonesel developers")
set(CPACK_PACKAGE_CONTACT "${PHONESEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "phonesel keeps up to eight dial-up access numbers in the file tlfdata in
the current folder and shows them in a boxed 80x25 colour menu on the
terminal. F1 edits the highlighted entry through four questions; Enter
writes the launch record tlfd0000 and starts the service program prodigy.
A stand-in for prodigy and a sample list are in
/usr/share/doc/phonesel/examples.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The first Debian revision of this release: the package's version is 1.0-1.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime dependencies come from the binary itself (dpkg-shlibdeps, from dpkg-dev, needs `file`).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian's layout inside the package: the licence as the copyright file, the changelog and the manual
# page compressed, the program stripped of its symbols and of the sections nothing reads, and the
# lintian override of the one tag that does not apply (cmake/debian/ holds both files).
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/DebianLayout.cmake")
set(CPACK_PHONESEL_DEBIAN_FILES "${PROJECT_SOURCE_DIR}/cmake/debian")
set(CPACK_PHONESEL_STRIP "${CMAKE_STRIP}")

include(CPack)
