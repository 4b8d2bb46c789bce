# The time every entry of the package is dated by, which the player shows as
# the component's date. For script mode (cmake -P); include it.
include(${CMAKE_CURRENT_LIST_DIR}/pe_file.cmake)

# Sets `out` to the package's time in seconds since 1970 (UTC) and `out_what`
# to where it came from: SOURCE_DATE_EPOCH if set and not empty, else the
# time of the last commit of the source tree `source`. A tree that is no git
# checkout (an unpacked source archive) or a machine without git gets the
# link time of `x86_dll`: when this build was made, which the same DLLs
# always give again, where a fixed date would tell the player's users nothing.
function(kelvo_package_epoch source x86_dll out out_what)
  find_program(KELVO_GIT git)
  get_filename_component(source "${source}" REALPATH)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(what "SOURCE_DATE_EPOCH")
    if(NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
    endif()
  elseif(EXISTS "${source}/.git" AND KELVO_GIT)
    # .git, not git's own search: an unpacked archive inside some other
    # checkout must not take that one's commit. A checkout built with sudo
    # belongs to another user, which git refuses unless told the tree is
    # safe; building it runs its own scripts as that user anyway.
    execute_process(COMMAND "${KELVO_GIT}" -c "safe.directory=${source}" -C "${source}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch ERROR_VARIABLE error RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "git cannot tell the last commit's time in ${source} (set SOURCE_DATE_EPOCH): ${error}")
    endif()
    set(what "the last commit's time")
  else()
    kelvo_pe_header("${x86_dll}" dll)
    set(epoch ${dll_TIMESTAMP})
    set(what "the x86 DLL's link time (no git checkout)")
  endif()
  if(epoch LESS 315532800)  # 1980-01-01, the first day a zip entry can hold
    message(FATAL_ERROR "the package cannot be dated ${epoch} (${what}): zip dates start in 1980")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
  set(${out_what} "${what}" PARENT_SCOPE)
endfunction()

# Sets `out` to `epoch` as "YYYY-MM-DD HH:MM:SS", in UTC.
function(kelvo_utc_text epoch out)
  # string(TIMESTAMP) formats only now, or SOURCE_DATE_EPOCH when set.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(was_set FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(was_set TRUE)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP text "%Y-%m-%d %H:%M:%S" UTC)
  if(was_set)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
