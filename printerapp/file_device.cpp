// SPDX-License-Identifier: Apache-2.0
#include "file_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pappl/pappl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "pappl_device_api.h"

namespace {

std::string g_directory;  // set before the server runs, read-only after

struct FileDevice {
    int fd = -1;
};

// The real path of `path`, "" when it cannot be resolved.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.empty() ? "/" : path.c_str(), resolved) != nullptr ? resolved : "";
}

bool within(const std::string& path, const std::string& directory) {
    return path == directory ||
           (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
            path[directory.size()] == '/');
}

// A job name as a file name: no "/", no control or non-ASCII byte.
std::string file_name(const char* name) {
    std::string out = name != nullptr && *name != '\0' ? name : "job";
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < ' ' || u >= 0x7f || c == '/') c = '_';
    }
    if (out == "." || out == "..") out = "job";
    return out.substr(0, 200);
}

bool file_open(pappl_device_t* device, const char* device_uri, const char* name) {
    char scheme[32], userpass[32], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof scheme, userpass,
                        sizeof userpass, host, sizeof host, &port, resource,
                        sizeof resource) < HTTP_URI_STATUS_OK) {
        papplDeviceError(device, "Bad file device URI.");
        return false;
    }
    std::string path = resource, ext = "prn";
    if (const size_t q = path.find('?'); q != std::string::npos) {
        const std::string options = path.substr(q + 1);
        path.resize(q);
        if (options.starts_with("ext=") && options.find('/') == std::string::npos &&
            options.size() > 4)
            ext = options.substr(4);
    }
    if (path != "/dev/null" && g_directory.empty()) {
        papplDeviceError(device,
                         "File devices are off; start the server with -o "
                         "file-device-directory=DIR to print into files below DIR.");
        return false;
    }
    if (!file_device_path_allowed(path, g_directory)) {
        papplDeviceError(device, "File devices write only below %s.", g_directory.c_str());
        return false;
    }
    // Links on the way may not lead out of the folder; the last component is
    // opened without following one.
    struct stat info {};
    const bool folder = lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    const std::string real = real_path(folder ? path : path.substr(0, path.rfind('/')));
    if (path != "/dev/null" && !within(real, g_directory)) {
        papplDeviceError(device, "File devices write only below %s.", g_directory.c_str());
        return false;
    }
    int fd;
    if (path == "/dev/null") {
        fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else if (folder) {
        const std::string file = real + "/" + file_name(name) + "." + file_name(ext.c_str());
        fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    } else {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            close(fd);
            fd = -1;
            errno = EINVAL;
        }
    }
    if (fd < 0) {
        papplDeviceError(device, "Unable to open the file device: %s", std::strerror(errno));
        return false;
    }
    auto data = std::make_unique<FileDevice>();
    data->fd = fd;
    papplDeviceSetData(device, data.release());
    return true;
}

void file_close(pappl_device_t* device) {
    std::unique_ptr<FileDevice> data(static_cast<FileDevice*>(papplDeviceGetData(device)));
    if (data && data->fd >= 0) close(data->fd);
}

ssize_t file_write(pappl_device_t* device, const void* buffer, size_t bytes) {
    const auto* data = static_cast<FileDevice*>(papplDeviceGetData(device));
    if (data == nullptr || data->fd < 0) return -1;
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = write(data->fd, p + done, bytes - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

bool file_device_path_allowed(const std::string& path, const std::string& directory) {
    if (path == "/dev/null") return true;
    if (directory.empty() || !within(path, directory)) return false;
    // No component that moves up or stays: the path is what it says.
    for (size_t start = 1; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        if (part == "." || part == ".." || (part.empty() && end < path.size())) return false;
        start = end + 1;
    }
    return true;
}

void set_file_device_directory(const std::string& directory) {
    char resolved[PATH_MAX];
    g_directory =
        directory.empty() || realpath(directory.c_str(), resolved) == nullptr ? "" : resolved;
}

void add_device_schemes() {
    papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, file_open, file_close, nullptr,
                         file_write, nullptr, nullptr);
    _papplDeviceAddNetworkSchemes();
    _papplDeviceAddUSBScheme();
}
