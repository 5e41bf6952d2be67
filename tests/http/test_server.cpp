#include "test_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace http_test {

namespace {

int bound_socket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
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
    ::close(fd);
    return port;
}

full_listener::full_listener() {
    listen_fd_ = bound_socket();
    if (::listen(listen_fd_, 0) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("listen failed");
    }
    port_ = port_of(listen_fd_);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port_);
    // A backlog of 0 still admits one connection; fill it without waiting.
    for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        queued_.push_back(fd);
    }
}

full_listener::~full_listener() {
    for (int fd : queued_)
        ::close(fd);
    ::close(listen_fd_);
}

test_server::test_server(std::vector<connection_script> connections)
    : scripts_(std::move(connections)) {
    listen_fd_ = bound_socket();
    if (::listen(listen_fd_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(listen_fd_);
        throw std::runtime_error("listen failed");
    }
    port_ = port_of(listen_fd_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

test_server::~test_server() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    acceptor_.join();
    for (std::thread& t : connections_)
        t.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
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
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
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
    pollfd wake{wake_[0], POLLIN, 0};
    return ::poll(&wake, 1, static_cast<int>(ms.count())) == 0;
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
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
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
            ::close(fd);
            return;
        }
        record(request);
        for (const piece& p : step.reply) {
            if (!pause(p.pause)) {
                ::close(fd);
                return;
            }
            ::send(fd, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL);
        }
        while (!step.repeat.empty()) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) {
                ::close(fd);
                return;
            }
            if (::send(fd, step.repeat.data(), step.repeat.size(), MSG_NOSIGNAL | MSG_DONTWAIT) <
                    0 &&
                errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd);
                return;
            }
        }
        if (step.close_after) {
            ::close(fd);
            return;
        }
    }
    std::string request;
    read_request(fd, pending, request);
    if (!request.empty())
        record(request);
    ::close(fd);
}

} // namespace http_test
