// SPDX-License-Identifier: GPL-3.0-or-later
// The zelmora executable: everything else lives in the zelmora_app library.
#include "startup.h"

#include "fileio/replacement.h"

int main(int argc, char** argv) {
    fileio::remove_temp_files_on_signals();
    return RunApplication(argc, argv);
}
