# `cmake --install` puts the program, the manual page, the documents and the examples in place, and
# the installed program runs.
# Variables: BUILD_DIR (a configured and built tree), PREFIX (a scratch folder), SOURCE_DIR, VERSION.
cmake_policy(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${problem}")
endif()

# Installed file, and the source file it must be a copy of ("" for the program).
set(expected
  "bin/phonesel|"
  "share/man/man1/phonesel.1|doc/phonesel.1"
  "share/doc/phonesel/README.md|README.md"
  "share/doc/phonesel/LICENSE|LICENSE"
  "share/doc/phonesel/examples/prodigy|examples/prodigy"
  "share/doc/phonesel/examples/tlfdata|examples/tlfdata")
foreach(pair IN LISTS expected)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 installed)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "cmake --install did not install ${installed}")
  endif()
  list(GET pair 1 source)
  if(NOT source STREQUAL "")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PREFIX}/${installed}" "${SOURCE_DIR}/${source}"
                    RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${installed} is not a copy of ${source}")
    endif()
  endif()
endforeach()

foreach(program bin/phonesel share/doc/phonesel/examples/prodigy)
  execute_process(COMMAND test -x "${PREFIX}/${program}" RESULT_VARIABLE not_executable)
  if(not_executable)
    message(FATAL_ERROR "${program} is installed without execute permission")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/phonesel" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version STREQUAL "phonesel ${VERSION}\n")
  message(FATAL_ERROR "The installed program answers --version with status ${status} and \"${version}\"")
endif()

# man finds the installed page by its name.
execute_process(COMMAND man --warnings -M "${PREFIX}/share/man" phonesel
                RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "phonesel")
  message(FATAL_ERROR "man does not show the installed page (${status}):\n${warnings}")
endif()
