// SPDX-License-Identifier: Apache-2.0
// Render mode of the stand-in rendering module: the document of the data
// blocks is collected in a DocumentFile; at end of output it is rendered page
// by page (RendererProcess) and sent to kvrasterpdl, which the module starts
// with its command and data pipes, the job's options, user and title, and
// whose standard output is the module's output descriptor. kvrasterpdl gets
// start of job, every page as band commands of kBandHeight lines, and end of
// job.
//
// Failures write one "ERROR: " line to standard error (never an option value
// or the job string) and give -1, which the module sends as its result, so the
// filter fails the job. A stop request (SIGTERM, or the filter talking or
// hanging up while a page is sent) ends both children at once.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document_file.h"

class ModuleProcess;
class PpmStream;
struct PpmHeader;

/// Lines of raster in one band command.
inline constexpr int kBandHeight = 128;

struct RenderPrograms {
    std::string rasterpdl;  // kvrasterpdl
    std::string renderer;   // Ghostscript
};

class RenderJob {
  public:
    /// `output_fd` receives the printer data; `command_fd` is watched for a
    /// command (or a hang-up) that arrives while rendering, `stop_flag` for a
    /// SIGTERM.
    RenderJob(RenderPrograms programs, int output_fd, int command_fd,
              const volatile std::sig_atomic_t* stop_flag)
        : programs_(std::move(programs)),
          output_fd_(output_fd),
          command_fd_(command_fd),
          stop_flag_(stop_flag) {}

    /// Appends document bytes (command 7); -1 with a log line on failure.
    int add_data(const void* bytes, size_t count);
    /// Renders the document collected so far with the job option string
    /// `job` (command 2); 0, or -1 with a log line. A job without document
    /// bytes prints nothing and succeeds.
    int render(std::string_view job);

  private:
    enum class Outcome { kSent, kRendererFailed, kModuleGone, kStopped };

    bool stop_requested() const;
    Outcome send_pages(PpmStream& pages, int dpi, ModuleProcess& module, int* page_count,
                       std::string* error);
    Outcome send_page(PpmStream& pages, const PpmHeader& page, int dpi, ModuleProcess& module);

    RenderPrograms programs_;
    int output_fd_;
    int command_fd_;
    const volatile std::sig_atomic_t* stop_flag_;
    std::optional<DocumentFile> document_;
    std::vector<unsigned char> band_;  // reused for every band
};

/// Writes "ERROR: zqrendermodule: <message>\n" to standard error.
void render_log_error(const std::string& message);
