// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, told to end by the desktop (SIGTERM at log-out), by a
// terminal's hang-up or by Ctrl-C: it ends at once with 128 + the signal's
// number, the way it removes a partial output. Runs a copy of the zelmora
// executable in a temporary program folder, headless.
#include "support/odd_files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProgramSignal : public ::testing::TestWithParam<testsupport::SignalCase> {};

TEST_P(ProgramSignal, endingSignal_exitsWith128PlusSignal) {
    testsupport::tempdir dir;
    const std::string program = dir.file("zelmora");
    std::filesystem::copy_file(ZELMORA_PROGRAM, program);
    pid_t child = ::fork();
    if (child == 0) {
        testsupport::default_ending_signals();
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The window is up once its start has written the language.
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        up = testsupport::exists(dir.file("Config.ini"));
        if (!up)
            ::usleep(50000);
    }
    ::kill(child, GetParam().signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(up);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramSignal, ::testing::ValuesIn(testsupport::ending_signals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
