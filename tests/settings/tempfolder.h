// The settings tests' names for the shared temporary folder and whole-file
// helpers. Test code only.
#pragma once

#include "support/tempdir.h"

#include <fstream>
#include <iterator>
#include <string>

namespace settings_test {

class temp_folder : public testsupport::tempdir {
public:
    std::string path(const std::string& name) const { return file(name); }
    const std::filesystem::path& root() const { return tempdir::path(); }
};

// The file's bytes; empty when it cannot be read.
inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    testsupport::write_file(path, bytes);
}

} // namespace settings_test
