# Installs the build into new folders under PREFIX and runs the installed
# unit's command: once with an absolute prefix, once with a relative one
# (cmake --install build --prefix inst), whose unit must still name the
# binary by its absolute path. Each run has folders of its own, so that
# runs side by side do not install over one another.
file(MAKE_DIRECTORY ${PREFIX})
execute_process(COMMAND mktemp -d ${PREFIX}/run-XXXXXX OUTPUT_VARIABLE PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
foreach(given absolute relative)
  set(installed ${PREFIX}/${given})
  if(given STREQUAL "absolute")
    set(prefix_argument ${installed})
  else()
    set(prefix_argument ${given})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix_argument}
    WORKING_DIRECTORY ${PREFIX} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(unit ${installed}/lib/systemd/system/zorvek@.service)
  if(NOT EXISTS ${unit})
    message(FATAL_ERROR "the install with the ${given} prefix put no unit at ${unit}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ZORVEK_E2E_UNIT=${unit} ZORVEK_E2E_BINARY=${installed}/${BINDIR}/zorvek
      ${E2E_TESTS} --gtest_filter=ServiceUnit.*
    WORKING_DIRECTORY / COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE ${PREFIX})
