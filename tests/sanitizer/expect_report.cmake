# SPDX-License-Identifier: Apache-2.0
# Runs PROGRAM with MODE and passes only when it ends with a non-zero status
# and its standard error carries REPORT (a regular expression).
execute_process(COMMAND ${PROGRAM} ${MODE} RESULT_VARIABLE status ERROR_VARIABLE err
                OUTPUT_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "'${MODE}' fault went unnoticed (status 0): the build is not instrumented")
endif()
if(NOT err MATCHES "${REPORT}")
  message(FATAL_ERROR "'${MODE}' fault ended with '${status}' but without '${REPORT}':\n${err}")
endif()
message(STATUS "'${MODE}' fault caught: status ${status}")
