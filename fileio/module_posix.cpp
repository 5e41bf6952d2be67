// SPDX-License-Identifier: GPL-3.0-or-later
#include "module.h"

#include <dlfcn.h>

namespace fileio {

void* module_entry(const std::string& path, const char* name, std::string& error) {
    // A name with a slash is opened as it is: no search of the library path.
    const std::string opened = path.find('/') == std::string::npos ? "./" + path : path;
    void* module = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        error = why ? why : "cannot be loaded";
        // The loader's text names the file first; the caller names it already.
        if (error.starts_with(opened + ": "))
            error.erase(0, opened.size() + 2);
        return nullptr;
    }
    ::dlerror();
    void* entry = ::dlsym(module, name);
    if (!entry) {
        const char* why = ::dlerror();
        error = why ? why : std::string("no entry ") + name;
    }
    return entry;
}

} // namespace fileio
