// SPDX-License-Identifier: GPL-3.0-or-later
// Sets TZ for the life of a test and puts the old value back afterwards.
#pragma once

#include "environment.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testsupport {

class tz_guard {
public:
    explicit tz_guard(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        set_env("TZ", tz);
        reread_time_zone();
    }
    ~tz_guard() {
        if (old_)
            set_env("TZ", old_->c_str());
        else
            unset_env("TZ");
        reread_time_zone();
    }
    tz_guard(const tz_guard&) = delete;
    tz_guard& operator=(const tz_guard&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace testsupport
