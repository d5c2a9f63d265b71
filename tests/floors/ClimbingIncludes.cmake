# Adds one include at a time to a copy of src/ and builds the target that
# owns the file: an include that climbs fails that build and is named; one
# that goes down the floors builds.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${SOURCE}/ DESTINATION ${SCRATCH}/src)
file(WRITE ${SCRATCH}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(floors VERSION 0.1 LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
include(GNUInstallDirs)
add_subdirectory(src)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SCRATCH} -B ${SCRATCH}/build -G ${GENERATOR}
                        -DCMAKE_CXX_COMPILER=${COMPILER}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the copy of src/ does not configure:\n${output}")
endif()

set(failures)
# Builds `target` with `line` added to `file` (none: the copy as it is) and
# checks that it fails, naming the file and the line, exactly when `climbs`.
function(expect file line target climbs)
  set(path ${SCRATCH}/src/${file})
  file(READ ${path} original)
  if(line)
    file(WRITE ${path} "${line}\n${original}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/build --target ${target}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(WRITE ${path} "${original}")
  set(case "${file} with '${line}', building ${target}")
  if(climbs)
    string(FIND "${output}" "src/${file}: ${line}" named)
    if(status EQUAL 0 OR named EQUAL -1)
      set(failures "${failures}\n${case}: wanted a failure naming the include, got status ${status}:\n${output}"
          PARENT_SCOPE)
    endif()
  elseif(NOT status EQUAL 0)
    set(failures "${failures}\n${case}: wanted a build, got status ${status}:\n${output}" PARENT_SCOPE)
  endif()
endfunction()

# The library itself, so that its build is shown to run the check.
expect(base/ErrorTable.cpp "" zorvek_base FALSE)
expect(base/ErrorTable.cpp "#include \"run/RunProgress.h\"" zorvek_base TRUE)
expect(base/ErrorTable.cpp "" zorvek_base FALSE)
# Then the check alone, for each way to spell an include.
expect(base/VisibleText.h "#include <run/RunProgress.h>" zorvek_base_includes TRUE)
expect(base/ErrorTable.cpp "#include \"../run/RunProgress.h\"" zorvek_base_includes TRUE)
expect(base/ErrorTable.cpp "#include \"../../tools/vcalc/Pty.h\"" zorvek_base_includes TRUE)
expect(cmdline/Console.cpp "  #  include \"serial/SerialLink.h\"" zorvek_cmdline_includes TRUE)
expect(timeofday/TimeOfDay.cpp "#include \"platform/linux/LinuxPlatform.h\"" zorvek_timeofday_includes TRUE)
expect(platform/Platform.h "#include \"cmdline/Console.h\"" zorvek_platform_includes TRUE)
expect(platform/linux/LinuxPlatform.cpp "#include \"run/SendLoop.h\"" zorvek_platform_linux_includes TRUE)
# The platform's rooms: each uses those below it only.
expect(platform/linux/process/RunWait.cpp "#include \"platform/linux/terminal/Keyboard.h\"" zorvek_platform_process_includes TRUE)
expect(platform/linux/terminal/Keyboard.cpp "#include \"platform/linux/port/SerialPort.h\"" zorvek_platform_terminal_includes TRUE)
expect(platform/linux/port/SerialPort.cpp "#include \"platform/linux/LinuxPlatform.h\"" zorvek_platform_port_includes TRUE)
expect(platform/linux/port/SerialPort.cpp "#include \"platform/linux/terminal/TerminalSettings.h\"" zorvek_platform_port_includes FALSE)
expect(run/SendLoop.cpp "#include \"base/ErrorTable.h\"\n#include \"cmdline/Console.h\"" zorvek_run_includes FALSE)
expect(run/main.cpp "#include \"platform/linux/LinuxPlatform.h\"" zorvek_includes FALSE)
expect(run/SendLoop.cpp "#include \"platform/linux/LinuxPlatform.h\"" zorvek_run_includes TRUE)

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
