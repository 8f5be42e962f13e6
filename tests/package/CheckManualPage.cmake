# The manual page renders without a single warning, through groff for a UTF-8 and an ASCII terminal
# and through man in a UTF-8 and in the C locale, has the sections a reader looks for, and names the
# program's version.
# Variables: PAGE, VERSION.
cmake_policy(VERSION 3.20)
foreach(renderer "groff;-ww;-man;-Tutf8;${PAGE}" "groff;-ww;-man;-Tascii;${PAGE}"
                 "env;LC_ALL=C.UTF-8;man;--warnings;-l;${PAGE}" "env;LC_ALL=C;man;--warnings;-l;${PAGE}")
  execute_process(COMMAND ${renderer} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  string(REPLACE ";" " " name "${renderer}")
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "${name} renders with status ${status} and these warnings:\n${warnings}")
  endif()
endforeach()

file(READ "${PAGE}" source)
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS" NOTES EXAMPLES)
  if(NOT source MATCHES "\n\\.SH \"?${section}\"?\n")
    message(FATAL_ERROR "The manual page has no section ${section}")
  endif()
endforeach()
if(NOT source MATCHES "^\\.TH PHONESEL 1 \"[^\"]+\" \"phonesel ${VERSION}\"")
  message(FATAL_ERROR "The manual page's title line does not name phonesel ${VERSION}")
endif()
