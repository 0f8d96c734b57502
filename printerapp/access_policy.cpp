// SPDX-License-Identifier: Apache-2.0
#include "access_policy.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

extern "C" char* _papplMainloopGetServerPath(const char* base_name, uid_t uid, char* buffer,
                                             size_t bufsize);

namespace {

struct Policy {
    std::string admin_group;
    std::string auth_service;
    std::string control_socket;
    timespec stale_socket_time{};  // change time of a socket there before the server's
};

// An address as the kernel's socket tables (/proc/net/tcp, tcp6) print it.
std::string table_address(const sockaddr_storage& a) {
    char text[64];
    if (a.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(a);
        std::snprintf(text, sizeof text, "%08X:%04X", in.sin_addr.s_addr, ntohs(in.sin_port));
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
        uint32_t w[4];
        std::memcpy(w, &in6.sin6_addr, sizeof w);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", w[0], w[1], w[2], w[3],
                      ntohs(in6.sin6_port));
    }
    return text;
}

bool is_loopback(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) >> 24) == 127;
    if (a.ss_family != AF_INET6) return false;
    const in6_addr& in6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&in6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&in6) && in6.s6_addr[12] == 127;
}

// The uid column of the row of `table` whose local end is `local` and whose
// remote end is `remote`.
std::optional<uid_t> table_uid(const char* table, const std::string& local,
                               const std::string& remote) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, l, r, state, queues, timer, retransmits;
        long uid = -1;
        if (!(row >> slot >> l >> r >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (l == local && r == remote && uid >= 0) return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

std::string user_name(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd pw{}, *found = nullptr;
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

bool user_in_group(const std::string& user, gid_t primary, const std::string& group_name) {
    std::vector<char> buffer(16384);
    struct group gr{}, *found = nullptr;
    if (group_name.empty() ||
        getgrnam_r(group_name.c_str(), &gr, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    const gid_t wanted = found->gr_gid;
    if (primary == wanted) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) return false;
    }
    for (int i = 0; i < count; ++i) {
        if (groups[static_cast<size_t>(i)] == wanted) return true;
    }
    return false;
}

// PAM conversation: answers the password prompt with the one the client sent.
int pam_answer(int count, const pam_message** messages, pam_response** replies, void* data) {
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count),
                                                           sizeof(pam_response)));
    if (answers == nullptr) return PAM_BUF_ERR;
    const auto* login = static_cast<const std::pair<std::string, std::string>*>(data);
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style == PAM_PROMPT_ECHO_ON) answers[i].resp = strdup(login->first.c_str());
        if (style == PAM_PROMPT_ECHO_OFF) answers[i].resp = strdup(login->second.c_str());
    }
    *replies = answers;
    return PAM_SUCCESS;
}

// The user an HTTP Basic "Authorization" header logs in through PAM service
// `service`, or "" when it does not.
std::string basic_login(pappl_client_t* client, const std::string& service) {
    const char* header = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_AUTHORIZATION);
    if (service.empty() || header == nullptr || std::strncmp(header, "Basic ", 6) != 0)
        return "";
    char decoded[512];
    int size = sizeof decoded;
    httpDecode64_2(decoded, &size, header + 6);
    const std::string_view text(decoded, static_cast<size_t>(size > 0 ? size : 0));
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return "";
    std::pair<std::string, std::string> login{std::string(text.substr(0, colon)),
                                              std::string(text.substr(colon + 1))};
    pam_conv conv{pam_answer, &login};
    pam_handle_t* pamh = nullptr;
    int status = pam_start(service.c_str(), login.first.c_str(), &conv, &pamh);
    if (status == PAM_SUCCESS) status = pam_authenticate(pamh, PAM_SILENT);
    if (status == PAM_SUCCESS) status = pam_acct_mgmt(pamh, PAM_SILENT);
    if (pamh != nullptr) pam_end(pamh, status);
    return status == PAM_SUCCESS ? login.first : "";
}

// Makes every request of a user who is not an admin carry their own name,
// and their job lists show their own jobs only.
void pin_request_to_user(pappl_client_t* client, const std::string& user) {
    ipp_t* request = papplClientGetRequest(client);
    if (request == nullptr) return;
    if (ipp_attribute_t* a = ippFindAttribute(request, "requesting-user-name", IPP_TAG_ZERO))
        ippDeleteAttribute(request, a);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user.c_str());
    if (papplClientGetOperation(client) == IPP_OP_GET_JOBS) {
        if (ipp_attribute_t* a = ippFindAttribute(request, "my-jobs", IPP_TAG_ZERO))
            ippDeleteAttribute(request, a);
        ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    }
}

