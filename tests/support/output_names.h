// SPDX-License-Identifier: GPL-3.0-or-later
// The output names of logs named without a folder: what the run, the window
// and zelmora-tag must all give. Shared by the run's table test and the
// command line's test on real files.
#pragma once

#include <string>

namespace testsupport {

struct name_case {
    const char* name;
    std::string input;
    std::string expected;
};

inline const name_case bare_output_names[] = {
    {"adi", "my.adi", "my_RDA.adi"},
    {"upperCase", "LOG.ADI", "LOG_RDA.ADI"},
    {"adif", "my.adif", "my_RDA.adif"},
    {"twoDots", "my.log.adi", "my.log_RDA.adi"},
    {"shortName", "a.b", "a_RDA.b"},
    {"noExtension", "contest", "contest_RDA"},
    {"leadingDotOnly", ".adi", ".adi_RDA"},
    {"leadingDotAndExtension", ".log.adi", ".log_RDA.adi"},
    {"endsInDot", "my.", "my_RDA."},
    {"earlierOutput", "my_RDA.adi", "my_RDA_RDA.adi"},
    {"cyrillicName", "журнал", "журнал_RDA"},
    {"cyrillicExtension", "журнал.адиф", "журнал_RDA.адиф"},
};

} // namespace testsupport
