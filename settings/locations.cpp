#include "locations.h"

#include "fileio/paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The XDG base folder: the variable when it holds an absolute path, else
// the fallback under the home folder.
std::string base_folder(const char* variable, const std::string& home, const char* fallback) {
    if (variable && variable[0] == '/')
        return with_slash(variable);
    return with_slash(home) + fallback;
}

std::string home_folder(const char* home) {
    if (home && home[0] != '\0')
        return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

std::string folder_part(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// mkdir -p for the folder part of `path`.
void create_folder_of(const std::string& path) {
    const std::string folder = folder_part(path);
    for (std::size_t next = 1; next < folder.size(); ++next) {
        next = folder.find('/', next);
        if (next == std::string::npos)
            break;
        const std::string part = folder.substr(0, next);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

} // namespace

locations portable_locations(std::string folder) {
    folder = with_slash(std::move(folder));
    locations where;
    where.config = folder + "Config.ini";
    where.table = folder + "rda.txt";
    where.table_update = where.table;
    return where;
}

locations installed_locations(const xdg_environment& environment, const std::string& shipped) {
    const std::string home = home_folder(environment.home);
    locations where;
    where.installed = true;
    where.config = base_folder(environment.config_home, home, ".config/") + "zelmora/Config.ini";
    where.table_update =
        base_folder(environment.data_home, home, ".local/share/") + "zelmora/rda.txt";
    where.shipped = shipped;
    where.table = !is_file(where.table_update) && !shipped.empty() && is_file(shipped)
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

locations program_locations() {
    std::string folder = fileio::executable_folder();
    if (!installed_build())
        return portable_locations(folder);
    xdg_environment environment;
    environment.home = std::getenv("HOME");
    environment.config_home = std::getenv("XDG_CONFIG_HOME");
    environment.data_home = std::getenv("XDG_DATA_HOME");
    // <prefix>/bin/zelmora beside <prefix>/share/zelmora/rda.txt, wherever
    // the prefix is.
    std::string shipped;
    if (!folder.empty()) {
        const std::string bin = "/bin/";
        const bool in_bin = folder.size() > bin.size() &&
                            folder.compare(folder.size() - bin.size(), bin.size(), bin) == 0;
        shipped = (in_bin ? folder.substr(0, folder.size() - bin.size() + 1) : folder + "../") +
                  "share/zelmora/rda.txt";
    }
    return installed_locations(environment, shipped);
}

void create_folders(const locations& where) {
    create_folder_of(where.config);
    create_folder_of(where.table_update);
}

std::string describe(const locations& where) {
    if (!where.installed)
        return "Files: rda.txt and Config.ini beside the program, in " + folder_part(where.config) +
               "\n";
    std::string text = "Files: Config.ini in " + folder_part(where.config) +
                       ", the district table rda.txt in " + folder_part(where.table_update);
    if (where.table != where.table_update)
        text += "\n(until the first update, the table shipped in " + where.table + " is read)";
    return text + "\n";
}

} // namespace settings
