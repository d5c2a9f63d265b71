# Installs the build into PREFIX and runs the installed unit's command.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
set(unit ${PREFIX}/lib/systemd/system/zorvek@.service)
if(NOT EXISTS ${unit})
  message(FATAL_ERROR "the install put no unit at ${unit}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZORVEK_E2E_UNIT=${unit} ZORVEK_E2E_BINARY=${PREFIX}/${BINDIR}/zorvek
    ${E2E_TESTS} --gtest_filter=ServiceUnit.*
  COMMAND_ERROR_IS_FATAL ANY)
