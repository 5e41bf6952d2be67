// SPDX-License-Identifier: GPL-3.0-or-later
#include "module.h"

#include "wide.h"

#include <windows.h>

namespace fileio {

void* module_entry(const std::string& path, const char* name, std::string& error) {
    // The DLLs it needs are looked for in its own folder first.
    HMODULE module =
        ::LoadLibraryExW(detail::system_path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error = "cannot be loaded (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    void* entry = reinterpret_cast<void*>(::GetProcAddress(module, name));
    if (!entry)
        error = std::string("no entry ") + name;
    return entry;
}

} // namespace fileio
