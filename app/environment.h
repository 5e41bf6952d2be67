// What the window is handed from outside: where its files live and the
// address of the published district table. The program builds it from this
// build's rules; tests build one over a temporary folder and a local server.
#pragma once

#include "settings/locations.h"

#include <string>

// The published district table, "http://host/rda.txt"; set at build time.
extern const char* const DatabaseUrl;

struct Environment {
    settings::locations files;
    std::string databaseUrl = DatabaseUrl;

    // The running program's: this build's locations and DatabaseUrl.
    static Environment program();
    // Everything in one folder, as a portable copy keeps it.
    static Environment inFolder(const std::string& folder);
};
