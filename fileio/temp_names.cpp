// SPDX-License-Identifier: GPL-3.0-or-later
#include "temp_names.h"

#include "paths.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

namespace fileio::detail {

namespace {
constexpr std::size_t suffix_length = 8;
constexpr char suffix_digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
} // namespace

// A file name holds at most 255 bytes: the base is cut so that the leading
// dot, the dot and suffix and ".tmp" still fit.
std::string temp_base(const std::string& target) {
    std::string base = target.substr(folder_of(target).size());
    std::size_t keep = 255 - 6 - suffix_length;
    if (base.size() > keep) {
        // Never in the middle of a character: a UTF-16 system could not
        // name the file at all.
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
            --keep;
        base.resize(keep);
    }
    return base;
}

std::string temp_name_beside(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = [] {
        std::random_device rd;
        return (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^
               static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    std::mt19937_64 mix(seed + counter.fetch_add(1));
    std::string suffix;
    for (std::size_t i = 0; i < suffix_length; ++i)
        suffix += suffix_digits[mix() % 36];
    return folder_of(target) + "." + temp_base(target) + "." + suffix + ".tmp";
}

bool is_temp_name_of(std::string_view name, const std::string& base) {
    const std::size_t length = 1 + base.size() + 1 + suffix_length + 4;
    if (name.size() != length || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[1 + base.size()] != '.' || name.substr(length - 4) != ".tmp")
        return false;
    for (char c : name.substr(2 + base.size(), suffix_length))
        if (!std::memchr(suffix_digits, c, sizeof suffix_digits - 1))
            return false;
    return true;
}

} // namespace fileio::detail
