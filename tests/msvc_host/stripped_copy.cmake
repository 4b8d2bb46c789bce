# The DLL as the package carries it, for the host to load: cmake -DIN=... -DOUT=... -P
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/pe_file.cmake)
get_filename_component(folder "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
kelvo_stripped_copy("${IN}" "${OUT}")
