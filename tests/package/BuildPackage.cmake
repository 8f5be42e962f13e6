# Set-up of the package tests: builds the Debian package from the source tree in a scratch build folder
# (Release, the C++ runtime linked as shared libraries, as Debian prefers), copies it to
# WORK_DIR/phonesel.deb and unpacks it into WORK_DIR/root with dpkg -x.
# Variables: SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER.
cmake_policy(VERSION 3.20)

# Runs one step; a failing step ends the set-up with its output.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}/root" "${WORK_DIR}/phonesel.deb")
file(GLOB old_packages "${build}/*.deb")
if(old_packages)
  file(REMOVE ${old_packages})
endif()

step("Configuring the package build"
     "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}" -DCMAKE_BUILD_TYPE=Release
     -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DBUILD_TESTING=OFF -DPHONESEL_STATIC_RUNTIME=OFF)
step("Building the program" "${CMAKE_COMMAND}" --build "${build}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E chdir "${build}" cpack -G DEB
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${out}\n${err}")
endif()

file(GLOB packages "${build}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB made ${count} packages: ${packages}")
endif()
file(COPY_FILE "${packages}" "${WORK_DIR}/phonesel.deb")
step("Unpacking the package" dpkg -x "${WORK_DIR}/phonesel.deb" "${WORK_DIR}/root")
