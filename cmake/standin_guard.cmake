# SPDX-License-Identifier: Apache-2.0
# Runs inside `cmake --install` before the stand-ins are installed: every
# place a stand-in goes (KV_STANDIN_PATHS, relative to the prefix unless
# absolute) must be free or hold an earlier stand-in, recognised by the text
# KV_STANDIN_MARKER inside it. Anything else (the printer maker's module
# program or library, or a file of unknown origin) stops the install before
# a single stand-in is written.
set(kv_foreign)
foreach(path ${KV_STANDIN_PATHS})
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${CMAKE_INSTALL_PREFIX}/${path}")
  endif()
  set(path "$ENV{DESTDIR}${path}")
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    continue()
  endif()
  set(ours)
  if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    file(STRINGS "${path}" ours LIMIT_COUNT 1 REGEX "${KV_STANDIN_MARKER}")
  endif()
  if(NOT ours)
    list(APPEND kv_foreign "${path}")
  endif()
endforeach()
if(kv_foreign)
  list(JOIN kv_foreign "\n  " kv_text)
  message(FATAL_ERROR "Not installing the stand-ins: these files are not kvdriver stand-ins "
    "(the printer maker's own module programs or libraries, or files of unknown origin) "
    "and would be replaced:\n  ${kv_text}\n"
    "Remove or move them first if they really are to be replaced, or install into another "
    "prefix (--prefix, DESTDIR) or module folder (KV_MODULE_DIR).")
endif()
