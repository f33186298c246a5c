# SPDX-License-Identifier: MIT
# The import library of linkwire.dll for C and C++ callers. A caller's
# stdcall reference to EX_Exchange is "_EX_Exchange@12"; the DLL exports
# "EX_Exchange". dlltool --kill-at makes an import library from a .def of
# the decorated names whose entries import the undecorated ones.
#
# Variables: NM, DLLTOOL, OBJECTS (the exports' object), DEF (linkwire.def),
# DLL (the DLL's file name), DECORATED_DEF and IMPORT_LIBRARY (the outputs).
execute_process(COMMAND ${NM} -g --defined-only ${OBJECTS}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${OBJECTS}")
endif()

file(STRINGS ${DEF} lines)
set(out "LIBRARY ${DLL}\nEXPORTS\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(EX_[A-Za-z]+)[ \t]+@([0-9]+)[ \t]*$")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    if(NOT symbols MATCHES " T _${name}@([0-9]+)\n")
      message(FATAL_ERROR "${name} of ${DEF} is no stdcall function of ${OBJECTS}")
    endif()
    string(APPEND out "  ${name}@${CMAKE_MATCH_1} @${ordinal}\n")
  endif()
endforeach()
file(WRITE ${DECORATED_DEF} "${out}")

execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${DECORATED_DEF} --dllname ${DLL}
  --output-lib ${IMPORT_LIBRARY} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} failed")
endif()
