// SPDX-License-Identifier: GPL-3.0-or-later
// Loopback HTTP server for the client tests: serves scripted replies on
// 127.0.0.1 from threads of the test binary and records every request's raw
// bytes per connection. POSIX sockets, or Winsock on Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace http_test {

// Bytes sent after a pause. With `ready`, the pause starts only once
// ready() holds (asked every few milliseconds from the server's thread, for
// ten seconds at most), so that a test can send the next bytes only after the
// client has shown what it did with the previous ones, however slowly a
// loaded machine runs it.
struct piece {
    std::string bytes;
    std::chrono::milliseconds pause{0};
    std::function<bool()> ready{};
};

// What the server does once it has read one request on a connection.
struct exchange {
    exchange(std::vector<piece> reply = {}, bool close_after = false, std::string repeat = {})
        : reply(std::move(reply)), close_after(close_after), repeat(std::move(repeat)) {}
    std::vector<piece> reply;
    bool close_after = false;
    // Sent over and over after the reply until the client goes away or the
    // server stops: an endless body.
    std::string repeat;
};

// The exchanges of one connection, in order. A request beyond them is
// recorded and answered by closing the connection.
using connection_script = std::vector<exchange>;

// A reply sent whole, the connection kept open.
exchange reply(std::string bytes);
// A reply sent whole, then the connection closed.
exchange reply_and_close(std::string bytes);

class test_server {
public:
    // Connections get the scripts in the order they are accepted.
    explicit test_server(std::vector<connection_script> connections);
    ~test_server();
    test_server(const test_server&) = delete;
    test_server& operator=(const test_server&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path = "/rda.txt", std::string_view host = "127.0.0.1") const;

    // The raw requests received so far, per accepted connection.
    std::vector<std::vector<std::string>> requests() const;

private:
    void accept_loop();
    void serve(int fd, std::size_t index);
    bool read_request(int fd, std::string& pending, std::string& request);
    bool pause(std::chrono::milliseconds ms);
    bool wait_until_ready(const piece& p);

    std::vector<connection_script> scripts_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1}; // written once to stop every thread
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens.
std::uint16_t dead_port();

// A listening port whose queue of unaccepted connections is full, so a
// further connection attempt gets no answer.
class full_listener {
public:
    full_listener();
    ~full_listener();
    full_listener(const full_listener&) = delete;
    full_listener& operator=(const full_listener&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int listen_fd_ = -1;
    std::vector<int> queued_;
    std::uint16_t port_ = 0;
};

} // namespace http_test