// PAPPL's authorization callback: `group` is the admin group when PAPPL asks
// for an admin, else the printer's print group (usually none).
http_status_t authorize(pappl_client_t* client, const char* group, gid_t, void* data) {
    const auto* policy = static_cast<const Policy*>(data);
    const bool admin_asked = group != nullptr && policy->admin_group == group;
    std::string user;
    bool admin = false;
    if (const std::optional<uid_t> uid =
            loopback_peer_uid(httpGetFd(papplClientGetHTTP(client)))) {
        user = user_name(*uid);
        admin = uid_is_admin(*uid, policy->admin_group);
    } else if (!(user = basic_login(client, policy->auth_service)).empty()) {
        std::vector<char> buffer(16384);
        passwd pw{}, *found = nullptr;
        admin = getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) == 0 &&
                found != nullptr && uid_is_admin(found->pw_uid, policy->admin_group);
    } else if (admin_asked) {
        // Remote and not logged in: the browser or client may log in.
        return policy->auth_service.empty() ? HTTP_STATUS_FORBIDDEN : HTTP_STATUS_UNAUTHORIZED;
    } else {
        // Remote printing without a login, as CUPS's default policy allows.
        return HTTP_STATUS_CONTINUE;
    }
    papplClientSetUsername(client, user.c_str());
    if (admin) return HTTP_STATUS_CONTINUE;
    if (admin_asked) return HTTP_STATUS_FORBIDDEN;
    const ipp_op_t op = papplClientGetOperation(client);
    if (op == IPP_OP_CANCEL_JOBS) return HTTP_STATUS_FORBIDDEN;  // everybody's jobs
    if (group != nullptr && *group != '\0') {
        std::vector<char> buffer(16384);
        passwd pw{}, *found = nullptr;
        if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 ||
            found == nullptr || !user_in_group(user, found->pw_gid, group))
            return HTTP_STATUS_FORBIDDEN;
    }
    pin_request_to_user(client, user);
    return HTTP_STATUS_CONTINUE;
}

// The uid of the peer of connected local socket `fd`, when it is a
// connection to the control socket `path`.
std::optional<uid_t> control_peer_uid(int fd, const std::string& path) {
    sockaddr_un local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
        local.sun_family != AF_UNIX || path != local.sun_path)
        return std::nullopt;
    ucred cred{};
    socklen_t cred_size = sizeof cred;
    sockaddr_un peer{};
    size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_size) != 0)
        return std::nullopt;
    return cred.uid;
}

// The control socket reachable by the server's user and the admin group
// only. PAPPL's main loop binds it (mode 0777, removing a socket of an
// earlier run first) after the system is made: this thread waits for the
// new socket, closes it to others at once, and for a few seconds cuts the
// connections of other users that came in before and makes sure the mode
// holds.
void lock_control_socket(Policy* policy) {
    using namespace std::chrono_literals;
    const char* path = policy->control_socket.c_str();
    // A socket left by an earlier run (seen before the main loop binds the
    // new one) is replaced by one that may have the same inode number: the
    // change time tells them apart.
    struct stat st{};
    const timespec earlier = policy->stale_socket_time;
    for (int i = 0; i < 6000; ++i) {  // up to 30 s
        if (lstat(path, &st) == 0 && S_ISSOCK(st.st_mode) &&
            (st.st_ctim.tv_sec != earlier.tv_sec || st.st_ctim.tv_nsec != earlier.tv_nsec))
            break;
        std::this_thread::sleep_for(5ms);
    }
    std::vector<char> buffer(16384);
    struct group gr{}, *admin = nullptr;
    getgrnam_r(policy->admin_group.c_str(), &gr, buffer.data(), buffer.size(), &admin);
    for (int sweep = 0; sweep < 50; ++sweep) {  // 5 s
        if (admin != nullptr && chown(path, static_cast<uid_t>(-1), admin->gr_gid) == 0)
            chmod(path, 0660);
        else
            chmod(path, 0600);
        if (DIR* fds = opendir("/proc/self/fd")) {
            while (const dirent* e = readdir(fds)) {
                const int fd = std::atoi(e->d_name);
                if (fd <= 2 || fd == dirfd(fds)) continue;
                const std::optional<uid_t> uid = control_peer_uid(fd, policy->control_socket);
                if (uid && *uid != getuid() && !uid_is_admin(*uid, policy->admin_group))
                    shutdown(fd, SHUT_RDWR);
            }
            closedir(fds);
        }
        std::this_thread::sleep_for(100ms);
    }
}

}  // namespace

std::optional<uid_t> loopback_peer_uid(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) || !is_loopback(peer))
        return std::nullopt;
    // The client's own socket is the row whose local end is our peer.
    return table_uid(peer.ss_family == AF_INET ? "/proc/self/net/tcp" : "/proc/self/net/tcp6",
                     table_address(peer), table_address(local));
}

bool uid_is_admin(uid_t uid, const std::string& admin_group) {
    if (uid == 0) return true;
    std::vector<char> buffer(16384);
    passwd pw{}, *found = nullptr;
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    return user_in_group(found->pw_name, found->pw_gid, admin_group);
}

std::string control_socket_path(const std::string& base_name, uid_t uid) {
    char path[1024];
    return _papplMainloopGetServerPath(base_name.c_str(), uid, path, sizeof path);
}

void install_access_policy(pappl_system_t* system, const std::string& admin_group,
                           const std::string& auth_service, const std::string& control_socket) {
    static Policy policy;
    policy = Policy{admin_group, auth_service, control_socket, {}};
    struct stat st{};
    if (lstat(control_socket.c_str(), &st) == 0) policy.stale_socket_time = st.st_ctim;
    papplSystemSetAdminGroup(system, admin_group.c_str());
    papplSystemSetAuthCallback(system, "Basic", authorize, &policy);
    std::thread(lock_control_socket, &policy).detach();
}

void keep_private(const std::string& path) {
    struct stat st{};
    if (!path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        chmod(path.c_str(), 0600);
}
