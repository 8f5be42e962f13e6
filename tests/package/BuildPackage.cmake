# Set-up of the package tests: builds the Debian package with the README's own commands (readme-commands.sh
# runs the second block under "## Install" in the source folder, which builds in build-deb), copies the
# package to WORK_DIR/phonesel.deb and unpacks it into WORK_DIR/root with dpkg -x.
# Variables: SOURCE_DIR, WORK_DIR.
cmake_policy(VERSION 3.20)

# Runs one step; a failing step ends the set-up with its output.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

set(build "${SOURCE_DIR}/build-deb")
file(REMOVE_RECURSE "${WORK_DIR}/root" "${WORK_DIR}/phonesel.deb")
file(GLOB old_packages "${build}/*.deb")
if(old_packages)
  file(REMOVE ${old_packages})
endif()

step("The README's commands that build the package"
     ${CMAKE_COMMAND} -E chdir "${SOURCE_DIR}" bash "${SOURCE_DIR}/tests/package/readme-commands.sh" --run Install 2)

file(GLOB packages "${build}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "The README's commands made ${count} packages: ${packages}")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${packages}" "${WORK_DIR}/phonesel.deb")
step("Unpacking the package" dpkg -x "${WORK_DIR}/phonesel.deb" "${WORK_DIR}/root")
