// SPDX-License-Identifier: GPL-3.0-or-later
// Local time on Windows: the C runtime's _tzset and localtime_s, which read
// TZ when it is set and the system's time zone otherwise.
#include "local_time.h"

#include <time.h>

namespace fileio {

bool local_time(std::int64_t utc_seconds, std::tm& out) {
    ::_tzset();
    const __time64_t t = utc_seconds;
    return ::_localtime64_s(&out, &t) == 0;
}

} // namespace fileio
