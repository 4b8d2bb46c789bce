# The component's PE files as the package and its test need them: a few COFF
# header fields, the loader's tables, and a stripped copy. For script mode
# (cmake -P); include it.

# A little-endian field of `bytes` bytes at `offset` in `file`, as a number.
function(_kelvo_pe_field file offset bytes out)
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(number "")
  string(LENGTH "${hex}" length)
  while(length GREATER 0)
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${hex}" ${length} 2 byte)
    string(APPEND number "${byte}")
  endwhile()
  math(EXPR number "0x0${number}")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# Sets <prefix>_MACHINE (the machine field as read: 4c01 for x86, 6486 for
# x64), <prefix>_DLL (non-zero for a DLL), <prefix>_TIMESTAMP (the link time)
# and <prefix>_SYMBOLS (entries in the COFF symbol table; 0 once stripped).
function(kelvo_pe_header file prefix)
  file(READ "${file}" mz LIMIT 2 HEX)
  if(NOT mz STREQUAL "4d5a")
    message(FATAL_ERROR "${file} is not a PE file")
  endif()
  _kelvo_pe_field("${file}" 60 4 pe)
  file(READ "${file}" signature OFFSET ${pe} LIMIT 4 HEX)
  if(NOT signature STREQUAL "50450000")
    message(FATAL_ERROR "${file} has no PE header")
  endif()
  math(EXPR at "${pe} + 4")
  file(READ "${file}" machine OFFSET ${at} LIMIT 2 HEX)
  math(EXPR at "${pe} + 8")
  _kelvo_pe_field("${file}" ${at} 4 timestamp)
  math(EXPR at "${pe} + 16")
  _kelvo_pe_field("${file}" ${at} 4 symbols)
  math(EXPR at "${pe} + 22")
  _kelvo_pe_field("${file}" ${at} 2 characteristics)
  math(EXPR dll "${characteristics} & 0x2000")  # IMAGE_FILE_DLL
  set(${prefix}_MACHINE "${machine}" PARENT_SCOPE)
  set(${prefix}_DLL ${dll} PARENT_SCOPE)
  set(${prefix}_TIMESTAMP ${timestamp} PARENT_SCOPE)
  set(${prefix}_SYMBOLS ${symbols} PARENT_SCOPE)
endfunction()

# Writes `out`: `in` without its symbol table and debugging sections, by the
# mingw strip of the file's own architecture. The copy keeps the link time
# (strip would stamp its own), so the same DLL always strips to the same bytes.
function(kelvo_stripped_copy in out)
  kelvo_pe_header("${in}" dll)
  if(dll_MACHINE STREQUAL "4c01")
    set(triple i686-w64-mingw32)
  elseif(dll_MACHINE STREQUAL "6486")
    set(triple x86_64-w64-mingw32)
  else()
    message(FATAL_ERROR "${in}: machine ${dll_MACHINE} is neither x86 nor x64")
  endif()
  find_program(KELVO_STRIP_${triple} ${triple}-strip)
  if(NOT KELVO_STRIP_${triple})
    message(FATAL_ERROR "${triple}-strip is missing (scripts/setup installs binutils-mingw-w64)")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${dll_TIMESTAMP}
            ${KELVO_STRIP_${triple}} -o "${out}" "${in}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${triple}-strip could not strip ${in}")
  endif()
endfunction()

# Sets `out` to the list that tests/pe_tables.py prints for `table` (exports,
# imports or sections) of `file`; a file it cannot read is a fatal error.
function(kelvo_pe_table table file out)
  execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/pe_tables.py ${table} ${file}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read the ${table} of ${file}: ${error}")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" listing "${listing}")
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()
