#include "environment.h"

#include "update/update.h"

// The address the update library was built with.
const char* const DatabaseUrl = update::database_url;

Environment Environment::program() {
    return {settings::program_locations()};
}

Environment Environment::inFolder(const std::string& folder) {
    return {settings::portable_locations(folder)};
}
