// SPDX-License-Identifier: GPL-3.0-or-later
// Servers that try to hold or flood the client: a reply dripped byte by
// byte, an endless body, replies that are no table, a flood of cookies; and
// the idle handler that keeps a window alive and can cancel a request.
#include "http/client.h"
#include "http/cookie_jar.h"

#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using http_test::exchange;
using http_test::piece;
using http_test::test_server;

// One byte every `pause`, `count` times.
std::vector<piece> drip(const std::string& head, char byte, int count,
                        std::chrono::milliseconds pause) {
    std::vector<piece> pieces{{head}};
    for (int i = 0; i < count; ++i)
        pieces.push_back({std::string(1, byte), pause});
    return pieces;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

TEST(Hostile, drippedBody_overallLimitEndsGet) {
    test_server server(
        {{exchange{drip("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 'x', 100, 100ms), true}},
         {http_test::reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello")}});
    http::client client;
    client.set_time_limits(2s, 2s);
    client.set_overall_limits(2s, 800ms);
    std::string body = "old";
    const auto start = clock_type::now();
    EXPECT_THROW(client.get(server.url(), body), http::error);
    const double took = seconds_since(start);
    EXPECT_GE(took, 0.7);
    EXPECT_LT(took, 2.0);
    EXPECT_EQ(body, "old");
    // The client goes on with the next request.
    client.get(server.url(), body);
    EXPECT_EQ(body, "oldhello");
}

TEST(Hostile, drippedHeaders_overallLimitEndsHead) {
    std::vector<piece> pieces{{"HTTP/1.1 200 OK\r\n"}};
    for (int i = 0; i < 100; ++i)
        pieces.push_back({"X-Slow: " + std::to_string(i) + "\r\n", 100ms});
    test_server server({{exchange{pieces, true}}});
    http::client client;
    client.set_time_limits(2s, 2s);
    client.set_overall_limits(800ms, 10s);
    const auto start = clock_type::now();
    EXPECT_THROW(client.head(server.url()), http::error);
    EXPECT_LT(seconds_since(start), 2.0);
}

// The stall limit is a time without any byte, the head's bytes included: a
// head that keeps coming, however slowly, is no stall, while a pause in it
// longer than the limit is.
TEST(Hostile, headDrippedFasterThanStallLimit_succeeds_pauseInHeadStalls) {
    std::vector<piece> dripped{{"HTTP/1.1 200 OK\r\nX-Slow: "}};
    for (char c : std::string("123456789\r\nContent-Length: 2\r\n\r\nok"))
        dripped.push_back({std::string(1, c), 60ms});
    std::vector<piece> paused{
        {"HTTP/1.1 200 OK\r\nX-Slow: 12"}, {"34\r\n", 500ms}, {"Content-Length: 2\r\n\r\nok"}};
    test_server server({{exchange{dripped, true}}, {exchange{paused, true}}});
    http::client client;
    client.set_time_limits(2s, 300ms);
    std::string body;
    const auto start = clock_type::now();
    client.get(server.url(), body);
    EXPECT_EQ(body, "ok");
    // Far longer than the stall limit, so the limit was reset along the way.
    EXPECT_GT(seconds_since(start), 1.5);

    EXPECT_THROW(client.get(server.url(), body), http::error);
    EXPECT_EQ(body, "ok");
}

TEST(Hostile, endlessBody_stopsAtCallersLimitWithBoundedMemory) {
    exchange endless{{{"HTTP/1.1 200 OK\r\n\r\n"}}, false, std::string(16 * 1024, 'R')};
    test_server server({{endless}});
    http::client client;
    client.set_time_limits(2s, 2s);
    constexpr std::size_t limit = 4 << 20;
    std::int32_t last = 0;
    http::work_events events;
    events.work = [&](http::work_mode, std::int32_t count) { last = count; };
    std::string body = "old";
    EXPECT_THROW(client.get(server.url(), body, events, limit), http::error);
    EXPECT_EQ(body, "old");
    EXPECT_GT(last, 0);
    EXPECT_LE(static_cast<std::size_t>(last), limit);
}

struct BodyCase {
    const char* name;
    std::string reply;
    std::string body;
    std::string events;
};
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// Replies that are no table still succeed here: refusing them is the
// update's business. What matters is the progress they announce.
const BodyCase body_cases[] = {
    {"noContent204", "HTTP/1.1 204 No Content\r\n\r\n", "", "begin 0; end"},
    {"emptyWithLength", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", "begin 0; end"},
    {"html", "HTTP/1.1 200 OK\r\nContent-Length: 13\r\n\r\n<html></html>", "<html></html>",
     "begin 13; work 13; end"},
    {"noLength_toTheClose", "HTTP/1.1 200 OK\r\n\r\nA=1\n", "A=1\n", "begin 0; work 4; end"},
};

class NoTable : public testing::TestWithParam<BodyCase> {};

TEST_P(NoTable, get_returnsBodyWithItsAnnouncedLength) {
    const BodyCase& c = GetParam();
    test_server server({{http_test::reply_and_close(c.reply)}});
    http::client client;
    client.set_time_limits(2s, 2s);
    std::string log;
    auto add = [&](const std::string& s) { log += log.empty() ? s : "; " + s; };
    http::work_events events{
        [&](http::work_mode, std::int32_t max) { add("begin " + std::to_string(max)); },
        [&](http::work_mode, std::int32_t n) { add("work " + std::to_string(n)); },
        [&](http::work_mode) { add("end"); }};
    std::string body;
    client.get(server.url(), body, events);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(log, c.events);
}

INSTANTIATE_TEST_SUITE_P(Replies, NoTable, testing::ValuesIn(body_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// 7,000 cookies in every reply: the jar keeps its limits, the Cookie line
// stays bounded and every later request still goes out.
TEST(Hostile, cookieFlood_jarBoundedAndRequestsGoOn) {
    auto flood = [](int round) {
        std::string reply = "HTTP/1.1 200 OK\r\n";
        for (int i = 0; i < 7000; ++i)
            reply += "Set-Cookie: c" + std::to_string(round) + "_" + std::to_string(i) + "=" +
                     std::string(12, 'v') + "\r\n";
        return reply + "Content-Length: 2\r\n\r\nok";
    };
    std::vector<exchange> script;
    for (int round = 0; round < 4; ++round)
        script.push_back(http_test::reply(flood(round)));
    test_server server({script});
    http::client client;
    client.set_time_limits(2s, 5s);
    for (int round = 0; round < 4; ++round) {
        std::string body;
        ASSERT_NO_THROW(client.get(server.url(), body)) << "round " << round;
        EXPECT_EQ(body, "ok");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        const std::string& r = requests[0][i];
        const std::size_t at = r.find("Cookie: ");
        ASSERT_NE(at, std::string::npos);
        const std::string line = r.substr(at, r.find("\r\n", at) - at);
        // The newest 50 of the host, from the latest flood.
        EXPECT_LE(line.size(), 8 + http::cookie_jar::max_per_domain * 24) << i;
        EXPECT_NE(line.find("c" + std::to_string(i - 1) + "_6999="), std::string::npos);
        EXPECT_EQ(line.find("c" + std::to_string(i - 1) + "_6949="), std::string::npos);
    }
}

TEST(Hostile, idleHandler_calledWhileWaitingAndCancels) {
    test_server server(
        {{exchange{{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}, {"hello", 300ms}}, true}},
         {exchange{{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"}, {"hello", 5s}}, true}}});
    http::client client;
    client.set_time_limits(2s, 10s);
    int calls = 0;
    bool go_on = true;
    client.set_idle([&] {
        ++calls;
        return go_on;
    });
    std::string body;
    client.get(server.url(), body);
    EXPECT_EQ(body, "hello");
    // About every 10 ms over 300 ms.
    EXPECT_GE(calls, 10);

    calls = 0;
    client.set_idle([&] { return ++calls < 5; });
    body.clear();
    const auto start = clock_type::now();
    EXPECT_THROW(client.get(server.url(), body), http::cancelled);
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_EQ(body, "");
    EXPECT_EQ(calls, 5);
}

} // namespace
