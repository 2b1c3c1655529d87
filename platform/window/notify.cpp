// Registered window messages and the single-instance notice. A registered message posted to
// HWND_BROADCAST reaches this program's top-level windows and, through a datagram socket named
// after the message beside the instance lock files, the first running program of this user that
// registered the same name. The socket file has mode 0600; a notice is taken only when it has
// exactly the expected size and layout and comes from a process of the same user.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window/internal.h"
#include "platform/window/window_internal.h"

namespace {

constexpr char kMagic[4] = {'V', 'W', 'N', '1'};
constexpr std::size_t kNameUnits = 128;

// One notice, as it travels between the two programs.
struct Notice {
    char magic[4];
    std::uint32_t reserved;
    char16_t name[kNameUnits];
    std::uint64_t wparam;
    std::int64_t lparam;
};
static_assert(sizeof(Notice) == 280, "the notice has a fixed size");

struct Listener {
    int fd = -1;
    std::string path;
};

struct NotifyState {
    std::map<std::wstring, UINT> ids;  // by lower-case name
    std::map<UINT, std::wstring> names;
    UINT next = 0xC000;
    std::map<UINT, Listener> listeners;
};

NotifyState& notify() {
    static auto* state = new NotifyState;
    return *state;
}

std::wstring lower(std::wstring text) {
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// The socket's path: the lock-file folder, this user's id and the name (in lower case, as names
// compare without case) made safe for a file name; long names end in a hash so the path fits a
// socket address.
std::string socket_path(const std::wstring& name) {
    const std::string utf8 = platform::utf8_from_wide(lower(name));
    std::string safe;
    for (char c : utf8) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.';
        safe += plain ? c : '_';
    }
    std::string path =
        platform::runtime_folder() + "/varnwick-" + std::to_string(getuid()) + "-" + safe + ".notify";
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        std::uint64_t hash = 1469598103934665603ULL;
        for (unsigned char c : utf8)
            hash = (hash ^ c) * 1099511628211ULL;
        char tail[32];
        std::snprintf(tail, sizeof tail, "%016llx.notify", static_cast<unsigned long long>(hash));
        path = platform::runtime_folder() + "/varnwick-" + std::to_string(getuid()) + "-" + tail;
    }
    return path;
}

bool address_of(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A socket file there that belongs to this user.
bool own_socket(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

// Whether a program listens on the socket (a stale file refuses the connection).
bool someone_listens(const std::string& path) {
    sockaddr_un address;
    if (!address_of(path, address))
        return false;
    const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool live = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return live;
}

// Becomes the listener for a name unless another program of this user already is.
void listen_for(UINT id, const std::wstring& name) {
    auto& n = notify();
    if (n.listeners.count(id))
        return;
    const std::string path = socket_path(name);
    sockaddr_un address;
    if (!address_of(path, address))
        return;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (!own_socket(path)) {
            platform::diagnostic(
                ("single-instance socket left alone, it is not this user's socket: " + path).c_str());
            return;
        }
        if (someone_listens(path))
            return;
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    chmod(path.c_str(), 0600);
    n.listeners[id] = Listener{fd, path};
}

void close_listener(Listener& listener) {
    if (listener.fd >= 0) {
        close(listener.fd);
        unlink(listener.path.c_str());
    }
    listener.fd = -1;
}

// Reads one datagram from a process of this user (others are read and dropped); false when
// none was waiting or it came from someone else.
bool receive(int fd, std::vector<unsigned char>& bytes, bool& more) {
    bytes.assign(sizeof(Notice) + 1, 0);  // one byte more, so that a longer datagram shows
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(ucred))];
    iovec vector{bytes.data(), bytes.size()};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT);
    more = got >= 0;
    if (got < 0 || (message.msg_flags & MSG_CTRUNC))
        return false;
    bytes.resize(static_cast<std::size_t>(got));
    if (message.msg_flags & MSG_TRUNC)
        bytes.push_back(0);
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            return credentials.uid == getuid();
        }
    }
    return false;
}

}  // namespace

namespace platform::detail {

bool parse_notice(const void* bytes, std::size_t size, std::u16string& name, std::uint64_t& wparam,
                  std::int64_t& lparam) {
    if (bytes == nullptr || size != sizeof(Notice))
        return false;
    Notice notice;
    std::memcpy(&notice, bytes, sizeof notice);
    if (std::memcmp(notice.magic, kMagic, sizeof kMagic) != 0 || notice.reserved != 0)
        return false;
    name.assign(notice.name, kNameUnits);
    const std::size_t end = name.find(u'\0');
    if (end != std::u16string::npos)
        name.resize(end);
    if (name.empty())
        return false;
    wparam = notice.wparam;
    lparam = notice.lparam;
    return true;
}

std::string make_notice(const std::u16string& name, std::uint64_t wparam, std::int64_t lparam) {
    Notice notice{};
    std::memcpy(notice.magic, kMagic, sizeof kMagic);
    std::memcpy(notice.name, name.data(), std::min(name.size(), kNameUnits) * sizeof(char16_t));
    notice.wparam = wparam;
    notice.lparam = lparam;
    return std::string(reinterpret_cast<const char*>(&notice), sizeof notice);
}

std::wstring registered_message_name(UINT message) {
    auto& n = notify();
    auto found = n.names.find(message);
    return found == n.names.end() ? std::wstring() : found->second;
}

void poll_notify_socket() {
    auto& n = notify();
    for (auto& [id, listener] : n.listeners) {
        if (listener.fd < 0)
            continue;
        const std::u16string expected = utf16_from_wide(lower(n.names[id])).substr(0, kNameUnits);
        bool more = true;
        for (int i = 0; i < 64 && more; ++i) {
            std::vector<unsigned char> bytes;
            if (!receive(listener.fd, bytes, more))
                continue;
            std::u16string name;
            std::uint64_t wparam = 0;
            std::int64_t lparam = 0;
            if (!parse_notice(bytes.data(), bytes.size(), name, wparam, lparam) || name != expected)
                continue;
            for (auto& w : top_level_windows()) {
                post(w->handle, id, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
            }
        }
    }
}

bool send_notify_to_other_instance(UINT message, WPARAM wparam, LPARAM lparam) {
    auto& n = notify();
    auto name = n.names.find(message);
    if (name == n.names.end())
        return false;
    if (auto own = n.listeners.find(message); own != n.listeners.end() && own->second.fd >= 0)
        return false;
    const std::string path = socket_path(name->second);
    sockaddr_un address;
    if (!address_of(path, address) || !own_socket(path))
        return false;
    const std::string notice = make_notice(utf16_from_wide(lower(name->second)), wparam, lparam);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool sent = sendto(fd, notice.data(), notice.size(), 0, reinterpret_cast<sockaddr*>(&address),
                             sizeof address) == static_cast<ssize_t>(notice.size());
    close(fd);
    return sent;
}

void reset_notify_state() {
    for (auto& [id, listener] : notify().listeners)
        close_listener(listener);
    notify().listeners.clear();
}

}  // namespace platform::detail

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (name == nullptr || *name == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& n = notify();
    const std::wstring key = lower(name);
    auto found = n.ids.find(key);
    if (found != n.ids.end()) {
        listen_for(found->second, found->first);
        return found->second;
    }
    if (n.next == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const UINT id = n.next++;
    if (n.next > 0xFFFF)
        n.next = 0;
    n.ids[key] = id;
    n.names[id] = name;
    listen_for(id, name);
    return id;
}

UINT RegisterWindowMessageA(LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterWindowMessageW(platform::wide_from_cp1251(name).c_str());
}
