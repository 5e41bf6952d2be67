// SPDX-License-Identifier: GPL-3.0-or-later
#include "locations.h"

#include "fileio/paths.h"

#include <cstdlib>

namespace settings {

namespace {

// The XDG base folder: the variable when it holds an absolute path, else
// the fallback under the home folder.
std::string base_folder(const char* variable, const std::string& home, const char* fallback) {
    // An empty value fails this test just as a relative one does, so both count as unset.
    if (variable && variable[0] == '/')
        return fileio::with_separator(variable);
    // Callers append straight to the result, so each fallback must end in a slash: "/home/u" with
    // ".config/" gives "/home/u/.config/".
    return fileio::with_separator(home) + fallback;
}

// The user's own additions beside the table the update writes.
constexpr const char* additions_name = "rda-local.txt";

std::string home_folder(const char* home) {
    // An empty HOME is treated as unset; otherwise the fallback folders would not be built on the
    // user's home.
    if (home && home[0] != '\0')
        return home;
    return fileio::account_home_folder();
}

} // namespace

// The table read and the table updated are one path here, and shipped stays empty, so no choice
// between two tables is made.
locations portable_locations(std::string folder) {
    folder = fileio::with_separator(std::move(folder));
    locations where;
    where.config = folder + "Config.ini";
    where.table = folder + "rda.txt";
    where.table_update = where.table;
    where.table_local = folder + additions_name;
    return where;
}

// The choice of table is made once, from the files present at the call. After a first update has
// written table_update, an older result still names the shipped table until the locations are
// worked out again.
locations installed_locations(const xdg_environment& environment, const std::string& shipped) {
    const std::string home = home_folder(environment.home);
    locations where;
    where.installed = true;
    where.config = base_folder(environment.config_home, home, ".config/") + "zelmora/Config.ini";
    // Both the updated table and the additions hang on this one folder, which keeps them side by
    // side.
    const std::string data = base_folder(environment.data_home, home, ".local/share/") + "zelmora/";
    where.table_update = data + "rda.txt";
    where.table_local = data + additions_name;
    where.shipped = shipped;
    where.table = !fileio::is_regular_file(where.table_update) && !shipped.empty() &&
                          fileio::is_regular_file(shipped)
                      ? shipped
                      : where.table_update;
    return where;
}

// Settings and tables share a single folder here, unlike the XDG layout, where they may lie in
// separate trees.
locations roaming_locations(const std::string& appdata, const std::string& shipped) {
    const std::string folder = fileio::with_separator(appdata) + "Zelmora" + fileio::separator;
    locations where;
    where.installed = true;
    where.config = folder + "Config.ini";
    where.table_update = folder + "rda.txt";
    where.table_local = folder + additions_name;
    where.shipped = shipped;
    where.table = !fileio::is_regular_file(where.table_update) && !shipped.empty() &&
                          fileio::is_regular_file(shipped)
                      ? shipped
                      : where.table_update;
    return where;
}

bool installed_build() {
#ifdef ZELMORA_INSTALLED
    return true;
#else
    return false;
#endif
}

namespace {

#ifndef _WIN32
// <prefix>/share/zelmora/ of an installed copy whose executable lies in
// `folder`: <prefix>/bin/zelmora beside it, wherever the prefix is. Windows
// has installed copies of its own kind, which keep their files beside the
// program.
std::string shared_folder(const std::string& folder) {
    // An empty result travels on as an empty shipped path, which makes installed_locations settle
    // on the user's copy.
    if (folder.empty())
        return {};
    const std::string bin = "/bin/";
    // The folder must end in a slash to match. The strict size test leaves out "/bin/" itself,
    // which takes the "../" form and still reaches "/share/zelmora/".
    const bool in_bin = folder.size() > bin.size() &&
                        folder.compare(folder.size() - bin.size(), bin.size(), bin) == 0;
    // The + 1 keeps the slash before "bin": "/usr/bin/" has 9 characters, 9 - 5 + 1 = 5 of them
    // are kept, and "/usr/" leads to "/usr/share/zelmora/". A folder such as "/opt/z/" gives
    // "/opt/z/../share/zelmora/".
    return (in_bin ? folder.substr(0, folder.size() - bin.size() + 1) : folder + "../") +
           "share/zelmora/";
}
#endif

} // namespace

locations program_locations() {
    std::string folder = fileio::executable_folder();
    if (!installed_build())
        return portable_locations(folder);
#ifdef _WIN32
    // The installer puts the table it ships beside the program.
    return roaming_locations(fileio::roaming_data_folder(),
                             folder.empty() ? std::string() : folder + "rda.txt");
#else
    // The pointers from getenv belong to the environment, so they are used up within this call and
    // not kept in the result.
    xdg_environment environment;
    environment.home = std::getenv("HOME");
    environment.config_home = std::getenv("XDG_CONFIG_HOME");
    environment.data_home = std::getenv("XDG_DATA_HOME");
    const std::string shared = shared_folder(folder);
    // An empty folder is passed on as it is; adding the name would make a relative "rda.txt",
    // looked up in the current directory.
    return installed_locations(environment, shared.empty() ? shared : shared + "rda.txt");
#endif
}

std::string manual_folder() {
    const std::string folder = fileio::executable_folder();
    // Without this return the result would be a relative path, taken from wherever the program was
    // started.
    if (folder.empty())
        return {};
#ifndef _WIN32
    if (installed_build())
        return shared_folder(folder) + "manual/";
#endif
    return folder + "manual" + fileio::separator;
}

void create_folders(const locations& where) {
    // The additions file needs no call of its own, as it lies in the folder of table_update.
    fileio::create_folders_of(where.config, 0700);
    fileio::create_folders_of(where.table_update, 0700);
}

std::string describe(const locations& where) {
    // One folder is enough to name here, because portable_locations puts every file in it.
    if (!where.installed)
        return "Files: rda.txt, rda-local.txt (your own additions) and Config.ini beside the "
               "program, in " +
               fileio::folder_of(where.config) + "\n";
    std::string text = "Files: Config.ini in " + fileio::folder_of(where.config) +
                       ", the district table rda.txt and rda-local.txt (your own additions) in " +
                       fileio::folder_of(where.table_update);
    // The two paths differ only when the shipped table was chosen, that is, when the user had no
    // copy yet.
    if (where.table != where.table_update)
        text += "\n(until the first update, the table shipped in " + where.table + " is read)";
    return text + "\n";
}

} // namespace settings
