# SPDX-License-Identifier: Apache-2.0
# Runs inside `cmake --install` after the stand-in libraries are installed
# (and inside `uninstall` after they are removed). A library folder the
# dynamic linker knows only through its cache (a folder of ld.so.conf, such
# as /usr/local/lib) serves a new library once ldconfig has rebuilt the
# cache: until then kvrasterpdl cannot start. So ldconfig runs when the
# install goes into the live system as root; into a DESTDIR (a package
# build, a staging folder) it does not, and the package's own trigger does
# it. KV_LDCONFIG: the ldconfig program, empty when the libraries carry an
# RPATH and need no cache.
if(KV_LDCONFIG AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND id -u OUTPUT_VARIABLE kv_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(kv_uid STREQUAL "0")
    execute_process(COMMAND "${KV_LDCONFIG}" RESULT_VARIABLE kv_status)
    if(NOT kv_status EQUAL 0)
      message(WARNING "ldconfig failed (${kv_status}): run it as root, or kvrasterpdl "
        "may not find the stand-in libraries")
    endif()
  else()
    message(STATUS "Not root: run ldconfig as root, or kvrasterpdl may not find the "
      "stand-in libraries")
  endif()
endif()
