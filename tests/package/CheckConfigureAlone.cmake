# A plain configure on a machine without the tests' packages: pkg-config sees only terminfo and CMake
# finds no GoogleTest, as on a machine with the build packages alone. The configure succeeds, says
# which packages the tests need and how to install them, and sets up the program without the tests.
# Variables: SOURCE_DIR, SCRATCH, GENERATOR.
cmake_policy(VERSION 3.20)

file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND pkg-config --variable=pcfiledir tinfo OUTPUT_VARIABLE pcdir OUTPUT_STRIP_TRAILING_WHITESPACE)
file(COPY "${pcdir}/tinfo.pc" DESTINATION "${SCRATCH}/pkgconfig")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PKG_CONFIG_LIBDIR=${SCRATCH}/pkgconfig" --unset=PKG_CONFIG_PATH
          ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH}/build" -G "${GENERATOR}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(problems "")
if(NOT status EQUAL 0)
  string(APPEND problems "the configure failed (${status}).\n")
endif()
set(expected "Building the program alone, without its tests: GoogleTest (libgtest-dev), libvterm (libvterm-dev), libpng (libpng-dev) not found. `bash scripts/install-deps.sh tests` installs what the tests need")
string(FIND "${out}" "${expected}" at)
if(at EQUAL -1)
  string(APPEND problems "the configure does not say: ${expected}\n")
endif()
if(NOT EXISTS "${SCRATCH}/build/control" OR EXISTS "${SCRATCH}/build/harness" OR EXISTS "${SCRATCH}/build/tests")
  string(APPEND problems "the build is not the program's alone.\n")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
if(problems)
  message(FATAL_ERROR "${problems}Output:\n${out}\n${err}")
endif()
