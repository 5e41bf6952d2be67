// SPDX-License-Identifier: GPL-3.0-or-later
// The transport from the program's HTTP module (Linux): loaded when --update
// asks for it, so that no other command loads libcurl and its dependencies.
// An installed copy keeps the module in its library folder, a portable copy
// (and the build) beside the program.
#include "transport.h"

#include "http_module.h"

#include "fileio/module.h"
#include "fileio/paths.h"
#include "update/update.h"

#ifndef ZELMORA_HTTP_MODULE
#define ZELMORA_HTTP_MODULE "zelmora-tag-http.so"
#endif
#ifndef ZELMORA_HTTP_MODULE_DIR
#define ZELMORA_HTTP_MODULE_DIR ""
#endif

namespace cli {

std::unique_ptr<update::transport> http_transport(std::chrono::milliseconds max_time,
                                                  std::string& error) {
    const std::string folder = fileio::executable_folder();
    if (folder.empty()) {
        error = "the program's folder cannot be told";
        return nullptr;
    }
    // The installed place first; beside the program for a copy that is not
    // installed there (a build, a portable copy).
    std::string path = folder + ZELMORA_HTTP_MODULE_DIR ZELMORA_HTTP_MODULE;
    void* entry = nullptr;
    if (!fileio::is_regular_file(path))
        path = folder + ZELMORA_HTTP_MODULE;
    entry = fileio::module_entry(path, http_module_entry, error);
    if (!entry) {
        error = "the HTTP module " + path + ": " + error;
        return nullptr;
    }
    using maker = update::transport* (*)(std::int64_t);
    return std::unique_ptr<update::transport>(
        reinterpret_cast<maker>(entry)(static_cast<std::int64_t>(max_time.count())));
}

} // namespace cli
