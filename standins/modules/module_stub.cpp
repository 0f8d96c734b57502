// SPDX-License-Identifier: Apache-2.0
// Stand-in module program. Without arguments it exits 0 at once (the probe).
// With "--format= --output= --cmd_fd= --res_fd= --dat_fd=" (and, for the
// bidirectional module, "--opt_list=") it serves the module protocol: one
// response per command except 240, exit 0 after command 240.
//
// The rendering module renders (render_job.h): the data of command 7 is the
// document, command 2 renders it through kvrasterpdl to the output descriptor
// and answers -1 when that fails, command 17 gives the page information that
// the job option string of command 3 implies. In pass-through mode, and always
// for the bidirectional module, data of command 7 is copied unchanged to the
// output descriptor and command 17 maps the job option string's pairs to page
// information names. KV_STUB_MODULE_RENDER=1 or 0 chooses the mode; without
// it a module whose events are logged (KV_STUB_MODULE_LOG) passes through.
//
// KV_STUB_MODULE_LOG names a file that receives one line per event:
//   start <program> format=<n> argc=<n> [opt_list=<text>]
//   cmd <number> len <payload length> [data <bytes>] [text <payload>]
//   exit | eof | fault <mode>
// KV_STUB_MODULE_FAULT selects a misbehaviour (module_stub_fault.h).
//
// "--help" and "--version" (alone) print what the program is and exit 0.
// The module ignores SIGPIPE and SIGXFSZ itself (they come in with default
// dispositions), so a write to a filter that has gone or a full temporary
// folder fails the write and takes the job's ordinary failure path.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "module_commands.h"
#include "module_arguments.h"
#include "module_log.h"
#include "module_stub_fault.h"
#include "packet_codec.h"
#include "page_info_keys.h"
#include "page_pipe.h"
#include "read_write_all.h"
#include "render_job.h"
#include "render_request.h"

namespace {

struct Args {
    int format = -1, output = -1, cmd = -1, res = -1, dat = -1;
    const char* opt_list = nullptr;
};

int log_fd = -1;
int g_stop_pipe[2] = {-1, -1};             // SIGTERM self-pipe: the handler writes a byte
volatile std::sig_atomic_t g_stopped = 0;  // set with the byte: ends a blocked read or write

void on_sigterm(int) {
    g_stopped = 1;
    const int saved = errno;
    const char byte = 1;
    if (write(g_stop_pipe[1], &byte, 1) < 0) {
        // Full: a stop is already waiting.
    }
    errno = saved;
}

constexpr const char* kUsage =
    "Usage: " KV_STUB_NAME
    " --format=N --output=FD --cmd_fd=FD --res_fd=FD --dat_fd=FD%s\n"
    "       " KV_STUB_NAME
    " --help | --version\n"
    "Stand-in for the printer maker's module program: kvpdfdrv starts it for each job\n"
    "with three pipes and drives it over the module protocol; run without arguments it\n"
    "only exits 0, which tells kvpdfdrv that it is installed. The rendering module\n"
    "renders PDF with Ghostscript and sends the pages to kvrasterpdl; its environment\n"
    "variables are in docs/printing.md and docs/troubleshooting.md of the source.\n";

// --help and --version; -1 when the argument is neither.
int answer_info_request(const char* arg) {
    const std::string_view a(arg);
    if (a == "--help") {
        std::printf(kUsage,
                    std::string_view(KV_STUB_NAME) == "zqbidimodule" ? " --opt_list=TEXT" : "");
        return 0;
    }
    if (a == "--version") {
        std::printf("%s (kvdriver stand-in) %s\n", KV_STUB_NAME, KV_VERSION);
        return 0;
    }
    return -1;
}

bool render_mode() {
    if (std::string_view(KV_STUB_NAME) != "zqrendermodule") return false;
    if (const char* mode = std::getenv("KV_STUB_MODULE_RENDER"))
        return std::string_view(mode) == "1";
    return std::getenv("KV_STUB_MODULE_LOG") == nullptr;
}

void log_line(const std::string& line) {
    if (log_fd < 0) return;
    std::string out = line + "\n";
    if (write(log_fd, out.data(), out.size()) < 0) return;
}

bool read_exact(int fd, void* dst, size_t n) {
    return read_all(fd, dst, n, TransferStop{&g_stopped}) == n;
}

bool write_exact(int fd, const void* src, size_t n) {
    return write_all(fd, src, n, TransferStop{&g_stopped});
}

bool respond(int fd, unsigned command, int result, unsigned length_field, std::string_view body) {
    std::optional<std::string> packet =
        response_header(static_cast<int>(command), result, static_cast<int>(length_field));
    if (!packet) return false;
    packet->append(body);
    return write_exact(fd, packet->data(), packet->size());
}

bool parse_args(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string_view s(argv[i]);
        auto num = [&](std::string_view prefix, int& out) {
            if (!s.starts_with(prefix)) return false;
            out = std::atoi(argv[i] + prefix.size());
            return true;
        };
        if (num(kModuleArgFormat, a.format) || num(kModuleArgOutput, a.output) ||
            num(kModuleArgCmdFd, a.cmd) || num(kModuleArgResFd, a.res) ||
            num(kModuleArgDatFd, a.dat)) {
            continue;
        }
        if (s.starts_with(kModuleArgOptList)) {
            a.opt_list = argv[i] + kModuleArgOptList.size();
            continue;
        }
        std::fprintf(stderr, "%s: argument %d is not one of the module's; see %s --help\n",
                     KV_STUB_NAME, i, KV_STUB_NAME);
        return false;
    }
    if (a.output >= 0 && a.cmd >= 0 && a.res >= 0 && a.dat >= 0) return true;
    std::fprintf(
        stderr, "%s: --output=, --cmd_fd=, --res_fd= and --dat_fd= are all needed; see %s --help\n",
        KV_STUB_NAME, KV_STUB_NAME);
    return false;
}

