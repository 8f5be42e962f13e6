# Set-up of the package tests: builds the Debian package with the README's own commands (readme-commands.sh
# runs the second block under "## Install", which builds in build-deb of the current folder) in a copy
# of the source made in WORK_DIR/source, so that nothing in the source folder changes; checks that the
# build compiled the program alone, copies the package to WORK_DIR/phonesel.deb, unpacks it into
# WORK_DIR/root with dpkg -x and removes the copy with its build.
# Variables: SOURCE_DIR, WORK_DIR.
cmake_policy(VERSION 3.20)
cmake_policy(SET CMP0057 NEW)

# Runs one step; a failing step ends the set-up with its output.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

set(copy "${WORK_DIR}/source")
set(build "${copy}/build-deb")
file(REMOVE_RECURSE "${WORK_DIR}/root" "${WORK_DIR}/phonesel.deb" "${copy}")

set(COPY "${copy}")
include("${CMAKE_CURRENT_LIST_DIR}/CopySource.cmake")

step("The README's commands that build the package"
     ${CMAKE_COMMAND} -E chdir "${copy}" bash "${copy}/tests/package/readme-commands.sh" --run "As a Debian package" 1)

# The package build compiles the program and nothing else: every object file the build tool makes lies
# in one of the program's folders: those whose CMakeLists.txt makes a library or the program.
file(GLOB lists RELATIVE "${copy}" "${copy}/*/CMakeLists.txt")
set(folders "")
foreach(list IN LISTS lists)
  file(STRINGS "${copy}/${list}" makes REGEX "^phonesel_(module|program)\\(")
  if(makes)
    get_filename_component(folder "${list}" DIRECTORY)
    list(APPEND folders "${folder}")
  endif()
endforeach()
execute_process(COMMAND ninja -C "${build}" -t targets all OUTPUT_VARIABLE targets RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja cannot list what the package build makes (${status})")
endif()
string(REGEX MATCHALL "[^\n:]+\\.o:" objects "${targets}")
list(TRANSFORM objects REPLACE ":$" "")
foreach(object IN LISTS objects)
  string(REGEX REPLACE "/.*" "" folder "${object}")
  if(NOT folder IN_LIST folders)
    message(FATAL_ERROR "The package build compiled ${object}, which is not part of the program")
  endif()
endforeach()
if(NOT objects)
  message(FATAL_ERROR "The package build compiled nothing")
endif()

file(GLOB packages "${build}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "The README's commands made ${count} packages: ${packages}")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${packages}" "${WORK_DIR}/phonesel.deb")
step("Unpacking the package" dpkg -x "${WORK_DIR}/phonesel.deb" "${WORK_DIR}/root")
file(REMOVE_RECURSE "${copy}")
