#include "tabletext.h"

#include "fileio/replacement.h"

namespace processing {

std::string table_text_from_body(std::string_view body) {
    if (std::size_t zero = body.find('\0'); zero != std::string_view::npos)
        body = body.substr(0, zero);
    std::string text;
    text.reserve(body.size() + body.size() / 16 + 2);
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t stop = body.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            text.append(body, pos);
            text += "\r\n";
            break;
        }
        text.append(body, pos, stop - pos);
        text += "\r\n";
        pos = stop + 1;
        if (body[stop] == '\r' && pos < body.size() && body[pos] == '\n')
            ++pos;
    }
    return text;
}

bool save_table(const std::string& path, std::string_view body, int& error) {
    return fileio::write_file_atomically(path, table_text_from_body(body), error);
}

} // namespace processing
