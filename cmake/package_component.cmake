# Makes the installable package: a zip whose root holds the x86 DLL and whose
# x64/ folder holds the x64 one, which is how the player finds the build for
# each of its editions. The DLLs go in stripped (less than half the size); the
# build tree keeps them with their symbols, for debugging. Run in script mode:
#   cmake -DX86_DLL=... -DX64_DLL=... -DPACKAGE=.../foo_dsp_kelvo.fb2k-component -P package_component.cmake
# The package appears only once complete (written beside it, then renamed).
# Its entries are dated as cmake/package_date.cmake says, so the same commit
# and DLLs give the same package, byte for byte.
include(${CMAKE_CURRENT_LIST_DIR}/package_date.cmake)
foreach(var X86_DLL X64_DLL PACKAGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "package_component.cmake needs -D${var}=...")
  endif()
endforeach()
foreach(dll "${X86_DLL}" "${X64_DLL}")
  if(NOT EXISTS "${dll}")
    message(FATAL_ERROR "${dll} is not built: run scripts/build first")
  endif()
endforeach()

kelvo_package_epoch("${CMAKE_CURRENT_LIST_DIR}/.." "${X86_DLL}" epoch epoch_from)
get_filename_component(dist "${PACKAGE}" DIRECTORY)
set(stage "${PACKAGE}.stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}/x64" "${dist}")
kelvo_stripped_copy("${X86_DLL}" "${stage}/foo_dsp_kelvo.dll")
kelvo_stripped_copy("${X64_DLL}" "${stage}/x64/foo_dsp_kelvo.dll")
execute_process(
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/write_zip.py "${PACKAGE}.partial" ${epoch} "${stage}"
          foo_dsp_kelvo.dll x64/foo_dsp_kelvo.dll
  RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${stage}")
if(failed)
  file(REMOVE "${PACKAGE}.partial")
  message(FATAL_ERROR "could not write ${PACKAGE}")
endif()
file(RENAME "${PACKAGE}.partial" "${PACKAGE}")
kelvo_utc_text(${epoch} date)
message(STATUS "${PACKAGE}: dated ${date} UTC, ${epoch_from}")
