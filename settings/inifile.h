// Config.ini access under the Windows profile rules: integer values read and
// written by section and key, every other line kept byte for byte. Plain C++,
// no Qt. Each object only records a path; every call opens, works and closes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace settings {

// A refused write. what() is "Unable to write to <full path>".
class write_error : public std::runtime_error {
public:
    explicit write_error(const std::string& path);
};

class inifile {
public:
    // Records the path; the disk is not touched.
    explicit inifile(std::string path);

    // The key's value as a 32-bit integer, or `fallback` when the file,
    // section or key is missing or the value is not a whole 32-bit number.
    std::int32_t read_integer(std::string_view section, std::string_view key,
                              std::int32_t fallback) const;

    // Writes the value as decimal text. Throws write_error when refused; the
    // file then keeps its previous contents.
    void write_integer(std::string_view section, std::string_view key, std::int32_t value);

    const std::string& path() const { return file; }

private:
    std::string file;
};

} // namespace settings
