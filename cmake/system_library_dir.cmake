# SPDX-License-Identifier: Apache-2.0
# kv_is_system_library_dir(<dir> <out>): <out> is TRUE when the dynamic
# linker finds libraries in <dir> without an RPATH: one of the toolchain's
# implicit link folders or of the folders ldconfig reads (ld.so.conf), both
# compared after resolving symbolic links (/lib is /usr/lib on merged-/usr
# systems).
function(kv_is_system_library_dir dir out)
  set(system_dirs ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES}
                  ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES})
  find_program(KV_LDCONFIG ldconfig PATHS /sbin /usr/sbin)
  mark_as_advanced(KV_LDCONFIG)
  if(KV_LDCONFIG)
    # -N -X: only list the folders, change nothing.
    execute_process(COMMAND ${KV_LDCONFIG} -v -N -X OUTPUT_VARIABLE listing ERROR_QUIET)
    string(REGEX MATCHALL "(^|\n)/[^:\n]*:" found "${listing}")
    foreach(line ${found})
      string(REGEX REPLACE "^\n?(/[^:]*):$" "\\1" d "${line}")
      list(APPEND system_dirs "${d}")
    endforeach()
  endif()
  file(REAL_PATH "${dir}" wanted)
  set(result FALSE)
  foreach(d ${system_dirs})
    file(REAL_PATH "${d}" real)
    if(real STREQUAL wanted)
      set(result TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
