# Fails when a file includes a header of the project that its target may not
# include (src/CMakeLists.txt says which), and touches STAMP otherwise.
#   cmake -DSOURCE_ROOT=<src> -DTARGET=<name> -DALLOWED=<header|folder/|...>
#         -DSTAMP=<file> -P IncludeFloors.cmake -- <files>...
# A quoted name is looked up beside the including file first, as the
# compiler does, so "../run/X.h" counts as run/X.h; a name that leaves src/
# is never allowed.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" allowed "${ALLOWED}")

# The project's own headers are those under a folder of src/.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/*)
set(modules)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${SOURCE_ROOT}/${entry})
    list(APPEND modules ${entry})
  endif()
endforeach()

set(files)
set(after_separator FALSE)
foreach(i RANGE 1 ${CMAKE_ARGC})
  if(after_separator AND DEFINED CMAKE_ARGV${i})
    list(APPEND files ${CMAKE_ARGV${i}})
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()

set(climbs)
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  get_filename_component(folder ${file} DIRECTORY)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(named ${CMAKE_MATCH_2})
    set(path ${named})
    if(CMAKE_MATCH_1 STREQUAL "\"" AND EXISTS ${folder}/${named})
      cmake_path(SET beside NORMALIZE ${folder}/${named})
      cmake_path(RELATIVE_PATH beside BASE_DIRECTORY ${SOURCE_ROOT} OUTPUT_VARIABLE path)
    endif()
    string(REGEX MATCH "^[^/]*" top "${path}")
    if(NOT top STREQUAL ".." AND NOT top IN_LIST modules)
      continue()
    endif()
    set(permitted FALSE)
    foreach(prefix IN LISTS allowed)
      string(FIND "${path}" "${prefix}" at)
      if(at EQUAL 0)
        set(permitted TRUE)
        break()
      endif()
    endforeach()
    if(NOT permitted)
      file(RELATIVE_PATH shown ${SOURCE_ROOT} ${file})
      list(APPEND climbs "  src/${shown}: ${line}")
    endif()
  endforeach()
endforeach()

if(climbs)
  list(JOIN climbs "\n" listed)
  list(JOIN allowed " " permitted_list)
  message(FATAL_ERROR "${TARGET} includes what it may not, above its floor:\n${listed}\n"
    "It may include only ${permitted_list} (its own headers and those of the libraries it links).")
endif()
file(TOUCH ${STAMP})
