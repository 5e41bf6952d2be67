// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers: setting and removing environment variables on every system
// (setenv(3) on POSIX, _putenv_s on Windows). Test code only.
#pragma once

#include <cstdlib>
#include <ctime>

namespace testsupport {

inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, ""); // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

// Rereads TZ.
inline void reread_time_zone() {
#ifdef _WIN32
    ::_tzset();
#else
    ::tzset();
#endif
}

} // namespace testsupport
