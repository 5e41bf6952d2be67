// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: a temporary folder removed with its contents, and whole-file
// reads and writes, with names in UTF-8 on every system. Plain C++, no Qt.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// A UTF-8 name as a path, and a path as UTF-8. A char string is taken in the
// ANSI code page on Windows, so the names go through char8_t, which is UTF-8
// on every system (and the very bytes on POSIX).
inline std::filesystem::path utf8_path(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

class tempdir {
public:
    tempdir() {
#ifdef _WIN32
        // A new folder of a random name, made here and now (mkdtemp's way).
        std::random_device random;
        for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
            auto name = std::filesystem::temp_directory_path() /
                        ("zelmora-" + std::to_string(random() % 100000000u));
            std::error_code ec;
            if (std::filesystem::create_directory(name, ec))
                root = name;
        }
        if (root.empty())
            throw std::runtime_error("no temporary folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "zelmora-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
#endif
    }
    ~tempdir() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    tempdir(const tempdir&) = delete;
    tempdir& operator=(const tempdir&) = delete;

    const std::filesystem::path& path() const {
        return root;
    }
    std::string file(const std::string& name) const {
        return utf8_of(root / utf8_path(name));
    }
    // Folder with a trailing separator, as the program forms its own.
    std::string folder() const {
        return utf8_of(root) + static_cast<char>(std::filesystem::path::preferred_separator);
    }

private:
    std::filesystem::path root;
};

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in `folder`, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(utf8_of(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

inline bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(utf8_path(path), ec));
}

} // namespace testsupport
