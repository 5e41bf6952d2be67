// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <stdexcept>

namespace http_test {

namespace {

#ifdef _WIN32
// Winsock under the POSIX names this file uses; sockets fit in an int.
constexpr int SOCK_CLOEXEC = 0;
constexpr int MSG_NOSIGNAL = 0;
constexpr int MSG_DONTWAIT = 0;
using socklen_t = int;
using pollfd = WSAPOLLFD;
int close_socket(int fd) {
    return ::closesocket(static_cast<SOCKET>(fd));
}
int poll_sockets(pollfd* fds, unsigned long n, int timeout) {
    return ::WSAPoll(fds, n, timeout);
}
struct winsock_started {
    winsock_started() {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
};
const winsock_started winsock;
#else
int close_socket(int fd) {
    return ::close(fd);
}
int poll_sockets(pollfd* fds, nfds_t n, int timeout) {
    return ::poll(fds, n, timeout);
}
#endif

pollfd entry(int fd, short events) {
    pollfd p{};
    p.fd = fd;
    p.events = events;
    return p;
}

int bound_socket() {
    const int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close_socket(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

// Two connected sockets: a byte sent into the second wakes every poll on
// the first (a pipe would do on POSIX, but Winsock polls only sockets).
bool wake_pair(int ends[2]) {
    const int listener = bound_socket();
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    bool ok = ::listen(listener, 1) == 0;
    ends[1] = ok ? static_cast<int>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) : -1;
    ok = ok && ends[1] >= 0 &&
         ::connect(ends[1], reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ends[0] = ok ? static_cast<int>(::accept(listener, nullptr, nullptr)) : -1;
    close_socket(listener);
    return ok && ends[0] >= 0;
}

std::uint16_t port_of(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

} // namespace

exchange reply(std::string bytes) {
    return exchange{{piece{std::move(bytes)}}, false};
}

exchange reply_and_close(std::string bytes) {
    return exchange{{piece{std::move(bytes)}}, true};
}

std::uint16_t dead_port() {
    const int fd = bound_socket();
    const std::uint16_t port = port_of(fd);
    close_socket(fd);
    return port;
}

full_listener::full_listener() {
    listen_fd_ = bound_socket();
    if (::listen(listen_fd_, 0) != 0) {
        close_socket(listen_fd_);
        throw std::runtime_error("listen failed");
    }
    port_ = port_of(listen_fd_);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    // A backlog of 0 still admits one connection; fill it without waiting.
    for (int i = 0; i < 2; ++i) {
#ifdef _WIN32
        const int fd = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
        u_long non_blocking = 1;
        if (fd >= 0)
            ::ioctlsocket(static_cast<SOCKET>(fd), FIONBIO, &non_blocking);
#else
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#endif
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        queued_.push_back(fd);
    }
}

full_listener::~full_listener() {
    for (int fd : queued_)
        close_socket(fd);
    close_socket(listen_fd_);
}

test_server::test_server(std::vector<connection_script> connections)
    : scripts_(std::move(connections)) {
    listen_fd_ = bound_socket();
    if (::listen(listen_fd_, 16) != 0 || !wake_pair(wake_)) {
        close_socket(listen_fd_);
        throw std::runtime_error("listen failed");
    }
    port_ = port_of(listen_fd_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

test_server::~test_server() {
    const char stop = 1;
    [[maybe_unused]] const auto written = ::send(wake_[1], &stop, 1, MSG_NOSIGNAL);
    acceptor_.join();
    for (std::thread& t : connections_)
        t.join();
    close_socket(listen_fd_);
    close_socket(wake_[0]);
    close_socket(wake_[1]);
}

std::string test_server::url(std::string_view path, std::string_view host) const {
    return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<std::vector<std::string>> test_server::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void test_server::accept_loop() {
    for (;;) {
        pollfd fds[2] = {entry(listen_fd_, POLLIN), entry(wake_[0], POLLIN)};
        if (poll_sockets(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
#ifdef _WIN32
        const int fd = static_cast<int>(::accept(listen_fd_, nullptr, nullptr));
#else
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
#endif
        if (fd < 0)
            continue;
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            index = requests_.size();
            requests_.emplace_back();
        }
        connections_.emplace_back([this, fd, index] { serve(fd, index); });
    }
}

// Waits for `ms`; false when the server is stopping.
bool test_server::pause(std::chrono::milliseconds ms) {
    if (ms.count() == 0)
        return true;
    pollfd wake = entry(wake_[0], POLLIN);
    return poll_sockets(&wake, 1, static_cast<int>(ms.count())) == 0;
}

// Waits until the piece's ready() holds, ten seconds at most (then the
// test's own checks tell what went wrong); false when the server is stopping.
bool test_server::wait_until_ready(const piece& p) {
    if (!p.ready)
        return true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!p.ready() && std::chrono::steady_clock::now() < give_up)
        if (!pause(std::chrono::milliseconds(5)))
            return false;
    return true;
}

// Reads up to the empty line that ends a request's header; false when the
// peer closed first or the server is stopping. A cut-off request is still
// recorded.
bool test_server::read_request(int fd, std::string& pending, std::string& request) {
    for (;;) {
        if (const std::size_t end = pending.find("\r\n\r\n"); end != std::string::npos) {
            request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            return true;
        }
        pollfd fds[2] = {entry(fd, POLLIN), entry(wake_[0], POLLIN)};
        if (poll_sockets(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return false;
        char buffer[4096];
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            request = pending;
            return false;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

void test_server::serve(int fd, std::size_t index) {
    const connection_script none;
    const connection_script& script = index < scripts_.size() ? scripts_[index] : none;
    std::string pending;
    auto record = [&](const std::string& request) {
        std::lock_guard lock(mutex_);
        requests_[index].push_back(request);
    };
    for (const exchange& step : script) {
        std::string request;
        if (!read_request(fd, pending, request)) {
            if (!request.empty())
                record(request);
            close_socket(fd);
            return;
        }
        record(request);
        for (const piece& p : step.reply) {
            if (!wait_until_ready(p) || !pause(p.pause)) {
                close_socket(fd);
                return;
            }
            ::send(fd, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL);
        }
        while (!step.repeat.empty()) {
            pollfd fds[2] = {entry(fd, POLLOUT), entry(wake_[0], POLLIN)};
            if (poll_sockets(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                close_socket(fd);
                return;
            }
            if (::send(fd, step.repeat.data(), step.repeat.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <
                    0 &&
                errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                close_socket(fd);
                return;
            }
        }
        if (step.close_after) {
            close_socket(fd);
            return;
        }
    }
    std::string request;
    read_request(fd, pending, request);
    if (!request.empty())
        record(request);
    close_socket(fd);
}

} // namespace http_test
