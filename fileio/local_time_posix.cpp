// SPDX-License-Identifier: GPL-3.0-or-later
// Local time on POSIX: tzset(3) and localtime_r(3).
#include "local_time.h"

namespace fileio {

bool local_time(std::int64_t utc_seconds, std::tm& out) {
    ::tzset();
    const std::time_t t = static_cast<std::time_t>(utc_seconds);
    return ::localtime_r(&t, &out) != nullptr;
}

} // namespace fileio
