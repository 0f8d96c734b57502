// SPDX-License-Identifier: Apache-2.0
// The bounds of one program that reads a document (the rendering module's
// renderer, every program of kvprinterapp's chains): it may use at most this
// much CPU time and address space. The defaults are set when building
// (KV_RENDER_CPU_SECONDS, KV_RENDER_MEMORY_MB); an admin changes them for
// the CUPS filters with SetEnv of the same names in cups-files.conf, for
// kvprinterapp in its environment (the service's Environment=).
#pragma once

#include <cstdint>
#include <string>

struct RenderLimits {
    uint64_t cpu_seconds;
    uint64_t memory_mib;
};

/// Largest value either limit takes (larger values are refused).
inline constexpr uint64_t kMaxRenderLimit = uint64_t{1} << 30;

/// The built-in defaults.
RenderLimits default_render_limits();

/// The defaults, overridden by the environment variables of the same names
/// when they hold a whole number from 1 to kMaxRenderLimit; a variable that
/// does not is ignored and named in `ignored` (empty when none was).
RenderLimits render_limits_from_env(std::string* ignored);
