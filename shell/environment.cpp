#include "environment.h"

#include "common/ascii.h"
#include "settings/config.h"

namespace shell {

environment environment::program() {
    return {settings::program_locations()};
}

environment environment::in_folder(const std::string& folder) {
    return {settings::portable_locations(folder)};
}

bool is_http_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() <= scheme.size() || !ascii::iequals(url.substr(0, scheme.size()), scheme))
        return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return false;
    const std::string_view rest = url.substr(scheme.size());
    const std::size_t host_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, host_end);
    return !authority.empty() && authority.front() != ':' && authority.find('@') == authority.npos;
}

update::target update_target(const settings::locations& files, const std::string& built_in,
                             const std::string& given) {
    update::target where;
    where.url = given.empty() ? built_in : given;
    if (auto url = given.empty() ? settings::read_update_url(files.config) : std::nullopt) {
        if (!is_http_url(*url))
            throw bad_update_url("[Update] Url in " + files.config +
                                 " is no plain http address: " + *url);
        where.url = *url;
    }
    where.table_path = files.table_update;
    where.config_path = files.config;
    const settings::stored_values stored = settings::read_config(files.config);
    where.stored_size = stored.size;
    where.stored_date = stored.date;
    return where;
}

} // namespace shell
