// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks http::cookie_jar by itself, without a network: header values are stored for a host and
// path, and the Cookie line built for a second host and path is compared with the expected text.
// The jar takes the time as an argument, so expiry is tested by adding seconds to this constant
// instead of waiting. A table covers matching, replacing, ordering and parsing with a new jar for
// each case. The tests behind it fill one jar step by step to reach expiry, the limits on number
// and size, and the choice of the cookie to evict.
constexpr std::int64_t now = 1'000'000'000; // 9 September 2001

struct Case {
    const char* name;
    // Each "Set-Cookie: ..." or "Set-Cookie2: ...", received for set_host and set_path.
    std::vector<std::string> headers;
    // The host and path the cookies are received from. They supply the domain and folder for a
    // cookie that names none, and decide whether a Domain it does name is accepted.
    const char* set_host;
    const char* set_path;
    const char* host;
    const char* path;
    // The complete header value, in order, or "" if no cookie may be sent.
    const char* expected;
};

const Case cases[] = {
    {"hostOnly_sameHost_sent", {"Set-Cookie: a=1"}, "example.org", "/", "example.org", "/", "a=1"},
    {"hostOnly_subdomain_notSent",
     {"Set-Cookie: a=1"},
     "example.org",
     "/",
     "www.example.org",
     "/",
     ""},
    {"hostOnly_otherCase_sent", {"Set-Cookie: a=1"}, "Example.ORG", "/", "example.org", "/", "a=1"},
    {"domain_subdomain_sent",
     {"Set-Cookie: a=1; Domain=example.org"},
     "example.org",
     "/",
     "www.example.org",
     "/",
     "a=1"},
    {"domainLeadingDot_sameHost_sent",
     {"Set-Cookie: a=1; domain=.example.org"},
     "www.example.org",
     "/",
     "example.org",
     "/",
     "a=1"},
    {"domain_suffixWithoutDot_notSent",
     {"Set-Cookie: a=1; Domain=example.org"},
     "example.org",
     "/",
     "badexample.org",
     "/",
     ""},
    {"foreignDomain_rejected",
     {"Set-Cookie: a=1; Domain=other.org"},
     "example.org",
     "/",
     "other.org",
     "/",
     ""},
    {"domainOnAddress_rejected",
     {"Set-Cookie: a=1; Domain=0.0.1"},
     "127.0.0.1",
     "/",
     "127.0.0.1",
     "/",
     ""},
    {"path_below_sent", {"Set-Cookie: a=1; Path=/db"}, "h", "/", "h", "/db/rda.txt", "a=1"},
    {"path_itself_sent", {"Set-Cookie: a=1; Path=/db"}, "h", "/", "h", "/db", "a=1"},
    {"path_longerName_notSent", {"Set-Cookie: a=1; Path=/db"}, "h", "/", "h", "/dbx", ""},
    {"path_above_notSent", {"Set-Cookie: a=1; Path=/db"}, "h", "/", "h", "/rda.txt", ""},
    {"noPath_folderOfRequest", {"Set-Cookie: a=1"}, "h", "/db/rda.txt", "h", "/db/new.txt", "a=1"},
    {"noPath_otherFolder_notSent", {"Set-Cookie: a=1"}, "h", "/db/rda.txt", "h", "/rda.txt", ""},
    {"noPath_topLevel_everywhere", {"Set-Cookie: a=1"}, "h", "/rda.txt", "h", "/x/y", "a=1"},
    {"blanksTrimmed", {"Set-Cookie:  a = 1 ;Path = /"}, "h", "/", "h", "/", "a=1"},
    {"quotesKept", {"Set-Cookie: a=\"1\""}, "h", "/", "h", "/", "a=\"1\""},
    {"noEquals_ignored", {"Set-Cookie: lonely"}, "h", "/", "h", "/", ""},
    {"secure_notSentOverHttp", {"Set-Cookie: a=1; Secure"}, "h", "/", "h", "/", ""},
    {"maxAgeZero_dropped", {"Set-Cookie: a=1; Max-Age=0"}, "h", "/", "h", "/", ""},
    {"expiresPast_dropped",
     {"Set-Cookie: a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
     "h",
     "/",
     "h",
     "/",
     ""},
    {"expiresFuture_kept",
     {"Set-Cookie: a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT"},
     "h",
     "/",
     "h",
     "/",
     "a=1"},
    {"maxAgeBeatsExpires",
     {"Set-Cookie: a=1; Max-Age=0; Expires=Fri, 01 Jan 2100 00:00:00 GMT"},
     "h",
     "/",
     "h",
     "/",
     ""},
    {"sameName_replaced", {"Set-Cookie: a=1", "Set-Cookie: a=2"}, "h", "/", "h", "/", "a=2"},
    {"sameName_deletedByMaxAge",
     {"Set-Cookie: a=1", "Set-Cookie: b=2", "Set-Cookie: a=; Max-Age=0"},
     "h",
     "/",
     "h",
     "/",
     "b=2"},
    {"sameNameOtherPath_both",
     {"Set-Cookie: a=1; Path=/", "Set-Cookie: a=2; Path=/db"},
     "h",
     "/",
     "h",
     "/db/x",
     "a=2; a=1"},
    {"longerPathFirst_thenOlder",
     {"Set-Cookie: a=1", "Set-Cookie: b=2; Path=/db", "Set-Cookie: c=3"},
     "h",
     "/",
     "h",
     "/db/x",
     "b=2; a=1; c=3"},
    {"cookie2_quotedValuesUnquoted",
     {"Set-Cookie2: a=\"1\"; Version=\"1\"; Path=\"/db\""},
     "h",
     "/",
     "h",
     "/db/x",
     "a=1"},
    {"cookie2_listOfTwo",
     {"Set-Cookie2: a=1; Version=1, b=\"x,y\"; Version=1"},
     "h",
     "/",
     "h",
     "/",
     "a=1; b=x,y"},
    {"cookie2_pathMismatch_notSent",
     {"Set-Cookie2: a=1; Version=1; Path=\"/db\""},
     "h",
     "/",
     "h",
     "/other",
     ""},
    {"cookie2_replacesSetCookie",
     {"Set-Cookie: a=1", "Set-Cookie2: a=2; Version=1"},
     "h",
     "/",
     "h",
     "/",
     "a=2"},
    // A control byte other than the tab anywhere in a cookie drops it whole;
    // the other cookies stay.
    {"loneCrInValue_dropped",
     {"Set-Cookie: a=1\rX-Injected: yes", "Set-Cookie: b=2"},
     "h",
     "/",
     "h",
     "/",
     "b=2"},
    {"lfInValue_dropped", {"Set-Cookie: a=1\n2"}, "h", "/", "h", "/", ""},
    {"escapeInName_dropped", {"Set-Cookie: a\x1b[0m=1"}, "h", "/", "h", "/", ""},
    {"zeroByteInValue_dropped",
     {std::string("Set-Cookie: a=1\0"
                  "2",
                  17)},
     "h",
     "/",
     "h",
     "/",
     ""},
    {"delInValue_dropped", {"Set-Cookie: a=1\x7f"}, "h", "/", "h", "/", ""},
    {"controlInAttribute_dropped", {"Set-Cookie: a=1; Path=/\r"}, "h", "/", "h", "/", ""},
    {"replacementWithControl_keepsOld",
     {"Set-Cookie: a=1", "Set-Cookie: a=2\r"},
     "h",
     "/",
     "h",
     "/",
     "a=1"},
    {"tabInValue_kept", {"Set-Cookie: a=1\t2"}, "h", "/", "h", "/", "a=1\t2"},
    {"cookie2_controlDropsThatCookieOnly",
     {"Set-Cookie2: a=1\r; Version=1, b=2; Version=1"},
     "h",
     "/",
     "h",
     "/",
     "b=2"},
};

// The instantiation's prefix puts these into the suite Cases/CookieJar. That keeps them apart from
// the plain CookieJar tests below, which have another fixture class; GoogleTest wants one fixture
// class per suite.
class CookieJar : public testing::TestWithParam<Case> {};

TEST_P(CookieJar, cookieHeader_holdsMatchingCookies) {
    const Case& c = GetParam();
    http::cookie_jar jar;
    for (const std::string& header : c.headers) {
        // The prefix is cut off with its one blank, so further blanks reach the jar: "Set-Cookie:
        // a = 1" is passed on as " a = 1". A header without the second prefix is taken for a
        // Set-Cookie unchecked, so each table entry has to start with one of the two. Views carry
        // their length, so a zero byte inside a value gets through as well.
        const std::string_view v1 = "Set-Cookie: ", v2 = "Set-Cookie2: ";
        if (header.starts_with(v2))
            jar.set_cookie2(std::string_view(header).substr(v2.size()), c.set_host, c.set_path,
                            now);
        else
            jar.set_cookie(std::string_view(header).substr(v1.size()), c.set_host, c.set_path, now);
    }
    EXPECT_EQ(jar.cookie_header(c.host, c.path, now), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CookieJar, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CookieJar, maxAge_expiresWithTime) {
    http::cookie_jar jar;
    jar.set_cookie("a=1; Max-Age=60", "h", "/", now);
    // The cookie lives while the time is below now + 60: it is still sent at 59 seconds and gone
    // at exactly 60.
    EXPECT_EQ(jar.cookie_header("h", "/", now + 59), "a=1");
    EXPECT_EQ(jar.cookie_header("h", "/", now + 60), "");
}

// The limits of RFC 6265 section 6.1, the oldest cookie going first.
TEST(CookieJar, limits_oldestEvictedFirst) {
    using jar_t = http::cookie_jar;
    http::cookie_jar jar;
    // Ten more than a domain may hold, so c0 to c9 have to go. They are all stored at the same
    // time, so age here is the order of storing, not the clock.
    for (std::size_t i = 0; i < jar_t::max_per_domain + 10; ++i)
        jar.set_cookie("c" + std::to_string(i) + "=1", "example.org", "/", now);
    EXPECT_EQ(jar.size(), jar_t::max_per_domain);
    const std::string line = jar.cookie_header("example.org", "/", now);
    EXPECT_EQ(line.find("c9="), std::string::npos);
    // Position 0 means that c10, now the oldest, leads the line, as cookies with equal paths are
    // sent oldest first.
    EXPECT_EQ(line.find("c10=1"), 0u);

    // Replacing a cookie keeps its age: c10 is still the oldest and goes next.
    jar.set_cookie("c10=2", "example.org", "/", now);
    // The domain is full, so this one pushes out another. If replacing had made c10 young again,
    // c11 would go instead and c10=2 would still be found below.
    jar.set_cookie("newest=1", "example.org", "/", now);
    EXPECT_EQ(jar.cookie_header("example.org", "/", now).find("c10="), std::string::npos);

    // Each cookie gets a host of its own, so the limit for the whole jar is reached and not the
    // one per domain.
    for (std::size_t i = 0; i < jar_t::max_cookies + 100; ++i)
        jar.set_cookie("a=1", "h" + std::to_string(i) + ".example.net", "/", now);
    EXPECT_EQ(jar.size(), jar_t::max_cookies);
    // The example.org cookies were stored before all of these and go first. The 100 hosts beyond
    // the limit then cost h0 to h99, which leaves h100 as the oldest.
    EXPECT_EQ(jar.cookie_header("example.org", "/", now), "");
    EXPECT_EQ(jar.cookie_header("h99.example.net", "/", now), "");
    EXPECT_EQ(jar.cookie_header("h100.example.net", "/", now), "a=1");
}

TEST(CookieJar, expiredCookiesOfDomainGoBeforeLiveOnes) {
    http::cookie_jar jar;
    jar.set_cookie("old=1", "example.org", "/", now);
    jar.set_cookie("soon=1; Max-Age=10", "example.org", "/", now);
    // Adds max_per_domain - 1 cookies to the two above, one more than fits. They are stored at now
    // + 20, when "soon" has been expired for 10 seconds.
    for (std::size_t i = 2; i < http::cookie_jar::max_per_domain + 1; ++i)
        jar.set_cookie("c" + std::to_string(i) + "=1", "example.org", "/", now + 20);
    EXPECT_EQ(jar.size(), http::cookie_jar::max_per_domain);
    // By age alone "old" would be the one to go, so finding it shows that the expired cookie was
    // removed in its place.
    EXPECT_NE(jar.cookie_header("example.org", "/", now + 20).find("old=1"), std::string::npos);
}

TEST(CookieJar, cookieOverSizeLimit_ignored) {
    http::cookie_jar jar;
    const std::size_t limit = http::cookie_jar::max_cookie_bytes;
    // The limit counts name and value without the equals sign: 3 + (limit - 2) is one byte too
    // many, while 4 + (limit - 4) below is exactly the limit. A cookie that is too long is left
    // out whole, not shortened.
    jar.set_cookie("big=" + std::string(limit - 2, 'x'), "example.org", "/", now);
    jar.set_cookie("fits=" + std::string(limit - 4, 'x'), "example.org", "/", now);
    EXPECT_EQ(jar.size(), 1u);
    EXPECT_EQ(jar.cookie_header("example.org", "/", now).substr(0, 5), "fits=");
}

} // namespace
