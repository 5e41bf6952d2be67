// SPDX-License-Identifier: GPL-3.0-or-later
// A file in memory with a path, for fuzz targets whose code under test opens
// files by name: a memfd reached through /proc/self/fd on Linux, a file in
// the temporary folder on Windows (whose replays only run the corpora). No Qt.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#include <random>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace fuzzsupport {

#ifdef _WIN32
class memfile {
public:
    explicit memfile(const char* name) {
        std::random_device random;
        path_ = (std::filesystem::temp_directory_path() /
                 (std::string("zelmora-") + name + "-" + std::to_string(random())))
                    .string();
        assign({});
    }
    ~memfile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    memfile(const memfile&) = delete;
    memfile& operator=(const memfile&) = delete;

    // Replaces the contents with `bytes`.
    void assign(std::string_view bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            std::abort();
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
#else

class memfile {
public:
    explicit memfile(const char* name) : fd(::memfd_create(name, MFD_CLOEXEC)) {
        if (fd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd);
    }
    ~memfile() { ::close(fd); }
    memfile(const memfile&) = delete;
    memfile& operator=(const memfile&) = delete;

    // Replaces the contents with `bytes`.
    void assign(std::string_view bytes) {
        if (::ftruncate(fd, 0) != 0)
            std::abort();
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n =
                ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
    }

    const std::string& path() const { return path_; }

private:
    int fd;
    std::string path_;
};
#endif

} // namespace fuzzsupport
