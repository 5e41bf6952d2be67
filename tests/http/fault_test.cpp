// SPDX-License-Identifier: GPL-3.0-or-later
// Servers that misbehave during a download: a body cut off, a stall, a wrong
// Content-Length, a body larger than the caller accepts; and the client going
// on after each of them.
#include "http/client.h"
#include "http/cookie_jar.h"

#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using http_test::exchange;
using http_test::piece;
using http_test::test_server;

struct quick_client : http::client {
    quick_client() { set_time_limits(1s, 1s); }
};

struct Case {
    const char* name;
    std::vector<piece> reply;
    bool close_after;
    bool succeeds;
    const char* body; // appended behind "old:" on success
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case cases[] = {
    {"closedMidBody", {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}}, true, false, ""},
    {"closedMidChunk",
     {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabc"}},
     true,
     false,
     ""},
    {"closedInChunkTrailer",
     {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"}},
     true,
     false,
     ""},
    // The rest of the headers never comes: the stall limit ends the wait.
    {"stallInHeaders",
     {{"HTTP/1.1 200 OK\r\nContent-"}, {"Length: 5\r\n\r\nhello", 30s}},
     false,
     false,
     ""},
    // Bytes beyond the announced length are no part of the body.
    {"lengthShorterThanBody",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"}},
     false,
     true,
     "abc"},
    {"lengthShorterThanBodyThenClose",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"}},
     true,
     true,
     "abc"},
    {"negativeLength", {{"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"}}, true, false, ""},
    {"conflictingLengths",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhello"}},
     true,
     false,
     ""},
    {"lengthNotANumber",
     {{"HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\nhello"}},
     true,
     false,
     ""},
    // A length too long to hold gives no end to the body: refused, not read
    // to the close.
    {"lengthBeyond64Bits",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello"}},
     true,
     false,
     ""},
    {"lengthGivenTwiceAlike",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello"}},
     false,
     true,
     "hello"},
};

class BrokenReply : public testing::TestWithParam<Case> {};

// The GET fails or succeeds as listed; a failure leaves what the caller's
// buffer held before, and the client then serves the next request.
TEST_P(BrokenReply, getOutcomeAsListed_clientServesNextRequest) {
    const Case& c = GetParam();
    test_server server({{exchange{c.reply, c.close_after}},
                        {exchange{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, false}}});
    quick_client client;
    std::string body = "old:";
    if (c.succeeds) {
        client.get(server.url(), body);
        EXPECT_EQ(body, std::string("old:") + c.body);
    } else {
        EXPECT_THROW(client.get(server.url(), body), http::error);
        EXPECT_EQ(body, "old:");
    }
    std::string next;
    client.get(server.url(), next);
    EXPECT_EQ(next, "ok");
}

INSTANTIATE_TEST_SUITE_P(Replies, BrokenReply, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    const char* length;   // the Content-Length value
    std::size_t max_body; // the caller's limit
    const char* says;     // in the error's text
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

const LengthCase refused_lengths[] = {
    {"trailingLetters", "12abc", no_limit, "unreadable Content-Length"},
    {"beyond63Bits", "9223372036854775813", no_limit, "unreadable Content-Length"},
    {"plusSign", "+5", no_limit, "unreadable Content-Length"},
    {"list", "5, 5", no_limit, "unreadable Content-Length"},
    {"innerBlank", "1 2", no_limit, "unreadable Content-Length"},
    {"twoToThe31", "2147483648", no_limit, "larger than 2147483647 bytes"},
    {"largestOf63Bits", "9223372036854775807", no_limit, "larger than 2147483647 bytes"},
    {"beyondCallersLimit", "11", 10, "larger than 10 bytes"},
};

class RefusedLength : public testing::TestWithParam<LengthCase> {};

// A Content-Length that cannot frame the body, or that announces more than
// may be taken, ends the GET before a byte of the body is read, although the
// body keeps coming: no progress, the caller's buffer as it was, and the
// client serves the next request.
TEST_P(RefusedLength, get_failsBeforeTheBody_clientServesNextRequest) {
    const LengthCase& c = GetParam();
    exchange endless{{{"HTTP/1.1 200 OK\r\nContent-Length: " + std::string(c.length) + "\r\n\r\n"}},
                     false,
                     std::string(4096, 'x')};
    test_server server(
        {{endless}, {exchange{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, false}}});
    quick_client client;
    std::string body = "old:";
    int events = 0;
    http::work_events count{[&](http::work_mode, std::int32_t) { ++events; },
                            [&](http::work_mode, std::int32_t) { ++events; },
                            [&](http::work_mode) { ++events; }};
    try {
        client.get(server.url(), body, count, c.max_body);
        ADD_FAILURE() << "no error";
    } catch (const http::error& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(body, "old:");
    EXPECT_EQ(events, 0);
    std::string next;
    client.get(server.url(), next);
    EXPECT_EQ(next, "ok");
}

INSTANTIATE_TEST_SUITE_P(Replies, RefusedLength, testing::ValuesIn(refused_lengths),
                         [](const auto& info) { return std::string(info.param.name); });

// A body without end, as far as the client can tell: no length, pieces that
// keep coming. The caller bounds it from the progress event; its exception
// ends the transfer, reaches the caller and leaves the buffer as it was.
TEST(HttpFault, bodyBeyondCallersLimit_progressHandlerEndsTransfer) {
    std::vector<piece> reply{{"HTTP/1.1 200 OK\r\n\r\n"}};
    for (int i = 0; i < 64; ++i)
        reply.push_back({std::string(64 * 1024, 'x')});
    test_server server({{exchange{reply, true}}});
    quick_client client;
    std::string body = "old";
    http::work_events events;
    std::int32_t last = 0;
    events.work = [&](http::work_mode, std::int32_t count) {
        last = count;
        if (count > 1024 * 1024)
            throw std::length_error("too long");
    };
    EXPECT_THROW(client.get(server.url(), body, events), std::length_error);
    EXPECT_EQ(body, "old");
    EXPECT_GT(last, 1024 * 1024);
    EXPECT_LT(last, 3 * 1024 * 1024);
}

// A Max-Age beyond any clock keeps the cookie, without overflow.
TEST(HttpFault, cookieWithHugeMaxAge_isKeptAndSent) {
    http::cookie_jar jar;
    const std::int64_t now = 1700000000;
    jar.set_cookie("a=1; Max-Age=9223372036854775807", "example.org", "/", now);
    jar.set_cookie("b=2; Max-Age=-9223372036854775808", "example.org", "/", now);
    EXPECT_EQ(jar.cookie_header("example.org", "/", now), "a=1");
    EXPECT_EQ(jar.cookie_header("example.org", "/", std::numeric_limits<std::int64_t>::max() - 1),
              "a=1");
}

} // namespace
