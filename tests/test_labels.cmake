# SPDX-License-Identifier: Apache-2.0
# Every test of the build tree says what it starts: at least one of the
# labels unit, process, cupsd and printerapp (CONTRIBUTING.md, "Test
# labels"), so that "ctest -L unit" stays the fast set and a new test cannot
# slip out of every set a contributor runs.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build tree> -P test_labels.cmake
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} -N -LE "^(unit|process|cupsd|printerapp)$"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}): ${errors}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" unlabelled "${listing}")
if(unlabelled)
  list(JOIN unlabelled "\n  " text)
  message(FATAL_ERROR "tests without unit, process, cupsd or printerapp:\n  ${text}")
endif()
if(NOT listing MATCHES "Total Tests: 0")
  message(FATAL_ERROR "unexpected listing of ctest -N:\n${listing}")
endif()
