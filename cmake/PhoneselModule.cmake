# The program's layers. Each folder is one static library that links only the folders named in its
# DEPENDS, which must already exist, so the libraries form a graph that points downward. The rule that
# keeps the includes to that graph: a target's files may include headers only of its own folder and
# of the folders it links, directly or through them. Before a target is linked, every include of its
# files that names a folder of the source tree is checked against that set, so an upward include (or
# one into the tests, the benchmark or a folder added later) fails the build.
#
#   phonesel_module(<folder> SOURCES <files...> [DEPENDS <folders...>] [LIBRARIES <targets...>]
#                   [FOR_SIZE <files...>])
#   phonesel_program(<name> SOURCES <files...> DEPENDS <folders...> [FOR_SIZE <files...>])
#
# FOR_SIZE names the sources whose code runs once or at the pace of a person typing (setup questions,
# file and process work, reports): a release build optimises them for size, not speed. A static
# program's code is resident once it runs, so every KiB they do not take is memory the program does
# not use; the key path and the painting stay optimised for speed.

# The library of one folder; its headers are checked with its sources.
function(phonesel_module folder)
  cmake_parse_arguments(MODULE "" "" "SOURCES;DEPENDS;LIBRARIES;FOR_SIZE" ${ARGN})
  set(target phonesel_${folder})
  add_library(${target} STATIC ${MODULE_SOURCES})
  phonesel_optimise_for_size(${MODULE_FOR_SIZE})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${MODULE_LIBRARIES})
  file(GLOB headers ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  phonesel_link_layers(${target} ${folder} "${MODULE_DEPENDS}" ${headers} ${MODULE_SOURCES})
  set_property(GLOBAL PROPERTY PHONESEL_REACHABLE_${folder} ${PHONESEL_REACHABLE})
endfunction()

# An executable made of the sources of the current folder over the named folders' libraries.
function(phonesel_program name)
  cmake_parse_arguments(PROGRAM "" "" "SOURCES;DEPENDS;FOR_SIZE" ${ARGN})
  add_executable(${name} ${PROGRAM_SOURCES})
  phonesel_optimise_for_size(${PROGRAM_FOR_SIZE})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  phonesel_link_layers(${name} ${folder} "${PROGRAM_DEPENDS}" ${PROGRAM_SOURCES})
endfunction()

# The named sources of the current folder (each also among its SOURCES) at -Os in a release build.
function(phonesel_optimise_for_size)
  foreach(source IN LISTS ARGN)
    if(NOT source IN_LIST MODULE_SOURCES AND NOT source IN_LIST PROGRAM_SOURCES)
      message(FATAL_ERROR "${source} is optimised for size but is not one of the sources")
    endif()
  endforeach()
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Release>:-Os>)
endfunction()

# Links the target to the folders' libraries, sets PHONESEL_REACHABLE in the caller to the folders
# its files may include, and checks them before each link.
function(phonesel_link_layers target folder depends)
  set(reachable ${folder})
  foreach(dependency IN LISTS depends)
    if(NOT TARGET phonesel_${dependency})
      message(FATAL_ERROR "${folder} depends on ${dependency}, which is not defined below it")
    endif()
    target_link_libraries(${target} PUBLIC phonesel_${dependency})
    get_property(below GLOBAL PROPERTY PHONESEL_REACHABLE_${dependency})
    list(APPEND reachable ${below})
  endforeach()
  list(REMOVE_DUPLICATES reachable)
  set(PHONESEL_REACHABLE ${reachable} PARENT_SCOPE)
  set(files ${ARGN})
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  string(REPLACE ";" "," files "${files}")
  string(REPLACE ";" "," allowed "${reachable}")
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DNAME=${target} -DALLOWED=${allowed}
            -DFILES=${files} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    VERBATIM)
endfunction()
