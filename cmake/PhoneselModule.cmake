# One static library per folder of the program. A folder's library links only the folders named in its
# DEPENDS, which must already exist, so the libraries form a graph that points downward; and before a
# library is archived, its sources are checked to include headers only of the folder itself and of the
# folders below it, so an upward include fails the build.
#
#   phonesel_module(<folder> SOURCES <files...> [DEPENDS <folders...>] [LIBRARIES <targets...>])
function(phonesel_module folder)
  cmake_parse_arguments(MODULE "" "" "SOURCES;DEPENDS;LIBRARIES" ${ARGN})
  set(target phonesel_${folder})
  add_library(${target} STATIC ${MODULE_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  set(allowed ${folder})
  foreach(dependency IN LISTS MODULE_DEPENDS)
    if(NOT TARGET phonesel_${dependency})
      message(FATAL_ERROR "${folder} depends on ${dependency}, which is not defined below it")
    endif()
    target_link_libraries(${target} PUBLIC phonesel_${dependency})
    get_property(below GLOBAL PROPERTY PHONESEL_REACHABLE_${dependency})
    list(APPEND allowed ${below})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY PHONESEL_REACHABLE_${folder} ${allowed})
  if(MODULE_LIBRARIES)
    target_link_libraries(${target} PUBLIC ${MODULE_LIBRARIES})
  endif()
  string(REPLACE ";" "," allowed_list "${allowed}")
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${PROJECT_SOURCE_DIR}/${folder} -DNAME=${folder}
            -DALLOWED=${allowed_list} -DFOLDERS=${PHONESEL_FOLDERS}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    VERBATIM)
endfunction()
