// SPDX-License-Identifier: GPL-3.0-or-later
// Config.ini access under the Windows profile rules: integer values read and
// written by section and key, every other line kept byte for byte. Plain C++,
// no Qt. Each object only records a path; every call opens, works and closes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace settings {

// A refused write. what() is "Unable to write to <full path>".
class write_error : public std::runtime_error {
public:
    explicit write_error(const std::string& path);
    // The file that refused the write, as the caller named it.
    const std::string& path() const { return file; }

private:
    std::string file;
};

// The value text of `key` in the first `section` of the INI text `contents`, as
// the profile rules give it: blanks around it dropped, one pair of matching
// quotation marks (' or ") removed, cut to 2047 characters. nullopt when the
// section or key is missing. Names match without regard to ASCII case.
std::optional<std::string> profile_value(std::string_view contents, std::string_view section,
                                         std::string_view key);

// The integer a value text stands for: "0x"/"0X" hexadecimal when at least
// three characters long, else decimal with optional sign where "$" marks
// hexadecimal. nullopt unless it is a whole signed 32-bit number.
std::optional<std::int32_t> profile_integer(std::string_view text);

// `contents` with `key` in the first `section` set to `value`: replaced in
// place, else added at the end of the section, else a new section at the end.
// Every other byte stays; new lines take the text's first line end (CR LF in
// a text without one).
std::string with_value(std::string_view contents, std::string_view section, std::string_view key,
                       std::string_view value);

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

    // The key's value text as profile_value gives it; nullopt when the file,
    // section or key is missing.
    std::optional<std::string> read_text(std::string_view section, std::string_view key) const;

    // Writes `value` as it stands; it must hold no line end. Throws
    // write_error when refused, as write_integer does.
    void write_text(std::string_view section, std::string_view key, std::string_view value);

    const std::string& path() const { return file; }

private:
    std::string file;
};

} // namespace settings
