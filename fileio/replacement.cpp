// SPDX-License-Identifier: GPL-3.0-or-later
// What the replacement files of every system share: the writes and the
// discard at the end of a replacement, whole files written through one, and
// writes in place for a folder that cannot take a new file.
#include "replacement.h"

#include "file.h"
#include "paths.h"

namespace fileio {

replacement_file::~replacement_file() {
    discard();
}

bool replacement_file::write(std::string_view bytes) {
    if (!fd.valid() || failure != 0)
        return false;
    return write_all(fd, bytes.data(), bytes.size(), failure);
}

bool write_file_atomically(const std::string& path, std::string_view bytes, int& error) {
    const write_target end = target_for_writing(path);
    if (end.error != 0) {
        error = end.error;
        return false;
    }
    replacement_file file(end.path);
    if (file.write(bytes) && file.commit())
        return true;
    error = file.error();
    return false;
}

bool write_file_in_place(const std::string& path, std::string_view bytes,
                         std::string_view old_bytes, int& error) {
    native_file fd = open_regular(path, open_mode::write, error);
    if (!fd.valid())
        return false;
    // Written over from the start and cut to length afterwards, so that a
    // disk that is full only ever lacks room for the growth.
    auto put = [fd](std::string_view text, int& e) {
        return seek_to(fd, 0, e) && write_all(fd, text.data(), text.size(), e) &&
               set_length(fd, static_cast<std::int64_t>(text.size()), e) && sync_file(fd, e);
    };
    bool ok = put(bytes, error);
    if (!ok) {
        int ignored = 0;
        put(old_bytes, ignored);
    }
    close_file(fd);
    return ok;
}

} // namespace fileio
