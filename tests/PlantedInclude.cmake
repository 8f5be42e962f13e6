cmake_policy(VERSION 3.20)
# The layer check refuses an include of a terminal back-end header planted in a source of FOLDER, and
# passes the folder's own sources as they are.
# Variables: ROOT (the source tree), FOLDER, ALLOWED (the folders FOLDER may include), SCRATCH.
file(GLOB sources "${ROOT}/${FOLDER}/*.cpp" "${ROOT}/${FOLDER}/*.h")
string(REPLACE ";" "," files "${sources}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${ROOT} -DNAME=${FOLDER} -DALLOWED=${ALLOWED}
                        -DFILES=${files} -P "${ROOT}/cmake/CheckIncludes.cmake"
                RESULT_VARIABLE status ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FOLDER}/ as it is fails the layer check:\n${problem}")
endif()
list(GET sources 0 first)
file(READ "${first}" text)
file(MAKE_DIRECTORY "${SCRATCH}")
set(planted "${SCRATCH}/planted.cpp")
file(WRITE "${planted}" "#include \"terminal/TerminalBackend.h\"\n${text}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${ROOT} -DNAME=${FOLDER} -DALLOWED=${ALLOWED}
                        -DFILES=${planted} -P "${ROOT}/cmake/CheckIncludes.cmake"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE problem)
if(status EQUAL 0 OR NOT problem MATCHES "terminal/TerminalBackend.h")
  message(FATAL_ERROR "A terminal header included from ${FOLDER}/ passed the layer check")
endif()
