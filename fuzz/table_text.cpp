// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the saving of a downloaded district table: the fuzzer's
// bytes are the reply body. The saved text must hold only CR LF line ends and
// no zero byte, and its lines must be the body's lines up to the first zero.
#include "processing/tabletext.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "saved text broken: %s\n", what);
    std::abort();
}

// The body's lines: cut at the first zero byte, ended by CR LF, a lone CR or
// an LF; a last line without an end still counts.
std::vector<std::string> body_lines(std::string_view body) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < body.size() && body[i] != '\0'; ++i) {
        const char c = body[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string text = processing::table_text_from_body(body);

    if (text.find('\0') != std::string::npos)
        fail("zero byte");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            fail("last line without CR LF");
        std::string line = text.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos)
            fail("CR or LF inside a line");
        lines.push_back(std::move(line));
        start = end + 2;
    }
    if (lines != body_lines(body))
        fail("lines differ from the body's");

    // The empty view has no data pointer; it must give the empty text too.
    if (size == 0 && !processing::table_text_from_body(std::string_view{}).empty())
        fail("empty body gives text");
    return 0;
}
