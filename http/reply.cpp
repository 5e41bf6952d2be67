// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/reply.h"

#include "common/ascii.h"
#include "http/parse.h"

#include <algorithm>

namespace http {

reply_parser::reply_parser(cookie_jar& jar, std::string host, std::string path)
    : jar_(jar), host_(std::move(host)), path_(std::move(path)) {}

// Sorts a line by the state so far: a status line resets it, anything after the final head is a
// trailer, other text is a header, and an empty line ends the head. The order of the tests
// matters, as an empty line after the final head must come out as a trailer and not end the head
// again.
reply_parser::step reply_parser::take_line(std::string_view line, std::int64_t now) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        start_reply(line);
        return step::more;
    }
    if (head_done_)
        return step::trailer;
    if (!line.empty()) {
        header(line, now);
        return step::more;
    }
    // A status that start_reply could not read is 0 and goes this way too.
    if (status_ < 200)
        return step::more; // an interim reply: the real one follows
    head_done_ = true;
    // Settled only now, since Location may stand anywhere in the head.
    accepted_ = status_ >= 200 && status_ <= 299 && !has_location_;
    return step::head_done;
}

void reply_parser::start_reply(std::string_view status_line) {
    // Whatever header() collects must be reset here, or an interim reply's headers would count for
    // the final one.
    status_ = 0;
    has_location_ = false;
    chunked_ = false;
    content_length_.reset();
    lengths_differ_ = false;
    last_modified_.reset();
    head_done_ = false;
    accepted_ = false;
    const std::size_t blank = status_line.find(' ');
    if (blank == std::string_view::npos)
        return;
    // At most three characters are read: "HTTP/1.1 404 Not Found" gives 4, 40, 404. A character
    // that is no digit makes the status 0.
    for (std::size_t i = blank + 1; i < status_line.size() && i < blank + 4; ++i) {
        if (!ascii::is_digit(status_line[i])) {
            status_ = 0;
            return;
        }
        status_ = status_ * 10 + (status_line[i] - '0');
    }
}

void reply_parser::header(std::string_view line, std::int64_t now) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    // Later Content-Length values are compared with the first as text, so "10" and "010" differ.
    // Transfer-Encoding can only turn chunked_ on, and the first Last-Modified counts.
    if (ascii::iequals(name, "Set-Cookie"))
        jar_.set_cookie(value, host_, path_, now);
    else if (ascii::iequals(name, "Set-Cookie2"))
        jar_.set_cookie2(value, host_, path_, now);
    else if (ascii::iequals(name, "Location"))
        has_location_ = true;
    else if (ascii::iequals(name, "Transfer-Encoding"))
        chunked_ = chunked_ || ascii::icontains(value, "chunked");
    else if (ascii::iequals(name, "Content-Length") && !content_length_)
        content_length_ = std::string(value);
    else if (ascii::iequals(name, "Content-Length"))
        lengths_differ_ = lengths_differ_ || value != *content_length_;
    else if (ascii::iequals(name, "Last-Modified") && !last_modified_)
        last_modified_ = std::string(value);
}

std::int32_t reply_parser::announced_length() const {
    if (chunked_ || !content_length_)
        return 0;
    // A bad value reads as -1 and becomes 0.
    return std::max<std::int32_t>(0, parse_content_length(*content_length_));
}

std::int32_t reply_parser::content_length() const {
    return content_length_ ? parse_content_length(*content_length_) : -1;
}

std::optional<std::int64_t> reply_parser::body_length() const {
    if (!content_length_ || lengths_differ_)
        return std::nullopt;
    return parse_body_length(*content_length_);
}

std::optional<std::int64_t> reply_parser::last_modified() const {
    if (!last_modified_)
        return std::nullopt;
    return parse_http_date_utc(*last_modified_);
}

} // namespace http
