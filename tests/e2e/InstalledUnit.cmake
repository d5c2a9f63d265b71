# Installs the build into a new folder under PREFIX and runs the installed
# unit's command. Each run has a folder of its own, so that runs side by
# side do not install over one another.
file(MAKE_DIRECTORY ${PREFIX})
execute_process(COMMAND mktemp -d ${PREFIX}/run-XXXXXX OUTPUT_VARIABLE PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(unit ${PREFIX}/lib/systemd/system/zorvek@.service)
if(NOT EXISTS ${unit})
  message(FATAL_ERROR "the install put no unit at ${unit}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZORVEK_E2E_UNIT=${unit} ZORVEK_E2E_BINARY=${PREFIX}/${BINDIR}/zorvek
    ${E2E_TESTS} --gtest_filter=ServiceUnit.*
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${PREFIX})
