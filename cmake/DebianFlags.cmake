# Debian's build flags for the package build, as dpkg-buildflags gives them with every hardening
# feature on: fortified string and memory functions, a strong stack protector, format checks, and a
# read-only relocation table bound at start (relro, bindnow). Source paths are recorded relative to the
# source folder, so the build does not depend on where the checkout is.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)

# The flags of KIND from dpkg-buildflags, into VARIABLE.
function(debian_flags variable kind)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} "${flags}" PARENT_SCOPE)
endfunction()

debian_flags(preprocessor CPPFLAGS)
debian_flags(compiler CXXFLAGS)
debian_flags(linker LDFLAGS)
string(APPEND CMAKE_CXX_FLAGS " ${preprocessor} ${compiler}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${linker}")