// The page information the filter's module would report, taken from the
// job option string: known driver keys under their page information names,
// every other pair unchanged (so tests can send foreign and long pairs).
std::string page_info_from(std::string_view job) {
    static const std::map<std::string_view, std::string_view> names{
        {"PageSize", kPageInfoPageName},     {"Orientation", kPageInfoPageOrient},
        {"Resolution", kPageInfoResolution}, {"KVColorMode", kPageInfoColorMode},
        {"MediaType", kPageInfoMediaType},   {"KVTonerSaving", kPageInfoTonerSave},
        {"BindEdge", kPageInfoBindEdge},     {"KVBindEdgeShift", kPageInfoBindEdgeShift},
        {"Duplex", kPageInfoDuplex},
    };
    std::string out;
    while (!job.empty()) {
        const size_t semi = job.find(';');
        std::string_view pair = job.substr(0, semi);
        job = semi == std::string_view::npos ? std::string_view{} : job.substr(semi + 1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        auto it = names.find(pair.substr(0, eq));
        out += it != names.end() ? std::string(it->second) : std::string(pair.substr(0, eq));
        out += "=";
        out += pair.substr(eq + 1);
        out += ";";
    }
    return out;
}

void log_command(unsigned command, const std::string& payload, long count, bool data_ok) {
    std::string line = "cmd " + std::to_string(command) + " len " + std::to_string(payload.size());
    if (command == kModuleData) line += data_ok ? " data " + std::to_string(count) : " bad-data";
    if (command == kModuleSetJobAttr || command == kModuleSetAttr4 || command == kModuleSetAttr6)
        line += " text " + std::string(payload.c_str());
    log_line(line);
}

class Module {
  public:
    Module(const Args& args, StubFault fault, bool render) : a_(args), fault_(std::move(fault)) {
        if (render) {
            render_.emplace(RenderPrograms{KV_RASTERPDL_PATH, KV_RENDERER_PATH}, a_.output, a_.cmd,
                            g_stop_pipe[0]);
        }
    }
    int serve();

  private:
    bool read_command(unsigned& command, std::string& payload);
    bool pass_data(const std::string& payload, long& count);
    int answer(unsigned command, std::string_view body);

    Args a_;
    StubFault fault_;
    std::string job_;
    std::map<unsigned, int> seen_;
    std::vector<unsigned char> block_;  // reused for every data block
    std::optional<RenderJob> render_;
    int data_result_ = 0;  // render mode: result of the last data block
};

bool Module::read_command(unsigned& command, std::string& payload) {
    unsigned char h[kCommandHeaderSize];
    if (!read_exact(a_.cmd, h, sizeof h)) return false;
    const std::optional<CommandHeader> header = read_command_header(h);
    if (!header) return false;
    command = static_cast<uint16_t>(header->command);
    payload.assign(static_cast<uint16_t>(header->length), '\0');
    return payload.empty() || read_exact(a_.cmd, payload.data(), payload.size());
}

// Reads the announced bytes of a data block and copies them to the output,
// or to the document in render mode (whose outcome goes into the answer).
bool Module::pass_data(const std::string& payload, long& count) {
    if (payload.empty() || payload.back() != '\0') return false;
    char* end = nullptr;
    count = std::strtol(payload.c_str(), &end, 10);
    if (*end != '\0' || count < 0 || count > 65536) return false;
    block_.resize(static_cast<size_t>(count));
    if (!read_exact(a_.dat, block_.data(), block_.size())) return false;
    if (render_) {
        data_result_ = render_->add_data(block_.data(), block_.size());
        return true;
    }
    return write_exact(a_.output, block_.data(), block_.size());
}

// Writes the response to `command`, or the configured fault; 0 to go on,
// otherwise the exit status.
int Module::answer(unsigned command, std::string_view body) {
    if (!stub_fault_hits(fault_, static_cast<int>(command), ++seen_[command])) {
        int result = 0;
        if (render_ && command == kModuleData) result = data_result_;
        if (render_ && command == kModuleEndOutput) result = render_->render(job_);
        return respond(a_.res, command, result, static_cast<unsigned>(body.size()), body) ? 0 : 4;
    }
    log_line("fault " + fault_.mode);
    const std::string& m = fault_.mode;
    bool ok = true;
    if (m == "exit-before-answer") return 3;
    if (m == "wrong-command") ok = respond(a_.res, command + 1, 0, 0, {});
    if (m == "nonzero-result") ok = respond(a_.res, command, 5, 0, {});
    if (m == "unexpected-payload")
        ok = respond(a_.res, command, 0, 8, std::string_view("surplus", 8));
    if (m == "top-bit-length") ok = respond(a_.res, command, 0, 0x8004, "abcd");
    if (m == "short-payload") {
        respond(a_.res, command, 0, 100, "page_name=");
        return 3;
    }
    if (m == "close-data" && command == kModuleData) {
        unsigned next = 0;
        std::string ignored;
        read_command(next, ignored);  // the filter must not wait for us
        return 3;
    }
    return ok ? 0 : 4;
}

int Module::serve() {
    if (fault_.mode == "close-data") close(a_.dat);
    for (;;) {
        unsigned command = 0;
        std::string payload;
        if (!read_command(command, payload)) {
            log_line("eof");
            return 3;
        }
        long count = 0;
        const bool data_ok =
            command != kModuleData || fault_.mode == "close-data" || pass_data(payload, count);
        if (log_fd >= 0) log_command(command, payload, count, data_ok);
        if (!data_ok) return 5;
        if (command == kModuleSetJobAttr) job_ = payload.c_str();
        if (command == kModuleTerminate) {
            log_line("exit");
            return 0;
        }
        std::string body;
        if (command == kModulePageInfo)
            body = render_ ? page_info_text(job_) : page_info_from(job_) + std::string(1, '\0');
        if (int status = answer(command, body); status != 0) return status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const StubFault fault = stub_fault_from_env();
    if (const char* path = std::getenv("KV_STUB_MODULE_LOG")) {
        log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    if (argc == 1) {
        if (fault.mode == "absent") return kModuleNotInstalled;
        if (fault.mode == "probe-signal") raise(SIGKILL);
        return 0;
    }
    if (argc == 2) {
        if (const int answered = answer_info_request(argv[1]); answered >= 0) return answered;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    set_pipe_quota_log([](const char* message) { module_log_warning(message); });
    Args args;
    if (!parse_args(argc, argv, args)) return 2;
    std::string start = std::string("start ") + KV_STUB_NAME +
                        " format=" + std::to_string(args.format) + " argc=" + std::to_string(argc);
    if (args.opt_list != nullptr) start += std::string(" opt_list=") + args.opt_list;
    log_line(start);
    const bool render = render_mode();
    if (render) {
        // A stop ends the children of a job being rendered: the self-pipe
        // wakes the render's wait, and without SA_RESTART a blocking read
        // of a command returns at once. The pipes to the filter are no
        // business of the children.
        if (pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 6;
        struct sigaction sa {};
        sa.sa_handler = on_sigterm;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        for (int fd : {args.cmd, args.res, args.dat}) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return Module(args, fault, render).serve();
}
