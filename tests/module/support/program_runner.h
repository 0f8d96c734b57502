// SPDX-License-Identifier: Apache-2.0
// Runs a program with arguments, inheriting the environment, and returns its
// exit status (128 + signal number when killed, -1 when it cannot start).
#pragma once

#include <string>
#include <vector>

int run_program(const std::vector<std::string>& argv);
