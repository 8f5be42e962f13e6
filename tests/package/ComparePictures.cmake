# The README's pictures still show what the program shows: renders them afresh with the picture tool
# and compares each with the committed one byte for byte.
# Variables: TOOL, PHONESEL, SAMPLE_LIST, COMMITTED (doc/images), FRESH (a scratch folder).
cmake_policy(VERSION 3.20)
file(REMOVE_RECURSE "${FRESH}")
execute_process(COMMAND "${TOOL}" "${PHONESEL}" "${SAMPLE_LIST}" "${FRESH}"
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The picture tool failed (${status}):\n${problem}")
endif()

set(differing "")
file(GLOB fresh_pictures RELATIVE "${FRESH}" "${FRESH}/*.svg")
file(GLOB committed_pictures RELATIVE "${COMMITTED}" "${COMMITTED}/*.svg")
set(pictures ${fresh_pictures} ${committed_pictures})
list(REMOVE_DUPLICATES pictures)
foreach(picture IN LISTS pictures)
  if(NOT EXISTS "${FRESH}/${picture}")
    string(APPEND differing "  ${picture}: committed, but the tool no longer makes it\n")
  elseif(NOT EXISTS "${COMMITTED}/${picture}")
    string(APPEND differing "  ${picture}: not committed (fresh one in ${FRESH})\n")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${FRESH}/${picture}" "${COMMITTED}/${picture}"
                    RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
      string(APPEND differing "  ${picture}: differs; compare with: diff ${COMMITTED}/${picture} ${FRESH}/${picture}\n")
    endif()
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "The README's pictures no longer match what the program shows:\n${differing}"
                      "Regenerate them with: bash tools/make-pictures.sh (or build the target `pictures`),"
                      " look at them, and commit doc/images.")
endif()
