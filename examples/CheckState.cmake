cmake_minimum_required(VERSION 3.25)
# Runs an example under a script and checks the state files it wrote.
#
#   cmake -DPROGRAM=... -DARGS="a;b" -DWORK=DIR -DCHECKS="FILE|KEY|OP|VALUE;..." -P CheckState.cmake
#
# Each check reads KEY (a top-level member) of the JSON in WORK/FILE and compares it with
# VALUE: OP is EQUAL, GREATER, LESS or STREQUAL (numbers compared as numbers, "true" and
# "false" as text). The program's output is printed when anything fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM} ${ARGS} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 300)
set(failures "")
if(NOT status EQUAL 0)
  string(APPEND failures "exit status ${status}\n")
endif()
foreach(check ${CHECKS})
  string(REPLACE "|" ";" parts "${check}")
  list(GET parts 0 file)
  list(GET parts 1 key)
  list(GET parts 2 op)
  list(GET parts 3 want)
  if(NOT EXISTS ${WORK}/${file})
    string(APPEND failures "${file} was not written\n")
    continue()
  endif()
  file(READ ${WORK}/${file} json)
  string(JSON got ERROR_VARIABLE err GET "${json}" ${key})
  if(err)
    string(APPEND failures "${file}: no ${key} (${err})\n")
  else()
    string(JSON type TYPE "${json}" ${key})
    if(type STREQUAL "BOOLEAN")  # CMake reads JSON booleans as ON / OFF
      if(got)
        set(got true)
      else()
        set(got false)
      endif()
    endif()
  endif()
  if(NOT err AND NOT got ${op} "${want}")
    string(APPEND failures "${file}: ${key} is ${got}, expected ${op} ${want}\n")
  endif()
endforeach()
if(failures)
  message("---- program output ----\n${out}\n------------------------")
  message(FATAL_ERROR "${failures}")
endif()
