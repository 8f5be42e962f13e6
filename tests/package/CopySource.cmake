# Copies the source as a user has it into COPY: every entry of SOURCE_DIR but the version control's and
# the build folders (any folder holding a CMakeCache.txt, the tests' own among them). Files already in
# COPY are replaced only when they changed, and file times are kept, so a build in the copy stays up
# to date. Tests that run the README's commands, which build in the current folder, run them there, so
# that nothing in the source folder changes and two builds never share a folder.
# Variables: SOURCE_DIR, COPY. Included, or run with cmake -P.
cmake_policy(VERSION 3.20)

file(GLOB entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
file(MAKE_DIRECTORY "${COPY}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^\\.git$" AND NOT EXISTS "${SOURCE_DIR}/${entry}/CMakeCache.txt")
    file(COPY "${SOURCE_DIR}/${entry}" DESTINATION "${COPY}")
  endif()
endforeach()
