# The filter's output is defined by plain IEEE double arithmetic evaluated as
# written: no fused multiply-adds, no fast-math, and on x86 SSE2 instead of
# the x87 unit's extended precision.
function(kelvo_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
  endif()
endfunction()

# The player loads the DLL beside its own runtime: link ours in whole, so the
# module needs no libstdc++, libgcc or winpthread DLL.
function(kelvo_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()
