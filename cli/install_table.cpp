// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --install-table FILE: FILE checked as a download is and
// installed as the program's rda.txt; Config.ini is not changed.
#include "commands.h"
#include "exit_status.h"

#include "common/escape.h"
#include "processing/hashmapper.h"
#include "settings/locations.h"
#include "shell/table.h"

namespace cli {

int install_table_command(const arguments& args, console& c) {
    settings::create_folders(c.files);
    const shell::installed_table r = shell::install_table_file(args.install, c.files.table_update);
    if (r.error != 0) {
        if (r.save_failed)
            std::fprintf(c.err, "zelmora-tag: cannot write %s: %s\n",
                         common::escaped(c.files.table_update).c_str(),
                         shell::table_error_text(r.error).c_str());
        else
            std::fprintf(c.err, "zelmora-tag: will not install %s: %s\n",
                         common::escaped(args.install).c_str(),
                         shell::table_error_text(r.error).c_str());
        return r.save_failed ? save_failed : table_unusable;
    }
    std::fprintf(c.out, "installed %s: %zu entries\n",
                 common::escaped(c.files.table_update).c_str(), r.table->size());
    return ok;
}

} // namespace cli
