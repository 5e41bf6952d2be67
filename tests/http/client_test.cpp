// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/client.h"

#include "test_server.h"

#include "support/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using http_test::connection_script;
using http_test::exchange;
using http_test::piece;
using http_test::reply;
using http_test::reply_and_close;
using http_test::test_server;

// Runs http::client against a scripted local server and checks both what head and get hand back
// and the bytes that reached the server. A script is a list of connections, each a list of replies
// in the order they are given out. A test builds the server, makes its calls on one client, then
// reads server.requests(), indexed the same way: requests[0][1] is the second request on the first
// connection. Cookies and the open connection carry over from call to call, so the order of calls
// within a test matters. Cases that differ mainly in the reply come from tables.
const std::string ok_hello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";

std::string request_bytes(const char* method, const test_server& server, const char* path,
                          const std::string& cookie = {}) {
    std::string r = std::string(method) + " " + path + " HTTP/1.1\r\n" +
                    "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" +
                    "Accept: text/html, */*\r\n" + "Accept-Encoding: identity\r\n" +
                    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    // Without a cookie the line is left out altogether, so comparing with the default also proves
    // that no Cookie header was sent.
    if (!cookie.empty())
        r += "Cookie: " + cookie + "\r\n";
    return r + "\r\n";
}

// A client with short limits, so a failing test ends quickly.
struct quick_client : http::client {
    // The first limit bounds the connecting, the second a stall once connected. Tests that depend
    // on one of the limits set their own on a plain http::client.
    quick_client() { set_time_limits(2s, 2s); }
};

// Records the progress events of a GET as text: "begin 5; work 5; end".
struct event_log {
    std::string text;
    // The handlers hold a pointer to this log, so it has to stay in place until the transfer is
    // over. Events of write mode get the prefix "write ", which makes them fail a comparison
    // written for a GET.
    http::work_events events() {
        // The separator goes in front of each event but the first, so the text has none at its
        // end. The copies of this lambda in the three handlers append to the same text.
        auto add = [this](const std::string& s) { text += text.empty() ? s : "; " + s; };
        return {[add](http::work_mode m, std::int32_t max) {
                    add(std::string(m == http::work_mode::read ? "" : "write ") + "begin " +
                        std::to_string(max));
                },
                [add](http::work_mode m, std::int32_t count) {
                    add(std::string(m == http::work_mode::read ? "" : "write ") + "work " +
                        std::to_string(count));
                },
                [add](http::work_mode m) {
                    add(std::string(m == http::work_mode::read ? "" : "write ") + "end");
                }};
    }
};

TEST(Client, head_sendsExactRequestAndReadsReply) {
    test_server server({{reply("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n"
                               "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n")}});
    quick_client client;
    const http::head_reply r = client.head(server.url());
    EXPECT_EQ(r.content_length, 1234);
    EXPECT_EQ(r.last_modified, std::optional<std::int64_t>(784111777)); // 1994-11-06 08:49:37
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The sizes are asserted, not just expected: a failed ASSERT leaves the test before the
    // indexing below could go out of range.
    ASSERT_EQ(requests[0].size(), 1u);
    EXPECT_EQ(requests[0][0], request_bytes("HEAD", server, "/rda.txt"));
}

// A missing length is -1, which keeps it apart from a real length of 0, and a missing date is an
// empty optional, not the time 0.
TEST(Client, head_withoutHeaders_givesMinusOneAndZero) {
    test_server server({{reply("HTTP/1.1 200 OK\r\n\r\n")}});
    quick_client client;
    const http::head_reply r = client.head(server.url());
    EXPECT_EQ(r.content_length, -1);
    EXPECT_EQ(r.last_modified, std::nullopt);
}

TEST(Client, get_sendsExactRequestAndAppendsBody) {
    test_server server({{reply(ok_hello)}});
    quick_client client;
    // The buffer starts non-empty to show that get appends to it and does not replace what it
    // holds.
    std::string body = "old:";
    client.get(server.url("/db/rda.txt"), body);
    EXPECT_EQ(body, "old:hello");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 1u);
    EXPECT_EQ(requests[0][0], request_bytes("GET", server, "/db/rda.txt"));
}

