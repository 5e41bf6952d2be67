// SPDX-License-Identifier: GPL-3.0-or-later
// The processors for helper threads: what the system tells, unless a test
// says otherwise.
#include "threads.h"

namespace fileio {

unsigned detail::cores_for_tests = 0;

unsigned usable_cores() {
    return detail::cores_for_tests > 0 ? detail::cores_for_tests : detail::system_cores();
}

} // namespace fileio
