// SPDX-License-Identifier: GPL-3.0-or-later
// The main of the test binaries: sets the environment variables the
// binary's tests run with (the ENV of zelmora_add_test, compiled into the
// binary as zelmora_test_environment), then runs the tests GoogleTest
// selects. Set here, the variables need no wrapper process in front of every
// test that ctest starts, and they hold for the children a test starts too.
#include "support/environment.h"

#include <gtest/gtest.h>

#include <string>

extern const char* const zelmora_test_environment[];

int main(int argc, char** argv) {
    for (const char* const* pair = zelmora_test_environment; *pair != nullptr; ++pair) {
        const std::string text(*pair);
        const std::size_t equals = text.find('=');
        testsupport::set_env(text.substr(0, equals).c_str(), text.substr(equals + 1).c_str());
    }
    testsupport::reread_time_zone();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
