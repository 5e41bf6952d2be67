#include "environment.h"

const char* const DatabaseUrl = ZELMORA_DATABASE_URL;

Environment Environment::program() {
    return {settings::program_locations()};
}

Environment Environment::inFolder(const std::string& folder) {
    return {settings::portable_locations(folder)};
}