// A HEAD reply's Content-Length, however bad, is read by us and leaves the
// connection usable for the GET that follows.
struct HeadLengthCase {
    const char* name;
    const char* header; // the whole header line, or "" for none
    std::int32_t expected;
};

// The result is 32 bits wide, so 99999999999 is reported as -1 and not cut down to its low bits. A
// readable negative number passes through, as -5 does, so -1 is not the one negative value that
// can come back.
const HeadLengthCase head_length_cases[] = {
    {"plain", "Content-Length: 1234\r\n", 1234},
    {"blanks", "Content-Length:    77   \r\n", 77},
    {"lowerCaseName", "content-length: 5\r\n", 5},
    {"letters", "Content-Length: abc\r\n", -1},
    {"negative", "Content-Length: -5\r\n", -5},
    {"tooLarge", "Content-Length: 99999999999\r\n", -1},
    {"beyond64Bits", "Content-Length: 99999999999999999999999\r\n", -1},
    {"empty", "Content-Length:\r\n", -1},
    {"missing", "", -1},
};

class HeadLength : public testing::TestWithParam<HeadLengthCase> {};

TEST_P(HeadLength, head_readsValue_andConnectionServesGet) {
    // The header lines bring their own line ends. With "" the status line is followed directly by
    // the blank line, which is still a complete head.
    test_server server({{reply(std::string("HTTP/1.1 200 OK\r\n") + GetParam().header + "\r\n"),
                         reply(ok_hello)}});
    quick_client client;
    EXPECT_EQ(client.head(server.url()).content_length, GetParam().expected);
    std::string body;
    client.get(server.url(), body);
    EXPECT_EQ(body, "hello");
    // One entry per connection: a size of 1 shows that the GET went over the connection the HEAD
    // had opened.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The name becomes part of the test's name, so it has to be unique within its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, HeadLength, testing::ValuesIn(head_length_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies to a GET: success with body and progress, or a failure that leaves
// the body as it was.
struct GetCase {
    const char* name;
    std::vector<piece> reply;
    // Needed where the close itself has a meaning: it ends a body that has neither length nor
    // chunks, and it cuts short one that does.
    bool close_after;
    bool succeeds;
    const char* body;
    // Empty if the reply is refused before its body, so that not even "begin" is reported.
    const char* events;
};

// "begin" carries the announced length, or 0 if none applies, as with chunks or a body read to the
// close. "work" carries the running total, not the size of the piece: ab, cd, ef give 2, 4, 6.
// Chunked coding wins over a Content-Length of 99. An empty body has no "work", and a body cut off
// still gets its "end". A Location makes a 200 fail, but on the interim 100 it has no effect, as
// the reply that follows it decides.
const GetCase get_cases[] = {
    {"contentLength", {{ok_hello}}, false, true, "hello", "begin 5; work 5; end"},
    {"contentLengthInPieces",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab"}, {"cd", 50ms}, {"ef", 50ms}},
     false,
     true,
     "abcdef",
     "begin 6; work 2; work 4; work 6; end"},
    {"chunkedInPieces",
     {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"4\r\nabcd\r\n", 50ms},
      {"3\r\nefg\r\n", 50ms},
      {"0\r\n\r\n", 50ms}},
     false,
     true,
     "abcdefg",
     "begin 0; work 4; work 7; end"},
    {"chunkedIgnoresContentLength",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: Chunked\r\n\r\n"
       "2\r\nab\r\n0\r\n\r\n"}},
     false,
     true,
     "ab",
     "begin 0; work 2; end"},
    {"contentLengthZero",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}},
     false,
     true,
     "",
     "begin 0; end"},
    {"untilClose",
     {{"HTTP/1.1 200 OK\r\n\r\nabc"}, {"def", 50ms}},
     true,
     true,
     "abcdef",
     "begin 0; work 3; work 6; end"},
    {"continueThenOk",
     {{"HTTP/1.1 100 Continue\r\nLocation: /elsewhere\r\n\r\n"}, {ok_hello, 50ms}},
     false,
     true,
     "hello",
     "begin 5; work 5; end"},
    {"http10Reply", {{"HTTP/1.0 200 OK\r\n\r\nold"}}, true, true, "old", "begin 0; work 3; end"},
    {"truncatedBody",
     {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}},
     true,
     false,
     "",
     "begin 10; work 4; end"},
    {"truncatedChunk",
     {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\nabcd"}},
     true,
     false,
     "",
     "begin 0; work 4; end"},
    {"okWithLocation",
     {{"HTTP/1.1 200 OK\r\nLocation: http://127.0.0.1/x\r\nContent-Length: 5\r\n\r\nhello"}},
     false,
     false,
     "",
     ""},
    {"created",
     {{"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"}},
     false,
     true,
     "ok",
     "begin 2; work 2; end"},
    {"found",
     {{"HTTP/1.1 302 Found\r\nLocation: /rda2.txt\r\nContent-Length: 5\r\n\r\nmoved"}},
     false,
     false,
     "",
     ""},
    {"notModified", {{"HTTP/1.1 304 Not Modified\r\n\r\n"}}, false, false, "", ""},
    {"unauthorized",
     {{"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
       "Content-Length: 0\r\n\r\n"}},
     false,
     false,
     "",
     ""},
    {"proxyAuthRequired",
     {{"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"}},
     false,
     false,
     "",
     ""},
    {"notFound",
     {{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}},
     false,
     false,
     "",
     ""},
    {"serverError",
     {{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"}},
     false,
     false,
     "",
     ""},
    {"closedBeforeStatusLine", {}, true, false, "", ""},
    {"closedInHeaders", {{"HTTP/1.1 200 OK\r\nContent-Le"}}, true, false, "", ""},
    {"notHttp", {{"hello there\r\n\r\n"}}, true, false, "", ""},
};

// The events of a reply whose body came in pieces: a piece sent 50 ms after
// the last can still reach a busy machine's client together with it, so the
// events seen are those expected with some "work" steps merged: every other
// event, and the last "work", in their order, and nothing that is not among
// the expected.
testing::AssertionResult events_of_pieces(const std::string& seen, const std::string& expected) {
    auto split = [](const std::string& text) {
        std::vector<std::string> events;
        for (std::size_t at = 0; at < text.size();) {
            // At the last event find gives npos, which min turns into the text's length. The step
            // of 2 then moves past the end and stops the loop. An empty text gives an empty list.
            const std::size_t end = std::min(text.find("; ", at), text.size());
            events.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return events;
    };
    const std::vector<std::string> got = split(seen), want = split(expected);
    // Index of the first seen event not yet matched. It moves forward only on a match, so events
    // in the wrong order cannot pass.
    std::size_t g = 0;
    for (std::size_t w = 0; w < want.size(); ++w) {
        // A "work" may be absent only if another "work" comes right after it, whose total includes
        // it. With "begin 6; work 2; work 4; work 6; end" expected, "begin 6; work 6; end" passes,
        // but without "work 6" it fails, since that one is followed by "end".
        const bool may_merge =
            want[w].starts_with("work ") && w + 1 < want.size() && want[w + 1].starts_with("work ");
        if (g < got.size() && got[g] == want[w])
            ++g;
        else if (!may_merge)
            return testing::AssertionFailure() << "events \"" << seen << "\" are not \"" << expected
                                               << "\" with work steps merged";
    }
    // Catches events left over once the expected ones are used up. For an expected "" the loop
    // does not run at all, and a seen "begin 0" is found here, as 0 is not 1.
    if (g != got.size())
        return testing::AssertionFailure()
               << "events \"" << seen << "\" hold more than \"" << expected << "\"";
    return testing::AssertionSuccess();
}

class GetReply : public testing::TestWithParam<GetCase> {};

TEST_P(GetReply, get_succeedsOnlyFor2xxWithoutLocation) {
    const GetCase& c = GetParam();
    test_server server({{exchange{c.reply, c.close_after}}});
    quick_client client;
    std::string body;
    event_log log;
    if (c.succeeds) {
        client.get(server.url(), body, log.events());
    } else {
        // The same log is passed on failure, because a transfer that breaks off in its body has
        // reported progress by then.
        EXPECT_THROW(client.get(server.url(), body, log.events()), http::error);
    }
    // Holds for failures too: in truncatedBody the handler is told of 4 bytes, yet the caller's
    // buffer stays empty. Progress therefore does not mean that the bytes have been handed over.
    EXPECT_EQ(body, c.body);
    EXPECT_TRUE(events_of_pieces(log.text, c.events));
}

INSTANTIATE_TEST_SUITE_P(Replies, GetReply, testing::ValuesIn(get_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HeadFailureCase {
    const char* name;
    const char* reply;
};

// A HEAD is judged as a GET is: a status outside 2xx fails, and so does a 200 that carries a
// Location.
const HeadFailureCase head_failure_cases[] = {
    {"okWithLocation", "HTTP/1.1 200 OK\r\nLocation: /x\r\nContent-Length: 5\r\n\r\n"},
    {"movedPermanently", "HTTP/1.1 301 Moved Permanently\r\nLocation: /x\r\n\r\n"},
    {"notModified", "HTTP/1.1 304 Not Modified\r\n\r\n"},
    {"unauthorized", "HTTP/1.1 401 Unauthorized\r\n\r\n"},
    {"notFound", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n"},
    {"serviceUnavailable", "HTTP/1.1 503 Service Unavailable\r\n\r\n"},
};

class HeadFailure : public testing::TestWithParam<HeadFailureCase> {};

TEST_P(HeadFailure, head_throws) {
    test_server server({{reply(GetParam().reply)}});
    quick_client client;
    EXPECT_THROW(client.head(server.url()), http::error);
}

INSTANTIATE_TEST_SUITE_P(Replies, HeadFailure, testing::ValuesIn(head_failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The HEAD reply announces 5 bytes that do not follow. The log has to hold one sequence, that of
// the GET, with counts that start afresh.
TEST(Client, headThenGet_sendsNoProgressForHead) {
    test_server server({{reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), reply(ok_hello)}});
    quick_client client;
    client.head(server.url());
    event_log log;
    std::string body;
    client.get(server.url(), body, log.events());
    EXPECT_EQ(log.text, "begin 5; work 5; end");
}

// How the connection of a HEAD reply serves the GET that follows.
struct ReuseCase {
    const char* name;
    // The outer list is the connections in the order they are opened, the inner one the exchanges
    // on each.
    std::vector<connection_script> script;
    std::size_t connections;
};

// Ends without the blank line, so that a case can add headers before closing the head with "\r\n".
// It has to be defined above reuse_cases, which reads it while the file's globals are being
// initialized in order.
const std::string head_ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n";

// In the last case the first connection stays open after the HEAD but answers the GET with no
// bytes and a close. The client has to send the GET again on a fresh connection, without the
// caller noticing.
const ReuseCase reuse_cases[] = {
    {"keptOpen_reused", {{reply(head_ok + "\r\n"), reply(ok_hello)}}, 1},
    {"connectionClose_fresh",
     {{reply_and_close(head_ok + "Connection: close\r\n\r\n")}, {reply(ok_hello)}},
     2},
    {"connectionCloseAnyCase_fresh",
     {{reply_and_close(head_ok + "connection: CLOSE\r\n\r\n")}, {reply(ok_hello)}},
     2},
    {"closedWithoutNotice_fresh", {{reply_and_close(head_ok + "\r\n")}, {reply(ok_hello)}}, 2},
    {"deadOnReuse_retriedFresh",
     {{reply(head_ok + "\r\n"), exchange{{}, true}}, {reply(ok_hello)}},
     2},
};

class Reuse : public testing::TestWithParam<ReuseCase> {};

TEST_P(Reuse, headThenGet_getSucceedsOnExpectedConnections) {
    test_server server(GetParam().script);
    quick_client client;
    client.head(server.url());
    std::string body;
    client.get(server.url(), body);
    EXPECT_EQ(body, "hello");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), GetParam().connections);
    // The last request on the last connection is the GET that was answered. After a retry this
    // shows that the repeated request is complete and unchanged.
    EXPECT_EQ(requests.back().back(), request_bytes("GET", server, "/rda.txt"));
}

INSTANTIATE_TEST_SUITE_P(Connections, Reuse, testing::ValuesIn(reuse_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second connection also closes without a reply. As that one is fresh, its failure goes to the
// caller, unlike the failure of the reused one before it.
TEST(Client, reusedConnectionDeadTwice_fails) {
    test_server server({{reply(head_ok + "\r\n"), exchange{{}, true}}, {exchange{{}, true}}});
    quick_client client;
    client.head(server.url());
    std::string body;
    EXPECT_THROW(client.get(server.url(), body), http::error);
}

TEST(Client, cookies_sentLastOnlyWhereHostAndPathMatch) {
    // Both headers come with the reply to one HEAD. The quotes of the Set-Cookie2 value are not
    // sent back, so b="2" returns as b=2, and Version and Path stay out of the request.
    test_server server({{reply("HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/db\r\n"
                               "set-cookie2: b=\"2\"; Version=\"1\"; Path=\"/db\"\r\n"
                               "Content-Length: 5\r\n\r\n"),
                         reply(ok_hello), reply(ok_hello)},
                        {reply(ok_hello)}});
    quick_client client;
    client.head(server.url("/db/rda.txt"));
    std::string body;
    client.get(server.url("/db/rda.txt"), body);
    client.get(server.url("/rda.txt"), body);
    client.get(server.url("/db/rda.txt", "localhost"), body);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(requests[0].size(), 3u);
    EXPECT_EQ(requests[0][1], request_bytes("GET", server, "/db/rda.txt", "a=1; b=2"));
    EXPECT_EQ(requests[0][2], request_bytes("GET", server, "/rda.txt"));
    ASSERT_EQ(requests[1].size(), 1u);
    // Searched rather than compared whole, since request_bytes would expect the other Host line.
    EXPECT_EQ(requests[1][0].find("Cookie"), std::string::npos);
}

// A reply that makes head throw still has its cookies stored, and the next request on the same
// client sends them.
TEST(Client, cookiesOfFailedReply_kept) {
    test_server server(
        {{reply("HTTP/1.1 404 Not Found\r\nSet-Cookie: s=9\r\nContent-Length: 0\r\n\r\n"),
          reply(ok_hello)}});
    quick_client client;
    EXPECT_THROW(client.head(server.url()), http::error);
    std::string body;
    client.get(server.url(), body);
    EXPECT_EQ(server.requests()[0][1], request_bytes("GET", server, "/rda.txt", "s=9"));
}

// A lone CR inside a Set-Cookie line reaches the jar (libcurl splits the
// head at LF only); the cookie is dropped, so no CR goes back in a request.
TEST(Client, cookieWithLoneCr_notSentBack) {
    test_server server({{reply("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\rX-Injected: yes\r\n"
                               "Set-Cookie: b=2\r\nContent-Length: 5\r\n\r\n"),
                         reply(ok_hello)}});
    quick_client client;
    client.head(server.url());
    std::string body;
    client.get(server.url(), body);
    // The exact comparison shows that b=2 survives alone, and that neither a nor the text behind
    // the CR is in the request.
    EXPECT_EQ(server.requests()[0][1], request_bytes("GET", server, "/rda.txt", "b=2"));
}

// Sets the proxy variables to a dead port for the life of a test.
class proxy_environment {
public:
    explicit proxy_environment(const std::string& proxy) {
        for (const char* name : names) {
            const char* old = std::getenv(name);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
            testsupport::set_env(name, proxy.c_str());
        }
    }
    ~proxy_environment() {
        // Goes by index: saved_[i] belongs to names[i], as the constructor stores the values in
        // the order of the names.
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (saved_[i])
                testsupport::set_env(names[i], saved_[i]->c_str());
            else
                testsupport::unset_env(names[i]);
    }

private:
    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    std::vector<std::optional<std::string>> saved_;
};

TEST(Client, proxyVariables_ignored) {
    test_server server({{reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"), reply(ok_hello)}});
    // Set before the client is made and kept until the test ends, so the variables are in place
    // whenever they might be read. A client that followed them would connect to the dead port and
    // throw.
    proxy_environment proxy("http://127.0.0.1:" + std::to_string(http_test::dead_port()));
    quick_client client;
    client.head(server.url());
    std::string body;
    client.get(server.url(), body);
    EXPECT_EQ(body, "hello");
    // The request line names the bare path, where a request meant for a proxy would carry the full
    // URL.
    EXPECT_EQ(server.requests()[0][0], request_bytes("HEAD", server, "/rda.txt"));
}

TEST(Client, nothingListening_throws) {
    const std::string url = "http://127.0.0.1:" + std::to_string(http_test::dead_port()) + "/";
    quick_client client;
    std::string body;
    EXPECT_THROW(client.head(url), http::error);
    EXPECT_THROW(client.get(url, body), http::error);
}

TEST(Client, connectionNotAnswered_throwsAtConnectLimit) {
    http_test::full_listener listener;
    http::client client;
    // The connect limit is far below the stall limit, so the short one is what should end the
    // wait.
    client.set_time_limits(300ms, 30s);
    EXPECT_THROW(client.head("http://127.0.0.1:" + std::to_string(listener.port()) + "/rda.txt"),
                 http::error);
}

TEST(Client, unknownHost_throws) {
    quick_client client;
    // The top-level name "invalid" is reserved and does not resolve, so the lookup fails on any
    // properly set up network.
    EXPECT_THROW(client.head("http://no-such-host.invalid/rda.txt"), http::error);
}

// A scheme other than http and a text that is no URL are reported with the same exception type as
// network failures, so callers need one handler.
TEST(Client, otherScheme_throws) {
    quick_client client;
    EXPECT_THROW(client.head("ftp://127.0.0.1/rda.txt"), http::error);
    EXPECT_THROW(client.head("not a url"), http::error);
}

TEST(Client, stalledServer_throwsAtStallLimit) {
    // The rest of the body would come after 20 s, far beyond the limit of 1 s, so the wait ends
    // with 2 of 5 bytes read.
    test_server server({{exchange{
        {piece{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhe"}, piece{"llo", 20s}}, false}}});
    http::client client;
    client.set_time_limits(1s, 1s);
    std::string body;
    event_log log;
    EXPECT_THROW(client.get(server.url(), body, log.events()), http::error);
    EXPECT_EQ(body, "");
    EXPECT_EQ(log.text, "begin 5; work 2; end");
}

TEST(Client, silentServer_throwsAtStallLimit) {
    // The server takes the connection but sends nothing for 20 s, so here the stall limit has to
    // work before even a status line has come.
    test_server server({{exchange{{piece{"", 20s}}, false}}});
    http::client client;
    client.set_time_limits(1s, 1s);
    EXPECT_THROW(client.head(server.url()), http::error);
}

TEST(Client, throwingHandler_exceptionReachesCaller) {
    test_server server({{reply(ok_hello)}});
    quick_client client;
    std::string body;
    http::work_events events;
    // Only this handler is set, so the client also has to cope with the other two being empty. The
    // exception must come out of get with its type intact, and the 5 bytes on their way are not
    // added to the buffer.
    events.work = [](http::work_mode, std::int32_t) { throw std::logic_error("handler"); };
    EXPECT_THROW(client.get(server.url(), body, events), std::logic_error);
    EXPECT_EQ(body, "");
}

} // namespace
