# The README's package list names every package that scripts/install-deps.sh installs, and the README
# shows only pictures that exist.
# Variables: SOURCE_DIR.
cmake_policy(VERSION 3.20)
file(READ "${SOURCE_DIR}/README.md" readme)
file(READ "${SOURCE_DIR}/scripts/install-deps.sh" script)

string(REGEX MATCHALL "[A-Za-z_]*[Pp][Aa][Cc][Kk][Aa][Gg][Ee][Ss][A-Za-z_]*=\\([^)]*\\)" lists "${script}")
if(NOT lists)
  message(FATAL_ERROR "No package list (an array named ...packages...) found in scripts/install-deps.sh")
endif()
# The package table's first cells: rows of lowercase package names.
string(REGEX MATCHALL "\n\\| [a-z0-9.+ -]+ \\|" cells "${readme}")
string(REGEX MATCHALL "[a-z0-9][a-z0-9.+-]+" listed "${cells}")
foreach(array IN LISTS lists)
  string(REGEX REPLACE "^[^(]*\\(|\\)$" "" names "${array}")
  # Comments and references to other arrays are not package names.
  string(REGEX REPLACE "#[^\n]*" "" names "${names}")
  string(REGEX REPLACE "\"\\$\\{[^}]*\\}\"" "" names "${names}")
  string(REGEX MATCHALL "[a-z0-9][a-z0-9.+-]+" names "${names}")
  foreach(name IN LISTS names)
    if(NOT name IN_LIST listed)
      message(FATAL_ERROR "scripts/install-deps.sh installs ${name}, which the README's package table lacks")
    endif()
  endforeach()
endforeach()

string(REGEX MATCHALL "\\(doc/images/[^)]+\\)" pictures "${readme}")
foreach(picture IN LISTS pictures)
  string(REGEX REPLACE "^\\(|\\)$" "" picture "${picture}")
  if(NOT EXISTS "${SOURCE_DIR}/${picture}")
    message(FATAL_ERROR "The README shows ${picture}, which does not exist")
  endif()
endforeach()
